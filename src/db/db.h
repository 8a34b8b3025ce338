// The only interface to the database: one ODBC connection per process, the
// SQL dialect (T-SQL in production, SQLite for the embedded engine), and the
// four statement patterns every operation of the system runs in.
//
// Operations elsewhere write their statement text once, as a builder that
// renders it for a dialect from the fragments below, and pass every value as
// a bound parameter. Only the validated schema name is spliced into text.
#ifndef LUG_DB_DB_H_
#define LUG_DB_DB_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// ---- Result codes --------------------------------------------------------
// Every database operation returns one of these, or for a failed insert or
// update the driver's native error code (a positive number).
enum : int {
  DB_OK = 0,          // done; a row was delivered where one was asked for
  DB_NO_ROW = 100,    // no row: read found none, cursor exhausted, update matched nothing
  DB_FAIL = -1,       // no handle, statement failed, or cursor not open
  DB_DUPLICATE = 2627 // unique key violated: add to the existing row instead
};

// ---- Last error and statement text ---------------------------------------
struct DiagRecord {
  char sqlstate[256];
  char message[1001];
  int32_t native;
};
extern DiagRecord g_diag;
// Text of the statement run last (as executed); quoted by the error lines.
extern std::string g_statementText;

// ---- Dialect -------------------------------------------------------------
enum class SqlDialect { TSql, Sqlite };

// Renders the few fragments in which T-SQL and SQLite differ. Dates are
// held in the database as datetime (T-SQL) or ISO text (SQLite) and travel
// through the program as yyyy.mm.dd texts.
struct Dialect {
  SqlDialect kind;
  std::string schema;  // validated, upper case
  // Embedded engine: the names of the indexes the schema's file has, read
  // when the connection is made (tblVia names only these).
  std::vector<std::string> indexes;
  // SQL Server: the database's collation compares texts without regard to
  // case (read when the connection is made).
  bool ignoreCase = false;

  std::string tbl(const char* table) const;      // SCHEMA.table
  std::string central(const char* table) const;  // ZTAZENTRAL.table
  // SCHEMA.table, read or changed through the named index on the embedded
  // engine when the schema has that index. The engine keeps no statistics,
  // and for a match of one row whose date terms are expressions its planner
  // takes the unique key's leading columns (or the order they give) and
  // walks every row of the billing or run for each match. The index is the
  // customer's: without it the statement runs unhinted (slower, same
  // result) and the layer logs once per connection which index would make
  // it fast. SQL Server chooses by its statistics. With an alias, the alias
  // follows the table name.
  std::string tblVia(const char* table, const char* index, const char* alias = "") const;
  // Date or datetime expression as style text: 102 yyyy.mm.dd, 104
  // dd.mm.yyyy, 112 yyyymmdd, 114 hh:mi:ss, 120 yyyy-mm-dd hh:mi:ss, 12 yymmdd.
  std::string style(const std::string& expr, int style) const;
  std::string date102(const std::string& expr) const { return style(expr, 102); }
  // "The day of expr lies between ? and ?" with two markers bound to
  // yyyy.mm.dd texts. The embedded engine compares the stored text itself,
  // so an index on the column can narrow the rows.
  std::string dayBetween(const std::string& expr) const;
  // A yyyy.mm.dd text (usually "?") as a date value to store or compute with.
  std::string toDate(const std::string& textExpr) const;
  // Date value plus n months with SQL Server's rule (Jan 31 + 1 = Feb 29).
  std::string addMonths(const std::string& dateExpr, int n) const;
  // Date value plus n days.
  std::string addDays(const std::string& dateExpr, int n) const;
  // Whole days from a to b (b - a) for date values.
  std::string dayDiff(const std::string& a, const std::string& b) const;
  // Whole minutes from a to b (b - a) for datetime values.
  std::string minuteDiff(const std::string& a, const std::string& b) const;
  std::string now() const;  // current server timestamp
  std::string concat(const std::string& a, const std::string& b) const;
  // Text expression right-padded with blanks to width n (cut when longer).
  std::string padRight(const std::string& expr, int n) const;
  // The first n rows of a select: top(n) goes right after SELECT [DISTINCT],
  // limit(n) at the very end; each dialect renders one of them.
  std::string top(int n) const;
  // "DELETE FROM " of a delete run with DbWrite::DeleteInBatches: on SQL
  // Server "DELETE TOP (kDbDeleteBatch) FROM ".
  std::string deleteFrom() const;
  std::string limit(int n) const;
  // Whether the engine's "=" takes two texts (as the program holds them)
  // for equal: SQL Server ignores trailing blanks, and case where the
  // database's collation does; the embedded engine compares every
  // character. For rows read for many keys at once and matched in memory
  // as a statement's condition would have matched them.
  bool sameText(const std::string& a, const std::string& b) const;
  // The text as sameText sees it: two texts are the same exactly when
  // their keys are equal (for maps of such rows).
  std::string textKey(const std::string& text) const;
};

