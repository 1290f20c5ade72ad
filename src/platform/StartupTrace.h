#pragma once

namespace mogura {

// With MOGURA_TRACE_STARTUP set in the environment, writes "onsei-mogura: start-up STAGE T" to
// stderr, T being the monotonic clock in milliseconds (the clock of Python's time.monotonic()), so
// that a launcher can tell where the time to the first sound goes. Otherwise does nothing.
// Safe from any thread.
void traceStartup(const char* stage);

} // namespace mogura
