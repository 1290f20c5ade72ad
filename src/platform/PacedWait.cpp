/*
 * Rounds doubles to 32-bit integers and builds the game's timed waits as loops over a PacedWait
 * that pump events until a deadline or a condition ends them.
 */
#include "platform/PacedWait.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace mogura {

std::int32_t nearestLong(double x)
{
    constexpr double lowest = std::numeric_limits<std::int32_t>::min();
    constexpr double highest = std::numeric_limits<std::int32_t>::max();
    // NaN gives 0; out-of-range values clamp, so 3e9 gives 2147483647.
    if (std::isnan(x))
        return 0;
    // nearbyint rounds half to even in the default rounding mode.
    return static_cast<std::int32_t>(std::clamp(std::nearbyint(x), lowest, highest));
}

PacedWait::PacedWait(Platform& platform, double seconds)
    : m_platform(platform)
    , m_start(platform.clock())
    , m_deadline(m_start + seconds)
    , m_speechEnd(m_start)
{
}

void waitWhile(Platform& platform, double longest, const std::function<bool()>& condition)
{
    PacedWait wait(platform, longest);
    // The condition is tested before each pump, so one already false returns without pumping.
    while (condition() && wait.running())
        wait.pump();
}

void pause(Platform& platform, double seconds, const std::function<bool()>& interrupted)
{
    // With no interrupted function the pause always runs its full length.
    waitWhile(platform, seconds, [&interrupted] { return !(interrupted && interrupted()); });
}

} // namespace mogura
