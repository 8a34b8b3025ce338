// ODBC connection and the statement patterns: single-row read, statement
// without result, cursor, and the common error path. This is the only file
// that calls the driver manager.
//
// Every execution goes through RunStatement(): it renders the statement for
// the connected dialect, refuses a text whose markers do not match the
// bound values, binds the values, counts the statement, optionally appends
// the T-SQL rendering to the file named by LUG_TSQL_LOG (checked offline),
// appends the operation's name to the file named by LUG_DB_TRACE (tests
// learn from it which operations a run executes), and honours the fault
// switch LUG_DB_FAIL=<operation>[:<k>[:<native>|kill]] (the k-th run of that
// operation fails in the driver, default the first, optionally reporting
// the given native code, e.g. -1 to reach the abort path of a write, or
// with "kill" ending the process there as a kill would). The switch also
// names cursor fetches: the k-th fetch of that name fails.
// LUG_DB_WRITES_PER_COMMIT=<n> sets the size of the groups in which writes
// are committed (tests make small billings commit several groups).
//
// Values are never taken cut or wrapped: result sets hold whole texts and
// 64-bit integers, and a value that does not fit its destination (a text
// longer than its width, an integer outside 16 or 32 bits; SQLSTATE 01004,
// 22003) is logged with its table, column and the row's person number, and
// the read or fetch fails with -1, so that the caller's failure path stops
// the run.
#include "db/db.h"

#include <fcntl.h>
#include <sql.h>
#include <sqlext.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/code_page.h"

DiagRecord g_diag;
std::string g_statementText;

namespace {

SQLHENV g_env = SQL_NULL_HENV;
SQLHDBC g_dbc = SQL_NULL_HDBC;
Dialect g_dialect{SqlDialect::TSql, "", {}};
long g_statements = 0;
void (*g_logSink)(const std::string& line) = nullptr;

// SQLite reports a unique-key violation as native 19 with this text.
const char* const kSqliteUnique = "UNIQUE constraint failed";

// Keep-alive: called before a statement once this much time has passed
// since the previous call (the run's guard refreshes its heartbeat).
void (*g_keepAlive)() = nullptr;
int64_t g_keepAliveEvery = 0;  // milliseconds
int64_t g_keepAliveLast = 0;

// Milliseconds of a coarse monotonic clock: enough for an interval of
// seconds, and much cheaper than the precise clock, as it is read before
// every statement and fetch.
int64_t CoarseMillis() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}
bool g_inKeepAlive = false;

void KeepAlive() {
  if (g_keepAlive == nullptr || g_inKeepAlive) return;
  const int64_t now = CoarseMillis();
  if (now - g_keepAliveLast < g_keepAliveEvery) return;
  g_keepAliveLast = now;
  g_inKeepAlive = true;
  g_keepAlive();
  g_inKeepAlive = false;
}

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

// Markers outside quoted literals.
size_t CountMarkers(const std::string& text) {
  size_t n = 0;
  bool quoted = false;
  for (char c : text) {
    if (c == '\'') quoted = !quoted;
    else if (c == '?' && !quoted) n++;
  }
  return n;
}

std::string OneLine(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  return text;
}

