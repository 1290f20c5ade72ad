// The lesson screen on virtual time: opened from the main screen, what it says and shows, exploring
// keys, and a lesson played through its introduction and drill.
#include "screens/GameFixture.h"

#include "core/lessons/ExploredKeys.h"
#include "core/lessons/KeyPhrases.h"
#include "core/lessons/Lessons.h"
#include "core/texts/Phrases.h"
#include "screens/LessonScreen.h"

#include <QLineEdit>
#include <QMouseEvent>

using namespace mogura;
using namespace mogura::testing;

namespace {

// Drives the lesson screen on virtual time: each test schedules keys at delays from now, then
// opens the screen from the main screen and lets everything run until the main screen is back. The
// fixture listens to every utterance and, while the lesson window is visible, records what it
// shows, its title and whether it holds a line edit. Keys for the lesson window go through
// onLessonAfter, which looks the window up only when the timer fires. Tests that play a lesson
// answer its introductions through answerIntroductions, let a ScriptedPlayer answer the drill, and
// schedule Escape from a speech listener so that the run ends.
const QString kLesson = QStringLiteral("Form7");

class LessonScreenTest : public GameFixture {
protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        // Non-empty texts last one virtual second and empty ones none; the delays below, such as
        // Escape 3 s after opening, are chosen against these durations.
        speech.setDuration([](const QString& t) { return t.isEmpty() ? 0.0 : 1.0; });
        // This runs for every utterance, but records only while the lesson window is visible.
        // shownWhenSpeaking keeps one entry per utterance, while title and editable keep just the
        // last values seen.
        speech.onSpeak([this](const FakeSpeech::Utterance&) {
            if (auto* lesson = qobject_cast<LessonScreen*>(visibleScreen(kLesson))) {
                shownWhenSpeaking << lesson->shownText();
                title = lesson->windowTitle();
                editable = !lesson->findChildren<QLineEdit*>().isEmpty();
            }
        });
    }

    // Types `key` on the lesson screen `seconds` from now.
    void onLessonAfter(double seconds, const QString& key)
    {
        // The key is captured by value. The window is looked up when the timer fires rather than
        // now, so the assertion fails if the lesson screen has already closed by then.
        platform.after(seconds, [key] {
            QWidget* lesson = visibleScreen(kLesson);
            ASSERT_NE(lesson, nullptr) << "the lesson screen is not open for " << key.toStdString();
            typeKey(lesson, key);
        });
    }

    // Answers every introduction with the wanted key, a second after the instruction began.
    void answerIntroductions(const QStringList& keys)
    {
        // introduced is the shared index into keys. Each instruction ending with kPressIt takes
        // the next key, and once every key has been used, further instructions get no answer.
        introductionListener = speech.onSpeak([this, keys](const FakeSpeech::Utterance& u) {
            if (u.text.endsWith(phrases::kPressIt) && introduced < keys.size())
                onLessonAfter(1.0, asKeyboardTypesIt(keys[introduced++]));
        });
    }

    // Opens the lesson screen with the main screen's key and plays what was scheduled; returns once the
    // main screen is back.
    QStringList playFromMainScreen(const QString& key = QStringLiteral("f"))
    {
        // Only the texts spoken after this point are returned. processEvents runs whatever is
        // still queued after press has played the scheduled timeline.
        const qsizetype before = speech.spokenTexts().size();
        press(key);
        QCoreApplication::processEvents();
        return spokenSince(before);
    }

    // Snapshots taken by the SetUp listener while the lesson screen is speaking.
    QStringList shownWhenSpeaking;
    QString title;
    // This starts true, so EXPECT_FALSE(editable) can only pass after the listener has actually
    // seen the lesson screen.
    bool editable = true;
    int introduced = 0;
    int introductionListener = 0;
};

