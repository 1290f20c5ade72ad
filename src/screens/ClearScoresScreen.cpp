#include "screens/ClearScoresScreen.h"

#include "core/scores/HighScoreTable.h"
#include "core/texts/Phrases.h"
#include "platform/PacedWait.h"
#include "screens/Look.h"
#include "speech/Speech.h"

#include <QLabel>

namespace mogura {

namespace {
constexpr double kPauseSeconds = 2;
// The longest a failure keeps the screen open while it is said.
constexpr double kLongestFailureSeconds = 30;
} // namespace

ClearScoresScreen::ClearScoresScreen(Platform& platform, Speech& speech, HighScoreTable& scores)
    : Screen(QStringLiteral("ハイスコアのクリア"), platform)
    , m_speech(speech)
    , m_scores(scores)
{
    setObjectName(QStringLiteral("Form5"));
    m_message = makeLabel(this, QStringLiteral("Label1"), QStringLiteral("ハイスコアをクリア中です"),
                          QRect(240, 2160, 10500, 1440),
                          {kBodyFont, 48, false, kScreenBackground, Qt::white, false, Qt::AlignLeft | Qt::AlignTop});
}

void ClearScoresScreen::onLoad()
{
    m_speech.open(winId());
    m_speech.applyVoice(0, 80, 170);
}

void ClearScoresScreen::onActivate()
{
    // Closed during the wait for the screen reader, the screen still clears, silently.
    if (waitForLeadIn())
        m_speech.speak(0, phrases::kClearing);
    const bool cleared = m_scores.clear();
    // Neither sentence cuts the other off, and the screen stays until the failure has been said.
    if (!cleared && !isClosing())
        m_speech.speakAfter(0, phrases::kClearFailed);
    pause(kPauseSeconds);
    if (!cleared)
        waitWhile(platform(), kLongestFailureSeconds, [this] { return !isClosing() && m_speech.speaking(); });
    unload();
}

void ClearScoresScreen::onUnload()
{
    m_speech.silence();
    m_speech.close();
}

} // namespace mogura
