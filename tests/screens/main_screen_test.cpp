// The main screen on virtual time: start-up, the key and click commands, the spoken menu and table.
#include "screens/GameFixture.h"
#include "speech/GameTexts.h"

#include <QDir>
#include <QLabel>
#include <QMouseEvent>

using namespace mogura;
using namespace mogura::testing;

namespace {

const QString kIntro = menuIntro();

// Adds mouse clicks and caption reads to GameFixture, whose mainScreen, speech, scores, platform
// and counters every test below uses.
class MainScreenTest : public GameFixture {
protected:
    // Sends a left-button press and then a release to the label with this object name, and drains
    // the event queue so that any work the click queues has run before the test checks. If no
    // label has the name, the ASSERT returns only from this helper; the calling test goes on, and
    // its own checks then show what the click failed to do.
    void click(const char* labelName)
    {
        auto* target = mainScreen->findChild<QLabel*>(QString::fromUtf8(labelName));
        ASSERT_NE(target, nullptr) << labelName;
        // A point five pixels into the label's own coordinates, so the click lands inside it;
        // mapToGlobal gives the same point in screen coordinates for the event.
        const QPointF inside(5, 5);
        QMouseEvent press(QEvent::MouseButtonPress, inside, target->mapToGlobal(inside), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        // On release no buttons are still held, so the buttons argument is NoButton while the
        // button that changed is still LeftButton, as with a real click.
        QMouseEvent release(QEvent::MouseButtonRelease, inside, target->mapToGlobal(inside), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        QApplication::sendEvent(target, &release);
        QCoreApplication::processEvents();
    }
    // Unlike click, this does not check the result of findChild, so the name must belong to a
    // label on the main screen.
    QString caption(const char* name) const
    {
        return mainScreen->findChild<QLabel*>(QString::fromUtf8(name))->text();
    }
};

TEST_F(MainScreenTest, StartUpSelectsEngineOneAndTheAlphabetAndReadsTheEmptyTable)
{
    EXPECT_EQ(facade.engine(), Speech::Engine::Messages);
    EXPECT_EQ(mainScreen->characterSet(), CharacterSetKind::Alphabet);
    EXPECT_EQ(caption("lbl切り替え"), QStringLiteral("アルファベット"));
    // With engine 1, only Speak reaches an engine: first the empty utterance, then the menu.
    EXPECT_EQ(speech.enginesCreated(0), 0);
    // calls() keeps the engine calls in order: the empty utterance comes first, then the menu
    // intro joined to the empty-table sentence in one message.
    EXPECT_EQ(speech.calls(), (QStringList{QStringLiteral("SoundMessage(,2)"),
                                           QStringLiteral("SoundMessage(%1未だ、データは、ありません。,2)").arg(kIntro)}));
    // The missing file was created with eleven empty rows, and the status line says where.
    QFile file(scorePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Each empty row is three quoted " -" fields ending in CRLF, so eleven repeats are the whole
    // file, byte for byte.
    EXPECT_EQ(file.readAll(), QByteArray("\" -\",\" -\",\" -\"\r\n").repeated(11));
    EXPECT_EQ(mainScreen->statusText(), QStringLiteral("ハイスコアのファイルを作りました: ") + scorePath());

    // The next start finds the file: nothing to tell.
    startMainScreen(scorePath());
    EXPECT_TRUE(mainScreen->statusText().isEmpty()) << mainScreen->statusText().toStdString();
}

// One key and the start of the first thing it should say; an empty firstWords means the key must
// say nothing at all.
struct CommandCase {
    const char* name;
    const char* key;
    const char* firstWords;  // the first utterance the command makes ("" = none)
};

// Lets gtest print a failing case by its name rather than as raw bytes.
void PrintTo(const CommandCase& c, std::ostream* os)
{
    *os << c.name;
}

class KeyCommand : public MainScreenTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(KeyCommand, StartsItsCommandOrNothing)
{
    const CommandCase& c = GetParam();
    // Empty texts take no time and any other text takes 0.5 s, so virtual time moves through each
    // command's speech while the empty utterance stays instant.
    speech.setDuration([](const QString& t) { return t.isEmpty() ? 0.0 : 0.5; });
    // The count before the key, so that spokenSince returns only what this key made the screen
    // say.
    const qsizetype before = speech.spokenTexts().size();
    press(QString::fromUtf8(c.key));
    const QStringList spoken = spokenSince(before);
    // An empty firstWords string is detected by its first character being the terminator.
    if (*c.firstWords == '\0') {
        EXPECT_TRUE(spoken.isEmpty()) << spoken.join(QLatin1Char('|')).toStdString();
    } else {
        ASSERT_FALSE(spoken.isEmpty());
        EXPECT_TRUE(spoken.first().startsWith(QString::fromUtf8(c.firstWords))) << spoken.first().toStdString();
    }
}

// Each command is reached by lower and upper Latin letters and by half- and full-width kana.
// Digits other than 0, other letters, Esc, Enter, an unmapped kana and a kanji must stay silent.
// The name generator uses the case names, so each name must be unique and made only of ASCII
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyCommand,
    ::testing::Values(CommandCase{"h", "h", "ゲームの説明をします。"}, CommandCase{"H", "H", "ゲームの説明をします。"},
                      CommandCase{"HalfWidthKu", "ｸ", "ゲームの説明をします。"},
                      CommandCase{"FullWidthKu", "ク", "ゲームの説明をします。"},
                      CommandCase{"Zero", "0", "かなキーに切り替えました。かなキー入力モードをオンにしてください。"},
                      CommandCase{"HalfWidthWa", "ﾜ", "かなキーに切り替えました。"},
                      CommandCase{"FullWidthWa", "ワ", "かなキーに切り替えました。"},
                      CommandCase{"Space", " ", "ゲーム、スタート"}, CommandCase{"c", "c", "ハイスコアをクリアします。"},
                      CommandCase{"C", "C", "ハイスコアをクリアします。"},
                      CommandCase{"HalfWidthSo", "ｿ", "ハイスコアをクリアします。"},
                      CommandCase{"s", "s", "アルファベットの記録は、まだありません。"},
                      CommandCase{"S", "S", "アルファベットの記録は、まだありません。"},
                      CommandCase{"HalfWidthTo", "ﾄ", "アルファベットの記録は、まだありません。"},
                      CommandCase{"FullWidthTo", "ト", "アルファベットの記録は、まだありません。"},
                      CommandCase{"One", "1", ""},
                      CommandCase{"Nine", "9", ""}, CommandCase{"x", "x", ""}, CommandCase{"Esc", "\x1b", ""},
                      CommandCase{"Enter", "\r", ""}, CommandCase{"HalfWidthA", "ｱ", ""},
                      CommandCase{"Kanji", "漢", ""}),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.name); });

// 0 cycles the set from Alphabet to Kana to Romaji and back to Alphabet, and a click on the switch
// label advances the same cycle; the set chosen then holds for every later game.
TEST_F(MainScreenTest, ZeroGoesRoundTheThreeSetsAndTheSetStaysForTheNextGame)
{
    speech.setDuration([](const QString& t) { return t.isEmpty() ? 0.0 : 0.5; });
    press(QStringLiteral("0"));
    EXPECT_EQ(mainScreen->characterSet(), CharacterSetKind::Kana);
    EXPECT_EQ(caption("lbl切り替え"), QStringLiteral("かなキー"));
    press(QStringLiteral("0"));
    EXPECT_EQ(mainScreen->characterSet(), CharacterSetKind::Romaji);
    EXPECT_EQ(caption("lbl切り替え"), QStringLiteral("ローマ字"));
    EXPECT_TRUE(speech.spokenTexts().contains(
        QStringLiteral("ローマ字に切り替えました。かなキー入力モードを解除してください。")));
    // Counting from here means the Alphabet sentence is checked only among what the third press
    // said.
    const qsizetype saidBefore = speech.spokenTexts().size();
    press(QStringLiteral("0"));
    EXPECT_EQ(mainScreen->characterSet(), CharacterSetKind::Alphabet);
    EXPECT_EQ(caption("lbl切り替え"), QStringLiteral("アルファベット"));
    EXPECT_TRUE(spokenSince(saidBefore).contains(
        QStringLiteral("アルファベットに切り替えました。かなキー入力モードを解除してください。")));

    click("lbl切り替え");
    EXPECT_EQ(mainScreen->characterSet(), CharacterSetKind::Kana);
    // Every turn is answered right with no delay. Each game draws ten characters, so two games
    // give 20 and a third gives 30.
    ScriptedPlayer player(platform, speech, [](int, const QString&) { return Answer{Answer::Right, 0}; });
    press(QStringLiteral(" "));
    press(QStringLiteral(" "));
    ASSERT_EQ(player.drawn().size(), 20);
    // Kana draws are checked by their first code point lying at or above U+FF70, where the
    // half-width kana are.
    for (const QString& c : player.drawn())
        EXPECT_GE(c.at(0).unicode(), 0xFF70) << "every game of the kana set draws kana";

    const qsizetype saidInTheGames = speech.spokenTexts().size();
    click("lbl切り替え");
    EXPECT_EQ(mainScreen->characterSet(), CharacterSetKind::Romaji);
    EXPECT_TRUE(spokenSince(saidInTheGames).contains(QStringLiteral("ローマ字に切り替えました。")));
    press(QStringLiteral(" "));
    ASSERT_EQ(player.drawn().size(), 30);
    // mid(20) skips the two kana games and looks only at the third game's draws.
    for (const QString& c : player.drawn().mid(20))
        EXPECT_NE(findSyllable(c), nullptr) << "every game of the romaji set draws syllables";
    // Ten right, each spelled within a fraction of a second: a wrong one would have cost 12 points.
    EXPECT_GE(scores->rows()[0].score.toInt(), 95) << "every syllable spelled right at once";
}

// Measured on the virtual clock: switching with ﾜ holds the screen for 3 s, and clicking start
// takes 2 s before the game's first prompt.
TEST_F(MainScreenTest, SwitchingPausesThreeSecondsAndStartingTwo)
{
    speech.setDuration([](const QString& t) { return t.isEmpty() ? 0.0 : 0.5; });
    double start = Clock();
    press(QStringLiteral("ﾜ"));
    EXPECT_NEAR(Clock() - start, 3.0, 0.01);

    double gameOpened = 0;
    // Only the first prompt's start time is kept; the zero check stops later prompts from
    // overwriting it.
    speech.onSpeak([&](const FakeSpeech::Utterance& u) {
        if (gameOpened == 0 && isPrompt(u.text))
            gameOpened = u.startTime;
    });
    ScriptedPlayer player(platform, speech, [](int, const QString&) { return Answer{Answer::Right, 0}; });
    start = Clock();
    click("lbl開始");
    EXPECT_NEAR(gameOpened - start, 2.0, 0.01);
}

TEST_F(MainScreenTest, ClicksRunTheirCommands)
{
    speech.setDuration([](const QString& t) { return t.isEmpty() ? 0.0 : 0.5; });
    // A null firstWords marks a label that must say nothing when clicked. The first click also
    // switches the set to kana, and that carries over to the later cases.
    const struct {
        const char* label;
        const char* firstWords;
    } cases[] = {
        {"lbl切り替え", "かなキーに切り替えました。"},
        {"lblヘルプ", "ゲームの説明をします。"},
        {"lblクリア", "ハイスコアをクリアします。"},
        {"Label4", nullptr},
        {"lbl順位(0)", nullptr},
    };
    for (const auto& c : cases) {
        const qsizetype before = speech.spokenTexts().size();
        click(c.label);
        const QStringList spoken = spokenSince(before);
        if (!c.firstWords) {
            EXPECT_TRUE(spoken.isEmpty()) << c.label;
            continue;
        }
        ASSERT_FALSE(spoken.isEmpty()) << c.label;
        EXPECT_TRUE(spoken.first().startsWith(QString::fromUtf8(c.firstWords))) << c.label;
    }
}

// --- The spoken menu and table -------------------------------------------------------------------

TEST_F(MainScreenTest, AnnouncementReadsEachFilledRowThenSaysWhereTheDataEnds)
{
    ScoreRows rows = emptyScoreRows();
    rows[0] = {QStringLiteral("85"), QStringLiteral("2001年5月12日"), QStringLiteral("15:44:47")};
    ASSERT_TRUE(scores->file().save(rows));
    // invalidate marks the table's rows as stale, so the next activation reads them from the file
    // rather than from memory.
    scores->invalidate();
    press(QStringLiteral("c"));  // clearing makes the next activation load the file...
    EXPECT_TRUE(mainScreen->announcement().endsWith(QStringLiteral("未だ、データは、ありません。")));

    // The clear above overwrote the file, so the row is saved again before the next check.
    ASSERT_TRUE(scores->file().save(rows));
    scores->invalidate();
    press(QStringLiteral("h"));  // ...and so does any activation while the table is not current
    // Each filled row is read as its rank in full-width digits, its score, its date and its time
    // split into hours, minutes and seconds, and then one sentence says where the data ends.
    EXPECT_EQ(mainScreen->announcement(),
              kIntro + QStringLiteral("  １位 ；。 85点。2001年5月12日。 15時 44分 47秒。 以下は、データがありません。"));
}

TEST_F(MainScreenTest, AnnouncementOfAFullTableReadsTenRowsAndNotTheHiddenOne)
{
    // Fills every row: scores run from 100 down, and the seconds digit is i % 10, so the row after
    // the tenth goes back to 0.
    ScoreRows rows;
    for (int i = 0; i < kScoreRows; ++i)
        rows[i] = {QString::number(100 - i), QStringLiteral("2026年1月%1日").arg(i + 1), QStringLiteral(" 9:05:0%1").arg(i % 10)};
    // setRows puts the rows straight into memory, with no file involved.
    scores->setRows(rows);
    press(QStringLiteral("h"));
    const QString& text = mainScreen->announcement();
    // The tenth row scores 100 - 9 = 91, and its time " 9:05:09" keeps its leading space, which is
    // why two spaces come before 9時.
    EXPECT_TRUE(text.contains(QStringLiteral("１０位 ；。 91点。2026年1月10日。  9時 05分 09秒。 ")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("秒。 ")));
    // The eleventh row, scored 100 - 10 = 90, is never read, and because all ten shown rows are
    // filled, no end-of-data sentence is added.
    EXPECT_FALSE(text.contains(QStringLiteral("90点")));
    EXPECT_FALSE(text.contains(QStringLiteral("データがありません")));
    EXPECT_EQ(text.count(QStringLiteral("点。")), 10);
}

TEST_F(MainScreenTest, ShortTimeTextsAreReadAsFarAsTheyGo)
{
    ScoreRows rows = emptyScoreRows();
    // "12:3" has no seconds part: it reads as 12 hours, 3 minutes and an empty seconds field,
    // while the date "d" is read unchanged.
    rows[0] = {QStringLiteral("5"), QStringLiteral("d"), QStringLiteral("12:3")};
    scores->setRows(rows);
    press(QStringLiteral("h"));
    EXPECT_TRUE(mainScreen->announcement().contains(QStringLiteral("5点。d。 12時 3分 秒。 以下は")));
}

TEST_F(MainScreenTest, AGameThatRanksIsSavedAnnouncedAndReadWithoutReloading)
{
    speech.setDuration([](const QString& t) { return t.isEmpty() ? 0.0 : 1.0; });
    // Ten right answers at 1.0 s each score 90, where answers at 0 s score 100, as the unwritable
    // case below shows.
    ScriptedPlayer player(platform, speech, [](int, const QString&) { return Answer{Answer::Right, 1.0}; });
    ScoreRows savedByTheGame;
    speech.onSpeak([&](const FakeSpeech::Utterance& u) {
        if (!u.text.startsWith(QStringLiteral("得点は、")))
            return;
        // The file is written before the result is spoken. Had the main screen reloaded it
        // afterwards, it would read this edited copy instead of its own captions.
        savedByTheGame = scores->file().load();
        // After copying the saved rows, the hook writes an edited copy whose top score is 1, so a
        // reload would be visible.
        ScoreRows edited = savedByTheGame;
        edited[0].score = QStringLiteral("1");
        scores->file().save(edited);
    });
    press(QStringLiteral(" "));
    ASSERT_EQ(counters.last.score, QStringLiteral("90"));
    const ScoreRows rows = scores->rows();
    // The table matches what was on the file when the result was spoken, not the edited copy, so
    // the menu read its own rows.
    EXPECT_EQ(savedByTheGame, rows);
    EXPECT_EQ(rows[0].score, QStringLiteral("90"));
    EXPECT_TRUE(rows[0].date.contains(QStringLiteral("年")));
    // A full hh:mm:ss time is eight characters long.
    EXPECT_EQ(rows[0].time.size(), 8);
    EXPECT_EQ(rows[1], ScoreRow{});
    const QStringList spoken = speech.spokenTexts();
    ASSERT_GE(spoken.size(), 3);
    // The result sentence is the third from last utterance; the last is the menu, which reads the
    // new top row.
    EXPECT_EQ(spoken.at(spoken.size() - 3),
              QStringLiteral("得点は、90点です。ハイスコアが、出ました。第1いの 成績です。"));
    EXPECT_TRUE(spoken.last().contains(QStringLiteral("  １位 ；。 90点。") + rows[0].date));
}

TEST_F(MainScreenTest, TheStatusLineSaysWhereTheFileWasMadeOnTheStartThatMadeIt)
{
    EXPECT_EQ(mainScreen->statusText(), QStringLiteral("ハイスコアのファイルを作りました: ") + scorePath());
    // The next start finds it.
    startMainScreen(scorePath());
    EXPECT_TRUE(mainScreen->statusText().isEmpty());
}

TEST_F(MainScreenTest, FieldsOfTheFileAreShownAsTheyAreNeverAsMarkup)
{
    ScoreRows rows = emptyScoreRows();
    // Each field holds tags. The rows must come back unchanged, and every label must use
    // PlainText, so the tags show as characters and are never rendered.
    rows[0] = {QStringLiteral("<b>85</b>"), QStringLiteral("<font size=7>2001年5月12日</font>"), QStringLiteral("<i>15</i>")};
    ASSERT_TRUE(scores->file().save(rows));
    scores->invalidate();
    press(QStringLiteral("h"));
    EXPECT_EQ(scores->rows(), rows);
    for (const QLabel* shown : mainScreen->findChildren<QLabel*>())
        EXPECT_EQ(shown->textFormat(), Qt::PlainText) << shown->objectName().toStdString();
}

TEST_F(MainScreenTest, AGameIsRankedInTheTableAsTheFileHoldsItAtTheEnd)
{
    speech.setDuration([](const QString& t) { return t.isEmpty() ? 0.0 : 1.0; });
    ScriptedPlayer player(platform, speech, [](int, const QString&) { return Answer{Answer::Right, 1.0}; });
    // Another copy of the game saves a 95 while this game runs.
    const ScoreRow other{QStringLiteral("95"), QStringLiteral("2026年1月1日"), QStringLiteral("10:00:00")};
    bool saved = false;
    // Writes the rival 95 once, at the game's first prompt; the saved flag stops later prompts
    // from writing it again.
    speech.onSpeak([&](const FakeSpeech::Utterance& u) {
        if (saved || !isPrompt(u.text))
            return;
        ScoreRows theirs = emptyScoreRows();
        theirs[0] = other;
        saved = ScoreFile(scorePath()).save(theirs);
    });
    press(QStringLiteral(" "));
    ASSERT_TRUE(saved);
    ASSERT_EQ(counters.last.score, QStringLiteral("90"));
    const ScoreRows rows = scores->rows();
    // At the end the game's 90 is ranked against the file as it stands then, so it lands second
    // under the 95, and the table and the file agree.
    EXPECT_EQ(rows[0], other);
    EXPECT_EQ(rows[1].score, QStringLiteral("90"));
    EXPECT_EQ(scores->file().load(), rows);
    EXPECT_TRUE(speech.spokenTexts().contains(QStringLiteral("得点は、90点です。ハイスコアが、出ました。第2いの 成績です。")));
}

} // namespace

