// The diagnostic record of the last failure (g_diag, g_statementText), the
// log sink the run installs and the error lines written to it.
#include "db/db_internal.h"

#include <cstdio>
#include <cstring>

using namespace db_internal;

DiagRecord g_diag;
std::string g_statementText;

namespace db_internal {

// Where error lines go (dbSetLogSink).
void (*g_logSink)(const std::string& line) = nullptr;

}  // namespace db_internal

namespace {

// SQLite reports a unique-key violation as native 19 with this text.
const char* const kSqliteUnique = "UNIQUE constraint failed";

}  // namespace

namespace db_internal {

void ClearDiag() { memset(&g_diag, 0, sizeof g_diag); }

void FillDiag(SQLSMALLINT type, SQLHANDLE handle) {
  ClearDiag();
  SQLCHAR state[6] = {0};
  SQLINTEGER native = 0;
  SQLSMALLINT len = 0;
  SQLCHAR msg[sizeof g_diag.message] = {0};
  SQLRETURN rc = SQLGetDiagRec(type, handle, 1, state, &native, msg,
                               static_cast<SQLSMALLINT>(sizeof msg - 1), &len);
  if (!SQL_SUCCEEDED(rc)) return;
  snprintf(g_diag.sqlstate, sizeof g_diag.sqlstate, "%s",
           reinterpret_cast<char*>(state));
  snprintf(g_diag.message, sizeof g_diag.message, "%s",
           reinterpret_cast<char*>(msg));
  g_diag.native = native;
  if (g_dialect.kind == SqlDialect::Sqlite &&
      strstr(g_diag.message, kSqliteUnique) != nullptr)
    g_diag.native = DB_DUPLICATE;
}

// Native code of a failed insert or update; a driver that reports 0 must
// not turn the failure into success.
int NativeOrFail() { return g_diag.native != 0 ? g_diag.native : DB_FAIL; }

void SetDiagText(const char* msg) {
  ClearDiag();
  snprintf(g_diag.sqlstate, sizeof g_diag.sqlstate, "HY000");
  snprintf(g_diag.message, sizeof g_diag.message, "%s", msg);
  g_diag.native = -1;
}

}  // namespace db_internal

void dbSetLogSink(void (*sink)(const std::string& line)) { g_logSink = sink; }

void dbLogError(const char* op) {
  if (g_logSink == nullptr) return;
  char head[1200];
  snprintf(head, sizeof head, "     %s, ERROR: %ld, %s", op, static_cast<long>(g_diag.native),
           g_diag.message);
  g_logSink(head);
  g_logSink("     sqlStmt : " + g_statementText);
  if (dbIsLockWait(g_diag.native)) {
    snprintf(head, sizeof head,
             "     %s wartete %d s auf eine Sperre, die eine andere Verbindung der Datenbank hält",
             op, dbLockWaitMillis() / 1000);
    g_logSink(head);
  }
}

bool dbIsLockWait(int32_t native) {
  // SQLITE_BUSY / SQLITE_LOCKED; SQL Server's lock request time-out.
  return g_dialect.kind == SqlDialect::Sqlite ? native == 5 || native == 6 : native == 1222;
}
