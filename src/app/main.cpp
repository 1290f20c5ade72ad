#include "app/Form1.h"
#include "app/Look.h"
#include "game/Form2.h"
#include "screens/Form3.h"
#include "screens/Form4.h"
#include "screens/Form5.h"
#include "speech/Module1.h"
#include "speech/RealSpeech.h"

#include <QApplication>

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
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("onsei-mogura"));
    // Lets desktops match the window to its menu entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("jp.onseimogura.OnseiMogura"));
    QApplication::setWindowIcon(mogura::gameIcon());
    // Only the goodbye screen ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    mogura::installFontSubstitutions();

    mogura::Module1::SetSpeechEngineFactory(mogura::makeRealSpeechEngines());
    mogura::prepareSpeech(fixedPhrasesInOrderOfUse());

    mogura::Form1 mainScreen(mogura::ScoreFile::atStandardLocation());
    mainScreen.start();
    return QApplication::exec();
}
