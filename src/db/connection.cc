// The connection: connect (on the embedded engine again with its lock
// wait as Timeout, its schema files attached and its index names read),
// the connection's settings, and disconnect.
#include "db/db_internal.h"

#include <unistd.h>
#include <cstdlib>
#include <cstring>

using namespace db_internal;

namespace db_internal {

// The ODBC environment; SQL_NULL_HENV when not connected.
SQLHENV g_env = SQL_NULL_HENV;
// The one connection; SQL_NULL_HDBC when not connected.
SQLHDBC g_dbc = SQL_NULL_HDBC;
// The connected engine's dialect, schema and index names.
Dialect g_dialect{SqlDialect::TSql, "", {}};

// The folder of the embedded engine's files (lock files go beside them).
std::string g_sqliteDir;

}  // namespace db_internal

namespace {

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
  RoundTrip("(connect)");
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
  g_rollbackOnly = false;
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
    atexit(WriteRoundTrips);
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
  // SQL Server: how its "=" compares texts, for rows matched in memory
  // (Dialect::sameText); bit 1 of the collation's comparison style is
  // "ignores case". Unreadable, the connection fails rather than guess.
  const std::string comparison =
      "SELECT CONVERT(bigint, COLLATIONPROPERTY(CONVERT(nvarchar(128), "
      "DATABASEPROPERTYEX(DB_NAME(), 'Collation')), 'ComparisonStyle'))";
  if (g_dialect.kind == SqlDialect::TSql) {
    int64_t style = 0;
    if (ExecRaw(lockTimeout, {}) != DB_OK || ReadCounter(comparison, &style) != DB_OK) {
      FreeConnection(true);
      return DB_FAIL;
    }
    g_dialect.ignoreCase = (style & 1) != 0;
  } else {
    LogTsqlText(lockTimeout);
    LogTsqlText(comparison);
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
