// Export dispatch and everything the payroll exporters share: the row
// buffer of a transfer record, the mapping-attribute lookup, the staging
// writes (insert, else add), the shared reading loop over the run's
// transfer records, the export files and the common log lines.
//
// Every exporter takes the run's billing and has no result; it and its
// helpers read the billing's circle, number, run number, period and
// interface from it, and it ends the process itself on a fatal error
// (AbortRun for a database failure, exit code 1 for a file that cannot be
// opened).
#ifndef LUG_EXPORT_EXPORT_COMMON_H_
#define LUG_EXPORT_EXPORT_COMMON_H_

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "db/config_tables.h"
#include "db/db.h"
#include "tables/billing.h"

// Runs the exporter that the interface's LugLgp selects; nothing when no
// rule matches.
void ExportDispatch(const Billing& billing);

// yyyymmdd of a date text of at least 10 characters (positions 1-4, 6-7,
// 9-10; the separators are skipped whatever they are).
int32_t DateToLong(const std::string& date);

// ---- Dispatch rules ----------------------------------------------------------
// One rule of the dispatch table. LugLgp matches when its first `length`
// bytes equal those of `text`, the terminator counted: an Equals rule has
// length strlen(text) + 1, a BeginsWith rule strlen(text).
struct ExportRule {
  enum Kind { Equals, BeginsWith } kind;
  const char* text;
  size_t length;
  const char* exporter;  // name of the payroll program's exporter
  void (*run)(const Billing& billing);
};
// The first rule that lgp matches, in dispatch order; nullptr for none.
const ExportRule* FindExportRule(const std::string& lgp);

// ---- Exporter entry points ---------------------------------------------------
// Each is defined in its own source file and named by the dispatch table.
void ExportLoga400(const Billing& billing);
void ExportPaisy(const Billing& billing);
void ExportLoga2001(const Billing& billing);
void ExportDatev(const Billing& billing);
void ExportAsring(const Billing& billing);
void ExportXxlExact(const Billing& billing);
void ExportEmis(const Billing& billing);
void ExportSchleupen(const Billing& billing);
void ExportProAL(const Billing& billing);
void ExportSap(const Billing& billing);
void ExportSbs(const Billing& billing);
void ExportBaumann(const Billing& billing);
void ExportSage(const Billing& billing);
void ExportLodas(const Billing& billing);
void ExportRaet(const Billing& billing);
void ExportPaisyBr(const Billing& billing);
void ExportGod(const Billing& billing);
void ExportTopas(const Billing& billing);
void ExportPerman(const Billing& billing);

// ---- Row buffer --------------------------------------------------------------
// A transfer record (or difference image) as the shared loop fetches it.
// Texts are right-trimmed, except the two dates, which stay as the
// exporter's statement formats them.
struct ExportRow {
  std::string stz;  // record type Zk1Stz (5)
  std::string bdt;  // booking date Zk1Bdt, the lookup date (10)
  std::string pnr;  // person number Zk1Pnr (8)
  std::string zkt;  // time account Zk1Zkt (5)
  std::string lna;  // wage type Zk1Lna (20)
  std::string kst;  // cost centre Zk1Kst (30)
  std::string ktr;  // cost unit Zk1Ktr (6)
  int32_t std = 0;  // minutes Zk1Std
  int32_t tge = 0;  // tenths of a day Zk1Tge
  std::string dt2;  // a further date column of the statement (10)
  int16_t rre = 0;  // retro marker Zk5Rre of a difference image
  std::string upn;  // payroll personnel number Zk1Upn (8)
};

// The fields of ExportRow, to say which select-list column fills which.
enum class ExportField { Stz, Bdt, Pnr, Zkt, Lna, Kst, Ktr, Std, Tge, Dt2, Rre, Upn };

// Result columns that fill *row from a select list in the order of fields,
// each with the field's width (texts right-trimmed, dates as delivered).
DbCols ExportRowCols(ExportRow* row, const std::vector<ExportField>& fields);

// ---- Mapping attributes ----------------------------------------------------
// Flags of Lu1Attr an exporter clears before each lookup.
enum : unsigned {
  kClearKst = 1u << 0,
  kClearKtr = 1u << 1,
  kClearKrt = 1u << 2,
  kClearMog = 1u << 3,
  kClearFkt = 1u << 4,
  kClearBau = 1u << 5,
};
// Sets the named attributes to 0; the others keep their values.
void ClearLu1Flags(Lu1Attr* attr, unsigned flags);