TEST_F(LessonScreenTest, FOrItsKanaTwinOpensItNamingTheFirstLessonsKeysAndEscapeReturnsToTheMenu)
{
    // The plain letter, its capital and its kana twin each open the screen. Escape 3 s later
    // closes it before the next key is tried.
    for (const char* key : {"f", "F", "ﾊ"}) {
        SCOPED_TRACE(key);
        shownWhenSpeaking.clear();
        onLessonAfter(3.0, QStringLiteral("\x1b"));
        const QStringList spoken = playFromMainScreen(QString::fromUtf8(key));
        // The opening is built from the phrase helpers and then pinned to literal text, so a
        // change in either one shows up here.
        const QString opening = phrases::lessonTitle(1)
                                + phrases::newKeysSentence(CharacterSetKind::Alphabet, lessonsOf(CharacterSetKind::Alphabet)[0])
                                + phrases::kLessonScreenKeys;
        EXPECT_EQ(opening, QStringLiteral("レッスン 1。新しい キーは、Ｆ、Ｊです。") + phrases::kLessonScreenKeys);
        EXPECT_TRUE(spoken.contains(opening)) << spoken.join(u'|').toStdString();
        ASSERT_FALSE(shownWhenSpeaking.isEmpty());
        // The first text shown on the screen must equal the first text it says.
        EXPECT_EQ(shownWhenSpeaking.first(), opening);
        EXPECT_TRUE(spoken.last().startsWith(QStringLiteral("音声 モグラ叩き"))) << "the menu comes back";
    }
    EXPECT_EQ(title, QStringLiteral("レッスン"));
    EXPECT_FALSE(editable);
}

TEST_F(LessonScreenTest, AnyOtherKeyIsExploredAndShownWithoutJudgingOrRecordingAnything)
{
    QStringList shown;
    // This samples the shown text half a second after a key, or records "<closed>" if the window
    // has gone by then.
    const auto shownAfter = [&](double seconds) {
        platform.after(seconds, [&] {
            auto* lesson = qobject_cast<LessonScreen*>(visibleScreen(kLesson));
            shown << (lesson ? lesson->shownText() : QStringLiteral("<closed>"));
        });
    };
    // Timeline: d at 2 s, sampled at 2.5 s; Shift at 4 s, sampled at 4.5 s; 1 at 6 s, which is
    // checked only as spoken; Escape at 8 s.
    onLessonAfter(2.0, QStringLiteral("d"));
    shownAfter(2.5);
    platform.after(4.0, [] {
        // Shift is sent as a raw key press carrying no text, because typeKey types characters.
        QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
        QApplication::sendEvent(visibleScreen(kLesson), &shift);
    });
    shownAfter(4.5);
    onLessonAfter(6.0, QStringLiteral("1"));
    onLessonAfter(8.0, QStringLiteral("\x1b"));
    const QStringList spoken = playFromMainScreen();
    const QString d = QStringLiteral("デンマーク Ｄ。左手 中指の、ホームの段です。");
    EXPECT_EQ(shown, (QStringList{d, QStringLiteral("シフト キーです。")}));
    for (const QString& said : {d, QStringLiteral("シフト キーです。"), QStringLiteral("1。左手 小指の、数字の段です。")})
        EXPECT_TRUE(spoken.contains(said)) << said.toStdString();
    // Exploring keys must leave no record file behind.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("record.json"))));
}

TEST_F(LessonScreenTest, ALetterWhileTheKanaSetIsChosenSaysThatKanaInputIsOff)
{
    // One press on the main screen chooses the kana set, so the f typed later on the lesson screen
    // is answered with kKanaInputOff.
    press(QStringLiteral("ﾜ"));
    onLessonAfter(2.0, QStringLiteral("f"));
    onLessonAfter(3.0, QStringLiteral("ﾊ"));
    onLessonAfter(5.0, QStringLiteral("\x1b"));
    const QStringList spoken = playFromMainScreen(QStringLiteral("ﾊ"));
    EXPECT_TRUE(spoken.contains(phrases::kKanaInputOff));
    EXPECT_TRUE(spoken.contains(QStringLiteral("葉書の ハ。左手 人差し指の、ホームの段です。")))
        << spoken.join(u'|').toStdString();
    EXPECT_TRUE(spoken.contains(QStringLiteral("レッスン 1。新しい キーは、葉書の ハ、マッチの まです。")
                                + phrases::kLessonScreenKeys))
        << spoken.join(u'|').toStdString();
}