namespace {

// A score file that is damaged before the main screen starts: records with LF line ends.
class DamagedScoresTest : public MainScreenTest {
protected:
    void SetUp() override
    {
        platform.setTimerSlack(1e-6);
        ScoreRows rows = emptyScoreRows();
        rows[0] = {QStringLiteral("85"), QStringLiteral("2001年5月12日"), QStringLiteral("15:44:47")};
        // Turning CRLF into LF is what marks the file as damaged. It is written before
        // startMainScreen so that the damage is found at start-up.
        damaged = formatScoreFile(rows).replace("\r\n", "\n");
        QFile file(scorePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(damaged);
        file.close();
        startMainScreen(scorePath());
    }

    // A missing copy returns a marker rather than an empty array, so a missing copy can never
    // match the damaged bytes by accident.
    QByteArray keptBytes() const
    {
        QFile file(scorePath() + QStringLiteral(".damaged"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<not kept>");
    }

    QByteArray damaged;
};

const QString kDamageFound = QStringLiteral("ハイスコアのファイルが壊れています。元の内容は、別の名前で残します。");
const QString kDamageKept = QStringLiteral("壊れていたハイスコアのファイルは、別の名前で残しました。");

TEST_F(DamagedScoresTest, TheDamageIsToldOnceAtStartAndTheBytesAreKeptByTheNextSave)
{
    speech.setDuration([](const QString& t) { return t.isEmpty() ? 0.0 : 1.0; });
    EXPECT_EQ(mainScreen->statusText(),
              scorePath() + QStringLiteral(" が壊れています。元の内容は、書き換える前に別の名前で残します。"));
    EXPECT_TRUE(mainScreen->announcement().startsWith(kDamageFound + kIntro)) << mainScreen->announcement().toStdString();
    // The damaged file's rows are still read, so the top score of 85 stays in the table.
    EXPECT_EQ(scores->rows()[0].score, QStringLiteral("85"));

    press(QStringLiteral("h"));  // the main screen reads the file again: the damage is not told again
    EXPECT_TRUE(mainScreen->announcement().startsWith(kIntro));

    ScriptedPlayer player(platform, speech, [](int, const QString&) { return Answer{Answer::Right, 0.0}; });
    press(QStringLiteral(" "));
    // The game's save copies the original damaged bytes to the .damaged name before it overwrites
    // the file.
    EXPECT_EQ(keptBytes(), damaged);
    EXPECT_EQ(mainScreen->statusText(),
              QStringLiteral("壊れていたハイスコアのファイルを %1.damaged に残しました。").arg(scorePath()));
    EXPECT_TRUE(mainScreen->announcement().startsWith(kIntro)) << "told once, at the start";
}

TEST_F(DamagedScoresTest, ADamageFoundByASaveIsToldBeforeTheNextMenu)
{
    speech.setDuration([](const QString& t) { return t.isEmpty() ? 0.0 : 1.0; });
    press(QStringLiteral("c"));  // the clear keeps the bytes found damaged at the start
    EXPECT_EQ(keptBytes(), damaged);
    EXPECT_TRUE(mainScreen->announcement().startsWith(kIntro));

    // Damaged again, by something else, while the game runs: found when the result is saved.
    const QByteArray again = "85,d,t\n";
    ScriptedPlayer player(platform, speech, [](int, const QString&) { return Answer{Answer::Right, 0.0}; });
    bool spoiled = false;
    speech.onSpeak([&](const FakeSpeech::Utterance& u) {
        if (spoiled || !isPrompt(u.text))
            return;
        QFile file(scorePath());
        // spoiled becomes true only if the whole text was written.
        spoiled = file.open(QIODevice::WriteOnly) && file.write(again) == again.size();
    });
    press(QStringLiteral(" "));
    ASSERT_TRUE(spoiled);
    QFile kept(scorePath() + QStringLiteral(".damaged.1"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The name .damaged is taken, so the second damaged content is kept as .damaged.1, and the
    // next menu begins with the kept-copy sentence.
    EXPECT_EQ(kept.readAll(), again);
    EXPECT_TRUE(mainScreen->announcement().startsWith(kDamageKept + kIntro)) << mainScreen->announcement().toStdString();
    EXPECT_TRUE(mainScreen->statusText().contains(scorePath() + QStringLiteral(".damaged.1")));
}

} // namespace

namespace {

// A score file that can never be written: its directory does not exist.
class UnwritableScoresTest : public MainScreenTest {
protected:
    void SetUp() override
    {
        platform.setTimerSlack(1e-6);
        // The path sits in a folder that does not exist, so every save of the scores fails.
        startMainScreen(dir.filePath(QStringLiteral("gone/data2.txt")));
    }
};

TEST_F(UnwritableScoresTest, AFailedSaveIsSaidAndShownAndTheTableKeepsTheResult)
{
    speech.setDuration([](const QString& t) { return t.isEmpty() ? 0.0 : 1.0; });
    ScriptedPlayer player(platform, speech, [](int, const QString&) { return Answer{Answer::Right, 0.0}; });
    // A missing folder leaves the status line empty at start-up; nothing is reported until a save
    // fails.
    EXPECT_TRUE(mainScreen->statusText().isEmpty());
    press(QStringLiteral(" "));
    const QStringList spoken = speech.spokenTexts();
    ASSERT_GE(spoken.size(), 3);
    // Ten right answers at 0 s score 100, and the failed save is added to the end of the same
    // result utterance.
    EXPECT_EQ(spoken.at(spoken.size() - 3), QStringLiteral("得点は、100点です。ハイスコアが、出ました。第1いの 成績です。"
                                                           "ハイスコアを保存できませんでした。"));
    // Why, in the game's language: the screen reader reads the line in a Japanese voice.
    EXPECT_EQ(mainScreen->statusText(), QStringLiteral("ハイスコアを保存できませんでした: フォルダーがありません。"));
    // The in-memory table keeps the result even though no file was created.
    EXPECT_EQ(scores->rows()[0].score, QStringLiteral("100"));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("gone/data2.txt"))));
}

TEST_F(UnwritableScoresTest, TheGameScreenStaysUntilTheResultIsSaidAndTheLineUntilASaveWorks)
{
    // The result's sentences take 8 s together (2 s once the save works): past the game screen's 5 s.
    double resultSeconds = 8.0;
    // Only texts starting with the result's opening words take resultSeconds; every other text
    // takes 1 s.
    speech.setDuration([&resultSeconds](const QString& t) {
        return t.isEmpty() ? 0.0 : t.startsWith(QStringLiteral("得点は、")) ? resultSeconds : 1.0;
    });
    double resultStart = 0, menuStart = 0;
    speech.onSpeak([&](const FakeSpeech::Utterance& u) {
        if (u.text.startsWith(QStringLiteral("得点は、")))
            resultStart = u.startTime;
        else if (resultStart > 0 && menuStart == 0 && u.text.startsWith(kIntro))
            menuStart = u.startTime;
    });
    ScriptedPlayer player(platform, speech, [](int, const QString&) { return Answer{Answer::Right, 0.0}; });
    press(QStringLiteral(" "));
    // The menu starts only when the 8 s result has been said, past the game screen's usual 5 s.
    EXPECT_NEAR(menuStart - resultStart, 8.0, 0.01);
    EXPECT_TRUE(mainScreen->statusText().startsWith(QStringLiteral("ハイスコアを保存できませんでした")));

    // Once the folder is there, the next save works and the line clears. A saved result is said whole
    // too; a short one keeps the screen its 5 s.
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("gone"))));
    resultStart = menuStart = 0;
    press(QStringLiteral(" "));
    EXPECT_NEAR(menuStart - resultStart, 8.0, 0.01);
    EXPECT_TRUE(mainScreen->statusText().isEmpty()) << mainScreen->statusText().toStdString();
    resultSeconds = 2.0;
    resultStart = menuStart = 0;
    press(QStringLiteral(" "));
    // With a 2 s result, the game screen still stays its full 5 s before the menu.
    EXPECT_NEAR(menuStart - resultStart, 5.0, 0.01);
}

// Builds the main screen without the fixture so that the speech factory can report a problem.
// start() shows that problem's text on the status line.
TEST(MainScreenStatus, ShowsWhySpeechCannotWork)
{
    VirtualPlatform platform;
    FakeSpeech speech(platform);
    SpeechEngineFactory factory = speech.factory();
    factory.problem = [] { return QStringLiteral("音声合成が使えません: open-jtalk を入れてください"); };
    Speech facade(factory);
    QTemporaryDir dir;
    HighScoreTable scores(ScoreFile(dir.filePath(QStringLiteral("data2.txt"))));
    RandomSource random;
    RecordKeeper records(RecordFile(dir.filePath(QStringLiteral("record.json"))), true);
    MainScreen mainScreen(platform, facade, scores, random, records);
    mainScreen.start();
    EXPECT_EQ(mainScreen.statusText(), QStringLiteral("音声合成が使えません: open-jtalk を入れてください"));
}

} // namespace
