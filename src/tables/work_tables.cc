// Statements of the retro machinery: the work tables Zta331Zk3 (recomputed
// records), Zta331Zk4 (carried LOGA period records) and Zta331Zk5
// (difference images), the retro columns of Zta331Zk1 (masking, re-keying,
// difference records and their cursors) and the period-line flag of
// Zta171Lu1. Reads Zta330Abr for re-keying.
//
// Zta331Zk3 identity for accumulation: key, abr, lfn, stz, bdt, pnr, zkt,
// lna, lgr, kst, ktr. The match of a transferred record against it leaves
// out abr and lfn and adds von and bis.
//
// Besides the recomputed records, Zta331Zk3 holds one run row per run (record
// type kRunRowStz, see work_tables.h): every identity column but the key is
// fixed, so the table's unique key lets only one run hold a key. The run's
// own cursors and deletes over its key leave the run row alone.
#include "tables/work_tables.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "db/db.h"
#include "tables/billing.h"
#include "tables/held_records.h"
#include "base/run_log.h"

namespace {

DbCursor g_curZk3;
DbCursor g_curZk4;
DbCursor g_curZk4Ekz;
DbCursor g_curRRZk1;
DbCursor g_curZwiAbr;

// Minutes are whole numbers in the tables; a fractional value is cut
// toward zero.
int32_t WholeMinutes(double minutes) { return static_cast<int32_t>(std::trunc(minutes)); }

// The sequence number as six-decimal text read back, the precision the
// images keep.
double SixDecimals(double v) {
  char buf[64];
  snprintf(buf, sizeof buf, "%.6f", v);
  return strtod(buf, nullptr);
}

// ---- Difference records and images ------------------------------------------

SqlText Zk1RRInsertText() {
  return [](const Dialect& d) {
    return "INSERT INTO " + d.tbl("Zta331Zk1") +
           " (Zk1Abr, Zk1Lfn, Zk1Stz, Zk1Bdt, Zk1Pnr, Zk1Zkt, Zk1Lna, Zk1Lgr, Zk1Kst, "
           "Zk1Ktr, Zk1Krt, Zk1Std, Zk1Tge, Zk1Von, Zk1Bis, Zk1Sts, Zk1Rre, Zk1Sta, "
           "Zk1Dat, Zk1Upn, Zk1Inf, Zk1Rrn, Zk1Su1) VALUES (?, ?, ?, " +
           d.toDate("?") + ", ?, ?, ?, ?, ?, ?, ?, ?, ?, " + d.toDate("?") + ", " +
           d.toDate("?") + ", ?, ?, 1, " + d.now() + ", ?, ?, ?, ?)";
  };
}

DbParams Zk1RRParams(const Zk1Row& row, int32_t rrn, double su1) {
  return {PLong(row.abr),  PShort(row.lfn), PText(row.stz), PText(row.bdt),
          PText(row.pnr),  PText(row.zkt),  PText(row.lna), PText(row.lgr),
          PText(row.kst),  PText(row.ktr),  PText(row.krt), PLong(WholeMinutes(row.std)),
          PLong(row.tge),  PText(row.von),  PText(row.bis), PShort(row.sts),
          PShort(row.rre), PText(row.upn),  PShort(row.inf), PLong(rrn),
          PDouble(su1)};
}

SqlText Zk5InsertText() {
  return [](const Dialect& d) {
    return "INSERT INTO " + d.tbl("Zta331Zk5") +
           " (Zk5Key, Zk5Abr, Zk5Stz, Zk5Bdt, Zk5Pnr, Zk5Zkt, Zk5Lna, Zk5Lgr, Zk5Kst, "
           "Zk5Ktr, Zk5Krt, Zk5Std, Zk5Tge, Zk5Von, Zk5Bis, Zk5Sts, Zk5Rre, Zk5Upn, "
           "Zk5Inf, Zk5Su1, Zk5Lfn) VALUES (?, ?, ?, " +
           d.toDate("?") + ", ?, ?, ?, ?, ?, ?, ?, ?, ?, " + d.toDate("?") + ", " +
           d.toDate("?") + ", ?, ?, ?, ?, ?, ?)";
  };
}

DbParams Zk5Params(const std::string& key, const Zk1Row& row, double su1) {
  return {PText(key),     PLong(row.abr),  PText(row.stz), PText(row.bdt),
          PText(row.pnr), PText(row.zkt),  PText(row.lna), PText(row.lgr),
          PText(row.kst), PText(row.ktr),  PText(row.krt), PLong(WholeMinutes(row.std)),
          PLong(row.tge), PText(row.von),  PText(row.bis), PShort(row.sts),
          PShort(row.rre), PText(row.upn), PShort(row.inf), PDouble(SixDecimals(su1)),
          PShort(row.lfn)};
}

// ---- Zta331Zk3 / Zta331Zk4 rows ------------------------------------------------

// Columns of a Zta331Zk3 or Zta331Zk4 insert from Zk3Stz on, table order.
DbParams RowTail(const Zk1Row& r) {
  return {PText(r.stz), PText(r.bdt), PText(r.pnr),  PText(r.zkt),
          PText(r.lna), PText(r.lgr), PText(r.kst),  PText(r.ktr),
          PText(r.krt), PLong(WholeMinutes(r.std)),  PLong(r.tge),
          PShort(r.stg), PText(r.von), PText(r.bis), PShort(r.sts),
          PText(r.upn), PShort(r.inf)};
}

std::string Zk3InsertText(const Dialect& d, bool nextMonth) {
  std::string bdt = BookingDateValue(d, nextMonth);
  return "INSERT INTO " + d.tbl("Zta331Zk3") +
         " (Zk3Key, Zk3Abr, Zk3Lfn, Zk3Stz, Zk3Bdt, Zk3Pnr, Zk3Zkt, Zk3Lna, Zk3Lgr, "
         "Zk3Kst, Zk3Ktr, Zk3Krt, Zk3Std, Zk3Tge, Zk3Stg, Zk3Von, Zk3Bis, Zk3Sts, "
         "Zk3Upn, Zk3Inf) VALUES (?, ?, ?, ?, " +
         bdt + ", ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, " + d.toDate("?") + ", " + d.toDate("?") +
         ", ?, ?, ?)";
}

// One text per form, each built once.
SqlText Zk3InsertForm(bool nextMonth) {
  return nextMonth ? SqlText([](const Dialect& d) { return Zk3InsertText(d, true); })
                   : SqlText([](const Dialect& d) { return Zk3InsertText(d, false); });
}

DbParams Zk3InsertParams(const std::string& key, const Zk1Row& r) {
  DbParams p = {PText(key), PLong(r.abr), PShort(r.lfn)};
  DbParams tail = RowTail(r);
  p.insert(p.end(), tail.begin(), tail.end());
  return p;
}

int InsertZk3(const char* op, const std::string& key, const Zk1Row& r, bool nextMonth) {
  return dbExecute(op, Zk3InsertForm(nextMonth), Zk3InsertParams(key, r), DbWrite::Silent);
}

// ---- Held recomputed records ----------------------------------------------------

DbParams HeldZk3Params(const HeldRecord& h) { return Zk3InsertParams(h.key, h.row); }

int AddZk3(const std::string& key, const Zk1Row& row);

void DuplicateZk3(const HeldRecord& h) {
  if (h.rule == OnDuplicate::Keep && !h.added) return;
  int rc = AddZk3(h.key, AddedRow(h));
  if (rc != DB_OK) {
    LogF(h.rule == OnDuplicate::Keep ? h.addMsg : h.failMsg, rc);
    AbortRun(60);
  }
}

void FailedZk3(const HeldRecord& h, int rc) {
  // The plain insert quotes its statement.
  if (!h.nextMonth) LogF("     sqlStmt : %s", g_statementText.c_str());
  LogF(h.failMsg, rc);
  AbortRun(60);
}

const HeldTable kHeldZk3 = {
    "Zta331Zk3",
    {"SQL_Zta331Zk3Insert", "SQL_Zta331Zk3InsertNxtMonth"},
    {Zk3InsertForm(false), Zk3InsertForm(true)},
    DbWrite::Silent,
    HeldZk3Params,
    MergeAddedValues,
    DuplicateZk3,
    FailedZk3,
};

void FlushZk3();
void DropZk3();
HeldRecords g_heldZk3(kHeldZk3, FlushZk3, DropZk3);
void FlushZk3() { g_heldZk3.Flush(); }
void DropZk3() { g_heldZk3.Drop(); }

void HoldZk3(const std::string& key, const Zk1Row& row, bool nextMonth, OnDuplicate rule,
             const char* failMsg) {
  HeldRecord h;
  h.row = row;
  h.row.std = WholeMinutes(row.std);
  h.key = key;
  h.nextMonth = nextMonth;
  h.rule = rule;
  h.failMsg = failMsg;
  h.storedBdt = row.bdt;
  if (nextMonth && SQL_NextMonthDate(row.bdt, &h.storedBdt) != DB_OK) AbortRun(60);
  const Zk1Row& r = h.row;
  g_heldZk3.Hold(IdentityText({&h.key, &r.stz, &h.storedBdt, &r.pnr, &r.zkt, &r.lna, &r.lgr,
                               &r.kst, &r.ktr},
                              {r.abr, r.lfn}),
                 h);
}

// The embedded engine's index that seeks one person's rows of a run: the
// lookups and updates of a single row name it (Dialect::tblVia).
const char* const kZk3MatchIndex = "IX_Zta331Zk3_Match";

// The ten values by which a transferred record finds its Zta331Zk3 row.
// The booking date is bound three times: the equality is the match, the
// day between it and itself lets the embedded engine's index narrow the
// person's rows to that day.
std::string Zk3MatchWhere(const Dialect& d) {
  return "Zk3Key = ? AND Zk3Stz = ? AND " + d.date102("Zk3Bdt") + " = ? AND " +
         d.dayBetween("Zk3Bdt") +
         " AND Zk3Pnr = ? AND Zk3Zkt = ? AND Zk3Lna = ? AND Zk3Lgr = ? AND Zk3Kst = ? AND "
         "Zk3Ktr = ? AND " +
         d.date102("Zk3Von") + " = ? AND " + d.date102("Zk3Bis") + " = ?";
}

DbParams Zk3MatchParams(const std::string& key, const Zk1Row& r) {
  return {PText(key), PText(r.stz), PText(r.bdt), PText(r.bdt), PText(r.bdt), PText(r.pnr),
          PText(r.zkt), PText(r.lna), PText(r.lgr), PText(r.kst), PText(r.ktr), PText(r.von),
          PText(r.bis)};
}

// Select list of the Zta331Zk3 and Zta331Zk4 cursors (prefix "Zk3"/"Zk4").
std::string RowColumns(const Dialect& d, const std::string& t) {
  return t + "Stz, " + d.date102(t + "Bdt") + ", " + t + "Pnr, " + t + "Zkt, " + t +
         "Lna, " + t + "Lgr, " + t + "Kst, " + t + "Ktr, " + t + "Krt, " + t + "Std, " + t +
         "Tge, " + d.date102(t + "Von") + ", " + d.date102(t + "Bis") + ", " + t + "Sts, " +
         t + "Upn, " + t + "Inf, " + t + "Abr";
}

// Fetches one row of RowColumns into *row (lfn and stg are cleared). The
// person number is right-trimmed as the calculation writes it; every other
// text keeps its blanks, which the matches compare.
// The sixteen record columns that the row cursors and the difference
// cursors share, in select order; minutes arrive as a whole number.
DbCols RecordCols(Zk1Row* r, int32_t* minutes) {
  return {CText(&r->stz, 5),  CText(&r->bdt, 10), CText(&r->pnr, 8, true), CText(&r->zkt, 5),
          CText(&r->lna, 20), CText(&r->lgr, 5),  CText(&r->kst, 30),      CText(&r->ktr, 6),
          CText(&r->krt, 4),  CLong(minutes),     CLong(&r->tge),          CText(&r->von, 10),
          CText(&r->bis, 10), CShort(&r->sts),    CText(&r->upn, 8),       CShort(&r->inf)};
}

int FetchRow(DbCursor* cur, const char* op, Zk1Row* row, bool logFailure) {
  Zk1Row r;
  int32_t minutes = 0;
  DbCols cols = RecordCols(&r, &minutes);
  cols.push_back(CLong(&r.abr));
  int rc = dbCursorFetch(cur, op, cols, logFailure);
  if (rc != DB_OK) return rc;
  r.std = minutes;
  *row = r;
  return DB_OK;
}

// The Zta331Zk4 cursors log a failure in one line.
void LogOneLine(const char* op) {
  LogF("     %s, ERROR: %ld, %s", op, static_cast<long>(g_diag.native), g_diag.message);
}

int OpenZk4(DbCursor* cur, const char* op, bool onePerson, const DbParams& p) {
  int rc = dbCursorOpen(
      cur, op,
      [onePerson](const Dialect& d) {
        return "SELECT " + RowColumns(d, "Zk4") + " FROM " + d.tbl("Zta331Zk4") +
               (onePerson ? " WHERE Zk4Stz = 'ZR' AND Zk4Pnr = ? AND Zk4Abr = ?"
                          : " WHERE Zk4Stz = 'ZR*E' AND Zk4Abr = ?") +
               " ORDER BY Zk4Von";
      },
      p);
  if (rc == DB_FAIL) LogOneLine(op);
  return rc;
}

int FetchZk4(DbCursor* cur, const char* op, Zk1Row* row) {
  bool open = cur->handle != nullptr;
  int rc = FetchRow(cur, op, row, false);
  if (rc == DB_FAIL && open) LogOneLine(op);
  return rc;
}

// ---- Difference cursors --------------------------------------------------------

// Old records: transfer records summed per group. The fourteen grouping
// columns are the identity without billing and run number, plus cost type,
// kind code, payroll personnel number and half-day flag. The groups span
// every person of the billings, so they are read person by person in
// pages, ordered by all grouping columns: which group consumes a
// recomputed row that two of them match, and the order of the difference
// records, are the same on every engine.
DbPagedRead OldRecordRead(SqlBuild where) {
  DbPagedRead read;
  read.select = [](const Dialect& d) {
    return "SELECT Zk1Stz, " + d.date102("Zk1Bdt") +
           ", Zk1Pnr, Zk1Zkt, Zk1Lna, Zk1Lgr, Zk1Kst, Zk1Ktr, Zk1Krt, SUM(Zk1Std), "
           "SUM(Zk1Tge), " +
           d.date102("Zk1Von") + ", " + d.date102("Zk1Bis") +
           ", Zk1Sts, Zk1Upn, Zk1Inf, MAX(Zk1Su1)";
  };
  read.from = [](const Dialect& d) { return " FROM " + d.tbl("Zta331Zk1"); };
  read.where = std::move(where);
  read.groupBy = [](const Dialect&) {
    return std::string(
        " GROUP BY Zk1Pnr, Zk1Stz, Zk1Bdt, Zk1Zkt, Zk1Lna, Zk1Lgr, Zk1Kst, Zk1Ktr, Zk1Krt, "
        "Zk1Von, Zk1Bis, Zk1Sts, Zk1Upn, Zk1Inf");
  };
  read.key = "Zk1Pnr";
  read.order =
      "Zk1Stz, Zk1Bdt, Zk1Zkt, Zk1Lna, Zk1Lgr, Zk1Kst, Zk1Ktr, Zk1Krt, Zk1Von, Zk1Bis, "
      "Zk1Sts, Zk1Upn, Zk1Inf";
  return read;
}

// Texts as in FetchRow.
int FetchOld(DbCursor* cur, const char* op, DiffOldRecord* old, bool logFailure) {
  DiffOldRecord o;
  Zk1Row& r = o.rec;
  int32_t minutes = 0;
  DbCols cols = RecordCols(&r, &minutes);
  cols.push_back(CDouble(&o.su1));
  int rc = dbCursorFetch(cur, op, cols, logFailure);
  if (rc != DB_OK) return rc;
  r.std = minutes;
  *old = o;
  return DB_OK;
}

// "Zk1Abr IN (?, ... twelve markers)".
std::string TwelvePeriods() {
  std::string s = "Zk1Abr IN (?";
  for (int i = 1; i < 12; i++) s += ", ?";
  return s + ")";
}

DbParams PeriodParams(const int32_t periods[12]) {
  DbParams p;
  for (int i = 0; i < 12; i++) p.push_back(PLong(periods[i]));
  return p;
}

}  // namespace