// Appends a T-SQL text to the statement log of the check.
void LogTsqlText(const std::string& tsql) {
  static const char* path = getenv("LUG_TSQL_LOG");
  if (path == nullptr || *path == '\0') return;
  std::string text = OneLine(tsql) + "\n";
  FILE* f = fopen(path, "ab");
  if (f == nullptr) return;
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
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
  static std::string last;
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

void FreeStmt(SQLHSTMT st) {
  if (st != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, st);
}

// Statement kind from its first word: a write that affects no row gives 100
// on every engine.
bool StartsWith(const std::string& text, const char* word) {
  size_t i = text.find_first_not_of(' ');
  return i != std::string::npos && text.compare(i, strlen(word), word) == 0;
}

bool IsWrite(const std::string& text) {
  return StartsWith(text, "UPDATE") || StartsWith(text, "DELETE") || StartsWith(text, "INSERT");
}

// A single-row insert: it writes its one row or fails.
bool SingleRowInsert(const std::string& text) {
  return StartsWith(text, "INSERT") && text.find(" VALUES (") != std::string::npos &&
         text.find("SELECT") == std::string::npos;
}

// The embedded engine's driver keeps a prepared statement only for queries:
// it prepares every insert, update and delete anew on each execution, which
// costs more than the write itself. A write that starts with a common table
// expression counts as a query there and stays prepared. Single-row inserts
// take this form, and so do updates and deletes (the writes repeated per
// record), whose count the engine is asked for afterwards (LastChanges), as
// the driver gives none for a query. No RETURNING clause: the engine runs a
// statement with one inside a statement journal, which copies every page
// the write touches that the open transaction already changed.
bool KeptWrite(const std::string& text) {
  if (g_dialect.kind != SqlDialect::Sqlite) return false;
  return SingleRowInsert(text) || StartsWith(text, "UPDATE") || StartsWith(text, "DELETE");
}

std::string KeptText(const std::string& text) {
  if (!KeptWrite(text)) return text;
  return "WITH lug_kept AS (SELECT 1) " + text;
}

// The embedded engine stores dates as yyyy-mm-dd texts, so a bound
// yyyy.mm.dd value is turned into one in SQL (Dialect::toDate, dayBetween).
// The prepared text binds such a marker as the converted value instead:
// the engine would call the function on every execution, and the
// statements repeated per record carry several. (Error lines quote the
// text with the call.) The call is replace(?, '.', '-'); *iso gets, per
// marker, whether its value is bound converted.
std::string WithIsoDates(const std::string& text, std::vector<bool>* iso) {
  iso->clear();
  if (g_dialect.kind != SqlDialect::Sqlite) return text;
  const std::string head = "replace(";
  const std::string tail = ", '.', '-')";
  std::string out;
  out.reserve(text.size());
  bool quoted = false;
  for (size_t i = 0; i < text.size(); i++) {
    const char c = text[i];
    if (c == '\'') {
      quoted = !quoted;
    } else if (c == '?' && !quoted) {
      const bool call = out.size() >= head.size() &&
                        out.compare(out.size() - head.size(), head.size(), head) == 0 &&
                        text.compare(i + 1, tail.size(), tail) == 0;
      iso->push_back(call);
      if (call) {
        out.resize(out.size() - head.size());
        out += '?';
        i += tail.size();
        continue;
      }
    }
    out += c;
  }
  return out;
}

// What the layer needs to know of a text to run it; taken once per text of
// the dialect alone, so the statements repeated per record scan nothing.
struct TextKind {
  size_t markers = 0;
  bool write = false;            // an insert, update or delete
  bool kept = false;             // a write kept prepared (see KeptWrite)
  bool singleRowInsert = false;
};

TextKind KindOfText(const std::string& text) {
  TextKind k;
  k.markers = CountMarkers(text);
  k.write = IsWrite(text);
  k.kept = KeptWrite(text);
  k.singleRowInsert = SingleRowInsert(text);
  return k;
}

// A result column that is the day of a date column in style 102
// (Dialect::date102 of a column, replace(substr(col, 1, 10), '-', '.') on
// the embedded engine) is read as the column itself and put into the style
// as it is read: the engine would call two functions for every row. Only
// items of a plain select list qualify; where the style decides which rows
// come (DISTINCT, grouping, a union) the text stays as it is. *days gets,
// per result column, whether it is read so.
bool IsColumnName(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!(isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.')) return false;
  return true;
}

std::string WithDayColumns(const std::string& text, std::vector<bool>* days) {
  days->clear();
  const std::string select = "SELECT ";
  if (g_dialect.kind != SqlDialect::Sqlite || text.compare(0, select.size(), select) != 0 ||
      text.compare(select.size(), 9, "DISTINCT ") == 0)
    return text;
  for (const char* word : {" GROUP BY ", " UNION ", " INTERSECT ", " EXCEPT "})
    if (text.find(word) != std::string::npos) return text;
  const std::string head = "replace(substr(";
  const std::string tail = ", 1, 10), '-', '.')";
  std::string out = select;
  std::vector<bool> found;
  size_t item = select.size();
  int depth = 0;
  bool quoted = false;
  for (size_t i = item; i <= text.size(); i++) {
    const bool end = i == text.size() || (!quoted && depth == 0 && text.compare(i, 6, " FROM ") == 0);
    if (end || (!quoted && depth == 0 && text[i] == ',')) {
      const size_t lead = std::min(text.find_first_not_of(' ', item), i);
      const std::string piece = text.substr(lead, i - lead);
      const bool day = piece.size() > head.size() + tail.size() &&
                       piece.compare(0, head.size(), head) == 0 &&
                       piece.compare(piece.size() - tail.size(), tail.size(), tail) == 0 &&
                       IsColumnName(piece.substr(head.size(), piece.size() - head.size() -
                                                                  tail.size()));
      out += text.substr(item, lead - item);
      out += day ? piece.substr(head.size(), piece.size() - head.size() - tail.size()) : piece;
      found.push_back(day);
      if (end) {
        out += text.substr(i);
        break;
      }
      out += ',';
      item = i + 1;
      continue;
    }
    const char c = text[i];
    if (c == '\'') quoted = !quoted;
    else if (!quoted && c == '(') depth++;
    else if (!quoted && c == ')') depth--;
  }
  bool any = false;
  for (bool d : found) any = any || d;
  if (!any) return text;
  *days = std::move(found);
  return out;
}

// ---- Texts that depend on the dialect alone ----------------------------------
// Built once per connection (see SqlText), with their kind and, once
// prepared, their handle: preparedGen tells whether the handle is still the
// one of g_prepared (any handle given up there changes g_preparedGen).
struct CachedStatement {
  std::string text;
  TextKind kind;
  SQLHSTMT st = SQL_NULL_HSTMT;
  long preparedGen = -1;
};
std::unordered_map<SqlText, CachedStatement> g_cachedTexts;
long g_preparedGen = 0;

CachedStatement& CachedFor(SqlText sql) {
  auto it = g_cachedTexts.find(sql);
  if (it == g_cachedTexts.end()) {
    CachedStatement c;
    c.text = sql(g_dialect);
    c.kind = KindOfText(c.text);
    it = g_cachedTexts.emplace(sql, std::move(c)).first;
  }
  return it->second;
}

const std::string& CachedText(SqlText sql) { return CachedFor(sql).text; }

// ---- Prepared statements ---------------------------------------------------
// Each distinct statement text is prepared once per connection and executed
// again with new bindings. The run has a few dozen texts; a text built from
// data would only refill the cache, which is then dropped as a whole.
const size_t kMaxPrepared = 512;
std::unordered_map<std::string, SQLHSTMT> g_prepared;
// Table and column of each result column, for the line that refuses a
// value that does not fit; taken once per prepared handle.
struct ColumnNames {
  std::vector<std::string> table, column;
};
std::unordered_map<SQLHSTMT, std::shared_ptr<const ColumnNames>> g_columnNames;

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
std::unordered_map<SQLHSTMT, HandleState> g_handles;

// Result columns are bound to buffers when the driver still hands out a
// bound column's whole value on request (SQL_GD_BOUND): a fetch then
// fills every column in one call, and only a text longer than its buffer
// is asked for again. Otherwise every value is asked for on its own.
bool g_bindResults = false;
const size_t kBoundText = 256;

void DropPrepared() {
  for (auto& entry : g_prepared) FreeStmt(entry.second);
  g_prepared.clear();
  g_preparedGen++;
  g_columnNames.clear();
  g_handles.clear();
}

// Binds the values to st through the buffers in *bound, which must live
// until st has run. Kept buffers are filled again and a marker is bound
// again only when its kind changes or a text outgrows its buffer. Texts
// are bound in the engine's code page.
SQLRETURN BindValues(SQLHSTMT st, const DbParams& params, std::vector<BoundParam>* bound,
                     const std::vector<bool>& isoDates = {}) {
  if (bound->size() != params.size()) {
    SQLFreeStmt(st, SQL_RESET_PARAMS);
    bound->assign(params.size(), BoundParam());
  }
  for (size_t i = 0; i < params.size(); i++) {
    const DbParam& p = params[i];
    BoundParam& b = (*bound)[i];
    bool rebind = !b.bound || b.kind != p.kind;
    b.kind = p.kind;
    b.ind = 0;
    SQLSMALLINT cType = SQL_C_CHAR, sqlType = SQL_VARCHAR;
    SQLULEN size = 0;
    SQLPOINTER buf = nullptr;
    SQLLEN bufLen = 0;
    switch (p.kind) {
      case DbParam::Text: {
        const bool utf8 = g_dialect.kind == SqlDialect::Sqlite && !p.raw && !IsAscii(p.text);
        const bool iso = i < isoDates.size() && isoDates[i];
        std::string converted;
        if (utf8) converted = Cp1252ToUtf8(p.text);
        else if (iso) converted = p.text;
        if (iso) std::replace(converted.begin(), converted.end(), '.', '-');
        const std::string& t = utf8 || iso ? converted : p.text;
        if (t.size() + 1 > b.text.size()) {
          b.text.assign(std::max<size_t>(64, 2 * (t.size() + 1)), '\0');
          rebind = true;
        }
        memcpy(b.text.data(), t.data(), t.size());
        b.text[t.size()] = '\0';
        b.ind = static_cast<SQLLEN>(t.size());
        size = b.text.size() - 1;
        buf = b.text.data();
        bufLen = static_cast<SQLLEN>(b.text.size());
        break;
      }
      case DbParam::Short:
        b.shortValue = static_cast<SQLSMALLINT>(p.integer);
        cType = SQL_C_SSHORT, sqlType = SQL_SMALLINT, buf = &b.shortValue;
        break;
      case DbParam::Long:
        b.longValue = static_cast<SQLINTEGER>(p.integer);
        cType = SQL_C_SLONG, sqlType = SQL_INTEGER, buf = &b.longValue;
        break;
      case DbParam::Double:
        b.realValue = p.real;
        cType = SQL_C_DOUBLE, sqlType = SQL_DOUBLE, buf = &b.realValue;
        break;
    }
    if (rebind &&
        SQLBindParameter(st, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, cType, sqlType,
                         size, 0, buf, bufLen, &b.ind) == SQL_ERROR) {
      b.bound = false;
      return SQL_ERROR;
    }
    b.bound = true;
  }
  return SQL_SUCCESS;
}

// The prepared handle of text (prepared now when new); SQL_NULL_HSTMT with
// g_diag filled when allocation or preparation fails.
SQLHSTMT PreparedFor(const std::string& text) {
  auto it = g_prepared.find(text);
  if (it != g_prepared.end()) return it->second;
  if (g_prepared.size() >= kMaxPrepared) DropPrepared();
  SQLHSTMT st = SQL_NULL_HSTMT;
  if (SQLAllocHandle(SQL_HANDLE_STMT, g_dbc, &st) == SQL_ERROR) {
    ClearDiag();
    return SQL_NULL_HSTMT;
  }
  std::vector<bool> iso, days;
  const std::string prepared = KeptText(WithDayColumns(WithIsoDates(text, &iso), &days));
  SQLRETURN rc = SQLPrepare(st, reinterpret_cast<SQLCHAR*>(const_cast<char*>(prepared.c_str())),
                            SQL_NTS);
  if (rc == SQL_ERROR) {
    FillDiag(SQL_HANDLE_STMT, st);
    FreeStmt(st);
    return SQL_NULL_HSTMT;
  }
  g_prepared.emplace(text, st);
  g_handles[st].isoDates = std::move(iso);
  g_handles[st].dayColumns = std::move(days);
  return st;
}

// Forgets a prepared handle after a failure, so a later run prepares afresh.
void DiscardPrepared(const std::string& text) {
  auto it = g_prepared.find(text);
  if (it == g_prepared.end()) return;
  g_columnNames.erase(it->second);
  g_handles.erase(it->second);
  FreeStmt(it->second);
  g_prepared.erase(it);
  g_preparedGen++;
}

// Rows that the engine's last insert, update or delete changed, for a kept
// write (see KeptWrite). One more execution, of a kept query; the text of
// the write stays the one the error lines quote. 0 with *rows, or -1 with
// g_diag filled.
// (A plain constant: the steps at the process's exit write too, after
// function-local objects made during the run are gone.)
const char* const kChangesText = "SELECT changes()";

// A one-value read of the layer's own (an engine counter); not counted
// among the program's statements.
int ReadCounter(const std::string& text, int64_t* value) {
  SQLHSTMT st = PreparedFor(text);
  if (st == SQL_NULL_HSTMT) return DB_FAIL;
  SQLBIGINT n = 0;
  SQLLEN ind = 0;
  SQLRETURN rc = SQLExecute(st);
  if (rc != SQL_ERROR) rc = SQLFetch(st);
  if (rc != SQL_ERROR && rc != SQL_NO_DATA) rc = SQLGetData(st, 1, SQL_C_SBIGINT, &n, 0, &ind);
  if (rc == SQL_ERROR || rc == SQL_NO_DATA || ind == SQL_NULL_DATA) {
    if (rc == SQL_ERROR) FillDiag(SQL_HANDLE_STMT, st);
    else SetDiagText(("the engine gave no value for " + text).c_str());
    DiscardPrepared(text);
    return DB_FAIL;
  }
  SQLFreeStmt(st, SQL_CLOSE);
  *value = static_cast<int64_t>(n);
  return DB_OK;
}

int LastChanges(SQLLEN* rows) {
  const std::string text = kChangesText;
  SQLHSTMT st = PreparedFor(text);
  if (st == SQL_NULL_HSTMT) return DB_FAIL;
  g_statements++;
  SQLBIGINT n = 0;
  SQLLEN ind = 0;
  SQLRETURN rc = SQLExecute(st);
  if (rc != SQL_ERROR) rc = SQLFetch(st);
  if (rc != SQL_ERROR && rc != SQL_NO_DATA) rc = SQLGetData(st, 1, SQL_C_SBIGINT, &n, 0, &ind);
  if (rc == SQL_ERROR || rc == SQL_NO_DATA || ind == SQL_NULL_DATA) {
    if (rc == SQL_ERROR) FillDiag(SQL_HANDLE_STMT, st);
    else SetDiagText("the engine gave no count of changed rows");
    DiscardPrepared(text);
    return DB_FAIL;
  }
  SQLFreeStmt(st, SQL_CLOSE);
  *rows = static_cast<SQLLEN>(n);
  return DB_OK;
}

// ---- One statement at a time -----------------------------------------------
// Every result set is read to its end (or closed) before the pattern that
// ran it returns, so no statement ever runs while another still has unread
// results: the program needs no driver support for several active result
// sets on one connection. g_pending marks a handle whose results are not yet
// consumed; RunStatement refuses to run anything while it is set.
SQLHSTMT g_pending = SQL_NULL_HSTMT;

// Ends the use of a statement handle: closes its result set; the prepared
// handle and its bound buffers stay for the next execution.
void Release(SQLHSTMT st) {
  if (st == SQL_NULL_HSTMT) return;
  SQLFreeStmt(st, SQL_CLOSE);
  if (g_pending == st) g_pending = SQL_NULL_HSTMT;
}

// ---- Grouped writes ----------------------------------------------------------
// The connection runs without autocommit; writes are committed in groups of
// g_writesPerCommit, at every explicit dbCommit() and when the process ends
// (normal end, abort with its run status, the exporters' fatal exits all
// end through exit()). A commit happens only between statements, never
// while a result set is open, whatever the driver does with cursors at
// commit (SQL_CURSOR_COMMIT_BEHAVIOR). Groups stay small on the production
// server, where the product's other users wait on the rows a transaction
// holds; the embedded engine writes every page a group changed at its
// commit, so there larger groups write each page fewer times. A killed run
// loses at most its last group; the next run of the billing deletes and
// rewrites its rows anyway.
int g_writesPerCommit = 200;
int g_uncommitted = 0;
bool g_manualCommit = false;
// A held transaction (dbBeginHold): no group commit and no dbCommit() ends
// it, only dbEndHold; a process that ends while holding rolls it back.
bool g_held = false;
// Whether the open transaction has written anything.
bool g_txnWrites = false;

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
const int kLockStretchMillis = 200;
const int kYieldMillis = 50;
const int kIdleYieldMillis = 2;
int64_t g_stretchStart = 0;  // CoarseMillis of the stretch's first write; 0: none open
int64_t g_dataVersion = -1;  // the schema's data_version when last read; -1: unknown
int64_t g_othersWrote = 0;   // CoarseMillis when another connection's commit was last seen
const int kOthersMillis = 2000;  // pauses stay long this long after one
const int kFirstMillis = 500;    // and in the connection's first half second

// The named locks the process holds (see dbTakeLock).
struct HeldLock {
  std::string name;
  int fd = -1;  // embedded engine
};
std::vector<HeldLock> g_locks;

// Ends the open transaction: commit or roll back. 0, or -1 with g_diag.
int EndTran(SQLSMALLINT how);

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
  EndTran(SQL_COMMIT);
  g_dataVersion = version;
  bool others = now - g_othersWrote < kOthersMillis;
  SleepMillis(others ? kYieldMillis : kIdleYieldMillis);
}

int EndTran(SQLSMALLINT how) {
  if (g_dbc == SQL_NULL_HDBC || !g_manualCommit) return DB_OK;
  g_uncommitted = 0;
  g_txnWrites = false;
  SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, g_dbc, how);
  if (rc == SQL_ERROR) {
    FillDiag(SQL_HANDLE_DBC, g_dbc);
    g_statementText = how == SQL_COMMIT ? "COMMIT" : "ROLLBACK";
    return DB_FAIL;
  }
  return DB_OK;
}

