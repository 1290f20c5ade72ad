/*
 * Announces the clearing in voice 0, clears the score file, pauses two seconds and closes itself.
 * Speech is opened in onLoad and is stopped and closed in onUnload, which the unload at the end of
 * onActivate reaches.
 */
#include "screens/Form5.h"

#include "app/Look.h"
#include "speech/Module1.h"

#include <QLabel>

namespace mogura {

using namespace Module1;

namespace {
const QString kClearing = QStringLiteral("ハイスコアをクリアします。");
const QString kClearFailed = QStringLiteral("ハイスコアをクリアできませんでした。");
// The longest a failure keeps the screen open while it is said.
constexpr double kLongestFailureSeconds = 30;
}

Form5::Form5(ScoreFile& scoreFile)
    : Screen(QStringLiteral("ハイスコアのクリア"))
    , m_scoreFile(scoreFile)
{
    setObjectName(QStringLiteral("Form5"));
    Label1 = makeLabel(this, QStringLiteral("Label1"), QStringLiteral("ハイスコアをクリア中です"),
                       QRect(240, 2160, 10500, 1440),
                       {kBodyFont, 48, false, kScreenBackground, Qt::white, false, Qt::AlignLeft | Qt::AlignTop});
}

QString Form5::spokenMessage()
{
    return kClearing;
}

QString Form5::failureMessage()
{
    return kClearFailed;
}

void Form5::onLoad()
{
    OpenSpeech(winId());
    ApplyVoice(0, 80, 170);
}

void Form5::onActivate()
{
    Speak(0, kClearing);
    const bool cleared = m_scoreFile.clear();
    // Queued after the first sentence rather than cutting it off.
    if (!cleared)
        SpeakAfter(0, kClearFailed);
    pause(2);
    // Only after a failure does the screen wait, for up to 30 seconds, for the speech to end.
    if (!cleared)
        waitWhileSpeaking(kLongestFailureSeconds);
    unload();
}

void Form5::onUnload()
{
    ScoresCurrent = 0;
    StopSpeech();
    CloseSpeech();
}

} // namespace mogura
