// The run's summary as JSON. The field names and their meaning are a
// contract with monitoring tools: new fields may be added, none renamed.
// "format" counts incompatible changes.
#include "report/run_summary.h"

#include <cstdio>
#include <string>

#include "base/text_encoding.h"
#include "report/report_html.h"
#include "report/report_log.h"

namespace {

// Turns a collected TransferReport and its RunSummaryContext into one JSON text, built in memory
// in a fixed field order. RunSummaryJson first adds up the message and left-out counts, then
// writes the objects and lists line by line through Json. Json keeps no track of nesting: the
// caller passes the depth and marks an object's last field so that its comma is left off. Values
// reach Json as finished JSON, so texts from the report go through JsonString or StringOrNull
// first, while numbers, booleans and null go in bare.
const int kFormat = 1;

// Minutes as hours, tenths as days: two decimals with a point, whatever the
// locale (the program never sets one, so printf's is "C").
std::string Decimal(double value) {
  char buf[64];
  snprintf(buf, sizeof buf, "%.2f", value);
  std::string s = buf;
  // A small negative such as -0.004 rounds to "-0.00"; dropping the sign gives zero a single
  // spelling.
  if (s == "-0.00") s = "0.00";
  return s;
}

// yyyy.mm.dd as yyyy-mm-dd; any other text as it is.
std::string IsoDate(const std::string& d) {
  // Only the length and the two points are checked: "2024.03.01" becomes "2024-03-01", and an
  // empty text stays empty.
  if (d.size() == 10 && d[4] == '.' && d[7] == '.')
    return d.substr(0, 4) + "-" + d.substr(5, 2) + "-" + d.substr(8, 2);
  return d;
}

// A run time (dd.mm.yyyy hh:mi:ss) as yyyy-mm-dd hh:mi:ss; null when unknown.
std::string IsoTime(const std::string& stamp) {
  std::string s = SortableTime(stamp);
  if (s.empty()) return "null";
  // The quotes are part of the result, so it goes into a field as it is; IsoDate's plain text
  // still needs JsonString. "20240301081530" becomes "2024-03-01 08:15:30".
  return "\"" + s.substr(0, 4) + "-" + s.substr(4, 2) + "-" + s.substr(6, 2) + " " +
         s.substr(8, 2) + ":" + s.substr(10, 2) + ":" + s.substr(12, 2) + "\"";
}

// The result is a finished JSON value. Passing it through JsonString again would turn a bare null
// into the text "null".
std::string StringOrNull(const std::string& text) {
  return text.empty() ? "null" : JsonString(text);
}

const char* SeverityName(LogSeverity s) {
  switch (s) {
    case LogSeverity::Error:
      return "error";
    case LogSeverity::Refusal:
      return "refusal";
    case LogSeverity::Warning:
      break;
  }
  return "warning";
}

// Builds the text line by line with the indentation of its depth.
class Json {
 public:
  void Line(int depth, const std::string& text) {
    // Two spaces per level. The depth must not be negative, as the cast would make a huge count of
    // it.
    out_.append(static_cast<size_t>(depth) * 2, ' ');
    out_ += text;
    out_ += '\n';
  }
  // "name": value, with the comma unless it is the last of its object.
  void Field(int depth, const char* name, const std::string& value, bool last = false) {
    // Neither name nor value is escaped here; a value that is not valid JSON breaks the whole
    // document.
    Line(depth, std::string("\"") + name + "\": " + value + (last ? "" : ","));
  }
  std::string& text() { return out_; }

 private:
  std::string out_;
};

}  // namespace

