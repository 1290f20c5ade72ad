// Runs the tests inside a QApplication on the offscreen platform, so screens work without a display.
#include "screens/Look.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    mogura::installFontSubstitutions();
    return RUN_ALL_TESTS();
}
