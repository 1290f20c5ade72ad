#include "screens/HelpScreen.h"

#include "core/texts/Phrases.h"
#include "platform/PacedWait.h"
#include "screens/KeyCode.h"
#include "screens/Look.h"
#include "speech/Speech.h"

#include <QLabel>

#include <array>

namespace mogura {

namespace {

// The help closes by itself at the end of its speech, or after this long at the latest.
constexpr double kLongestReadingSeconds = 60;
const QString kLineBreak = QStringLiteral("\r\n");
// How many line breaks follow each help line on the screen.
constexpr std::array<int, 16> kBreaksAfter = {2, 1, 1, 2, 1, 1, 2, 1, 2, 1, 1, 1, 1, 1, 2, 0};

// The help's type is made smaller, down to this, when the rules would otherwise run past the label.
constexpr double kSmallestPointSize = 10;
constexpr double kPointSizeStep = 0.5;

QString shownHelp()
{
    QString text;
    for (size_t i = 0; i < phrases::helpLines().size(); ++i)
        text += phrases::helpLines()[i] + kLineBreak.repeated(kBreaksAfter[i]);
    return text;
}

// The designed size holds the first rules; the lines the game has added since would otherwise be cut
// off at the bottom of the label, out of sight of a player who reads the screen.
void shrinkToFit(QLabel* label)
{
    QFont font = label->font();
    while (label->heightForWidth(label->width()) > label->height() && font.pointSizeF() > kSmallestPointSize) {
        font.setPointSizeF(font.pointSizeF() - kPointSizeStep);
        label->setFont(font);
    }
}

} // namespace

HelpScreen::HelpScreen(Platform& platform, Speech& speech)
    : Screen(QStringLiteral("ヘルプ"), platform)
    , m_speech(speech)
{
    setObjectName(QStringLiteral("Form3"));
    m_helpText = makeLabel(this, QStringLiteral("lbl説明"), QString(), QRect(435, 195, 10005, 6105),
                           {kBodyFont, 18, false, kScreenBackground, Qt::white, false, Qt::AlignLeft | Qt::AlignTop});
    m_helpText->setWordWrap(true);
    m_okButton = makeOkLabel(this, [this] { unload(); });
}

void HelpScreen::onActivate()
{
    m_shownText = shownHelp();
    // A label breaks lines at LF; the CR of each break would otherwise show as a stray glyph.
    m_helpText->setText(QString(m_shownText).remove(QLatin1Char('\r')));
    shrinkToFit(m_helpText);

    m_speech.open(winId());
    m_speech.applyVoice(1, 80, 170);
    m_speech.stop();
    if (!waitForLeadIn())
        return;
    m_speech.speak(1, phrases::helpSpeech());
    waitForEndOfSpeech();
    unload();
}

void HelpScreen::waitForEndOfSpeech()
{
    PacedWait wait(platform(), kLongestReadingSeconds * m_speech.timeScale());
    // The status is read only after each pump. Closing the screen early ends the wait at once.
    while (wait.running() && !isClosing()) {
        wait.pump();
        if (!m_speech.speaking())
            break;
    }
}

void HelpScreen::onKeyPress(int code)
{
    if (characterOf(code) == QStringLiteral(" "))
        unload();
}

void HelpScreen::onUnload()
{
    m_speech.silence();
    m_speech.close();
}

} // namespace mogura
