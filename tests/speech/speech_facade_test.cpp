// The speech façade: which calls reach which engine, in which order and with which arguments.
#include "fakes/FakeSpeech.h"
#include "fakes/VirtualPlatform.h"
#include "speech/Speech.h"

#include <gtest/gtest.h>

#include <functional>

using namespace mogura;
using mogura::testing::FakeSpeech;
using mogura::testing::VirtualPlatform;

namespace {

// Members are built in declaration order, so the fakes get the platform and the façade gets their
// factory; gtest builds a new fixture for each test.
class SpeechFacadeTest : public ::testing::Test {
protected:
    VirtualPlatform platform;
    FakeSpeech engines{platform};
    Speech speech{engines.factory()};
};

// One row of the routing table: the calls are made on the façade, and whichever list matches the
// selected engine must equal everything the fakes recorded, so an empty list means that engine
// hears nothing at all.
struct RoutingCase {
    const char* name;
    std::function<void(Speech&)> calls;
    QStringList onEngine0;  // what engine 0 sees when it is selected
    QStringList onEngine1;  // what engine 1 sees when it is selected
};

const RoutingCase kRoutingCases[] = {
    {"OpenSpeech", [](Speech& s) { s.open(WindowHandle(1234)); }, {"SAPI_Open"}, {}},
    {"ApplyVoice: volume, then pitch, then speed",
     [](Speech& s) { s.applyVoice(1, 80, 170); },
     {"SAPI_SetVolume(1,65535,65535)", "SAPI_SetPitch(1,80)", "SAPI_SetSpeed(1,170)"},
     {}},
    {"each voice keeps its own settings",
     [](Speech& s) {
         // Two voices set one after the other give two separate runs of three calls, in call
         // order, with nothing merged or reordered.
         s.applyVoice(1, 150, 240);
         s.applyVoice(0, 120, 220);
     },
     {"SAPI_SetVolume(1,65535,65535)", "SAPI_SetPitch(1,150)", "SAPI_SetSpeed(1,240)",
      "SAPI_SetVolume(0,65535,65535)", "SAPI_SetPitch(0,120)", "SAPI_SetSpeed(0,220)"},
     {}},
    {"single setters", [](Speech& s) {
         // Each single setter passes its arguments through unchanged as one call, and the voice
         // numbers may differ from call to call.
         s.setVoiceVolume(0, 100, 200);
         s.setVoicePitch(1, 130);
         s.setVoiceSpeed(0, 230);
     },
     {"SAPI_SetVolume(0,100,200)", "SAPI_SetPitch(1,130)", "SAPI_SetSpeed(0,230)"},
     {}},
    {"StopSpeech and CloseSpeech", [](Speech& s) {
         // Engine 1 records nothing here, which is why its stop and close cannot silence it (see
         // the test further down).
         s.stop();
         s.close();
     },
     {"SAPI_Stop", "SAPI_Close"},
     {}},
    {"Speak passes the voice to engine 0 only, and mode 2 to engine 1",
     [](Speech& s) { s.speak(0, QStringLiteral("得点は、85点です。")); },
     {"SAPI_Speech(0,得点は、85点です。)"},
     {"SoundMessage(得点は、85点です。,2)"}},
    {"SpeakAfter queues behind what sounds with engine 1 (mode 0); engine 0 has no queue",
     [](Speech& s) { s.speakAfter(0, QStringLiteral("ハイスコアをクリアできませんでした。")); },
     {"SAPI_Speech(0,ハイスコアをクリアできませんでした。)"},
     {"SoundMessage(ハイスコアをクリアできませんでした。,0)"}},
    {"an empty text still reaches the engine",
     [](Speech& s) { s.speak(1, QString()); },
     {"SAPI_Speech(1,)"},
     {"SoundMessage(,2)"}},
    {"a screen's whole session",
     [](Speech& s) {
         // Only the speak reaches engine 1, so its list has one entry while engine 0 sees all
         // eight calls in order.
         s.open(WindowHandle(7));
         s.applyVoice(1, 110, 180);
         s.stop();
         s.speak(1, QStringLiteral("朝日の あ"));
         s.stop();
         s.close();
     },
     {"SAPI_Open", "SAPI_SetVolume(1,65535,65535)", "SAPI_SetPitch(1,110)", "SAPI_SetSpeed(1,180)", "SAPI_Stop",
      "SAPI_Speech(1,朝日の あ)", "SAPI_Stop", "SAPI_Close"},
     {"SoundMessage(朝日の あ,2)"}},
};

} // namespace