std::string JsonString(const std::string& text) {
  // Converted before escaping: in UTF-8 a byte below 0x80 is always a whole character, so the loop
  // can test byte by byte without splitting one.
  std::string utf8 = ToUtf8(text);
  std::string out = "\"";
  // Unsigned matters: as signed char, bytes from 0x80 up would be negative, pass the c < 0x20 test
  // and be escaped as control characters.
  for (unsigned char c : utf8) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7f) {
      char buf[8];
      snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string RunSummaryJson(const TransferReport& r, const RunSummaryContext& c) {
  Json j;
  bool aborted = ReportAborted(r);
  int errors = 0, refusals = 0, warnings = 0;
  // Adds the repeats, not the groups: one error group with count 3 makes three errors.
  for (const LogMessageGroup& g : r.messages) {
    if (g.severity == LogSeverity::Error) errors += g.count;
    if (g.severity == LogSeverity::Refusal) refusals += g.count;
    if (g.severity == LogSeverity::Warning) warnings += g.count;
  }
  int leftOutRecords = 0;
  double leftOutHours = 0;
  // Summed from r.leftOut rather than the log's own list, because AddUpTotals may put a line for
  // difference records in front that the log does not have.
  for (const LeftOutLine& l : r.leftOut) {
    leftOutRecords += l.records;
    leftOutHours += l.hours;
  }

  j.Line(0, "{");
  j.Field(1, "format", std::to_string(kFormat));
  j.Field(1, "runKey", JsonString(c.runKey));
  j.Field(1, "schema", JsonString(r.schema));
  j.Field(1, "circle", JsonString(r.circle));
  j.Line(1, "\"billing\": {");
  j.Field(2, "number", std::to_string(r.abr));
  j.Field(2, "from", JsonString(IsoDate(r.von)));
  j.Field(2, "to", JsonString(IsoDate(r.bis)));
  j.Field(2, "interim", c.interim ? "true" : "false", true);
  j.Line(1, "},");
  j.Field(1, "run", std::to_string(r.lfn));
  j.Field(1, "payrollProgram", JsonString(r.lgp));
  j.Field(1, "exporter", StringOrNull(r.exporter));
  j.Field(1, "status", std::to_string(r.status));
  j.Field(1, "outcome", aborted ? "\"aborted\"" : "\"completed\"");
  // Null has two meanings here, a completed run or an aborted one without a stop line; "outcome"
  // tells them apart.
  j.Field(1, "abortReason", aborted ? StringOrNull(r.log.outcome.stopLine) : "null");
  j.Field(1, "preview", r.preview ? "true" : "false");
  j.Field(1, "forcedOver",
          r.log.outcome.forcedOver != 0 ? std::to_string(r.log.outcome.forcedOver) : "null");
  j.Field(1, "started", IsoTime(r.started));
  j.Field(1, "ended", IsoTime(r.ended));
  // The keys are written in both branches, so a reader finds them even when the totals are
  // unknown. The severity counts then go null too, but the messages still stand under "problems".
  if (c.totalsKnown) {
    j.Line(1, "\"counts\": {");
    j.Field(2, "personsComputed", std::to_string(r.personsComputed));
    j.Field(2, "personsWithRecords", std::to_string(r.personsWithRecords));
    j.Field(2, "records", std::to_string(r.records));
    j.Field(2, "differenceRecords", std::to_string(r.diffRecords));
    j.Field(2, "leftOutRecords", std::to_string(leftOutRecords));
    j.Field(2, "errors", std::to_string(errors));
    j.Field(2, "refusals", std::to_string(refusals));
    j.Field(2, "warnings", std::to_string(warnings), true);
    j.Line(1, "},");
    j.Line(1, "\"hours\": {");
    // The report holds minutes, so 90 becomes 1.50; leftOutHours is in hours already.
    j.Field(2, "handedOver", Decimal(r.minutes / 60.0));
    j.Field(2, "differences", Decimal(r.diffMinutes / 60.0));
    j.Field(2, "leftOut", Decimal(leftOutHours));
    // Booked in the period by the persons the billing computed, and what of
    // it no mapping line takes; null when the run did not come to log them.
    const BookedTotals& booked = r.log.outcome.booked;
    // An unknown total must not appear as 0.00, which would claim that nothing was booked.
    j.Field(2, "booked", booked.known ? Decimal(booked.hours) : "null");
    j.Field(2, "notTransferred", booked.known ? Decimal(booked.missedHours) : "null", true);
    j.Line(1, "},");
    j.Field(1, "days", Decimal(r.tenths / 10.0));
    j.Field(1, "amount", Decimal(r.amount));
  } else {
    j.Field(1, "counts", "null");
    j.Field(1, "hours", "null");
    j.Field(1, "days", "null");
    j.Field(1, "amount", "null");
  }
  j.Field(1, "exportFolder", JsonString(r.exportDir));
  if (r.files.empty()) {
    j.Field(1, "files", "[]");
  } else {
    j.Line(1, "\"files\": [");
    for (size_t i = 0; i < r.files.size(); i++) {
      const ExportFileInfo& f = r.files[i];
      // JSON allows no comma after the last element: of two files, i = 0 gets one and i = 1 none.
      j.Line(2, "{\"name\": " + JsonString(f.name) + ", \"bytes\": " + std::to_string(f.size) +
                    ", \"lines\": " + std::to_string(f.lines) + ", \"sha256\": " +
                    JsonString(f.sha256) + "}" + (i + 1 < r.files.size() ? "," : ""));
    }
    j.Line(1, "],");
  }
  // Null means not read, [] means no staging tables to report; a single table that could not be
  // read keeps its line with "rows" null.
  if (!c.totalsKnown) {
    j.Field(1, "staging", "null");
  } else if (r.staging.empty()) {
    j.Field(1, "staging", "[]");
  } else {
    j.Line(1, "\"staging\": [");
    for (size_t i = 0; i < r.staging.size(); i++) {
      const StagingCount& s = r.staging[i];
      j.Line(2, "{\"table\": " + JsonString(s.table) + ", \"rows\": " +
                    (s.readable ? std::to_string(s.rows) : std::string("null")) + "}" +
                    (i + 1 < r.staging.size() ? "," : ""));
    }
    j.Line(1, "],");
  }
  // Comes from the log alone, so it does not depend on totalsKnown. This list by account is
  // separate from the "notTransferred" number under "hours".
  const std::vector<UnmappedLine>& unmapped = r.log.outcome.unmapped;
  if (unmapped.empty()) {
    j.Field(1, "notTransferred", "[]");
  } else {
    j.Line(1, "\"notTransferred\": [");
    for (size_t i = 0; i < unmapped.size(); i++) {
      const UnmappedLine& u = unmapped[i];
      j.Line(2, "{\"account\": " + JsonString(u.zkt) + ", \"bookings\": " +
                    std::to_string(u.bookings) + ", \"persons\": " + std::to_string(u.persons) +
                    ", \"hours\": " + Decimal(u.hours) + ", \"reason\": " + JsonString(u.reason) +
                    "}" + (i + 1 < unmapped.size() ? "," : ""));
    }
    j.Line(1, "],");
  }
  if (r.leftOut.empty()) {
    j.Field(1, "leftOut", "[]");
  } else {
    j.Line(1, "\"leftOut\": [");
    for (size_t i = 0; i < r.leftOut.size(); i++) {
      const LeftOutLine& l = r.leftOut[i];
      j.Line(2, "{\"what\": " + JsonString(l.what) + ", \"records\": " + std::to_string(l.records) +
                    ", \"hours\": " + Decimal(l.hours) + "}" + (i + 1 < r.leftOut.size() ? "," : ""));
    }
    j.Line(1, "],");
  }
  // The messages of the run's part of the log, and a report that could not
  // read the stored rows.
  size_t problems = r.messages.size() + (c.reportProblem.empty() ? 0 : 1);
  if (problems == 0) {
    j.Field(1, "problems", "[]");
  } else {
    j.Line(1, "\"problems\": [");
    // n runs against problems, which includes the report problem: with two messages and a report
    // problem, problems is 3, so both messages get a comma and the last line none.
    size_t n = 0;
    for (const LogMessageGroup& g : r.messages) {
      n++;
      j.Line(2, std::string("{\"severity\": \"") + SeverityName(g.severity) +
                    "\", \"text\": " + JsonString(g.text) + ", \"count\": " +
                    std::to_string(g.count) + ", \"statement\": " + StringOrNull(g.detail) + "}" +
                    (n < problems ? "," : ""));
    }
    if (!c.reportProblem.empty())
      j.Line(2, "{\"severity\": \"error\", \"text\": " + JsonString(c.reportProblem) +
                    ", \"count\": 1, \"statement\": null}");
    j.Line(1, "],");
  }
  j.Field(1, "report", StringOrNull(c.reportFile));
  // The last field carries no comma; a field added after it must take over the true.
  j.Field(1, "log", StringOrNull(c.logFile), true);
  j.Line(0, "}");
  return j.text();
}
