// The run guard: run key, one run per circle, removal of what runs of the
// circle that did not complete left behind, and the heartbeat of the
// running run.
//
// Reads and writes the run rows in Zta331Zk3; deletes leftover rows of
// Zta331Zk3, difference images of Zta331Zk5 and transfer records of
// Zta331Zk1 of runs that did not complete; stores AkrAdt of the circle when
// the process ends while it still holds the guard.
//
// Taking the guard first inserts the run's own row, then looks for another
// live row of the circle. Of two runs that start together at least the
// later one sees the other, so two runs never both go on (at worst both
// are refused). A run that completes, or is refused after taking the
// guard, deletes its row. A run that aborts removes what it wrote that
// never reached payroll and then its row; when that fails, its row stays,
// marked aborted, and the next run of the circle does the removal. A
// process that ends while it still holds the guard (the log overflowed, an
// exit not foreseen) goes through the exit handler, which stores run
// status 60 and does what an abort does. Only a killed process leaves its
// row running; its heartbeat goes stale after kStaleMinutes, and the next
// run of the circle takes it for dead and cleans up after it.
//
// Writes are committed in groups; what the guard writes is committed at
// once, since other runs must see it (and nothing of it may be lost to a
// kill): the run row before the look for another live row, its run number,
// every heartbeat, and its end.
//
// A preview is a run of the circle to the guard, with two differences: it
// holds the schema's lock of previews alone (runs hold it shared), and its
// run row is its first write, from which on the connection commits
// nothing. Its row is seen by no other run; the locks keep them off. Its
// end, whatever it is, rolls everything back: it stores no status and
// leaves nothing for a later run to remove.
#include "run/run_guard.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "tables/transfer_record.h"
#include "db/config_tables.h"
#include "db/db.h"
#include "export/export_common.h"
#include "tables/work_tables.h"
#include "tables/billing.h"
#include "base/exit_code.h"
#include "base/run_log.h"
#include "report/report_log.h"

