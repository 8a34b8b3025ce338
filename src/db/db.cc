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
//
// Values are never taken cut or wrapped: integers are fetched as 64-bit
// values and range-checked against their destination, texts into buffers
// with room to spare. A value that does not fit (SQLSTATE 22003, 01004) is
// logged with its table, column and the row's person number and the fetch
// fails with -1, so that the caller's failure path stops the run.
#include "db/db.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "run/run_log.h"

DiagRecord g_diag;
std::string g_statementText;

namespace {

SQLHENV g_env = SQL_NULL_HENV;
SQLHDBC g_dbc = SQL_NULL_HDBC;
Dialect g_dialect{SqlDialect::TSql, ""};
long g_statements = 0;

// SQLite reports a unique-key violation as native 19 with this text.
const char* const kSqliteUnique = "UNIQUE constraint failed";

// Text columns are fetched into buffers at least this long, so that a value
// longer than its field is seen whole and refused instead of cut.
const size_t kTextRoom = 255;

// Keep-alive: called before a statement once this much time has passed
// since the previous call (the run's guard refreshes its heartbeat).
void (*g_keepAlive)() = nullptr;
std::chrono::steady_clock::duration g_keepAliveEvery{};
std::chrono::steady_clock::time_point g_keepAliveLast{};
bool g_inKeepAlive = false;

void KeepAlive() {
  if (g_keepAlive == nullptr || g_inKeepAlive) return;
  auto now = std::chrono::steady_clock::now();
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

void LogTsql(const SqlBuild& sql) {
  static const char* path = getenv("LUG_TSQL_LOG");
  if (path == nullptr || *path == '\0') return;
  Dialect tsql{SqlDialect::TSql, g_dialect.schema.empty() ? "SCHEMA" : g_dialect.schema};
  std::string text = OneLine(sql(tsql)) + "\n";
  FILE* f = fopen(path, "ab");
  if (f == nullptr) return;
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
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
// ends the process right there as a kill would (no exit handlers), so that
// tests can leave behind what a killed run leaves. The count restarts
// whenever the switch changes or is taken away.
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

// Values bound to one statement; lives until the statement has run.
struct BoundValues {
  std::vector<SQLLEN> ind;
  std::vector<SQLSMALLINT> shorts;
  std::vector<SQLINTEGER> longs;
};

SQLRETURN BindParams(SQLHSTMT st, const DbParams& params, BoundValues* b) {
  b->ind.assign(params.size(), 0);
  b->shorts.assign(params.size(), 0);
  b->longs.assign(params.size(), 0);
  for (size_t i = 0; i < params.size(); i++) {
    const DbParam& p = params[i];
    SQLUSMALLINT no = static_cast<SQLUSMALLINT>(i + 1);
    SQLRETURN rc = SQL_SUCCESS;
    switch (p.kind) {
      case DbParam::Text: {
        b->ind[i] = static_cast<SQLLEN>(p.text.size());
        SQLULEN size = p.text.empty() ? 1 : p.text.size();
        rc = SQLBindParameter(st, no, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                              size, 0, const_cast<char*>(p.text.c_str()),
                              static_cast<SQLLEN>(p.text.size() + 1), &b->ind[i]);
        break;
      }
      case DbParam::Short:
        b->shorts[i] = static_cast<SQLSMALLINT>(p.integer);
        rc = SQLBindParameter(st, no, SQL_PARAM_INPUT, SQL_C_SSHORT, SQL_SMALLINT,
                              0, 0, &b->shorts[i], 0, &b->ind[i]);
        break;
      case DbParam::Long:
        b->longs[i] = static_cast<SQLINTEGER>(p.integer);
        rc = SQLBindParameter(st, no, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER,
                              0, 0, &b->longs[i], 0, &b->ind[i]);
        break;
      case DbParam::Double:
        rc = SQLBindParameter(st, no, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE,
                              0, 0, const_cast<double*>(&p.real), 0, &b->ind[i]);
        break;
    }
    if (rc == SQL_ERROR) return rc;
  }
  return SQL_SUCCESS;
}

// Renders, checks, binds and executes on a fresh handle in *st. Returns the
// ODBC result of the execution; on SQL_ERROR g_diag is filled (from the
// handle, or with the layer's own reason). *st is valid unless allocation
// failed (then it is SQL_NULL_HSTMT and -1 comes back as SQL_ERROR too).
SQLRETURN RunStatement(const char* op, const SqlBuild& sql,
                       const DbParams& params, SQLHSTMT* st, bool* refused,
                       bool cursor = false) {
  *refused = false;
  *st = SQL_NULL_HSTMT;
  if (g_dbc == SQL_NULL_HDBC) {
    SetDiagText("no connection");
    *refused = true;
    return SQL_ERROR;
  }
  KeepAlive();
  g_statementText = sql(g_dialect);
  if (CountMarkers(g_statementText) != params.size()) {
    char msg[200];
    snprintf(msg, sizeof msg,
             "statement has %zu parameter markers but %zu bound values",
             CountMarkers(g_statementText), params.size());
    SetDiagText(msg);
    *refused = true;
    return SQL_ERROR;
  }
  if (SQLAllocHandle(SQL_HANDLE_STMT, g_dbc, st) == SQL_ERROR) {
    *st = SQL_NULL_HSTMT;
    ClearDiag();
    return SQL_ERROR;
  }
  if (cursor) {
    // Forward-only, locking cursors; advisory, results not looked at.
    SQLSetStmtAttr(*st, SQL_ATTR_CURSOR_SCROLLABLE,
                   reinterpret_cast<SQLPOINTER>(SQL_NONSCROLLABLE), SQL_IS_INTEGER);
    SQLSetStmtAttr(*st, SQL_ATTR_CONCURRENCY,
                   reinterpret_cast<SQLPOINTER>(SQL_CONCUR_LOCK), SQL_IS_INTEGER);
  }
  BoundValues bound;
  if (BindParams(*st, params, &bound) == SQL_ERROR) {
    FillDiag(SQL_HANDLE_STMT, *st);
    return SQL_ERROR;
  }
  g_statements++;
  LogTsql(sql);
  TraceOperation(op);
  std::string text = g_statementText;
  // An injected fault runs a statement the driver must refuse, so the
  // error path is the real one.
  long native = 0;
  bool injected = InjectFault(op, &native);
  if (injected) text = "SELECT injected_fault FROM injected_fault_table";
  SQLRETURN rc = SQLExecDirect(*st, reinterpret_cast<SQLCHAR*>(&text[0]), SQL_NTS);
  if (rc == SQL_ERROR) FillDiag(SQL_HANDLE_STMT, *st);
  if (injected && native != 0) g_diag.native = static_cast<int32_t>(native);
  return rc;
}

void FreeStmt(SQLHSTMT st) {
  if (st != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, st);
}

// Buffers of one fetch; values are copied to the destinations only when a
// row was delivered and every value fits its destination.
struct FetchBuffers {
  std::vector<std::vector<char>> text;
  std::vector<SQLBIGINT> ints;
  std::vector<double> reals;
  std::vector<SQLLEN> ind;
};

SQLRETURN BindCols(SQLHSTMT st, const DbCols& cols, FetchBuffers* b) {
  size_t n = cols.size();
  b->text.assign(n, std::vector<char>());
  b->ints.assign(n, 0);
  b->reals.assign(n, 0.0);
  b->ind.assign(n, 0);
  for (size_t i = 0; i < n; i++) {
    SQLUSMALLINT no = static_cast<SQLUSMALLINT>(i + 1);
    SQLRETURN rc = SQL_SUCCESS;
    switch (cols[i].kind) {
      case DbCol::Text:
        b->text[i].assign((cols[i].width > kTextRoom ? cols[i].width : kTextRoom) + 1, '\0');
        rc = SQLBindCol(st, no, SQL_C_CHAR, b->text[i].data(),
                        static_cast<SQLLEN>(b->text[i].size()), &b->ind[i]);
        break;
      case DbCol::Short:
      case DbCol::Long:
        rc = SQLBindCol(st, no, SQL_C_SBIGINT, &b->ints[i], 0, &b->ind[i]);
        break;
      case DbCol::Double:
        rc = SQLBindCol(st, no, SQL_C_DOUBLE, &b->reals[i], 0, &b->ind[i]);
        break;
    }
    if (rc == SQL_ERROR) return rc;
  }
  return SQL_SUCCESS;
}

// Length of a fetched text as the buffer holds it; the full length when
// the driver reports it, -1 when the value did not fit the buffer.
long TextLength(const FetchBuffers& b, size_t i) {
  const std::vector<char>& buf = b.text[i];
  size_t held = strnlen(buf.data(), buf.size());
  SQLLEN ind = b.ind[i];
  if (ind == SQL_NO_TOTAL || (ind >= 0 && static_cast<size_t>(ind) >= buf.size())) return -1;
  return static_cast<long>(ind >= 0 ? std::min(held, static_cast<size_t>(ind)) : held);
}

// A text longer than its field is taken only when the rest is blanks (the
// padding of a wider fixed-width column); anything else would be cut.
bool TextFits(const FetchBuffers& b, size_t i, size_t width) {
  long len = TextLength(b, i);
  if (len < 0) return false;
  for (long k = static_cast<long>(width); k < len; k++)
    if (b.text[i][static_cast<size_t>(k)] != ' ') return false;
  return true;
}

bool IntFits(SQLBIGINT v, DbCol::Kind kind) {
  if (kind == DbCol::Short)
    return v >= std::numeric_limits<int16_t>::min() && v <= std::numeric_limits<int16_t>::max();
  return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
}

// A column attribute as text; empty when the driver has none.
std::string ColumnText(SQLHSTMT st, SQLUSMALLINT no, SQLUSMALLINT field) {
  char buf[256] = {0};
  SQLSMALLINT len = 0;
  if (!SQL_SUCCEEDED(SQLColAttribute(st, no, field, buf, sizeof buf - 1, &len, nullptr)))
    return std::string();
  return buf;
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
void ReportMisfit(SQLHSTMT st, const char* op, const DbCols& cols, const FetchBuffers& b,
                  size_t i) {
  SQLUSMALLINT no = static_cast<SQLUSMALLINT>(i + 1);
  std::string table = ColumnText(st, no, SQL_DESC_BASE_TABLE_NAME);
  if (table.empty()) table = ColumnText(st, no, SQL_DESC_TABLE_NAME);
  std::string column = ColumnText(st, no, SQL_DESC_BASE_COLUMN_NAME);
  if (column.empty()) column = ColumnText(st, no, SQL_DESC_NAME);
  if (column.empty()) column = std::to_string(i + 1);
  std::string pnr = "-";
  for (size_t k = 0; k < cols.size(); k++) {
    SQLUSMALLINT kno = static_cast<SQLUSMALLINT>(k + 1);
    std::string name = ColumnText(st, kno, SQL_DESC_BASE_COLUMN_NAME);
    if (name.empty()) name = ColumnText(st, kno, SQL_DESC_NAME);
    if (!EndsWithPnr(name) || b.ind[k] == SQL_NULL_DATA) continue;
    if (cols[k].kind == DbCol::Text) pnr = b.text[k].data();
    else if (cols[k].kind != DbCol::Double) pnr = std::to_string(static_cast<long long>(b.ints[k]));
    break;
  }
  if (table.empty()) table = "-";
  ClearDiag();
  g_diag.native = DB_FAIL;
  if (cols[i].kind == DbCol::Text) {
    snprintf(g_diag.sqlstate, sizeof g_diag.sqlstate, "01004");
    snprintf(g_diag.message, sizeof g_diag.message, "%s: text longer than %zu characters", op,
             cols[i].width);
    LogF("Wert zu lang (SQLSTATE 01004): Tabelle %s, Spalte %s, Pnr: %s, max. %zu Zeichen: %s",
         table.c_str(), column.c_str(), pnr.c_str(), cols[i].width, b.text[i].data());
  } else {
    snprintf(g_diag.sqlstate, sizeof g_diag.sqlstate, "22003");
    snprintf(g_diag.message, sizeof g_diag.message, "%s: number out of range", op);
    LogF("Zahl ausserhalb des Wertebereichs (SQLSTATE 22003): Tabelle %s, Spalte %s, Pnr: %s, "
         "Wert: %lld",
         table.c_str(), column.c_str(), pnr.c_str(), static_cast<long long>(b.ints[i]));
  }
}

// True when every fetched value fits its destination; else the first one
// that does not is reported.
bool ValuesFit(SQLHSTMT st, const char* op, const DbCols& cols, const FetchBuffers& b) {
  for (size_t i = 0; i < cols.size(); i++) {
    if (b.ind[i] == SQL_NULL_DATA) continue;
    bool fits = true;
    switch (cols[i].kind) {
      case DbCol::Text: fits = TextFits(b, i, cols[i].width); break;
      case DbCol::Short:
      case DbCol::Long: fits = IntFits(b.ints[i], cols[i].kind); break;
      case DbCol::Double: break;
    }
    if (!fits) {
      ReportMisfit(st, op, cols, b, i);
      return false;
    }
  }
  return true;
}

void CopyOut(const DbCols& cols, FetchBuffers* b) {
  for (size_t i = 0; i < cols.size(); i++) {
    bool null = b->ind[i] == SQL_NULL_DATA;
    switch (cols[i].kind) {
      case DbCol::Text: {
        std::string* s = static_cast<std::string*>(cols[i].dest);
        if (null) { s->clear(); break; }
        s->assign(b->text[i].data(), static_cast<size_t>(TextLength(*b, i)));
        // Only blank padding lies beyond the field (ValuesFit).
        if (s->size() > cols[i].width) s->erase(cols[i].width);
        if (cols[i].rtrim) {
          size_t end = s->find_last_not_of(" \t");
          s->erase(end == std::string::npos ? 0 : end + 1);
        }
        break;
      }
      case DbCol::Short:
        *static_cast<int16_t*>(cols[i].dest) = null ? 0 : static_cast<int16_t>(b->ints[i]);
        break;
      case DbCol::Long:
        *static_cast<int32_t*>(cols[i].dest) = null ? 0 : static_cast<int32_t>(b->ints[i]);
        break;
      case DbCol::Double:
        *static_cast<double*>(cols[i].dest) = null ? 0.0 : b->reals[i];
        break;
    }
  }
}

// Statement kind from its first word, for the no-row rule of updates and
// deletes.
bool IsUpdateOrDelete(const std::string& text) {
  size_t i = text.find_first_not_of(' ');
  if (i == std::string::npos) return false;
  return text.compare(i, 6, "UPDATE") == 0 || text.compare(i, 6, "DELETE") == 0;
}

int ExecRaw(const std::string& text, const DbParams& params) {
  SQLHSTMT st = SQL_NULL_HSTMT;
  if (SQLAllocHandle(SQL_HANDLE_STMT, g_dbc, &st) == SQL_ERROR) return DB_FAIL;
  BoundValues bound;
  SQLRETURN rc = BindParams(st, params, &bound);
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

}  // namespace

// ---- Dialect fragments -----------------------------------------------------

std::string Dialect::tbl(const char* table) const { return schema + "." + table; }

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
  const char* fmt = "%Y.%m.%d";
  switch (st) {
    case 104: fmt = "%d.%m.%Y"; break;
    case 112: fmt = "%Y%m%d"; break;
    case 114: fmt = "%H:%M:%S"; break;
    case 120: fmt = "%Y-%m-%d %H:%M:%S"; break;
    case 12: return "substr(strftime('%Y%m%d', " + expr + "), 3)";
    default: break;
  }
  return std::string("strftime('") + fmt + "', " + expr + ")";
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
}

}  // namespace

bool dbConnected() { return g_dbc != SQL_NULL_HDBC || g_env != SQL_NULL_HENV; }

void dbDisconnect() { FreeConnection(g_dbc != SQL_NULL_HDBC); }

int dbConnect(const std::string& user, const std::string& password,
              const std::string& dsn, const std::string& schema) {
  dbDisconnect();
  if (!IsPlainIdentifier(schema)) return DB_FAIL;
  static bool countRegistered = false;
  if (!countRegistered) {
    atexit(WriteStatementCount);
    countRegistered = true;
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
  if (g_dialect.kind == SqlDialect::Sqlite && AttachSqliteFiles(schema) != DB_OK) {
    FreeConnection(true);
    return DB_FAIL;
  }
  return DB_OK;
}

const Dialect& dbDialect() { return g_dialect; }

// ---- Patterns ----------------------------------------------------------------

void dbLogError(const char* op) {
  LogF("     %s, ERROR: %ld, %s", op, static_cast<long>(g_diag.native), g_diag.message);
  LogF("     sqlStmt : %s", g_statementText.c_str());
}

long dbStatementCount() { return g_statements; }

void dbSetKeepAlive(void (*touch)(), int seconds) {
  g_keepAlive = touch;
  g_keepAliveEvery = std::chrono::seconds(seconds);
  g_keepAliveLast = std::chrono::steady_clock::now();
}

int dbSelectOne(const char* op, const SqlBuild& sql, const DbParams& params,
                const DbCols& cols, bool logFailure) {
  SQLHSTMT st;
  bool refused;
  SQLRETURN rc = RunStatement(op, sql, params, &st, &refused);
  if (rc == SQL_ERROR) {
    FreeStmt(st);
    if (logFailure || refused) dbLogError(op);
    return DB_FAIL;
  }
  FetchBuffers buf;
  int result = DB_FAIL;
  if (BindCols(st, cols, &buf) != SQL_ERROR) {
    SQLRETURN f = SQLFetch(st);
    if (f == SQL_SUCCESS || f == SQL_SUCCESS_WITH_INFO) {
      if (ValuesFit(st, op, cols, buf)) {
        CopyOut(cols, &buf);
        result = DB_OK;
      }
    } else if (f == SQL_NO_DATA) {
      result = DB_NO_ROW;
    }
  }
  FreeStmt(st);
  return result;
}

int dbExecute(const char* op, const SqlBuild& sql, const DbParams& params,
              DbWrite mode) {
  SQLHSTMT st;
  bool refused;
  SQLRETURN rc = RunStatement(op, sql, params, &st, &refused);
  if (st == SQL_NULL_HSTMT && !refused) return DB_FAIL;  // no handle
  int result = DB_OK;
  if (rc == SQL_NO_DATA) {
    result = DB_NO_ROW;
  } else if (rc == SQL_ERROR) {
    if (refused) {
      dbLogError(op);
      result = DB_FAIL;
    } else if (mode == DbWrite::Delete) {
      result = DB_FAIL;
    } else {
      result = NativeOrFail();
      bool quiet = mode == DbWrite::Silent ||
                   (mode == DbWrite::LoggedButDuplicate && result == DB_DUPLICATE);
      if (!quiet) dbLogError(op);
    }
  } else if (IsUpdateOrDelete(g_statementText)) {
    SQLLEN rows = -1;
    if (SQL_SUCCEEDED(SQLRowCount(st, &rows)) && rows == 0) result = DB_NO_ROW;
  }
  FreeStmt(st);
  return result;
}

int dbCursorOpen(DbCursor* cur, const char* op, const SqlBuild& sql,
                 const DbParams& params, bool logFailure) {
  dbCursorClose(cur);
  SQLHSTMT st;
  bool refused;
  SQLRETURN rc = RunStatement(op, sql, params, &st, &refused, true);
  if (rc == SQL_ERROR) {
    FreeStmt(st);
    if (logFailure || refused) dbLogError(op);
    return DB_FAIL;
  }
  cur->handle = st;
  cur->text = g_statementText;
  return DB_OK;
}

int dbCursorFetch(DbCursor* cur, const char* op, const DbCols& cols, bool logFailure) {
  if (cur->handle == nullptr) return DB_FAIL;
  KeepAlive();
  SQLHSTMT st = static_cast<SQLHSTMT>(cur->handle);
  TraceOperation(op);
  long native = 0;
  bool injected = InjectFault(op, &native);
  FetchBuffers buf;
  SQLRETURN rc = BindCols(st, cols, &buf);
  if (rc != SQL_ERROR && !injected) rc = SQLFetch(st);
  if (injected) {
    SetDiagText("injected fault of the fetch");
    if (native != 0) g_diag.native = static_cast<int32_t>(native);
    rc = SQL_ERROR;
  } else if (rc == SQL_ERROR) {
    FillDiag(SQL_HANDLE_STMT, st);
  }
  // Other statements may have run since the open; the lines quote this one.
  if (rc == SQL_ERROR) g_statementText = cur->text;
  if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) {
    if (ValuesFit(st, op, cols, buf)) {
      CopyOut(cols, &buf);
      SQLFreeStmt(st, SQL_UNBIND);
      return DB_OK;
    }
    rc = SQL_ERROR;  // reported by ValuesFit; the cursor ends as after a failed fetch
  } else if (rc == SQL_NO_DATA) {
    SQLFreeStmt(st, SQL_UNBIND);
    return DB_NO_ROW;
  } else if (logFailure) {
    dbLogError(op);
  }
  FreeStmt(st);
  cur->handle = nullptr;
  return DB_FAIL;
}

int dbCursorClose(DbCursor* cur) {
  if (cur->handle == nullptr) return DB_OK;
  FreeStmt(static_cast<SQLHSTMT>(cur->handle));
  cur->handle = nullptr;
  return DB_OK;
}
