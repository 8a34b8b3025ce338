// What the files of the database layer share behind db.h: the connection's
// handles, the state of statements, result sets, transactions and locks,
// and the helpers one concern offers the others. Included only by
// src/db/*.cc; nothing above the layer sees the ODBC handles.
#ifndef LUG_DB_DB_INTERNAL_H
#define LUG_DB_DB_INTERNAL_H

#include <sql.h>
#include <sqlext.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "db/db.h"

namespace db_internal {

// ---- Connection (connection.cc) ----------------------------------------------
extern SQLHENV g_env;        // the ODBC environment; SQL_NULL_HENV when not connected
extern SQLHDBC g_dbc;        // the one connection; SQL_NULL_HDBC when not connected
extern Dialect g_dialect;    // the connected engine's dialect, schema and index names
extern std::string g_sqliteDir;  // folder of the embedded engine's files (lock files go beside them)

// ---- Diagnostics and the log sink (diagnostics.cc) -----------------------------
extern void (*g_logSink)(const std::string& line);  // where error lines go (dbSetLogSink)

void ClearDiag();
// Fills g_diag from the first diagnostic record of the handle.
void FillDiag(SQLSMALLINT type, SQLHANDLE handle);
// Native code of a failed insert or update; a driver that reports 0 must
// not turn the failure into success.
int NativeOrFail();
// Fills g_diag with the layer's own reason (HY000, native -1).
void SetDiagText(const char* msg);

// ---- Keep-alive (keep_alive.cc) ------------------------------------------------
// Milliseconds of a coarse monotonic clock.
int64_t CoarseMillis();
// Calls the run's keep-alive when its interval has passed.
void KeepAlive();

// ---- Test switches and counters (test_switches.cc) -----------------------------
extern long g_statements;  // statements the process executed (dbStatementCount)
extern long g_roundTrips;  // round trips to the server (dbRoundTripCount)

void WriteStatementCount();
// One round trip of op to the server: counted, and delayed as the
// benchmark switch says.
void RoundTrip(const char* op);
void WriteRoundTrips();
void LogTsqlText(const std::string& tsql);
void LogTsql(const SqlBuild& sql);
void TraceOperation(const char* op);
bool InjectFault(const char* op, long* native);
// Whether LUG_DB_FAIL names op (whatever its count).
bool FaultArmedFor(const char* op);

// ---- Embedded engine's texts (sqlite_text.cc) -----------------------------------
bool KeptWrite(const std::string& text);
std::string KeptText(const std::string& text);
std::string WithIsoDates(const std::string& text, std::vector<bool>* iso);
std::string WithDayColumns(const std::string& text, std::vector<bool>* days);

// ---- Statements and binding (statements.cc) -------------------------------------
// What the layer needs to know of a text to run it; taken once per text of
// the dialect alone, so the statements repeated per record scan nothing.
struct TextKind {
  size_t markers = 0;
  bool write = false;            // an insert, update or delete
  bool kept = false;             // a write kept prepared (see KeptWrite)
  bool singleRowInsert = false;
};

// A text that depends on the dialect alone, built once per connection (see
// SqlText), with its kind and, once prepared, its handle: preparedGen tells
// whether the handle is still the one of the prepared-statement cache (any
// handle given up there changes its generation).
struct CachedStatement {
  std::string text;
  TextKind kind;
  SQLHSTMT st = SQL_NULL_HSTMT;
  long preparedGen = -1;
};

// Table and column of each result column, for the line that refuses a
// value that does not fit; taken once per prepared handle.
struct ColumnNames {
  std::vector<std::string> table, column;
};

// The buffer one marker is bound to.
struct BoundParam {
  DbParam::Kind kind = DbParam::Text;
  bool bound = false;
  SQLLEN ind = 0;
  SQLSMALLINT shortValue = 0;
  SQLINTEGER longValue = 0;
  double realValue = 0.0;
  std::vector<char> text;  // capacity of the bound text buffer
};
// The buffer one result column is bound to.
struct BoundColumn {
  SQLBIGINT whole = 0;
  double real = 0.0;
  std::vector<char> text;
  SQLLEN ind = 0;
};
// What stays with a prepared handle between its executions: the buffers of
// its markers and how its result columns are read.
struct HandleState {
  std::vector<BoundParam> params;
  std::vector<char> kinds;  // Value::Kind per result column
  bool kindsFinal = false;  // taken from an execution that gave rows
  size_t rowBytes = 0;      // size of the last packed row read
  std::vector<BoundColumn> columns;  // bound for boundKinds
  std::vector<char> boundKinds;
  std::vector<bool> isoDates;  // per marker: the value is bound as yyyy-mm-dd
  std::vector<bool> dayColumns;  // per result column: read as a yyyy.mm.dd day
};

// One execution: its ODBC result and the handle it ran on.
struct Exec {
  SQLRETURN rc = SQL_ERROR;
  SQLHSTMT st = SQL_NULL_HSTMT;  // SQL_NULL_HSTMT when no handle could be had
  bool refused = false;          // the layer refused the statement itself
  bool own = false;              // a one-off handle (injected fault), not prepared
  bool unprepared = false;       // the driver refused to prepare the text (g_diag)
  TextKind kind;                 // of the text it ran
};

extern std::unordered_map<SqlText, CachedStatement> g_cachedTexts;  // texts of the dialect alone, per connection
extern std::unordered_map<SQLHSTMT, std::shared_ptr<const ColumnNames>>
    g_columnNames;                                          // result column names per prepared handle
extern std::unordered_map<SQLHSTMT, HandleState> g_handles;  // bound buffers per prepared handle
extern SQLHSTMT g_pending;  // the handle whose results are not yet consumed, if any

void FreeStmt(SQLHSTMT st);
bool StartsWith(const std::string& text, const char* word);
bool SingleRowInsert(const std::string& text);
const std::string& CachedText(SqlText sql);
void DropPrepared();
int ReadCounter(const std::string& text, int64_t* value);
int LastChanges(SQLLEN* rows);
Exec RunStatement(const char* op, const SqlBuild& sql, const DbParams& params);
void Finish(const Exec& x, bool failed);
int ExecRaw(const std::string& text, const DbParams& params);

// ---- Rows held back (batches.cc) ---------------------------------------------------
// Writes the held rows of every table the statement names.
void FlushHeldFor(const char* op, const SqlBuild& sql);
void FlushAllHeld();
// Forgets every held row (a rollback).
void DropAllHeld();

// ---- Grouped commits and held transactions (transactions.cc) ---------------------
extern int g_writesPerCommit;  // writes per committed group
extern int g_uncommitted;      // writes since the last commit
extern bool g_manualCommit;    // the connection runs without autocommit
extern bool g_held;            // a held transaction (dbBeginHold) is open
extern bool g_rollbackOnly;    // dbHoldUntilRollback: the connection commits nothing
extern bool g_txnWrites;       // the open transaction has written anything
extern int64_t g_stretchStart;  // CoarseMillis of the stretch's first write; 0: none open
extern int64_t g_dataVersion;   // the schema's data_version when last read; -1: unknown
extern int64_t g_othersWrote;   // CoarseMillis when another connection's commit was last seen

// The embedded engine's lock pauses (see transactions.cc).
const int kLockStretchMillis = 200;
const int kOthersMillis = 2000;  // pauses stay long this long after one
const int kFirstMillis = 500;    // and in the connection's first half second

void SleepMillis(int ms);
void YieldWriteLock();
// Ends the open transaction: commit or roll back. 0, or -1 with g_diag.
// counted: a round trip of the production server's as well (not one of
// the embedded engine's own lock pauses).
int EndTran(SQLSMALLINT how, bool counted = true);
int Commit(bool counted = true);
void CommitAtExit();

// ---- Result sets (result_sets.cc) ---------------------------------------------------
// A value as the engine delivered it (see result_sets.cc).
struct Value {
  enum Kind : char { Null, Int, Real, Text } kind = Null;
  int64_t i = 0;
  double d = 0.0;
  // A text as bytes of the packed row it was unpacked from, which must
  // outlive the value: rows are served straight from their result set.
  const char* text = nullptr;
  size_t size = 0;
  std::string str() const { return std::string(text, size); }
};
// Rows are kept packed, one string per row (per column a kind byte, then 8
// bytes of number or a 4-byte length and the text), so a large result set
// costs little more than its data.
struct ResultSet {
  std::vector<std::string> rows;
  size_t next = 0;
  std::shared_ptr<const ColumnNames> names;
};

extern bool g_bindResults;      // result columns are bound to buffers (SQL_GD_BOUND)
extern std::vector<Value> g_row;  // the row being served: destinations are filled from here

void UnpackInto(const std::string& row, std::vector<Value>* values);
std::vector<Value> Unpack(const std::string& row);
int ReadAll(SQLHSTMT st, ResultSet* rs, size_t maxRows, bool raw);
bool CopyOut(const char* op, const DbCols& cols, const std::vector<Value>& row,
             const ColumnNames* names);

// ---- Read cache (read_cache.cc) ------------------------------------------------------
void ForgetResults();
int RunCachedRead(const char* op, SqlText sql, const DbParams& params, size_t maxRows,
                  bool logFailure, ResultSet* fresh, const ResultSet** out);

// ---- Patterns and cursors (patterns.cc, paged_cursors.cc) ------------------------------
// What a paged cursor needs to read its next page.
struct Paging {
  DbPagedRead read;
  DbParams params;
  std::string op;    // the open's name: every page is read under it
  bool more = true;  // a further page may follow
  bool started = false;
  DbParam last;      // last key value served, as the engine holds it
  long number = 0;   // of the page being served (dbCursorPageKeys); 0 before the first
  std::vector<std::string> keys;  // its key values, in the program's code page
};

// The slot's object: the rows being served and, for a paged read, how to
// read the next page.
struct CursorState {
  ResultSet rs;
  std::unique_ptr<Paging> paging;
};

int RunRead(const char* op, const SqlBuild& sql, const DbParams& params, size_t maxRows,
            bool logFailure, ResultSet* rs, bool raw = false);
int ReadPage(CursorState* cs, bool logFailure);

// ---- Dialect (dialect.cc) ----------------------------------------------------------------
extern std::vector<std::string> g_missingIndexes;  // indexes already noted as missing, per connection

// ---- Named locks (locks.cc) --------------------------------------------------------------
// A named lock the process holds (see dbTakeLock).
struct HeldLock {
  std::string name;
  int fd = -1;  // embedded engine
};
extern std::vector<HeldLock> g_locks;  // the named locks the process holds

}  // namespace db_internal

#endif  // LUG_DB_DB_INTERNAL_H
