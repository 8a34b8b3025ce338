// Statements and binding: every execution goes through RunStatement(): it
// renders the statement for the connected dialect, refuses a text whose
// markers do not match the bound values, binds the values, counts the
// statement and passes it by the test switches (test_switches.cc). Each
// text is prepared once per connection and executed again with new
// bindings.
#include "db/db_internal.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/code_page.h"

using namespace db_internal;

namespace db_internal {

void FreeStmt(SQLHSTMT st) {
  if (st != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, st);
}

// Statement kind from its first word: a write that affects no row gives 100
// on every engine.
bool StartsWith(const std::string& text, const char* word) {
  size_t i = text.find_first_not_of(' ');
  return i != std::string::npos && text.compare(i, strlen(word), word) == 0;
}

// A single-row insert: it writes its one row or fails.
bool SingleRowInsert(const std::string& text) {
  return StartsWith(text, "INSERT") && text.find(" VALUES (") != std::string::npos &&
         text.find("SELECT") == std::string::npos;
}

}  // namespace db_internal

namespace {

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

bool IsWrite(const std::string& text) {
  return StartsWith(text, "UPDATE") || StartsWith(text, "DELETE") || StartsWith(text, "INSERT");
}

TextKind KindOfText(const std::string& text) {
  TextKind k;
  k.markers = CountMarkers(text);
  k.write = IsWrite(text);
  k.kept = KeptWrite(text);
  k.singleRowInsert = SingleRowInsert(text);
  return k;
}

}  // namespace

// ---- Texts that depend on the dialect alone ----------------------------------
// Built once per connection (see SqlText), with their kind and, once
// prepared, their handle: preparedGen tells whether the handle is still the
// one of g_prepared (any handle given up there changes g_preparedGen).
namespace db_internal {

// The texts of the dialect alone, per connection.
std::unordered_map<SqlText, CachedStatement> g_cachedTexts;

}  // namespace db_internal

namespace {

// Changes whenever a prepared handle is given up.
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

}  // namespace

namespace db_internal {

const std::string& CachedText(SqlText sql) { return CachedFor(sql).text; }

}  // namespace db_internal

// ---- Prepared statements ---------------------------------------------------
// Each distinct statement text is prepared once per connection and executed
// again with new bindings. The run has a few dozen texts; a text built from
// data would only refill the cache, which is then dropped as a whole.
namespace {

const size_t kMaxPrepared = 512;
std::unordered_map<std::string, SQLHSTMT> g_prepared;

}  // namespace

namespace db_internal {

// Table and column names of the result columns, per prepared handle.
std::unordered_map<SQLHSTMT, std::shared_ptr<const ColumnNames>> g_columnNames;
// Bound buffers and result column kinds, per prepared handle.
std::unordered_map<SQLHSTMT, HandleState> g_handles;

void DropPrepared() {
  for (auto& entry : g_prepared) FreeStmt(entry.second);
  g_prepared.clear();
  g_preparedGen++;
  g_columnNames.clear();
  g_handles.clear();
}

}  // namespace db_internal

namespace {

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

}  // namespace

namespace db_internal {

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

}  // namespace db_internal

namespace {

// Ends the use of a statement handle: closes its result set; the prepared
// handle and its bound buffers stay for the next execution.
void Release(SQLHSTMT st) {
  if (st == SQL_NULL_HSTMT) return;
  SQLFreeStmt(st, SQL_CLOSE);
  if (g_pending == st) g_pending = SQL_NULL_HSTMT;
}

}  // namespace

namespace db_internal {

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
  // Rows held back for the tables the statement names go first: a read
  // sees them, a write comes after them.
  FlushHeldFor(op, sql);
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
    EndTran(SQL_COMMIT, false);
  // A stretch that has held the write lock long enough ends before the
  // next statement, read or write (see kLockStretchMillis); a held
  // transaction keeps it. A failed commit fails the statement.
  if (g_stretchStart != 0 && !g_held && g_manualCommit &&
      CoarseMillis() - g_stretchStart >= kLockStretchMillis) {
    if (Commit(false) != DB_OK) {
      x.refused = true;
      return x;
    }
    YieldWriteLock();
  }
  g_statements++;
  RoundTrip(op);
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

int ExecRaw(const std::string& text, const DbParams& params) {
  SQLHSTMT st = SQL_NULL_HSTMT;
  if (SQLAllocHandle(SQL_HANDLE_STMT, g_dbc, &st) == SQL_ERROR) return DB_FAIL;
  std::vector<BoundParam> bound;
  SQLRETURN rc = BindValues(st, params, &bound);
  if (rc != SQL_ERROR) {
    g_statementText = text;
    g_statements++;
    RoundTrip("(connect)");
    rc = SQLExecDirect(st, reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())), SQL_NTS);
    if (rc == SQL_ERROR) FillDiag(SQL_HANDLE_STMT, st);
  }
  FreeStmt(st);
  return rc == SQL_ERROR ? DB_FAIL : DB_OK;
}

}  // namespace db_internal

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
