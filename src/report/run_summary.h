// The machine-readable summary of a run for monitoring: one JSON object
// (UTF-8) beside the run's HTML report, with the run's identity, status,
// counts, hours, handed-over files with their SHA-256 and its problems.
// Reads and writes no files.
#ifndef LUG_REPORT_RUN_SUMMARY_H_
#define LUG_REPORT_RUN_SUMMARY_H_

#include <string>

#include "report/transfer_report.h"

// What the summary says beside the report itself.
struct RunSummaryContext {
  std::string runKey;      // the run timestamp, dd.mm.yyyy hh:mi:ss
  bool interim = false;    // an interim billing (run number 1..999)
  // False when the report's reads of the stored rows failed: the counts,
  // hours and staging tables are unknown (null), reportProblem says why.
  bool totalsKnown = true;
  std::string reportProblem;
  std::string reportFile;  // name of the HTML report; empty when none was written
  std::string logFile;     // name of the run's log file beside it; empty for none
};

// The summary as one JSON object, two-space indented, ending with a line
// feed. Every text is made UTF-8 (ToUtf8) and escaped; hours and days carry
// two decimals with a point; a value that is unknown is null.
std::string RunSummaryJson(const TransferReport& report, const RunSummaryContext& context);

// A text as a JSON string literal with its quotes: made UTF-8, with " and
// \ escaped and control characters as \u00XX.
std::string JsonString(const std::string& text);

#endif  // LUG_REPORT_RUN_SUMMARY_H_