int Commit() {
  if (g_dbc == SQL_NULL_HDBC || !g_manualCommit || g_held) return DB_OK;
  if (g_pending != SQL_NULL_HSTMT) return DB_OK;  // not between statements
  return EndTran(SQL_COMMIT);
}

// A transaction still held when the process ends never completed: its
// writes go.
void CommitAtExit() {
  if (g_held) {
    g_held = false;
    EndTran(SQL_ROLLBACK);
    return;
  }
  if (Commit() != DB_OK) dbLogError("dbCommit");
}

// One execution: its ODBC result and the handle it ran on.
struct Exec {
  SQLRETURN rc = SQL_ERROR;
  SQLHSTMT st = SQL_NULL_HSTMT;  // SQL_NULL_HSTMT when no handle could be had
  bool refused = false;          // the layer refused the statement itself
  bool own = false;              // a one-off handle (injected fault), not prepared
  bool unprepared = false;       // the driver refused to prepare the text (g_diag)
  TextKind kind;                 // of the text it ran
};

// Renders, checks, binds and executes the prepared handle of the text. On
// SQL_ERROR g_diag is filled (from the handle, or with the layer's own
// reason). The caller ends every execution with Finish().
Exec RunStatement(const char* op, const SqlBuild& sql, const DbParams& params) {
  Exec x;
  if (g_dbc == SQL_NULL_HDBC) {
    SetDiagText("no connection");
    x.refused = true;
    return x;
  }
  KeepAlive();
  CachedStatement* cached = nullptr;
  if (sql.fixed() != nullptr) {
    cached = &CachedFor(sql.fixed());
    g_statementText = cached->text;
    x.kind = cached->kind;
#ifndef NDEBUG
    // A text taken as depending on the dialect alone must not depend on
    // anything else.
    if (sql(g_dialect) != g_statementText) {
      fprintf(stderr, "%s: statement text changed between executions\n", op);
      abort();
    }
#endif
  } else {
    g_statementText = sql(g_dialect);
    x.kind = KindOfText(g_statementText);
  }
  if (x.kind.markers != params.size()) {
    char msg[200];
    snprintf(msg, sizeof msg,
             "statement has %zu parameter markers but %zu bound values",
             x.kind.markers, params.size());
    SetDiagText(msg);
    x.refused = true;
    return x;
  }
  if (g_pending != SQL_NULL_HSTMT) {
    SetDiagText("another statement still has unread results");
    x.refused = true;
    return x;
  }
  // Embedded engine: a transaction whose first statements were reads holds
  // their snapshot, and once another connection has committed, that
  // transaction can never become a write (waiting does not help). So a
  // write group begins as a write: the reads before its first write are
  // ended first. Nothing is lost, they wrote nothing.
  if (x.kind.write && !g_txnWrites && g_manualCommit && g_dialect.kind == SqlDialect::Sqlite)
    EndTran(SQL_COMMIT);
  // A stretch that has held the write lock long enough ends before the
  // next statement, read or write (see kLockStretchMillis); a held
  // transaction keeps it. A failed commit fails the statement.
  if (g_stretchStart != 0 && !g_held && g_manualCommit &&
      CoarseMillis() - g_stretchStart >= kLockStretchMillis) {
    if (Commit() != DB_OK) {
      x.refused = true;
      return x;
    }
    YieldWriteLock();
  }
  g_statements++;
  LogTsql(sql);
  TraceOperation(op);
  // An injected fault runs a statement the driver must refuse, on a handle
  // of its own, so the error path is the real one.
  long native = 0;
  if (InjectFault(op, &native)) {
    if (SQLAllocHandle(SQL_HANDLE_STMT, g_dbc, &x.st) == SQL_ERROR) {
      x.st = SQL_NULL_HSTMT;
      ClearDiag();
      return x;
    }
    x.own = true;
    const char* bad = "SELECT injected_fault FROM injected_fault_table";
    x.rc = SQLExecDirect(x.st, reinterpret_cast<SQLCHAR*>(const_cast<char*>(bad)), SQL_NTS);
    if (x.rc == SQL_ERROR) FillDiag(SQL_HANDLE_STMT, x.st);
    if (native != 0) g_diag.native = static_cast<int32_t>(native);
    return x;
  }
  if (cached != nullptr && cached->preparedGen == g_preparedGen) {
    x.st = cached->st;
  } else {
    x.st = PreparedFor(g_statementText);
    if (cached != nullptr && x.st != SQL_NULL_HSTMT) {
      cached->st = x.st;
      cached->preparedGen = g_preparedGen;
    }
  }
  if (x.st == SQL_NULL_HSTMT) {
    x.unprepared = g_diag.sqlstate[0] != '\0';
    return x;
  }
  HandleState& hs = g_handles[x.st];
  if (BindValues(x.st, params, &hs.params, hs.isoDates) == SQL_ERROR) {
    FillDiag(SQL_HANDLE_STMT, x.st);
    return x;
  }
  x.rc = SQLExecute(x.st);
  if (x.rc == SQL_ERROR) {
    FillDiag(SQL_HANDLE_STMT, x.st);
  } else {
    g_pending = x.st;
  }
  return x;
}

// Ends an execution. A prepared handle whose execution failed is given up,
// so no half state of it reaches the next execution of the same text.
void Finish(const Exec& x, bool failed) {
  if (x.st == SQL_NULL_HSTMT) return;
  if (x.own) {
    if (g_pending == x.st) g_pending = SQL_NULL_HSTMT;
    FreeStmt(x.st);
  } else if (failed) {
    if (g_pending == x.st) g_pending = SQL_NULL_HSTMT;
    DiscardPrepared(g_statementText);
  } else {
    Release(x.st);
  }
}

// ---- Result sets ---------------------------------------------------------------
// A result set is read whole when its statement runs and then served row by
// row from memory: the cursor's statement is closed before the caller runs
// its next statement. Values are kept as the engine delivered them (whole
// numbers exactly, floating point as double, everything else as text in the
// system's code page) and converted to the destination's kind per fetch.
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

void Pack(const Value& v, std::string* row) {
  *row += static_cast<char>(v.kind);
  if (v.kind == Value::Int) {
    row->append(reinterpret_cast<const char*>(&v.i), sizeof v.i);
  } else if (v.kind == Value::Real) {
    row->append(reinterpret_cast<const char*>(&v.d), sizeof v.d);
  } else if (v.kind == Value::Text) {
    uint32_t n = static_cast<uint32_t>(v.size);
    row->append(reinterpret_cast<const char*>(&n), sizeof n);
    row->append(v.text, v.size);
  }
}

// Unpacks a row into *values, reusing its elements; texts stay in the row,
// so serving a row copies each text once, into its destination.
void UnpackInto(const std::string& row, std::vector<Value>* values) {
  size_t pos = 0, k = 0;
  while (pos < row.size()) {
    if (k == values->size()) values->emplace_back();
    Value& v = (*values)[k++];
    v.kind = static_cast<Value::Kind>(row[pos++]);
    if (v.kind == Value::Int) {
      memcpy(&v.i, row.data() + pos, sizeof v.i);
      pos += sizeof v.i;
    } else if (v.kind == Value::Real) {
      memcpy(&v.d, row.data() + pos, sizeof v.d);
      pos += sizeof v.d;
    } else if (v.kind == Value::Text) {
      uint32_t n = 0;
      memcpy(&n, row.data() + pos, sizeof n);
      pos += sizeof n;
      v.text = row.data() + pos;
      v.size = n;
      pos += n;
    }
  }
  values->resize(k);
}

std::vector<Value> Unpack(const std::string& row) {
  std::vector<Value> values;
  UnpackInto(row, &values);
  return values;
}

// The row being served: destinations are filled from here.
std::vector<Value> g_row;

// A column attribute as text; empty when the driver has none.
std::string ColumnText(SQLHSTMT st, SQLUSMALLINT no, SQLUSMALLINT field) {
  char buf[256] = {0};
  SQLSMALLINT len = 0;
  if (!SQL_SUCCEEDED(SQLColAttribute(st, no, field, buf, sizeof buf - 1, &len, nullptr)))
    return std::string();
  return buf;
}

std::shared_ptr<const ColumnNames> DescribeNames(SQLHSTMT st, SQLSMALLINT ncols) {
  auto names = std::make_shared<ColumnNames>();
  for (SQLSMALLINT c = 0; c < ncols; c++) {
    SQLUSMALLINT no = static_cast<SQLUSMALLINT>(c + 1);
    std::string table = ColumnText(st, no, SQL_DESC_BASE_TABLE_NAME);
    if (table.empty()) table = ColumnText(st, no, SQL_DESC_TABLE_NAME);
    std::string column = ColumnText(st, no, SQL_DESC_BASE_COLUMN_NAME);
    if (column.empty()) column = ColumnText(st, no, SQL_DESC_NAME);
    if (column.empty()) column = std::to_string(c + 1);
    names->table.push_back(table.empty() ? "-" : table);
    names->column.push_back(column);
  }
  return names;
}

// How a column of the result is read.
Value::Kind KindOf(SQLSMALLINT type) {
  switch (type) {
    case SQL_SMALLINT: case SQL_INTEGER: case SQL_TINYINT: case SQL_BIGINT: case SQL_BIT:
      return Value::Int;
    case SQL_DOUBLE: case SQL_FLOAT: case SQL_REAL: case SQL_NUMERIC: case SQL_DECIMAL:
      return Value::Real;
    default:
      return Value::Text;
  }
}

