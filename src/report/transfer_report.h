// The transfer report: what a payroll office needs to see of one run,
// final or interim, collected from the rows the run stored (Zta331Zk1,
// Zta331Zk2), its part of the run log, the export folder and the staging
// tables, and written as one self-contained HTML file per run into
// ..\Transfer\Lohn und Gehalt\Protokoll\<SCHEMA>.
//
// A report is written at the end of every completed run and, by
// lug-report, for any billing stored in the database. Writing it never
// changes a record, the run status or the exit code; its reads only read.
#ifndef LUG_REPORT_TRANSFER_REPORT_H_
#define LUG_REPORT_TRANSFER_REPORT_H_

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "report/report_log.h"
#include "tables/billing.h"

// Records, persons, hours and days of one wage type of the run.
struct WageTypeTotal {
  std::string lna;
  int32_t records = 0;
  int32_t persons = 0;
  double minutes = 0;
  double tenths = 0;  // tenths of a day
  // As handed over: the payroll program's factor applied (Raet, Perman),
  // and sage's amount lines (Lu1Bau 1) as an amount, not as hours.
  double amount = 0;      // sum of the minutes of amount records, handed as they are
  double factor = 1;      // of the wage type's mapping line; 1 for none
};

// Records of one person for one wage type and cost centre.
struct PersonLine {
  std::string pnr, upn, lna, kst;
  int32_t records = 0;
  double minutes = 0;
  double tenths = 0;
  double amount = 0;  // see WageTypeTotal
};

// A run that wrote records of the billing (lug-report: several after a
// rerun restricted to one person).
struct WritingRun {
  std::string started, ended;  // ended empty for an aborted run
  int16_t status = 0;          // 98, or the abort line's
  std::string filter;          // person filter; empty for a full run
  int32_t records = 0;         // records of the billing's run number it wrote
};

// The change that the run's difference records carry for one person and
// wage type, against an earlier period (`of` its billing number, ofInterim
// false) or against the earlier interim runs of the billing itself
// (ofInterim true): the value transferred before the run, the value now,
// and their difference.
struct DiffLine {
  int32_t of = 0;           // Zk1Rrn of the difference records
  bool ofInterim = false;   // of equals the billing number of the run
  std::string ofVon, ofBis; // period of `of` (empty when unknown)
  std::string pnr, lna;
  double oldMinutes = 0, newMinutes = 0, diffMinutes = 0;
  double oldTenths = 0, newTenths = 0, diffTenths = 0;
};

// Bookings of one person on one account that no mapping line takes (see
// calc/booked_accounts.h for what counts): the booked value as the
// database holds it when the report is made.
struct UnmappedPersonLine {
  std::string pnr, zkt;
  int32_t bookings = 0;
  double minutes = 0;
};

// One file of the export folder that the run wrote.
struct ExportFileInfo {
  std::string name;      // file name in the export folder
  long long size = 0;    // bytes
  long long lines = 0;   // line ends, plus a last line without one
  std::string sha256;    // lower-case hexadecimal
  std::string modified;  // dd.mm.yyyy hh:mi:ss, local time
};

// A staging table of the payroll program and its rows at report time.
struct StagingCount {
  std::string table;
  int32_t rows = 0;
  bool readable = false;
};

struct TransferReport {
  // The run.
  std::string schema, circle;
  int32_t abr = 0;
  int16_t lfn = 0;          // 0 final billing, 1..999 interim run
  std::string von, bis;     // period, yyyy.mm.dd
  std::string lgp;          // LugLgp of the circle's interface
  std::string exporter;     // payroll program of the dispatch rule; empty for none
  std::string started, ended;  // dd.mm.yyyy hh:mi:ss; empty when unknown
  int16_t status = 0;       // stored by the run (at its end) or read from its log section
  bool statusKnown = true;  // false: lug-report found no log section of the run
  bool atRunEnd = false;    // written by the run itself, else by lug-report
  // A preview (/V): its numbers are of its own writes, read before they
  // were rolled back; its files are in its own folder, not in the export
  // folder, and nothing reached payroll.
  bool preview = false;
  std::string folder;       // host path the report goes into; empty: the schema's report folder
  std::string createdAt;    // server time the report was made
  std::string firstRecordAt;  // earliest Zk1Dat of the run's records, yyyy-mm-dd hh:mi:ss

  // Totals of the run's records (billing abr, run lfn) and summary rows.
  int32_t personsComputed = 0;     // summary rows (Zk2Rre 0) of the billing
  int32_t personsWithRecords = 0;
  int32_t records = 0;
  int32_t diffRecords = 0;         // Zk1Rre 2
  int32_t excludedRecords = 0;     // Zk1Sta 8: left out of the hand-over
  double minutes = 0;
  double tenths = 0;
  double amount = 0;               // sage amounts (see WageTypeTotal)
  // Records and hours the exporter left out by its payroll program's rule
  // (its "Nicht übergeben" lines; for Raet and Perman the difference
  // records): records and minutes above are what reached payroll.
  std::vector<LeftOutLine> leftOut;
  bool diffsLeftOut = false;       // the payroll program takes no difference records
  double diffMinutes = 0;          // of the difference records
  // Per wage type: the factor and whether it is an amount (first mapping line).
  std::map<std::string, std::pair<double, bool>> lnaAttr;
  std::vector<WritingRun> writers; // lug-report: the runs that wrote the records

