#pragma once

#include <chrono>

namespace mogura {

// When the last queued sample will have been heard, from readings of how much a device's queue
// still holds. The end is estimated at each reading that finds sound queued; a queue found empty
// keeps the last estimate, because the queue ran empty some time before a late reader looked.
class PlaybackEnd {
public:
    using Clock = std::chrono::steady_clock;

    // tail: from the queue running empty to the last sample heard (what the device and the sound
    // server still hold by then).
    explicit PlaybackEnd(Clock::duration tail) : m_tail(tail) {}

    // A reading at `now` that found `queued` still in the queue: how long until the end.
    Clock::duration timeLeft(Clock::time_point now, Clock::duration queued)
    {
        if (queued > Clock::duration::zero() || !m_estimated)
            m_end = now + queued + m_tail;
        m_estimated = true;
        return m_end - now;
    }

    // Samples were added or dropped: the next reading estimates afresh.
    void forget() { m_estimated = false; }

private:
    Clock::duration m_tail;
    bool m_estimated = false;
    Clock::time_point m_end{};
};

} // namespace mogura
