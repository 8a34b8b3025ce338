// The transfer report as HTML: one self-contained, printable page (inline
// style, an inline SVG chart, no script, no external resource), and the
// summary of the report as text. Reads and writes no files.
#ifndef LUG_REPORT_REPORT_HTML_H_
#define LUG_REPORT_REPORT_HTML_H_

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "report/transfer_report.h"

// The whole page, UTF-8.
std::string RenderReportHtml(const TransferReport& report);

// The page handed to sink in pieces, so a page as long as its billing is
// never held whole; with the report's row sources set (see TransferReport)
// its person and difference lines are read while they are written.
// Returns 0; -1 when sink refused a piece (false) or a row source failed
// (then *failedOp names the read; g_diag describes it).
int WriteReportHtml(const TransferReport& report,
                    const std::function<bool(const std::string&)>& sink, const char** failedOp);

// The second page beside the report: every person line (wage type, cost
// centre) and every difference line, as WriteReportHtml writes pieces.
int WriteReportDetailsHtml(const TransferReport& report,
                           const std::function<bool(const std::string&)>& sink,
                           const char** failedOp);

// True when the run stopped (status other than 98): nothing reached payroll.
bool ReportAborted(const TransferReport& report);

// The summary: label and value pairs, the block at the top of the page and
// lug-report's console text.
std::vector<std::pair<std::string, std::string>> ReportSummary(const TransferReport& report);

// A text from the database, the log or the file system as HTML text: made
// UTF-8 (ToUtf8), & < > " ' written as references, control characters
// other than tab as U+FFFD.
std::string HtmlText(const std::string& text);

// Hours of a number of minutes, two decimals, German separators
// ("1.234,50", "-0,50"); days of a number of tenths, one decimal ("12,5").
std::string FormatHours(double minutes);
std::string FormatDays(double tenths);
// An amount, two decimals ("12,50").
std::string FormatAmount(double a);
// A whole number with German thousands separators ("12.345").
std::string FormatCount(long long n);
// A factor with a decimal comma, without trailing zeros ("1,5", "2").
std::string FormatFactor(double f);

#endif  // LUG_REPORT_REPORT_HTML_H_