// Binds the result columns of st to hs->columns, for hs->kinds (again only
// when the kinds changed); false, with nothing bound, when the driver
// refuses a binding.
bool BindColumns(SQLHSTMT st, HandleState* hs) {
  if (hs->boundKinds == hs->kinds) return true;
  SQLFreeStmt(st, SQL_UNBIND);
  hs->boundKinds.clear();
  hs->columns.assign(hs->kinds.size(), BoundColumn());
  for (size_t c = 0; c < hs->kinds.size(); c++) {
    BoundColumn& b = hs->columns[c];
    const SQLUSMALLINT no = static_cast<SQLUSMALLINT>(c + 1);
    SQLRETURN rc;
    switch (static_cast<Value::Kind>(hs->kinds[c])) {
      case Value::Int:
        rc = SQLBindCol(st, no, SQL_C_SBIGINT, &b.whole, 0, &b.ind);
        break;
      case Value::Real:
        rc = SQLBindCol(st, no, SQL_C_DOUBLE, &b.real, 0, &b.ind);
        break;
      default:
        b.text.assign(kBoundText, '\0');
        rc = SQLBindCol(st, no, SQL_C_CHAR, b.text.data(), static_cast<SQLLEN>(b.text.size()),
                        &b.ind);
        break;
    }
    if (!SQL_SUCCEEDED(rc)) {
      SQLFreeStmt(st, SQL_UNBIND);
      hs->columns.clear();
      return false;
    }
  }
  hs->boundKinds = hs->kinds;
  return true;
}

// Reads every remaining row of the executed statement st into *rs (at most
// maxRows rows when maxRows > 0; the rest is discarded). Texts are
// converted to the system's code page unless raw is set. Returns 0, or -1
// with g_diag filled.
int ReadAll(SQLHSTMT st, ResultSet* rs, size_t maxRows, bool raw) {
  SQLSMALLINT ncols = 0;
  if (SQLNumResultCols(st, &ncols) == SQL_ERROR) {
    FillDiag(SQL_HANDLE_STMT, st);
    return DB_FAIL;
  }
  auto named = g_columnNames.find(st);
  if (named == g_columnNames.end())
    named = g_columnNames.emplace(st, DescribeNames(st, ncols)).first;
  rs->names = named->second;
  // The driver may take the type of a computed column from the first row
  // an execution gives, so the kinds are final only once rows came.
  HandleState& hs = g_handles[st];
  if (!hs.kindsFinal || hs.kinds.size() != static_cast<size_t>(ncols)) {
    hs.kinds.assign(static_cast<size_t>(ncols), Value::Text);
    for (SQLSMALLINT c = 0; c < ncols; c++) {
      SQLSMALLINT type = 0, decimals = 0, nullable = 0, nameLen = 0;
      SQLULEN size = 0;
      SQLCHAR name[8];
      if (SQL_SUCCEEDED(SQLDescribeCol(st, static_cast<SQLUSMALLINT>(c + 1), name, sizeof name,
                                       &nameLen, &type, &size, &decimals, &nullable)))
        hs.kinds[static_cast<size_t>(c)] = KindOf(type);
    }
    for (size_t c = 0; c < hs.dayColumns.size() && c < hs.kinds.size(); c++)
      if (hs.dayColumns[c]) hs.kinds[c] = Value::Text;
  }
  const std::vector<char>& kinds = hs.kinds;
  const bool bound = g_bindResults && BindColumns(st, &hs);
  const bool utf8 = g_dialect.kind == SqlDialect::Sqlite && !raw;
  for (;;) {
    if (maxRows > 0 && rs->rows.size() >= maxRows) return DB_OK;
    SQLRETURN rc = SQLFetch(st);
    if (rc == SQL_NO_DATA) return DB_OK;
    if (rc == SQL_ERROR || rc == SQL_INVALID_HANDLE) {
      FillDiag(SQL_HANDLE_STMT, st);
      return DB_FAIL;
    }
    hs.kindsFinal = true;
    // Values are packed straight into the row (see Pack), which is sized
    // for a row like the one before.
    std::string row;
    row.reserve(hs.rowBytes);
    for (SQLSMALLINT c = 0; c < ncols; c++) {
      SQLUSMALLINT no = static_cast<SQLUSMALLINT>(c + 1);
      SQLLEN ind = 0;
      SQLRETURN g = SQL_SUCCESS;
      const size_t at = row.size();
      const BoundColumn* b = bound ? &hs.columns[static_cast<size_t>(c)] : nullptr;
      switch (static_cast<Value::Kind>(kinds[static_cast<size_t>(c)])) {
        case Value::Int: {
          SQLBIGINT x = 0;
          if (b != nullptr) {
            x = b->whole;
            ind = b->ind;
          } else {
            g = SQLGetData(st, no, SQL_C_SBIGINT, &x, 0, &ind);
          }
          const int64_t i = x;
          row += static_cast<char>(Value::Int);
          row.append(reinterpret_cast<const char*>(&i), sizeof i);
          break;
        }
        case Value::Real: {
          double x = 0;
          if (b != nullptr) {
            x = b->real;
            ind = b->ind;
          } else {
            g = SQLGetData(st, no, SQL_C_DOUBLE, &x, 0, &ind);
          }
          row += static_cast<char>(Value::Real);
          row.append(reinterpret_cast<const char*>(&x), sizeof x);
          break;
        }
        default: {
          row += static_cast<char>(Value::Text);
          row.append(sizeof(uint32_t), '\0');
          const size_t text = row.size();
          const bool whole = b != nullptr && b->ind != SQL_NO_TOTAL &&
                             b->ind < static_cast<SQLLEN>(b->text.size());
          if (whole) {
            ind = b->ind;
            if (ind != SQL_NULL_DATA) row.append(b->text.data(), static_cast<size_t>(ind));
          }
          // Unbound, or longer than its buffer: asked for from its start.
          // Long texts come in pieces; each piece but the last fills the buffer.
          char buf[512];
          for (; !whole;) {
            g = SQLGetData(st, no, SQL_C_CHAR, buf, sizeof buf, &ind);
            if (g == SQL_NO_DATA) { g = SQL_SUCCESS; break; }
            if (!SQL_SUCCEEDED(g) || ind == SQL_NULL_DATA) break;
            size_t got = (ind == SQL_NO_TOTAL || ind >= static_cast<SQLLEN>(sizeof buf))
                             ? sizeof buf - 1
                             : static_cast<size_t>(ind);
            row.append(buf, got);
            if (g == SQL_SUCCESS) break;
          }
          if (utf8 && !IsAscii(row.data() + text, row.size() - text))
            row.replace(text, std::string::npos, Utf8ToCp1252(row.substr(text), true));
          if (static_cast<size_t>(c) < hs.dayColumns.size() && hs.dayColumns[c] &&
              ind != SQL_NULL_DATA) {
            // The day in style 102: the first ten characters, with dots.
            if (row.size() - text > 10) row.resize(text + 10);
            std::replace(row.begin() + static_cast<std::ptrdiff_t>(text), row.end(), '-', '.');
          }
          uint32_t n = static_cast<uint32_t>(row.size() - text);
          memcpy(&row[text - sizeof n], &n, sizeof n);
          break;
        }
      }
      if (g == SQL_ERROR) {
        FillDiag(SQL_HANDLE_STMT, st);
        return DB_FAIL;
      }
      if (ind == SQL_NULL_DATA) {
        row.resize(at);
        Pack(Value(), &row);
      }
    }
    hs.rowBytes = row.size();
    rs->rows.push_back(std::move(row));
  }
}

// The text a value gives a text destination, before the width is applied.
std::string AsText(const Value& v) {
  if (v.kind == Value::Text) return v.str();
  if (v.kind == Value::Int) return std::to_string(v.i);
  if (v.kind == Value::Real) {
    char buf[40];
    snprintf(buf, sizeof buf, "%.15g", v.d);
    return buf;
  }
  return std::string();
}

// The whole number a value gives an integer destination (fractions cut
// toward zero); false when it lies outside 64 bits.
bool AsWhole(const Value& v, int64_t* out) {
  *out = 0;
  if (v.kind == Value::Int) {
    *out = v.i;
  } else if (v.kind == Value::Real || v.kind == Value::Text) {
    double d = v.kind == Value::Real ? v.d : strtod(v.str().c_str(), nullptr);
    if (!(d > -9.2e18 && d < 9.2e18)) return false;
    *out = static_cast<int64_t>(d);
  }
  return true;
}

// A text fits when it is no longer than its field, or only blanks (the
// padding of a wider fixed-width column) lie beyond; an integer when it is
// within the destination's 16 or 32 bits.
bool Fits(const Value& v, const DbCol& col) {
  if (v.kind == Value::Null) return true;
  switch (col.kind) {
    case DbCol::Text: {
      if (v.kind != Value::Text) {
        const std::string t = AsText(v);
        return t.size() <= col.width || t.find_first_not_of(' ', col.width) == std::string::npos;
      }
      for (size_t k = col.width; k < v.size; k++)
        if (v.text[k] != ' ') return false;
      return true;
    }
    case DbCol::Short:
    case DbCol::Long: {
      int64_t x = 0;
      if (!AsWhole(v, &x)) return false;
      if (col.kind == DbCol::Short)
        return x >= std::numeric_limits<int16_t>::min() && x <= std::numeric_limits<int16_t>::max();
      return x >= std::numeric_limits<int32_t>::min() && x <= std::numeric_limits<int32_t>::max();
    }
    case DbCol::Double:
      return true;
  }
  return true;
}

bool EndsWithPnr(const std::string& name) {
  if (name.size() < 3) return false;
  std::string tail = name.substr(name.size() - 3);
  for (char& c : tail)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return tail == "pnr";
}

