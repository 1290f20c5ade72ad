/*
 * Writes each start-up stage with the monotonic time in milliseconds to stderr, but only when
 * MOGURA_TRACE_STARTUP is set.
 */
#include "platform/StartupTrace.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace mogura {

void traceStartup(const char* stage)
{
    // The environment is read once, on the first call.
    static const bool wanted = std::getenv("MOGURA_TRACE_STARTUP") != nullptr;
    if (!wanted)
        return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::fprintf(stderr, "onsei-mogura: start-up %s %.3f\n", stage, now.tv_sec * 1e3 + now.tv_nsec / 1e6);
}

} // namespace mogura
