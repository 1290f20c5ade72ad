#include "screens/Form4.h"

#include "app/Look.h"
#include "speech/Module1.h"
#include "speech/Platform.h"

#include <QLabel>

namespace mogura {

using namespace Module1;

namespace {
const QString kGoodbye = QStringLiteral("さようなら");
}

Form4::Form4()
    : Screen(kGoodbye)
{
    setObjectName(QStringLiteral("Form4"));
    Label1 = makeLabel(this, QStringLiteral("Label1"), kGoodbye, QRect(1920, 2280, 7740, 1800),
                       {kBodyFont, 90, false, kScreenBackground, Qt::white, false, Qt::AlignLeft | Qt::AlignTop});
}

QString Form4::spokenWord()
{
    return kGoodbye;
}

void Form4::onActivate()
{
    OpenSpeech(winId());
    ApplyVoice(0, 80, 170);
    Speak(0, kGoodbye);
    // Half a second to a second and a half, whether or not the goodbye has finished sounding.
    const std::int32_t limit = NearestLong(Clock()) + 1;
    while (Clock() <= limit && !isClosing())
        PumpEventsUntil(limit);
    StopSpeech();
    CloseSpeech();
    platform().endProgram(0);
}

} // namespace mogura
