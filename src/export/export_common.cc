// The pieces the payroll exporters share: date conversion, the row buffer
// columns, the mapping-attribute lookup (Zta171Lu1), emptying and writing
// the staging tables (Zta333...), the shared reading loop over the run's
// transfer records (Zta331Zk1) or difference images (Zta331Zk5), the
// common log lines and the export files in the export folder (and the
// removal of their old copies in the old transfer folder).
#include "export/export_common.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "base/code_page.h"
#include "tables/billing.h"
#include "base/run_log.h"
#include "base/text_encoding.h"

namespace {

// The one slot of the shared loop's cursor; passes never overlap.
DbCursor g_curExport;


// Logged for a failed staging write of a pass that names no message.
const char* const kStagingWriteFailed = "Fehler beim Schreiben der Übergabetabelle, Status: %d";

// Characters [pos, pos + n) of s, or fewer when s is shorter.
std::string Part(const std::string& s, size_t pos, size_t n) {
  return pos < s.size() ? s.substr(pos, n) : std::string();
}

}  // namespace

int32_t DateToLong(const std::string& date) {
  std::string digits = Part(date, 0, 4) + Part(date, 5, 2) + Part(date, 8, 2);
  return static_cast<int32_t>(strtol(digits.c_str(), nullptr, 10));
}

// ---- Row buffer ----------------------------------------------------------------

DbCols ExportRowCols(ExportRow* row, const std::vector<ExportField>& fields) {
  DbCols cols;
  cols.reserve(fields.size());
  for (ExportField f : fields) {
    switch (f) {
      case ExportField::Stz: cols.push_back(CText(&row->stz, 5, true)); break;
      case ExportField::Bdt: cols.push_back(CText(&row->bdt, 10)); break;
      case ExportField::Pnr: cols.push_back(CText(&row->pnr, 8, true)); break;
      case ExportField::Zkt: cols.push_back(CText(&row->zkt, 5, true)); break;
      case ExportField::Lna: cols.push_back(CText(&row->lna, 20, true)); break;
      case ExportField::Kst: cols.push_back(CText(&row->kst, 30, true)); break;
      case ExportField::Ktr: cols.push_back(CText(&row->ktr, 6, true)); break;
      case ExportField::Std: cols.push_back(CLong(&row->std)); break;
      case ExportField::Tge: cols.push_back(CLong(&row->tge)); break;
      case ExportField::Dt2: cols.push_back(CText(&row->dt2, 10)); break;
      case ExportField::Rre: cols.push_back(CShort(&row->rre)); break;
      case ExportField::Upn: cols.push_back(CText(&row->upn, 8, true)); break;
    }
  }
  return cols;
}

// ---- Mapping attributes ----------------------------------------------------

void ClearLu1Flags(Lu1Attr* attr, unsigned flags) {
  if (flags & kClearKst) attr->kst = 0;
  if (flags & kClearKtr) attr->ktr = 0;
  if (flags & kClearKrt) attr->krt = 0;
  if (flags & kClearMog) attr->mog = 0.0;
  if (flags & kClearFkt) attr->fkt = 0;
  if (flags & kClearBau) attr->bau = 0;
}

std::string ExportLookupDate(const std::string& date, int style) {
  if (style == 104 && date.size() >= 10)
    return date.substr(6, 4) + "." + date.substr(3, 2) + "." + date.substr(0, 2);
  if (style == 112 && date.size() >= 8)
    return date.substr(0, 4) + "." + date.substr(4, 2) + "." + date.substr(6, 2);
  return date;
}

int ExportLookupAttr(const Billing& billing, const ExportRow& row, const std::string& date102,
                     Lu1Attr* attr, bool logMissing) {
  // Open, fetch and close always run together: a failed open leaves the
  // slot empty and the fetch reports it as -1.
  SQL_Open_CurLu1Attr(billing.lug.lug, row.stz, row.zkt, row.lna, date102);
  int rc = SQL_Fetch_CurLu1Attr(attr);
  SQL_Close_CurLu1Attr();
  // A failed lookup is not a missing line: the row would be exported with
  // attributes that were never read.
  if (rc == DB_FAIL) {
    LogF("Fehler beim Lesen Zta171Lu1: %d", rc);
    AbortRun(60);
  }
  if (rc != DB_OK && logMissing) LogF("Fehler beim Lesen Zta171Lu1: %d", rc);
  return rc;
}

