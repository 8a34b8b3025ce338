// The abort path: every layer stops the run through AbortRun. What an
// abort does (roll back the hand-over, store the status, clean up, write
// the report) belongs to the run, which installs it at start-up
// (run/startup.h), as it gives the database layer its log sink.
#ifndef LUG_BASE_ABORT_H_
#define LUG_BASE_ABORT_H_

#include <cstdint>

// Ends the process itself; status is the run status to store.
using AbortHandler = void (*)(int16_t status);

// The handler that AbortRun calls from now on (nullptr: none).
void SetAbortHandler(AbortHandler handler);

// Stops the run with status through the installed handler. Without one the
// process only ends, as aborted (exit_code.h).
[[noreturn]] void AbortRun(int16_t status);

#endif  // LUG_BASE_ABORT_H_