// ---- Zta331Zk3 -----------------------------------------------------------------

int SQL_Zta331Zk3Insert(const std::string& key, const Zk1Row& row) {
  int rc = InsertZk3("SQL_Zta331Zk3Insert", key, row, false);
  if (rc != DB_OK && rc != DB_DUPLICATE) LogF("     sqlStmt : %s", g_statementText.c_str());
  return rc;
}

int SQL_Zta331Zk3InsertNxtMonth(const std::string& key, const Zk1Row& row) {
  return InsertZk3("SQL_Zta331Zk3InsertNxtMonth", key, row, true);
}

int InsertOrAddZk3(const std::string& key, const Zk1Row& row, bool nextMonth,
                   const char* insertMsg) {
  HoldZk3(key, row, nextMonth, OnDuplicate::Add, insertMsg);
  return DB_OK;
}

void InsertOrKeepZk3(const std::string& key, const Zk1Row& row, const char* failMsg) {
  HoldZk3(key, row, false, OnDuplicate::Keep, failMsg);
}

namespace {

int AddZk3(const std::string& key, const Zk1Row& row) { return SQL_AddZk3(key, row); }

}  // namespace

int SQL_AddZk3(const std::string& key, const Zk1Row& row) {
  DbParams p = {PText(row.krt), PLong(WholeMinutes(row.std)), PLong(row.tge),
                PShort(row.stg), PText(key),     PLong(row.abr),
                PShort(row.lfn), PText(row.stz), PText(row.bdt),
                PText(row.pnr),  PText(row.zkt), PText(row.lna),
                PText(row.lgr),  PText(row.kst), PText(row.ktr)};
  return dbExecute(
      "SQL_AddZk3",
      [](const Dialect& d) {
        return "UPDATE " + d.tblVia("Zta331Zk3", kZk3MatchIndex) +
               " SET Zk3Krt = ?, Zk3Std = Zk3Std + ?, Zk3Tge = Zk3Tge + ?, Zk3Stg = Zk3Stg + ? "
               "WHERE Zk3Key = ? AND Zk3Abr = ? AND Zk3Lfn = ? AND Zk3Stz = ? AND " +
               d.date102("Zk3Bdt") +
               " = ? AND Zk3Pnr = ? AND Zk3Zkt = ? AND Zk3Lna = ? AND Zk3Lgr = ? AND "
               "Zk3Kst = ? AND Zk3Ktr = ?";
      },
      p, DbWrite::Silent);
}