// ---- Staging tables ----------------------------------------------------------

int ClearStagingTable(const Billing& billing, const char* table, const char* deleteMsg) {
  if (billing.akrSsl != 1) return DB_OK;
  std::string op = std::string("SQL_Delete_") + table;
  int rc = dbExecute(
      op.c_str(), [table](const Dialect& d) { return d.deleteFrom() + d.tbl(table); }, {},
      DbWrite::DeleteInBatches);
  // Rows of earlier runs left in the table would be summed into this one.
  // Without a message of its own the caller logs one and stops the run.
  if (rc == DB_OK || rc == DB_NO_ROW || deleteMsg == nullptr) return rc;
  LogF(deleteMsg, rc);
  AbortRun(60);
}

int StagingWrite(const StagingStatement& insert, const StagingStatement& add,
                 bool logFailures) {
  int rc = dbExecute(insert.op, insert.sql, insert.params,
                     logFailures ? DbWrite::LoggedButDuplicate : DbWrite::Silent);
  if (rc != DB_DUPLICATE) return rc;
  // The insert's handle is gone; the add runs on a statement of its own.
  return dbExecute(add.op, add.sql, add.params,
                   logFailures ? DbWrite::Logged : DbWrite::Silent);
}

// ---- Shared reading loop -----------------------------------------------------

namespace {

// A pass over the transfer records whose order begins with the person and
// covers the rest of the record identity (billing and run number are fixed
// by the pass) is read person by person in pages; its rows come in the same
// order as from one read. Fills read->key and read->order and returns true
// for such a pass; any other pass (Zta331Zk5, whose images have no
// identity, another order, a tail this cannot take apart) is read at once.
bool PagedByPerson(const ExportPass& pass, DbPagedRead* read) {
  if (std::string(pass.table) != "Zta331Zk1" || !pass.tail) return false;
  const std::string tail = pass.tail(dbDialect());
  const std::string orderBy = " ORDER BY ";
  size_t at = tail.find(orderBy);
  if (at == std::string::npos || tail.find(orderBy, at + 1) != std::string::npos ||
      tail.find(" GROUP BY ") != std::string::npos)
    return false;
  // The order items, each a plain column, optionally descending.
  std::vector<std::string> columns;
  std::string order = tail.substr(at + orderBy.size());
  for (size_t pos = 0; pos != std::string::npos;) {
    size_t comma = order.find(", ", pos);
    std::string item = order.substr(pos, comma == std::string::npos ? comma : comma - pos);
    pos = comma == std::string::npos ? comma : comma + 2;
    if (item.size() > 5 && item.compare(item.size() - 5, 5, " DESC") == 0)
      item.resize(item.size() - 5);
    if (item.empty() || item.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                               "abcdefghijklmnopqrstuvwxyz0123456789_") !=
                            std::string::npos)
      return false;
    columns.push_back(item);
  }
  if (order.compare(0, 8, "Zk1Pnr, ") != 0) return false;
  for (const char* identity : {"Zk1Stz", "Zk1Bdt", "Zk1Zkt", "Zk1Lna", "Zk1Lgr", "Zk1Kst",
                               "Zk1Ktr", "Zk1Von", "Zk1Bis"}) {
    bool found = false;
    for (const std::string& c : columns) found = found || c == identity;
    if (!found) return false;
  }
  read->key = "Zk1Pnr";
  read->order = order.substr(8);
  return true;
}

}  // namespace

