// How a process of the batch ends, and the exit code that tells it. The
// codes that callers rely on stay the default: 1 after a completed run and
// after an abort, 0 for a refused start. With LUG_EXIT_CODES=conventional
// in the environment a scheduler can tell them apart: 0 completed,
// 3 aborted, 2 refused.
#ifndef LUG_BASE_EXIT_CODE_H_
#define LUG_BASE_EXIT_CODE_H_

#include <string>

enum class RunEnd { kCompleted, kAborted, kRefused };

// Environment variable of the opt-in, and its one value.
extern const char kExitCodesEnvName[];
extern const char kExitCodesConventional[];

// The exit code for how the process ends (the environment is read on
// every call).
int ExitCodeFor(RunEnd end);

// Ends the process with code: every end of a run goes through here, so
// that code run by the exit handlers (which may write log lines, and so
// overflow the log) knows not to call exit again.
[[noreturn]] void EndProcess(int code);
// True once EndProcess was called.
bool ProcessEnding();

// Writes "<program>: " and text as one line on standard error when that is
// a terminal, where a person watches the run; a progress line shown there
// is cleared first.
// Nothing otherwise: what a scheduled run writes stays as it is.
void TellTerminal(const std::string& text);

#endif  // LUG_BASE_EXIT_CODE_H_