SqlText Zk3DeleteRowText() {
  return [](const Dialect& d) {
    return "DELETE FROM " + d.tbl("Zta331Zk3") + " WHERE " + Zk3MatchWhere(d);
  };
}

int SQL_DeleteZk3Row(const std::string& key, const Zk1Row& row) {
  return dbExecute("SQL_DeleteZk3Row", Zk3DeleteRowText(), Zk3MatchParams(key, row),
                   DbWrite::Silent);
}

// ---- Zta331Zk3: the match of a page of old records --------------------------------

namespace {

// A recomputed row as the match reads it: the ten match values as stored,
// what a match delivers, and whether a delete took it.
struct PageZk3Row {
  std::string stz, bdt, pnr, zkt, lna, lgr, kst, ktr, von, bis;
  Zk3Match match;
  bool deleted = false;
};

// The run's rows of the persons of the difference cursor's page.
struct Zk3Page {
  long number = -1;
  long generation = -1;
  std::string key;
  std::vector<std::string> persons;
  std::unordered_map<std::string, std::vector<PageZk3Row>> rows;  // per person, by Zk3Abr, Zk3Lfn
  bool read = false;
};
Zk3Page g_zk3Page;

std::string TrimmedRight(const std::string& s) {
  size_t n = s.find_last_not_of(" \t");
  return n == std::string::npos ? std::string() : s.substr(0, n + 1);
}

// Whether the stored row has the ten values that SQL_GetZk3 binds for r.
bool Matches(const PageZk3Row& z, const Zk1Row& r) {
  const Dialect& d = dbDialect();
  return d.sameText(z.stz, r.stz) && z.bdt == r.bdt && d.sameText(z.pnr, r.pnr) &&
         d.sameText(z.zkt, r.zkt) && d.sameText(z.lna, r.lna) && d.sameText(z.lgr, r.lgr) &&
         d.sameText(z.kst, r.kst) && d.sameText(z.ktr, r.ktr) && z.von == r.von && z.bis == r.bis;
}

// Follows the difference cursor's page: 0 when the page is held (its rows
// read at the first match), 100 when the cursor serves no page or the
// person is not on it (the caller matches by statement), -1.
int HoldZk3Page(const std::string& key, bool retro, const std::string& filter,
                const std::string& pnr) {
  long number = 0;
  std::vector<std::string> keys;
  if (dbCursorPageKeys(retro ? &g_curRRZk1 : &g_curZwiAbr, &number, &keys) != DB_OK)
    return DB_NO_ROW;
  Zk3Page& page = g_zk3Page;
  if (number != page.number || key != page.key || page.generation != dbReadGeneration()) {
    page = Zk3Page();
    page.number = number;
    page.key = key;
    page.generation = dbReadGeneration();
    for (const std::string& k : keys) {
      std::string person = TrimmedRight(k);
      if (!filter.empty() && person != filter) continue;
      if (page.persons.empty() || page.persons.back() != person) page.persons.push_back(person);
    }
  }
  bool held = false;
  for (const std::string& p : page.persons) held = held || p == pnr;
  if (!held) return DB_NO_ROW;
  if (page.read) return DB_OK;
  DbParams p = {PText(key)};
  for (int i = 0; i < kDbPageKeys; i++)
    p.push_back(PText(page.persons[std::min(static_cast<size_t>(i), page.persons.size() - 1)]));
  p.push_back(PText(kRunRowStz));
  DbCursor cur;
  int rc = dbCursorOpen(
      &cur, "SQL_GetZk3",
      [](const Dialect& d) {
        std::string persons = "?";
        for (int i = 1; i < kDbPageKeys; i++) persons += ", ?";
        return "SELECT Zk3Stz, " + d.date102("Zk3Bdt") +
               ", Zk3Pnr, Zk3Zkt, Zk3Lna, Zk3Lgr, "
               "Zk3Kst, Zk3Ktr, " +
               d.date102("Zk3Von") + ", " + d.date102("Zk3Bis") +
               ", Zk3Std, Zk3Tge, Zk3Inf, Zk3Abr FROM " + d.tblVia("Zta331Zk3", kZk3MatchIndex) +
               " WHERE Zk3Key = ? AND Zk3Pnr IN (" + persons +
               ") AND Zk3Stz <> ? ORDER BY Zk3Pnr, Zk3Abr, Zk3Lfn";
      },
      p, true);
  if (rc != DB_OK) return DB_FAIL;
  for (;;) {
    PageZk3Row z;
    Zk3Match& m = z.match;
    rc = dbCursorFetch(
        &cur, "SQL_Fetch_GetZk3",
        {CText(&z.stz, 5), CText(&z.bdt, 10), CText(&z.pnr, 8), CText(&z.zkt, 5), CText(&z.lna, 20),
         CText(&z.lgr, 5), CText(&z.kst, 30), CText(&z.ktr, 6), CText(&z.von, 10),
         CText(&z.bis, 10), CLong(&m.std), CLong(&m.tge), CShort(&m.inf), CLong(&m.abr)},
        true);
    if (rc != DB_OK) break;
    m.von = z.von;
    m.bis = z.bis;
    page.rows[TrimmedRight(z.pnr)].push_back(z);
  }
  dbCursorClose(&cur);
  if (rc != DB_NO_ROW) {
    page.rows.clear();
    return DB_FAIL;
  }
  page.read = true;
  return DB_OK;
}

// Marks the page's rows that a delete of row's match takes.
void MarkPageRowsDeleted(const std::string& key, const Zk1Row& row) {
  if (!g_zk3Page.read || g_zk3Page.key != key) return;
  auto it = g_zk3Page.rows.find(row.pnr);
  if (it == g_zk3Page.rows.end()) return;
  for (PageZk3Row& z : it->second)
    if (Matches(z, row)) z.deleted = true;
}

}  // namespace

