#include "base/exit_code.h"

#include <unistd.h>

#include <cerrno>  // program_invocation_short_name
#include <cstdlib>
#include <cstring>

const char kExitCodesEnvName[] = "LUG_EXIT_CODES";
const char kExitCodesConventional[] = "conventional";

int ExitCodeFor(RunEnd end) {
  const char* mode = getenv(kExitCodesEnvName);
  bool conventional = mode != nullptr && strcmp(mode, kExitCodesConventional) == 0;
  switch (end) {
    case RunEnd::kCompleted:
      return conventional ? 0 : 1;
    case RunEnd::kAborted:
      return conventional ? 3 : 1;
    case RunEnd::kRefused:
      return conventional ? 2 : 0;
  }
  return 1;
}

namespace {
// Set by EndProcess: the exit handlers are running or about to.
bool g_ending = false;
}  // namespace

void EndProcess(int code) {
  g_ending = true;
  exit(code);
}

bool ProcessEnding() { return g_ending; }

void TellTerminal(const std::string& text) {
  if (!isatty(STDERR_FILENO)) return;
  // "\r" and "erase to end of line" take away a progress line, if any.
  std::string line =
      "\r\033[K" + std::string(program_invocation_short_name) + ": " + text + "\n";
  // Nothing sensible is left to do when the terminal refuses the line.
  if (write(STDERR_FILENO, line.data(), line.size()) < 0) return;
}