// Logs the value of column i that does not fit, with its table, column and
// the person number of the row (the first column named ...Pnr), and fills
// g_diag with the SQLSTATE.
void ReportMisfit(const char* op, const DbCols& cols, const std::vector<Value>& row,
                  const ColumnNames* names, size_t i) {
  auto name = [names](size_t k, bool table) {
    if (names == nullptr || k >= names->column.size()) return table ? std::string("-")
                                                                    : std::to_string(k + 1);
    return table ? names->table[k] : names->column[k];
  };
  std::string pnr = "-";
  for (size_t k = 0; k < row.size(); k++) {
    if (!EndsWithPnr(name(k, false)) || row[k].kind == Value::Null) continue;
    pnr = AsText(row[k]);
    break;
  }
  const Value& v = row[i];
  ClearDiag();
  g_diag.native = DB_FAIL;
  std::string line;
  if (cols[i].kind == DbCol::Text) {
    snprintf(g_diag.sqlstate, sizeof g_diag.sqlstate, "01004");
    snprintf(g_diag.message, sizeof g_diag.message, "%s: text longer than %zu characters", op,
             cols[i].width);
    line = "Wert zu lang (SQLSTATE 01004): Tabelle " + name(i, true) + ", Spalte " +
           name(i, false) + ", Pnr: " + pnr + ", max. " + std::to_string(cols[i].width) +
           " Zeichen: " + AsText(v);
  } else {
    snprintf(g_diag.sqlstate, sizeof g_diag.sqlstate, "22003");
    snprintf(g_diag.message, sizeof g_diag.message, "%s: number out of range", op);
    line = "Zahl ausserhalb des Wertebereichs (SQLSTATE 22003): Tabelle " + name(i, true) +
           ", Spalte " + name(i, false) + ", Pnr: " + pnr + ", Wert: " + AsText(v);
  }
  if (g_logSink != nullptr) g_logSink(line);
}

// Copies a row to the destinations when every value fits them (NULL values,
// and destinations beyond the row's columns, are cleared: 0 or empty text).
// Otherwise reports the first value that does not fit, leaves the
// destinations untouched and returns false.
bool CopyOut(const char* op, const DbCols& cols, const std::vector<Value>& row,
             const ColumnNames* names) {
  for (size_t i = 0; i < cols.size() && i < row.size(); i++) {
    if (Fits(row[i], cols[i])) continue;
    ReportMisfit(op, cols, row, names, i);
    return false;
  }
  for (size_t i = 0; i < cols.size(); i++) {
    const Value empty;
    const Value& v = i < row.size() ? row[i] : empty;
    int64_t whole = 0;
    switch (cols[i].kind) {
      case DbCol::Text: {
        std::string* s = static_cast<std::string*>(cols[i].dest);
        // Only blank padding lies beyond the field.
        if (v.kind == Value::Text)
          s->assign(v.text, std::min(v.size, cols[i].width));
        else
          *s = AsText(v);
        if (s->size() > cols[i].width) s->erase(cols[i].width);
        if (cols[i].rtrim) {
          size_t end = s->find_last_not_of(" \t");
          s->erase(end == std::string::npos ? 0 : end + 1);
        }
        break;
      }
      case DbCol::Short:
        AsWhole(v, &whole);
        *static_cast<int16_t*>(cols[i].dest) = static_cast<int16_t>(whole);
        break;
      case DbCol::Long:
        AsWhole(v, &whole);
        *static_cast<int32_t*>(cols[i].dest) = static_cast<int32_t>(whole);
        break;
      case DbCol::Double:
        *static_cast<double*>(cols[i].dest) =
            v.kind == Value::Real ? v.d
            : v.kind == Value::Int ? static_cast<double>(v.i)
            : v.kind == Value::Text ? strtod(v.str().c_str(), nullptr) : 0.0;
        break;
    }
  }
  return true;
}

// ---- Results of reads that configuration alone decides ----------------------------
// Reads of tables the run never writes (mapping lines, record types,
// calendar, day codes, periods, ...) give the same rows for the same text
// and values throughout a run; their result sets are kept, keyed by the
// text's builder and the values, so the retro walk and the follow-up
// months still see their own periods. Such a text depends on the dialect
// alone (SqlText), so a repeated read neither builds its text again nor
// hashes it. An armed fault switch for the operation bypasses the cache.
const size_t kMaxCachedResults = 20000;
std::unordered_map<std::string, ResultSet> g_results;
long g_readGeneration = 0;

void ForgetResults() {
  g_results.clear();
  g_cachedTexts.clear();
  g_readGeneration++;
}

std::string CacheKey(SqlText sql, const DbParams& params) {
  std::string key(reinterpret_cast<const char*>(&sql), sizeof sql);
  for (const DbParam& p : params) {
    key += '\x1f';
    key += static_cast<char>('0' + p.kind);
    switch (p.kind) {
      case DbParam::Text: key += p.text; break;
      case DbParam::Double: {
        char buf[40];
        snprintf(buf, sizeof buf, "%.17g", p.real);
        key += buf;
        break;
      }
      default: key += std::to_string(p.integer); break;
    }
  }
  return key;
}

bool FaultArmedFor(const char* op) {
  const char* spec = getenv("LUG_DB_FAIL");
  if (spec == nullptr || *spec == '\0') return false;
  size_t len = strcspn(spec, ":");
  return strlen(op) == len && strncmp(op, spec, len) == 0;
}

// Runs a read and fills *rs (at most maxRows rows; 0 = all; texts as the
// engine holds them with raw). Returns 0 or -1 (logged with logFailure, or
// when the layer refused the statement).
int RunRead(const char* op, const SqlBuild& sql, const DbParams& params, size_t maxRows,
            bool logFailure, ResultSet* rs, bool raw = false) {
  Exec x = RunStatement(op, sql, params);
  int result = x.rc == SQL_ERROR ? DB_FAIL : ReadAll(x.st, rs, maxRows, raw);
  Finish(x, result != DB_OK);
  if (result != DB_OK) {
    if (logFailure || x.refused) dbLogError(op);
    return DB_FAIL;
  }
  return DB_OK;
}

// A read of configuration: *out points to its kept result (valid until the
// next statement), or to *fresh when it was read now (and kept as a copy).
// As RunRead otherwise.
int RunCachedRead(const char* op, SqlText sql, const DbParams& params, size_t maxRows,
                  bool logFailure, ResultSet* fresh, const ResultSet** out) {
  const bool keep = !FaultArmedFor(op) && g_dbc != SQL_NULL_HDBC;
  std::string key;
  if (keep) {
    key = CacheKey(sql, params);
    auto it = g_results.find(key);
    if (it != g_results.end()) {
      g_statementText = CachedText(sql);
      *out = &it->second;
      return DB_OK;
    }
  }
  if (RunRead(op, sql, params, maxRows, logFailure, fresh) != DB_OK) return DB_FAIL;
  *out = fresh;
  if (keep) {
    if (g_results.size() >= kMaxCachedResults) g_results.clear();
    g_results.emplace(std::move(key), *fresh);
  }
  return DB_OK;
}

int ExecRaw(const std::string& text, const DbParams& params) {
  SQLHSTMT st = SQL_NULL_HSTMT;
  if (SQLAllocHandle(SQL_HANDLE_STMT, g_dbc, &st) == SQL_ERROR) return DB_FAIL;
  std::vector<BoundParam> bound;
  SQLRETURN rc = BindValues(st, params, &bound);
  if (rc != SQL_ERROR) {
    g_statementText = text;
    g_statements++;
    rc = SQLExecDirect(st, reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())), SQL_NTS);
    if (rc == SQL_ERROR) FillDiag(SQL_HANDLE_STMT, st);
  }
  FreeStmt(st);
  return rc == SQL_ERROR ? DB_FAIL : DB_OK;
}

// A file path as the path part of a file: URI; the characters that end or
// escape that part are percent-encoded.
std::string UriPath(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c == '%' || c == '?' || c == '#') {
      char buf[4];
      snprintf(buf, sizeof buf, "%%%02X", static_cast<unsigned char>(c));
      out += buf;
    } else {
      out += c;
    }
  }
  return out;
}

// The embedded engine keeps each schema in its own file beside the data
// source's main file. URI form with mode=rw: a missing file is an error
// instead of a new empty database.
// The folder of the embedded engine's files (lock files go beside them).
std::string g_sqliteDir;

int AttachSqliteFiles(const std::string& schema) {
  char dbFile[1024] = {0};
  SQLINTEGER len = 0;
  // The SQLite3 driver reports the main file as the current catalog's file.
  SQLRETURN rc = SQLGetConnectAttr(g_dbc, SQL_ATTR_CURRENT_CATALOG, dbFile,
                                   sizeof dbFile - 1, &len);
  std::string dir;
  std::string mainFile = SQL_SUCCEEDED(rc) ? std::string(dbFile) : std::string();
  if (mainFile.empty()) {
    // Fall back to the database list of the connection.
    std::string path;
    DbCols cols;
    SQLHSTMT st = SQL_NULL_HSTMT;
    if (SQLAllocHandle(SQL_HANDLE_STMT, g_dbc, &st) == SQL_ERROR) return DB_FAIL;
    const char* q = "SELECT file FROM pragma_database_list WHERE name = 'main'";
    rc = SQLExecDirect(st, reinterpret_cast<SQLCHAR*>(const_cast<char*>(q)), SQL_NTS);
    if (SQL_SUCCEEDED(rc) && SQL_SUCCEEDED(SQLFetch(st))) {
      SQLLEN ind = 0;
      SQLGetData(st, 1, SQL_C_CHAR, dbFile, sizeof dbFile - 1, &ind);
      mainFile = dbFile;
    }
    FreeStmt(st);
  }
  size_t slash = mainFile.find_last_of('/');
  if (mainFile.empty() || slash == std::string::npos) {
    SetDiagText("cannot determine the directory of the data source's database file");
    return DB_FAIL;
  }
  dir = mainFile.substr(0, slash);
  g_sqliteDir = dir;
  const std::string names[2] = {schema, "ZTAZENTRAL"};
  for (const std::string& name : names) {
    std::string uri = "file:" + UriPath(dir + "/" + name + ".db") + "?mode=rw";
    // The attached name is the validated schema (or the fixed system name).
    if (ExecRaw("ATTACH DATABASE ? AS " + name, {PText(uri)}) != DB_OK) return DB_FAIL;
    if (ExecRaw("PRAGMA " + name + ".journal_mode=WAL", {}) != DB_OK) return DB_FAIL;
    if (ExecRaw("PRAGMA " + name + ".synchronous=NORMAL", {}) != DB_OK) return DB_FAIL;
  }
  return DB_OK;
}

