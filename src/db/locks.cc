// Named locks (dbTakeLock): a file lock on the embedded engine, a
// session-owned application lock on SQL Server.
#include "db/db_internal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>

using namespace db_internal;

// ---- Locks -------------------------------------------------------------------
// A named lock that the holder keeps while its process (its connection)
// lives: a file lock beside the embedded engine's files, which the kernel
// drops when the process ends, or a session-owned application lock on SQL
// Server, which the server drops when the connection ends. Other
// connections learn at once that it is held, and a dead holder never holds
// it.
namespace db_internal {

// The named locks the process holds.
std::vector<HeldLock> g_locks;

}  // namespace db_internal

namespace {

const char* const kTsqlTakeLock =
    "EXEC sp_getapplock @Resource = ?, @LockMode = 'Exclusive', @LockOwner = 'Session', "
    "@LockTimeout = ";
const char* const kTsqlTakeSharedLock =
    "EXEC sp_getapplock @Resource = ?, @LockMode = 'Shared', @LockOwner = 'Session', "
    "@LockTimeout = ";
const char* const kTsqlLockMode = "SELECT APPLOCK_MODE('public', ?, 'Session')";
const char* const kTsqlReleaseLock =
    "EXEC sp_releaseapplock @Resource = ?, @LockOwner = 'Session'";

std::string LockResource(const std::string& name) { return g_dialect.schema + "." + name; }

int TakeFileLock(const std::string& name, int waitMillis, bool shared, int* fd) {
  std::string path = g_sqliteDir + "/" + LockResource(name) + ".lock";
  *fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (*fd < 0) {
    SetDiagText(("cannot open the lock file " + path + ": " + strerror(errno)).c_str());
    return DB_FAIL;
  }
  for (int waited = 0;; waited += 50) {
    if (flock(*fd, (shared ? LOCK_SH : LOCK_EX) | LOCK_NB) == 0) return DB_OK;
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

int dbTakeLock(const std::string& name, int waitMillis, bool shared) {
  for (const HeldLock& l : g_locks)
    if (l.name == name) return DB_OK;
  if (g_dbc == SQL_NULL_HDBC) {
    SetDiagText("no connection");
    return DB_FAIL;
  }
  HeldLock held;
  held.name = name;
  const std::string take =
      (shared ? kTsqlTakeSharedLock : kTsqlTakeLock) + std::to_string(waitMillis);
  if (g_dialect.kind == SqlDialect::Sqlite) {
    LogTsqlText(take);
    LogTsqlText(kTsqlLockMode);
    int rc = TakeFileLock(name, waitMillis, shared, &held.fd);
    if (rc != DB_OK) return rc;
  } else {
    if (ExecRaw(take, {PText(LockResource(name))}) != DB_OK) return DB_FAIL;
    std::string mode;
    int rc = dbSelectOne("dbTakeLock", [](const Dialect&) { return std::string(kTsqlLockMode); },
                         {PText(LockResource(name))}, {CText(&mode, 32, true)});
    if (rc == DB_FAIL) return DB_FAIL;
    if (mode != (shared ? "Shared" : "Exclusive")) return DB_NO_ROW;
  }
  g_locks.push_back(held);
  return DB_OK;
}

void dbReleaseLock(const std::string& name) {
  for (size_t i = 0; i < g_locks.size(); i++) {
    if (g_locks[i].name != name) continue;
    if (g_locks[i].fd >= 0) {
      LogTsqlText(kTsqlReleaseLock);  // the server's form, for the check
      close(g_locks[i].fd);            // drops the file lock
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