// The yyyy.mm.dd form of a date delivered in style 102 (yyyy.mm.dd), 104
// (dd.mm.yyyy) or 112 (yyyymmdd); a text too short for its style, or
// another style, is returned unchanged.
std::string ExportLookupDate(const std::string& date, int style);

// Opens, fetches once and closes the lookup of the mapping line that made
// row (interface billing.lug.lug) valid on date102. Returns the fetch status:
// 0 = *attr filled; 100 = no line (the missing-line case): *attr is
// untouched and, with logMissing, "Fehler beim Lesen Zta171Lu1: %d" is
// logged with the status. A failed lookup (-1) logs that line and stops
// the run (60); it never returns -1.
int ExportLookupAttr(const Billing& billing, const ExportRow& row, const std::string& date102,
                     Lu1Attr* attr, bool logMissing);

// ---- Staging tables ----------------------------------------------------------
// Deletes all rows of the staging table (a Zta333 table of the client
// schema) when billing.akrSsl is 1. Returns 0 or 100 (table was empty), 0
// when nothing was deleted because AkrSsl is not 1. A failed delete is
// logged with deleteMsg (one %d) and stops the run (60): the rows left
// would be summed into this run's. With deleteMsg nullptr nothing is
// logged and the failure is returned: the caller logs its message and
// stops the run.
int ClearStagingTable(const Billing& billing, const char* table, const char* deleteMsg);

// One statement of a staging write: operation name, text and values.
struct StagingStatement {
  const char* op;
  SqlBuild sql;
  DbParams params;
};
// Insert, else add: runs insert; when it fails with 2627 runs add (the
// update that adds the value columns to the row with the same key) as a
// statement of its own. Returns 0 or the status of the statement that
// failed (native error, -1, or 100 when the add matched no row). With
// logFailures, failures other than 2627 write the two error lines under
// the failing statement's name. Every status but 0 is a failure: the
// caller logs its message and stops the run (AbortRun(60)).
int StagingWrite(const StagingStatement& insert, const StagingStatement& add,
                 bool logFailures);

// ---- Shared reading loop -----------------------------------------------------
// One cursor over the run's rows of Zta331Zk1 (or Zta331Zk5): the rows of the
// billing's number (abrNum) and run number (lfn), with the exporter's
// further conditions and order.
struct ExportPass {
  const char* openOp = "";         // name of the cursor open (error lines, fault switch)
  const char* fetchOp = nullptr;   // name of the fetch; nullptr = openOp
  bool logCursorFailures = false;  // two error lines when open or fetch fails
  const char* table = "Zta331Zk1"; // or "Zta331Zk5"; its last three letters prefix Abr and Lfn
  SqlBuild columns;                // select list, in the order of fields
  std::vector<ExportField> fields;
  SqlBuild tail;                   // " AND ..." conditions and " ORDER BY ..."; may be empty
  DbParams tailParams;             // values of the markers in tail
  int dateStyle = 102;             // style in which the select list delivers Zk1Bdt
  unsigned clearFlags = 0;         // attributes cleared before each lookup
  bool logLookup = true;           // log "Fehler beim Lesen Zta171Lu1: %d"
  // Fills the exporter's staging record afresh from the fetched row and
  // the attributes (lookup 0 = a mapping line was found; else attr holds
  // the cleared flags and the previous line's other values). Returns 0 to
  // write the record, anything else to skip the row (the callback has
  // logged why).
  int (*map)(const Billing& billing, ExportRow* row, const Lu1Attr& attr, int lookup) = nullptr;
  // Writes the staging record; 0 or the write's status.
  int (*write)(const Billing& billing) = nullptr;
  // Format (one %d) for a non-zero write status, after which the run stops
  // with status 60; nullptr = a common message.
  const char* writeFailMsg = nullptr;
};

struct ExportCounts {
  int read = 0;     // rows fetched
  int written = 0;  // rows passed to the write
};

// Runs one pass: per row clear the buffer, fetch, clear the flags, look up
// the mapping line, map and write; adds to *counts. A fetch ending with -1,
// a failed lookup and a write that does not return 0 stop the run through
// AbortRun(60).
void RunExportPass(const Billing& billing, const ExportPass& pass, ExportCounts* counts);

// A staging table emptied at the start when AkrSsl is 1.
struct StagingTable {
  const char* table;
  const char* deleteMsg;  // one %d; nullptr = a common message
};