// The names of the indexes of the schema's file.
int ReadIndexNames(const std::string& schema, std::vector<std::string>* names) {
  SQLHSTMT st = SQL_NULL_HSTMT;
  if (SQLAllocHandle(SQL_HANDLE_STMT, g_dbc, &st) == SQL_ERROR) return DB_FAIL;
  // The schema is a validated plain identifier.
  std::string q = "SELECT name FROM " + schema + ".sqlite_master WHERE type = 'index'";
  g_statementText = q;
  g_statements++;
  SQLRETURN rc = SQLExecDirect(st, reinterpret_cast<SQLCHAR*>(const_cast<char*>(q.c_str())),
                               SQL_NTS);
  if (rc == SQL_ERROR) FillDiag(SQL_HANDLE_STMT, st);
  while (SQL_SUCCEEDED(rc) && SQL_SUCCEEDED(rc = SQLFetch(st))) {
    char name[256] = {0};
    SQLLEN ind = 0;
    if (SQL_SUCCEEDED(SQLGetData(st, 1, SQL_C_CHAR, name, sizeof name - 1, &ind)) &&
        ind != SQL_NULL_DATA)
      names->push_back(name);
  }
  if (rc == SQL_ERROR) FillDiag(SQL_HANDLE_STMT, st);
  FreeStmt(st);
  return rc == SQL_ERROR ? DB_FAIL : DB_OK;
}

}  // namespace

// ---- Dialect fragments -----------------------------------------------------

std::string Dialect::tbl(const char* table) const { return schema + "." + table; }

namespace {

// Indexes that a statement would name but the schema lacks, each logged
// once per connection.
std::vector<std::string> g_missingIndexes;

void NoteMissingIndex(const char* table, const char* index) {
  for (const std::string& m : g_missingIndexes)
    if (m == index) return;
  g_missingIndexes.push_back(index);
  if (g_logSink == nullptr) return;
  g_logSink(std::string("Hinweis: Index ") + index + " auf " + table +
            " fehlt; der Lauf ist ohne ihn langsamer (empfohlene Indizes: db/README.md)");
}

}  // namespace

std::string Dialect::tblVia(const char* table, const char* index, const char* alias) const {
  std::string named = *alias != '\0' ? tbl(table) + " " + alias : tbl(table);
  if (kind == SqlDialect::TSql) return named;
  for (const std::string& have : indexes)
    if (have == index) return named + " INDEXED BY " + index;
  NoteMissingIndex(table, index);
  return named;
}

std::string Dialect::central(const char* table) const {
  return std::string("ZTAZENTRAL.") + table;
}

std::string Dialect::style(const std::string& expr, int st) const {
  if (kind == SqlDialect::TSql) {
    int width = 10;
    if (st == 114) width = 8;
    else if (st == 112) width = 8;
    else if (st == 120) width = 19;
    else if (st == 12) width = 6;
    return "CONVERT(char(" + std::to_string(width) + "), " + expr + ", " +
           std::to_string(st) + ")";
  }
  // Dates are ISO texts whose first ten characters are yyyy-mm-dd, so the
  // date styles are cut from the text: the engine evaluates these per row
  // scanned, and strftime() costs many times more than substr().
  const std::string day = "substr(" + expr + ", 1, 10)";
  switch (st) {
    case 102: return "replace(" + day + ", '-', '.')";
    case 112: return "replace(" + day + ", '-', '')";
    case 12: return "substr(replace(" + day + ", '-', ''), 3)";
    case 104: return "strftime('%d.%m.%Y', " + expr + ")";
    case 114: return "strftime('%H:%M:%S', " + expr + ")";
    case 120: return "strftime('%Y-%m-%d %H:%M:%S', " + expr + ")";
    default: return "replace(" + day + ", '-', '.')";
  }
}

std::string Dialect::dayBetween(const std::string& expr) const {
  if (kind == SqlDialect::TSql) return date102(expr) + " BETWEEN ? AND ?";
  // A stored date or datetime text starts with yyyy-mm-dd; the day lies in
  // [a, b] exactly when the text is at least a and at most b followed by a
  // character above any that a datetime carries after its day.
  return "(" + expr + " >= replace(?, '.', '-') AND " + expr + " <= replace(?, '.', '-') || '~')";
}

std::string Dialect::toDate(const std::string& textExpr) const {
  if (kind == SqlDialect::TSql) return "CONVERT(datetime, " + textExpr + ", 102)";
  return "replace(" + textExpr + ", '.', '-')";
}

std::string Dialect::addMonths(const std::string& dateExpr, int n) const {
  if (kind == SqlDialect::TSql)
    return "DATEADD(month, " + std::to_string(n) + ", " + dateExpr + ")";
  // SQLite rolls an overflowing day into the next month; SQL Server clamps
  // it to the month's last day. The sub-select evaluates the operand once,
  // so a marker in it stays a single marker.
  std::string m = "'" + std::string(n >= 0 ? "+" : "") + std::to_string(n) + " month'";
  return "(SELECT CASE WHEN strftime('%d', date(d, " + m +
         ")) <> strftime('%d', d) THEN date(d, " + m +
         ", 'start of month', '-1 day') ELSE date(d, " + m + ") END FROM (SELECT " +
         dateExpr + " AS d))";
}

std::string Dialect::addDays(const std::string& dateExpr, int n) const {
  if (kind == SqlDialect::TSql)
    return "DATEADD(day, " + std::to_string(n) + ", " + dateExpr + ")";
  return "date(" + dateExpr + ", '" + (n >= 0 ? "+" : "") + std::to_string(n) + " day')";
}

std::string Dialect::dayDiff(const std::string& a, const std::string& b) const {
  if (kind == SqlDialect::TSql) return "DATEDIFF(day, " + a + ", " + b + ")";
  // Operands keep their order, so the markers bind as in the T-SQL form.
  return "CAST(round(0 - (julianday(date(" + a + ")) - julianday(date(" + b +
         ")))) AS INTEGER)";
}

std::string Dialect::minuteDiff(const std::string& a, const std::string& b) const {
  if (kind == SqlDialect::TSql) return "DATEDIFF(minute, " + a + ", " + b + ")";
  return "CAST((julianday(" + b + ") - julianday(" + a + ")) * 1440 AS INTEGER)";
}

std::string Dialect::now() const {
  if (kind == SqlDialect::TSql) return "CURRENT_TIMESTAMP";
  return "datetime('now', 'localtime')";
}

std::string Dialect::concat(const std::string& a, const std::string& b) const {
  if (kind == SqlDialect::TSql) return a + " + " + b;
  return a + " || " + b;
}

std::string Dialect::padRight(const std::string& expr, int n) const {
  if (kind == SqlDialect::TSql)
    return "LEFT(" + expr + " + REPLICATE(' ', " + std::to_string(n) + "), " +
           std::to_string(n) + ")";
  return "substr(" + expr + " || '" + std::string(static_cast<size_t>(n), ' ') +
         "', 1, " + std::to_string(n) + ")";
}

std::string Dialect::deleteFrom() const {
  return kind == SqlDialect::TSql ? "DELETE TOP (" + std::to_string(kDbDeleteBatch) + ") FROM "
                                  : std::string("DELETE FROM ");
}

std::string Dialect::top(int n) const {
  return kind == SqlDialect::TSql ? "TOP (" + std::to_string(n) + ") " : std::string();
}

std::string Dialect::limit(int n) const {
  return kind == SqlDialect::Sqlite ? " LIMIT " + std::to_string(n) : std::string();
}

