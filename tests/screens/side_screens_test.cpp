// The help, clear-scores and goodbye screens on virtual time.
#include "screens/GameFixture.h"

#include "screens/HelpScreen.h"
#include "speech/GameTexts.h"

#include <QDir>
#include <QLabel>
#include <QMouseEvent>

using namespace mogura;
using namespace mogura::testing;

namespace {

// Taken once, for both the shown and the spoken checks.
const QStringList kHelpLines = helpLines();

class SideScreenTest : public GameFixture {
protected:
    // Presses a main-screen key and returns how long its screen stayed.
    double secondsOnScreen(const QString& key)
    {
        // Both readings are virtual time, so the difference is what press spent while the screen
        // was up.
        const double start = Clock();
        press(key);
        return Clock() - start;
    }
    void clickOk(QWidget* help)
    {
        // The OK button is the label named Label1. As with the other labels, a release alone is
        // sent.
        auto* ok = help->findChild<QLabel*>(QStringLiteral("Label1"));
        const QPointF inside(5, 5);
        QMouseEvent release(QEvent::MouseButtonRelease, inside, ok->mapToGlobal(inside), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(ok, &release);
    }
};

TEST_F(SideScreenTest, HelpShowsTheRulesWithBlankLinesAndSpeaksThemWithout)
{
    QString shown, spokenHelp;
    // Each utterance made while the help is visible overwrites both values, so the last one wins.
    speech.onSpeak([&](const FakeSpeech::Utterance& u) {
        if (auto* help = qobject_cast<HelpScreen*>(visibleScreen(QStringLiteral("Form3")))) {
            shown = help->shownText();
            spokenHelp = u.text;
        }
    });
    press(QStringLiteral("h"));
    const int last = int(kHelpLines.size()) - 1;
    const std::vector<int> blankAfter = {0, 3, 6, 8, last - 1};
    QString expectedDisplay;
    for (int i = 0; i <= last; ++i) {
        expectedDisplay += kHelpLines[i];
        if (i < last)
            expectedDisplay += std::find(blankAfter.begin(), blankAfter.end(), i) != blankAfter.end()
                                   ? QStringLiteral("\r\n\r\n")
                                   : QStringLiteral("\r\n");
    }
    EXPECT_EQ(shown, expectedDisplay);
    EXPECT_EQ(spokenHelp, kHelpLines.join(QString()));
    EXPECT_FALSE(spokenHelp.contains(QLatin1Char('\n')));
    // The closing line starts with 24 spaces before メ.
    EXPECT_TRUE(kHelpLines[last].startsWith(QString(24, QLatin1Char(' ')) + QStringLiteral("メ")));
}

// Every line of the help is on the screen, down to the last one above ＯＫ, whatever lines the
// game has added to the rules.
TEST_F(SideScreenTest, TheWholeHelpFitsAboveOk)
{
    int neededHeight = 0, labelHeight = 0, labelBottom = 0, okTop = 0;
    // The sizes are taken while the help is speaking, after its layout is done.
    speech.onSpeak([&](const FakeSpeech::Utterance&) {
        QWidget* help = visibleScreen(QStringLiteral("Form3"));
        if (!help)
            return;
        auto* text = help->findChild<QLabel*>(QStringLiteral("lbl説明"));
        auto* ok = help->findChild<QLabel*>(QStringLiteral("Label1"));
        ASSERT_NE(text, nullptr);
        ASSERT_NE(ok, nullptr);
        // heightForWidth gives the height the wrapped text needs at the label's present width. If
        // it exceeds the label's height, the last lines are cut off.
        neededHeight = text->heightForWidth(text->width());
        labelHeight = text->height();
        labelBottom = text->geometry().bottom();
        okTop = ok->geometry().top();
    });
    press(QStringLiteral("h"));
    ASSERT_GT(labelHeight, 0) << "the help was never spoken";
    EXPECT_LE(neededHeight, labelHeight);
    EXPECT_LT(labelBottom, okTop);
}

TEST_F(SideScreenTest, HelpClosesAtTheEndOfSpeechOrAfterSixtySeconds)
{
    // The help is the only text longer than 100 characters. At 25 s it closes when the speech
    // ends; at 300 s the 60 s cap closes it.
    speech.setDuration([](const QString& t) { return t.size() > 100 ? 25.0 : t.isEmpty() ? 0.0 : 1.0; });
    EXPECT_NEAR(secondsOnScreen(QStringLiteral("h")), 25.0, 0.01);
    speech.setDuration([](const QString& t) { return t.size() > 100 ? 300.0 : t.isEmpty() ? 0.0 : 1.0; });
    EXPECT_NEAR(secondsOnScreen(QStringLiteral("h")), 60.0, 0.01);
    EXPECT_EQ(visibleScreen(QStringLiteral("Form3")), nullptr);
}

// The sixty seconds are a cap on speech: at half speed the help may be read for two minutes.
TEST_F(SideScreenTest, HelpsCapScalesWithTheSpeechSpeed)
{
    // Each case gives the speech time scale, the help's spoken length and the expected time on
    // screen. The cap is 60 s times the scale. At 2.0 the cap is 120 s, so a 100 s help stays 100
    // s and a 300 s help stays 120 s. At 0.5 the cap is 30 s.
    struct Case {
        double timeScale;
        double helpSeconds;
        double onScreen;
    };
    for (const Case& c : {Case{2.0, 100.0, 100.0}, Case{2.0, 300.0, 120.0}, Case{0.5, 300.0, 30.0}}) {
        SCOPED_TRACE(::testing::Message() << "time scale " << c.timeScale << ", help " << c.helpSeconds << " s");
        speech.setTimeScale(c.timeScale);
        // c is captured by reference. It stays valid because the timing ends within the same loop
        // pass.
        speech.setDuration([&](const QString& t) { return t.size() > 100 ? c.helpSeconds : t.isEmpty() ? 0.0 : 1.0; });
        EXPECT_NEAR(secondsOnScreen(QStringLiteral("h")), c.onScreen, 0.01);
    }
}

TEST_F(SideScreenTest, HelpClosesAtOnceOnSpaceOrOkAndIgnoresOtherKeys)
{
    // The help would speak for 40 s. Each case acts at 5 s, so a closing action gives 5 s and the
    // other keys leave the full 40 s.
    speech.setDuration([](const QString& t) { return t.size() > 100 ? 40.0 : t.isEmpty() ? 0.0 : 1.0; });
    const struct {
        const char* name;
        std::function<void(QWidget*)> act;
        double expectedSeconds;
    } cases[] = {
        {"space", [](QWidget* help) { typeKey(help, QStringLiteral(" ")); }, 5.0},
        {"OK", [this](QWidget* help) { clickOk(help); }, 5.0},
        {"desktop close", [](QWidget* help) { help->close(); }, 5.0},
        {"other keys", [](QWidget* help) {
             for (const char* key : {"h", "H", "\x1b", "\r", "0", "e", "ｿ"})
                 typeKey(help, QString::fromUtf8(key));
         }, 40.0},
    };
    for (const auto& c : cases) {
        int activations = 0;
        // The action runs during secondsOnScreen, 5 s after the press.
        platform.after(5.0, [&] {
            QWidget* help = visibleScreen(QStringLiteral("Form3"));
            ASSERT_NE(help, nullptr);
            c.act(help);
        });
        const qsizetype before = speech.spokenTexts().size();
        EXPECT_NEAR(secondsOnScreen(QStringLiteral("h")), c.expectedSeconds, 0.01) << c.name;
        // Counts how often the main menu opening is spoken after the help, which should be once
        // for every way of closing.
        for (const QString& t : spokenSince(before))
            activations += t.startsWith(QStringLiteral("音声 モグラ叩き"));
        EXPECT_EQ(activations, 1) << c.name << ": back on the main screen once";
        EXPECT_EQ(visibleScreen(QStringLiteral("Form3")), nullptr) << c.name;
    }
}

TEST_F(SideScreenTest, ClearingWritesElevenEmptyRecordsAndTheMenuSaysTheTableIsEmpty)
{
    ScoreRows rows = emptyScoreRows();
    rows[0] = {QStringLiteral("85"), QStringLiteral("2001年5月12日"), QStringLiteral("15:44:47")};
    scores->setRows(rows);
    ASSERT_TRUE(scores->file().save(rows));
    // Eleven lines, each holding three " -" fields and ending in CRLF.
    const QByteArray empty = QByteArray("\" -\",\" -\",\" -\"\r\n").repeated(11);

    for (int round = 0; round < 2; ++round) {  // the second time the table is already empty
        const qsizetype before = speech.spokenTexts().size();
        // The clear screen stays 2 s, even on the second round when there is nothing to clear.
        EXPECT_NEAR(secondsOnScreen(QStringLiteral("C")), 2.0, 0.01);
        QFile file(scorePath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), empty);
        const QStringList spoken = spokenSince(before);
        // Three utterances: the clearing notice, one more that is not checked, and the menu, which
        // ends by saying the table is empty.
        ASSERT_EQ(spoken.size(), 3);
        EXPECT_EQ(spoken[0], QStringLiteral("ハイスコアをクリアします。"));
        EXPECT_TRUE(spoken[2].endsWith(QStringLiteral("未だ、データは、ありません。")));
        EXPECT_EQ(scores->rows(), emptyScoreRows());
    }
}

TEST_F(SideScreenTest, ClosingTheClearScreenEndsItsPauseButStillClears)
{
    ScoreRows rows = emptyScoreRows();
    rows[0] = {QStringLiteral("85"), QStringLiteral("2001年5月12日"), QStringLiteral("15:44:47")};
    ASSERT_TRUE(scores->file().save(rows));
    // Closing the clear screen at 0.5 s cuts its 2 s pause short.
    platform.after(0.5, [] { visibleScreen(QStringLiteral("Form5"))->close(); });
    EXPECT_NEAR(secondsOnScreen(QStringLiteral("c")), 0.5, 0.01);
    EXPECT_EQ(scores->file().load(), emptyScoreRows());
    // The main screen's rows are not yet marked as the newest after this clear.
    EXPECT_FALSE(scores->rowsAreNewest()) << "the main screen reloads on every activation until a game starts";
}

// A score file whose folder is missing: clearing it fails until the folder is made.
class FailedClearTest : public SideScreenTest {
protected:
    void SetUp() override
    {
        // The score file lies in a folder that does not exist, so saving an empty table fails.
        platform.setTimerSlack(1e-6);
        startMainScreen(dir.filePath(QStringLiteral("gone/data2.txt")));
    }
};

TEST_F(FailedClearTest, TheFailureIsSaidAfterTheFirstSentenceTheScreenStaysForItAndTheLineShowsIt)
{
    // Each sentence sounds 1.5 s: the failure, queued behind the first, ends 3 s after the start.
    const qsizetype before = speech.calls().size();
    EXPECT_NEAR(secondsOnScreen(QStringLiteral("c")), 3.0, 0.01);
    // The menu is silenced as the clear screen covers it.
    const QStringList calls = speech.calls().mid(before, 3);
    EXPECT_EQ(calls, (QStringList{QStringLiteral("silence"), QStringLiteral("SoundMessage(ハイスコアをクリアします。,2)"),
                                  QStringLiteral("SoundMessage(ハイスコアをクリアできませんでした。,0)")}));
    EXPECT_EQ(mainScreen->statusText(), QStringLiteral("ハイスコアをクリアできませんでした。"));

    // A clear that works keeps its two seconds and clears the line.
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("gone"))));
    EXPECT_NEAR(secondsOnScreen(QStringLiteral("c")), 2.0, 0.01);
    EXPECT_TRUE(mainScreen->statusText().isEmpty()) << mainScreen->statusText().toStdString();
}

