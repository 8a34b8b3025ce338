// Grouped commits, the held transaction of the hand-over, and the
// embedded engine's pauses that let other writers take its one write lock.
// LUG_DB_WRITES_PER_COMMIT=<n> sets the size of the groups in which writes
// are committed (tests make small billings commit several groups).
#include "db/db_internal.h"

#include <ctime>

using namespace db_internal;

// ---- Grouped writes ----------------------------------------------------------
// The connection runs without autocommit; writes are committed in groups of
// g_writesPerCommit, at every explicit dbCommit() and when the process ends
// (normal end, abort with its run status, the exporters' fatal exits all
// end through exit()); a connection held until rollback (a preview's)
// commits nothing at all. A commit happens only between statements, never
// while a result set is open, whatever the driver does with cursors at
// commit (SQL_CURSOR_COMMIT_BEHAVIOR). Groups stay small on the production
// server, where the product's other users wait on the rows a transaction
// holds; the embedded engine writes every page a group changed at its
// commit, so there larger groups write each page fewer times. A killed run
// loses at most its last group; the next run of the billing deletes and
// rewrites its rows anyway.
namespace db_internal {

// Writes per committed group.
int g_writesPerCommit = 200;
// Writes since the last commit.
int g_uncommitted = 0;
// The connection runs without autocommit.
bool g_manualCommit = false;
// A held transaction (dbBeginHold): no group commit and no dbCommit() ends
// it, only dbEndHold; a process that ends while holding rolls it back.
bool g_held = false;
// Whether the open transaction has written anything.
bool g_txnWrites = false;
// dbHoldUntilRollback: the connection commits nothing; g_held stays set
// until it ends.
bool g_rollbackOnly = false;

}  // namespace db_internal

// Embedded engine: the database has one write lock, and a waiting writer
// only polls for it (SQLite's busy handler sleeps 1, 2, 5 ... 50, then
// 100 ms between tries). A run that commits and writes again at once takes
// the lock back before the waiter looks, so another user's booking waited
// seconds although no group held the lock longer than 150 ms. So the run
// gives the lock up on a schedule: once kLockStretchMillis have passed
// since the first write after the last pause, the open group is committed
// before the next statement (whatever its count) and the run pauses. The
// pause is long (kYieldMillis) while another connection writes, which the
// schema's data_version shows (it changes with every commit of another
// connection; seen within kOthersMillis, or in the connection's first
// kFirstMillis, when nothing is known yet): a booking that has waited up to
// 200 ms tries every 25 to 50 ms, and a terminal booking every 20 ms gets
// in once or twice per pause. Without other writers the pause is short
// (kIdleYieldMillis), so a run alone keeps its speed; a first booking
// after a quiet spell can then wait a few stretches (it gets in when one
// of its tries meets a short pause; after that the pauses are long). A
// held transaction (the hand-over) keeps the lock to its end.
namespace {

const int kYieldMillis = 50;
const int kIdleYieldMillis = 2;

}  // namespace

namespace db_internal {

int64_t g_stretchStart = 0;  // CoarseMillis of the stretch's first write; 0: none open
int64_t g_dataVersion = -1;  // the schema's data_version when last read; -1: unknown
int64_t g_othersWrote = 0;   // CoarseMillis when another connection's commit was last seen

void SleepMillis(int ms) {
  timespec t{ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&t, nullptr);
}

// After a commit that ended a stretch: the pause that lets a waiting
// writer take the lock (see kLockStretchMillis).
void YieldWriteLock() {
  g_stretchStart = 0;
  int64_t version = -1;
  const int64_t now = CoarseMillis();
  if (ReadCounter("PRAGMA " + g_dialect.schema + ".data_version", &version) == DB_OK &&
      version != g_dataVersion)
    g_othersWrote = now;
  // The counter's read opened a transaction of reads; it must not hold a
  // snapshot through the pause.
  EndTran(SQL_COMMIT, false);
  g_dataVersion = version;
  bool others = now - g_othersWrote < kOthersMillis;
  SleepMillis(others ? kYieldMillis : kIdleYieldMillis);
}

int EndTran(SQLSMALLINT how, bool counted) {
  if (g_dbc == SQL_NULL_HDBC || !g_manualCommit) return DB_OK;
  // Only reads can be open where a connection held until rollback ends a
  // transaction on its own: whatever it is, nothing of it is committed.
  if (g_rollbackOnly) how = SQL_ROLLBACK;
  g_uncommitted = 0;
  g_txnWrites = false;
  if (counted) RoundTrip(how == SQL_COMMIT ? "(commit)" : "(rollback)");
  SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, g_dbc, how);
  if (rc == SQL_ERROR) {
    FillDiag(SQL_HANDLE_DBC, g_dbc);
    g_statementText = how == SQL_COMMIT ? "COMMIT" : "ROLLBACK";
    return DB_FAIL;
  }
  return DB_OK;
}

int Commit(bool counted) {
  if (g_dbc == SQL_NULL_HDBC || !g_manualCommit || g_held) return DB_OK;
  if (g_pending != SQL_NULL_HSTMT) return DB_OK;  // not between statements
  return EndTran(SQL_COMMIT, counted);
}

// A transaction still held when the process ends never completed: its
// writes go.
void CommitAtExit() {
  if (g_held) {
    g_held = g_rollbackOnly;
    DropAllHeld();
    EndTran(SQL_ROLLBACK);
    return;
  }
  FlushAllHeld();
  if (Commit() != DB_OK) dbLogError("dbCommit");
}

}  // namespace db_internal

// Rows held back for batching are written before a commit, inside the
// transaction it ends, and dropped with a rollback.
int dbCommit() {
  FlushAllHeld();
  return Commit();
}

int dbBeginHold() {
  FlushAllHeld();
  if (g_rollbackOnly) return DB_OK;
  g_held = false;
  if (Commit() != DB_OK) return DB_FAIL;
  g_held = g_manualCommit && g_dbc != SQL_NULL_HDBC;
  return DB_OK;
}

int dbEndHold(bool commit) {
  if (!commit) DropAllHeld();
  if (!g_held) return DB_OK;
  if (g_rollbackOnly) {
    // Nothing of the hold is ever committed: held rows go with it.
    DropAllHeld();
    int rc = EndTran(SQL_ROLLBACK);
    if (!commit || rc != DB_OK) return rc;
    SetDiagText("the connection commits nothing: its writes were rolled back");
    g_statementText = "COMMIT";
    return DB_FAIL;
  }
  if (commit) FlushAllHeld();
  g_held = false;
  if (!commit) return EndTran(SQL_ROLLBACK);
  if (EndTran(SQL_COMMIT) == DB_OK) return DB_OK;
  // The diagnostics of the failed commit stay for the caller's line.
  DiagRecord failed = g_diag;
  std::string text = g_statementText;
  EndTran(SQL_ROLLBACK);
  g_diag = failed;
  g_statementText = text;
  return DB_FAIL;
}

bool dbHolding() { return g_held; }

int dbHoldUntilRollback() {
  if (g_dbc == SQL_NULL_HDBC || !g_manualCommit) {
    SetDiagText("no connection that holds its writes");
    return DB_FAIL;
  }
  DropAllHeld();
  if (EndTran(SQL_ROLLBACK) != DB_OK) return DB_FAIL;
  g_held = true;
  g_rollbackOnly = true;
  return DB_OK;
}

int dbRollback() {
  DropAllHeld();
  g_held = g_rollbackOnly;
  return EndTran(SQL_ROLLBACK);
}