TEST_F(LessonScreenTest, ALessonPassedComesBackToTheLessonScreenNamingTheNextAndLeavesTheHighScoresAlone)
{
    const QByteArray scoresBefore = readAll(scorePath());
    answerIntroductions(lessonsOf(CharacterSetKind::Alphabet)[0]);
    // Every prompt is answered right, 0.3 s after it begins.
    ScriptedPlayer player(platform, speech, [](int, const QString&) { return Answer{Answer::Right, 0.3}; });
    onLessonAfter(2.0, QStringLiteral(" "));
    // Escape once the result has begun: the result's sentence starts with "合格です。".
    speech.onSpeak([this](const FakeSpeech::Utterance& u) {
        // Escape comes 2 s after the result sentence starts, and this ends the run.
        if (u.text.startsWith(phrases::kLessonPassed))
            onLessonAfter(2.0, QStringLiteral("\x1b"));
    });
    const QStringList spoken = playFromMainScreen();
    EXPECT_EQ(player.drawn().size(), LessonRules::kDrillTurns);
    const QString passed = phrases::kLessonPassed + phrases::kNextLesson + phrases::lessonTitle(2)
                           + QStringLiteral("新しい キーは、Ｄ、Ｋです。") + phrases::kLessonScreenKeys;
    EXPECT_TRUE(spoken.contains(passed)) << spoken.join(u'|').toStdString();
    EXPECT_EQ(records.lessonsPassed(CharacterSetKind::Alphabet), 1);
    EXPECT_EQ(records.lessonsPassed(CharacterSetKind::Kana), 0);
    // A lesson passed must leave the high-score file byte for byte as it was.
    EXPECT_EQ(readAll(scorePath()), scoresBefore);
}

TEST_F(LessonScreenTest, ADrillWithTwoMissesIsOfferedAgain)
{
    answerIntroductions(lessonsOf(CharacterSetKind::Alphabet)[0]);
    // Two of the ten turns are wrong, which gives the 8 out of 10 in the failed sentence below.
    ScriptedPlayer player(platform, speech, [](int turn, const QString&) {
        return turn == 3 || turn == 7 ? Answer{Answer::Wrong, 0.3} : Answer{Answer::Right, 0.3};
    });
    onLessonAfter(2.0, QStringLiteral(" "));
    const QString failed = phrases::drillRightsSentence(8, 10) + phrases::kLessonAgain + phrases::lessonTitle(1);
    speech.onSpeak([&](const FakeSpeech::Utterance& u) {
        if (u.text.startsWith(failed))
            onLessonAfter(2.0, QStringLiteral("\x1b"));
    });
    const QStringList spoken = playFromMainScreen();
    // The failed sentence is said exactly once, because Escape follows 2 s after it starts.
    EXPECT_EQ(spoken.filter(failed).size(), 1) << spoken.join(u'|').toStdString();
    EXPECT_EQ(records.lessonsPassed(CharacterSetKind::Alphabet), 0);
}

TEST_F(LessonScreenTest, TheFirstRomajiLessonBringsInTheVowelKeysSaysTheSpellingsAndPassesOnSyllables)
{
    // A second press moves on from the kana set to Romaji.
    press(QStringLiteral("ﾜ"));
    press(QStringLiteral("ﾜ"));
    ASSERT_EQ(mainScreen->characterSet(), CharacterSetKind::Romaji);
    // The vowels' letter keys, each where the alphabet's lessons say it is.
    const QStringList keys = keysIntroducedBy(CharacterSetKind::Romaji, 0);
    answerIntroductions(keys);
    ScriptedPlayer player(platform, speech, [](int, const QString&) { return Answer{Answer::Right, 0.3}; });
    onLessonAfter(2.0, QStringLiteral(" "));
    speech.onSpeak([&](const FakeSpeech::Utterance& u) {
        if (u.text.startsWith(phrases::kLessonPassed))
            onLessonAfter(2.0, QStringLiteral("\x1b"));
    });
    const QStringList spoken = playFromMainScreen();
    // The first lesson says once, before its first key, how the columns slant.
    const QString firstKey = phrases::kColumnsSlant + phrases::characterPlace(CharacterSetKind::Alphabet, keys.first())
                             + phrases::kPressIt;
    EXPECT_TRUE(spoken.contains(firstKey)) << spoken.join(u'|').toStdString();
    // This is the number of introductions answered, one per key the first Romaji lesson brings in.
    EXPECT_EQ(introduced, 5);
    const QString spellings = phrases::lessonSpellings(lessonsOf(CharacterSetKind::Romaji)[0]).join(QString());
    EXPECT_TRUE(spellings.startsWith(QStringLiteral("あ は、エー。い は、アイ。")));
    EXPECT_TRUE(spoken.contains(spellings + phrases::kDrillComing)) << spoken.join(u'|').toStdString();
    ASSERT_EQ(player.drawn().size(), 10);
    // Every drawn character must come from the first Romaji lesson's own set.
    for (const QString& drawn : player.drawn())
        EXPECT_TRUE(lessonsOf(CharacterSetKind::Romaji)[0].contains(drawn)) << drawn.toStdString();
    EXPECT_EQ(records.lessonsPassed(CharacterSetKind::Romaji), 1);
    EXPECT_EQ(records.lessonsPassed(CharacterSetKind::Alphabet), 0);
}

