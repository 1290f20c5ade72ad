// What the player hears: the speech recorded from a private PulseAudio null sink. Run it through
// tests/tools/pulse_null_sink.sh, which provides the server (ctest does).
#include "fakes/SkipOrFail.h"
#include "speech/GameTexts.h"
#include "speech/Milliseconds.h"
#include "platform/PacedWait.h"
#include "platform/QtPlatform.h"
#include "speech/RealSpeech.h"
#include "speech/SinkRecorder.h"
#include "speech/Speech.h"
#include "speech/SpeechService.h"
#include "speech/SpeechText.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <cstdio>
#include <thread>

using namespace mogura;
using namespace mogura::testing;
using namespace std::chrono_literals;

namespace {

double audibleSeconds(const Clip& clip)
{
    constexpr std::size_t frame = Clip::kRate / 100;
    std::size_t audible = 0;
    for (std::size_t at = 0; at + frame <= clip.samples.size(); at += frame) {
        if (firstAudibleSample(clip.samples.data() + at, frame))
            audible += frame;
    }
    return static_cast<double>(audible) / Clip::kRate;
}

} // namespace

// The game's speech through SDL into a private sound server, recorded from its monitor.
class SpeechAudio : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QByteArray sinkName = qgetenv("MOGURA_PULSE_SINK");
        if (sinkName.isEmpty())
            MOGURA_SKIP_OR_FAIL("no private sound server: run under tests/tools/pulse_null_sink.sh");
        if (!OpenJTalk().missingParts().empty())
            MOGURA_SKIP_OR_FAIL("Open JTalk, its dictionary or its voice is not installed");
        device = openSdlSink();
        ASSERT_TRUE(device) << "SDL could not open the private sound server";
        recorder = std::make_unique<SinkRecorder>(QString::fromUtf8(sinkName) + QStringLiteral(".monitor"));
        ASSERT_TRUE(recorder->started()) << "parec recorded nothing";
    }

    // A service on the sound device with text prepared, at the given speed.
    std::shared_ptr<SpeechService> preparedService(const QString& text, double speed = 1.0)
    {
        SpeechService::Options options;
        options.sink = device;
        options.preferences.speed = speed;
        options.wake = [this] { platform.wake(); };
        const auto service = std::make_shared<SpeechService>(options);
        service->prepare({text}, messageVoice());
        EXPECT_TRUE(service->waitUntilSynthesized(20s));
        return service;
    }

    struct Spoken {
        SteadyClock::time_point spoken, fell;
    };
    // Speaks text through the game's façade and waits as the game waits, until the status falls.
    Spoken speakAndWait(const std::shared_ptr<SpeechService>& service, const QString& text)
    {
        Speech speech(makeSpeechEngines(service));
        speech.selectEngine(Speech::Engine::Messages);
        Spoken times{SteadyClock::now(), {}};
        speech.speak(1, text);
        PacedWait wait(platform, 10);
        do {
            wait.pump();
        } while (speech.speaking() && wait.running());
        times.fell = SteadyClock::now();
        return times;
    }

    QtPlatform platform;
    std::shared_ptr<AudioSink> device;
    std::unique_ptr<SinkRecorder> recorder;
};

TEST_F(SpeechAudio, ACachedPromptIsHeardWithinFiftyMsAndEndsWithTheStatus)
{
    const QString prompt = QStringLiteral("アメリカ Ａ。");
    const Spoken times = speakAndWait(preparedService(prompt), prompt);
    const SteadyClock::time_point spoken = times.spoken, fell = times.fell;
    std::this_thread::sleep_for(300ms);  // let the recorder catch up

    const auto heard = recorder->firstSoundAfter(spoken - 5ms);
    const auto lastHeard = recorder->lastSoundBefore(fell + 250ms);
    ASSERT_TRUE(heard && lastHeard) << "nothing came out of the sound server";
    EXPECT_GE(millisecondsBetween(spoken, *heard), 0.0);
    EXPECT_LT(millisecondsBetween(spoken, *heard), 50.0);
    // The whole prompt came out: as long, and as much of it sound, as the clip that was played.
    const Clip clip = OpenJTalk().synthesize(synthesisPieces(prompt).first(), messageVoice()).value_or(Clip{});
    EXPECT_NEAR(millisecondsBetween(*heard, *lastHeard), clip.seconds() * 1000, 40.0);
    EXPECT_NEAR(recorder->audibleSecondsBetween(*heard - 10ms, *lastHeard + 10ms), audibleSeconds(clip), 0.05);
    EXPECT_LT(std::abs(millisecondsBetween(*lastHeard, fell)), 40.0);
    std::printf("heard %.1f ms after Speak; status fell %.1f ms after the last sound\n",
                millisecondsBetween(spoken, *heard), millisecondsBetween(*lastHeard, fell));
}

// The player's speed 2.0: a prepared prompt comes out of the sound server about half as long (from its
// first sound to its last) as at the normal speed.
TEST_F(SpeechAudio, AtSpeedTwoAPromptSoundsAboutHalfAsLong)
{
    const QString prompt = QStringLiteral("アメリカ Ａ。");
    const auto heardSeconds = [&](double speed) {
        const Spoken times = speakAndWait(preparedService(prompt, speed), prompt);
        // A busy machine's sound server may still be playing: nothing else sounds for a while.
        std::this_thread::sleep_for(1200ms);
        const auto first = recorder->firstSoundAfter(times.spoken - 5ms);
        const auto last = recorder->lastSoundBefore(times.fell + 1s);
        return first && last ? millisecondsBetween(*first, *last) / 1000 : 0.0;
    };
    const double normal = heardSeconds(1.0);
    const double fast = heardSeconds(2.0);
    ASSERT_GT(normal, 0.2) << "the prompt was not heard";
    std::printf("prompt heard for %.3f s at speed 1, %.3f s at speed 2 (%.2f)\n", normal, fast, fast / normal);
    EXPECT_GT(fast / normal, 0.4);
    EXPECT_LT(fast / normal, 0.62);
}