namespace {

// Keys tried, one second apart, before the run gives up.
const int kKeyTries = 60;

// Heartbeat windows: every running row counts as alive (to name the
// holder of the lock), or none does (the lock is this run's, so every
// other run of the circle is gone).
const int32_t kEveryRow = 100000000;
const int32_t kNoRow = -100000000;

// Whether this run holds the circle's lock. Process-wide as the guard is:
// while it is held no other live process runs the circle, so every other
// run row of the circle belongs to a run that ended or died.
bool g_locked = false;

// The billing whose guard this process holds, from TakeRunGuard on: the
// exit handler and the keep-alive, which are called without arguments, end
// and refresh the guard of the run's own billing through it. The run sets
// its billing's guarded flag only through the guard.
Billing* g_held = nullptr;

// The heartbeat window in which another run row of the circle is alive.
int32_t AliveWindow() { return g_locked ? kNoRow : kStaleMinutes; }

// The guard is gone (another run took this one for dead, or its row was
// removed): nothing is its own any more, so the run writes nothing, stores
// no status and cleans up nothing; what it has not committed is rolled
// back.
[[noreturn]] void LostGuard() {
  LogF("Laufsatz vom %s nicht mehr vorhanden", g_held->timestamp.c_str());
  LogF("Der Lauf wurde übernommen und schreibt nichts mehr");
  g_held->guarded = false;
  dbSetKeepAlive(nullptr, 0);
  dbEndHold(false);
  dbRollback();
  DiscardExportFiles();
  fflush(stdout);
  TellTerminal("Der Lauf wurde übernommen und schreibt nichts mehr (Protokoll: " +
               std::string(kLogPath) + ")");
  EndProcess(ExitCodeFor(RunEnd::kAborted));
}

// The process ends while the run still holds its guard: no step stored the
// run's status, so the circle would keep showing an earlier run's. A
// preview stores no status: its writes go with the connection.
void EndWithoutStatus() {
  if (g_held == nullptr || !g_held->guarded) return;
  if (g_held->preview) {
    dbEndHold(false);
    DiscardExportFiles();
    LogF("Abbruch wegen Fehler, Status: %d", 60);
    LogF("%s%s, Abrnr: %ld abgebrochen: nichts wurde an das Lohnprogramm übergeben, die "
         "Datenbank ist unverändert",
         kPreviewLinePrefix, g_held->circle.c_str(), static_cast<long>(g_held->abrNum));
    return;
  }
  // Nothing of an unfinished hand-over may land, and the status must not
  // be rolled back with it.
  dbEndHold(false);
  DiscardExportFiles();
  StoreAbortStatus(g_held->circle, 60);
  EndRunGuard(false);
  LogF("Abbruch wegen Fehler, Status: %d", 60);
}

// Logs a failed statement of the guard and stops the run.
void Stop(const char* fmt, int rc) {
  LogF(fmt, rc);
  AbortRun(60);
}

bool Done(int rc) { return rc == DB_OK || rc == DB_NO_ROW; }

// The schema's lock of runs and previews (kPreviewLock): a preview takes it
// alone or is refused at once; a run shares it, waiting for a preview's end
// as it waits for another circle's hand-over. True: the run may go on.
// False: refused, the line is logged and nothing was written.
bool TakeSchemaShare(const Billing& billing) {
  const char* circle = billing.circle.c_str();
  if (billing.preview) {
    int rc = dbTakeLock(kPreviewLock, 0);
    if (rc == DB_OK) return true;
    if (rc == DB_NO_ROW) {
      LogF("Vorschau Akr: %s nicht möglich, solange ein anderer Lauf des Schemas läuft, dieser "
           "Aufruf wird abgelehnt",
           circle);
    } else {
      LogF("Vorschau Akr: %s nicht möglich: Vorschausperre nicht verfügbar (%s), dieser Aufruf "
           "wird abgelehnt",
           circle, g_diag.message);
    }
    return false;
  }
  int rc = dbTakeLock(kPreviewLock, 0, true);
  if (rc == DB_NO_ROW) {
    // Who watches the log must see that the run waits: the start-up lines
    // held back so far go out now, into the log's present generation (a
    // rotation after the wait counts them to the older ones).
    FlushDeferredLog();
    LogF("LuG-Uebergabe Akr: %s wartet auf die Vorschau eines anderen Abrechnungskreises des "
         "Schemas",
         circle);
    const int total = HandOverWaitMillis();
    rc = dbTakeLock(kPreviewLock, total, true);
    if (rc == DB_NO_ROW) {
      LogF("LuG-Uebergabe Akr: %s wartete %d s vergeblich auf die Vorschau eines anderen "
           "Abrechnungskreises des Schemas, dieser Aufruf wird abgelehnt",
           circle, total / 1000);
      return false;
    }
  }
  // Where locks cannot be had at all, the run goes on as it would without
  // previews.
  if (rc != DB_OK) LogF("Vorschausperre des Schemas nicht verfügbar (%s)", g_diag.message);
  return true;
}

// The key of another live run of the circle, for the line that refuses a
// second start; "?" when it cannot be read. While a preview holds the
// schema its run row is not committed, and on SQL Server the read would
// wait for the preview's locks: it is not tried then.
std::string LiveRunOf(const std::string& circle) {
  std::string other = "?";
  int share = dbTakeLock(kPreviewLock, 0, true);
  if (share != DB_NO_ROW &&
      SQL_GetLiveRunRow(circle, std::string(), kEveryRow, &other) != DB_OK)
    other = "?";
  if (share == DB_OK) dbReleaseLock(kPreviewLock);
  return other;
}

// Deletes what the run of r wrote that never reached payroll: its
// difference images, the transfer records of an interim run that are its
// alone (they would count as an earlier interim run), its recomputed rows
// and its run row. Returns 0, or the status of the delete that failed
// (logged; what is left stays for a later run).
int DeleteRunWork(const RunRow& r) {
  int rc = SQL_DeleteRunImages(r.key);
  if (!Done(rc)) {
    LogF("Fehler beim Loeschen der 331Zk5: %d", rc);
    return rc;
  }
  if (r.own != 0 && r.lfn > 0) {
    rc = SQL_DeleteZk1(r.abr, r.lfn, "");
    if (!Done(rc)) {
      LogF("Fehler beim Loeschen der 331Zk1 %d, Abr: %ld", rc, static_cast<long>(r.abr));
      return rc;
    }
  }
  rc = SQL_DeleteRunWork(r.key);
  if (!Done(rc)) {
    LogF("Fehler beim Loeschen der 331Zk3: %d", rc);
    return rc;
  }
  return DB_OK;
}

// A preview's guard ends with the rollback of everything the preview
// wrote, its run row included: nothing is left to delete, nothing for a
// later run to remove. The locks go once the rollback is done; after a
// failed one they stay until the process ends, whose connection commits
// nothing.
int EndPreviewGuard() {
  dbSetKeepAlive(nullptr, 0);
  int rc = dbEndHold(false);
  const std::string circle = g_held->circle;
  g_held->guarded = false;
  g_held = nullptr;
  if (rc != DB_OK) return rc;
  if (g_locked) dbReleaseLock(CircleLock(circle));
  g_locked = false;
  dbReleaseLock(kPreviewLock);
  return DB_OK;
}

}  // namespace