// A statement text that is a function of the dialect alone: a lambda
// without captures, which reads no state either (only the dialect and
// constants). Such a text is built once per connection.
using SqlText = std::string (*)(const Dialect&);

// How a statement's text is built for a dialect. A lambda without captures
// is taken as an SqlText (built once per connection; debug builds check
// that building it again gives the same text); one with captures is built
// for every execution.
class SqlBuild {
 public:
  SqlBuild() = default;
  template <typename F, typename = typename std::enable_if<
                            !std::is_same<typename std::decay<F>::type, SqlBuild>::value>::type>
  SqlBuild(F f) {  // NOLINT: implicit by design, every call site passes a lambda
    if constexpr (std::is_convertible<F, SqlText>::value) {
      fixed_ = f;
    } else {
      build_ = std::move(f);
    }
  }
  std::string operator()(const Dialect& d) const { return fixed_ ? fixed_(d) : build_(d); }
  explicit operator bool() const { return fixed_ != nullptr || static_cast<bool>(build_); }
  // The text's function when it depends on the dialect alone, else null.
  SqlText fixed() const { return fixed_; }

 private:
  SqlText fixed_ = nullptr;
  std::function<std::string(const Dialect&)> build_;
};

// True for a plain identifier: letters, digits, underscore, not starting
// with a digit, 1 to 40 characters.
bool IsPlainIdentifier(const std::string& name);

// ---- Values and result columns -------------------------------------------
struct DbParam {
  enum Kind { Text, Short, Long, Double } kind;
  std::string text;
  int32_t integer;
  double real;
  bool raw = false;  // text already in the engine's code page (the layer's own)
};
DbParam PText(const std::string& v);
DbParam PShort(int16_t v);
DbParam PLong(int32_t v);
DbParam PDouble(double v);
using DbParams = std::vector<DbParam>;

// A destination of a result column. Destinations are cleared before each
// fetch; a NULL column leaves them cleared (0 or empty text).
struct DbCol {
  enum Kind { Text, Short, Long, Double } kind;
  void* dest;
  size_t width;  // text columns: longest value taken
  bool rtrim;    // text columns: drop trailing blanks and tabs
};
DbCol CText(std::string* dest, size_t width, bool rtrim = false);
DbCol CShort(int16_t* dest);
DbCol CLong(int32_t* dest);
DbCol CDouble(double* dest);
using DbCols = std::vector<DbCol>;

// ---- Connection ----------------------------------------------------------
// Opens the one connection. With the embedded engine it also attaches the
// schema's file and ZTAZENTRAL beside the data source's main file. The
// schema must already be a plain identifier. Returns 0 or -1; on -1 every
// handle it allocated is freed again.
int dbConnect(const std::string& user, const std::string& password,
              const std::string& dsn, const std::string& schema);
