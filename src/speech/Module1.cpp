/*
 * Holds the state that several screens share and passes every speech request to one of two
 * engines: SpeechEngine 0 selects the voice engine, any other value the message engine. Each
 * engine is built from the installed factory on its first use and is dropped when a new factory is
 * installed. The volume, pitch, speed, open, stop and close calls do nothing while the message
 * engine is selected. The clock and event pump come from the platform, and WaitUntilDeadline uses
 * them to pause while events keep being handled.
 */
#include "speech/Module1.h"

#include "speech/Cp932.h"
#include "speech/Platform.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace mogura::Module1 {

std::int16_t SpeechEngine = 0;
std::int16_t InputMode = AlphabetMode;
std::int16_t ScoresCurrent = 0;
std::int32_t CorrectPoints = 0;
std::int32_t Deduction = 0;
std::int32_t Score = 0;
std::int16_t TurnNo = 0;
double WaitStart = 0;
double Deadline = 0;
double SpeechEndTime = 0;

void ResetSharedState()
{
    SpeechEngine = 0;
    InputMode = AlphabetMode;
    ScoresCurrent = 0;
    CorrectPoints = Deduction = Score = 0;
    TurnNo = 0;
    WaitStart = Deadline = SpeechEndTime = 0;
}

// --- Speech façade -------------------------------------------------------------------------------

namespace {

constexpr int kFullVolume = 65535;
// What engine 1's SoundMessage is asked to do with each text: interrupt and speak it now.
constexpr int kMessageSpeakNow = 2;

struct Engines {
    SpeechEngineFactory factory;
    std::unique_ptr<VoiceEngine> voice;
    std::unique_ptr<MessageEngine> message;
};

// A function-local static, so the factory and engines exist from their first use, and every caller
// sees the same ones.
Engines& engines()
{
    static Engines instance;
    return instance;
}

bool usesVoiceEngine()
{
    return SpeechEngine == 0;
}

// Each engine is created at its first call, as a library loaded by name would be.
VoiceEngine* voiceEngine()
{
    Engines& e = engines();
    if (!e.voice && e.factory.makeVoiceEngine)
        e.voice = e.factory.makeVoiceEngine();
    return e.voice.get();
}

MessageEngine* messageEngine()
{
    Engines& e = engines();
    if (!e.message && e.factory.makeMessageEngine)
        e.message = e.factory.makeMessageEngine();
    return e.message.get();
}

// Runs call only when the voice engine is selected and the factory could make one; otherwise the
// request is silently dropped.
template <typename Call>
void callVoiceEngine(Call&& call)
{
    if (!usesVoiceEngine())
        return;
    if (VoiceEngine* engine = voiceEngine())
        call(*engine);
}

} // namespace

void SetSpeechEngineFactory(SpeechEngineFactory factory)
{
    // The old engines are released before the factory is swapped, so the next call builds them
    // from the new factory.
    Engines& e = engines();
    e.voice.reset();
    e.message.reset();
    e.factory = std::move(factory);
}

QString SpeechProblem()
{
    const Engines& e = engines();
    // Without a problem callback no problem is reported: the result is an empty string.
    return e.factory.problem ? e.factory.problem() : QString();
}

double SpeechTimeScale()
{
    const Engines& e = engines();
    // Without a callback, waits are not stretched: the scale is 1.0.
    return e.factory.timeScale ? e.factory.timeScale() : 1.0;
}

void OpenSpeech(WId window)
{
    callVoiceEngine([&](VoiceEngine& engine) { engine.SAPI_Open(window); });
}

void SetVoiceVolume(int voice, int left, int right)
{
    callVoiceEngine([&](VoiceEngine& engine) { engine.SAPI_SetVolume(voice, left, right); });
}

void SetVoicePitch(int voice, int pitch)
{
    callVoiceEngine([&](VoiceEngine& engine) { engine.SAPI_SetPitch(voice, pitch); });
}

void SetVoiceSpeed(int voice, int speed)
{
    callVoiceEngine([&](VoiceEngine& engine) { engine.SAPI_SetSpeed(voice, speed); });
}

void ApplyVoice(int voice, int pitch, int speed)
{
    SetVoiceVolume(voice, kFullVolume, kFullVolume);
    SetVoicePitch(voice, pitch);
    SetVoiceSpeed(voice, speed);
}

void StopSpeech()
{
    callVoiceEngine([](VoiceEngine& engine) { engine.SAPI_Stop(); });
}

void CloseSpeech()
{
    callVoiceEngine([](VoiceEngine& engine) { engine.SAPI_Close(); });
}

void Speak(int voice, const QString& text)
{
    const QByteArray cp932 = toCp932(text);  // NUL-terminated by QByteArray
    if (usesVoiceEngine()) {
        if (VoiceEngine* engine = voiceEngine())
            engine->SAPI_Speech(voice, cp932.constData());
    } else if (MessageEngine* engine = messageEngine()) {
        engine->SoundMessage(cp932.constData(), kMessageSpeakNow);
    }
}

int SpeechStatus()
{
    if (usesVoiceEngine()) {
        VoiceEngine* engine = voiceEngine();
        return engine ? engine->SAPI_GetNotifyStatus() : 0;
    }
    MessageEngine* engine = messageEngine();
    // Any nonzero message status becomes 1, so both engines report in the same way; with no engine
    // at all, speech counts as finished (0).
    return engine && engine->SoundStatus() != 0 ? 1 : 0;
}

// --- Clock and paced waits -----------------------------------------------------------------------

double Clock()
{
    return platform().clock();
}

void PumpEvents()
{
    // Sleeps no later than the global Deadline, so a WaitUntilDeadline loop wakes in time to see
    // that its time is up.
    platform().pumpEvents(Deadline);
}

void PumpEventsUntil(double wakeAt)
{
    platform().pumpEvents(wakeAt);
}

std::int32_t NearestLong(double x)
{
    constexpr double lowest = std::numeric_limits<std::int32_t>::min();
    constexpr double highest = std::numeric_limits<std::int32_t>::max();
    // Clamping before the cast keeps out-of-range values defined: 3e9 gives 2147483647, and -3e9
    // gives -2147483648.
    if (std::isnan(x))
        return 0;
    // nearbyint rounds half to even in the default rounding mode.
    return static_cast<std::int32_t>(std::clamp(std::nearbyint(x), lowest, highest));
}

void WaitUntilDeadline(double seconds, const std::function<bool()>& interrupted)
{
    // WaitStart and Deadline are shared globals, so PumpEvents reads this wait's Deadline.
    // interrupted is checked before each pump, and an empty function never interrupts.
    WaitStart = Clock();
    Deadline = WaitStart + seconds;
    while (Deadline >= Clock()) {
        if (interrupted && interrupted())
            return;
        PumpEvents();
    }
}

} // namespace mogura::Module1