  std::vector<WageTypeTotal> wageTypes;  // by wage type
  std::vector<PersonLine> persons;       // by person, wage type, cost centre
  std::vector<DiffLine> diffs;           // by earlier period, person, wage type
  // Row sources in place of persons and diffs, for a report as long as its
  // billing: each hands every line in the vector's order to take and
  // returns 0, or -1 when a read failed (*failedOp names it).
  using PersonSink = std::function<void(const PersonLine&)>;
  using DiffSink = std::function<void(const DiffLine&)>;
  std::function<int(const PersonSink& take, const char** failedOp)> eachPerson;
  std::function<int(const DiffSink& take, const char** failedOp)> eachDiff;

  // Not transferred: the accounts and the totals are those the run logged
  // (log.outcome.unmapped, log.outcome.booked); the person lines are read
  // for the logged accounts, by person and account.
  std::vector<UnmappedPersonLine> unmappedPersons;
  using UnmappedSink = std::function<void(const UnmappedPersonLine&)>;
  std::function<int(const UnmappedSink& take, const char** failedOp)> eachUnmapped;

  RunLogSection log;                     // found or not
  std::vector<LogMessageGroup> messages;

  bool filesKnown = false;  // false: the run's time span, and so its files, is unknown
  std::string exportDir;    // shown as the installation names it
  std::vector<ExportFileInfo> files;
  std::vector<StagingCount> staging;
  // File name of the person and difference lines beside the report (set
  // by WriteReportFile); empty: the page links none.
  std::string detailsFile;
};

// What to report on.
struct ReportRequest {
  std::string schema, circle;
  int32_t abr = 0;
  int16_t lfn = 0;
  std::string von, bis;  // period, yyyy.mm.dd
  std::string lgp;
  std::string lug;       // LugLug: the mapping lines of the interface
  bool atRunEnd = false;
  bool preview = false;  // at a preview's end (its files are in exportDir)
  std::string folder;    // where the report goes; empty: the schema's report folder
  int16_t status = 0;    // at the run's end: the status it stored
  std::string runKey;    // at the run's end: its run timestamp
  std::string exportDir; // host path of the export folder
  // The person and difference lines are left to row sources that read
  // them page by page while the report is written, instead of the vectors.
  bool rowsWhileWriting = false;
};

// Collects the report from the database, the log and the export folder.
// 0 when done; -1 when a read failed (g_diag and g_statementText describe
// it, *failedOp names the operation; nothing has been logged).
int CollectTransferReport(const ReportRequest& request, TransferReport* report,
                          const char** failedOp);

// Writes the HTML of the report into the report folder of the schema (or
// report.folder) under a name of its own (circle, billing number, run number and the run's
// timestamp; an existing file is never replaced, a further one gets a
// number). The file is complete or absent. 0 with *path (host path), else
// -1 with the reason in *error; when a row source failed, *failedRead
// (if given) names the read.
int WriteReportFile(const TransferReport& report, const std::string& stamp, std::string* path,
                    std::string* error, const char** failedRead = nullptr);

// The file name for circle, billing, run and a timestamp dd.mm.yyyy
// hh:mi:ss; characters of the circle other than letters, digits and '-'
// are written as %XX, so the name stays one plain file name.
std::string ReportFileName(const std::string& circle, int32_t abr, int16_t lfn,
                           const std::string& stamp);

// Host path of the schema's report folder ..\Transfer\Lohn und
// Gehalt\Protokoll\<SCHEMA>.
std::string ReportFolderFor(const std::string& schema);
// The name of a preview's folder in the report folder,
// "Vorschau_<circle>_<abr>_<yyyymmdd>_<hhmmss>" (the circle written as in
// ReportFileName, the time of the run timestamp).
std::string PreviewFolderName(const std::string& circle, int32_t abr, const std::string& stamp);
// Whether a name in the report folder is one of a preview's folder.
bool IsPreviewFolderName(const std::string& name);

// At the end of a run, once its status is stored (98 completed, else
// aborted): clears the progress line and writes the report of the run in
// billing. A failure is logged and changes nothing else. A preview's
// report is written while its writes are still there to be read (before
// they are rolled back), into the preview's folder.
void WriteRunReport(const Billing& billing, int16_t status);

// lug-report: collects the report of run lfn of the stored billing abr of
// the circle (connected to the schema), its lines read while it is
// written, and the circle's interface into *lug. 0 with *report; else -1
// with the reason in *error (a failed read, a billing that is not there or
// has no stored run).
int CollectStoredReport(const std::string& schema, const std::string& circle, int32_t abr,
                        int16_t lfn, TransferReport* report, LugHeader* lug,
                        std::string* error);

// lug-report: collects (CollectStoredReport) and writes the report. 0 with
// *report and *path; else -1 with the reason in *error (as above, or a
// file that cannot be written).
int WriteStoredReport(const std::string& schema, const std::string& circle, int32_t abr,
                      int16_t lfn, TransferReport* report, std::string* path,
                      std::string* error);

#endif  // LUG_REPORT_TRANSFER_REPORT_H_
