// The speech façade: which calls reach which engine, in which order and with which arguments.
#include "fakes/FakeSpeech.h"
#include "fakes/VirtualPlatform.h"
#include "speech/Module1.h"

#include <gtest/gtest.h>

#include <functional>

using namespace mogura;
using namespace mogura::Module1;
using mogura::testing::FakeSpeech;
using mogura::testing::VirtualPlatform;

namespace {

class SpeechFacadeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetSharedState();
        speech.install();
    }
    void TearDown() override { SetSpeechEngineFactory({}); }

    VirtualPlatform platform;
    FakeSpeech speech{platform};
};

struct RoutingCase {
    const char* name;
    std::function<void()> calls;
    QStringList onEngine0;  // what engine 0 sees when SpeechEngine is 0
    QStringList onEngine1;  // what engine 1 sees for any other value
};

const RoutingCase kRoutingCases[] = {
    {"OpenSpeech", [] { OpenSpeech(WId(1234)); }, {"SAPI_Open"}, {}},
    {"ApplyVoice: volume, then pitch, then speed",
     [] { ApplyVoice(1, 80, 170); },
     {"SAPI_SetVolume(1,65535,65535)", "SAPI_SetPitch(1,80)", "SAPI_SetSpeed(1,170)"},
     {}},
    {"each voice keeps its own settings",
     [] {
         ApplyVoice(1, 150, 240);
         ApplyVoice(0, 120, 220);
     },
     {"SAPI_SetVolume(1,65535,65535)", "SAPI_SetPitch(1,150)", "SAPI_SetSpeed(1,240)",
      "SAPI_SetVolume(0,65535,65535)", "SAPI_SetPitch(0,120)", "SAPI_SetSpeed(0,220)"},
     {}},
    {"single setters", [] {
         SetVoiceVolume(0, 100, 200);
         SetVoicePitch(1, 130);
         SetVoiceSpeed(0, 230);
     },
     {"SAPI_SetVolume(0,100,200)", "SAPI_SetPitch(1,130)", "SAPI_SetSpeed(0,230)"},
     {}},
    {"StopSpeech and CloseSpeech", [] {
         StopSpeech();
         CloseSpeech();
     },
     {"SAPI_Stop", "SAPI_Close"},
     {}},
    {"Speak passes the voice to engine 0 only, and mode 2 to engine 1",
     [] { Speak(0, QStringLiteral("得点は、85点です。")); },
     {"SAPI_Speech(0,得点は、85点です。)"},
     {"SoundMessage(得点は、85点です。,2)"}},
    {"SpeakAfter queues behind what sounds with engine 1 (mode 0); engine 0 has no queue",
     [] { SpeakAfter(0, QStringLiteral("ハイスコアをクリアできませんでした。")); },
     {"SAPI_Speech(0,ハイスコアをクリアできませんでした。)"},
     {"SoundMessage(ハイスコアをクリアできませんでした。,0)"}},
    {"an empty text still reaches the engine",
     [] { Speak(1, QString()); },
     {"SAPI_Speech(1,)"},
     {"SoundMessage(,2)"}},
    {"a screen's whole session",
     [] {
         OpenSpeech(WId(7));
         ApplyVoice(1, 110, 180);
         StopSpeech();
         Speak(1, QStringLiteral("朝日の あ"));
         StopSpeech();
         CloseSpeech();
     },
     {"SAPI_Open", "SAPI_SetVolume(1,65535,65535)", "SAPI_SetPitch(1,110)", "SAPI_SetSpeed(1,180)", "SAPI_Stop",
      "SAPI_Speech(1,朝日の あ)", "SAPI_Stop", "SAPI_Close"},
     {"SoundMessage(朝日の あ,2)"}},
};

} // namespace

TEST_F(SpeechFacadeTest, RoutesEveryCallToTheSelectedEngine)
{
    for (const std::int16_t selector : {std::int16_t(0), std::int16_t(1), std::int16_t(-1), std::int16_t(7)}) {
        for (const RoutingCase& c : kRoutingCases) {
            SCOPED_TRACE(::testing::Message() << c.name << ", SpeechEngine = " << selector);
            speech.clear();
            SpeechEngine = selector;
            c.calls();
            EXPECT_EQ(speech.calls(), selector == 0 ? c.onEngine0 : c.onEngine1);
        }
    }
}

TEST_F(SpeechFacadeTest, StatusComesFromTheSelectedEngineAndIsExactlyZeroOrOneWithEngineOne)
{
    for (const std::int16_t selector : {std::int16_t(0), std::int16_t(1)}) {
        SCOPED_TRACE(::testing::Message() << "SpeechEngine = " << selector);
        SpeechEngine = selector;
        EXPECT_NE(SpeechStatus(), 1);
        Speak(1, QStringLiteral("まる"));
        EXPECT_EQ(SpeechStatus(), 1);
        platform.advance(1.6);
        EXPECT_EQ(SpeechStatus(), 0);
    }
}

TEST_F(SpeechFacadeTest, ATextQueuedWithEngineOneSoundsAfterTheOneSoundingAndCutsNeitherOff)
{
    SpeechEngine = 1;
    Speak(1, QStringLiteral("ハイスコアをクリアします。"));
    platform.advance(0.5);
    SpeakAfter(1, QStringLiteral("ハイスコアをクリアできませんでした。"));
    ASSERT_EQ(speech.utterances().size(), 2u);
    EXPECT_DOUBLE_EQ(speech.utterances()[1].startTime - speech.utterances()[0].startTime, 1.5);
    platform.advance(2.4);
    EXPECT_EQ(SpeechStatus(), 1) << "the queued text sounds to its end";
    platform.advance(0.2);
    EXPECT_EQ(SpeechStatus(), 0);
}

TEST_F(SpeechFacadeTest, WithEngineOneStopAndCloseLeaveSpeechRunning)
{
    SpeechEngine = 1;
    Speak(1, QStringLiteral("ゲーム、スタート"));
    StopSpeech();
    CloseSpeech();
    OpenSpeech(WId(1));
    ApplyVoice(1, 80, 170);
    EXPECT_EQ(SpeechStatus(), 1);

    SpeechEngine = 0;
    Speak(1, QStringLiteral("ゲーム、スタート"));
    StopSpeech();
    EXPECT_NE(SpeechStatus(), 1);
}

TEST_F(SpeechFacadeTest, EachEngineIsCreatedAtItsFirstCallOnly)
{
    EXPECT_EQ(speech.enginesCreated(0), 0);
    EXPECT_EQ(speech.enginesCreated(1), 0);
    SpeechEngine = 1;
    StopSpeech();  // does not reach engine 1, so does not load it
    EXPECT_EQ(speech.enginesCreated(1), 0);
    Speak(1, QStringLiteral("まる"));
    SpeechStatus();
    Speak(1, QStringLiteral("ばつ"));
    EXPECT_EQ(speech.enginesCreated(1), 1);
    EXPECT_EQ(speech.enginesCreated(0), 0);
    SpeechEngine = 0;
    SpeechStatus();
    EXPECT_EQ(speech.enginesCreated(0), 1);
}
