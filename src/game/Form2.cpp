/*
 * Runs one game of ten turns on its own screen. onActivate loops over the turns, and each turn
 * draws a character not used yet in the game, speaks its prompt, waits for the prompt's end and
 * then for a key, and speaks a mark. Keys reach Text1_KeyPress from the hidden AnswerBox through
 * its keyPressed signal while the waits pump events, so the turn state (Answered, TurnResult,
 * ReferenceTime) is shared between the waiting loops and the key handler. A right key earns ten
 * points, less the whole seconds since the prompt ended; a wrong one costs two. FinishGame then
 * enters the score into the main screen's table, saves it and speaks the result.
 */
#include "game/Form2.h"

#include "app/Form1.h"
#include "app/KeyCode.h"
#include "app/Look.h"
#include "game/GameRandom.h"
#include "game/Prompts.h"
#include "scores/HighScores.h"
#include "speech/Module1.h"

#include <QDateTime>
#include <QFrame>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>

#include <algorithm>

namespace mogura {

using namespace Module1;

namespace {

constexpr int kTurns = 10;
constexpr double kPromptEndWaitSeconds = 3;
constexpr double kAnswerWaitSeconds = 30;
constexpr int kSpaceBar = 32;
constexpr int kSmallLetterOffset = 32;  // 'a' - 'A'
constexpr int kPointsForRightKey = 10;
constexpr int kPointsForWrongKey = 2;
const QString kRight = QStringLiteral("まる");
const QString kWrong = QStringLiteral("ばつ");

LabelLook counterLook(Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter)
{
    return {kBodyFont, 21.75, true, kScreenBackground, Qt::white, false, alignment};
}

} // namespace

// --- The hidden text box -------------------------------------------------------------------------

void AnswerBox::keyPressEvent(QKeyEvent* event)
{
    // Every key is the game's; nothing is typed into the box itself.
    if (const auto code = keyCodeOf(*event))
        emit keyPressed(*code);
    // Accepting without passing the event on to QLineEdit keeps the key out of the box. Keys that
    // keyCodeOf maps to nothing are swallowed as well.
    event->accept();
}

void AnswerBox::inputMethodEvent(QInputMethodEvent* event)
{
    // Text committed by an input method, as with kana input, arrives here rather than as key
    // presses. Each code made from it is sent on as a typed key, and nothing is inserted into the
    // box.
    for (int code : keyCodesOfCommittedText(event->commitString()))
        emit keyPressed(code);
    event->accept();
}

// --- The game screen -----------------------------------------------------------------------------

Form2::Form2(Form1& mainScreen)
    : Screen(QStringLiteral("メイン画面"))
    , m_mainScreen(mainScreen)
{
    setObjectName(QStringLiteral("Form2"));
    buildControls();
}

void Form2::buildControls()
{
    Label2 = makeLabel(this, QStringLiteral("Label2"), QStringLiteral("A"), QRect(795, 1575, 4305, 4005),
                       {kHeadingFont, 200.25, true, Qt::black, Qt::white, true, Qt::AlignCenter});
    lbl正解数3 = makeLabel(this, QStringLiteral("lbl正解数3(0)"), QStringLiteral("正解点  ；"),
                           QRect(5910, 2055, 2115, 510), counterLook());
    lbl正解数 = makeLabel(this, QStringLiteral("lbl正解数(0)"), QString(), QRect(8205, 2055, 1395, 510),
                          counterLook(Qt::AlignRight | Qt::AlignVCenter));
    lbl減点3 = makeLabel(this, QStringLiteral("lbl減点3(0)"), QStringLiteral("減   点   ；"),
                         QRect(5895, 3435, 2250, 495), counterLook());
    lbl減点 = makeLabel(this, QStringLiteral("lbl減点(0)"), QString(), QRect(8205, 3435, 1395, 510),
                        counterLook(Qt::AlignRight | Qt::AlignVCenter));
    Line1 = makeLine(this, QStringLiteral("Line1"), 5910, 10545, 4620);
    lbl得点3 = makeLabel(this, QStringLiteral("lbl得点3(0)"), QStringLiteral("得   点   ；"),
                         QRect(5900, 4995, 2250, 495), counterLook());
    lbl得点 = makeLabel(this, QStringLiteral("lbl得点(0)"), QString(), QRect(8205, 4995, 1395, 510),
                        counterLook(Qt::AlignRight | Qt::AlignVCenter));
    // Below the visible part of the window: the only control that takes the keyboard focus.
    Text1 = new AnswerBox(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setGeometry(twipsRect(1200, 7920, 1215, 615));
    // Focus given to the screen passes on to the box, so keys typed on the screen reach the game.
    setFocusProxy(Text1);
    connect(Text1, &AnswerBox::keyPressed, this, &Form2::Text1_KeyPress);
}

QStringList Form2::spokenPhrases()
{
    // The alphabet first: every game starts in it until the player switches.
    QStringList phrases = alphabetSet().prompts.mid(1);
    // mid(1) drops the first entry of each list, which no turn speaks, since drawn indices start
    // at 1.
    phrases << kRight << kWrong << kanaSet().prompts.mid(1);
    return phrases;
}

void Form2::onLoad()
{
    OpenSpeech(winId());
    ApplyVoice(1, 150, 240);
    ApplyVoice(0, 120, 220);
}

void Form2::onActivate()
{
    Text1->setFocus();
    OpenSpeech(winId());
    ApplyVoice(1, 150, 240);
    ApplyVoice(0, 120, 220);
    ScoresCurrent = 1;
    Score = 0;
    CorrectPoints = 0;
    // A fresh seed from the clock at each game.
    reseedFromClock(Clock());
    Deduction = 0;
    StopSpeech();
    // TurnNo is a member, so playTurn can lower it to have a turn drawn again, and the loop then
    // counts that turn once more.
    for (TurnNo = 1; TurnNo <= kTurns; ++TurnNo) {
        // Cleared before each turn, so the key handler scores only the first key of the turn.
        Answered = 0;
        if (InputMode == AlphabetMode)
            PlayAlphabetTurn();
        else
            PlayKanaTurn();
        // Closing the window ends the game at once; nothing is recorded.
        if (isClosing()) {
            unload();
            return;
        }
    }
    FinishGame();
    unload();
}

void Form2::onUnload()
{
    Text1->clear();
    StopSpeech();
    CloseSpeech();
}

void Form2::PlayAlphabetTurn()
{
    playTurn(alphabetSet());
}

void Form2::PlayKanaTurn()
{
    playTurn(kanaSet());
}

void Form2::playTurn(const CharacterSet& set)
{
    // The uniform draw is scaled to the set and offset by one. A draw of 0.37 over a set of size
    // 20 gives 7 + 1 = 8, a 1-based index into the prompts.
    DrawnIndex = static_cast<std::int16_t>(static_cast<int>(nextUniform() * set.size) + 1);
    DrawnChar = characterOf(DrawnIndex + set.base);
    // UsedChars is indexed by turn, 1 to 10; its entry 0 is never written.
    UsedChars[TurnNo] = DrawnChar;
    for (int j = 1; j < TurnNo; ++j) {
        if (UsedChars[j] == DrawnChar) {
            --TurnNo;  // the game loop raises it again: this turn is drawn anew
            return;
        }
    }
    // The set must have no more prompts than PromptTable's 224 places.
    std::copy(set.prompts.begin(), set.prompts.end(), PromptTable.begin());
    Label2->setText(DrawnChar);

    StopSpeech();
    ApplyVoice(1, 110, 180);
    Speak(1, PromptTable[DrawnIndex]);
    // A wait that returns false means the window is closing, so the turn ends without a mark and
    // onActivate sees isClosing. A wait that runs out with no key leaves TurnResult at 0, so no
    // mark is spoken.
    if (!waitForEndOfPrompt() || !waitForAnswer())
        return;
    StopSpeech();
    if (TurnResult == 1)
        speakMark(kRight);
    else if (TurnResult == 2)
        speakMark(kWrong);
}

bool Form2::waitForEndOfPrompt()
{
    // ReferenceTime starts as the rounded clock at the prompt's start and is moved on by how long
    // the prompt sounded. For example, a start at 100.4 gives 100, and an end at 101.7 adds 1.3,
    // so 101.3 rounds to 101.
    ReferenceTime = NearestLong(Clock());
    WaitStart = Clock();
    // The wait for the prompt's end is stretched by SpeechTimeScale, while the 30 seconds for the
    // answer are not.
    Deadline = WaitStart + kPromptEndWaitSeconds * SpeechTimeScale();
    bool promptEnded = false;
    while (Deadline >= Clock()) {
        PumpEvents();
        if (isClosing())
            return false;
        // Any status other than 1 is taken to mean that the prompt has finished.
        if (SpeechStatus() != 1) {
            SpeechEndTime = Clock();
            promptEnded = true;
            break;
        }
    }
    // If the prompt is still sounding when the wait runs out, the delay counts from that moment:
    // the end of an earlier prompt would have nothing to do with this turn.
    if (!promptEnded)
        SpeechEndTime = Clock();
    ReferenceTime = NearestLong(ReferenceTime + SpeechEndTime - WaitStart);
    return true;
}

bool Form2::waitForAnswer()
{
    WaitStart = Clock();
    Deadline = WaitStart + kAnswerWaitSeconds;
    // Answered is set by Text1_KeyPress, which runs inside PumpEvents. A key pressed during the
    // prompt therefore ends this wait at once.
    while (Answered != 1 && Deadline >= Clock()) {
        PumpEvents();
        if (isClosing())
            return false;
    }
    return true;
}

void Form2::speakMark(const QString& mark)
{
    ApplyVoice(1, 130, 230);
    Speak(1, mark);
    // Reset here, so the next turn starts with no mark pending.
    TurnResult = 0;
    // The mark gets one second to sound before it is cut off.
    pause(1);
    StopSpeech();
}

void Form2::Text1_KeyPress(int code)
{
    // The space bar neither counts as an answer nor stops the prompt.
    if (code == kSpaceBar)
        return;
    StopSpeech();
    if (Answered == 0) {
        Answered = 1;
        const bool alphabet = InputMode == AlphabetMode;
        const int base = alphabet ? alphabetSet().base : kanaSet().base;
        // In the alphabet a small letter counts too: for index 1, both base + 1 and base + 33 are
        // right.
        const bool right = code == DrawnIndex + base
                           || (alphabet && code == DrawnIndex + base + kSmallLetterOffset);
        // The key's time is rounded like ReferenceTime, so the deduction is a whole number of
        // seconds. With ReferenceTime 101 and a key at 103.6, KeyTime is 104 and 3 is deducted.
        KeyTime = NearestLong(Clock());
        if (right) {
            TurnResult = 1;
            CorrectPoints += kPointsForRightKey;
            lbl正解数->setText(QString::number(CorrectPoints));
            // Rounding both ends to whole seconds can put a key just before the prompt's rounded
            // end; a right key never earns more than its ten points.
            Deduction += std::max(0, KeyTime - ReferenceTime);
        } else {
            TurnResult = 2;
            Deduction += kPointsForWrongKey;
        }
        // Score can go below zero, since nothing caps the deductions at the points earned.
        Score = CorrectPoints - Deduction;
        showCounters();
    }
    Text1->clear();
}

void Form2::showCounters()
{
    lbl減点->setText(QString::number(Deduction));
    lbl得点->setText(QString::number(Score));
}

void Form2::FinishGame()
{
    RankMessage.clear();
    bool saved = true;
    // insertScore works on a copy of the table, and the main screen takes the copy back only when
    // the score got a row. The row is 0-based, so row 0 is announced as rank 1.
    ScoreRows rows = m_mainScreen.scoreRows();
    const QDateTime now = QDateTime::currentDateTime();
    if (const auto row = insertScore(rows, Score, dateText(now.date()), timeText(now.time()))) {
        m_mainScreen.setScoreRows(rows);
        RankText = QString::number(*row + 1);
        RankMessage = QStringLiteral("ハイスコアが、出ました。") + QStringLiteral("第") + RankText
                      + QStringLiteral("いの 成績です。");
        // Only a score that entered the table is saved; otherwise saved stays true.
        saved = m_mainScreen.SaveScores();
    }
    if (Score < 0) {
        // The score's absolute value, negated in 64 bits, is written after the word for minus.
        ScoreMessage = QStringLiteral("得点は、マイナス") + QString::number(-static_cast<qint64>(Score))
                       + QStringLiteral("点です。") + QStringLiteral("論外です。 無視します。");
    } else {
        ScoreMessage = QStringLiteral("得点は、") + QString::number(Score) + QStringLiteral("点です。");
    }
    // Announcing a rank that could not be kept would report a failure as success.
    const QString failure = saved ? QString() : QStringLiteral("ハイスコアを保存できませんでした。");
    Speak(0, ScoreMessage + RankMessage + failure);
    // Gives the sentence five seconds to be heard before onActivate goes on to unload the screen.
    pause(5);
}

} // namespace mogura