bool IsPlainIdentifier(const std::string& name) {
  if (name.empty() || name.size() > 40) return false;
  if (name[0] >= '0' && name[0] <= '9') return false;
  for (char c : name) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
              (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

// ---- Values and columns ------------------------------------------------------

DbParam PText(const std::string& v) { return DbParam{DbParam::Text, v, 0, 0.0}; }
DbParam PShort(int16_t v) { return DbParam{DbParam::Short, "", v, 0.0}; }
DbParam PLong(int32_t v) { return DbParam{DbParam::Long, "", v, 0.0}; }
DbParam PDouble(double v) { return DbParam{DbParam::Double, "", 0, v}; }

DbCol CText(std::string* dest, size_t width, bool rtrim) {
  return DbCol{DbCol::Text, dest, width, rtrim};
}
DbCol CShort(int16_t* dest) { return DbCol{DbCol::Short, dest, 0, false}; }
DbCol CLong(int32_t* dest) { return DbCol{DbCol::Long, dest, 0, false}; }
DbCol CDouble(double* dest) { return DbCol{DbCol::Double, dest, 0, false}; }

// ---- Connection ------------------------------------------------------------

namespace {

// Frees the connection and the environment; both slots become empty.
// connected: the connection was opened and is closed first.
void FreeConnection(bool connected) {
  if (g_dbc != SQL_NULL_HDBC) {
    if (connected) SQLDisconnect(g_dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, g_dbc);
    g_dbc = SQL_NULL_HDBC;
  }
  if (g_env != SQL_NULL_HENV) {
    SQLFreeHandle(SQL_HANDLE_ENV, g_env);
    g_env = SQL_NULL_HENV;
  }
  g_manualCommit = false;
  g_held = false;
}

}  // namespace

bool dbConnected() { return g_dbc != SQL_NULL_HDBC || g_env != SQL_NULL_HENV; }

void dbDisconnect() {
  // Prepared handles and kept results belong to the connection.
  DropPrepared();
  ForgetResults();
  g_pending = SQL_NULL_HSTMT;
  if (g_dbc != SQL_NULL_HDBC) CommitAtExit();
  // Locks belong to the connection (the server drops its own with it).
  for (const HeldLock& l : g_locks)
    if (l.fd >= 0) close(l.fd);
  g_locks.clear();
  FreeConnection(g_dbc != SQL_NULL_HDBC);
}

int dbConnect(const std::string& user, const std::string& password,
              const std::string& dsn, const std::string& schema) {
  dbDisconnect();
  if (!IsPlainIdentifier(schema)) return DB_FAIL;
  static bool exitRegistered = false;
  if (!exitRegistered) {
    // Runs before WriteStatementCount's handler is gone: handlers run in
    // reverse order, so the last commit is counted among the statements.
    atexit(WriteStatementCount);
    atexit(CommitAtExit);
    exitRegistered = true;
  }
  if (SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &g_env) == SQL_ERROR) {
    g_env = SQL_NULL_HENV;
    return DB_FAIL;
  }
  SQLSetEnvAttr(g_env, SQL_ATTR_ODBC_VERSION,
                reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), SQL_IS_INTEGER);
  if (SQLAllocHandle(SQL_HANDLE_DBC, g_env, &g_dbc) == SQL_ERROR) {
    g_dbc = SQL_NULL_HDBC;
    FreeConnection(false);
    return DB_FAIL;
  }
  SQLRETURN rc = SQLConnect(
      g_dbc, reinterpret_cast<SQLCHAR*>(const_cast<char*>(dsn.c_str())), SQL_NTS,
      reinterpret_cast<SQLCHAR*>(const_cast<char*>(user.c_str())), SQL_NTS,
      reinterpret_cast<SQLCHAR*>(const_cast<char*>(password.c_str())), SQL_NTS);
  if (rc == SQL_ERROR || rc == SQL_INVALID_HANDLE) {
    FillDiag(SQL_HANDLE_DBC, g_dbc);
    FreeConnection(false);
    return DB_FAIL;
  }
  char name[64] = {0};
  SQLSMALLINT len = 0;
  SQLGetInfo(g_dbc, SQL_DBMS_NAME, name, sizeof name - 1, &len);
  g_dialect.kind = strcmp(name, "SQLite") == 0 ? SqlDialect::Sqlite : SqlDialect::TSql;
  g_dialect.schema = schema;
  // The SQLite3 driver waits for another connection's lock as its data
  // source's Timeout says (100 s unless set) and puts its own wait in place
  // of the engine's before every statement. The wait is the layer's: the
  // same data source is connected again with Timeout given. A name that
  // would change the connection string is left as connected.
  if (g_dialect.kind == SqlDialect::Sqlite && dsn.find_first_of(";{}=") == std::string::npos) {
    std::string conn = "DSN=" + dsn + ";Timeout=" + std::to_string(dbLockWaitMillis());
    SQLDisconnect(g_dbc);
    rc = SQLDriverConnect(g_dbc, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(conn.c_str())),
                          SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    if (rc == SQL_ERROR || rc == SQL_INVALID_HANDLE) {
      FillDiag(SQL_HANDLE_DBC, g_dbc);
      FreeConnection(false);
      return DB_FAIL;
    }
  }
  g_cachedTexts.clear();
  g_dialect.indexes.clear();
  g_missingIndexes.clear();
  if (g_dialect.kind == SqlDialect::Sqlite &&
      (AttachSqliteFiles(schema) != DB_OK || ReadIndexNames(schema, &g_dialect.indexes) != DB_OK)) {
    FreeConnection(true);
    return DB_FAIL;
  }
  // SQL Server: a statement waits at most as long for a lock as the
  // embedded engine does (error 1222 then, logged as a lock wait).
  const std::string lockTimeout = "SET LOCK_TIMEOUT " + std::to_string(dbLockWaitMillis());
  if (g_dialect.kind == SqlDialect::TSql) {
    if (ExecRaw(lockTimeout, {}) != DB_OK) {
      FreeConnection(true);
      return DB_FAIL;
    }
  } else {
    LogTsqlText(lockTimeout);
  }
  // Writes are committed in groups (see Commit); attaching had to happen
  // outside a transaction.
  g_manualCommit = SQL_SUCCEEDED(SQLSetConnectAttr(
      g_dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF),
      SQL_IS_UINTEGER));
  g_uncommitted = 0;
  g_writesPerCommit = g_dialect.kind == SqlDialect::Sqlite ? 2000 : 200;
  SQLUINTEGER getData = 0;
  const char* bind = getenv("LUG_DB_BIND_RESULTS");
  g_bindResults = SQL_SUCCEEDED(SQLGetInfo(g_dbc, SQL_GETDATA_EXTENSIONS, &getData,
                                           sizeof getData, nullptr)) &&
                  (getData & SQL_GD_BOUND) != 0 && !(bind != nullptr && strcmp(bind, "0") == 0);
  g_stretchStart = 0;
  // What other users did before the connection is unknown: its first
  // kFirstMillis count as if another connection had just written.
  g_othersWrote = CoarseMillis() - kOthersMillis + kFirstMillis;
  g_dataVersion = -1;
  if (g_dialect.kind == SqlDialect::Sqlite &&
      ReadCounter("PRAGMA " + schema + ".data_version", &g_dataVersion) != DB_OK)
    g_dataVersion = -1;
  EndTran(SQL_COMMIT);
  const char* group = getenv("LUG_DB_WRITES_PER_COMMIT");
  if (group != nullptr && atoi(group) > 0) g_writesPerCommit = atoi(group);
  return DB_OK;
}

const Dialect& dbDialect() { return g_dialect; }

// ---- Locks -------------------------------------------------------------------
// A named lock that the holder keeps while its process (its connection)
// lives: a file lock beside the embedded engine's files, which the kernel
// drops when the process ends, or a session-owned application lock on SQL
// Server, which the server drops when the connection ends. Other
// connections learn at once that it is held, and a dead holder never holds
// it.

namespace {


const char* const kTsqlTakeLock =
    "EXEC sp_getapplock @Resource = ?, @LockMode = 'Exclusive', @LockOwner = 'Session', "
    "@LockTimeout = ";
const char* const kTsqlLockMode = "SELECT APPLOCK_MODE('public', ?, 'Session')";
const char* const kTsqlReleaseLock =
    "EXEC sp_releaseapplock @Resource = ?, @LockOwner = 'Session'";

std::string LockResource(const std::string& name) { return g_dialect.schema + "." + name; }

int TakeFileLock(const std::string& name, int waitMillis, int* fd) {
  std::string path = g_sqliteDir + "/" + LockResource(name) + ".lock";
  *fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (*fd < 0) {
    SetDiagText(("cannot open the lock file " + path + ": " + strerror(errno)).c_str());
    return DB_FAIL;
  }
  for (int waited = 0;; waited += 50) {
    if (flock(*fd, LOCK_EX | LOCK_NB) == 0) return DB_OK;
    if (errno != EWOULDBLOCK && errno != EINTR) {
      SetDiagText(("cannot lock " + path + ": " + strerror(errno)).c_str());
      break;
    }
    if (errno == EWOULDBLOCK && waited >= waitMillis) {
      close(*fd);
      *fd = -1;
      return DB_NO_ROW;
    }
    SleepMillis(50);
  }
  close(*fd);
  *fd = -1;
  return DB_FAIL;
}

}  // namespace

int dbLockWaitMillis() {
  const char* env = getenv("LUG_DB_LOCK_WAIT_MS");
  if (env != nullptr && *env != '\0') return atoi(env) < 0 ? 0 : atoi(env);
  return 10000;
}

int dbTakeLock(const std::string& name, int waitMillis) {
  for (const HeldLock& l : g_locks)
    if (l.name == name) return DB_OK;
  if (g_dbc == SQL_NULL_HDBC) {
    SetDiagText("no connection");
    return DB_FAIL;
  }
  HeldLock held;
  held.name = name;
  const std::string take = kTsqlTakeLock + std::to_string(waitMillis);
  if (g_dialect.kind == SqlDialect::Sqlite) {
    LogTsqlText(take);
    LogTsqlText(kTsqlLockMode);
    int rc = TakeFileLock(name, waitMillis, &held.fd);
    if (rc != DB_OK) return rc;
  } else {
    if (ExecRaw(take, {PText(LockResource(name))}) != DB_OK) return DB_FAIL;
    std::string mode;
    int rc = dbSelectOne("dbTakeLock", [](const Dialect&) { return std::string(kTsqlLockMode); },
                         {PText(LockResource(name))}, {CText(&mode, 32, true)});
    if (rc == DB_FAIL) return DB_FAIL;
    if (mode != "Exclusive") return DB_NO_ROW;
  }
  g_locks.push_back(held);
  return DB_OK;
}

void dbReleaseLock(const std::string& name) {
  for (size_t i = 0; i < g_locks.size(); i++) {
    if (g_locks[i].name != name) continue;
    if (g_locks[i].fd >= 0) {
      close(g_locks[i].fd);  // drops the file lock
    } else if (g_dbc != SQL_NULL_HDBC) {
      ExecRaw(kTsqlReleaseLock, {PText(LockResource(name))});
    }
    g_locks.erase(g_locks.begin() + static_cast<long>(i));
    return;
  }
}

bool dbHoldsLock(const std::string& name) {
  for (const HeldLock& l : g_locks)
    if (l.name == name) return true;
  return false;
}

// ---- Patterns ----------------------------------------------------------------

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

long dbStatementCount() { return g_statements; }

void dbSetKeepAlive(void (*touch)(), int seconds) {
  g_keepAlive = touch;
  g_keepAliveEvery = static_cast<int64_t>(seconds) * 1000;
  g_keepAliveLast = CoarseMillis();
}

int dbCommit() { return Commit(); }

int dbBeginHold() {
  g_held = false;
  if (Commit() != DB_OK) return DB_FAIL;
  g_held = g_manualCommit && g_dbc != SQL_NULL_HDBC;
  return DB_OK;
}

