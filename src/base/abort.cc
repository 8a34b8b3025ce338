/*
 * One process-wide handler runs first, then standard output is flushed and the process ends as
 * aborted.
 */
#include "base/abort.h"

#include <cstdio>
#include <cstdlib>

#include "base/exit_code.h"

namespace {
AbortHandler g_handler = nullptr;
}  // namespace

void SetAbortHandler(AbortHandler handler) { g_handler = handler; }

void AbortRun(int16_t status) {
  if (g_handler != nullptr) g_handler(status);
  fflush(stdout);
  EndProcess(ExitCodeFor(RunEnd::kAborted));
}
