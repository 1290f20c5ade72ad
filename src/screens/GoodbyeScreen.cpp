#include "screens/GoodbyeScreen.h"

#include "core/texts/Phrases.h"
#include "platform/PacedWait.h"
#include "platform/Platform.h"
#include "screens/Look.h"
#include "speech/Speech.h"

#include <QLabel>

namespace mogura {

GoodbyeScreen::GoodbyeScreen(Platform& platform, Speech& speech)
    : Screen(phrases::kGoodbye, platform)
    , m_speech(speech)
{
    setObjectName(QStringLiteral("Form4"));
    m_goodbyeLabel = makeLabel(this, QStringLiteral("Label1"), phrases::kGoodbye, QRect(1920, 2280, 7740, 1800),
                               {kBodyFont, 90, false, kScreenBackground, Qt::white, false, Qt::AlignLeft | Qt::AlignTop});
}

void GoodbyeScreen::onActivate()
{
    m_speech.open(winId());
    m_speech.applyVoice(0, 80, 170);
    // Closed before its words, the goodbye window ends the program at once.
    if (waitForLeadIn())
        m_speech.speak(0, phrases::kGoodbye);
    // Half a second to a second and a half, whether or not the goodbye has finished sounding.
    const std::int32_t limit = nearestLong(platform().clock()) + 1;
    while (platform().clock() <= limit && !isClosing())
        platform().pumpEvents(limit);
    m_speech.stop();
    m_speech.close();
    platform().endProgram(0);
}

} // namespace mogura
