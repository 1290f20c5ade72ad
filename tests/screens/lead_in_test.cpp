// The lead-in: with a screen reader running, a window that has just been shown waits before its
// first words, so that they do not collide with the screen reader announcing the window. Without
// one, nothing waits at all.
#include "screens/GameFixture.h"

#include "core/ScreenReaderLeadIn.h"
#include "fakes/FakeScreenReaderProbe.h"

using namespace mogura;
using namespace mogura::testing;

namespace {

struct LeadInCase {
    const char* name;
    bool screenReader;
    LeadIn mode;
    double expectedWait;
};

void PrintTo(const LeadInCase& c, std::ostream* os)
{
    *os << c.name;
}

class LeadInTest : public GameFixture, public ::testing::WithParamInterface<LeadInCase> {
protected:
    void SetUp() override
    {
        platform.setTimerSlack(1e-6);
        ASSERT_TRUE(dir.isValid());
        QApplication::instance()->installEventFilter(&counters);
        probe.running = GetParam().screenReader;
        settings.leadIn = GetParam().mode;
        settings.leadInSeconds = 2.5;
        leadIn = std::make_unique<ScreenReaderLeadIn>(&probe, settings);
        scores = std::make_unique<HighScoreTable>(ScoreFile(scorePath()));
        mainScreen = std::make_unique<MainScreen>(platform, facade, *scores, random, records);
        mainScreen->setLeadIn(leadIn.get());
        startedAt = Clock();
        mainScreen->start();
    }

    // When the first utterance with non-empty text started, from the given one on.
    double firstWordsFrom(std::size_t first, const std::function<bool(const QString&)>& which) const
    {
        for (std::size_t i = first; i < speech.utterances().size(); ++i)
            if (which(speech.utterances()[i].text))
                return speech.utterances()[i].startTime;
        return -1;
    }

    FakeScreenReaderProbe probe;
    PlayerSettings settings;
    std::unique_ptr<ScreenReaderLeadIn> leadIn;
    double startedAt = 0;
};

TEST_P(LeadInTest, EachWindowWaitsBeforeItsFirstWordsOnlyWhenItShould)
{
    const LeadInCase& c = GetParam();
    const auto menu = [](const QString& t) { return t.startsWith(QStringLiteral("音声 モグラ叩き")); };
    // The main screen at start.
    EXPECT_NEAR(firstWordsFrom(0, menu) - startedAt, c.expectedWait, 1e-3);

    // A game: its window appears after the 2 s of "ゲーム、スタート"; the first prompt waits.
    speech.setDuration([](const QString& t) { return t.isEmpty() ? 0.0 : 0.5; });
    ScriptedPlayer player(platform, speech, [](int, const QString&) { return Answer{Answer::Right, 0.0}; });
    const std::size_t before = speech.utterances().size();
    const double pressed = Clock();
    press(QStringLiteral(" "));
    EXPECT_NEAR(firstWordsFrom(before, isPrompt) - pressed, 2.0 + c.expectedWait, 1e-3);
    EXPECT_EQ(counters.last.correct, QStringLiteral("100")) << "the game is played as ever";

    // The help, and the main screen coming back after it.
    const std::size_t beforeHelp = speech.utterances().size();
    const double helpAsked = Clock();
    press(QStringLiteral("h"));
    const double helpSpoken = firstWordsFrom(beforeHelp, [](const QString& t) { return t.startsWith(QStringLiteral("ゲームの説明")); });
    EXPECT_NEAR(helpSpoken - helpAsked, c.expectedWait, 1e-3);
    const double helpClosed = helpSpoken + 0.5;
    EXPECT_NEAR(firstWordsFrom(beforeHelp, menu) - helpClosed, c.expectedWait, 1e-3);

    // The report of the game just played.
    const std::size_t beforeReport = speech.utterances().size();
    const double reportAsked = Clock();
    press(QStringLiteral("s"));
    const double reportSpoken = firstWordsFrom(beforeReport, [](const QString& t) {
        return t.startsWith(QStringLiteral("アルファベットの 成績です。"));
    });
    EXPECT_NEAR(reportSpoken - reportAsked, c.expectedWait, 1e-3);

    // The bus is asked only when the lead-in is left to it.
    if (c.mode == LeadIn::Auto)
        EXPECT_GE(probe.questions, 4);
    else
        EXPECT_EQ(probe.questions, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, LeadInTest,
    ::testing::Values(LeadInCase{"AutoWithAScreenReader", true, LeadIn::Auto, 2.5},
                      LeadInCase{"AutoWithout", false, LeadIn::Auto, 0.0},
                      LeadInCase{"AlwaysOn", false, LeadIn::On, 2.5},
                      LeadInCase{"Off", true, LeadIn::Off, 0.0}),
    [](const ::testing::TestParamInfo<LeadInCase>& info) { return std::string(info.param.name); });

} // namespace
