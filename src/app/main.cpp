#include "core/game/RandomSource.h"
#include "core/record/RecordKeeper.h"
#include "core/scores/HighScoreTable.h"
#include "core/settings/CommandLine.h"
#include "core/settings/LiveSettings.h"
#include "core/settings/ScreenReaderLeadIn.h"
#include "core/settings/SettingsInEffect.h"
#include "core/texts/Phrases.h"
#include "core/texts/ReadySpeech.h"
#include "platform/DBusScreenReaderProbe.h"
#include "platform/QtPlatform.h"
#include "platform/TimingTrace.h"
#include "screens/Look.h"
#include "screens/MainScreen.h"
#include "speech/RealSpeech.h"
#include "speech/Speech.h"
#include "speech/SpeechService.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QLoggingCategory>

#include <cstdio>

#include <malloc.h>

namespace {

// The program's own diagnostics; --help, --version and the refusal of a bad command line are its
// output, printed as they are.
Q_LOGGING_CATEGORY(appLog, "onsei-mogura.app")

// Blocks from this size on are mapped on their own (two thirds of a second of speech).
constexpr int kSmallestMappedBlock = 64 * 1024;

mogura::SpeechPreferences speechPreferences(const mogura::PlayerSettings& settings)
{
    mogura::SpeechPreferences preferences;
    preferences.speed = settings.speed;
    preferences.volumePercent = settings.volume;
    preferences.voice = settings.voice;
    return preferences;
}

// Where the settings screen looks for voices: the system's voice folder (that of the installed voice)
// and the player's own.
QStringList voiceFolders()
{
    const QString installedVoice = mogura::OpenJTalk::debianPaths().voice;
    QDir system = QFileInfo(installedVoice).dir();
    system.cdUp();
    return {system.path(), QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                               + QStringLiteral("/onsei-mogura/voices")};
}

// After a change of speed or voice, what the game says is made again as at start-up: the settings
// screen's sentences first, then the menu's and the rest.
QStringList textsToMakeAgain()
{
    QStringList texts = mogura::phrases::settingsPhrasesInOrderOfUse();
    texts << mogura::phrases::fixedPhrasesInOrderOfUse();
    texts.removeDuplicates();
    return texts;
}

} // namespace

int main(int argc, char* argv[])
{
    using namespace mogura;
    traceMoment("main");
    // Clips (96 KB a second of speech) are made, played and let go by different threads. glibc
    // would soon keep blocks of that size in its per-thread arenas, where freed memory stays with
    // the program; mapped one by one, each goes back to the system as soon as it is freed.
    mallopt(M_MMAP_THRESHOLD, kSmallestMappedBlock);

    // The command line and the settings file are read before any window can open.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const StartRequest request = readPlayerSettings(arguments);
    if (request.outcome != StartRequest::Outcome::Play) {
        std::fputs(request.text.toLocal8Bit().constData(),
                   request.outcome == StartRequest::Outcome::ShowText ? stdout : stderr);
        return request.exitStatus();
    }
    for (const QString& problem : request.problems)
        qCWarning(appLog).noquote() << problem;
    const PlayerSettings& settings = request.settings;

    // Qt decides once, as the application starts, whether to join the accessibility bus: always
    // join, so that a screen reader started before or after the game can read it. A value the
    // player set is left alone.
    if (!qEnvironmentVariableIsSet("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"))
        qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QApplication app(argc, argv);
    traceMoment("application");
    QApplication::setApplicationName(QStringLiteral("onsei-mogura"));
    // Lets desktops match the window to its menu entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("jp.onseimogura.OnseiMogura"));
    QApplication::setWindowIcon(gameIcon());
    // Only the goodbye screen ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    installFontSubstitutions();
    traceMoment("icon-and-fonts");

    // Made on the GUI thread: the speech threads wake its event pump.
    QtPlatform platform;
    const std::shared_ptr<SpeechService> speechService =
        makeSpeechService(speechPreferences(settings), [&platform] { platform.wake(); });
    // The menu's first line is read into memory while the window is built; it sounds as it is shown.
    speechService->preload(phrases::firstWords(), messageVoice());
    Speech speech(makeSpeechEngines(speechService));
    traceMoment("speech-service");

    HighScoreTable scores(settings.scores.isEmpty() ? ScoreFile::atStandardLocation() : ScoreFile(settings.scores));
    traceMoment("score-file");
    RandomSource random;
    // The record of play lives in the player's data folder wherever the high scores are kept.
    RecordKeeper records(RecordFile(RecordFile::standardPath()), settings.statistics);
    // Only "auto" needs to know of a screen reader: the desktop is asked in the background while the
    // window is built, and listened to from then on. An answer wakes a window waiting for it.
    DBusScreenReaderProbe screenReaderProbe;
    const auto watchIfAuto = [&screenReaderProbe, &platform](const PlayerSettings& now) {
        if (now.leadIn == LeadIn::Auto)
            screenReaderProbe.watch([&platform] { platform.wake(); });
    };
    watchIfAuto(settings);
    ScreenReaderLeadIn leadIn(&screenReaderProbe, settings);

    // The settings screen changes them while the game runs, and each change holds at once ("auto"
    // chosen there starts the watch too).
    LiveSettings liveSettings(settings, defaultSettingsFile(), findVoiceFiles(voiceFolders()),
                              OpenJTalk::debianPaths().voice);
    putSettingsIntoEffect(liveSettings, speech, &leadIn, records,
                          [&speechService] { speechService->prepare(textsToMakeAgain(), messageVoice()); });
    QObject::connect(&liveSettings, &LiveSettings::changed, &liveSettings,
                     [&liveSettings, &watchIfAuto] { watchIfAuto(liveSettings.settings()); });

    MainScreen mainScreen(platform, speech, scores, random, records);
    mainScreen.setLeadIn(&leadIn);
    mainScreen.setLiveSettings(&liveSettings);
    if (!request.problems.isEmpty()) {
        mainScreen.statusMessages().set(StatusMessages::BadSetting, request.problems.join(u' '));
        mainScreen.showStatusMessages();
        mainScreen.tellOnFirstOpening(phrases::kBadSettingFound);
    }
    traceMoment("window-built");
    mainScreen.start();
    traceMoment("shown-and-menu-asked");
    // Everything else the game says is prepared once the menu has begun: until then the speech
    // threads leave both cores to the start-up.
    speechService->prepare(phrases::fixedPhrasesInOrderOfUse(), messageVoice());
    return QApplication::exec();
}
