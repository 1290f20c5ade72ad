#include "core/HighScoreTable.h"
#include "core/Phrases.h"
#include "core/RandomSource.h"
#include "platform/QtPlatform.h"
#include "screens/Look.h"
#include "screens/MainScreen.h"
#include "speech/RealSpeech.h"
#include "speech/Speech.h"
#include "speech/SpeechService.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    using namespace mogura;

    // Qt decides once, as the application starts, whether to join the accessibility bus; a screen
    // reader started after the game would otherwise never find it.
    if (!qEnvironmentVariableIsSet("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"))
        qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("onsei-mogura"));
    // Lets desktops match the window to its menu entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("jp.onseimogura.OnseiMogura"));
    QApplication::setWindowIcon(gameIcon());
    // Only the goodbye screen ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    installFontSubstitutions();

    // Made on the GUI thread: the speech threads wake its event pump.
    QtPlatform platform;
    const std::shared_ptr<SpeechService> speechService = makeSpeechService([&platform] { platform.wake(); });
    speechService->prepare(phrases::fixedPhrasesInOrderOfUse(), messageVoice());
    Speech speech(makeSpeechEngines(speechService));

    HighScoreTable scores(ScoreFile::atStandardLocation());
    RandomSource random;
    MainScreen mainScreen(platform, speech, scores, random);
    mainScreen.start();
    return QApplication::exec();
}