TEST_F(SpeechFacadeTest, RoutesEveryCallToTheSelectedEngine)
{
    // The fixture is shared across every case and both engines, so the recorded calls are cleared
    // before each case, or earlier cases would still be in the list.
    for (const Speech::Engine selected : {Speech::Engine::Voices, Speech::Engine::Messages}) {
        for (const RoutingCase& c : kRoutingCases) {
            const bool voices = selected == Speech::Engine::Voices;
            SCOPED_TRACE(::testing::Message() << c.name << ", engine " << (voices ? 0 : 1));
            engines.clear();
            speech.selectEngine(selected);
            c.calls(speech);
            EXPECT_EQ(engines.calls(), voices ? c.onEngine0 : c.onEngine1);
        }
    }
}

// speaking() answers for the selected engine only: on the virtual clock, 1.6 is past the end of
// the short text on either engine.
TEST_F(SpeechFacadeTest, StatusComesFromTheSelectedEngine)
{
    for (const Speech::Engine selected : {Speech::Engine::Voices, Speech::Engine::Messages}) {
        SCOPED_TRACE(::testing::Message() << "engine " << (selected == Speech::Engine::Voices ? 0 : 1));
        speech.selectEngine(selected);
        EXPECT_FALSE(speech.speaking());
        speech.speak(1, QStringLiteral("まる"));
        EXPECT_TRUE(speech.speaking());
        platform.advance(1.6);
        EXPECT_FALSE(speech.speaking());
    }
}

// With engine 1, the first text starts at 0; the queued one starts 1.5 later, when the first ends.
// Advancing 0.5, then 2.4, reaches 2.9, while the second is still sounding; a further 0.2 reaches
// 3.1, past its end.
TEST_F(SpeechFacadeTest, ATextQueuedWithEngineOneSoundsAfterTheOneSoundingAndCutsNeitherOff)
{
    speech.selectEngine(Speech::Engine::Messages);
    speech.speak(1, QStringLiteral("ハイスコアをクリアします。"));
    platform.advance(0.5);
    speech.speakAfter(1, QStringLiteral("ハイスコアをクリアできませんでした。"));
    ASSERT_EQ(engines.utterances().size(), 2u);
    EXPECT_DOUBLE_EQ(engines.utterances()[1].startTime - engines.utterances()[0].startTime, 1.5);
    platform.advance(2.4);
    EXPECT_TRUE(speech.speaking()) << "the queued text sounds to its end";
    platform.advance(0.2);
    EXPECT_FALSE(speech.speaking());
}

// On engine 1, stop, close, open and applyVoice never reach the engine (see the routing table), so
// the text started here is still sounding afterwards.
TEST_F(SpeechFacadeTest, WithEngineOneStopAndCloseLeaveSpeechRunning)
{
    speech.selectEngine(Speech::Engine::Messages);
    speech.speak(1, QStringLiteral("ゲーム、スタート"));
    speech.stop();
    speech.close();
    speech.open(WindowHandle(1));
    speech.applyVoice(1, 80, 170);
    EXPECT_TRUE(speech.speaking());

    // On engine 0, stop is passed on, so it does end the text.
    speech.selectEngine(Speech::Engine::Voices);
    speech.speak(1, QStringLiteral("ゲーム、スタート"));
    speech.stop();
    EXPECT_FALSE(speech.speaking());
}

TEST_F(SpeechFacadeTest, EachEngineIsCreatedAtItsFirstCallOnly)
{
    EXPECT_EQ(engines.enginesCreated(0), 0);
    EXPECT_EQ(engines.enginesCreated(1), 0);
    speech.selectEngine(Speech::Engine::Messages);
    speech.stop();  // does not reach engine 1, so does not load it
    EXPECT_EQ(engines.enginesCreated(1), 0);
    speech.speak(1, QStringLiteral("まる"));
    // Later calls reuse the engine that is already there, so engine 1 is still counted once after
    // a status check and a second speak.
    speech.speaking();
    speech.speak(1, QStringLiteral("ばつ"));
    EXPECT_EQ(engines.enginesCreated(1), 1);
    EXPECT_EQ(engines.enginesCreated(0), 0);
    speech.selectEngine(Speech::Engine::Voices);
    // A status check alone is a first call, and it is enough to create engine 0.
    speech.speaking();
    EXPECT_EQ(engines.enginesCreated(0), 1);
}
