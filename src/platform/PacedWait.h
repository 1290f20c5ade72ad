#pragma once

#include "platform/Platform.h"

#include <cstdint>
#include <functional>

namespace mogura {

// Nearest 32-bit integer, halves to even (100.5 -> 100, 101.5 -> 102).
std::int32_t nearestLong(double x);

// One wait of the game: it starts when made and runs until its deadline. While it runs, pump()
// processes events (keys, clicks, speech changes) and otherwise sleeps until the deadline, so a
// key pressed during a wait is handled at once and the process idles meanwhile.
class PacedWait {
public:
    PacedWait(Platform& platform, double seconds);

    double start() const { return m_start; }
    double deadline() const { return m_deadline; }
    // True until the clock has passed the deadline.
    bool running() const { return m_deadline >= m_platform.clock(); }
    // Processes pending events; sleeps until the next event, a speech change or the deadline.
    void pump() { m_platform.pumpEvents(m_deadline); }

    // The moment the speech this wait listens to was found to have ended.
    void markSpeechEnd() { m_speechEnd = m_platform.clock(); }
    double speechEnd() const { return m_speechEnd; }

private:
    Platform& m_platform;
    double m_start;
    double m_deadline;
    double m_speechEnd;
};

// The timed pause of n seconds: pumps events until the clock has passed its deadline, or until
// interrupted() says the screen that waits has gone.
void pause(Platform& platform, double seconds, const std::function<bool()>& interrupted = {});
// Pumps events while condition() holds, for at most `longest` seconds (speech, say, wakes the pump
// when its status changes).
void waitWhile(Platform& platform, double longest, const std::function<bool()>& condition);

} // namespace mogura
