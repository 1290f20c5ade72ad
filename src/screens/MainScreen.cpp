/*
 * Runs the main menu: it builds the clickable command labels and the high-score table, maps typed
 * characters to commands, and shows file and speech problems on a status line that exists only
 * while there is a message. Every command goes through runCommand, which during the screen-reader
 * lead-in keeps the first command for onActivate to run as a queued event, and which otherwise
 * ignores a command while another is running. A command silences and closes speech and shows its
 * screen through leaveAndShow; when the menu is active again, onActivate reopens speech and then
 * runs a practice the report asked for, a kept command, or the spoken menu. Signals from
 * HighScoreTable and RecordKeeper update the status messages.
 */
#include "screens/MainScreen.h"

#include "core/game/RandomSource.h"
#include "core/record/RecordKeeper.h"
#include "core/record/RecordReport.h"
#include "core/scores/HighScoreTable.h"
#include "core/settings/LiveSettings.h"
#include "core/texts/Phrases.h"
#include "platform/PacedWait.h"
#include "screens/ClearScoresScreen.h"
#include "screens/GameScreen.h"
#include "screens/GoodbyeScreen.h"
#include "screens/HelpScreen.h"
#include "screens/KeyCode.h"
#include "screens/LessonScreen.h"
#include "screens/Look.h"
#include "screens/ReportScreen.h"
#include "screens/SettingsScreen.h"
#include "speech/Speech.h"

#include <QLabel>

#include <utility>