// The common count lines.
enum class ExportCount {
  Read,    // "%d Datensätze aus Zta333Zk1 gelesen."
  Passed,  // "%d Datensätze aus Zta333Zk1 übergeben."
  File,    // "%d Datensätze in Datei geschrieben."
  Files,   // "%d Datensätze in Datei(en) geschrieben."
};
void LogExportCount(ExportCount line, int n);

// A whole exporter built on the shared loop.
struct SharedExport {
  const char* startLine = "";  // format with %s circle and %d billing number
  std::vector<StagingTable> staging;
  void (*prepare)(const Billing& billing) = nullptr;  // after emptying the staging, before the first pass
  std::vector<ExportPass> passes;
  ExportCount countLine = ExportCount::Read;
  bool countAll = false;          // count every row read; else the rows written
  void (*writeFiles)(const Billing& billing) = nullptr; // writes the export files from the staging
  const char* endLine = nullptr;  // nullptr = no end line
};
// Start line, staging emptied, prepare, the passes in order, count line,
// files, end line.
void RunSharedExport(const Billing& billing, const SharedExport& x);

// ---- Log lines -----------------------------------------------------------------
// Logs an exporter's start line: fmt with the circle (%s) and the billing
// number (%d).
void LogExportStart(const Billing& billing, const char* fmt);

// ---- Export files --------------------------------------------------------------
// The files of a run form one set: each is written under a temporary name,
// and nothing of the export folder changes before the run sequence puts the
// whole set in place (PlaceExportFiles), after the run's status is stored.
// An aborted run leaves the folder as it was.

// Host path of a file in the export folder of the set (BeginExportSet).
std::string ExportPath(const std::string& name);
// Removes a file of the export folder with the set; a missing file is no
// error.
void DeleteExportFile(const std::string& name);
// Removes the file of that name from the old transfer folder
// "..\Transfer\Lohn- und Gehaltsübergabe" with the set; a missing file is
// no error.
void DeleteOldTransferFile(const std::string& name);

// Before an export: starts the run's set in billing's export folder under
// its run key (the journal names it), after removing the temporary files
// that a killed run left in the folder and putting back an old file whose
// replacement never arrived.
void BeginExportSet(const Billing& billing);
// Puts the set in place: every old file it replaces or removes is moved
// aside, then every new file is renamed under its real name. 0; or -1 when
// a rename failed: then every file is back as it was and the set is
// discarded. The old files stay aside until KeepPlacedExportFiles or
// RestoreExportFiles.
int PlaceExportFiles();
// After the run's end is committed: the old files of a placed set go.
void KeepPlacedExportFiles();
// A preview, whose export folder is a new folder of its own: every new file
// of the set is renamed under its real name, without a journal, and nothing
// is removed (neither the files the set would replace or remove in the
// export folder nor the old copies of the old transfer folder). 0; or -1
// when a rename failed: then no file of the set is left. The set is
// forgotten either way.
int PlacePreviewFiles();
// When the end could not be committed: the old files of a placed set come
// back and its new files go.
void RestoreExportFiles();
// Removes every temporary file of the set and forgets it; also runs when
// the process ends.
void DiscardExportFiles();

// Ends the run on an exporter's fatal error (a file that cannot be
// written, an exporter's own limit): logs msg, stores run status 60 and
// ends the process with exit code 1, so the circle never shows an earlier
// run's completed status.
[[noreturn]] void ExportFatal(const char* msg);

// An export file: written in binary mode with CR LF line ends. The
// program's own texts (format strings) are converted to Windows-1252;
// values from the database pass byte for byte. The file is complete or
// absent: it is written under a temporary name in the export folder and
// joins the run's set by a Close without error; until the set is put in
// place an older file of the same name stays as it was.
class ExportFile {
 public:
  ExportFile() = default;
  ExportFile(const ExportFile&) = delete;
  ExportFile& operator=(const ExportFile&) = delete;
  ~ExportFile() { Close(); }