const Dialect& dbDialect();
// True while the layer holds an environment or connection handle.
bool dbConnected();
// Closes the connection (if any) and frees its handles; cursors must be
// closed before.
void dbDisconnect();

// ---- Single-row read -----------------------------------------------------
// Runs the statement and fetches once. 0: destinations filled. 100 or -1:
// destinations keep their previous content. A failed statement fills
// g_diag; it writes no log line unless logFailure is set (then the two
// lines). A value that does not fit its destination (a text longer than
// its width, unless only blanks follow; an integer outside 16 or 32 bits)
// is never delivered: it is logged with table, column and the row's
// person number, g_diag holds SQLSTATE 01004 or 22003, and -1 comes back.
int dbSelectOne(const char* op, const SqlBuild& sql, const DbParams& params,
                const DbCols& cols, bool logFailure = false);
// As dbSelectOne, for a read of tables the run never writes (configuration):
// the same text with the same values is answered from memory after its
// first run.
int dbSelectOneCached(const char* op, SqlText sql, const DbParams& params, const DbCols& cols,
                      bool logFailure = false);

// ---- Statements without result -------------------------------------------
enum class DbWrite {
  Logged,            // failure: two error lines, native code returned
  LoggedButDuplicate,// as Logged, but a duplicate (2627) is returned silently
  Silent,            // failure: native code returned, no log line
  Delete,            // failure: -1, no log line (callers log)
  // As Delete, for a statement that may delete many rows and begins with
  // Dialect::deleteFrom(): on SQL Server it deletes kDbDeleteBatch rows a
  // time and runs again while a run took a whole batch, committed between
  // batches (unless a hold is open). 0 when it deleted anything, 100 when
  // nothing matched.
  DeleteInBatches
};
// Rows a batched delete takes per statement on SQL Server.
const int kDbDeleteBatch = 5000;
// Runs an insert, update or delete. 0 done, 100 when it affected no row
// (an update or delete that matched nothing, an INSERT ... SELECT that
// selected nothing), else as the mode says.
int dbExecute(const char* op, const SqlBuild& sql, const DbParams& params,
              DbWrite mode);

// ---- Rows written many per statement ---------------------------------------
// Inserts rows[from ..] with the single-row insert sql ("INSERT INTO <table>
// (<columns>) VALUES (<values>)", each row binding its markers) in as few
// statements as the server allows: many rows in one VALUES list, within
// the servers' limits (T-SQL: 1,000 rows and 2,100 values a statement). A
// statement that fails wrote nothing; its rows are then run one by one, so
// that the row that fails is found and reported as dbExecute(op, sql, row,
// mode) reports it. 0 when every row is in; else that row's status, with
// *failed its index: the rows before it are in, the rows after it were not
// tried. With the fault switch naming op each row runs on its own, so its
// count is one of rows.
int dbInsertRows(const char* op, SqlText sql, const std::vector<DbParams>& rows, size_t from,
                 DbWrite mode, size_t* failed);

// Rows that a layer above holds back, to write them many per statement,
// until a statement could see them: the layer calls flush before any
// statement that names table (a read of the table, a write of it), before
// dbCommit, dbBeginHold, dbEndHold(true) and the commit at the process's
// end, and before the layer's own group commits. flush writes the rows
// (dbInsertRows) and handles their failures as their single writes did
// (logs, stops the run). A rollback (dbEndHold(false), dbRollback, a hold
// open at the process's end) calls drop instead: the rows are not written.
struct DbHeldRows {
  const char* table;  // as statements name it (a whole word of their text)
  void (*flush)();
  void (*drop)();
  bool held = false;  // rows are held (dbHoldRows)
  // An operation whose statements do not flush: the holder answers for the
  // rows they could see itself (nullptr: none).
  const char* answeredBy = nullptr;
};
// Whether rows of the insert op may be held back: not while the fault
// switch names op, so that its count and the moment of the failure stay
// those of single inserts.
bool dbBatching(const char* op);
// Marks rows as held (registered at the first call; the object must live
// as long as the process).
void dbHoldRows(DbHeldRows* rows);
// Writes every held row now.
void dbFlushHeldRows();