TEST_F(LessonScreenTest, ItsLabelIsRightOfTheTableLevelWithItsFirstRowAndOpensItWithAClick)
{
    auto* button = mainScreen->findChild<QLabel*>(QStringLiteral("lblレッスン"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("レッスン (F)"));
    const QRect firstTime = mainScreen->findChild<QLabel*>(QStringLiteral("lbl時刻(0)"))->geometry();
    // The label lies right of the first time label and shares its top edge, and the loop below
    // checks that it overlaps no other label.
    EXPECT_GT(button->geometry().left(), firstTime.right());
    EXPECT_EQ(button->geometry().top(), firstTime.top());
    for (const QLabel* other : mainScreen->findChildren<QLabel*>()) {
        if (other != button) {
            EXPECT_FALSE(other->geometry().intersects(button->geometry())) << other->objectName().toStdString();
        }
    }
    onLessonAfter(3.0, QStringLiteral("\x1b"));
    // Only a left-button release at (5, 5) inside the label is sent, and the lesson screen is
    // expected to open from it.
    const QPointF inside(5, 5);
    QMouseEvent release(QEvent::MouseButtonRelease, inside, button->mapToGlobal(inside), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    const qsizetype before = speech.spokenTexts().size();
    QApplication::sendEvent(button, &release);
    QCoreApplication::processEvents();
    EXPECT_TRUE(spokenSince(before).join(QString()).contains(phrases::lessonTitle(1)));
    EXPECT_EQ(title, QStringLiteral("レッスン"));
}

// Sends a key that types no character, as Qt names it, to the lesson screen.
void pressNamedKey(Qt::Key key)
{
    // The event has a key code but no text, unlike the characters sent by typeKey.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(visibleScreen(kLesson), &press);
}

TEST_F(LessonScreenTest, TheKeysAJapaneseKeyboardAddsAndKeysWithoutANameAreSaidWhenExplored)
{
    const struct {
        Qt::Key key;
        const char* said;
    } keys[] = {
        {Qt::Key_Eisu_toggle, "英数 キーです。"},     {Qt::Key_Hiragana_Katakana, "かな キーです。"},
        {Qt::Key_Henkan, "変換 キーです。"},          {Qt::Key_Muhenkan, "無変換 キーです。"},
        {Qt::Key_Zenkaku_Hankaku, "半角 全角 キーです。"}, {Qt::Key_F5, "Ｆ５ キーです。"},
        {Qt::Key_PageDown, "ページダウン キーです。"}, {Qt::Key_Launch0, "名前の ない キーです。"},
    };
    // The keys go 2 s apart from 2 s on. After the eight keys, at is 18, so ';' follows at 18 s
    // and Escape at 20 s.
    double at = 2.0;
    for (const auto& key : keys) {
        platform.after(at, [k = key.key] { pressNamedKey(k); });
        at += 2.0;
    }
    onLessonAfter(at, QStringLiteral(";"));
    onLessonAfter(at + 2.0, QStringLiteral("\x1b"));
    const QStringList spoken = playFromMainScreen();
    for (const auto& key : keys)
        EXPECT_TRUE(spoken.contains(QString::fromUtf8(key.said))) << key.said;
    EXPECT_TRUE(spoken.contains(QStringLiteral("セミコロン。右手 小指の、ホームの段です。")))
        << spoken.join(u'|').toStdString();
}

// The drill's first prompt: after the lesson's sentence has ended and after a beat in which the
// drill's window and character are there.
TEST_F(LessonScreenTest, TheDrillsFirstPromptComesAfterTheLessonsSentenceAndItsWindowWithABeatBetween)
{
    answerIntroductions(lessonsOf(CharacterSetKind::Alphabet)[0]);
    ScriptedPlayer player(platform, speech, [](int, const QString&) { return Answer{Answer::Right, 0.3}; });
    onLessonAfter(2.0, QStringLiteral(" "));
    speech.onSpeak([&](const FakeSpeech::Utterance& u) {
        if (u.text.startsWith(phrases::kLessonPassed))
            onLessonAfter(2.0, QStringLiteral("\x1b"));
    });
    playFromMainScreen();
    const auto& said = speech.utterances();
    // The utterance straight after kDrillComing must be the first drawn character's prompt.
    const auto coming = std::find_if(said.begin(), said.end(), [](const auto& u) { return u.text == phrases::kDrillComing; });
    ASSERT_NE(coming, said.end());
    const auto firstPrompt = std::next(coming);
    ASSERT_NE(firstPrompt, said.end());
    ASSERT_FALSE(player.drawn().isEmpty());
    EXPECT_EQ(firstPrompt->text, phrases::promptOf(player.drawn().front(), CharacterSetKind::Alphabet));
    // kDrillComing lasts 1 s, so the prompt must start at least 1 s after that sentence ends.
    EXPECT_GE(firstPrompt->startTime - (coming->startTime + speech.duration(coming->text)), 1.0)
        << "the first prompt runs on from the lesson's sentence";
    EXPECT_EQ(player.drawn().size(), LessonRules::kDrillTurns) << "every turn had its prompt";
}

TEST_F(LessonScreenTest, EscapeInADrillReturnsToTheLessonScreenWithNothingJudgedOrRecorded)
{
    answerIntroductions(lessonsOf(CharacterSetKind::Alphabet)[0]);
    ScriptedPlayer player(platform, speech, [](int, const QString&) { return Answer{Answer::Right, 0.3}; });
    onLessonAfter(2.0, QStringLiteral(" "));
    int prompts = 0;
    speech.onSpeak([&](const FakeSpeech::Utterance& u) {
        // This counts the texts ending in "。" while the drill window is up. On the sixth, Escape
        // is typed into the drill window 0.2 s later.
        if (u.text.endsWith(QStringLiteral("。")) && visibleScreen(QStringLiteral("Form2")) && ++prompts == 6)
            platform.after(0.2, [] { typeKey(visibleScreen(QStringLiteral("Form2")), QStringLiteral("\x1b")); });
        // prompts > 0 tells the lesson title said on returning from the drill apart from the title
        // said at opening.
        if (u.text.startsWith(phrases::lessonTitle(1)) && prompts > 0)
            onLessonAfter(2.0, QStringLiteral("\x1b"));
    });
    const QStringList spoken = playFromMainScreen();
    EXPECT_FALSE(spoken.join(QString()).contains(phrases::kLessonPassed));
    // No correct-answer sentence may be said once the drill has been left.
    EXPECT_FALSE(spoken.join(QString()).contains(QStringLiteral("正解は")));
    EXPECT_TRUE(spoken.contains(phrases::lessonTitle(1) + phrases::newKeysSentence(CharacterSetKind::Alphabet,
                                                                                  lessonsOf(CharacterSetKind::Alphabet)[0])
                                + phrases::kLessonScreenKeys))
        << "the lesson screen names the same lesson again: " << spoken.join(u'|').toStdString();
    EXPECT_EQ(records.lessonsPassed(CharacterSetKind::Alphabet), 0);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("record.json"))))
        << "nothing of the drill is kept: " << readAll(dir.filePath(QStringLiteral("record.json"))).toStdString();
}