  // Opens the file of the export folder (its temporary name). When it
  // cannot be opened, ends the run through ExportFatal(failMsg).
  void Open(const std::string& name, const char* failMsg);
  // Formats fmt (converted to Windows-1252) with the arguments as they are;
  // every line feed becomes CR LF.
  void Printf(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  // Writes bytes unchanged, line feeds as CR LF.
  void Raw(const std::string& bytes);
  // Raw(bytes) followed by CR LF.
  void Line(const std::string& bytes);
  // Closes the file and adds it to the run's set, replacing an older one
  // of the same name when the set is put in place. A write that failed
  // before or a failed close removes the temporary file and ends the run
  // through ExportFatal(failMsg). A closed file ignores the call.
  void Close();
  bool IsOpen() const { return f_ != nullptr; }

 private:
  [[noreturn]] void Fail();

  FILE* f_ = nullptr;
  bool failed_ = false;      // a write fell short; reported at Close
  std::string name_, temp_;  // real name, host path of the temporary file
  const char* failMsg_ = "";
};

// ---- Shared formatting and checks ------------------------------------------------
// Rules several exporters apply alike: calendar arithmetic, field texts and
// the checks that stop the run.

// A date of the Gregorian calendar as three numbers. A date read from a text
// holds whatever numbers the text has (an empty text gives 0, 0, 0).
struct CalendarDate {
  int year = 0;
  int month = 0;  // 1-12 for a real date
  int day = 0;
};

// The numbers at the positions DateToLong reads (yyyy, mm and dd of a
// yyyy.mm.dd text, the separators skipped).
CalendarDate DateOf(const std::string& date);

// Days of month (1-12) of year: February has 29 in a leap year.
int DaysInMonth(int year, int month);

// date moved by whole months (back for months < 0), carried into the year as
// often as needed: December plus one is January of the next year, January
// minus two November of the year before. A day beyond the end of the new
// month becomes its last day (January 31 plus one month is February 29 in a
// leap year), as SQL Server's DATEADD counts. A month outside 1-12 counts
// on from the year's first month (month 0 is December of the year before).
CalendarDate AddMonths(const CalendarDate& date, int months);

// The date as the number yyyymmdd.
int32_t YmdNumber(const CalendarDate& date);

// The month yyyymm moved by whole months, carried as AddMonths does.
int32_t AddMonthsYyyymm(int32_t yyyymm, int months);
// Days of the month yyyymm; 31 for a month outside 1-12.
int DaysInMonthYyyymm(int32_t yyyymm);

// s without its trailing blanks.
std::string RightTrim(std::string s);
// Whether s is empty or holds blanks only.
bool IsBlank(const std::string& s);
// s right-aligned in width characters, filled with the digit 0 on the left
// (texts with letters too); a longer s stays as it is.
std::string ZeroFill(const std::string& s, size_t width);

// A line of fixed-width fields, assembled field by field. A value longer
// than its field is neither cut nor let through: the first one is kept in
// bad, ok turns false and the fields after it are passed over, so that a
// line is written whole or refused and never shifts a field.
struct FixedLine {
  std::string text;
  std::string bad;
  bool ok = true;

