// The billing run sequence: interface header and period, numbering of final
// and interim runs, the TOPAS date rule, the rule on reruns of a final
// billing, the calculation of the period and its follow-up months, the
// retro steps, the export, README.TXT, the transfer report and the end of
// the run or of a preview.
//
// Reads Zta171Lug, Zta330Abr, Zta171Lu1, Zta331Zk1 (run numbers, later final
// billings) and Zta310Bsv; writes ..\Transfer\Lohn- und
// Gehaltsübergabe\README.TXT and AkrAdt of the circle, and a preview's
// folder beside the reports.
//
// The hand-over runs in this order, so that the export folder, the staging
// tables, the stored status and the report always agree: the exporter
// writes its staging rows in one held transaction and its files under
// temporary names; the end steps (the guard's run row, status 98) join that
// transaction; the files are put in place together; then the transaction
// is committed, and only a committed end keeps the new files (a failed
// commit puts the old ones back). An abort anywhere before rolls the
// transaction back, discards the files and stores 60. The report follows
// the stored status.
//
// A preview (/V) runs every step up to and including the exporter inside
// the one transaction its guard holds from its first write, with its own
// folder as the export folder; then its files are put in place there, its
// report is written from its rows, and the transaction is rolled back. It
// stores no status, writes no README.TXT and leaves the export folder and
// its journal alone.
//
// A statement that fails stops the run with status 60, the reads of the
// interface header and the period included; only when they find no row
// does the run end with 98. Every read of period dates must find its
// period: the cursors that named it have just delivered it.
#include "run/run_sequence.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "calc/booked_accounts.h"
#include "calc/calc_abr.h"
#include "tables/transfer_record.h"
#include "db/db.h"
#include "export/export_common.h"
#include "export/export_files.h"
#include "tables/work_tables.h"
#include "tables/billing.h"
#include "run/run_guard.h"
#include "base/exit_code.h"
#include "base/run_log.h"
#include "report/report_log.h"
#include "report/transfer_report.h"
#include "base/text_encoding.h"

