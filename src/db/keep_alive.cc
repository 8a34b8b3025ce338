// The keep-alive the run installs: called before a statement or fetch once
// its interval has passed, on a cheap coarse clock.
#include "db/db_internal.h"

#include <ctime>

using namespace db_internal;

namespace {

// Keep-alive: called before a statement once this much time has passed
// since the previous call (the run's guard refreshes its heartbeat).
void (*g_keepAlive)() = nullptr;
int64_t g_keepAliveEvery = 0;  // milliseconds
int64_t g_keepAliveLast = 0;

}  // namespace

namespace db_internal {

// Milliseconds of a coarse monotonic clock: enough for an interval of
// seconds, and much cheaper than the precise clock, as it is read before
// every statement and fetch.
int64_t CoarseMillis() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

}  // namespace db_internal

namespace {

bool g_inKeepAlive = false;

}  // namespace

namespace db_internal {

void KeepAlive() {
  if (g_keepAlive == nullptr || g_inKeepAlive) return;
  const int64_t now = CoarseMillis();
  if (now - g_keepAliveLast < g_keepAliveEvery) return;
  g_keepAliveLast = now;
  g_inKeepAlive = true;
  g_keepAlive();
  g_inKeepAlive = false;
}

}  // namespace db_internal

void dbSetKeepAlive(void (*touch)(), int seconds) {
  g_keepAlive = touch;
  g_keepAliveEvery = static_cast<int64_t>(seconds) * 1000;
  g_keepAliveLast = CoarseMillis();
}