// ---- Cursors -------------------------------------------------------------
// One slot per cursor kind; the owning module keeps it as a static object.
// A cursor's rows are read whole when it opens and its statement is closed
// at once, so other statements may run between its fetches while the
// connection never has two active result sets.
struct DbCursor {
  void* handle = nullptr;
  std::string text;  // the open statement, quoted by a failed fetch's error lines
};
// 0 opened; -1 failed (slot left empty). With logFailure the two error
// lines are written on failure. A slot that is still open is closed first.
int dbCursorOpen(DbCursor* cur, const char* op, const SqlBuild& sql,
                 const DbParams& params, bool logFailure = false);
// As dbCursorOpen, for a read of tables the run never writes (see
// dbSelectOneCached).
int dbCursorOpenCached(DbCursor* cur, const char* op, SqlText sql, const DbParams& params,
                       bool logFailure = false);
// Forgets the kept results of configuration reads, for a caller that
// changed configuration behind the run's back (tests between steps).
void dbForgetCachedReads();
// Changes whenever dbForgetCachedReads() runs or the connection is made
// again: a caller that keeps rows of its own read compares it to know when
// to read again.
long dbReadGeneration();

// ---- Cursors read in pages -------------------------------------------------
// A read whose rows grow with the billing (every person's rows) is run one
// page at a time, so memory holds one page whatever the size of the
// billing: the layer reads the next kDbPageKeys distinct values of the key
// column, then the rows of exactly those values, and serves them; the fetch
// that finds the page used up reads the next one. Every statement of the
// read runs under the open's name (error lines, fault switch), and one
// that fails at a fetch makes it a failed fetch. Every page is read whole,
// as a cursor read at once is.
//
// The rows come in the order "key, order", as one statement
//   select from WHERE (where) groupBy ORDER BY key, order
// would deliver them, provided that order is total (a full key), that the
// key column is NOT NULL, and that nothing the caller writes between
// fetches changes rows of the read.
const int kDbPageKeys = 64;
struct DbPagedRead {
  SqlBuild select;   // "SELECT <columns>"
  SqlBuild from;     // " FROM <tables>"
  SqlBuild where;    // conditions without WHERE; their markers follow select's in params
  size_t selectMarkers = 0;  // markers of select (first in params): the key read has none
  SqlBuild groupBy;  // " GROUP BY ..." (the key among its columns) or empty
  std::string key;   // the paging column, first of the order
  std::string order; // what follows key in the ORDER BY; empty when key alone is total
  // The key values are those of every row of `from` when set, instead of
  // those of the rows of `where`: for conditions an index cannot deliver in
  // key order (an IN list over billings), a key read of every row scans
  // the key index once over the whole cursor, where one of `where` would
  // sort all remaining rows for every page. Pages may then come out empty.
  bool keysOfEveryRow = false;
};
// 0 opened (the first page read); -1 failed (slot left empty), with the two
// error lines when logFailure is set. A slot that is still open is closed
// first. dbCursorFetch and dbCursorClose serve it as any cursor.
int dbCursorOpenPaged(DbCursor* cur, const char* op, const DbPagedRead& read,
                      const DbParams& params, bool logFailure = false);
// 0 row delivered; 100 end (destinations untouched); -1 empty slot or
// failure (the slot is freed and emptied); a value that does not fit is
// treated as dbSelectOne says and ends the cursor like a failed fetch.
int dbCursorFetch(DbCursor* cur, const char* op, const DbCols& cols,
                  bool logFailure = false);
