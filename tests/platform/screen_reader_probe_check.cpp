// Asks the desktop whether a screen reader runs, as the game does, and prints each answer with the
// time it took: "running=1 ms=2.41". With --watch, keeps watching as the game does for SECONDS
// instead and prints each new answer with the seconds since the start: "running=1 at=3.20".
// For the probe's tests on a private desktop.
//
// usage: screen_reader_probe_check [--times N] [--bound-ms MS] [--address SESSION_BUS_ADDRESS]
//                                  [--watch SECONDS]

#include "platform/DBusScreenReaderProbe.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOptions({{QStringLiteral("times"), QStringLiteral("questions to ask"), QStringLiteral("N"), QStringLiteral("1")},
                       {QStringLiteral("bound-ms"), QStringLiteral("bound of each question"), QStringLiteral("MS"),
                        QString::number(mogura::DBusScreenReaderProbe::kDefaultBound.count())},
                       {QStringLiteral("address"), QStringLiteral("session bus"), QStringLiteral("ADDRESS")},
                       {QStringLiteral("watch"), QStringLiteral("seconds to watch"), QStringLiteral("SECONDS")}});
    parser.process(app);
    mogura::DBusScreenReaderProbe probe(std::chrono::milliseconds(parser.value(QStringLiteral("bound-ms")).toInt()),
                                        parser.value(QStringLiteral("address")));
    if (parser.isSet(QStringLiteral("watch"))) {
        QElapsedTimer since;
        since.start();
        probe.watch([&probe, &since] {
            std::printf("running=%d at=%.2f\n", probe.screenReaderRunning().value_or(false) ? 1 : 0,
                        since.nsecsElapsed() / 1e9);
            std::fflush(stdout);
        });
        QTimer::singleShot(static_cast<int>(parser.value(QStringLiteral("watch")).toDouble() * 1000), &app,
                           &QCoreApplication::quit);
        return app.exec();
    }
    const int times = parser.value(QStringLiteral("times")).toInt();
    for (int i = 0; i < times; ++i) {
        QElapsedTimer timer;
        timer.start();
        const bool running = probe.ask();
        std::printf("running=%d ms=%.2f\n", running ? 1 : 0, timer.nsecsElapsed() / 1e6);
        std::fflush(stdout);
    }
    return 0;
}