void RunExportPass(const Billing& billing, const ExportPass& pass, ExportCounts* counts) {
  const std::string table = pass.table;
  const std::string prefix = table.substr(table.size() - 3);
  DbParams params = {PLong(billing.abrNum), PShort(billing.lfn)};
  params.insert(params.end(), pass.tailParams.begin(), pass.tailParams.end());
  DbPagedRead read;
  if (PagedByPerson(pass, &read)) {
    read.select = [&pass](const Dialect& d) { return "SELECT " + pass.columns(d); };
    read.where = [&pass](const Dialect& d) {
      std::string tail = pass.tail(d);
      return "Zk1Abr = ? AND Zk1Lfn = ?" + tail.substr(0, tail.find(" ORDER BY "));
    };
    read.from = [&table](const Dialect& d) { return " FROM " + d.tbl(table.c_str()); };
    dbCursorOpenPaged(&g_curExport, pass.openOp, read, params, pass.logCursorFailures);
  } else {
    dbCursorOpen(
        &g_curExport, pass.openOp,
        [&](const Dialect& d) {
          return "SELECT " + pass.columns(d) + " FROM " + d.tbl(table.c_str()) + " WHERE " +
                 prefix + "Abr = ? AND " + prefix + "Lfn = ?" +
                 (pass.tail ? pass.tail(d) : "");
        },
        params, pass.logCursorFailures);
  }

  const char* fetchOp = pass.fetchOp != nullptr ? pass.fetchOp : pass.openOp;
  ExportRow row;
  // Kept across rows: a failed lookup leaves the previous line's values in
  // the attributes that the exporter does not clear.
  Lu1Attr attr;
  int rc;
  for (;;) {
    row = ExportRow();
    rc = dbCursorFetch(&g_curExport, fetchOp, ExportRowCols(&row, pass.fields),
                       pass.logCursorFailures);
    if (rc != DB_OK) break;
    counts->read++;
    ClearLu1Flags(&attr, pass.clearFlags);
    int lookup = ExportLookupAttr(billing, row, ExportLookupDate(row.bdt, pass.dateStyle), &attr,
                                  pass.logLookup);
    if (pass.map(billing, &row, attr, lookup) != 0) continue;
    counts->written++;
    // A row that is not written is a value the payroll never gets.
    int w = pass.write(billing);
    if (w != DB_OK) {
      LogF(pass.writeFailMsg != nullptr ? pass.writeFailMsg : kStagingWriteFailed, w);
      AbortRun(60);
    }
  }
  dbCursorClose(&g_curExport);
  if (rc == DB_FAIL) AbortRun(60);
}

void LogExportCount(ExportCount line, int n) {
  switch (line) {
    case ExportCount::Read: LogF("%d Datensätze aus Zta333Zk1 gelesen.", n); break;
    case ExportCount::Passed: LogF("%d Datensätze aus Zta333Zk1 übergeben.", n); break;
    case ExportCount::File: LogF("%d Datensätze in Datei geschrieben.", n); break;
    case ExportCount::Files: LogF("%d Datensätze in Datei(en) geschrieben.", n); break;
  }
}

void RunSharedExport(const Billing& billing, const SharedExport& x) {
  LogExportStart(billing, x.startLine);
  for (const StagingTable& s : x.staging) {
    int rc = ClearStagingTable(billing, s.table, s.deleteMsg);
    if (rc != DB_OK && rc != DB_NO_ROW) {
      LogF("DeleteFehler %s, Sqlfhl: %d", s.table, rc);
      AbortRun(60);
    }
  }
  if (x.prepare != nullptr) x.prepare(billing);
  ExportCounts counts;
  for (const ExportPass& pass : x.passes) RunExportPass(billing, pass, &counts);
  LogExportCount(x.countLine, x.countAll ? counts.read : counts.written);
  if (x.writeFiles != nullptr) x.writeFiles(billing);
  if (x.endLine != nullptr) LogF("%s", x.endLine);
}

// ---- Log lines -----------------------------------------------------------------

void LogExportStart(const Billing& billing, const char* fmt) {
  LogF(fmt, billing.circle.c_str(), billing.abrNum);
}

// ---- Export files --------------------------------------------------------------


void ExportFatal(const char* msg) {
  LogF("%s", msg);
  AbortRun(60);
}

// ---- Shared formatting and checks ------------------------------------------------
// Calendar arithmetic, field texts, the checks that stop the run, and the
// extension of an absence period, which reads the day records (Zta320Tgb)
// and the day bookings (Zta331Zkb).