int dbEndHold(bool commit) {
  if (!g_held) return DB_OK;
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

int dbRollback() {
  g_held = false;
  return EndTran(SQL_ROLLBACK);
}

namespace {

// The first row of rs into the destinations: 0, 100 without a row, -1 when
// a value does not fit.
int TakeFirstRow(const char* op, const ResultSet& rs, const DbCols& cols) {
  if (rs.rows.empty()) return DB_NO_ROW;
  UnpackInto(rs.rows[0], &g_row);
  return CopyOut(op, cols, g_row, rs.names.get()) ? DB_OK : DB_FAIL;
}

}  // namespace

int dbSelectOne(const char* op, const SqlBuild& sql, const DbParams& params,
                const DbCols& cols, bool logFailure) {
  ResultSet rs;
  if (RunRead(op, sql, params, 1, logFailure, &rs) != DB_OK) return DB_FAIL;
  return TakeFirstRow(op, rs, cols);
}

int dbSelectOneCached(const char* op, SqlText sql, const DbParams& params, const DbCols& cols,
                      bool logFailure) {
  ResultSet fresh;
  const ResultSet* rs = nullptr;
  if (RunCachedRead(op, sql, params, 1, logFailure, &fresh, &rs) != DB_OK) return DB_FAIL;
  return TakeFirstRow(op, *rs, cols);
}

namespace {

// One execution of dbExecute's statement; *affected gets the driver's row
// count where it gives one (-1 otherwise).
int ExecuteOnce(const char* op, const SqlBuild& sql, const DbParams& params, DbWrite mode,
                SQLLEN* affected) {
  *affected = -1;
  Exec x = RunStatement(op, sql, params);
  // No handle at all; a text the driver refused to prepare fails like one
  // that fails when it runs.
  if (x.st == SQL_NULL_HSTMT && !x.refused && !x.unprepared) return DB_FAIL;
  int result = DB_OK;
  bool askCount = false;
  if (x.rc == SQL_NO_DATA) {
    result = DB_NO_ROW;
  } else if (x.rc == SQL_ERROR) {
    if (x.refused) {
      dbLogError(op);
      result = DB_FAIL;
    } else if (mode == DbWrite::Delete || mode == DbWrite::DeleteInBatches) {
      result = DB_FAIL;
    } else {
      result = NativeOrFail();
      bool quiet = mode == DbWrite::Silent ||
                   (mode == DbWrite::LoggedButDuplicate && result == DB_DUPLICATE);
      if (!quiet) dbLogError(op);
    }
  } else if (!x.own && x.kind.kept) {
    // The driver reports no count for a query: a single-row insert wrote its
    // one row, the count of an update or delete is asked for below.
    askCount = !x.kind.singleRowInsert;
  } else if (x.kind.write) {
    SQLLEN rows = -1;
    if (SQL_SUCCEEDED(SQLRowCount(x.st, &rows))) *affected = rows;
    if (rows == 0) result = DB_NO_ROW;
  }
  Finish(x, x.rc == SQL_ERROR);
  if (x.rc != SQL_ERROR && x.kind.write) {
    g_txnWrites = true;
    if (g_stretchStart == 0 && g_dialect.kind == SqlDialect::Sqlite) g_stretchStart = CoarseMillis();
  }
  if (askCount) {
    SQLLEN rows = -1;
    if (LastChanges(&rows) != DB_OK) {
      dbLogError(op);
      result = DB_FAIL;
    } else {
      *affected = rows;
      if (rows == 0) result = DB_NO_ROW;
    }
  }
  if (x.rc != SQL_ERROR && g_manualCommit && ++g_uncommitted >= g_writesPerCommit &&
      Commit() != DB_OK) {
    dbLogError("dbCommit");
    result = DB_FAIL;
  }
  return result;
}

}  // namespace

int dbExecute(const char* op, const SqlBuild& sql, const DbParams& params,
              DbWrite mode) {
  SQLLEN affected = -1;
  int rc = ExecuteOnce(op, sql, params, mode, &affected);
  if (mode != DbWrite::DeleteInBatches || g_dialect.kind != SqlDialect::TSql) return rc;
  // SQL Server: the statement deleted at most one batch; it runs again
  // while a run took a whole batch. Between batches the deletes are
  // committed (not inside a held transaction), so no statement holds the
  // locks of more than one batch of rows. The rows deleted are the same as
  // one statement's: each run takes rows of the same condition.
  int deleted = 0;
  while (rc == DB_OK && affected == kDbDeleteBatch) {
    deleted = 1;
    if (Commit() != DB_OK) {
      dbLogError("dbCommit");
      return DB_FAIL;
    }
    rc = ExecuteOnce(op, sql, params, mode, &affected);
  }
  return rc == DB_NO_ROW && deleted ? DB_OK : rc;
}

namespace {

// What a paged cursor needs to read its next page.
struct Paging {
  DbPagedRead read;
  DbParams params;
  std::string op;    // the open's name: every page is read under it
  bool more = true;  // a further page may follow
  bool started = false;
  DbParam last;      // last key value served, as the engine holds it
};

// The slot's object: the rows being served and, for a paged read, how to
// read the next page.
struct CursorState {
  ResultSet rs;
  std::unique_ptr<Paging> paging;
};

std::string PagedWhere(const Paging& p, const Dialect& d) {
  return " WHERE (" + p.read.where(d) + ")";
}

// The next key values after the last one served, in key order.
SqlBuild KeySql(const Paging& p) {
  return [&p](const Dialect& d) {
    std::string after = p.started ? p.read.key + " > ?" : "";
    std::string where = p.read.keysOfEveryRow
                            ? (after.empty() ? "" : " WHERE " + after)
                            : PagedWhere(p, d) + (after.empty() ? "" : " AND " + after);
    return "SELECT DISTINCT " + d.top(kDbPageKeys) + p.read.key + p.read.from(d) + where +
           " ORDER BY " + p.read.key + d.limit(kDbPageKeys);
  };
}

// The rows of the key values first .. last.
SqlBuild PageSql(const Paging& p) {
  return [&p](const Dialect& d) {
    return p.read.select(d) + p.read.from(d) + PagedWhere(p, d) + " AND " + p.read.key +
           " >= ? AND " + p.read.key + " <= ?" + (p.read.groupBy ? p.read.groupBy(d) : "") +
           " ORDER BY " + p.read.key + (p.read.order.empty() ? "" : ", " + p.read.order);
  };
}

// A key value read back as a bound value of the same kind.
bool KeyParam(const std::string& packed, DbParam* out) {
  std::vector<Value> v = Unpack(packed);
  if (v.empty()) return false;
  if (v[0].kind == Value::Text) {
    *out = PText(v[0].str());
    out->raw = true;
    return true;
  }
  if (v[0].kind == Value::Int && v[0].i >= INT32_MIN && v[0].i <= INT32_MAX) {
    *out = PLong(static_cast<int32_t>(v[0].i));
    return true;
  }
  return false;
}

// Reads the next page into cs->rs. 0 (possibly no rows: the read is at its
// end) or -1.
int ReadPage(CursorState* cs, bool logFailure) {
  Paging& p = *cs->paging;
  const char* op = p.op.c_str();
  cs->rs = ResultSet();
  DbParams keyParams;
  if (!p.read.keysOfEveryRow)
    keyParams.assign(p.params.begin() + static_cast<std::ptrdiff_t>(p.read.selectMarkers),
                     p.params.end());
  if (p.started) keyParams.push_back(p.last);
  ResultSet keys;
  if (RunRead(op, KeySql(p), keyParams, 0, logFailure, &keys, true) != DB_OK)
    return DB_FAIL;
  if (keys.rows.size() < static_cast<size_t>(kDbPageKeys)) p.more = false;
  if (keys.rows.empty()) return DB_OK;
  DbParam first, last;
  if (!KeyParam(keys.rows.front(), &first) || !KeyParam(keys.rows.back(), &last)) {
    // A NULL key would lose its rows: the read must not go on. NULL sorts
    // first on both engines, so it is the first key of its page.
    SetDiagText("paging key is NULL or not a text or 32-bit number");
    if (logFailure) dbLogError(op);
    return DB_FAIL;
  }
  DbParams pageParams = p.params;
  pageParams.push_back(first);
  pageParams.push_back(last);
  if (RunRead(op, PageSql(p), pageParams, 0, logFailure, &cs->rs) != DB_OK)
    return DB_FAIL;
  p.last = last;
  p.started = true;
  return DB_OK;
}

// Opens a cursor on a read whose rows are all taken at once (see ResultSet):
// read now, or from the kept result of a configuration read (cachedBy).
int OpenRead(DbCursor* cur, const char* op, const SqlBuild& sql, SqlText cachedBy,
             const DbParams& params, bool logFailure) {
  dbCursorClose(cur);
  CursorState* cs = new CursorState();
  int rc = DB_OK;
  if (cachedBy != nullptr) {
    const ResultSet* kept = nullptr;
    rc = RunCachedRead(op, cachedBy, params, 0, logFailure, &cs->rs, &kept);
    if (rc == DB_OK && kept != &cs->rs) cs->rs = *kept;
  } else {
    rc = RunRead(op, sql, params, 0, logFailure, &cs->rs);
  }
  if (rc != DB_OK) {
    delete cs;
    return DB_FAIL;
  }
  cur->handle = cs;
  cur->text = g_statementText;
  return DB_OK;
}

}  // namespace

int dbCursorOpen(DbCursor* cur, const char* op, const SqlBuild& sql,
                 const DbParams& params, bool logFailure) {
  return OpenRead(cur, op, sql, nullptr, params, logFailure);
}

int dbCursorOpenCached(DbCursor* cur, const char* op, SqlText sql, const DbParams& params,
                       bool logFailure) {
  return OpenRead(cur, op, SqlBuild(), sql, params, logFailure);
}

int dbCursorOpenPaged(DbCursor* cur, const char* op, const DbPagedRead& read,
                      const DbParams& params, bool logFailure) {
  dbCursorClose(cur);
  CursorState* cs = new CursorState();
  cs->paging.reset(new Paging());
  cs->paging->read = read;
  cs->paging->params = params;
  cs->paging->op = op;
  if (ReadPage(cs, logFailure) != DB_OK) {
    delete cs;
    return DB_FAIL;
  }
  cur->handle = cs;
  cur->text = g_statementText;
  return DB_OK;
}

void dbForgetCachedReads() { ForgetResults(); }

long dbReadGeneration() { return g_readGeneration; }

int dbCursorFetch(DbCursor* cur, const char* op, const DbCols& cols, bool logFailure) {
  if (cur->handle == nullptr) return DB_FAIL;
  KeepAlive();
  TraceOperation(op);
  CursorState* cs = static_cast<CursorState*>(cur->handle);
  long native = 0;
  if (InjectFault(op, &native)) {
    SetDiagText("injected fault of the fetch");
    if (native != 0) g_diag.native = static_cast<int32_t>(native);
    // Other statements may have run since the open; the lines quote this one.
    g_statementText = cur->text;
    if (logFailure) dbLogError(op);
    dbCursorClose(cur);
    return DB_FAIL;
  }
  while (cs->rs.next >= cs->rs.rows.size()) {
    if (!cs->paging || !cs->paging->more) return DB_NO_ROW;
    if (ReadPage(cs, logFailure) != DB_OK) {
      dbCursorClose(cur);
      return DB_FAIL;
    }
  }
  // A value that does not fit ends the cursor as a failed fetch does.
  UnpackInto(cs->rs.rows[cs->rs.next++], &g_row);
  if (!CopyOut(op, cols, g_row, cs->rs.names.get())) {
    dbCursorClose(cur);
    return DB_FAIL;
  }
  return DB_OK;
}

int dbCursorClose(DbCursor* cur) {
  if (cur->handle == nullptr) return DB_OK;
  delete static_cast<CursorState*>(cur->handle);
  cur->handle = nullptr;
  return DB_OK;
}

int dbCursorColumnCount(const DbCursor* cur) {
  if (cur->handle == nullptr) return DB_FAIL;
  const CursorState* cs = static_cast<const CursorState*>(cur->handle);
  if (!cs->rs.names) return DB_FAIL;
  return static_cast<int>(cs->rs.names->column.size());
}
