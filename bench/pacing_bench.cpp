// What a paced wait costs: the CPU time of a timed pause inside a Qt event handler, against a loop
// that spins on processEvents() for the same time, measured in the same run on the real platform.
//   usage: pacing_bench [SECONDS]   (default 5; run with QT_QPA_PLATFORM=offscreen without a display)
// It prints figures and judges nothing; bench/run puts them beside their goal.
#include "platform/PacedWait.h"
#include "platform/QtPlatform.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

double seconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

struct Cost {
    double wallSeconds = 0;
    double cpuSeconds = 0;
};

template <typename Wait>
Cost measure(Wait wait)
{
    const double wall0 = seconds(CLOCK_MONOTONIC);
    const double cpu0 = seconds(CLOCK_PROCESS_CPUTIME_ID);
    wait();
    return {seconds(CLOCK_MONOTONIC) - wall0, seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0};
}

void print(const char* name, const Cost& cost)
{
    std::printf("%-34s wall %7.3f s   cpu %9.6f s   (%6.2f %% of a core)\n", name,
                cost.wallSeconds, cost.cpuSeconds, 100.0 * cost.cpuSeconds / cost.wallSeconds);
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const double duration = argc > 1 ? std::atof(argv[1]) : 5.0;
    if (!(duration > 0)) {
        std::fprintf(stderr, "usage: %s [SECONDS]\n", argv[0]);
        return 2;
    }

    mogura::QtPlatform platform;
    // Both waits run inside an event handler, as the game's waits do.
    QTimer::singleShot(0, [&] {
        const Cost paced = measure([&] { mogura::pause(platform, duration); });
        const Cost spinning = measure([&] {
            const double deadline = platform.clock() + duration;
            while (platform.clock() < deadline)
                QCoreApplication::processEvents();
        });
        std::printf("paced wait of %.1f s, Qt platform \"%s\"\n", duration,
                    qPrintable(QGuiApplication::platformName()));
        print("paced wait", paced);
        print("spinning processEvents loop", spinning);
        std::printf("CPU ratio spinning / paced: %.0f x\n",
                    spinning.cpuSeconds / paced.cpuSeconds);
        QCoreApplication::quit();
    });
    return QApplication::exec();
}
