// The lead-in: with a screen reader running, a window that has just been shown waits before its
// first words, so that they do not collide with the screen reader announcing the window. Without
// one, nothing waits at all.
#include "screens/GameFixture.h"

#include "core/settings/ScreenReaderLeadIn.h"
#include "core/texts/Phrases.h"
#include "fakes/FakeScreenReaderProbe.h"

#include <cstdio>
#include <map>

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

// The main screen on virtual time with a screen reader that runs or not; the main screen is made
// and started by startMainScreen(), so that a test can script what happens in its first lead-in.
class ScreenReaderFixture : public GameFixture {
protected:
    void SetUp() override
    {
        platform.setTimerSlack(1e-6);
        ASSERT_TRUE(dir.isValid());
        QApplication::instance()->installEventFilter(&counters);
    }

    // screenReader: nullopt while the desktop has not answered.
    void startMainScreen(std::optional<bool> screenReader, LeadIn mode)
    {
        probe.running = screenReader;
        settings.leadIn = mode;
        settings.leadInSeconds = 2.5;
        leadIn = std::make_unique<ScreenReaderLeadIn>(&probe, settings);
        scores = std::make_unique<HighScoreTable>(ScoreFile(scorePath()));
        mainScreen = std::make_unique<MainScreen>(platform, facade, *scores, random, records);
        mainScreen->setLeadIn(leadIn.get());
        startedAt = Clock();
        mainScreen->start();
    }