int SQL_MatchZk3(const std::string& key, bool retro, const std::string& filter, const Zk1Row& row,
                 Zk3Match* out) {
  int rc = HoldZk3Page(key, retro, filter, row.pnr);
  if (rc == DB_NO_ROW) return SQL_GetZk3(key, row, out);
  if (rc != DB_OK) return rc;
  for (const PageZk3Row& z : g_zk3Page.rows[row.pnr]) {
    if (z.deleted || !Matches(z, row)) continue;
    *out = z.match;
    return DB_OK;
  }
  return DB_NO_ROW;
}

// ---- Held deletes of matched rows -----------------------------------------------
// The difference pass deletes each recomputed row it matched, one delete
// per transferred record. The deletes are held back and run many per
// statement; meanwhile SQL_GetZk3 answers a match held for deletion itself
// (no row), and its reads of other matches cannot see the rows held: a
// delete takes exactly the rows of its match. The page read of
// SQL_MatchZk3 (under the same name) reads the persons of a page before
// any of them is matched, so none of the rows it reads is held.
namespace {

// Deletes per statement: the conditions of one match each, joined by OR.
const size_t kDeletesPerStatement = 64;

std::vector<DbParams> g_deleteRows;
std::unordered_set<std::string> g_deleteMatches;

void FlushDeletes();
void DropDeletes();
DbHeldRows g_heldDeletes = {"Zta331Zk3", FlushDeletes, DropDeletes, false, "SQL_GetZk3"};

std::string MatchText(const std::string& key, const Zk1Row& r) {
  return IdentityText({&key, &r.stz, &r.bdt, &r.pnr, &r.zkt, &r.lna, &r.lgr, &r.kst, &r.ktr,
                       &r.von, &r.bis},
                      {});
}

// A delete that fails stops the run after its two error lines, as the
// pass's own check of a single delete does.
void CheckHeldDelete(int rc) {
  if (rc == DB_OK || rc == DB_NO_ROW) return;
  dbLogError("SQL_DeleteZk3Row");
  AbortRun(60);
}

void FlushDeletes() {
  g_heldDeletes.held = false;
  std::vector<DbParams> rows;
  rows.swap(g_deleteRows);
  g_deleteMatches.clear();
  for (size_t i = 0; i < rows.size();) {
    size_t k = kDeletesPerStatement;
    while (k > rows.size() - i) k /= 2;
    if (k == 1) {
      CheckHeldDelete(dbExecute("SQL_DeleteZk3Row", Zk3DeleteRowText(), rows[i], DbWrite::Delete));
      i++;
      continue;
    }
    DbParams p;
    for (size_t r = i; r < i + k; r++) p.insert(p.end(), rows[r].begin(), rows[r].end());
    int rc = dbExecute(
        "SQL_DeleteZk3Row",
        [k](const Dialect& d) {
          std::string where = "(" + Zk3MatchWhere(d) + ")";
          std::string text = "DELETE FROM " + d.tbl("Zta331Zk3") + " WHERE " + where;
          for (size_t n = 1; n < k; n++) text += " OR " + where;
          return text;
        },
        p, DbWrite::Delete);
    if (rc != DB_OK && rc != DB_NO_ROW) {
      // Row by row, the delete that fails is the one the lines quote.
      for (size_t r = i; r < i + k; r++)
        CheckHeldDelete(
            dbExecute("SQL_DeleteZk3Row", Zk3DeleteRowText(), rows[r], DbWrite::Delete));
    }
    i += k;
  }
}

void DropDeletes() {
  g_heldDeletes.held = false;
  g_deleteRows.clear();
  g_deleteMatches.clear();
}

}  // namespace