TEST_F(LessonScreenTest, AKeyExploredAsTheDrillsResultBeginsIsAnsweredAfterIt)
{
    answerIntroductions(lessonsOf(CharacterSetKind::Alphabet)[0]);
    ScriptedPlayer player(platform, speech, [](int, const QString&) { return Answer{Answer::Right, 0.3}; });
    onLessonAfter(2.0, QStringLiteral(" "));
    speech.onSpeak([this](const FakeSpeech::Utterance& u) {
        if (u.text.startsWith(phrases::kLessonPassed)) {
            // d and k are typed 0.1 s and 0.2 s into the result. Escape comes much later, so that
            // both explored keys get said.
            onLessonAfter(0.1, QStringLiteral("d"));
            onLessonAfter(0.2, QStringLiteral("k"));
            onLessonAfter(9.0, QStringLiteral("\x1b"));
        }
    });
    playFromMainScreen();
    const auto& said = speech.utterances();
    const auto result = std::find_if(said.begin(), said.end(),
                                     [](const auto& u) { return u.text.startsWith(phrases::kLessonPassed); });
    ASSERT_NE(result, said.end());
    // At least the result itself and the two explored keys must follow.
    ASSERT_GE(std::distance(result, said.end()), 3);
    const double resultEnd = result->startTime + speech.duration(result->text);
    EXPECT_EQ(std::next(result)->text, phrases::exploredKey(CharacterSetKind::Alphabet, 'd'));
    // The explored key starts only after the result has ended, so the result is not cut short.
    EXPECT_GE(std::next(result)->startTime, resultEnd) << "the result was cut by the key";
    EXPECT_EQ(std::next(result, 2)->text, phrases::exploredKey(CharacterSetKind::Alphabet, 'k'));
    EXPECT_EQ(records.lessonsPassed(CharacterSetKind::Alphabet), 1);
}

} // namespace
