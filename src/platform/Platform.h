#pragma once

#include <limits>

namespace mogura {

// The clock and the event pump that every wait of the game runs on. The program makes the Qt one in
// main(); the tests use virtual time, so a whole game runs in milliseconds.
class Platform {
public:
    static constexpr double kNoDeadline = std::numeric_limits<double>::infinity();

    virtual ~Platform() = default;

    // Seconds since local midnight when the program started, plus the monotonic time elapsed since.
    // It keeps counting past midnight instead of wrapping, so no wait spans a jump backwards.
    virtual double clock() = 0;

    // Processes every pending event (keys, clicks, repaints, screens coming and going). When there is
    // nothing to process it sleeps until an event arrives, wake() is called, or clock() reaches wakeAt.
    virtual void pumpEvents(double wakeAt) = 0;

    // Ends a sleeping pumpEvents() early; safe to call from any thread (the speech layer calls it
    // whenever its status changes).
    virtual void wake() = 0;

    // Ends the process at once with the given status; no handler of any screen runs any more.
    [[noreturn]] virtual void endProgram(int status) = 0;
};

} // namespace mogura