void DeleteMatchedZk3(const std::string& key, const Zk1Row& row) {
  // The page's rows that the delete takes are matched no more.
  MarkPageRowsDeleted(key, row);
  if (!dbBatching("SQL_DeleteZk3Row")) {
    CheckHeldDelete(SQL_DeleteZk3Row(key, row));
    return;
  }
  if (!g_deleteMatches.insert(MatchText(key, row)).second) return;
  g_deleteRows.push_back(Zk3MatchParams(key, row));
  dbHoldRows(&g_heldDeletes);
  if (g_deleteRows.size() >= kDeletesPerStatement) FlushDeletes();
}

int SQL_GetZk3(const std::string& key, const Zk1Row& row, Zk3Match* out) {
  // A match held for deletion has no row any more.
  if (!g_deleteMatches.empty() && g_deleteMatches.count(MatchText(key, row)) != 0)
    return DB_NO_ROW;
  Zk3Match m;
  int rc = dbSelectOne(
      "SQL_GetZk3",
      [](const Dialect& d) {
        return "SELECT Zk3Std, Zk3Tge, " + d.date102("Zk3Von") + ", " + d.date102("Zk3Bis") +
               ", Zk3Inf, Zk3Abr FROM " + d.tblVia("Zta331Zk3", kZk3MatchIndex) + " WHERE " +
               Zk3MatchWhere(d) +
               " ORDER BY Zk3Abr, Zk3Lfn";
      },
      Zk3MatchParams(key, row),
      {CLong(&m.std), CLong(&m.tge), CText(&m.von, 10), CText(&m.bis, 10), CShort(&m.inf),
       CLong(&m.abr)},
      true);
  if (rc == DB_OK) *out = m;
  return rc;
}

int SQL_Open_CurZk3(const std::string& key) {
  // Every person's rows of the run: read person by person in pages, in the
  // order of the row identity.
  DbPagedRead read;
  read.select = [](const Dialect& d) { return "SELECT " + RowColumns(d, "Zk3"); };
  read.from = [](const Dialect& d) { return " FROM " + d.tbl("Zta331Zk3"); };
  read.where = [](const Dialect&) { return std::string("Zk3Key = ? AND Zk3Stz <> ?"); };
  read.key = "Zk3Pnr";
  read.order = "Zk3Abr, Zk3Lfn, Zk3Stz, Zk3Bdt, Zk3Zkt, Zk3Lna, Zk3Lgr, Zk3Kst, Zk3Ktr";
  return dbCursorOpenPaged(&g_curZk3, "SQL_Open_CurZk3", read,
                           {PText(key), PText(kRunRowStz)}, true);
}

int SQL_Fetch_CurZk3(Zk1Row* row) { return FetchRow(&g_curZk3, "SQL_Fetch_CurZk3", row, true); }

int SQL_Close_CurZk3() { return dbCursorClose(&g_curZk3); }

int SQL_DeleteZk3(const std::string& key) {
  return dbExecute(
      "SQL_DeleteZk3",
      [](const Dialect& d) {
        return "DELETE FROM " + d.tbl("Zta331Zk3") + " WHERE Zk3Key = ? AND Zk3Stz <> ?";
      },
      {PText(key), PText(kRunRowStz)}, DbWrite::Silent);
}

// ---- Zta331Zk3: run rows ---------------------------------------------------------

namespace {

DbCursor g_curRunRows;

// The open date of the run row's date columns.
const char* const kRunRowDate = "1900.01.01";
// The heartbeat counts minutes of the server clock from this day on.
const char* const kHeartbeatEpoch = "2000.01.01";

// The server's clock in minutes since kHeartbeatEpoch; one marker.
std::string NowMinutes(const Dialect& d) { return d.minuteDiff(d.toDate("?"), d.now()); }

// A run row of the run key; two markers (key, record type).
std::string RunRowOfKey() { return "Zk3Key = ? AND Zk3Stz = ?"; }

// The run rows of a circle other than the given key; three markers.
std::string OtherRunRows() { return "Zk3Stz = ? AND Zk3Upn = ? AND Zk3Key <> ?"; }

// A run row that is alive: running with a heartbeat at most the given
// number of minutes old; two markers (epoch, minutes).
std::string AliveRunRow(const Dialect& d) {
  return "Zk3Stg = " + std::to_string(kRunRunning) + " AND Zk3Std >= " + NowMinutes(d) + " - ?";
}

}  // namespace

int SQL_InsertRunRow(const std::string& key, const std::string& circle, int32_t abr) {
  return dbExecute(
      "SQL_InsertRunRow",
      [](const Dialect& d) {
        return "INSERT INTO " + d.tbl("Zta331Zk3") +
               " (Zk3Key, Zk3Abr, Zk3Lfn, Zk3Stz, Zk3Bdt, Zk3Pnr, Zk3Zkt, Zk3Lna, Zk3Lgr, "
               "Zk3Kst, Zk3Ktr, Zk3Krt, Zk3Std, Zk3Tge, Zk3Stg, Zk3Von, Zk3Bis, Zk3Sts, "
               "Zk3Upn, Zk3Inf) VALUES (?, 0, 0, ?, " +
               d.toDate("?") + ", '', '', '', '', '', '', '', " + NowMinutes(d) + ", ?, ?, " +
               d.toDate("?") + ", " + d.toDate("?") + ", -1, ?, 0)";
      },
      {PText(key), PText(kRunRowStz), PText(kRunRowDate), PText(kHeartbeatEpoch), PLong(abr),
       PShort(kRunRunning), PText(kRunRowDate), PText(kRunRowDate), PText(circle)},
      DbWrite::LoggedButDuplicate);
}

int SQL_TouchRunRow(const std::string& key) {
  return dbExecute(
      "SQL_TouchRunRow",
      [](const Dialect& d) {
        return "UPDATE " + d.tbl("Zta331Zk3") + " SET Zk3Std = " + NowMinutes(d) + " WHERE " +
               RunRowOfKey();
      },
      {PText(kHeartbeatEpoch), PText(key), PText(kRunRowStz)}, DbWrite::Logged);
}

int SQL_SetRunRowNumber(const std::string& key, int16_t lfn, bool own) {
  return dbExecute(
      "SQL_SetRunRowNumber",
      [](const Dialect& d) {
        return "UPDATE " + d.tbl("Zta331Zk3") + " SET Zk3Sts = ?, Zk3Inf = ? WHERE " +
               RunRowOfKey();
      },
      {PShort(lfn), PShort(own ? 1 : 0), PText(key), PText(kRunRowStz)}, DbWrite::Logged);
}

int SQL_EndRunRow(const std::string& key, int16_t state) {
  return dbExecute(
      "SQL_EndRunRow",
      [](const Dialect& d) {
        return "UPDATE " + d.tbl("Zta331Zk3") + " SET Zk3Stg = ? WHERE " + RunRowOfKey();
      },
      {PShort(state), PText(key), PText(kRunRowStz)}, DbWrite::Logged);
}

int SQL_DeleteRunRow(const std::string& key) {
  return dbExecute(
      "SQL_DeleteRunRow",
      [](const Dialect& d) { return "DELETE FROM " + d.tbl("Zta331Zk3") + " WHERE " + RunRowOfKey(); },
      {PText(key), PText(kRunRowStz)}, DbWrite::Delete);
}

