/*
 * Shows and says one setting at a time, out of the list LiveSettings offers when the screen is
 * made; m_focus indexes that list. Arrow keys come through onKeyWithoutCharacter and either move
 * the focus or step the focused value through LiveSettings::change, after which the label is
 * redrawn and the new value said. A save problem reported by LiveSettings goes to a status line on
 * this screen and, through saveProblemChanged, to the screen that listens.
 */
#include "screens/SettingsScreen.h"

#include "core/settings/LiveSettings.h"
#include "core/texts/Phrases.h"
#include "screens/KeyCode.h"
#include "screens/Look.h"
#include "speech/Speech.h"

#include <QLabel>

namespace mogura {

namespace {

// Drawn on the window by addCaption rather than made a label of its own.
const QString kKeysCaption = QStringLiteral("↑↓ 選ぶ　　←→ 変える　　スペース 閉じる");

} // namespace

SettingsScreen::SettingsScreen(Platform& platform, Speech& speech, LiveSettings& settings)
    : Screen(QStringLiteral("設定"), platform)
    , m_speech(speech)
    , m_settings(settings)
    , m_offered(settings.offered())
{
    setObjectName(QStringLiteral("Form8"));
    addCaption(QRect(435, 195, 10005, 600), kKeysCaption,
               {kBodyFont, 15.75, false, kScreenBackground, Qt::white, false, Qt::AlignLeft | Qt::AlignVCenter});
    m_focusedSetting = makeLabel(this, QStringLiteral("lbl設定"), QString(), QRect(435, 1500, 10005, 900),
                                 {kHeadingFont, 20.25, true, Qt::black, QColor(0xFF, 0xFF, 0x00), true, Qt::AlignCenter});
    m_problem = makeLabel(this, QStringLiteral("lblStatus"), QString(), QRect(435, 5400, 10005, 420),
                          {kBodyFont, 10.5, false, kScreenBackground, QColor(0xFF, 0xC0, 0x40), false,
                           Qt::AlignLeft | Qt::AlignVCenter});
    // Hidden until a change reports a save problem.
    m_problem->hide();
    m_okButton = makeOkLabel(this, [this] { unload(); });
    // Filled at construction, so the focused setting shows before onActivate speaks it.
    showFocused();
}

QString SettingsScreen::focusedText() const
{
    return m_focusedSetting->text();
}

QString SettingsScreen::focusedSentence() const
{
    // The voice index counts from zero; it is said from one, so index 0 is said as voice 1.
    return phrases::settingSentence(focused(), m_settings.settings(), m_settings.voiceIndex() + 1);
}

void SettingsScreen::showFocused()
{
    const QString voiceFile = m_settings.voices().value(m_settings.voiceIndex());
    m_focusedSetting->setText(
        phrases::settingCaption(focused(), m_settings.settings(), m_settings.voiceIndex() + 1, voiceFile));
}

void SettingsScreen::onActivate()
{
    m_speech.open(winId());
    m_speech.applyVoice(1, 80, 170);
    m_speech.stop();
    // The player acted during the lead-in, or the screen is closing: the opening words are left
    // out.
    if (!waitForLeadIn())
        return;
    say(phrases::kSettingsKeys + focusedSentence());
}

void SettingsScreen::say(const QString& text)
{
    m_speech.stop();
    m_speech.speak(1, text);
}

bool SettingsScreen::onKeyWithoutCharacter(int key)
{
    // Any other key without a character goes back to Screen, which passes it on to QWidget.
    if (key != Qt::Key_Up && key != Qt::Key_Down && key != Qt::Key_Left && key != Qt::Key_Right)
        return false;
    // An arrow during the wait for the screen reader acts at once; the opening is then left out.
    endLeadIn();
    switch (key) {
    case Qt::Key_Up:
        moveFocus(-1);
        break;
    case Qt::Key_Down:
        moveFocus(+1);
        break;
    case Qt::Key_Left:
        changeValue(-1);
        break;
    // Only Key_Right can reach here, since the guard above lets just the four arrows through.
    default:
        changeValue(+1);
        break;
    }
    return true;
}

void SettingsScreen::onKeyPress(int code)
{
    constexpr int kEscape = 27;
    // Space closes it, as every side screen; Escape too, where a player leaving a settings window
    // looks for it first.
    if (characterOf(code) == QStringLiteral(" ") || code == kEscape)
        unload();
}

void SettingsScreen::moveFocus(int direction)
{
    // Signed, so Up on the first setting gives -1 rather than wrapping the unsigned index.
    const auto next = static_cast<std::ptrdiff_t>(m_focus) + direction;
    // At either end the focus stays: Up on the first setting says the end-of-range phrase and the
    // same setting again.
    if (next < 0 || next >= static_cast<std::ptrdiff_t>(m_offered.size())) {
        say(phrases::kEndOfRange + focusedSentence());
        return;
    }
    m_focus = static_cast<std::size_t>(next);
    showFocused();
    say(focusedSentence());
}

void SettingsScreen::changeValue(int direction)
{
    // The change reaches the speech before the new value is said, so it is heard in it.
    if (!m_settings.change(focused(), direction)) {
        say(phrases::kEndOfRange + focusedSentence());
        return;
    }
    showFocused();
    say(focusedSentence());
    if (focused() == ChangeableSetting::Voice && m_settings.firstTimeAwayFromReadySpeech())
        m_speech.speakAfter(1, phrases::kVoiceMadeWhilePlaying);
    const QString& problem = m_settings.saveProblem();
    if (!problem.isEmpty())
        m_speech.speakAfter(1, phrases::kSettingsNotSaved);
    // Set after every change that went through, so a later successful save empties and hides the
    // line and the signal carries the empty text.
    m_problem->setText(problem);
    m_problem->setVisible(!problem.isEmpty());
    emit saveProblemChanged(problem);
}

void SettingsScreen::onUnload()
{
    // Speech is stopped before it is closed.
    m_speech.silence();
    m_speech.close();
}

} // namespace mogura
