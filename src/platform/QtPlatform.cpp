#include "platform/QtPlatform.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTime>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace mogura {

namespace {

// Posted by wake(); its only job is to make a sleeping dispatcher return.
const QEvent::Type kWakeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// A single timer interval above this is split into several sleeps (QTimer takes int milliseconds).
constexpr double kLongestSleepSeconds = 3600.0;

} // namespace

QtPlatform::QtPlatform()
    : m_secondsSinceMidnightAtStart(QTime::currentTime().msecsSinceStartOfDay() / 1000.0)
{
    m_elapsed.start();
    m_deadlineTimer.setSingleShot(true);
    m_deadlineTimer.setTimerType(Qt::PreciseTimer);
}

double QtPlatform::clock()
{
    return m_secondsSinceMidnightAtStart + m_elapsed.nsecsElapsed() / 1e9;
}

void QtPlatform::pumpEvents(double wakeAt)
{
    const double secondsLeft = wakeAt - clock();
    if (!(secondsLeft > 0.0)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        return;
    }
    // Round up and add a millisecond so that the caller's clock has passed its deadline on waking.
    const double sleep = std::min(secondsLeft, kLongestSleepSeconds);
    m_deadlineTimer.start(static_cast<int>(std::ceil(sleep * 1000.0)) + 1);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    m_deadlineTimer.stop();
}

void QtPlatform::wake()
{
    QCoreApplication::postEvent(&m_wakeTarget, new QEvent(kWakeEvent));
}

void QtPlatform::endProgram(int status)
{
    std::fflush(nullptr);
#if defined(__SANITIZE_ADDRESS__)
    // _Exit skips the leak check that a sanitized program makes at exit: it is made here instead.
    __lsan_do_leak_check();
#endif
    std::_Exit(status);
}

} // namespace mogura
