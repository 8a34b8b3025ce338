// The statement patterns: single-row read, statement without result
// (with SQL Server's deletes in batches), and the cursor whose rows are
// read whole at its open.
#include "db/db_internal.h"

using namespace db_internal;

namespace db_internal {

// Runs a read and fills *rs (at most maxRows rows; 0 = all; texts as the
// engine holds them with raw). Returns 0 or -1 (logged with logFailure, or
// when the layer refused the statement).
int RunRead(const char* op, const SqlBuild& sql, const DbParams& params, size_t maxRows,
            bool logFailure, ResultSet* rs, bool raw) {
  Exec x = RunStatement(op, sql, params);
  int result = x.rc == SQL_ERROR ? DB_FAIL : ReadAll(x.st, rs, maxRows, raw);
  Finish(x, result != DB_OK);
  if (result != DB_OK) {
    if (logFailure || x.refused) dbLogError(op);
    return DB_FAIL;
  }
  return DB_OK;
}

}  // namespace db_internal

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
  if (x.rc != SQL_ERROR && g_manualCommit && ++g_uncommitted >= g_writesPerCommit) {
    // Rows held back for batching go into the group that is committed.
    FlushAllHeld();
    if (Commit() != DB_OK) {
      dbLogError("dbCommit");
      result = DB_FAIL;
    }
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