// The key values of the page a paged cursor serves now, in key order, as
// texts of the program's code page (a number in decimal), and the page's
// number, which is new for every page any cursor reads: a caller that reads
// rows of its own for the keys of a page (one statement for a page of
// persons instead of one per person) learns from it that the next page has
// begun. 0 with both; -1 for an empty slot or a cursor not read in pages.
int dbCursorPageKeys(const DbCursor* cur, long* page, std::vector<std::string>* keys);
// Frees the slot; an empty slot gives 0.
int dbCursorClose(DbCursor* cur);
// Number of result columns of the open cursor's statement (for a read of
// every column, SELECT *, whose columns are taken by position); -1 for an
// empty slot or a paged read before its first page.
int dbCursorColumnCount(const DbCursor* cur);

// ---- Transactions ----------------------------------------------------------
// Commits the writes so far (they are otherwise committed in groups and
// when the process ends). 0, or -1 with g_diag filled.
int dbCommit();
// Holds the writes that follow in one transaction, for a step whose writes
// must all land or none: group commits and dbCommit() leave it open until
// dbEndHold. What was written before is committed first: 0, or -1 when
// that commit failed (nothing is held then). A process that ends while
// holding, or disconnects, rolls the held writes back.
int dbBeginHold();
// Ends the hold: commit (true) or roll back (false). 0, or -1 with g_diag
// filled; a commit that fails rolls the writes back. Without a hold, 0.
int dbEndHold(bool commit);
// Whether a hold is open.
bool dbHolding();
// Holds every write from here to the end of the connection in one
// transaction that is never committed, for a run whose writes must all go
// again (a preview). The open transaction is rolled back first: 0, or -1
// with g_diag (nothing is held then). From then on group commits, dbCommit
// and dbBeginHold commit nothing (0), dbEndHold(true) rolls back and
// returns -1, dbEndHold(false) and dbRollback roll back and the hold goes
// on for whatever follows; the process's end and a disconnect roll back.
int dbHoldUntilRollback();
// Rolls back whatever the open transaction wrote. 0, or -1 with g_diag.
int dbRollback();

// ---- Locks -------------------------------------------------------------------
// Named locks held for as long as the process keeps its connection (a file
// lock beside the embedded engine's files, a session-owned application lock
// on SQL Server): other processes learn at once that one is held, and a
// holder that dies holds nothing. name is a plain identifier-like text; the
// lock is the schema's.

// How long a statement waits for another connection's lock before it fails
// (LUG_DB_LOCK_WAIT_MS, default 10000), and how long the layer's own lock
// waits are bounded by callers.
int dbLockWaitMillis();
// Takes the lock, waiting up to waitMillis for it. 0 held (also when this
// process holds it already), 100 another process holds it, -1 failure
// (g_diag). A shared lock may be held by several processes at once and
// keeps off only the exclusive one (and that one all shared ones).
int dbTakeLock(const std::string& name, int waitMillis, bool shared = false);
// Releases a lock this process holds; nothing when it holds none.
void dbReleaseLock(const std::string& name);
bool dbHoldsLock(const std::string& name);

// ---- Diagnostics and instrumentation --------------------------------------
// Where the layer's error lines go (the run log); set by the caller, since
// the layer depends on nothing above it. Without a sink nothing is written.
void dbSetLogSink(void (*sink)(const std::string& line));
// Writes "     <op>, ERROR: <native>, <message>" and "     sqlStmt : <text>";
// a failure that was a lock wait running out adds a third line that says
// so.
void dbLogError(const char* op);
// Whether a native code is a lock wait that ran out.
bool dbIsLockWait(int32_t native);
// Number of statements executed so far (for benchmarks).
long dbStatementCount();
// Number of round trips to the server so far: statement executions,
// commits and rollbacks (LUG_DB_ROUND_TRIP_US delays each; see
// test_switches.cc).
long dbRoundTripCount();
// Calls touch before a statement or fetch whenever at least `seconds` have
// passed since the previous call (or since this one); touch may run
// statements itself, which do not call it again. nullptr turns it off.
void dbSetKeepAlive(void (*touch)(), int seconds);

#endif  // LUG_DB_DB_H_