namespace {

// fmt formatted with the arguments of ap (which it consumes).
std::string FormatV(const char* fmt, va_list ap) {
  va_list again;
  va_copy(again, ap);
  int n = vsnprintf(nullptr, 0, fmt, again);
  va_end(again);
  std::string text;
  if (n > 0) {
    text.resize(static_cast<size_t>(n) + 1);
    vsnprintf(&text[0], text.size(), fmt, ap);
    text.resize(static_cast<size_t>(n));
  }
  return text;
}

// The day records walked back from (Zta320Tgb); one walk at a time.
DbCursor g_curTgbBack;

// The latest day record of the person before date; empty when none.
int SQL_Tgb_GetVorTag(const std::string& pnr, const std::string& date, std::string* day) {
  return dbSelectOne(
      "SQL_Tgb_GetVorTag",
      [](const Dialect& d) {
        return "SELECT " + d.date102("TgbDtm") + " FROM " + d.tbl("Zta320Tgb") +
               " WHERE TgbPnr = ? AND TgbZtr = 1 AND TgbDtm < " + d.toDate("?") +
               " ORDER BY TgbDtm DESC";
      },
      {PText(pnr), PText(date)}, {CText(day, 10)}, true);
}

int SQL_Open_CurTgbBack(const std::string& pnr, const std::string& date) {
  return dbCursorOpen(
      &g_curTgbBack, "SQL_Open_CurTgbBack",
      [](const Dialect& d) {
        return "SELECT " + d.date102("TgbDtm") + " FROM " + d.tbl("Zta320Tgb") +
               " WHERE TgbPnr = ? AND TgbDtm <= " + d.toDate("?") +
               " AND TgbZtr = 1 ORDER BY TgbDtm DESC";
      },
      {PText(pnr), PText(date)}, true);
}

int SQL_Fetch_CurTgbBack(std::string* day) {
  day->clear();
  return dbCursorFetch(&g_curTgbBack, "SQL_Fetch_CurTgbBack", {CText(day, 10)}, true);
}

int SQL_Close_CurTgbBack() { return dbCursorClose(&g_curTgbBack); }

// Whether the person has a day booking of the account on the day (0) or
// not (100).
int SQL_Zkb_GetTag(const std::string& pnr, const std::string& day, const std::string& zkt) {
  std::string found;
  return dbSelectOne(
      "SQL_Zkb_GetTag",
      [](const Dialect& d) {
        return "SELECT " + d.date102("ZkbDtm") + " FROM " + d.tbl("Zta331Zkb") +
               " WHERE ZkbPnr = ? AND ZkbDtm = " + d.toDate("?") + " AND ZkbZtr = 1 AND ZkbZkt = ?";
      },
      {PText(pnr), PText(day), PText(zkt)}, {CText(&found, 10)}, true);
}

// The calendar day after date when the person has a day booking of the
// account on it (0, *next set), else 100.
int SQL_Zkb_GetTagNach(const std::string& pnr, const std::string& date, const std::string& zkt,
                       std::string* next) {
  return dbSelectOne(
      "SQL_Zkb_GetTagNach",
      [](const Dialect& d) {
        return "SELECT " + d.date102("ZkbDtm") + " FROM " + d.tbl("Zta331Zkb") +
               " WHERE ZkbPnr = ? AND ZkbDtm = " + d.addDays(d.toDate("?"), 1) +
               " AND ZkbZtr = 1 AND ZkbZkt = ?";
      },
      {PText(pnr), PText(date), PText(zkt)}, {CText(next, 10)}, true);
}

void StopOnFailedRead(int rc) {
  if (rc == DB_FAIL) AbortRun(60);
}

}  // namespace

CalendarDate DateOf(const std::string& date) {
  int32_t ymd = DateToLong(date);
  CalendarDate d;
  d.year = ymd / 10000;
  d.month = ymd / 100 % 100;
  d.day = ymd % 100;
  return d;
}