// The goodbye screen ends the process: each case runs in a child process.
using GoodbyeDeathTest = SideScreenTest;

TEST_F(GoodbyeDeathTest, EndCommandsAndClosingSayGoodbyeOnceAndExitWithStatusZero)
{
    const struct {
        const char* name;
        std::function<void(MainScreen&)> act;
    } cases[] = {
        {"e", [](MainScreen& main) { typeKey(&main, QStringLiteral("e")); }},
        {"E", [](MainScreen& main) { typeKey(&main, QStringLiteral("E")); }},
        {"ｲ", [](MainScreen& main) { typeKey(&main, QStringLiteral("ｲ")); }},
        {"window closed", [](MainScreen& main) { main.close(); }},
        {"click", [](MainScreen& main) {
             // As with the other labels, a release alone triggers the end button.
             auto* end = main.findChild<QLabel*>(QStringLiteral("lbl終了"));
             QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), end->mapToGlobal(QPointF(5, 5)),
                                 Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
             QApplication::sendEvent(end, &release);
         }},
    };
    for (const auto& c : cases) {
        // Each block runs in a child process. It exits 0 only through the end-of-program path;
        // otherwise it prints "not ended" and exits with 3.
        EXPECT_EXIT(
            {
                // The goodbye sounds for 5 s; the program ends long before that.
                speech.setDuration([](const QString& t) { return t.isEmpty() ? 0.0 : 5.0; });
                platform.advance(0.3);
                const double start = Clock();
                platform.setOnEndProgram([&](int) {
                    // The hook reports the elapsed time, the number of goodbyes and whether speech
                    // is still going. The pattern wants 0.5 to 1.49 s, one goodbye, and speech
                    // still running, because the goodbye is set to last 5 s.
                    const int goodbyes = static_cast<int>(speech.spokenTexts().count(QStringLiteral("さようなら")));
                    std::fprintf(stderr, "ended after %.3f s, %d goodbye, speaking %d\n", Clock() - start,
                                 goodbyes, speech.speaking() ? 1 : 0);
                });
                c.act(*mainScreen);
                std::fprintf(stderr, "not ended\n");
                std::exit(3);
            },
            ::testing::ExitedWithCode(0), "ended after (0\\.[5-9]|1\\.[0-4])[0-9]* s, 1 goodbye, speaking 1")
            << c.name;
    }
}

} // namespace
