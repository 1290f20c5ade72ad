#pragma once

#include "platform/Platform.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace mogura {

// Real time and Qt's event loop. A pump that finds nothing to do sleeps in the event dispatcher
// (no spinning) until an event, a precise timer at the caller's deadline, or a wake-up event.
// Make it on the GUI thread: its wake-up target lives in the thread that creates it.
class QtPlatform final : public Platform {
public:
    QtPlatform();
    double clock() override;
    void pumpEvents(double wakeAt) override;
    void wake() override;
    [[noreturn]] void endProgram(int status) override;

private:
    double m_secondsSinceMidnightAtStart;
    QElapsedTimer m_elapsed;
    QObject m_wakeTarget;
    QTimer m_deadlineTimer;
};

} // namespace mogura
