// The switches and counters tests and benchmarks read: the statement count
// (dbStatementCount, and LUG_STATEMENT_COUNT_FILE at the process's end),
// the T-SQL rendering of every statement appended to the file named by
// LUG_TSQL_LOG (checked offline), the operation names appended to the file
// named by LUG_DB_TRACE (tests learn from it which operations a run
// executes), and the fault switch LUG_DB_FAIL=<operation>[:<k>[:<native>|kill]]
// (the k-th run of that operation fails in the driver, default the first,
// optionally reporting the given native code, e.g. -1 to reach the abort
// path of a write, or with "kill" ending the process there as a kill
// would). The switch also names cursor fetches: the k-th fetch of that
// name fails.
//
// The benchmark switch LUG_DB_ROUND_TRIP_US=<microseconds> delays every
// round trip to the server by that time, as a network would; round trips
// are counted whether it is set or not (dbRoundTripCount), and with
// LUG_ROUND_TRIP_FILE=<file> the process writes, when it ends, their
// number on the first line and then "<count> <operation>" per operation,
// most first. A round trip is one statement execution (every result set is
// read whole at its execution, so no fetch goes to the server on its own)
// or one commit or rollback. The embedded engine's own helper statements
// (the count of changed rows, the data version of its lock pauses, the
// commits of those pauses) are not counted: the production server needs
// none of them.
#include "db/db_internal.h"

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <utility>

using namespace db_internal;

namespace db_internal {

// Statements the process executed (dbStatementCount).
long g_statements = 0;

// With LUG_STATEMENT_COUNT_FILE set, the number of statements the process
// executed is written there when it ends (benchmarks read it).
void WriteStatementCount() {
  const char* path = getenv("LUG_STATEMENT_COUNT_FILE");
  if (path == nullptr || *path == '\0') return;
  FILE* f = fopen(path, "w");
  if (f == nullptr) return;
  fprintf(f, "%ld\n", g_statements);
  fclose(f);
}

// Round trips to the server (dbRoundTripCount).
long g_roundTrips = 0;

}  // namespace db_internal

namespace {

// Round trips per operation, kept only when LUG_ROUND_TRIP_FILE is set.
std::map<std::string, long>* g_roundTripOps = nullptr;

long RoundTripDelayMicros() {
  const char* v = getenv("LUG_DB_ROUND_TRIP_US");
  if (v == nullptr || *v == '\0') return 0;
  long us = strtol(v, nullptr, 10);
  return us > 0 ? us : 0;
}

const char* RoundTripFile() {
  const char* path = getenv("LUG_ROUND_TRIP_FILE");
  return path != nullptr && *path != '\0' ? path : nullptr;
}

}  // namespace

namespace db_internal {

void RoundTrip(const char* op) {
  static const long delay = RoundTripDelayMicros();
  static const bool profile = RoundTripFile() != nullptr;
  g_roundTrips++;
  if (profile) {
    if (g_roundTripOps == nullptr) g_roundTripOps = new std::map<std::string, long>();
    (*g_roundTripOps)[op]++;
  }
  if (delay > 0) {
    timespec t{delay / 1000000, (delay % 1000000) * 1000L};
    while (nanosleep(&t, &t) != 0) {
    }
  }
}

void WriteRoundTrips() {
  const char* path = RoundTripFile();
  if (path == nullptr) return;
  FILE* f = fopen(path, "w");
  if (f == nullptr) return;
  fprintf(f, "%ld\n", g_roundTrips);
  if (g_roundTripOps != nullptr) {
    std::vector<std::pair<long, std::string>> ops;
    for (const auto& e : *g_roundTripOps) ops.emplace_back(-e.second, e.first);
    std::sort(ops.begin(), ops.end());
    for (const auto& e : ops) fprintf(f, "%ld %s\n", -e.first, e.second.c_str());
  }
  fclose(f);
}

}  // namespace db_internal

namespace {

std::string OneLine(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  return text;
}

}  // namespace

namespace db_internal {

// Appends a T-SQL text to the statement log of the check.
void LogTsqlText(const std::string& tsql) {
  static const char* path = getenv("LUG_TSQL_LOG");
  if (path == nullptr || *path == '\0') return;
  std::string text = OneLine(tsql) + "\n";
  // One write: the suite's processes append to the same file, and a line
  // written in pieces could be cut by another's.
  int fd = open(path, O_WRONLY | O_APPEND | O_CREAT, 0666);
  if (fd < 0) return;
  ssize_t written = write(fd, text.data(), text.size());
  (void)written;
  close(fd);
}

void LogTsql(const SqlBuild& sql) {
  static const char* path = getenv("LUG_TSQL_LOG");
  if (path == nullptr || *path == '\0') return;
  Dialect tsql{SqlDialect::TSql, g_dialect.schema.empty() ? "SCHEMA" : g_dialect.schema, {}};
  LogTsqlText(sql(tsql));
}

void TraceOperation(const char* op) {
  static const char* path = getenv("LUG_DB_TRACE");
  if (path == nullptr || *path == '\0') return;
  FILE* f = fopen(path, "ab");
  if (f == nullptr) return;
  fprintf(f, "%s\n", op);
  fclose(f);
}

// Fault switch LUG_DB_FAIL=<op>[:<k>[:<native>|kill]]: true when this run of
// op is the one that must fail (default the first). *native receives the
// code to report instead of the driver's (0 = keep the driver's). "kill"
// ends the process right there as a kill would (no exit handlers, so no
// commit), so that tests can leave behind what a killed run leaves. The
// count restarts whenever the switch changes or is taken away.
bool InjectFault(const char* op, long* native) {
  // Never destroyed: the process's end writes held rows (statements that
  // pass here) after function-local objects are gone.
  static std::string& last = *new std::string();
  static long seen = 0;
  const char* spec = getenv("LUG_DB_FAIL");
  if (spec == nullptr || *spec == '\0') {
    last.clear();
    return false;
  }
  if (last != spec) {
    last = spec;
    seen = 0;
  }
  const char* colon = strchr(spec, ':');
  size_t len = colon ? static_cast<size_t>(colon - spec) : strlen(spec);
  if (strlen(op) != len || strncmp(op, spec, len) != 0) return false;
  char* end = nullptr;
  long k = colon ? strtol(colon + 1, &end, 10) : 1;
  bool kill = colon && end && strcmp(end, ":kill") == 0;
  *native = (colon && end && *end == ':' && !kill) ? strtol(end + 1, nullptr, 10) : 0;
  if (++seen != k) return false;
  if (kill) raise(SIGKILL);
  return true;
}

// Whether the fault switch names op, whatever its count: a read kept in
// the read cache must then run.
bool FaultArmedFor(const char* op) {
  const char* spec = getenv("LUG_DB_FAIL");
  if (spec == nullptr || *spec == '\0') return false;
  size_t len = strcspn(spec, ":");
  return strlen(op) == len && strncmp(op, spec, len) == 0;
}

}  // namespace db_internal

long dbStatementCount() { return g_statements; }

long dbRoundTripCount() { return g_roundTrips; }
