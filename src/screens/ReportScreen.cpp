/*
 * Loads the record of play, shows it as lines in a label and says it once the screen-reader
 * lead-in has passed, then keeps the screen up until speech has ended and no key has come for the
 * key wait, when it unloads itself. Keys may ask for a practice round, which is signalled before
 * the screen unloads, or ask to clear the record, after which the next key answers the question.
 * Each say() raises m_utterances, which waitForQuiet watches, so a key that speaks restarts the
 * waits.
 */
#include "screens/ReportScreen.h"

#include "core/record/RecordKeeper.h"
#include "core/record/RecordReport.h"
#include "core/texts/Phrases.h"
#include "platform/PacedWait.h"
#include "screens/KeyCode.h"
#include "screens/Look.h"
#include "speech/Speech.h"

#include <QLabel>

namespace mogura {

namespace {

// The longest the screen waits for its speech to end, at the normal speed: a report of five weak
// characters reads for about a minute.
constexpr double kLongestReadingSeconds = 120;

// True when typed equals any listed key, each converted from UTF-8; an empty list gives false.
bool isOneOf(const QString& typed, std::initializer_list<const char*> keys)
{
    for (const char* key : keys)
        if (typed == QString::fromUtf8(key))
            return true;
    return false;
}

} // namespace

ReportScreen::ReportScreen(Platform& platform, Speech& speech, RecordKeeper& records, CharacterSetKind characters)
    : Screen(QStringLiteral("成績"), platform)
    , m_speech(speech)
    , m_records(records)
    , m_characters(characters)
{
    setObjectName(QStringLiteral("Form6"));
    m_reportText = makeLabel(this, QStringLiteral("lbl成績"), QString(), QRect(435, 195, 10005, 6105),
                             {kBodyFont, 15.75, false, kScreenBackground, Qt::white, false, Qt::AlignLeft | Qt::AlignTop});
    m_reportText->setWordWrap(true);
    m_okButton = makeOkLabel(this, [this] { unload(); });
}

QString ReportScreen::shownText() const
{
    return m_reportText->text();
}

void ReportScreen::onActivate()
{
    m_speech.open(winId());
    m_speech.applyVoice(1, 80, 170);
    m_speech.stop();
    // The record is read and shown before the lead-in, so the text is on screen while the wait
    // runs.
    readRecord();
    // A key during the wait for the screen reader acts at once, and the report is then not read.
    if (waitForLeadIn())
        say(m_reportLines.join(QString()));
    else if (isClosing())
        return;
    // Reached also when a key ended the lead-in: whatever that key said (the clear question, say)
    // is waited out here.
    waitForQuiet();
    if (!isClosing())
        unload();
}

void ReportScreen::readRecord()
{
    const RecordFile::Loaded loaded = m_records.load();
    // A record marked newer gives two fixed lines in place of the figures.
    m_reportLines = loaded.newer ? QStringList{phrases::kNewerRecord, phrases::kReportKeys}
                                 : phrases::reportLines(reportFigures(loaded.record, m_characters));
    // A player who switched recording off hears first why nothing new is in the report.
    if (!m_records.recording())
        m_reportLines.prepend(phrases::kRecordingOff);
    show(m_reportLines);
}

void ReportScreen::show(const QStringList& lines)
{
    m_reportText->setText(lines.join(u'\n'));
}

void ReportScreen::say(const QString& text)
{
    // Counted before speaking, so even the same text said again tells waitForQuiet that something
    // new was said.
    ++m_utterances;
    m_speech.stop();
    m_speech.speak(1, text);
}

void ReportScreen::waitForQuiet()
{
    while (!isClosing()) {
        const int said = m_utterances;
        const auto unchanged = [this, said] { return !isClosing() && m_utterances == said; };
        // The cap follows the speech's time scale: at a scale of 0.5 the wait is 120 × 0.5 = 60
        // seconds.
        waitWhile(platform(), kLongestReadingSeconds * m_speech.timeScale(),
                  [&] { return unchanged() && m_speech.speaking(); });
        waitWhile(platform(), kKeyWaitSeconds, unchanged);
        // Something was said during either wait: both waits start over for it.
        if (!unchanged())
            continue;
        if (!m_confirmingClear)
            return;
        // Saying the answer raises the count, so the loop then waits that answer out too.
        answerToClear(false);  // no answer within the wait
    }
}

void ReportScreen::onKeyPress(int code)
{
    const QString typed = characterOf(code);
    // Space closes even while the clear question waits for its answer.
    if (typed == QStringLiteral(" ")) {
        unload();
    } else if (m_confirmingClear) {
        // Every key but space answers: only the listed ones mean yes, any other means no.
        answerToClear(isOneOf(typed, {"y", "Y", "ﾝ"}));
    } else if (isOneOf(typed, {"p", "P", "ｾ"})) {
        emit practiceRequested();
        unload();
    } else if (isOneOf(typed, {"c", "C", "ｿ"})) {
        askToClear();
    }
}

void ReportScreen::askToClear()
{
    m_confirmingClear = true;
    endLeadIn();
    // The question is added below the report for showing only; m_reportLines keeps the report
    // alone.
    show(m_reportLines + QStringList{phrases::kClearRecordQuestion});
    say(phrases::kClearRecordQuestion);
}

void ReportScreen::answerToClear(bool clear)
{
    m_confirmingClear = false;
    QString answer = phrases::kRecordClearCancelled;
    if (clear) {
        // After a clear, readRecord reloads and shows the emptied record; the answer is then put
        // above it.
        answer = m_records.clear() ? phrases::kRecordCleared : phrases::kRecordClearFailed;
        readRecord();
    }
    show(QStringList{answer} + m_reportLines);
    say(answer);
}

void ReportScreen::onUnload()
{
    m_speech.silence();
    m_speech.close();
}

} // namespace mogura