namespace mogura {

namespace {

// Status line texts; %1 is filled with a file path or a failure reason.
const QString kSaveFailed = QStringLiteral("ハイスコアを保存できませんでした: %1");
const QString kDamagedFound = QStringLiteral("%1 が壊れています。元の内容は、書き換える前に別の名前で残します。");
const QString kDamagedKept = QStringLiteral("壊れていたハイスコアのファイルを %1 に残しました。");
const QString kScoreFileCreated = QStringLiteral("ハイスコアのファイルを作りました: %1");
const QString kRecordNotSaved = QStringLiteral("記録を保存できませんでした: %1");
const QString kDamagedRecordKept = QStringLiteral("壊れていた記録のファイルを %1 に残しました。");
const QString kNewerRecordLeft =
    QStringLiteral("%1 は新しい版のゲームの記録です。この版では書き足さずに、そのままにしています。");

const QString kAlphabetCaption = QStringLiteral("アルファベット");
const QString kKanaCaption = QStringLiteral("かなキー");
const QString kRomajiCaption = QStringLiteral("ローマ字");

// How long the menu pauses after the switch and game-start messages before going on.
constexpr double kSwitchPauseSeconds = 3;
constexpr double kGameStartPauseSeconds = 2;

LabelLook commandLook(double pointSize, QColor foreground = Qt::white)
{
    // Commands are bold heading text on black with a border; table cells below use bold body text
    // on the screen background.
    return {kHeadingFont, pointSize, true, Qt::black, foreground, true, Qt::AlignCenter};
}

LabelLook tableLook(Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter)
{
    return {kBodyFont, 14.25, true, kScreenBackground, Qt::white, false, alignment};
}

// The designed control name of row `row` of a column, e.g. "lbl得点(3)": tests find labels by it.
QString rowName(const char* column, int row)
{
    return QStringLiteral("%1(%2)").arg(QString::fromUtf8(column)).arg(row);
}

} // namespace

MainScreen::MainScreen(Platform& platform, Speech& speech, HighScoreTable& scores, RandomSource& random,
                       RecordKeeper& records)
    : Screen(QStringLiteral("音声もぐらたたきゲーム"), platform)
    , m_speech(speech)
    , m_scores(scores)
    , m_random(random)
    , m_records(records)
{
    setObjectName(QStringLiteral("Form1"));
    // Controls are built before the signals are connected, so showScores finds every row label.
    buildControls();
    connect(&m_scores, &HighScoreTable::rowsChanged, this, &MainScreen::showScores);
    connect(&m_scores, &HighScoreTable::loaded, this, &MainScreen::noteLoad);
    connect(&m_scores, &HighScoreTable::saved, this,
            [this](bool ok, const filecare::FileError& failure) {
                // A failed save is shown with its reason; a failed clear gets a fixed phrase.
                noteWrite(ok, kSaveFailed.arg(failureReason(failure)));
            });
    connect(&m_scores, &HighScoreTable::cleared, this,
            [this](bool ok, const filecare::FileError&) { noteWrite(ok, phrases::kClearFailed); });
    connect(&m_records, &RecordKeeper::written, this, &MainScreen::noteRecordWrite);
    showScores();
}

void MainScreen::buildControls()
{
    m_characterSetButton = makeLabel(this, QStringLiteral("lbl切り替え"), kAlphabetCaption, QRect(120, 120, 3405, 570),
                                     commandLook(20.25, QColor(0xFF, 0xFF, 0x00)));
    m_helpButton = makeLabel(this, QStringLiteral("lblヘルプ"), QStringLiteral("ゲームの説明 (Ｈ)"),
                             QRect(4425, 165, 3615, 435), commandLook(18));
    m_startButton = makeLabel(this, QStringLiteral("lbl開始"), QStringLiteral("開 始 (Space)"),
                              QRect(1440, 930, 3915, 570), commandLook(24));
    m_endButton = makeLabel(this, QStringLiteral("lbl終了"), QStringLiteral("終 了 (E)"), QRect(6210, 930, 2565, 570),
                            commandLook(24));
    addSeparator(285, 9200, 1680);
    m_tableHeading = makeLabel(this, QStringLiteral("Label4"), QStringLiteral("ハイスコア"), QRect(1215, 1800, 2280, 315),
                               tableLook(Qt::AlignLeft | Qt::AlignTop));
    // Rows are 420 twips apart: the rank label of row 2 has its top at 2205 + 840 = 3045 twips,
    // 203 pixels; the date and time columns sit 15 twips higher.
    for (int i = 0; i < kShownRows; ++i) {
        m_rankLabels[i] = makeLabel(this, rowName("lbl順位", i), phrases::rankCaptions()[i],
                                    QRect(1485, 2205 + 420 * i, 1110, 405), tableLook());
        m_scoreLabels[i] = makeLabel(this, rowName("lbl得点", i), kEmptyMark, QRect(2670, 2205 + 420 * i, 885, 405),
                                     tableLook(Qt::AlignRight | Qt::AlignVCenter));
        m_dateLabels[i] = makeLabel(this, rowName("lbl日付", i), kEmptyMark, QRect(4095, 2190 + 420 * i, 2565, 405),
                                    tableLook());
        m_timeLabels[i] = makeLabel(this, rowName("lbl時刻", i), kEmptyMark, QRect(7050, 2190 + 420 * i, 1395, 405),
                                    tableLook());
    }
    m_clearButton = makeLabel(this, QStringLiteral("lblクリア"), QStringLiteral("ハイスコアのクリア(C)"),
                              QRect(3075, 6720, 3945, 420), commandLook(15.75));
    // Clicks go through runCommand just as keys do, so the lead-in and running-command rules hold
    // for both.
    onClick(m_startButton, [this] { runCommand([this] { startGame(); }); });
    onClick(m_characterSetButton, [this] { runCommand([this] { switchCharacterSet(false); }); });
    onClick(m_helpButton, [this] { runCommand([this] { showHelp(); }); });
    onClick(m_endButton, [this] { runCommand([this] { sayGoodbye(); }); });
    m_reportButton = makeLabel(this, QStringLiteral("lbl成績"), QStringLiteral("成 績 (S)"), QRect(8400, 165, 2250, 435),
                               commandLook(18));
    onClick(m_clearButton, [this] { runCommand([this] { clearScores(); }); });
    onClick(m_reportButton, [this] { runCommand([this] { showReport(); }); });
    // Right of the high-score table, level with its first row.
    m_lessonButton = makeLabel(this, QStringLiteral("lblレッスン"), QStringLiteral("レッスン (F)"),
                               QRect(8640, 2190, 2010, 435), commandLook(15.75));
    onClick(m_lessonButton, [this] { runCommand([this] { showLessons(); }); });
    m_settingsButton = makeLabel(this, QStringLiteral("lbl設定"), QStringLiteral("設定 (O)"),
                                 QRect(7200, 6720, 2250, 420), commandLook(15.75));
    onClick(m_settingsButton, [this] { runCommand([this] { showSettings(); }); });
}

void MainScreen::showScores()
{
    const ScoreRows& rows = m_scores.rows();
    for (int row = 0; row < kShownRows; ++row) {
        m_scoreLabels[row]->setText(rows[row].score);
        m_dateLabels[row]->setText(rows[row].date);
        m_timeLabels[row]->setText(rows[row].time);
    }
}

void MainScreen::noteLoad(const ScoreFile::LoadNotes& notes)
{
    // A created file is always noted; damage found on loading is reported only while m_damageTold
    // is false.
    if (notes.created)
        m_status.set(StatusMessages::ScoreFileCreated, kScoreFileCreated.arg(m_scores.file().path()));
    // Loads come right before the menu, which then tells of the damage, once.
    if (notes.damaged && !m_damageTold) {
        m_status.set(StatusMessages::DamagedFile, kDamagedFound.arg(m_scores.file().path()));
        // m_toldBeforeMenu starts the next spoken menu and is cleared once said.
        m_toldBeforeMenu = phrases::kDamagedFileFound;
        m_damageTold = true;
    }
    showStatusMessages();
}

void MainScreen::noteWrite(bool written, const QString& failure)
{
    if (written)
        m_status.clear(StatusMessages::FailedWrite);
    else
        m_status.set(StatusMessages::FailedWrite, failure);
    // A kept damaged copy sets the status line; the spoken note is queued only if the damage was
    // not already told on loading, and m_damageTold is reset so that a later damaged load is told
    // again.
    if (const QString kept = m_scores.file().keptDamagedCopy(); !kept.isEmpty()) {
        m_status.set(StatusMessages::DamagedFile, kDamagedKept.arg(kept));
        if (!m_damageTold)
            m_toldBeforeMenu = phrases::kDamagedFileKept;
        m_damageTold = false;
    }
    showStatusMessages();
}

void MainScreen::noteRecordWrite(bool written, const filecare::FileError& failure, const QString& keptDamagedCopy)
{
    // A write refused because the record file belongs to a newer version is reported before the
    // general failure; a successful write that kept a damaged copy still shows it, and only a
    // clean write clears the message.
    if (!written && m_records.file().leftNewerAlone())
        m_status.set(StatusMessages::RecordFile, kNewerRecordLeft.arg(m_records.file().path()));
    else if (!written)
        m_status.set(StatusMessages::RecordFile, kRecordNotSaved.arg(failureReason(failure)));
    else if (!keptDamagedCopy.isEmpty())
        m_status.set(StatusMessages::RecordFile, kDamagedRecordKept.arg(keptDamagedCopy));
    else
        m_status.clear(StatusMessages::RecordFile);
    showStatusMessages();
}

void MainScreen::showStatusMessages()
{
    // With no message the label is deleted and the pointer nulled, so statusText returns an empty
    // string; it is made again when needed.
    const QString message = m_status.shown();
    if (message.isEmpty()) {
        delete m_statusLine;
        m_statusLine = nullptr;
        return;
    }
    if (!m_statusLine) {
        m_statusLine = makeLabel(this, QStringLiteral("lblStatus"), QString(), QRect(120, 7200, 10700, 420),
                                 {kBodyFont, 10.5, false, kScreenBackground, QColor(0xFF, 0xC0, 0x40), false,
                                  Qt::AlignLeft | Qt::AlignVCenter});
        // The label is made after the screen may already be visible, so it must be shown
        // explicitly.
        m_statusLine->show();
    }
    m_statusLine->setText(message);
}

QString MainScreen::statusText() const
{
    return m_statusLine ? m_statusLine->text() : QString();
}

// --- Handlers ------------------------------------------------------------------------------------

void MainScreen::applyVoices()
{
    m_speech.applyVoice(1, 80, 170);
    m_speech.applyVoice(0, 120, 220);
}

void MainScreen::onLoad()
{
    // On loading, the character set starts over at Alphabet.
    m_speech.selectEngine(Speech::Engine::Messages);
    m_characterSet = CharacterSetKind::Alphabet;
    m_speech.open(winId());
    applyVoices();
}

void MainScreen::onActivate()
{
    m_speech.open(winId());
    applyVoices();
    // menuFirst is false when a command or key cut the lead-in short.
    const bool menuFirst = waitForLeadIn();
    const std::function<void()> command = std::exchange(m_commandFromLeadIn, nullptr);
    // The practice asked for on the report goes first.
    if (std::exchange(m_practiceRequested, false)) {
        if (!isClosing())
            runCommand([this] { startGame(true); });
        return;
    }
    if (command) {
        // An event of its own once this activation has returned (at start the program goes on to
        // prepare its speech meanwhile); other commands wait for it.
        m_commandRunning = true;
        // m_commandRunning stays true until the queued lambda runs, so runCommand ignores other
        // commands meanwhile; the lambda clears it first so that the kept command itself is not
        // refused.
        QMetaObject::invokeMethod(
            this,
            [this, command] {
                m_commandRunning = false;
                if (!isClosing())
                    runCommand(command);
            },
            Qt::QueuedConnection);
        return;
    }
    if (!menuFirst)
        return;
    m_scores.refresh();
    m_announcement.clear();
    m_speech.speak(1, m_announcement);
    // The one-time opening notice is taken out by exchange so that it is said only once, followed
    // by any damage note and the menu read from the refreshed rows.
    m_announcement = std::exchange(m_firstOpeningNotice, QString()) + m_toldBeforeMenu
                     + phrases::menuAnnouncement(m_scores.rows());
    m_toldBeforeMenu.clear();
    m_speech.speak(1, m_announcement);
    // A speech problem, if any, is put on the status line after the menu has been spoken.
    if (const QString problem = m_speech.problem(); !problem.isEmpty()) {
        m_status.set(StatusMessages::SpeechUnavailable, problem);
        showStatusMessages();
    }
}

template <typename Command>
void MainScreen::runCommand(Command&& command)
{
    // A command during the wait for the screen reader ends it and runs in the menu's place.
    if (inLeadIn()) {
        // Only the first command during the lead-in is kept; later ones are dropped until
        // onActivate runs it.
        if (!m_commandFromLeadIn) {
            m_commandFromLeadIn = std::forward<Command>(command);
            endLeadIn();
        }
        return;
    }
    // A command arriving while another is in its pause is ignored: no game nested in a game.
    if (m_commandRunning)
        return;
    // The flag stays set around the command, which may show a whole other screen before returning,
    // so no second command can start inside it.
    m_commandRunning = true;
    command();
    m_commandRunning = false;
}

void MainScreen::onKeyPress(int code)
{
    // An empty character means the key types nothing, and it is ignored. Each letter command also
    // accepts one half-width kana character; "0" switches sets with the long messages and "ﾜ" with
    // the short ones.
    const QString typed = characterOf(code);
    const auto is = [&typed](std::initializer_list<const char*> choices) {
        for (const char* choice : choices)
            if (typed == QString::fromUtf8(choice))
                return true;
        return false;
    };
    if (typed.isEmpty())
        return;
    if (is({"h", "H", "ｸ"}))
        runCommand([this] { showHelp(); });
    else if (is({"0"}))
        runCommand([this] { switchCharacterSet(true); });
    else if (is({"ﾜ"}))
        runCommand([this] { switchCharacterSet(false); });
    else if (is({" "}))
        runCommand([this] { startGame(); });
    else if (is({"e", "E", "ｲ"}))
        runCommand([this] { sayGoodbye(); });
    else if (is({"c", "C", "ｿ"}))
        runCommand([this] { clearScores(); });
    else if (is({"s", "S", "ﾄ"}))
        runCommand([this] { showReport(); });
    else if (is({"f", "F", "ﾊ"}))
        runCommand([this] { showLessons(); });
    else if (is({"o", "O", "ﾗ"}))
        runCommand([this] { showSettings(); });
}

void MainScreen::onCloseRequested()
{
    // Closing the main window does not end the program by itself: the goodbye screen does.
    sayGoodbye();
}

// Only the "0" key asks for long messages; the button and "ﾜ" get the short ones.
void MainScreen::switchCharacterSet(bool longMessages)
{
    // Round the three sets: アルファベット → かな → ローマ字 → アルファベット.
    QString message;
    switch (m_characterSet) {
    case CharacterSetKind::Alphabet:
        m_characterSet = CharacterSetKind::Kana;
        m_characterSetButton->setText(kKanaCaption);
        message = longMessages ? phrases::kToKanaLong : phrases::kToKanaShort;
        break;
    case CharacterSetKind::Kana:
        m_characterSet = CharacterSetKind::Romaji;
        m_characterSetButton->setText(kRomajiCaption);
        message = longMessages ? phrases::kToRomajiLong : phrases::kToRomajiShort;
        break;
    case CharacterSetKind::Romaji:
        m_characterSet = CharacterSetKind::Alphabet;
        m_characterSetButton->setText(kAlphabetCaption);
        message = longMessages ? phrases::kToAlphabetLong : phrases::kToAlphabetShort;
        break;
    }
    // Any speech is stopped before the message, and the menu then pauses for kSwitchPauseSeconds.
    m_speech.stop();
    m_speech.speak(1, message);
    mogura::pause(platform(), kSwitchPauseSeconds);
}

void MainScreen::startGame(bool practice)
{
    Round round;
    round.practice = practice;
    // The spelling setting is copied only when live settings exist; otherwise the round keeps its
    // default.
    if (m_liveSettings)
        round.spelling = m_liveSettings->settings().spelling;
    // A practice draws its first characters from the record of the current character set, using a
    // clock-reseeded random source.
    if (practice) {
        m_random.reseedFromClock(platform().clock());
        round.firstCharacters = practiceCharacters(m_records.read().of(m_characterSet), m_characterSet, m_random);
    }
    m_speech.stop();
    // The start message is spoken and the menu pauses for kGameStartPauseSeconds before the game
    // screen replaces it.
    m_speech.speak(1, practice ? phrases::kPracticeStart : phrases::kGameStart);
    mogura::pause(platform(), kGameStartPauseSeconds);
    leaveAndShow(std::make_unique<GameScreen>(platform(), m_speech, m_random, m_scores, m_records, m_characterSet,
                                              std::move(round)));
}

void MainScreen::showHelp()
{
    leaveAndShow(std::make_unique<HelpScreen>(platform(), m_speech));
}

void MainScreen::showReport()
{
    auto report = std::make_unique<ReportScreen>(platform(), m_speech, m_records, m_characterSet);
    // The report only sets a flag; onActivate starts the practice once the report has closed.
    connect(report.get(), &ReportScreen::practiceRequested, this, [this] { m_practiceRequested = true; });
    leaveAndShow(std::move(report));
}

void MainScreen::showLessons()
{
    leaveAndShow(std::make_unique<LessonScreen>(platform(), m_speech, m_random, m_scores, m_records, m_characterSet));
}

void MainScreen::showSettings()
{
    // Without live settings the command does nothing.
    if (!m_liveSettings)
        return;
    auto settings = std::make_unique<SettingsScreen>(platform(), m_speech, *m_liveSettings);
    // Save problems from the settings screen go to the status line, and an empty problem clears
    // that message.
    connect(settings.get(), &SettingsScreen::saveProblemChanged, this, [this](const QString& problem) {
        if (problem.isEmpty())
            m_status.clear(StatusMessages::SettingNotSaved);
        else
            m_status.set(StatusMessages::SettingNotSaved, problem);
        showStatusMessages();
    });
    leaveAndShow(std::move(settings));
}

void MainScreen::clearScores()
{
    leaveAndShow(std::make_unique<ClearScoresScreen>(platform(), m_speech, m_scores));
}

void MainScreen::leaveAndShow(std::unique_ptr<Screen> screen)
{
    // The menu must not talk on over the new window (nor over a screen reader announcing it).
    m_speech.silence();
    m_speech.close();
    showModally(std::move(screen));
}

void MainScreen::sayGoodbye()
{
    // The end command and the window's closing both pass through the goodbye screen, once.
    if (m_goodbyeShown)
        return;
    m_goodbyeShown = true;
    leaveAndShow(std::make_unique<GoodbyeScreen>(platform(), m_speech));
}

} // namespace mogura
