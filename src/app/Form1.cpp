/*
 * Builds the main menu screen and keeps the high-score table in the captions of its labels, moving
 * rows to and from ScoreFile through scoreRows and setScoreRows. Clicks and keys both reach the
 * commands through runCommand, which refuses a second command while one is still running. Loads
 * and writes leave notes in m_status and m_toldBeforeMenu. Each activation then reopens speech,
 * loads the scores when ScoresCurrent is 0, and speaks the pending note followed by the menu and
 * the table. Commands that open another screen close speech first, which is why activation opens
 * it again.
 */
#include "app/Form1.h"

#include "app/KeyCode.h"
#include "app/Look.h"
#include "game/Form2.h"
#include "screens/Form3.h"
#include "screens/Form4.h"
#include "screens/Form5.h"
#include "speech/Module1.h"

#include <QFrame>
#include <QLabel>

namespace mogura {

using namespace Module1;

namespace {

// Ten captions, one per visible row; the first nine are padded with spaces to line up with the
// two-digit tenth.
const QStringList kRankCaptions = {
    QStringLiteral("  １位 ；"), QStringLiteral("  ２位 ；"), QStringLiteral("  ３位 ；"),
    QStringLiteral("  ４位 ；"), QStringLiteral("  ５位 ；"), QStringLiteral("  ６位 ；"),
    QStringLiteral("  ７位 ；"), QStringLiteral("  ８位 ；"), QStringLiteral("  ９位 ；"),
    QStringLiteral("１０位 ；"),
};

// Joined with no separator, both by composeAnnouncement and by spokenPhrases.
const QStringList kIntroLines = {
    QStringLiteral("音声 モグラ叩き ゲームです。"),
    QStringLiteral("ゲームの説明は、Ｈ。"),
    QStringLiteral("ゲームの開始は、スペース。"),
    QStringLiteral("ゲームの終了は、Ｅ。"),
    QStringLiteral("ハイスコアのクリアは、Ｃ。。"),
    QStringLiteral("ハイスコアを読み上げます。"),
};

const QString kEmptyTable = QStringLiteral("未だ、データは、ありません。");
const QString kEndOfData = QStringLiteral("以下は、データがありません。");
const QString kToAlphabetLong = QStringLiteral("アルファベットに切り替えました。かなキー入力モードを解除してください。");
const QString kToAlphabetShort = QStringLiteral("アルファベットに切り替えました。");
const QString kToKanaLong = QStringLiteral("かなキーに切り替えました。かなキー入力モードをオンにしてください。");
const QString kToKanaShort = QStringLiteral("かなキーに切り替えました。");

const QString kSaveFailed = QStringLiteral("ハイスコアを保存できませんでした: %1");
const QString kDamagedFound = QStringLiteral("%1 が壊れています。元の内容は、書き換える前に別の名前で残します。");
const QString kDamagedFoundSpoken = QStringLiteral("ハイスコアのファイルが壊れています。元の内容は、別の名前で残します。");
const QString kDamagedKept = QStringLiteral("壊れていたハイスコアのファイルを %1 に残しました。");
const QString kDamagedKeptSpoken = QStringLiteral("壊れていたハイスコアのファイルは、別の名前で残しました。");
const QString kScoreFileCreated = QStringLiteral("ハイスコアのファイルを作りました: %1");

const QString kAlphabetCaption = QStringLiteral("アルファベット");
const QString kKanaCaption = QStringLiteral("かなキー");
const QString kGameStart = QStringLiteral("ゲーム、スタート");

LabelLook commandLook(double pointSize, QColor foreground = Qt::white)
{
    return {kHeadingFont, pointSize, true, Qt::black, foreground, true, Qt::AlignCenter};
}

LabelLook tableLook(Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter)
{
    return {kBodyFont, 14.25, true, kScreenBackground, Qt::white, false, alignment};
}

// For example, rowName("lbl得点", 3) gives "lbl得点(3)".
QString rowName(const char* column, int row)
{
    return QStringLiteral("%1(%2)").arg(QString::fromUtf8(column)).arg(row);
}

// Characters first..last (1-based) of text, as far as the text goes.
QString characters(const QString& text, int first, int last)
{
    // characters("08:05:09", 4, 5) is mid(3, 2), giving "05". A text shorter than last gives fewer
    // characters, or none.
    return text.mid(first - 1, last - first + 1);
}

} // namespace

Form1::Form1(ScoreFile scoreFile)
    : Screen(QStringLiteral("音声もぐらたたきゲーム"))
    , m_scoreFile(std::move(scoreFile))
{
    setObjectName(QStringLiteral("Form1"));
    buildControls();
}

void Form1::buildControls()
{
    lbl切り替え = makeLabel(this, QStringLiteral("lbl切り替え"), kAlphabetCaption,
                            QRect(120, 120, 3405, 570), commandLook(20.25, QColor(0xFF, 0xFF, 0x00)));
    lblヘルプ = makeLabel(this, QStringLiteral("lblヘルプ"), QStringLiteral("ゲームの説明 (Ｈ)"),
                          QRect(4425, 165, 3615, 435), commandLook(18));
    lbl開始 = makeLabel(this, QStringLiteral("lbl開始"), QStringLiteral("開 始 (Space)"),
                        QRect(1440, 930, 3915, 570), commandLook(24));
    lbl終了 = makeLabel(this, QStringLiteral("lbl終了"), QStringLiteral("終 了 (E)"),
                        QRect(6210, 930, 2565, 570), commandLook(24));
    Line1 = makeLine(this, QStringLiteral("Line1"), 285, 9200, 1680);
    Label4 = makeLabel(this, QStringLiteral("Label4"), QStringLiteral("ハイスコア"),
                       QRect(1215, 1800, 2280, 315), tableLook(Qt::AlignLeft | Qt::AlignTop));
    // Row i sits 420 units below row i-1. Score labels start at 2205, and date and time labels
    // start at 2190, so row 9's score label is at 5985.
    for (int i = 0; i < 10; ++i) {
        lbl順位[i] = makeLabel(this, rowName("lbl順位", i), kRankCaptions[i],
                               QRect(1485, 2205 + 420 * i, 1110, 405), tableLook());
        lbl得点[i] = makeLabel(this, rowName("lbl得点", i), kEmptyMark,
                               QRect(2670, 2205 + 420 * i, 885, 405),
                               tableLook(Qt::AlignRight | Qt::AlignVCenter));
        lbl日付[i] = makeLabel(this, rowName("lbl日付", i), kEmptyMark,
                               QRect(4095, 2190 + 420 * i, 2565, 405), tableLook());
        lbl時刻[i] = makeLabel(this, rowName("lbl時刻", i), kEmptyMark,
                               QRect(7050, 2190 + 420 * i, 1395, 405), tableLook());
    }
    // Row 10 lies below the window's edge: it only takes what an insertion pushes out of rank 10.
    const int hidden = kScoreRows - 1;
    // The loop made only the first ten rows. The last row gets its labels here alone, and no rank
    // caption, since lbl順位 holds ten.
    lbl得点[hidden] = makeLabel(this, rowName("lbl得点", hidden), kEmptyMark, QRect(2640, 8040, 885, 405),
                                tableLook(Qt::AlignRight | Qt::AlignVCenter));
    lbl日付[hidden] = makeLabel(this, rowName("lbl日付", hidden), kEmptyMark, QRect(3720, 8040, 2565, 405),
                                tableLook());
    lbl時刻[hidden] = makeLabel(this, rowName("lbl時刻", hidden), kEmptyMark, QRect(6600, 8040, 1395, 405),
                                tableLook());
    lblクリア = makeLabel(this, QStringLiteral("lblクリア"), QStringLiteral("ハイスコアのクリア(C)"),
                          QRect(3075, 6720, 3945, 420), commandLook(15.75));
    // Empty until showStatusMessages first fills it from m_status.
    lblStatus = makeLabel(this, QStringLiteral("lblStatus"), QString(), QRect(120, 7200, 10700, 420),
                          {kBodyFont, 10.5, false, kScreenBackground, QColor(0xFF, 0xC0, 0x40), false,
                           Qt::AlignLeft | Qt::AlignVCenter});
    // Clicks pass false to startGame and switchCharacterSet, where the keys " " and "0" pass true.
    onClick(lbl開始, [this] { runCommand([this] { startGame(false); }); });
    onClick(lbl切り替え, [this] { runCommand([this] { switchCharacterSet(false); }); });
    onClick(lblヘルプ, [this] { runCommand([this] { showHelp(); }); });
    onClick(lbl終了, [this] { runCommand([this] { sayGoodbye(); }); });
    onClick(lblクリア, [this] { runCommand([this] { clearScores(); }); });
}

QStringList Form1::spokenPhrases()
{
    // The first phrase is what composeAnnouncement says when the table is empty.
    return {kIntroLines.join(QString()) + kEmptyTable, kEndOfData, kGameStart, kToKanaShort, kToAlphabetShort,
            kToKanaLong, kToAlphabetLong};
}

// --- The high-score table ------------------------------------------------------------------------

ScoreRows Form1::scoreRows() const
{
    // Every row is read, the hidden one included, so an entry pushed out of rank 10 is saved too.
    ScoreRows rows;
    for (int row = 0; row < kScoreRows; ++row)
        rows[row] = {lbl得点[row]->text(), lbl日付[row]->text(), lbl時刻[row]->text()};
    return rows;
}

void Form1::setScoreRows(const ScoreRows& rows)
{
    for (int row = 0; row < kScoreRows; ++row) {
        lbl得点[row]->setText(rows[row].score);
        lbl日付[row]->setText(rows[row].date);
        lbl時刻[row]->setText(rows[row].time);
    }
}

void Form1::LoadScores()
{
    // The loaded rows replace the captions before lastLoad is asked what that load found.
    setScoreRows(m_scoreFile.load());
    const ScoreFile::LoadNotes& notes = m_scoreFile.lastLoad();
    if (notes.created)
        m_status.set(StatusMessages::ScoreFileCreated, kScoreFileCreated.arg(m_scoreFile.path()));
    // Loads come right before the menu, which then tells of the damage, once.
    if (notes.damaged && !m_damageTold) {
        m_status.set(StatusMessages::DamagedFile, kDamagedFound.arg(m_scoreFile.path()));
        m_toldBeforeMenu = kDamagedFoundSpoken;
        m_damageTold = true;
    }
    showStatusMessages();
}

bool Form1::SaveScores()
{
    const bool saved = m_scoreFile.save(scoreRows());
    // lastError is read after the save, so the failure text describes this save.
    noteWrite(saved, kSaveFailed.arg(m_scoreFile.lastError()));
    return saved;
}

ScoreFile::Entry Form1::enterScore(int score, const QString& date, const QString& time)
{
    ScoreRows rows = scoreRows();
    // enterResult changes rows in place, and setScoreRows then shows the changed table.
    const ScoreFile::Entry entry = m_scoreFile.enterResult(rows, score, date, time);
    setScoreRows(rows);
    // A result that ranks nowhere writes nothing: the line stays as it was.
    if (entry.row || !entry.saved)
        noteWrite(entry.saved, kSaveFailed.arg(m_scoreFile.lastError()));
    return entry;
}

void Form1::noteWrite(bool written, const QString& failure)
{
    // A success clears an earlier write failure from the line.
    if (written)
        m_status.clear(StatusMessages::FailedWrite);
    else
        m_status.set(StatusMessages::FailedWrite, failure);
    // Once the damaged bytes are kept, their place is reported. The spoken note is queued only if
    // the damage was not told yet, and m_damageTold is reset so that damage found by a later load
    // is told again.
    if (const QString kept = m_scoreFile.keptDamagedCopy(); !kept.isEmpty()) {
        m_status.set(StatusMessages::DamagedFile, kDamagedKept.arg(kept));
        if (!m_damageTold)
            m_toldBeforeMenu = kDamagedKeptSpoken;
        m_damageTold = false;
    }
    showStatusMessages();
}

void Form1::showStatusMessages()
{
    lblStatus->setText(m_status.shown());
}

QString Form1::statusText() const
{
    return lblStatus->text();
}

// --- Handlers ------------------------------------------------------------------------------------

void Form1::onLoad()
{
    // The engine and the input mode are set once here; onActivate repeats the rest.
    SpeechEngine = 1;
    InputMode = AlphabetMode;
    OpenSpeech(winId());
    ApplyVoice(1, 80, 170);
    ApplyVoice(0, 120, 220);
}

void Form1::onActivate()
{
    // Speech is reopened on every activation, because startGame and leaveAndShow close it before
    // showing another screen.
    OpenSpeech(winId());
    ApplyVoice(1, 80, 170);
    ApplyVoice(0, 120, 220);
    if (ScoresCurrent == 0)
        LoadScores();
    Announcement.clear();
    Speak(1, Announcement);
    // The pending note goes first and is cleared, so it is spoken at one menu only.
    Announcement = m_toldBeforeMenu + composeAnnouncement();
    m_toldBeforeMenu.clear();
    Speak(1, Announcement);
    // A speech problem is checked after speaking and is shown only on the status line.
    if (const QString problem = SpeechProblem(); !problem.isEmpty()) {
        m_status.set(StatusMessages::SpeechUnavailable, problem);
        showStatusMessages();
    }
}

QString Form1::composeAnnouncement() const
{
    QString text = kIntroLines.join(QString());
    // An empty first row makes the table count as empty.
    if (lbl得点[0]->text() == kEmptyMark)
        return text + kEmptyTable;
    // Only the ten visible rows are spoken; the loop stops at the first empty row with kEndOfData,
    // and a full table ends with no such note.
    for (int i = 0; i < 10; ++i) {
        if (lbl得点[i]->text() == kEmptyMark) {
            text += kEndOfData;
            break;
        }
        const QString time = lbl時刻[i]->text();
        // For a time "08:05:09", characters 1–2, 4–5 and 7–8 become "08時 05分 09秒"; characters 3
        // and 6 are skipped.
        text += lbl順位[i]->text() + QStringLiteral("。 ") + lbl得点[i]->text() + QStringLiteral("点。")
                + lbl日付[i]->text() + QStringLiteral("。 ") + characters(time, 1, 2) + QStringLiteral("時 ")
                + characters(time, 4, 5) + QStringLiteral("分 ") + characters(time, 7, 8)
                + QStringLiteral("秒。 ");
    }
    return text;
}

template <typename Command>
void Form1::runCommand(Command&& command)
{
    // A command arriving while another is in its pause is ignored: no game nested in a game.
    if (m_commandRunning)
        return;
    // The flag is held across the whole command, including its pauses and any modal screen that
    // pumps events, and is cleared only once the command returns.
    m_commandRunning = true;
    command();
    m_commandRunning = false;
}

void Form1::onKeyPress(int code)
{
    const QString typed = characterOf(code);
    const auto is = [&typed](std::initializer_list<const char*> choices) {
        for (const char* choice : choices)
            if (typed == QString::fromUtf8(choice))
                return true;
        return false;
    };
    // Codes that characterOf maps to no text are ignored.
    if (typed.isEmpty())
        return;
    // Each command answers to its listed letters and one half-width kana character. "0" switches
    // with the long messages and "ﾜ" with the short ones.
    if (is({"h", "H", "ｸ"}))
        runCommand([this] { showHelp(); });
    else if (is({"0"}))
        runCommand([this] { switchCharacterSet(true); });
    else if (is({"ﾜ"}))
        runCommand([this] { switchCharacterSet(false); });
    else if (is({" "}))
        runCommand([this] { startGame(true); });
    else if (is({"e", "E", "ｲ"}))
        runCommand([this] { sayGoodbye(); });
    else if (is({"c", "C", "ｿ"}))
        runCommand([this] { clearScores(); });
}

// Screen::closeEvent ignores the close itself and calls this at most once.
void Form1::onCloseRequested()
{
    // Closing the main window does not end the program by itself: the goodbye screen does.
    sayGoodbye();
}

void Form1::switchCharacterSet(bool longMessages)
{
    QString message;
    if (InputMode == KanaMode) {
        InputMode = AlphabetMode;
        lbl切り替え->setText(kAlphabetCaption);
        message = longMessages ? kToAlphabetLong : kToAlphabetShort;
    } else {
        InputMode = KanaMode;
        lbl切り替え->setText(kKanaCaption);
        message = longMessages ? kToKanaLong : kToKanaShort;
    }
    // Any current speech is cut off before the switch message, and the command then waits 3
    // seconds, holding runCommand's flag.
    StopSpeech();
    Speak(1, message);
    WaitUntilDeadline(3);
}

void Form1::startGame(bool keyForm)
{
    StopSpeech();
    Speak(1, kGameStart);
    WaitUntilDeadline(2);
    // Only the key form stops the start message after the wait; both forms close speech before the
    // game screen takes over.
    if (keyForm)
        StopSpeech();
    CloseSpeech();
    showModally(std::make_unique<Form2>(*this));
}

void Form1::showHelp()
{
    leaveAndShow(std::make_unique<Form3>());
}

void Form1::clearScores()
{
    leaveAndShow(std::make_unique<Form5>(m_scoreFile));
    // Form5 reports its outcome through the ScoreFile it was given: an empty lastError counts as
    // written.
    noteWrite(m_scoreFile.lastError().isEmpty(), Form5::failureMessage());
}

void Form1::leaveAndShow(std::unique_ptr<Screen> screen)
{
    // Speech is stopped and closed before showModally, which returns only once the child screen
    // has unloaded.
    StopSpeech();
    CloseSpeech();
    showModally(std::move(screen));
}

void Form1::sayGoodbye()
{
    // The end command and the window's closing both pass through the goodbye screen, once.
    if (m_goodbyeShown)
        return;
    // Set before the screen is shown, so a close request arriving while the goodbye screen runs
    // returns at once.
    m_goodbyeShown = true;
    leaveAndShow(std::make_unique<Form4>());
}

} // namespace mogura
