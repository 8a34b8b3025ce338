// The messages of one run in the run log, for the transfer report: finds
// the run's part of the log (or of one of its generations) and groups the
// warnings, refusals and errors in it by text, with their counts.
//
// Reads the run log and its generations; writes nothing.
#ifndef LUG_REPORT_REPORT_LOG_H_
#define LUG_REPORT_REPORT_LOG_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

enum class LogSeverity { Error, Refusal, Warning };

// One distinct message of a run and how often it was logged.
struct LogMessageGroup {
  LogSeverity severity = LogSeverity::Warning;
  std::string text;    // the line as logged, UTF-8, leading blanks removed
  std::string detail;  // statement text quoted after the group's first error line
  int count = 0;
};

// A record kind an exporter left out by its payroll program's rule
// ("Nicht übergeben (Regel des Lohnprogramms): ..."), UTF-8.
struct LeftOutLine {
  std::string what;
  int records = 0;
  double hours = 0;
};

// An identifying value an exporter wrote cut or filled to its field
// ("Gekürzt <field>: "<from>" -> "<to>" (<n> Sätze)"), UTF-8.
struct CutLine {
  std::string field, from, to;
  int records = 0;
};

// An interface's account whose bookings of the billing's persons no
// mapping line takes ("Nicht übertragen: Konto <zkt>, <n> Buchungen, <p>
// Personen, <h> Std. (<reason>)"), UTF-8.
struct UnmappedLine {
  std::string zkt, reason;
  int bookings = 0, persons = 0;
  double hours = 0;
};

// The bookings of the billing's persons, all of them and those no line
// takes ("Gebucht im Zeitraum: <p> Personen, <n> Buchungen, <h> Std.; davon
// nicht übertragen: <n> Buchungen, <h> Std.").
struct BookedTotals {
  bool known = false;  // the run logged them (its calculation came to its end)
  int persons = 0, bookings = 0;
  double hours = 0;
  int missedBookings = 0;
  double missedHours = 0;
};

// How a run ended and what its exporter reported at the export's end, as
// read from its part of the log.
struct RunOutcome {
  bool ended = false;      // its end line "... beendet" (status 98)
  bool aborted = false;    // "Abbruch wegen Fehler, Status: <status>"
  int status = 0;          // of the abort line
  std::string stopLine;    // UTF-8: the message that stopped an aborted run
  std::string filter;      // person filter of a /P run; empty for none
  bool preview = false;    // a preview (/V): it wrote nothing that stayed
  long forcedOver = 0;     // a forced rerun (/F): the later final billing it was forced over
  std::vector<LeftOutLine> leftOut;
  std::vector<CutLine> cuts;
  std::vector<UnmappedLine> unmapped;  // in the order logged
  BookedTotals booked;
};

// Reads the outcome from a run's lines in order, one at a time.
class OutcomeScanner {
 public:
  void Add(const std::string& raw);
  const RunOutcome& outcome() const { return outcome_; }

 private:
  RunOutcome outcome_;
  std::string last_, beforeLast_;  // the last two non-empty lines, UTF-8, trimmed
};

// The lines a run wrote, from its start block to its end line (or, for an
// aborted run, its abort line).
struct RunLogSection {
  bool found = false;
  std::string file;     // host path of the log generation that holds it
  std::string started;  // run timestamp of its start line, dd.mm.yyyy hh:mi:ss
  std::string ended;    // of its end line; empty when the run has not ended there
  std::string nextStarted;  // start of the schema's next run after it; empty for none
  std::vector<std::string> lines;  // as in the file (Windows-1252, no line ends)
  size_t lineCount = 0;            // lines of the section in the file
  RunOutcome outcome;              // read from every line of the section
};

// The severity of a log line; false for a line that is none of the three
// (progress lines, counts, the run's own frame).
bool ClassifyLogLine(const std::string& line, LogSeverity* severity);

// Groups the classified lines in order of severity (errors, refusals,
// warnings) and, within one, of first appearance. A "sqlStmt" line becomes
// the detail of the error line before it.
std::vector<LogMessageGroup> GroupLogMessages(const std::vector<std::string>& lines);

// The running run's part of the log at logPath: from the start block that
// precedes its start line (circle, schema and run key) to the end of the
// file. False when the log holds no such line. The log is read line by
// line; with onlyMessages the section keeps only what GroupLogMessages
// takes from it (the classified lines, the statement lines, and one empty
// line for each run of other lines), so that a run's part as long as its
// billing is never held whole; lineCount counts every line.
bool FindRunSection(const std::string& logPath, const std::string& circle,
                    const std::string& schema, const std::string& runKey,
                    RunLogSection* section, bool onlyMessages = false);

// Hands every line of the running run's part of the log at logPath, as
// FindRunSection delimits it, to take in order: made UTF-8 (ToUtf8), without
// its line end. The log is read twice, line by line, so the part is never
// held whole. False when the log cannot be read or holds no start line of
// the run, or when take refused a line (returned false).
bool EachRunSectionLine(const std::string& logPath, const std::string& circle,
                        const std::string& schema, const std::string& runKey,
                        const std::function<bool(const std::string&)>& take);

// The line that follows a preview's start line, and the one that marks a
// forced rerun, up to their first variable part.
extern const char* const kPreviewLinePrefix;
extern const char* const kForcedLinePrefix;

// Every run of the circle in the log at logPath and its generations 1 to
// 9, oldest first, that may have written records of billing abr (a
// preview never did): the
// completed runs of the billing (end line with abr) and the aborted runs of
// the circle whose calculation was of the billing (the abort line names no
// billing; the first "AbrNum: <abr>, ..." line does), each with its outcome.
// Each span ends at its end line's time, an aborted one's at the start of
// the schema's next run ("untilSortable" of the section: yyyymmddhhmiss,
// empty for an open end).
struct StoredRun {
  RunLogSection section;
  std::string fromSortable, untilSortable;
};
std::vector<StoredRun> FindStoredRuns(const std::string& logPath, const std::string& circle,
                                      const std::string& schema, int32_t abr);

// A completed run of billing abr of the circle in the log at logPath or in
// one of its generations 1 to 9: the one whose start and end times enclose
// `within` (a server time yyyy-mm-dd hh:mi:ss at which the run wrote its
// records). False when none does. Also finds when the schema's next run
// (of any circle) started, in the same file or a newer generation.
bool FindStoredRunSection(const std::string& logPath, const std::string& circle,
                          const std::string& schema, int32_t abr, const std::string& within,
                          RunLogSection* section);

// A run timestamp (dd.mm.yyyy hh:mi:ss) or a style-120 time (yyyy-mm-dd
// hh:mi:ss) as yyyymmddhhmiss, which orders by time; empty for any other
// text.
std::string SortableTime(const std::string& stamp);

#endif  // LUG_REPORT_REPORT_LOG_H_