  // value in width characters, blanks on the right.
  void Text(const std::string& value, size_t width);
  // value right-aligned in width characters, zeros on the left.
  void ZeroFilled(const std::string& value, size_t width);
};

// The text of fmt and the arguments when it has exactly width characters;
// empty otherwise (a value wider than its %-field would shift the fields
// after it).
std::string FixedWidthText(size_t width, const char* fmt, ...)
    __attribute__((format(printf, 2, 3)));

// A statement whose every outcome but success loses or spoils a row (a
// staging write, a read the export cannot do without): unless rc is DB_OK,
// logs fmt with the arguments and stops the run through AbortRun(60).
void StopUnlessOk(int rc, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// A read that may find nothing: unless rc is DB_OK, logs fmt with the
// arguments; a failure (DB_FAIL) then stops the run through AbortRun(60),
// while a missing row lets the caller go on with what it had.
void StopIfFailed(int rc, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// ExportLookupAttr for the mapping line of record type stz, time account
// zkt and wage type lna valid on date102 (a missing line logged with
// logMissing; a failed lookup logged and the run stopped there). Returns 0
// (*attr filled) or 100 (no line, *attr untouched).
int LookupMappingLine(const Billing& billing, const std::string& stz, const std::string& zkt, const std::string& lna,
                      const std::string& date102, Lu1Attr* attr, bool logMissing);

// Returns when text fits a field of width characters. When it does not,
// logs "Pnr <pnr>: <what> zu lang (<text>)" (what names the field:
// "Lohnart", "Kostenstelle", "Kostenträger") and stops the run with status
// 60: the record cannot reach payroll as computed.
void RequireFieldFits(const std::string& pnr, const char* what, const std::string& text,
                      size_t width);

// The absence period [*von, *bis] (yyyy.mm.dd) of a record of person pnr
// on time account zkt, extended over the person's neighbouring days booked
// on the same account (day bookings of Zta331Zkb): backwards when the
// person's last day record (Zta320Tgb) before *von lies before periodVon,
// from that day over the day records as long as each is booked; forwards
// when the day after *bis is booked and lies after periodBis. On return
// *newStart is the earliest day reached backwards (empty when none); *von is
// *newStart when the period reaches back, *bis is empty when it runs on
// past periodBis, and both are empty when both hold. A failed read stops
// the run through AbortRun(60).
void ExtendAbsencePeriod(const std::string& pnr, const std::string& zkt,
                         const std::string& periodVon, const std::string& periodBis,
                         std::string* von, std::string* bis, std::string* newStart);

// The staged row of person pnr and wage type lna with these hours does not
// fit the file's line: logs "Pnr <pnr>: Satz passt nicht in die Datei
// (Lohnart <lna>, Std. <hours>)" and stops the run with status 60.
[[noreturn]] void StopLineRefused(const std::string& pnr, const std::string& lna, double hours);

// ---- What reaches payroll -------------------------------------------------------
// A completed run hands every record it computed to the payroll program as
// computed, or leaves it out by a rule of that program. A value that does
// not fit, and identifying values that a cut would merge, stop the run;
// what a rule leaves out and every cut are logged at the end of the export
// (LogHandOverSummary), where the report finds them.

// A value that its field cannot hold (an amount, hours or a count beyond the
// field, a value the program refuses): logs msg when given (the message the
// program has for the case, written as it is), else "Pnr <pnr>, Lohnart
// <lna>: <field> <value> passt nicht in das Feld, Übergabe abgebrochen", and
// stops the run with status 60.
[[noreturn]] void StopUnfitValue(const std::string& pnr, const std::string& lna,
                                 const char* field, const std::string& value,
                                 const char* msg = nullptr);

// A payroll personnel number that its field cannot take (longer than width,
// or not digits only when digitsOnly) stops the run with status 60 after
// msg when given, else "Pnr <pnr>: Personalnummer <upn> passt nicht in das
// Feld (<width> Stellen), Übergabe abgebrochen". Returns when it fits.
void RequirePersonNumber(const std::string& pnr, const std::string& upn, size_t width,
                         bool digitsOnly, const char* msg = nullptr);

// Records that value became text in field (a wage type, cost centre, cost
// unit, group or firm cut or filled to its field by the program's rule).
// Two different values of the run that become the same text of one field
// stop the run with status 60 after "<field>: \"<a>\" und \"<b>\" werden
// beide zu \"<text>\", Übergabe abgebrochen". A value that was changed is
// counted for the summary.
void NoteFieldValue(const char* field, const std::string& value, const std::string& text);

// A text read as the number the field takes (Schleupen's numeric fields):
// blanks or digits only, with an optional leading minus, spell it; anything
// else stops the run with status 60 after "<field>: \"<text>\" ist keine Zahl
// (<number>), Übergabe abgebrochen".
void RequireNumberText(const char* field, const std::string& text, long number);

// A record left out by a rule of the payroll program (a record kind it does
// not take): counted under what with its hours for the summary.
void NoteLeftOut(const char* what, double hours);

// For a program that never takes difference records: every difference
// record (marker 2 and above) of the run's billing and run number counted
// as left out ("Differenzsätze"), read under the program's operation names.
// A failed read stops the run (60).
void NoteDifferenceRecordsLeftOut(const Billing& billing, const char* openOp,
                                  const char* fetchOp);

// Logs what the export left out by rule and what it cut: one line
// "Nicht übergeben (Regel des Lohnprogramms): <n> <what>, <hours> Std." per
// kind and one line "Gekürzt <field>: \"<value>\" -> \"<text>\" (<n> Sätze)"
// per changed value; then forgets them. ExportDispatch calls it after the
// exporter.
void LogHandOverSummary();

// yyyymmdd of the run timestamp billing.timestamp (dd.mm.yyyy hh:mi:ss), the
// date the files carry as their run date; "00000000" when the timestamp is
// shorter than a date.
std::string RunDateYmd(const Billing& billing);

#endif  // LUG_EXPORT_EXPORT_COMMON_H_
