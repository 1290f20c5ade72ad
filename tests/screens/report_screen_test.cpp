// The report screen on virtual time: opened from the main screen, what it shows and says, its keys
// (practice, clear, close), and the practice round it starts.
#include "screens/GameFixture.h"

#include "core/record/RecordKeeper.h"
#include "core/record/RecordReport.h"
#include "core/texts/Phrases.h"
#include "screens/ReportScreen.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>

using namespace mogura;
using namespace mogura::testing;

namespace {

const QString kReport = QStringLiteral("Form6");

void click(QLabel* target)
{
    const QPointF inside(5, 5);
    QMouseEvent press(QEvent::MouseButtonPress, inside, target->mapToGlobal(inside), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, inside, target->mapToGlobal(inside), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
}

class ReportScreenTest : public GameFixture {
protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        speech.setDuration([](const QString& t) { return t.isEmpty() ? 0.0 : t.size() > 40 ? 20.0 : 1.0; });
        // What the report window shows as it starts to speak.
        speech.onSpeak([this](const FakeSpeech::Utterance& u) {
            if (auto* report = qobject_cast<ReportScreen*>(visibleScreen(kReport))) {
                shownWhenSpeaking << report->shownText();
                title = report->windowTitle();
                editable = !report->findChildren<QLineEdit*>().isEmpty();
                (void)u;
            }
        });
    }

    // Q missed (W pressed instead) in each of three games, everything else right at once.
    void recordGamesMissingQ()
    {
        for (int game = 0; game < 3; ++game) {
            PlayedGame played{CharacterSetKind::Alphabet, false, {}};
            played.turns.push_back({QStringLiteral("Q"), TurnOutcome::Wrong, QStringLiteral("w"), 0, false});
            for (const char* c : {"A", "B", "C", "D", "E", "F", "G", "H", "I"})
                played.turns.push_back({QString::fromUtf8(c), TurnOutcome::Right, {}, 400, false});
            records.addGame(played);
        }
    }

    // Presses `key` on the report screen at `seconds` after now.
    void onReportAfter(double seconds, const char* key)
    {
        platform.after(seconds, [key] {
            QWidget* report = visibleScreen(kReport);
            ASSERT_NE(report, nullptr) << "the report is not open for " << key;
            typeKey(report, QString::fromUtf8(key));
        });
    }

    // Opens the report with `key` on the main screen; returns once the main screen is back.
    double secondsOnReport(const QString& key)
    {
        const double start = Clock();
        press(key);
        QCoreApplication::processEvents();
        return Clock() - start;
    }

    QStringList shownWhenSpeaking;
    QString title;
    bool editable = true;
};

TEST_F(ReportScreenTest, SOrItsKanaTwinOpensTheReportWhichClosesTenSecondsAfterItsReading)
{
    for (const char* key : {"s", "S", "ﾄ"}) {
        SCOPED_TRACE(key);
        shownWhenSpeaking.clear();
        const qsizetype before = speech.spokenTexts().size();
        // Other keys are ignored: they neither close the report nor lengthen its wait.
        onReportAfter(21.0, "x");
        onReportAfter(25.0, "ﾄ");
        // The sentence and the keys, read as one text for 20 s, then 10 s.
        EXPECT_NEAR(secondsOnReport(QString::fromUtf8(key)), 20.0 + 10.0, 0.05);
        const QStringList spoken = spokenSince(before);
        // Nothing recorded, the lessons reached and the keys.
        const QStringList report = phrases::reportLines(reportFigures(PlayRecord{}, CharacterSetKind::Alphabet));
        ASSERT_EQ(report.size(), 3);
        EXPECT_EQ(report.first(), phrases::nothingRecorded(CharacterSetKind::Alphabet));
        ASSERT_GE(spoken.size(), 2);
        EXPECT_TRUE(spoken.contains(report.join(QString()))) << spoken.join(u'|').toStdString();
        EXPECT_TRUE(spoken.last().startsWith(QStringLiteral("音声 モグラ叩き"))) << "the menu comes back";
        ASSERT_FALSE(shownWhenSpeaking.isEmpty());
        EXPECT_EQ(shownWhenSpeaking.last(), report.join(u'\n'));
    }
    EXPECT_EQ(title, QStringLiteral("成績"));
    EXPECT_FALSE(editable);
}

TEST_F(ReportScreenTest, SpaceOrOkClosesItAtOnceAndTheMainScreensLabelOpensIt)
{
    recordGamesMissingQ();
    // The report of three games reads for 20 s: each closing comes 5 s into it.
    const struct {
        const char* name;
        std::function<void()> open;
        std::function<void(QWidget*)> close;
    } cases[] = {
        {"space", [this] { press(QStringLiteral("s")); }, [](QWidget* r) { typeKey(r, QStringLiteral(" ")); }},
        {"OK", [this] { press(QStringLiteral("S")); },
         [](QWidget* r) { click(r->findChild<QLabel*>(QStringLiteral("Label1"))); }},
        {"the main screen's label, then space",
         [this] {
             click(mainScreen->findChild<QLabel*>(QStringLiteral("lbl成績")));
             QCoreApplication::processEvents();
         },
         [](QWidget* r) { typeKey(r, QStringLiteral(" ")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shownWhenSpeaking.clear();
        platform.after(5.0, [&c] {
            QWidget* report = visibleScreen(kReport);
            ASSERT_NE(report, nullptr);
            c.close(report);
        });
        const double start = Clock();
        c.open();
        EXPECT_NEAR(Clock() - start, 5.0, 0.05);
        EXPECT_EQ(visibleScreen(kReport), nullptr);
        ASSERT_FALSE(shownWhenSpeaking.isEmpty());
        const QStringList shown = shownWhenSpeaking.last().split(u'\n');
        ASSERT_GE(shown.size(), 3);
        EXPECT_EQ(shown[0], QStringLiteral("苦手なのはＱです。"));
        EXPECT_EQ(shown[1], QStringLiteral("アルファベットの成績です。記録したゲームは、3回です。"));
        EXPECT_TRUE(shown[2].startsWith(QStringLiteral("クィーン Ｑ。"))) << shown[2].toStdString();
    }
    // The label sits beside the other commands without moving them.
    const QRect reportButton = mainScreen->findChild<QLabel*>(QStringLiteral("lbl成績"))->geometry();
    for (QLabel* other : mainScreen->findChildren<QLabel*>()) {
        if (other->objectName() != QStringLiteral("lbl成績")) {
            EXPECT_FALSE(other->geometry().intersects(reportButton)) << other->objectName().toStdString();
        }
    }
}

TEST_F(ReportScreenTest, PStartsAPracticeRoundWithTheWeakCharacterThatLeavesTheHighScoresAlone)
{
    recordGamesMissingQ();
    speech.setDuration([](const QString& t) { return t.isEmpty() ? 0.0 : t.size() > 40 ? 20.0 : 0.5; });
    ScriptedPlayer player(platform, speech, [](int, const QString&) { return Answer{Answer::Right, 0.2}; });
    const QByteArray scoresBefore = readAll(scorePath());
    const ScoreRows rowsBefore = scores->rows();
    const qsizetype before = speech.spokenTexts().size();
    onReportAfter(3.0, "ｾ");
    secondsOnReport(QStringLiteral("s"));
    ASSERT_EQ(player.drawn().size(), 10);
    EXPECT_EQ(player.drawn().first(), QStringLiteral("Q"));
    const QStringList spoken = spokenSince(before);
    EXPECT_TRUE(spoken.contains(phrases::kPracticeStart));
    // Every key right: the score is ten turns' points less their whole seconds.
    EXPECT_GE(counters.last.score.toInt(), 80);
    EXPECT_TRUE(spoken.contains(phrases::practiceResultSentence(counters.last.score.toInt())));
    EXPECT_TRUE(spoken.last().startsWith(QStringLiteral("音声 モグラ叩き"))) << spoken.last().toStdString();
    EXPECT_EQ(readAll(scorePath()), scoresBefore);
    EXPECT_EQ(scores->rows(), rowsBefore);
    const PlayRecord record = records.read();
    EXPECT_EQ(record.alphabet.games, 4);
    EXPECT_TRUE(record.alphabet.recentGames.back().practice);
}

TEST_F(ReportScreenTest, CThenYClearsTheRecordAndAnyOtherAnswerKeepsIt)
{
    const struct {
        const char* name;
        const char* ask;
        const char* answer;  // nullptr: no answer at all
        bool cleared;
        const char* said;
    } cases[] = {
        {"c then y", "c", "y", true, "記録を消しました。"},
        {"kana twins", "ｿ", "ﾝ", true, "記録を消しました。"},
        {"c then n", "C", "n", false, "記録は、そのままです。"},
        {"c then nothing", "c", nullptr, false, "記録は、そのままです。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recordGamesMissingQ();
        shownWhenSpeaking.clear();
        onReportAfter(3.0, c.ask);
        if (c.answer)
            onReportAfter(5.0, c.answer);
        const qsizetype before = speech.spokenTexts().size();
        const double seconds = secondsOnReport(QStringLiteral("s"));
        const QStringList spoken = spokenSince(before);
        EXPECT_TRUE(spoken.contains(phrases::kClearRecordQuestion));
        EXPECT_TRUE(spoken.contains(QString::fromUtf8(c.said))) << spoken.join(u'|').toStdString();
        ASSERT_FALSE(shownWhenSpeaking.isEmpty());
        EXPECT_TRUE(shownWhenSpeaking.contains(shownWhenSpeaking.first() + u'\n' + phrases::kClearRecordQuestion));
        EXPECT_EQ(records.read().alphabet.empty(), c.cleared);
        // The question 1 s; the answer (at 5 s, or after the 10 s wait) said for 1 s; then the 10 s wait.
        EXPECT_NEAR(seconds, c.answer ? 5.0 + 1.0 + 10.0 : 3.0 + 1.0 + 10.0 + 1.0 + 10.0, 0.1);
        records.clear();
    }
}

TEST_F(ReportScreenTest, CInTheLeadInOrTheReadingAsksAtOnceThenPKeepsTheRecordAndALaterPPractises)
{
    const struct {
        const char* name;
        bool screenReader;  // the report waits for it before reading
        double cAfter;      // from the opening
    } cases[] = {
        {"c in the lead-in", true, 1.0},
        {"c while the report is read", false, 3.0},
    };
    ScriptedPlayer player(platform, speech, [](int, const QString&) { return Answer{Answer::Right, 0.2}; });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recordGamesMissingQ();
        screenReaderProbe.running = c.screenReader;
        const std::size_t from = speech.utterances().size();
        const double opened = Clock();
        onReportAfter(c.cAfter, "c");
        // The question sounds for 1 s: both keys come while it is open or after its answer.
        onReportAfter(c.cAfter + 2.0, "p");
        onReportAfter(c.cAfter + 4.0, "p");
        secondsOnReport(QStringLiteral("s"));
        screenReaderProbe.running = false;

        const auto startOf = [&](const QString& text) {
            for (std::size_t i = from; i < speech.utterances().size(); ++i)
                if (speech.utterances()[i].text.startsWith(text))
                    return speech.utterances()[i].startTime - opened;
            return -1.0;
        };
        // The question at once, cutting the reading or taking the place of it.
        EXPECT_NEAR(startOf(phrases::kClearRecordQuestion), c.cAfter, 1e-3);
        const double reading = startOf(QStringLiteral("苦手なのは"));
        if (c.screenReader) {
            EXPECT_LT(reading, 0) << "the report was read after the question";
        } else {
            EXPECT_NEAR(reading, 0.0, 1e-3);
        }
        // The first P answers the question: the record is kept, and said so.
        EXPECT_NEAR(startOf(phrases::kRecordClearCancelled), c.cAfter + 2.0, 1e-3);
        // The second starts a practice round (after its window's own lead-in), which is recorded
        // beside the three games.
        const double leadIn = c.screenReader ? PlayerSettings::kDefaultLeadInSeconds : 0.0;
        EXPECT_NEAR(startOf(phrases::kPracticeStart), c.cAfter + 4.0 + leadIn, 1e-3);
        const PlayRecord record = records.read();
        EXPECT_EQ(record.alphabet.games, 4);
        EXPECT_TRUE(record.alphabet.recentGames.back().practice);
        records.clear();
    }
}

TEST_F(ReportScreenTest, WithRecordingOffItsFirstSentenceSaysSo)
{
    recordGamesMissingQ();
    RecordKeeper off(RecordFile(records.file().path()), false);
    const qsizetype before = speech.spokenTexts().size();
    onReportAfter(3.0, " ");
    mainScreen->showModally(std::make_unique<ReportScreen>(platform, facade, off, CharacterSetKind::Alphabet));
    const QStringList spoken = spokenSince(before);
    ASSERT_FALSE(spoken.isEmpty());
    // Then what to practise, before any figure.
    const QString weakest = QStringLiteral("苦手なのはＱです。");
    EXPECT_TRUE(spoken.first().startsWith(phrases::kRecordingOff + weakest)) << spoken.join(u'|').toStdString();
    ASSERT_FALSE(shownWhenSpeaking.isEmpty());
    EXPECT_TRUE(shownWhenSpeaking.first().startsWith(phrases::kRecordingOff + u'\n' + weakest + u'\n'));
}

TEST_F(ReportScreenTest, ClearingTheHighScoresLeavesTheRecord)
{
    recordGamesMissingQ();
    const QByteArray record = readAll(records.file().path());
    press(QStringLiteral("c"));
    EXPECT_EQ(readAll(records.file().path()), record);
}

TEST_F(ReportScreenTest, ARecordThatCannotBeWrittenIsShownOnTheStatusLineUntilOneIs)
{
    ScriptedPlayer player(platform, speech, [](int, const QString&) { return Answer{Answer::Right, 0.2}; });
    // Nothing can be written beside the record: its lock cannot be made.
    ASSERT_TRUE(QDir().mkpath(records.file().path() + QStringLiteral(".lock")));
    press(QStringLiteral(" "));
    EXPECT_TRUE(mainScreen->statusText().startsWith(QStringLiteral("記録を保存できませんでした: ")))
        << mainScreen->statusText().toStdString();
    EXPECT_FALSE(QFile::exists(records.file().path()));
    QDir(records.file().path() + QStringLiteral(".lock")).removeRecursively();
    press(QStringLiteral(" "));
    EXPECT_FALSE(mainScreen->statusText().startsWith(QStringLiteral("記録"))) << mainScreen->statusText().toStdString();
    EXPECT_EQ(records.read().alphabet.games, 1);
}

TEST_F(ReportScreenTest, ANewerVersionsRecordIsLeftAloneAndSaidSoOnTheStatusLineAndTheReport)
{
    const QByteArray newer = "{\"version\": 4, \"lessons\": {}}\n";
    {
        QFile file(records.file().path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(newer);
    }
    ScriptedPlayer player(platform, speech, [](int, const QString&) { return Answer{Answer::Right, 0.2}; });
    press(QStringLiteral(" "));
    EXPECT_EQ(readAll(records.file().path()), newer);
    EXPECT_TRUE(mainScreen->statusText().contains(QStringLiteral("新しい版のゲームの記録です")))
        << mainScreen->statusText().toStdString();

    const qsizetype before = speech.spokenTexts().size();
    onReportAfter(3.0, " ");
    secondsOnReport(QStringLiteral("s"));
    EXPECT_TRUE(spokenSince(before).contains(phrases::kNewerRecord + phrases::kReportKeys))
        << spokenSince(before).join(u'|').toStdString();
    EXPECT_EQ(readAll(records.file().path()), newer);
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("record.json.damaged*")}).isEmpty());
}

} // namespace