int SQL_GetLiveRunRow(const std::string& circle, const std::string& key, int32_t staleMinutes,
                      std::string* other) {
  return dbSelectOne(
      "SQL_GetLiveRunRow",
      [](const Dialect& d) {
        return "SELECT Zk3Key FROM " + d.tbl("Zta331Zk3") + " WHERE " + OtherRunRows() +
               " AND " + AliveRunRow(d);
      },
      {PText(kRunRowStz), PText(circle), PText(key), PText(kHeartbeatEpoch),
       PLong(staleMinutes)},
      {CText(other, 19)}, true);
}

int SQL_Open_CurEndedRuns(const std::string& circle, const std::string& key,
                          int32_t staleMinutes) {
  return dbCursorOpen(
      &g_curRunRows, "SQL_Open_CurEndedRuns",
      [](const Dialect& d) {
        return "SELECT Zk3Key, Zk3Stg, Zk3Tge, Zk3Sts, Zk3Inf FROM " + d.tbl("Zta331Zk3") +
               " WHERE " + OtherRunRows() + " AND NOT (" + AliveRunRow(d) + ")";
      },
      {PText(kRunRowStz), PText(circle), PText(key), PText(kHeartbeatEpoch),
       PLong(staleMinutes)},
      true);
}

int SQL_Fetch_CurEndedRuns(RunRow* row) {
  RunRow r;
  int rc = dbCursorFetch(&g_curRunRows, "SQL_Fetch_CurEndedRuns",
                         {CText(&r.key, 19), CShort(&r.state), CLong(&r.abr), CShort(&r.lfn),
                          CShort(&r.own)},
                         true);
  if (rc == DB_OK) *row = r;
  return rc;
}

int SQL_Close_CurEndedRuns() { return dbCursorClose(&g_curRunRows); }

int SQL_DeleteRunWork(const std::string& key) {
  return dbExecute(
      "SQL_DeleteRunWork",
      [](const Dialect& d) { return d.deleteFrom() + d.tbl("Zta331Zk3") + " WHERE Zk3Key = ?"; },
      {PText(key)}, DbWrite::DeleteInBatches);
}

int SQL_DeleteUnheldWork() {
  return dbExecute(
      "SQL_DeleteUnheldWork",
      [](const Dialect& d) {
        return d.deleteFrom() + d.tbl("Zta331Zk3") + " WHERE Zk3Key NOT IN (SELECT r.Zk3Key FROM " +
               d.tbl("Zta331Zk3") + " r WHERE r.Zk3Stz = ?)";
      },
      {PText(kRunRowStz)}, DbWrite::DeleteInBatches);
}

int SQL_DeleteRunImages(const std::string& key) {
  return dbExecute(
      "SQL_DeleteRunImages",
      [](const Dialect& d) {
        return d.deleteFrom() + d.tbl("Zta331Zk5") + " WHERE Zk5Key = ? AND Zk5Rre IN (?, ?)";
      },
      {PText(key), PShort(kImageInsert), PShort(kImageDelete)}, DbWrite::DeleteInBatches);
}

int SQL_DeleteImagesOfRun(int32_t abr, int16_t lfn, const std::string& filter) {
  bool one = !filter.empty();
  DbParams p = {PLong(abr), PShort(lfn), PShort(kImageInsert), PShort(kImageDelete)};
  if (one) p.push_back(PText(filter));
  return dbExecute(
      "SQL_DeleteImagesOfRun",
      [one](const Dialect& d) {
        return d.deleteFrom() + d.tbl("Zta331Zk5") +
               " WHERE Zk5Abr = ? AND Zk5Lfn = ? AND Zk5Rre IN (?, ?)" +
               (one ? " AND Zk5Pnr = ?" : "");
      },
      p, DbWrite::DeleteInBatches);
}

// ---- Zta331Zk5 -----------------------------------------------------------------

int SQL_Zta331Zk5Insert(const std::string& key, const Zk1Row& row, double su1) {
  return dbExecute("SQL_Zta331Zk5Insert", Zk5InsertText(), Zk5Params(key, row, su1),
                   DbWrite::Silent);
}

int SQL_DeleteZk5(const std::string& key) {
  return dbExecute(
      "SQL_DeleteZk5",
      [](const Dialect& d) { return "DELETE FROM " + d.tbl("Zta331Zk5") + " WHERE Zk5Key = ?"; },
      {PText(key)}, DbWrite::Silent);
}

// ---- Zta331Zk4 -----------------------------------------------------------------

int SQL_DeleteZk4() {
  return dbExecute(
      "SQL_DeleteZk4",
      [](const Dialect& d) {
        return d.deleteFrom() + d.tbl("Zta331Zk4") + " WHERE Zk4Stz <> 'ZR*E'";
      },
      {}, DbWrite::DeleteInBatches);
}

int SQL_CopyZk3toZk4(const std::string& key) {
  return dbExecute(
      "SQL_CopyZk3toZk4",
      [](const Dialect& d) {
        return "INSERT INTO " + d.tbl("Zta331Zk4") +
               " (Zk4Key, Zk4Abr, Zk4Lfn, Zk4Stz, Zk4Bdt, Zk4Pnr, Zk4Zkt, Zk4Lna, Zk4Lgr, "
               "Zk4Kst, Zk4Ktr, Zk4Krt, Zk4Std, Zk4Tge, Zk4Stg, Zk4Von, Zk4Bis, Zk4Sts, "
               "Zk4Upn, Zk4Inf) SELECT Zk3Key, Zk3Abr, Zk3Lfn, Zk3Stz, Zk3Bdt, Zk3Pnr, "
               "Zk3Zkt, Zk3Lna, Zk3Lgr, Zk3Kst, Zk3Ktr, Zk3Krt, Zk3Std, Zk3Tge, Zk3Stg, "
               "Zk3Von, Zk3Bis, Zk3Sts, Zk3Upn, Zk3Inf FROM " +
               d.tbl("Zta331Zk3") + " WHERE Zk3Key = ? AND Zk3Stz = 'ZR'";
      },
      {PText(key)}, DbWrite::Logged);
}

int SQL_DeleteZk4Abr(int32_t abr) {
  return dbExecute(
      "SQL_DeleteZk4Abr",
      [](const Dialect& d) { return d.deleteFrom() + d.tbl("Zta331Zk4") + " WHERE Zk4Abr = ?"; },
      {PLong(abr)}, DbWrite::DeleteInBatches);
}

int SQL_Zta331Zk4InsertNxtMonth(const std::string& key, const Zk1Row& row) {
  DbParams p = {PText(key), PLong(row.abr), PShort(row.lfn)};
  DbParams tail = RowTail(row);
  p.insert(p.end(), tail.begin(), tail.end());
  return dbExecute(
      "SQL_Zta331Zk4InsertNxtMonth",
      [](const Dialect& d) {
        std::string next = d.addMonths(d.toDate("?"), 1);
        return "INSERT INTO " + d.tbl("Zta331Zk4") +
               " (Zk4Key, Zk4Abr, Zk4Lfn, Zk4Stz, Zk4Bdt, Zk4Pnr, Zk4Zkt, Zk4Lna, Zk4Lgr, "
               "Zk4Kst, Zk4Ktr, Zk4Krt, Zk4Std, Zk4Tge, Zk4Stg, Zk4Von, Zk4Bis, Zk4Sts, "
               "Zk4Upn, Zk4Inf) VALUES (?, ?, ?, ?, " +
               next + ", ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, " + next + ", " + next + ", ?, ?, ?)";
      },
      p, DbWrite::Silent);
}

