// What reaches payroll: the checks that stop a run rather than let a record
// reach the payroll program other than as computed (a value that does not
// fit, identifying values merged by a cut), and the tally of what an
// exporter left out by its program's rule and what it cut, logged at the
// end of the export for the payroll office and the report.
//
// Reads the run's difference records (Zta331Zk1) for the programs that never
// take them; writes the run log.
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "export/export_common.h"
#include "tables/billing.h"
#include "base/run_log.h"

namespace {

// Values of one field in the run: the value each text came from, and how
// many records carried each changed value.
struct FieldValues {
  std::map<std::string, std::string> sourceOf;  // text -> value
  std::map<std::string, int> changed;           // value -> records (value != text)
  std::map<std::string, std::string> textOf;    // changed value -> text
};

struct LeftOut {
  int records = 0;
  double hours = 0;
};

// The export's tallies; one export per run, so process-wide state that
// LogHandOverSummary empties.
std::map<std::string, FieldValues> g_fields;
std::vector<std::string> g_fieldOrder;
std::map<std::string, LeftOut> g_leftOut;
std::vector<std::string> g_leftOutOrder;

bool SpellsNumber(const std::string& text, long number) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') i++;
  size_t end = text.size();
  while (end > i && text[end - 1] == ' ') end--;
  if (i == end) return number == 0;
  bool negative = text[i] == '-';
  if (negative) i++;
  if (i == end) return false;
  long value = 0;
  for (size_t k = i; k < end; k++) {
    if (text[k] < '0' || text[k] > '9') return false;
    if (value > 100000000000L) return false;
    value = value * 10 + (text[k] - '0');
  }
  return (negative ? -value : value) == number;
}

}  // namespace

void StopUnfitValue(const std::string& pnr, const std::string& lna, const char* field,
                    const std::string& value, const char* msg) {
  if (msg != nullptr) {
    LogF("%s", msg);
  } else {
    LogF("Pnr %s, Lohnart %s: %s %s passt nicht in das Feld, Übergabe abgebrochen",
         pnr.c_str(), lna.c_str(), field, value.c_str());
  }
  AbortRun(60);
}

void RequirePersonNumber(const std::string& pnr, const std::string& upn, size_t width,
                         bool digitsOnly, const char* msg) {
  bool ok = upn.size() <= width;
  for (size_t i = 0; ok && digitsOnly && i < upn.size(); i++)
    ok = upn[i] >= '0' && upn[i] <= '9';
  if (ok) return;
  if (msg != nullptr) {
    LogF("%s", msg);
  } else {
    LogF("Pnr %s: Personalnummer %s passt nicht in das Feld (%zu Stellen), Übergabe abgebrochen",
         pnr.c_str(), upn.c_str(), width);
  }
  AbortRun(60);
}

void NoteFieldValue(const char* field, const std::string& value, const std::string& text) {
  auto found = g_fields.find(field);
  if (found == g_fields.end()) {
    g_fieldOrder.push_back(field);
    found = g_fields.emplace(field, FieldValues()).first;
  }
  FieldValues& f = found->second;
  auto source = f.sourceOf.emplace(text, value).first;
  if (source->second != value) {
    LogF("%s: \"%s\" und \"%s\" werden beide zu \"%s\", Übergabe abgebrochen", field,
         source->second.c_str(), value.c_str(), text.c_str());
    AbortRun(60);
  }
  if (value != text) {
    f.changed[value]++;
    f.textOf[value] = text;
  }
}

void RequireNumberText(const char* field, const std::string& text, long number) {
  if (SpellsNumber(text, number)) return;
  LogF("%s: \"%s\" ist keine Zahl (%ld), Übergabe abgebrochen", field, text.c_str(), number);
  AbortRun(60);
}

void NoteLeftOut(const char* what, double hours) {
  auto found = g_leftOut.find(what);
  if (found == g_leftOut.end()) {
    g_leftOutOrder.push_back(what);
    found = g_leftOut.emplace(what, LeftOut()).first;
  }
  found->second.records++;
  found->second.hours += hours;
}

void NoteDifferenceRecordsLeftOut(const Billing& billing, const char* openOp,
                                  const char* fetchOp) {
  static DbCursor cur;  // one read at a time, within one export
  dbCursorOpen(
      &cur, openOp,
      [](const Dialect& d) {
        return "SELECT Zk1Std, Zk1Tge FROM " + d.tbl("Zta331Zk1") +
               " WHERE Zk1Abr = ? AND Zk1Lfn = ? AND Zk1Rre >= ?";
      },
      {PLong(billing.abrNum), PShort(billing.lfn), PShort(2)}, true);
  int32_t minutes = 0, tenths = 0;
  int rc;
  while ((rc = dbCursorFetch(&cur, fetchOp, {CLong(&minutes), CLong(&tenths)}, true)) == DB_OK)
    NoteLeftOut("Differenzsätze", minutes / 60.0);
  dbCursorClose(&cur);
  if (rc == DB_FAIL) AbortRun(60);
}

void LogHandOverSummary() {
  for (const std::string& what : g_leftOutOrder) {
    const LeftOut& l = g_leftOut[what];
    LogF("Nicht übergeben (Regel des Lohnprogramms): %d %s, %.2f Std.", l.records, what.c_str(),
         l.hours);
  }
  for (const std::string& field : g_fieldOrder) {
    const FieldValues& f = g_fields[field];
    for (const auto& v : f.changed) {
      LogF("Gekürzt %s: \"%s\" -> \"%s\" (%d Sätze)", field.c_str(), v.first.c_str(),
           f.textOf.find(v.first)->second.c_str(), v.second);
    }
  }
  g_fields.clear();
  g_fieldOrder.clear();
  g_leftOut.clear();
  g_leftOutOrder.clear();
}