std::string CircleLock(const std::string& circle) {
  static const char kHex[] = "0123456789abcdef";
  std::string name = "lauf_";
  for (unsigned char c : circle) {
    name += kHex[c >> 4];
    name += kHex[c & 15];
  }
  return name;
}

int StoreAbortStatus(const std::string& circle, int16_t status) {
  // A lock wait that ran out is what most often stops a run beside other
  // users; the status must still be stored, so the write is tried again
  // (each try waits out the lock wait) until the lock is free, bounded.
  const int kTries = 6;
  int rc = DB_FAIL;
  for (int i = 0; i < kTries; i++) {
    rc = SQL_SetRunStatus(circle, status);
    if (rc == DB_OK || rc == DB_NO_ROW) rc = dbCommit() == DB_OK ? DB_OK : DB_FAIL;
    if (rc == DB_OK || !dbIsLockWait(g_diag.native)) break;
    dbRollback();
  }
  return rc;
}

std::string NextRunKey(const std::string& key) {
  struct tm t = {};
  char tail = 0;
  if (sscanf(key.c_str(), "%2d.%2d.%4d %2d:%2d:%2d%c", &t.tm_mday, &t.tm_mon, &t.tm_year,
             &t.tm_hour, &t.tm_min, &t.tm_sec, &tail) != 6 ||
      key.size() != 19)
    return std::string();
  t.tm_mon -= 1;
  t.tm_year -= 1900;
  // The key is a text of the server's clock; UTC arithmetic keeps it free
  // of the host's time zone and daylight saving.
  time_t s = timegm(&t) + 1;
  struct tm next = {};
  gmtime_r(&s, &next);
  char buf[32];
  strftime(buf, sizeof buf, "%d.%m.%Y %H:%M:%S", &next);
  return buf;
}

bool TakeRunGuard(Billing* billing) {
  // A live process that holds the circle refuses this run at once, before
  // it writes anything. A holder that died holds nothing: its run row is
  // taken over at once. Only where the lock cannot be had at all (-1) the
  // heartbeat decides, as it does for runs on hosts that share no lock.
  int rc = dbTakeLock(CircleLock(billing->circle), 0);
  if (rc == DB_NO_ROW) {
    std::string other = LiveRunOf(billing->circle);
    LogF("LuG-Uebergabe Akr: %s läuft bereits (Lauf vom %s), dieser Aufruf wird abgelehnt",
         billing->circle.c_str(), other.c_str());
    return false;
  }
  g_locked = rc == DB_OK;
  if (!g_locked && billing->preview) {
    // A preview's run row is never committed: without the lock nothing
    // would keep another run of the circle off.
    LogF("Vorschau Akr: %s nicht möglich: Laufsperre nicht verfügbar (%s), dieser Aufruf wird "
         "abgelehnt",
         billing->circle.c_str(), g_diag.message);
    return false;
  }
  if (!g_locked) {
    LogF("Laufsperre nicht verfügbar (%s): der Herzschlag der Laufsätze entscheidet",
         g_diag.message);
  }
  if (!TakeSchemaShare(*billing)) return false;
  // A preview's first write is its run row: from there on every write of
  // the run is one transaction that is rolled back at its end and never
  // committed, whatever path the process takes (its heartbeats and the
  // commits of the guard below commit nothing).
  if (billing->preview && dbHoldUntilRollback() != DB_OK) {
    dbLogError("dbRollback");
    AbortRun(60);
  }

  std::string key = billing->timestamp;
  rc = DB_DUPLICATE;
  for (int i = 0; i < kKeyTries && rc == DB_DUPLICATE && !key.empty(); i++) {
    rc = SQL_InsertRunRow(key, billing->circle, billing->abrNum);
    if (rc == DB_DUPLICATE) key = NextRunKey(key);
  }
  if (rc != DB_OK) Stop("Laufkennung kann nicht vergeben werden: %d", rc);
  billing->timestamp = key;
  if (dbCommit() != DB_OK) Stop("Fehler beim Schreiben des Laufsatzes: %d", DB_FAIL);

  std::string other;
  rc = SQL_GetLiveRunRow(billing->circle, key, AliveWindow(), &other);
  if (rc != DB_NO_ROW) {
    SQL_DeleteRunRow(key);
    dbCommit();
  }
  if (rc == DB_OK) {
    LogF("LuG-Uebergabe Akr: %s läuft bereits (Lauf vom %s), dieser Aufruf wird abgelehnt",
         billing->circle.c_str(), other.c_str());
    return false;
  }
  if (rc != DB_NO_ROW) Stop("Fehler beim Lesen der Laufsätze: %d", rc);

  billing->guarded = true;
  g_held = billing;
  // From here to its end the run's lines are one section of the shared log.
  HoldLogSection(kLogPath);
  static bool registered = false;
  if (!registered) registered = atexit(EndWithoutStatus) == 0;
  dbSetKeepAlive(TouchRunGuard, kHeartbeatSeconds);
  return true;
}

