/*
 * Turns the time between two steady-clock readings into fractional milliseconds, for timing
 * measurements in tests.
 */
#pragma once

#include <chrono>

namespace mogura::testing {

using SteadyClock = std::chrono::steady_clock;

inline double millisecondsBetween(SteadyClock::time_point from, SteadyClock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

} // namespace mogura::testing