int DaysInMonth(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

CalendarDate AddMonths(const CalendarDate& date, int months) {
  long total = date.year * 12L + (date.month - 1) + months;
  CalendarDate r;
  r.year = static_cast<int>(total >= 0 ? total / 12 : -((11 - total) / 12));
  r.month = static_cast<int>(total - r.year * 12L + 1);
  int last = DaysInMonth(r.year, r.month);
  r.day = date.day > last ? last : date.day;
  return r;
}

int32_t YmdNumber(const CalendarDate& date) {
  return date.year * 10000 + date.month * 100 + date.day;
}

int32_t AddMonthsYyyymm(int32_t yyyymm, int months) {
  CalendarDate first;
  first.year = yyyymm / 100;
  first.month = yyyymm % 100;
  first.day = 1;
  CalendarDate d = AddMonths(first, months);
  return d.year * 100 + d.month;
}

int DaysInMonthYyyymm(int32_t yyyymm) {
  int month = yyyymm % 100;
  return month < 1 || month > 12 ? 31 : DaysInMonth(yyyymm / 100, month);
}

std::string RightTrim(std::string s) {
  size_t end = s.find_last_not_of(' ');
  s.erase(end == std::string::npos ? 0 : end + 1);
  return s;
}

bool IsBlank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

std::string ZeroFill(const std::string& s, size_t width) {
  return s.size() < width ? std::string(width - s.size(), '0') + s : s;
}

void FixedLine::Text(const std::string& value, size_t width) {
  if (!ok) return;
  if (value.size() > width) {
    ok = false;
    bad = value;
    return;
  }
  text += value + std::string(width - value.size(), ' ');
}

void FixedLine::ZeroFilled(const std::string& value, size_t width) {
  if (!ok) return;
  if (value.size() > width) {
    ok = false;
    bad = value;
    return;
  }
  text += ZeroFill(value, width);
}

std::string FixedWidthText(size_t width, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string text = FormatV(fmt, ap);
  va_end(ap);
  return text.size() == width ? text : std::string();
}

void StopUnlessOk(int rc, const char* fmt, ...) {
  if (rc == DB_OK) return;
  va_list ap;
  va_start(ap, fmt);
  LogF("%s", FormatV(fmt, ap).c_str());
  va_end(ap);
  AbortRun(60);
}

void StopIfFailed(int rc, const char* fmt, ...) {
  if (rc == DB_OK) return;
  va_list ap;
  va_start(ap, fmt);
  LogF("%s", FormatV(fmt, ap).c_str());
  va_end(ap);
  if (rc == DB_FAIL) AbortRun(60);
}

int LookupMappingLine(const Billing& billing, const std::string& stz, const std::string& zkt, const std::string& lna,
                      const std::string& date102, Lu1Attr* attr, bool logMissing) {
  ExportRow row;
  row.stz = stz;
  row.zkt = zkt;
  row.lna = lna;
  return ExportLookupAttr(billing, row, date102, attr, logMissing);
}

std::string RunDateYmd(const Billing& billing) {
  const std::string& t = billing.timestamp;
  if (t.size() < 10) return "00000000";
  return t.substr(6, 4) + t.substr(3, 2) + t.substr(0, 2);
}

void StopLineRefused(const std::string& pnr, const std::string& lna, double hours) {
  LogF("Pnr %s: Satz passt nicht in die Datei (Lohnart %s, Std. %.2f)", pnr.c_str(), lna.c_str(),
       hours);
  AbortRun(60);
}

void RequireFieldFits(const std::string& pnr, const char* what, const std::string& text,
                      size_t width) {
  if (text.size() <= width) return;
  LogF("Pnr %s: %s zu lang (%s)", pnr.c_str(), what, text.c_str());
  AbortRun(60);
}

void ExtendAbsencePeriod(const std::string& pnr, const std::string& zkt,
                         const std::string& periodVon, const std::string& periodBis,
                         std::string* von, std::string* bis, std::string* newStart) {
  std::string prev;
  int rc = SQL_Tgb_GetVorTag(pnr, *von, &prev);
  StopOnFailedRead(rc);
  if (rc == DB_OK && !prev.empty() && periodVon > prev) {
    SQL_Open_CurTgbBack(pnr, prev);
    std::string day;
    while ((rc = SQL_Fetch_CurTgbBack(&day)) == DB_OK) {
      int booked = SQL_Zkb_GetTag(pnr, day, zkt);
      StopOnFailedRead(booked);
      if (booked != DB_OK) break;
      *newStart = day;
    }
    StopOnFailedRead(rc);
    SQL_Close_CurTgbBack();
  }
  std::string next;
  rc = SQL_Zkb_GetTagNach(pnr, *bis, zkt, &next);
  StopOnFailedRead(rc);
  bool openEnd = rc == DB_OK && next > periodBis;
  if (!newStart->empty() && openEnd) {
    von->clear();
    bis->clear();
  } else if (!newStart->empty()) {
    *von = *newStart;
  } else if (openEnd) {
    bis->clear();
  }
}