void RemoveLeftovers(const Billing& billing) {
  std::vector<RunRow> rows;
  SQL_Open_CurEndedRuns(billing.circle, billing.timestamp, AliveWindow());
  RunRow r;
  int rc;
  while ((rc = SQL_Fetch_CurEndedRuns(&r)) == DB_OK) rows.push_back(r);
  SQL_Close_CurEndedRuns();
  if (rc == DB_FAIL) AbortRun(60);
  // The deletes run after the cursor is closed: they change its table.
  for (const RunRow& row : rows) {
    LogF("Lauf vom %s nicht beendet: seine Arbeitsdaten werden entfernt", row.key.c_str());
    if (DeleteRunWork(row) != DB_OK) AbortRun(60);
  }
  rc = SQL_DeleteUnheldWork();
  if (!Done(rc)) Stop("Fehler beim Loeschen der 331Zk3: %d", rc);
}

void RecordRunNumber(Billing* billing) {
  // An interim run's records of its billing and run number are its own
  // alone when its number is new or no filter narrows it; only then may a
  // cleanup after it remove them all.
  billing->ownRecords = billing->lfn > 0 && (billing->filter.empty() || billing->lfn > billing->highestLfn);
  int rc = SQL_SetRunRowNumber(billing->timestamp, billing->lfn, billing->ownRecords);
  if (rc == DB_OK && dbCommit() != DB_OK) rc = DB_FAIL;
  if (rc != DB_OK) Stop("Fehler beim Schreiben des Laufsatzes: %d", rc);
  rc = SQL_DeleteImagesOfRun(billing->abrNum, billing->lfn, billing->filter);
  if (!Done(rc)) Stop("Fehler beim Loeschen der 331Zk5: %d", rc);
}

int EndRunGuard(bool completed) {
  if (g_held == nullptr) return DB_OK;
  if (g_held->preview) return EndPreviewGuard();
  int rc = DB_OK;
  if (completed) {
    // What the run wrote has been handed over; the key is free again.
    rc = SQL_DeleteRunWork(g_held->timestamp);
    if (rc == DB_NO_ROW) LostGuard();
    if (rc != DB_OK) {
      LogF("Fehler beim Loeschen des Laufsatzes: %d", rc);
      // Held on: the abort that has to follow ends the guard.
      return rc;
    }
  } else {
    RunRow self;
    self.key = g_held->timestamp;
    self.abr = g_held->abrNum;
    self.lfn = g_held->lfn;
    self.own = g_held->ownRecords ? 1 : 0;
    rc = DeleteRunWork(self);
    if (rc != DB_OK) SQL_EndRunRow(g_held->timestamp, kRunAborted);
  }
  dbSetKeepAlive(nullptr, 0);
  // Ended inside the hand-over's held transaction, the guard stays held
  // until that commits: an abort before rolls the deletion back and ends
  // the guard as an aborted run's.
  if (dbHolding()) return rc;
  const std::string circle = g_held->circle;
  g_held->guarded = false;
  g_held = nullptr;
  // The circle's lock goes once the end is committed (below); a failed
  // commit ends the process, which drops it as well.
  if (g_locked) {
    int committed = dbCommit();
    dbReleaseLock(CircleLock(circle));
    dbReleaseLock(kPreviewLock);
    g_locked = false;
    if (committed != DB_OK && rc == DB_OK) rc = DB_FAIL;
    return rc;
  }
  // The circle is free again for other runs only once this is committed.
  if (dbCommit() != DB_OK && rc == DB_OK) rc = DB_FAIL;
  dbReleaseLock(kPreviewLock);
  return rc;
}

int HandOverWaitMillis() {
  const char* env = getenv("LUG_EXPORT_LOCK_WAIT_MS");
  if (env != nullptr && *env != '\0') return atoi(env) < 0 ? 0 : atoi(env);
  return kHandOverWaitMillis;
}

void TouchRunGuard() {
  if (g_held == nullptr || !g_held->guarded) return;
  int rc = SQL_TouchRunRow(g_held->timestamp);
  if (rc == DB_OK && dbCommit() == DB_OK) return;
  // Gone: another run took this one for dead and removed its work.
  if (rc == DB_NO_ROW) LostGuard();
  AbortRun(60);
}
