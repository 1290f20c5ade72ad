#pragma once

namespace mogura {

// With MOGURA_TRACE_TIMING set in the environment, writes "onsei-mogura: at MOMENT T" to stderr, T
// being the monotonic clock in milliseconds (the clock of Python's time.monotonic()), so that a
// benchmark can tell where the time to a sound goes: the stages of the start-up, and each text
// handed to the speech. Otherwise does nothing. Safe from any thread.
void traceMoment(const char* moment);

} // namespace mogura
