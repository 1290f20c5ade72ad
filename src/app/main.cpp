#include "core/HighScoreTable.h"
#include "core/Phrases.h"
#include "core/RandomSource.h"
#include "platform/QtPlatform.h"
#include "platform/StartupTrace.h"
#include "screens/Look.h"
#include "screens/MainScreen.h"
#include "speech/RealSpeech.h"
#include "speech/Speech.h"
#include "speech/SpeechService.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    using namespace mogura;
    traceStartup("main");

    // Qt decides once, as the application starts, whether to join the accessibility bus; a screen
    // reader started after the game would otherwise never find it.
    if (!qEnvironmentVariableIsSet("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"))
        qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QApplication app(argc, argv);
    traceStartup("application");
    QApplication::setApplicationName(QStringLiteral("onsei-mogura"));
    // Lets desktops match the window to its menu entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("jp.onseimogura.OnseiMogura"));
    QApplication::setWindowIcon(gameIcon());
    // Only the goodbye screen ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    installFontSubstitutions();
    traceStartup("icon-and-fonts");

    // Made on the GUI thread: the speech threads wake its event pump.
    QtPlatform platform;
    const std::shared_ptr<SpeechService> speechService = makeSpeechService([&platform] { platform.wake(); });
    // The menu's first line is read into memory while the window is built; it sounds as it is shown.
    speechService->preload(phrases::menuIntroLines().first(), messageVoice());
    speechService->prepare(phrases::fixedPhrasesInOrderOfUse(), messageVoice());
    Speech speech(makeSpeechEngines(speechService));
    traceStartup("speech-service");

    HighScoreTable scores(ScoreFile::atStandardLocation());
    traceStartup("score-file");
    RandomSource random;
    MainScreen mainScreen(platform, speech, scores, random);
    traceStartup("window-built");
    mainScreen.start();
    traceStartup("shown-and-menu-asked");
    return QApplication::exec();
}
