#include "app/Form1.h"
#include "app/Look.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("onsei-mogura"));
    QApplication::setApplicationDisplayName(QStringLiteral("音声もぐらたたきゲーム"));
    mogura::installFontSubstitutions();

    mogura::Form1 mainScreen;
    mainScreen.start();
    return QApplication::exec();
}
