/*
 * Writes each named moment with the monotonic time in milliseconds to stderr, but only when
 * MOGURA_TRACE_TIMING is set.
 */
#include "platform/TimingTrace.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace mogura {

void traceMoment(const char* moment)
{
    // The environment is read once, on the first call.
    static const bool wanted = std::getenv("MOGURA_TRACE_TIMING") != nullptr;
    if (!wanted)
        return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::fprintf(stderr, "onsei-mogura: at %s %.3f\n", moment, now.tv_sec * 1e3 + now.tv_nsec / 1e6);
}

} // namespace mogura