namespace {

const char* const kReadmePath = "..\\Transfer\\Lohn- und Gehaltsübergabe\\README.TXT";
const int kMaxInterimRun = 999;

// Logs a period read that did not deliver the period and stops the run.
void CheckDates(int rc, const char* fmt) {
  if (rc == DB_OK) return;
  if (rc == DB_FAIL) dbLogError("SQL_GetAbrDates");
  LogF(fmt, rc);
  AbortRun(60);
}

// An interim billing refused: the run ends as a refused start and leaves
// the run status as it was; its guard is released.
[[noreturn]] void RefuseInterim(const char* line) {
  LogF("%s", line);
  if (EndRunGuard(true) != DB_OK) AbortRun(60);
  EndProcess(ExitCodeFor(RunEnd::kRefused));
}

// Whether the guard row of the run with this key is still there: only the
// committed end of that run removes it (or a later run clearing the
// leftovers of a killed one).
int SQL_GetRunRowOfKey(const std::string& key) {
  std::string found;
  return dbSelectOne(
      "SQL_GetRunRowOfKey",
      [](const Dialect& d) {
        return "SELECT Zk3Key FROM " + d.tbl("Zta331Zk3") + " WHERE Zk3Key = ? AND Zk3Stz = ?";
      },
      {PText(key), PText(kRunRowStz)}, {CText(&found, 19)}, true);
}

// Circles of one schema share the export folder, the staging tables and
// the transfer records (Zta331Zk1 has no circle column; its rows are kept
// apart by billing number only). Two circles may compute at once, but
// their hand-overs run one after the other under the schema's export lock,
// held until the process ends; and a billing number is run by one circle
// of the schema at a time, under its own lock, also held until the end.
const char* const kExportLock = "export";

std::string BillingLock(int32_t abr) { return "abrnr_" + std::to_string(abr); }

// Takes the schema's export lock before the hand-over begins; a wait that
// runs out stops the run (60). What the run
// wrote is committed first: a run waiting with open writes would hold the
// other circle's export on them. The heartbeat is kept while it waits.
void TakeExportLock(const Billing& billing) {
  if (dbCommit() != DB_OK) {
    dbLogError("dbCommit");
    AbortRun(60);
  }
  int rc = dbTakeLock(kExportLock, 0);
  if (rc == DB_NO_ROW) {
    LogF("Übergabe Akr: %s wartet auf die Übergabe eines anderen Abrechnungskreises des Schemas",
         billing.circle.c_str());
    const int total = HandOverWaitMillis();
    const int slice = kHeartbeatSeconds * 1000;
    for (int waited = 0; rc == DB_NO_ROW && waited < total; waited += slice) {
      rc = dbTakeLock(kExportLock, total - waited < slice ? total - waited : slice);
      if (rc == DB_NO_ROW) TouchRunGuard();
    }
    if (rc == DB_NO_ROW) {
      LogF("Übergabe Akr: %s wartete %d s vergeblich auf die Übergabe eines anderen "
           "Abrechnungskreises des Schemas",
           billing.circle.c_str(), total / 1000);
      AbortRun(60);
    }
  }
  // Where locks cannot be had at all (so neither the circle's), the run
  // goes on as it would without other circles.
  if (rc != DB_OK) LogF("Übergabesperre des Schemas nicht verfügbar (%s)", g_diag.message);
  LogF("Übergabe Akr: %s beginnt", billing.circle.c_str());
}

// The first transfer record of the billing number that belongs to another
// circle of the schema: that circle's name and the record's person.
//
// A record carries no circle; it is the circle's whose run computed it. A
// run of circle C for billing N computes the persons employed in C
// (Zta310Bsv.BsvAkr) during C's period N (Zta330Abr, AbrAkr = C and
// AbrNum = N). So a record of N is another circle X's when X has a period
// numbered N, the record's person was employed in X during it, and was not
// employed in this circle during this circle's period N (those persons are
// computed by this run as well, and their records cannot be told apart).
// A person filter narrows nothing: the export reads every record of the
// billing number.
int SQL_GetOtherCirclesRecord(int32_t abr, const std::string& circle, const std::string& von,
                              const std::string& bis, std::string* other, std::string* pnr) {
  return dbSelectOne(
      "SQL_GetOtherCirclesRecord",
      [](const Dialect& d) {
        return "SELECT " + d.top(1) + "a.AbrAkr, z.Zk1Pnr FROM " + d.tbl("Zta331Zk1") +
               " z JOIN " + d.tbl("Zta330Abr") + " a ON a.AbrNum = z.Zk1Abr JOIN " +
               d.tbl("Zta310Bsv") +
               " b ON b.BsvPnr = z.Zk1Pnr AND b.BsvAkr = a.AbrAkr"
               " WHERE z.Zk1Abr = ? AND a.AbrAkr <> ? AND " +
               d.date102("b.BsvGvo") + " <= " + d.date102("a.AbrBis") +
               " AND (b.BsvGbi IS NULL OR " + d.date102("b.BsvGbi") + " >= " +
               d.date102("a.AbrVon") + ") AND NOT EXISTS (SELECT 1 FROM " +
               d.tbl("Zta310Bsv") + " o WHERE o.BsvPnr = z.Zk1Pnr AND o.BsvAkr = ? AND " +
               d.date102("o.BsvGvo") + " <= ? AND (o.BsvGbi IS NULL OR " +
               d.date102("o.BsvGbi") + " >= ?))" + d.limit(1);
      },
      {PLong(abr), PText(circle), PText(circle), PText(bis), PText(von)}, {CText(other, 5, true), CText(pnr, 8, true)}, true);
}

// A billing number whose records belong to another circle of the schema is
// refused before anything is written: the run deletes and exports the
// billing's records by number, and would take that circle's. The same
// holds for a billing number that a run of another circle has under way
// (its records may not be committed yet).
void RequireOwnBilling(const Billing& billing) {
  int rc = dbTakeLock(BillingLock(billing.abrNum), 0);
  if (rc == DB_NO_ROW) {
    LogF("Abrechnung %ld wird gerade von einem Lauf eines anderen Abrechnungskreises des "
         "Schemas übergeben, dieser Aufruf wird abgelehnt",
         static_cast<long>(billing.abrNum));
    if (EndRunGuard(true) != DB_OK) AbortRun(60);
    EndProcess(ExitCodeFor(RunEnd::kRefused));
  }
  if (rc != DB_OK) LogF("Abrechnungssperre nicht verfügbar (%s)", g_diag.message);
  std::string other, pnr;
  rc = SQL_GetOtherCirclesRecord(billing.abrNum, billing.circle, billing.von, billing.bis, &other,
                                 &pnr);
  if (rc == DB_FAIL) AbortRun(60);
  if (rc == DB_OK) {
    LogF("Abrechnung %ld hat Übergabesätze des Abrechnungskreises %s (Pnr: %s), dieser "
         "Aufruf wird abgelehnt",
         static_cast<long>(billing.abrNum), other.c_str(), pnr.c_str());
    if (EndRunGuard(true) != DB_OK) AbortRun(60);
    EndProcess(ExitCodeFor(RunEnd::kRefused));
  }
}

// The first later period of the circle (its start after the start of
// period abr) whose final billing was transferred: its billing number has
// records of run number 0 of persons employed in the circle during it (a
// billing number may also be another circle's, whose records are not this
// circle's). A later billing builds on this one: its retro months were
// compared with this billing's records, its follow-up months took values
// of this period. 0 with *later, 100 none, -1 (two error lines).
int SQL_GetLaterFinalBilling(const std::string& circle, int32_t abr, int32_t* later) {
  return dbSelectOne(
      "SQL_GetLaterFinalBilling",
      [](const Dialect& d) {
        return "SELECT " + d.top(1) + "a.AbrNum FROM " + d.tbl("Zta330Abr") +
               " a WHERE a.AbrAkr = ? AND a.AbrVon > (SELECT AbrVon FROM " + d.tbl("Zta330Abr") +
               " WHERE AbrAkr = ? AND AbrNum = ?) AND EXISTS (SELECT 1 FROM " +
               d.tbl("Zta331Zk1") + " z JOIN " + d.tbl("Zta310Bsv") +
               " b ON b.BsvPnr = z.Zk1Pnr WHERE z.Zk1Abr = a.AbrNum AND z.Zk1Lfn = 0 AND "
               "b.BsvAkr = a.AbrAkr AND " +
               d.date102("b.BsvGvo") + " <= " + d.date102("a.AbrBis") +
               " AND (b.BsvGbi IS NULL OR " + d.date102("b.BsvGbi") + " >= " +
               d.date102("a.AbrVon") + ")) ORDER BY a.AbrVon, a.AbrNum" + d.limit(1);
      },
      {PText(circle), PText(circle), PLong(abr)}, {CLong(later)}, true);
}

// A final billing rewrites its records, which a later final billing of the
// circle has built on: such a rerun needs the intent of /F. Refused without
// it (exit code 0, nothing of the billing written); forced, the log says
// so, and so does the report.
void RequireIntentToRerun(const Billing& billing) {
  int32_t later = 0;
  int rc = SQL_GetLaterFinalBilling(billing.circle, billing.abrNum, &later);
  if (rc == DB_FAIL) AbortRun(60);
  if (rc == DB_NO_ROW) return;
  if (!billing.force) {
    LogF("Endabrechnung %ld nicht wiederholt: die spätere Endabrechnung %ld des "
         "Abrechnungskreises %s ist bereits übergeben, dieser Aufruf wird abgelehnt (erzwingen "
         "mit /F)",
         static_cast<long>(billing.abrNum), static_cast<long>(later), billing.circle.c_str());
    if (EndRunGuard(true) != DB_OK) AbortRun(60);
    EndProcess(ExitCodeFor(RunEnd::kRefused));
  }
  LogF("%s%ld des Abrechnungskreises %s ist bereits übergeben", kForcedLinePrefix,
       static_cast<long>(later), billing.circle.c_str());
}

}  // namespace