int SQL_Open_CurZk4(const std::string& pnr, int32_t abr) {
  return OpenZk4(&g_curZk4, "SQL_Open_CurZk4", true, {PText(pnr), PLong(abr)});
}

int SQL_Fetch_CurZk4(Zk1Row* row) { return FetchZk4(&g_curZk4, "SQL_Fetch_CurZk4", row); }

int SQL_Close_CurZk4() { return dbCursorClose(&g_curZk4); }

int SQL_Open_CurZk4Ekz(int32_t abr) {
  return OpenZk4(&g_curZk4Ekz, "SQL_Open_CurZk4Ekz", false, {PLong(abr)});
}

int SQL_Fetch_CurZk4Ekz(Zk1Row* row) {
  return FetchZk4(&g_curZk4Ekz, "SQL_Fetch_CurZk4Ekz", row);
}

int SQL_Close_CurZk4Ekz() { return dbCursorClose(&g_curZk4Ekz); }

// ---- Zta331Zk1: masking and re-keying ------------------------------------------

int SQL_MaskZk1(const std::string& pnr, int32_t abr) {
  return dbExecute(
      "SQL_MaskZk1",
      [](const Dialect& d) {
        return "UPDATE " + d.tbl("Zta331Zk1") +
               " SET Zk1Rre = 0 - Zk1Rre WHERE Zk1Pnr = ? AND Zk1Abr <> ? AND Zk1Rre > 0";
      },
      {PText(pnr), PLong(abr)}, DbWrite::Silent);
}

int SQL_UnmaskZk1() {
  return dbExecute(
      "SQL_UnmaskZk1",
      [](const Dialect& d) {
        return "UPDATE " + d.tbl("Zta331Zk1") + " SET Zk1Rre = 0 - Zk1Rre WHERE Zk1Rre < 0";
      },
      {}, DbWrite::Silent);
}

int SQL_SetZk1Abr(const std::string& pnr, int32_t abr, const std::string& otherCircle,
                  const std::string& von, const std::string& bis) {
  int32_t first = 0;
  int rc = dbSelectOne(
      "SQL_SetZk1Abr(SQL1)",
      [](const Dialect& d) {
        return "SELECT AbrNum FROM " + d.tbl("Zta330Abr") + " WHERE AbrAkr = ? AND " +
               d.date102("AbrVon") + " = ? AND " + d.date102("AbrBis") + " = ? ORDER BY AbrNum";
      },
      {PText(otherCircle), PText(von), PText(bis)}, {CLong(&first)}, true);
  if (rc == DB_FAIL) return g_diag.native != 0 ? g_diag.native : DB_FAIL;
  if (rc != DB_OK) return rc;
  return dbExecute(
      "SQL_SetZk1Abr(SQL2)",
      [](const Dialect& d) {
        return "UPDATE " + d.tbl("Zta331Zk1") +
               " SET Zk1Abr = ?, Zk1Rrn = ? WHERE Zk1Pnr = ? AND Zk1Abr = ?";
      },
      {PLong(abr), PLong(first), PText(pnr), PLong(first)}, DbWrite::Logged);
}

// ---- Zta331Zk1: difference records ---------------------------------------------

int SQL_Zta331Zk1InsertRR(const Zk1Row& row, int32_t rrn, double su1) {
  return dbExecute("SQL_Zta331Zk1InsertRR", Zk1RRInsertText(), Zk1RRParams(row, rrn, su1),
                   DbWrite::LoggedButDuplicate);
}

int SQL_AddZk1RR(const Zk1Row& row) {
  return dbExecute(
      "SQL_AddZk1RR",
      [](const Dialect& d) {
        return "UPDATE " + d.tblVia("Zta331Zk1", kZk1PersonIndex) +
               " SET Zk1Std = Zk1Std + ?, Zk1Tge = Zk1Tge + ?, Zk1Dat = " + d.now() +
               " WHERE Zk1Abr = ? AND Zk1Lfn = ? AND Zk1Stz = ? AND " + d.date102("Zk1Bdt") +
               " = ? AND Zk1Pnr = ? AND Zk1Zkt = ? AND Zk1Lna = ? AND Zk1Lgr = ? AND "
               "Zk1Kst = ? AND Zk1Ktr = ? AND " +
               d.date102("Zk1Von") + " = ? AND " + d.date102("Zk1Bis") + " = ?";
      },
      {PLong(WholeMinutes(row.std)), PLong(row.tge), PLong(row.abr), PShort(row.lfn),
       PText(row.stz),
       PText(row.bdt), PText(row.pnr), PText(row.zkt), PText(row.lna), PText(row.lgr),
       PText(row.kst), PText(row.ktr), PText(row.von), PText(row.bis)},
      DbWrite::Silent);
}

// ---- Held difference records and images ------------------------------------------

namespace {

DbParams HeldRRParams(const HeldRecord& h) { return Zk1RRParams(h.row, h.rrn, h.su1); }

// The add of a refused difference record: minutes and tenths summed.
bool MergeRR(HeldRecord* into, const HeldRecord& from) {
  into->row.std = WholeMinutes(into->row.std) + WholeMinutes(from.row.std);
  into->row.tge += from.row.tge;
  return true;
}

void DuplicateRR(const HeldRecord& h) {
  int rc = SQL_AddZk1RR(h.row);
  if (rc == DB_OK) return;
  LogF(h.failMsg, rc);
  AbortRun(60);
}

void FailedHeld(const HeldRecord& h, int rc) {
  LogF(h.failMsg, rc);
  AbortRun(60);
}

const HeldTable kHeldRR = {
    "Zta331Zk1",
    {"SQL_Zta331Zk1InsertRR", nullptr},
    {Zk1RRInsertText(), nullptr},
    DbWrite::LoggedButDuplicate,
    HeldRRParams,
    MergeRR,
    DuplicateRR,
    FailedHeld,
};

void FlushRR();
void DropRR();
HeldRecords g_heldRR(kHeldRR, FlushRR, DropRR);
void FlushRR() { g_heldRR.Flush(); }
void DropRR() { g_heldRR.Drop(); }

DbParams HeldZk5Params(const HeldRecord& h) { return Zk5Params(h.key, h.row, h.su1); }

// Images have no identity: each is a row of its own.
bool MergeNever(HeldRecord*, const HeldRecord&) { return false; }

// A duplicate is a failure of the image like any other.
void DuplicateZk5(const HeldRecord& h) { FailedHeld(h, DB_DUPLICATE); }

const HeldTable kHeldZk5 = {
    "Zta331Zk5",
    {"SQL_Zta331Zk5Insert", nullptr},
    {Zk5InsertText(), nullptr},
    DbWrite::Silent,
    HeldZk5Params,
    MergeNever,
    DuplicateZk5,
    FailedHeld,
};

void FlushZk5();
void DropZk5();
HeldRecords g_heldZk5(kHeldZk5, FlushZk5, DropZk5);
void FlushZk5() { g_heldZk5.Flush(); }
void DropZk5() { g_heldZk5.Drop(); }
long g_imageNumber = 0;

}  // namespace