    // Runs the events that the last ones queued (a window's activation, a command given in a
    // lead-in), and those that these queued in turn.
    static void settle()
    {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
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

class LeadInTest : public ScreenReaderFixture, public ::testing::WithParamInterface<LeadInCase> {
protected:
    void SetUp() override
    {
        ScreenReaderFixture::SetUp();
        startMainScreen(GetParam().screenReader, GetParam().mode);
    }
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
    // Read as one text, which ends with the report's keys.
    const double reportSpoken = firstWordsFrom(beforeReport, [](const QString& t) {
        return t.endsWith(phrases::kReportKeys);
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

// --- Keys, clicks and the close button while a window waits for the screen reader ----------------

using Predicate = std::function<bool(const QString&)>;

Predicate startingWith(const QString& prefix)
{
    return [prefix](const QString& text) { return text.startsWith(prefix); };
}

const Predicate isMenu = startingWith(QStringLiteral("音声 モグラ叩き"));
const Predicate isHelp = startingWith(QStringLiteral("ゲームの説明"));
// The report is read as one text, which ends with its keys.
const Predicate isReport = [](const QString& text) { return text.endsWith(phrases::kReportKeys); };
const Predicate isSaid = [](const QString& text) { return !text.isEmpty(); };

// When each window of the game was hidden, by object name.
class HideWatcher : public QObject {
public:
    explicit HideWatcher(VirtualPlatform& platform) : m_platform(platform) {}
    std::map<QString, double> hiddenAt;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow())
            hiddenAt[watched->objectName()] = m_platform.clock();
        return false;
    }

private:
    VirtualPlatform& m_platform;
};

class ScreenReaderRunning : public ScreenReaderFixture {
protected:
    void SetUp() override
    {
        ScreenReaderFixture::SetUp();
        QApplication::instance()->installEventFilter(&hides);
        speech.setDuration([](const QString& t) { return t.isEmpty() ? 0.0 : 0.5; });
    }
    void TearDown() override
    {
        QApplication::instance()->removeEventFilter(&hides);
        ScreenReaderFixture::TearDown();
    }

    // Runs action `seconds` after the first utterance that `which` picks starts.
    int afterWords(const Predicate& which, double seconds, std::function<void()> action)
    {
        return speech.onSpeak([this, which, seconds, action, done = false](const FakeSpeech::Utterance& u) mutable {
            if (!done && which(u.text)) {
                done = true;
                platform.after(seconds, action);
            }
        });
    }

    // The index of the first utterance from the given one on that `which` picks (or the end).
    std::size_t indexFrom(std::size_t first, const Predicate& which) const
    {
        std::size_t i = first;
        while (i < speech.utterances().size() && !which(speech.utterances()[i].text))
            ++i;
        return i;
    }

    // The utterances from the given one on that `which` picks.
    int countFrom(std::size_t first, const Predicate& which) const
    {
        int count = 0;
        for (std::size_t i = first; i < speech.utterances().size(); ++i)
            count += which(speech.utterances()[i].text);
        return count;
    }

    HideWatcher hides{platform};
    // How the player answers each prompt.
    Answer answer{Answer::Right, 0.0};
    ScriptedPlayer player{platform, speech, [this](int, const QString&) { return answer; }};
};

TEST_F(ScreenReaderRunning, AMainScreenCommandInTheLeadInStartsAtOnceInsteadOfTheMenu)
{
    const struct {
        const char* key;
        Predicate firstWords;
        double after;  // from the key
    } cases[] = {
        {" ", startingWith(phrases::kGameStart), 0.0},
        {"0", startingWith(phrases::kToKanaLong), 0.0},
        {"h", isHelp, 2.5},    // the help's own lead-in
        {"s", isReport, 2.5},  // the report's own lead-in
    };
    for (const auto& c : cases) {
        // The main screen at start, and coming back from a help that closed at the end of its words.
        for (bool atStart : {true, false}) {
            SCOPED_TRACE(std::string(c.key) + (atStart ? " at start" : " coming back"));
            if (!atStart)
                startMainScreen(true, LeadIn::Auto);
            std::size_t from = speech.utterances().size();
            const double leadInFrom = Clock() + (atStart ? 0.0 : 3.0);
            platform.at(leadInFrom + 1.0, [&c, this] { typeKey(mainScreen.get(), QString::fromUtf8(c.key)); });
            if (atStart) {
                startMainScreen(true, LeadIn::Auto);
                settle();
            } else {
                press(QStringLiteral("h"));
                settle();
                from = indexFrom(from, isHelp) + 1;
                ASSERT_NEAR(speech.utterances()[from - 1].startTime + 0.5, leadInFrom, 1e-3);
            }
            const double words = firstWordsFrom(from, c.firstWords);
            EXPECT_NEAR(words, leadInFrom + 1.0 + c.after, 1e-3);
            // The switch of the character set cuts the menu short at any time; the other commands
            // open a window, after which the main screen comes back.
            if (c.key == std::string("0")) {
                EXPECT_EQ(countFrom(from, isMenu), 0);
            } else {
                EXPECT_GT(firstWordsFrom(from, isMenu), words) << "the menu only after the command";
            }
        }
    }
}


TEST_F(ScreenReaderRunning, OnEveryOtherWindowAKeyInTheLeadInActsAtOnce)
{
    const auto typed = [](const char* key) { return [key] { return QString::fromUtf8(key); }; };
    const auto drawnCharacter = [] { return label(QStringLiteral("Form2"), QStringLiteral("Label2")); };
    const struct {
        const char* name;
        const char* opener;  // on the main screen
        const char* form;
        double shownAfter;   // from the opener
        std::function<QString()> key;
        Predicate firstWords;
        double after;        // from the key
        Predicate never;     // the window's own first words, left out
        bool closes;
    } cases[] = {
        {"help, space", "h", "Form3", 0.0, typed(" "), isMenu, 2.5, isHelp, true},
        {"report, space", "s", "Form6", 0.0, typed(" "), isMenu, 2.5, isReport, true},
        {"report, c", "s", "Form6", 0.0, typed("c"), startingWith(phrases::kClearRecordQuestion), 0.0, isReport, false},
        {"report, p", "s", "Form6", 0.0, typed("p"), startingWith(phrases::kPracticeStart), 2.5, isReport, true},
        {"game, the drawn character", " ", "Form2", 2.0, drawnCharacter, isPrompt, 0.0, nullptr, false},
    };
    answer = Answer{Answer::Wrong, 0.0};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startMainScreen(true, LeadIn::Auto);
        hides.hiddenAt.clear();
        const std::size_t from = speech.utterances().size();
        const double keyAt = Clock() + c.shownAfter + 1.0;
        platform.at(keyAt, [&c] {
            QWidget* window = visibleScreen(QString::fromUtf8(c.form));
            ASSERT_NE(window, nullptr);
            typeKey(window, c.key());
        });
        press(QString::fromUtf8(c.opener));
        settle();
        EXPECT_NEAR(firstWordsFrom(from, c.firstWords), keyAt + c.after, 1e-3);
        if (c.never) {
            EXPECT_EQ(countFrom(from, c.never), 0);
        }
        if (c.closes) {
            EXPECT_NEAR(hides.hiddenAt[QString::fromUtf8(c.form)], keyAt, 1e-3);
        }
    }
    // The game's key in the lead-in was judged as its first prompt began: the player's own answers
    // were all wrong, and the first turn was already judged when its prompt ended.
    EXPECT_EQ(counters.last.correct, QStringLiteral("10"));
    EXPECT_EQ(counters.last.deduction, QStringLiteral("18"));
}

TEST_F(ScreenReaderRunning, TheCloseButtonEndsEachWindowAtOnceWhateverItIsDoing)
{
    const Predicate isMark = [](const QString& t) { return t == phrases::kRight; };
    const Predicate isResult = startingWith(QStringLiteral("得点は"));
    const Predicate isClearing = startingWith(phrases::kClearing);
    const struct {
        const char* name;
        const char* opener;
        const char* form;
        Predicate during;  // closed 0.2 s into these words; null: 1 s into the lead-in
        double shownAfter;
        Predicate own;     // the window's words
    } cases[] = {
        {"help in its lead-in", "h", "Form3", nullptr, 0.0, isHelp},
        {"help while it reads", "h", "Form3", isHelp, 0.0, isHelp},
        {"report in its lead-in", "s", "Form6", nullptr, 0.0, isReport},
        {"clearing in its lead-in", "c", "Form5", nullptr, 0.0, isClearing},
        {"game in its lead-in", " ", "Form2", nullptr, 2.0, isPrompt},
        {"game in a prompt", " ", "Form2", isPrompt, 2.0, isPrompt},
        {"game in a mark", " ", "Form2", isMark, 2.0, isMark},
        {"game in its result", " ", "Form2", isResult, 2.0, isResult},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startMainScreen(true, LeadIn::Auto);
        hides.hiddenAt.clear();
        const std::size_t from = speech.utterances().size();
        double closedAt = -1;
        const auto closeWindow = [&] {
            closedAt = Clock();
            QWidget* window = visibleScreen(QString::fromUtf8(c.form));
            ASSERT_NE(window, nullptr);
            window->close();
        };
        int listener = 0;
        if (c.during)
            listener = afterWords(c.during, 0.2, closeWindow);
        else
            platform.after(c.shownAfter + 1.0, closeWindow);
        press(QString::fromUtf8(c.opener));
        speech.removeListener(listener);
        ASSERT_GT(closedAt, 0);
        EXPECT_NEAR(hides.hiddenAt[QString::fromUtf8(c.form)], closedAt, 1e-3) << "hidden at once";
        EXPECT_EQ(visibleScreen(QString::fromUtf8(c.form)), nullptr);
        // Nothing of the window after its close; the main screen back after its own lead-in, once.
        int ownLater = 0;
        for (std::size_t i = from; i < speech.utterances().size(); ++i)
            ownLater += c.own(speech.utterances()[i].text) && speech.utterances()[i].startTime >= closedAt;
        EXPECT_EQ(ownLater, 0);
        EXPECT_NEAR(firstWordsFrom(from, [&](const QString& t) { return isMenu(t); }) - closedAt, 2.5, 1e-3);
        EXPECT_EQ(countFrom(from, isMenu), 1);
    }
}

// The main window's close button says goodbye once and ends the program, also in its lead-in and
// while it is coming back from another window. Each case runs in a child process.
using ScreenReaderRunningDeathTest = ScreenReaderRunning;

TEST_F(ScreenReaderRunningDeathTest, ClosingTheMainWindowSaysGoodbyeOnceAndEnds)
{
    const struct {
        const char* name;
        bool atStart;
    } cases[] = {{"in its first lead-in", true}, {"coming back from the help", false}};
    for (const auto& c : cases) {
        EXPECT_EXIT(
            {
                platform.setOnEndProgram([&](int) {
                    std::fprintf(stderr, "ended: %d goodbye, %d menu\n", countFrom(0, startingWith(phrases::kGoodbye)),
                                 countFrom(0, isMenu));
                });
                if (c.atStart) {
                    platform.after(1.0, [this] { mainScreen->close(); });
                    startMainScreen(true, LeadIn::Auto);
                } else {
                    startMainScreen(true, LeadIn::Auto);
                    // The help closes by itself; the main window is closed before it is activated again.
                    typeKey(mainScreen.get(), QStringLiteral("h"));
                    mainScreen->close();
                    QCoreApplication::processEvents();
                }
                std::fprintf(stderr, "not ended\n");
                std::exit(3);
            },
            ::testing::ExitedWithCode(0), c.atStart ? "ended: 1 goodbye, 0 menu" : "ended: 1 goodbye, 1 menu")
            << c.name;
    }
}


TEST_F(ScreenReaderRunning, TheFirstWindowWaitsForTheDesktopsAnswerAtMostTheLeadIn)
{
    const struct {
        const char* name;
        std::optional<bool> answer;  // given 0.4 s after the start; nullopt: never
        double menuAfter;
    } cases[] = {
        {"no screen reader", false, 0.4},
        {"a screen reader", true, 2.5},
        {"no answer", std::nullopt, 2.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t from = speech.utterances().size();
        const double start = Clock();
        if (c.answer)
            platform.after(0.4, [this, &c] { probe.running = c.answer; });
        startMainScreen(std::nullopt, LeadIn::Auto);
        EXPECT_NEAR(firstWordsFrom(from, isMenu) - start, c.menuAfter, 1e-3);
    }
}

} // namespace
