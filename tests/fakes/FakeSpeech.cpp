/*
 * Fakes both speech engines on the virtual platform's clock. The two engine fakes turn each call
 * into a text recorded by FakeSpeech and forward speaking and stopping to it. FakeSpeech keeps one
 * end time for both engines, so either engine reports busy while any utterance sounds, and a stop
 * through either one cuts it short. Each utterance schedules an empty action at its end so that a
 * waiting pump wakes then, and listeners such as a scripted player are told as it starts. The
 * factory counts the engines it creates and follows the speed given to setPreferences.
 */
#include "fakes/FakeSpeech.h"

#include "fakes/VirtualPlatform.h"
#include "platform/Cp932.h"

#include <algorithm>

namespace mogura::testing {

namespace {

// The engines receive code page 932 bytes; bytes that do not decode become a marker, so a bad
// encoding stands out in the recorded calls and spoken texts.
QString decoded(const char* cp932Text)
{
    return fromCp932(QByteArray(cp932Text)).value_or(QStringLiteral("<not code page 932>"));
}

class FakeVoiceEngine final : public VoiceEngine {
public:
    explicit FakeVoiceEngine(FakeSpeech& speech) : m_speech(speech) {}
    int SAPI_Open(WindowHandle) override { return log(QStringLiteral("SAPI_Open")); }
    int SAPI_Close() override { return log(QStringLiteral("SAPI_Close")); }
    // The sounding utterance is ended before the call is recorded.
    int SAPI_Stop() override
    {
        m_speech.stop();
        return log(QStringLiteral("SAPI_Stop"));
    }
    // The voice engine never queues: its text interrupts whatever is sounding on either engine.
    int SAPI_Speech(int voice, const char* text) override
    {
        log(QStringLiteral("SAPI_Speech(%1,%2)").arg(voice).arg(decoded(text)));
        m_speech.speak(0, voice, text);
        return 0;
    }
    int SAPI_SetVolume(int voice, int left, int right) override
    {
        return log(QStringLiteral("SAPI_SetVolume(%1,%2,%3)").arg(voice).arg(left).arg(right));
    }
    int SAPI_SetPitch(int voice, int pitch) override
    {
        return log(QStringLiteral("SAPI_SetPitch(%1,%2)").arg(voice).arg(pitch));
    }
    int SAPI_SetSpeed(int voice, int speed) override
    {
        return log(QStringLiteral("SAPI_SetSpeed(%1,%2)").arg(voice).arg(speed));
    }
    // Reports 1 only while the virtual clock is before the shared end time.
    int SAPI_GetNotifyStatus() override { return m_speech.speaking() ? 1 : 0; }

private:
    int log(QString call)
    {
        m_speech.record(std::move(call));
        return 0;
    }
    FakeSpeech& m_speech;
};

class FakeMessageEngine final : public MessageEngine {
public:
    explicit FakeMessageEngine(FakeSpeech& speech) : m_speech(speech) {}
    int SoundMessage(const char* text, int mode) override
    {
        m_speech.record(QStringLiteral("SoundMessage(%1,%2)").arg(decoded(text)).arg(mode));
        // Mode 2 speaks now; the others queue behind what is sounding.
        m_speech.speak(1, -1, text, mode != 2);
        return 0;
    }
    // Status reads are not recorded: the waits poll it after every pump.
    int SoundStatus() override { return m_speech.speaking() ? 1 : 0; }
    // Recorded like an engine call, then cuts off whatever sounds.
    void silence() override
    {
        m_speech.record(QStringLiteral("silence"));
        m_speech.stop();
    }

private:
    FakeSpeech& m_speech;
};

} // namespace

// By default any non-empty text sounds for 1.5 s and an empty one ends at once.
FakeSpeech::FakeSpeech(VirtualPlatform& platform)
    : m_platform(platform)
    , m_duration([](const QString& text) { return text.isEmpty() ? 0.0 : 1.5; })
{
}

SpeechEngineFactory FakeSpeech::factory()
{
    SpeechEngineFactory factory;
    // Slot 0 counts voice engines and slot 1 message engines; the lambdas capture this, so the
    // FakeSpeech must outlive the factory and every engine it makes.
    factory.makeVoiceEngine = [this] {
        ++m_created[0];
        return std::make_unique<FakeVoiceEngine>(*this);
    };
    factory.makeMessageEngine = [this] {
        ++m_created[1];
        return std::make_unique<FakeMessageEngine>(*this);
    };
    factory.timeScale = [this] { return m_timeScale; };
    factory.setPreferences = [this](double speed, int volumePercent, const QString& voice) {
        record(QStringLiteral("setPreferences(%1,%2,%3)").arg(speed).arg(volumePercent).arg(voice));
        // A speed of 2.0 gives a time scale of 0.5; the scripted durations stay as they are.
        m_timeScale = 1.0 / speed;
    };
    return factory;
}

QStringList FakeSpeech::spokenTexts() const
{
    QStringList texts;
    for (const Utterance& u : m_utterances)
        texts.append(u.text);
    return texts;
}

bool FakeSpeech::speaking() const
{
    // At exactly the end time the utterance counts as over.
    return m_platform.clock() < m_endTime;
}

void FakeSpeech::clear()
{
    m_calls.clear();
    m_utterances.clear();
}

void FakeSpeech::speak(int engine, int voice, const char* cp932Text, bool queued)
{
    const QString text = decoded(cp932Text);
    const double now = m_platform.clock();
    // A new utterance interrupts the one sounding, unless it is queued behind it.
    const double start = queued ? std::max(now, m_endTime) : now;
    m_utterances.push_back({start, engine, voice, text});
    m_endTime = start + m_duration(text);
    // An empty text ends when it starts, so no wake-up is scheduled for it.
    if (m_endTime > now)
        m_platform.at(m_endTime, [] {});
    // A copy, because a listener may speak in turn and grow m_utterances under a reference.
    const Utterance started = m_utterances.back();
    const auto listeners = m_listeners;  // a listener may add or remove listeners
    for (const auto& [handle, listener] : listeners)
        listener(started);
}

void FakeSpeech::stop()
{
    // Only ever brings the end forward; the utterance stays in the record, and a finished one is
    // not extended.
    m_endTime = std::min(m_endTime, m_platform.clock());
}

} // namespace mogura::testing