void InsertOrAddZk1RR(const Zk1Row& row, int32_t rrn, double su1, const char* failMsg) {
  HeldRecord h;
  h.row = row;
  h.row.std = WholeMinutes(row.std);
  h.rrn = rrn;
  h.su1 = su1;
  h.failMsg = failMsg;
  const Zk1Row& r = h.row;
  g_heldRR.Hold(IdentityText({&r.stz, &r.bdt, &r.pnr, &r.zkt, &r.lna, &r.lgr, &r.kst, &r.ktr,
                              &r.von, &r.bis},
                             {r.abr, r.lfn}),
                h);
}

void InsertZk5(const std::string& key, const Zk1Row& row, double su1, const char* failMsg) {
  HeldRecord h;
  h.row = row;
  h.key = key;
  h.su1 = su1;
  h.failMsg = failMsg;
  g_heldZk5.Hold(std::to_string(++g_imageNumber), h);
}

int SQL_GetZk1Rre(const Zk1Row& row, int32_t* abr, int16_t* rre) {
  return dbSelectOne(
      "SQL_GetZk1Rre",
      [](const Dialect& d) {
        return "SELECT Zk1Abr, Zk1Rre FROM " + d.tbl("Zta331Zk1") + " WHERE Zk1Stz = ? AND " +
               d.date102("Zk1Bdt") +
               " = ? AND Zk1Pnr = ? AND Zk1Zkt = ? AND Zk1Lna = ? AND Zk1Lgr = ? AND "
               "Zk1Kst = ? AND Zk1Ktr = ? AND Zk1Krt = ? AND " +
               d.date102("Zk1Von") + " = ? AND " + d.date102("Zk1Bis") +
               " = ? AND Zk1Upn = ? AND Zk1Std = ? AND Zk1Tge = ? AND Zk1Sts = ? AND "
               "Zk1Inf = ?";
      },
      {PText(row.stz), PText(row.bdt), PText(row.pnr), PText(row.zkt), PText(row.lna),
       PText(row.lgr), PText(row.kst), PText(row.ktr), PText(row.krt), PText(row.von),
       PText(row.bis), PText(row.upn), PLong(WholeMinutes(row.std)), PLong(row.tge),
       PShort(row.sts), PShort(row.inf)},
      {CLong(abr), CShort(rre)}, true);
}

int SQL_GetZk1RrnOfGroup(const int32_t periods[12], bool topas, const Zk1Row& row,
                         int32_t* abr) {
  DbParams p = PeriodParams(periods);
  DbParams group = {PText(row.stz), PText(row.bdt), PText(row.pnr), PText(row.zkt),
                    PText(row.lna), PText(row.lgr), PText(row.kst), PText(row.ktr),
                    PText(row.krt), PText(row.von), PText(row.bis), PShort(row.sts),
                    PText(row.upn), PShort(row.inf)};
  p.insert(p.end(), group.begin(), group.end());
  int32_t first = 0;
  // MIN over no rows is NULL, which reads as 0: report that as no row.
  int rc = dbSelectOne(
      "SQL_GetZk1RrnOfGroup",
      [topas](const Dialect& d) {
        return "SELECT MIN(CASE WHEN Zk1Rre = 2 AND Zk1Rrn <> 0 THEN Zk1Rrn ELSE Zk1Abr END) "
               "FROM " +
               d.tbl("Zta331Zk1") + " WHERE " + TwelvePeriods() + " AND Zk1Rre > 0" +
               (topas ? " AND Zk1Lfn <> 2" : "") + " AND Zk1Stz = ? AND " +
               d.date102("Zk1Bdt") +
               " = ? AND Zk1Pnr = ? AND Zk1Zkt = ? AND Zk1Lna = ? AND Zk1Lgr = ? AND "
               "Zk1Kst = ? AND Zk1Ktr = ? AND Zk1Krt = ? AND " +
               d.date102("Zk1Von") + " = ? AND " + d.date102("Zk1Bis") +
               " = ? AND Zk1Sts = ? AND Zk1Upn = ? AND Zk1Inf = ?";
      },
      p, {CLong(&first)}, true);
  if (rc != DB_OK) return rc;
  if (first == 0) return DB_NO_ROW;
  *abr = first;
  return DB_OK;
}

int SQL_Open_CurRRZk1(const int32_t periods[12], bool topas) {
  DbPagedRead read = OldRecordRead([topas](const Dialect&) {
    return TwelvePeriods() + " AND Zk1Rre > 0" + (topas ? " AND Zk1Lfn <> 2" : "");
  });
  read.keysOfEveryRow = true;  // the twelve billings come in no person order
  return dbCursorOpenPaged(&g_curRRZk1, "SQL_Open_CurRRZk1", read, PeriodParams(periods),
                           true);
}

int SQL_Fetch_CurRRZk1(DiffOldRecord* old) {
  return FetchOld(&g_curRRZk1, "SQL_Fetch_CurRRZk1", old, true);
}

int SQL_Close_CurRRZk1() { return dbCursorClose(&g_curRRZk1); }

int SQL_Open_ZwiAbrCur(int32_t abr) {
  DbPagedRead read = OldRecordRead([](const Dialect&) {
    return std::string("Zk1Abr = ? AND Zk1Lfn BETWEEN 1 AND 999");
  });
  // A page is the records of a few persons of the billing; by the unique
  // key's leading columns the embedded engine would walk every interim
  // record of the billing for each page.
  read.from = [](const Dialect& d) { return " FROM " + d.tblVia("Zta331Zk1", kZk1PersonIndex); };
  return dbCursorOpenPaged(&g_curZwiAbr, "SQL_Open_ZwiAbrCur", read, {PLong(abr)}, true);
}

int SQL_Fetch_ZwiAbrCur(DiffOldRecord* old) {
  if (g_curZwiAbr.handle == nullptr) return DB_FAIL;
  int rc = FetchOld(&g_curZwiAbr, "SQL_Fetch_ZwiAbrCur", old, true);
  if (rc == DB_FAIL) return g_diag.native != 0 ? g_diag.native : DB_FAIL;
  return rc;
}

int SQL_Close_ZwiAbrCur() { return dbCursorClose(&g_curZwiAbr); }

int SQL_GetLu1Ztr(const std::string& lug, const std::string& stz, const std::string& zkt,
                  const std::string& lna, const std::string& von, const std::string& bis,
                  int16_t* ztr) {
  *ztr = 0;
  return dbSelectOneCached(
      "SQL_GetLu1Ztr",
      [](const Dialect& d) {
        return "SELECT Lu1Ztr FROM " + d.tbl("Zta171Lu1") +
               " WHERE Lu1Num = ? AND Lu1Stz = ? AND Lu1Ztk = ? AND Lu1Lna = ? AND " +
               d.date102("Lu1Gvo") + " <= ? AND (Lu1Gbi IS NULL OR " + d.date102("Lu1Gbi") +
               " = '1900.01.01' OR " + d.date102("Lu1Gbi") +
               " >= ?) ORDER BY Lu1Gvo DESC, Lu1Ztr DESC";
      },
      {PText(lug), PText(stz), PText(zkt), PText(lna), PText(von), PText(bis)},
      {CShort(ztr)}, true);
}
