#include "app/Form1.h"
#include "app/Look.h"
#include "core/PlayerSettings.h"
#include "game/Form2.h"
#include "screens/Form3.h"
#include "screens/Form4.h"
#include "screens/Form5.h"
#include "speech/Module1.h"
#include "speech/RealSpeech.h"
#include "speech/SpeechService.h"

#include <QApplication>

#include <cstdio>

namespace {

// Everything the game says that is known in advance, in the order a player meets it, so that it is
// synthesized before it is needed.
QStringList fixedPhrasesInOrderOfUse()
{
    using namespace mogura;
    QStringList phrases = Form1::spokenPhrases();
    phrases << Form2::spokenPhrases() << Form3::spokenHelp() << Form5::spokenMessage() << Form4::spokenWord();
    return phrases;
}

} // namespace

int main(int argc, char* argv[])
{
    // The command line and the settings file are read before any window can open.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const mogura::StartRequest request = mogura::readPlayerSettings(arguments);
    if (request.outcome != mogura::StartRequest::Outcome::Play) {
        std::fputs(request.text.toLocal8Bit().constData(),
                   request.outcome == mogura::StartRequest::Outcome::ShowText ? stdout : stderr);
        return request.exitStatus();
    }
    for (const QString& problem : request.problems)
        std::fprintf(stderr, "onsei-mogura: %s\n", problem.toLocal8Bit().constData());
    const mogura::PlayerSettings& settings = request.settings;

    // Qt decides once, at start, whether to join the accessibility bus: always join, so that a screen
    // reader started before or after the game can read it. A value the player set is left alone.
    if (!qEnvironmentVariableIsSet("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"))
        qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("onsei-mogura"));
    // Lets desktops match the window to its menu entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("jp.onseimogura.OnseiMogura"));
    QApplication::setWindowIcon(mogura::gameIcon());
    // Only the goodbye screen ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    mogura::installFontSubstitutions();

    mogura::SpeechPreferences speech;
    speech.speed = settings.speed;
    speech.volumePercent = settings.volume;
    speech.voice = settings.voice;
    mogura::Module1::SetSpeechEngineFactory(mogura::makeRealSpeechEngines(speech));
    mogura::prepareSpeech(fixedPhrasesInOrderOfUse());

    mogura::Form1 mainScreen(settings.scores.isEmpty() ? mogura::ScoreFile::atStandardLocation()
                                                       : mogura::ScoreFile(settings.scores));
    if (!request.problems.isEmpty())
        mainScreen.showStatus(request.problems.join(u' '));
    mainScreen.start();
    return QApplication::exec();
}
