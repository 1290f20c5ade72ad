/*
 * Forwards the game's speech calls to whichever of the two engines the selector names, creating
 * each engine from the factory the first time it is needed and keeping it for the façade's life.
 * Settings, open, stop and close reach only the voice engine through callVoiceEngine, which drops
 * them while the message engine is selected. Speaking, silencing and the speaking test branch on
 * the selector instead. Every text is converted to code page 932 before either engine sees it.
 */
#include "speech/Speech.h"

#include "platform/Cp932.h"
#include "speech/SpeechLog.h"

namespace mogura {

namespace {

// Full scale for each volume channel; applyVoice sets both sides to it.
constexpr int kFullVolume = 65535;
// What engine 1's SoundMessage is asked to do with a text: interrupt and speak it now, or speak it
// after what is sounding.
constexpr int kMessageSpeakNow = 2;
constexpr int kMessageQueue = 0;

// The text for the engines, NUL-terminated by QByteArray; empty when the conversion fails.
QByteArray engineText(const QString& text)
{
    // An empty text skips the conversion and its warning; the engine is then handed an empty
    // string.
    if (text.isEmpty())
        return QByteArray();
    if (std::optional<QByteArray> cp932 = toCp932(text))
        return *cp932;
    qCWarning(speechLog, "cannot speak \"%s\": the code page 932 conversion failed (%s)", qUtf8Printable(text),
              qUtf8Printable(cp932Error()));
    return QByteArray();
}

} // namespace

Speech::Speech(SpeechEngineFactory factory)
    : m_factory(std::move(factory))
{
}

Speech::~Speech() = default;

VoiceEngine* Speech::voiceEngine()
{
    // A factory without makeVoiceEngine, or one that returns null, leaves the pointer empty, so
    // creation is tried again on the next call and every voice call is dropped meanwhile.
    if (!m_voiceEngine && m_factory.makeVoiceEngine)
        m_voiceEngine = m_factory.makeVoiceEngine();
    return m_voiceEngine.get();
}

MessageEngine* Speech::messageEngine()
{
    if (!m_messageEngine && m_factory.makeMessageEngine)
        m_messageEngine = m_factory.makeMessageEngine();
    return m_messageEngine.get();
}

template <typename Call>
void Speech::callVoiceEngine(Call&& call)
{
    // Settings sent while engine 1 is selected are dropped, not stored: selecting engine 0 later
    // does not replay them.
    if (m_engine != Engine::Voices)
        return;
    if (VoiceEngine* engine = voiceEngine())
        call(*engine);
}

QString Speech::problem() const
{
    // With no problem function in the factory, speech is taken to work.
    return m_factory.problem ? m_factory.problem() : QString();
}

double Speech::timeScale() const
{
    // With no timeScale function, waits are not scaled (factor 1).
    return m_factory.timeScale ? m_factory.timeScale() : 1.0;
}

void Speech::setPreferences(double speed, int volumePercent, const QString& voice)
{
    if (m_factory.setPreferences)
        m_factory.setPreferences(speed, volumePercent, voice);
}

void Speech::open(WindowHandle window)
{
    callVoiceEngine([&](VoiceEngine& engine) { engine.SAPI_Open(window); });
}

void Speech::setVoiceVolume(int voice, int left, int right)
{
    callVoiceEngine([&](VoiceEngine& engine) { engine.SAPI_SetVolume(voice, left, right); });
}

void Speech::setVoicePitch(int voice, int pitch)
{
    callVoiceEngine([&](VoiceEngine& engine) { engine.SAPI_SetPitch(voice, pitch); });
}

void Speech::setVoiceSpeed(int voice, int speed)
{
    callVoiceEngine([&](VoiceEngine& engine) { engine.SAPI_SetSpeed(voice, speed); });
}

void Speech::applyVoice(int voice, int pitch, int speed)
{
    // Volume first, then pitch, then speed, each through callVoiceEngine, so all three are dropped
    // together while engine 1 is selected.
    setVoiceVolume(voice, kFullVolume, kFullVolume);
    setVoicePitch(voice, pitch);
    setVoiceSpeed(voice, speed);
}

void Speech::stop()
{
    callVoiceEngine([](VoiceEngine& engine) { engine.SAPI_Stop(); });
}

void Speech::silence()
{
    // Unlike stop(), this reaches engine 1 as well.
    if (m_engine == Engine::Voices) {
        if (VoiceEngine* engine = voiceEngine())
            engine->SAPI_Stop();
    } else if (MessageEngine* engine = messageEngine()) {
        engine->silence();
    }
}

void Speech::close()
{
    callVoiceEngine([](VoiceEngine& engine) { engine.SAPI_Close(); });
}

void Speech::speak(int voice, const QString& text)
{
    // kMessageSpeakNow matters only to engine 1; engine 0 ignores the mode.
    speakWith(voice, text, kMessageSpeakNow);
}

void Speech::speakAfter(int voice, const QString& text)
{
    speakWith(voice, text, kMessageQueue);
}

void Speech::speakWith(int voice, const QString& text, int messageMode)
{
    // Converted before the branch so that both engines get the same bytes; cp932 must outlive the
    // engine call, since only its constData pointer is passed.
    const QByteArray cp932 = engineText(text);
    if (m_engine == Engine::Voices) {
        if (VoiceEngine* engine = voiceEngine())
            engine->SAPI_Speech(voice, cp932.constData());
    } else if (MessageEngine* engine = messageEngine()) {
        engine->SoundMessage(cp932.constData(), messageMode);
    }
}

bool Speech::speaking()
{
    if (m_engine == Engine::Voices) {
        VoiceEngine* engine = voiceEngine();
        // Only a notify status of 1 counts as speaking; any other value, or no engine, is silence.
        return engine && engine->SAPI_GetNotifyStatus() == 1;
    }
    MessageEngine* engine = messageEngine();
    // For engine 1, any nonzero sound status counts as speaking.
    return engine && engine->SoundStatus() != 0;
}

} // namespace mogura