// A preview's export folder: a new folder beside the reports,
// Vorschau_<circle>_<billing>_<time> (another number after it when a
// preview of the same second made one). The preview holds the schema
// alone, so what killed previews left there (temporary files, and then
// empty folders) is removed first. 0 with billing->exportDir, -1 when it
// cannot be made.
int MakePreviewFolder(Billing* billing) {
  namespace fs = std::filesystem;
  if (!billing->exportDir.empty()) return 0;
  const std::string reports = ReportFolderFor(billing->schema);
  std::error_code ec;
  fs::create_directories(reports, ec);
  if (ec) return -1;
  std::vector<fs::path> folders;
  for (fs::directory_iterator it(reports, ec), end; !ec && it != end; it.increment(ec))
    if (IsPreviewFolderName(it->path().filename().string()) && it->is_directory(ec))
      folders.push_back(it->path());
  for (const fs::path& folder : folders) {
    std::vector<fs::path> temps;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
      if (it->path().extension() == ".tmp") temps.push_back(it->path());
    for (const fs::path& t : temps) fs::remove(t, ec);
    if (fs::is_empty(folder, ec)) fs::remove(folder, ec);
  }
  const std::string base =
      reports + "/" + PreviewFolderName(billing->circle, billing->abrNum, billing->timestamp);
  for (int n = 1; n <= 100; n++) {
    std::string dir = n == 1 ? base : base + "_" + std::to_string(n);
    if (mkdir(dir.c_str(), 0777) == 0) {
      billing->exportDir = dir;
      return 0;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

namespace {

// The end of a preview: its files are put in place in its own folder, its
// report is read from its writes, and then every write of the run is
// rolled back, so nothing reached payroll and the database is as before.
// A rollback that fails is left to the end of the connection, which
// commits nothing. Ends the process with the exit code of a completed run.
[[noreturn]] void EndPreview(const Billing& billing) {
  std::string end;
  if (SQL_GetTimestamp(&end) != DB_OK) dbLogError("SQL_GetTimestamp");
  if (PlacePreviewFiles() != 0) {
    LogF("Vorschaudateien können nicht bereitgestellt werden");
    AbortRun(60);
  }
  WriteRunReport(billing, 98);
  if (EndRunGuard(true) != DB_OK) dbLogError("dbRollback");
  LogF("Vorschau Akr: %s, Abrnr: %ld am %s beendet: nichts wurde an das Lohnprogramm übergeben, "
       "die Datenbank ist unverändert (Dateien und Bericht: %s)",
       billing.circle.c_str(), static_cast<long>(billing.abrNum), end.c_str(),
       billing.exportDir.c_str());
  printf("\nVorschau fuer Akr: %s und Abrnr: %ld ist beendet, nichts wurde uebergeben: %s\n",
         billing.circle.c_str(), static_cast<long>(billing.abrNum), billing.exportDir.c_str());
  fflush(stdout);
  EndProcess(ExitCodeFor(RunEnd::kCompleted));
}

// A set of export files that a killed run left half in place goes back
// to the old files unless that run's end was committed. Before the
// leftovers of killed runs are cleared, which removes their guard rows.
// The journal is a killed run's only while no live run of the schema puts
// a set in place, so it is settled under the schema's export lock, taken
// without waiting and given back at once: while another circle exports,
// the journal is that run's, and a later run settles a killed one.
void SettleKilledPlacement(const Billing& billing) {
  const std::string& dir = billing.exportDir;
  if (PlacementRunKey(dir).empty()) return;
  int lock = dbTakeLock(kExportLock, 0);
  if (lock == DB_NO_ROW) return;
  std::string key = PlacementRunKey(dir);
  int rc = key.empty() ? DB_OK : SQL_GetRunRowOfKey(key);
  if (rc == DB_FAIL) AbortRun(60);
  if (!key.empty()) SettlePlacement(dir, rc == DB_NO_ROW);
  if (lock == DB_OK) dbReleaseLock(kExportLock);
}

}  // namespace

std::string TopasReferenceDate(const std::string& stamp) {
  if (stamp.size() < 10) return std::string();
  std::string day = stamp.substr(0, 2);
  if (day != "01") {
    char buf[16];
    snprintf(buf, sizeof buf, "%02d", atoi(day.c_str()) - 1);
    day = buf;
  }
  return stamp.substr(6, 4) + "." + stamp.substr(3, 2) + "." + day;
}

void ApplyTopasRule(Billing* run) {
  Billing& billing = *run;
  std::string ref = TopasReferenceDate(billing.timestamp);
  if (billing.von <= ref && ref < billing.bis) {
    billing.lfn = 2;
    billing.bis = ref;
    billing.interim = true;
    LogF("-- Zwischenabrechnung !!!! --");
  }
  if (ref > billing.bis) {
    billing.lfn = 0;
    billing.interim = false;
  }
}

namespace {

void NumberTheRun(Billing* run) {
  Billing& billing = *run;
  billing.lfn = 0;
  int32_t lowest = kMaxInterimRun, highest = 0;
  // A failed read (its two error lines are logged) would number the run
  // as if no earlier run existed.
  if (SQL_Get_Zk1Lfn(billing.abrNum, &lowest, &highest) == DB_FAIL) AbortRun(60);
  billing.highestLfn = highest;
  if (!billing.interim) {
    LogF("\n-- ENDABRECHNUNG !!!! --\n");
    return;
  }
  LogF("\n-- ZWISCHENABRECHNUNG !!!! --\n");
  if (lowest == 0)
    RefuseInterim("Zwischenabrechnung nicht möglich, da Endabrechnung bereits gelaufen !!");
  if (highest + 1 > kMaxInterimRun) RefuseInterim("max. Anzahl Zwischenabrechnungen überschritten!!");
  billing.lfn = static_cast<int16_t>(highest + 1);
}

void WriteReadme() {
  FILE* f = fopen(HostPath(kReadmePath).c_str(), "wb");
  if (f == nullptr) return;
  std::string text = ToCp1252(
      "\r\n"
      "Die aktuelle LuG-Übergabedateien finden Sie im Ordner : \r\n"
      "\r\n"
      "     \"..\\Transfer\\Lohn und Gehalt\" \r\n"
      " \r\n"
      "und dort in dem Ihrem Schema (Firma) zugeordneten Unterverzeichnis !!!");
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
}

}  // namespace

bool RunFollowUpMonths(const CalcPeriod& base, CalcRoutine calc, const char* logLine,
                       bool readDates) {
  const std::string& circle = base.circle;
  std::string lug;
  int rc = SQL_GetLugLug(circle, &lug);
  if (rc == DB_FAIL) {
    dbLogError("SQL_GetLugLug");
    AbortRun(60);
  }
  if (rc != DB_OK) return false;
  SQL_Open_CurLu1Flg(lug);
  SQL_Open_CurPrevAbr(circle, base.periodNum);
  int32_t used = 0;
  for (;;) {
    int32_t n = 0;
    rc = SQL_Fetch_CurLu1Flg(&n);
    if (rc == DB_NO_ROW) break;
    if (rc == DB_FAIL) AbortRun(60);
    if (n - used <= 0) break;
    std::string prevCircle;
    int32_t prevAbr = 0;
    for (int32_t i = 0; i < n - used && rc == DB_OK; i++)
      rc = SQL_Fetch_CurPrevAbr(&prevCircle, &prevAbr);
    if (rc == DB_NO_ROW) break;
    if (rc == DB_FAIL) AbortRun(60);
    used = n;
    LogF("%s", logLine);
    CalcPeriod p =
        FollowUpPeriod(base, readDates ? circle : prevCircle, prevAbr, static_cast<int16_t>(n));
    if (readDates)
      CheckDates(SQL_GetAbrDates(prevCircle, prevAbr, &p.von, &p.bis),
                 "Fehler Lesen Zta330Abr (2): %d");
    calc(p);
  }
  SQL_Close_CurPrevAbr();
  SQL_Close_CurLu1Flg();
  return used != 0;
}

void RunTransfer(Billing* run) {
  Billing& billing = *run;
  billing.lug = LugHeader();
  int rc = SQL_GetLug(billing.circle, &billing.lug);
  if (rc == DB_FAIL) {
    dbLogError("SQL_GetLug");
    LogF("Zta171Lug-Lesenfehler: %d", rc);
    AbortRun(60);
  }
  if (rc != DB_OK) {
    LogF("Zta171Lug-Lesenfehler: %d", rc);
    LogF("Schnittstelle für diesen AbrKreis nicht gefunden!");
    AbortRun(98);
  }
  billing.topas = billing.lug.lgp.compare(0, 5, "TOPAS") == 0;

  billing.von.clear();
  billing.bis.clear();
  rc = SQL_GetAbrDates(billing.circle, billing.abrNum, &billing.von, &billing.bis);
  if (rc != DB_OK) {
    if (rc == DB_FAIL) dbLogError("SQL_GetAbrDates");
    LogF("Fehler Lesen Zta330Abr (1): %d", rc);
    AbortRun(rc == DB_FAIL ? 60 : 98);
  }

  RequireOwnBilling(billing);
  billing.billingKnown = true;
  // A preview leaves the export folder alone: its journal is the real
  // runs' business.
  if (!billing.preview) SettleKilledPlacement(billing);
  RemoveLeftovers(billing);
  RunRetroPreparation();
  NumberTheRun(run);
  if (billing.topas) ApplyTopasRule(run);
  if (!billing.interim) RequireIntentToRerun(billing);
  RecordRunNumber(run);

  // What the calculation calls carry from one to the next: the run's own.
  CalcRunState acc;
  // Every booked minute of the billing's persons is accounted for in its
  // own calculation, and the log says which no mapping line takes.
  BookingLedger ledger;
  acc.ledger = &ledger;
  const CalcPeriod period = BillingPeriod(billing, &acc);
  CalcAbr(period);
  RunInterimDifferences(billing, &acc);

  if (!billing.interim) {
    if (RunFollowUpMonths(period, CalcAbr, "\n>>>>>Folgemonatsberechnung gestartet", true)) {
      // The billing's dates were never switched; this read is kept so that
      // the run's operations (and the failure it may report) stay those of
      // earlier releases.
      std::string von, bis;
      CheckDates(SQL_GetAbrDates(billing.circle, billing.abrNum, &von, &bis),
                 "Fehler Lesen Zta330Abr (3): %d");
    }
    RunRetroWalk(billing, &acc);
  }

  // A preview runs the exporter as the run would, into its own folder, in
  // the one transaction it holds from its first write; no other run of
  // the schema hands over while it holds the schema (run_guard.h), so it
  // takes no export lock.
  if (billing.preview) {
    if (MakePreviewFolder(run) != 0) {
      LogF("Vorschauordner kann nicht erstellt werden!");
      AbortRun(60);
    }
    ExportDispatch(billing);
    EndPreview(billing);
  }

  // The billing's records are complete: committed before the exporter
  // reads them. From here on the hand-over is one transaction: the staging
  // writes and the end steps land together or not at all, and the files are
  // put in place only with them (see the file comment). Another circle's
  // hand-over of the schema is waited for first.
  TakeExportLock(billing);
  if (dbBeginHold() != DB_OK) {
    dbLogError("dbCommit");
    AbortRun(60);
  }
  ExportDispatch(billing);
  WriteReadme();

  // The end time only stamps the end line (a failed read leaves it empty);
  // billing.timestamp stays the run key, which the guard still needs.
  std::string end;
  if (SQL_GetTimestamp(&end) != DB_OK) dbLogError("SQL_GetTimestamp");
  if (EndRunGuard(true) != DB_OK) AbortRun(60);
  rc = SQL_SetRunStatus(billing.circle, 98);
  if (rc != DB_OK && rc != DB_NO_ROW) AbortRun(60);
  if (PlaceExportFiles() != 0) {
    LogF("Übergabedateien können nicht bereitgestellt werden");
    AbortRun(60);
  }
  if (dbEndHold(true) != DB_OK) {
    dbLogError("dbCommit");
    RestoreExportFiles();
    AbortRun(60);
  }
  billing.guarded = false;
  KeepPlacedExportFiles();
  // The end line and the console text follow only now, so that neither
  // can announce a run that ends in an abort.
  LogF("LuG-Uebergabe Akr: %s, Abrnr: %ld am %s beendet", billing.circle.c_str(),
       static_cast<long>(billing.abrNum), end.c_str());
  WriteRunReport(billing, 98);
  printf("\nLohn und Gehaltuebergabe fuer Akr: %s und Abrnr: %ld ist beendet\n",
         billing.circle.c_str(), static_cast<long>(billing.abrNum));
  fflush(stdout);
  EndProcess(ExitCodeFor(RunEnd::kCompleted));
}
