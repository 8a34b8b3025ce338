// Loga400 export: hands the run's result to the payroll program through
// staging tables of the client schema and writes no file.
//   Zta333B01  month values per firm and person (record types B1, SS)
//   Zta333B06  hours per transfer record (B6, LS)
//   Zta333B05  signed hours of the run's difference images (B6, LS)
//   Zta333Bzr  absence calendar per firm, person and payroll month (ZR)
// Reads the run's transfer and difference records (Zta331Zk1), summary
// rows (Zta331Zk2), record types (Zta170Lg1), the interface (Zta171Lug),
// mapping lines (Zta171Lu1), periods (Zta330Abr), the recomputed and the
// carried period records (Zta331Zk4) and the run's difference images
// (Zta331Zk5). Writes the carry-over rows "ZR*E" into Zta331Zk4 for the
// next billing and removes the run's images and recomputed period records.
//
// Calendar rows: the absence code goes into the day column of its first
// day, "0" into the column of the first day back. An absence that runs to
// the end of the billing period has no day back in this month; its
// carry-over row makes the next billing's export put "0" on the 1st of the
// next month, which that month's own absence from the 1st then overwrites.
// Every calendar write is an insert that becomes an update of the same day
// columns when the row exists, so a rerun with AkrSsl 0 overwrites the
// calendar rather than failing on it. A carry-over row is written once per
// billing, whatever the number of runs: Zta331Zk4 has no unique key that
// could refuse the second one.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "db/config_tables.h"
#include "db/db.h"
#include "export/export_common.h"
#include "tables/work_tables.h"
#include "tables/billing.h"
#include "base/run_log.h"

namespace {

DbCursor g_curZk1Loga;
DbCursor g_curZtrRR;
DbCursor g_curZk5;

// A transfer record, difference record or image as the Loga cursors
// deliver it; texts right-trimmed, dates yyyy.mm.dd.
struct LogaRow {
  std::string stz, bdt, pnr, zkt, lna, kst, ktr, krt;
  int32_t std = 0, tge = 0;
  std::string von, bis;
  int16_t sts = 0;
  int16_t rre = 0;  // image kind of a difference image
  std::string upn;
  int32_t rrn = 0;  // earlier billing of a difference record
};

// What the export keeps for all its steps.
struct LogaRun {
  LugHeader lug;        // interface header as read again by the export
  std::string firm;     // firm code
  int32_t prevAbr = 0;  // previous billing number, 0 when none
};

// ---- Derived values ------------------------------------------------------------

std::string Left(const std::string& s, size_t n) { return s.substr(0, n); }

bool IsType(const std::string& stz, const char* type) { return Left(stz, 2) == type; }

// The payroll month yyyymm of a booking date: its month moved by LugMon.
int32_t PayrollMonth(const std::string& bdt, int16_t lugMon) {
  return AddMonthsYyyymm(DateToLong(bdt) / 100, lugMon);
}

// 0 with LugDtm 3; else the booked day, except that with a month shift a
// day above 28 becomes the last day of the payroll month.
int16_t PayrollDay(const std::string& bdt, int32_t month, const LugHeader& lug) {
  if (lug.dtm == 3) return 0;
  int day = DateToLong(bdt) % 100;
  if (day > 28 && lug.mon != 0) day = DaysInMonthYyyymm(month);
  return static_cast<int16_t>(day);
}

// The day of month of a yyyy.mm.dd text; 0 when there is none.
int DayOf(const std::string& date) {
  if (date.size() < 10) return 0;
  return static_cast<int>(strtol(date.substr(8, 2).c_str(), nullptr, 10));
}

double Hours(int32_t minutes) { return minutes != 0 ? minutes / 60.0 : 0.0; }

// Values are handed over with six decimals, as the payroll program reads
// them; sums are sums of these.
double Six(double v) {
  char buf[64];
  snprintf(buf, sizeof buf, "%.6f", v);
  return strtod(buf, nullptr);
}

// The payroll personnel number as the person field takes it: seven places;
// a longer one stops the run, since a cut would merge two persons' rows.
std::string PersonKey(const std::string& pnr, const std::string& upn) {
  RequirePersonNumber(pnr, upn, 7, false);
  return upn;
}

// The firm, wage type and cost centre as their fields take them, each cut
// noted so that two values the cut would merge stop the run.
std::string Cut(const char* field, const std::string& value, size_t n) {
  std::string text = Left(value, n);
  NoteFieldValue(field, value, text);
  return text;
}

// ---- Staging writes ------------------------------------------------------------

// One statement of a write with its logging mode.
struct LogaStatement {
  StagingStatement st;
  DbWrite mode;
};

// Insert, else add: on 2627 the update of the row with the same key. Every
// failure is logged with the message of the statement that failed (person,
// status) and stops the run, since a lost staging row would go unnoticed.
void WriteStaging(const LogaStatement& ins, const LogaStatement& upd, const std::string& pnr,
                  const char* insertFail, const char* updateFail) {
  int rc = dbExecute(ins.st.op, ins.st.sql, ins.st.params, ins.mode);
  if (rc == DB_DUPLICATE) {
    rc = dbExecute(upd.st.op, upd.st.sql, upd.st.params, upd.mode);
    // The key matched a row that the add, which also matches the month,
    // does not: the row belongs to another billing month (kept with
    // AkrSsl 0), into which this month's values must never be added.
    if (rc == DB_NO_ROW) {
      LogF("Pnr %s: Übergabetabelle enthält Zeilen eines anderen Abrechnungsmonats; "
           "vor diesem Monat übernehmen und leeren (AkrSsl 1)",
           pnr.c_str());
    }
    StopUnlessOk(rc, updateFail, pnr.c_str(), rc);
    return;
  }
  StopUnlessOk(rc, insertFail, pnr.c_str(), rc);
}

// ---- Zta333Bzr -------------------------------------------------------------------

// One calendar write: the absence code in the column of the start day, "0"
// in the column of the end day; a day of 0 names no column.
struct CalendarWrite {
  std::string fir, pnr;
  int32_t month = 0;
  int start = 0, end = 0;
  std::string code;
};

// Name of the day column of day 1..31; empty for any other day, so that no
// other text can reach the statement.
std::string DayColumn(int day) {
  if (day < 1 || day > 31) return "";
  char buf[8];
  snprintf(buf, sizeof buf, "BzrT%02d", day);
  return buf;
}

int SQL_Zta333Bzr_Insert(const CalendarWrite& w) {
  std::string startCol = DayColumn(w.start), endCol = DayColumn(w.end);
  DbParams p = {PText(w.fir), PText(w.pnr), PLong(w.month)};
  if (!startCol.empty()) p.push_back(PText(w.code));
  if (!endCol.empty()) p.push_back(PText("0"));
  return dbExecute(
      "SQL_Zta333Bzr_Insert",
      [&](const Dialect& d) {
        std::string cols = "BzrFir, BzrPnr, BzrBdt", marks = "?, ?, ?";
        for (const std::string& col : {startCol, endCol}) {
          if (col.empty()) continue;
          cols += ", " + col;
          marks += ", ?";
        }
        return "INSERT INTO " + d.tbl("Zta333Bzr") + " (" + cols + ") VALUES (" + marks + ")";
      },
      p, DbWrite::LoggedButDuplicate);
}

int SQL_Zta333Bzr_Update(const CalendarWrite& w) {
  std::string startCol = DayColumn(w.start), endCol = DayColumn(w.end);
  DbParams p;
  if (!startCol.empty()) p.push_back(PText(w.code));
  if (!endCol.empty()) p.push_back(PText("0"));
  if (p.empty()) return DB_OK;  // no day column to set
  p.insert(p.end(), {PText(w.fir), PText(w.pnr), PLong(w.month)});
  return dbExecute(
      "SQL_Zta333Bzr_Update",
      [&](const Dialect& d) {
        std::string set;
        if (!startCol.empty()) set = startCol + " = ?";
        if (!endCol.empty()) set += (set.empty() ? "" : ", ") + endCol + " = ?";
        return "UPDATE " + d.tbl("Zta333Bzr") + " SET " + set +
               " WHERE BzrFir = ? AND BzrPnr = ? AND BzrBdt = ?";
      },
      p, DbWrite::Logged);
}

// Insert, else update; a failure is logged with the step's message (person
// pnr, status) and stops the run.
void WriteCalendar(const CalendarWrite& w, const std::string& pnr, const char* insertFail,
                   const char* updateFail) {
  int rc = SQL_Zta333Bzr_Insert(w);
  if (rc == DB_DUPLICATE) {
    rc = SQL_Zta333Bzr_Update(w);
    StopUnlessOk(rc, updateFail, pnr.c_str(), rc);
    return;
  }
  StopUnlessOk(rc, insertFail, pnr.c_str(), rc);
}

// BzrT01 of a calendar row: 0 with *t01, 100 when there is no row, -1.
int SQL_GetFirstDay(const std::string& fir, const std::string& pnr, int32_t month,
                    std::string* t01) {
  return dbSelectOne(
      "SQL_GetFirstDay",
      [](const Dialect& d) {
        return "SELECT BzrT01 FROM " + d.tbl("Zta333Bzr") +
               " WHERE BzrFir = ? AND BzrPnr = ? AND BzrBdt = ?";
      },
      {PText(fir), PText(pnr), PLong(month)}, {CText(t01, 3, true)}, true);
}

void DayBackNextMonth(const LogaRun& run, const std::string& key, const std::string& logPnr,
                      int32_t month);

// Calendar write w, whose day back after an absence ending on the 31st
// lies in the next month (the row of a month has no column beyond its
// 31st): that "0" goes on the 1st of the next month instead.
void WriteAbsence(const LogaRun& run, CalendarWrite w, const std::string& logPnr,
                  const char* insertFail, const char* updateFail) {
  const bool nextMonth = w.end > 31;
  if (nextMonth) w.end = 0;
  if (w.start != 0 || w.end != 0) WriteCalendar(w, logPnr, insertFail, updateFail);
  if (nextMonth) DayBackNextMonth(run, w.pnr, logPnr, w.month);
}

// ---- Zta331Zk4 carry-over rows ---------------------------------------------------

// Whether the carry-over row of person key pnr, dated one month after bdt
// and von, is already stored for billing abr (by any run of it): 0 yes,
// 100 no, -1 failure (logged).
int SQL_GetZk4Carry(int32_t abr, const std::string& pnr, const std::string& bdt,
                    const std::string& von) {
  int32_t found = 0;
  return dbSelectOne(
      "SQL_GetZk4Carry",
      [](const Dialect& d) {
        return "SELECT Zk4Abr FROM " + d.tbl("Zta331Zk4") +
               " WHERE Zk4Stz = 'ZR*E' AND Zk4Abr = ? AND Zk4Pnr = ? AND " + d.date102("Zk4Bdt") +
               " = " + d.date102(d.addMonths(d.toDate("?"), 1)) + " AND " + d.date102("Zk4Von") +
               " = " + d.date102(d.addMonths(d.toDate("?"), 1));
      },
      {PLong(abr), PText(pnr), PText(bdt), PText(von)}, {CLong(&found)}, true);
}

// The carry-over row of an absence that runs to the end of the billing
// period: the marker "0" for the first day of the next month, dated one
// month on. Written once per billing; a failure stops the run.
void WriteCarryOver(const Billing& billing, const LogaRow& r, const std::string& key) {
  int rc = SQL_GetZk4Carry(billing.abrNum, key, r.bdt, billing.von);
  if (rc == DB_OK) return;
  if (rc == DB_NO_ROW) {
    Zk1Row c;
    c.abr = billing.abrNum;
    c.lfn = billing.lfn;
    c.stz = "ZR*E";
    c.bdt = r.bdt;
    c.pnr = key;
    c.zkt = "*ANW*";
    c.lna = "0";
    c.lgr = " ";
    c.kst = r.kst;
    c.ktr = r.ktr;
    c.krt = r.krt;
    c.std = r.std;
    c.tge = r.tge;
    c.von = c.bis = billing.von;
    c.upn = key;
    rc = SQL_Zta331Zk4InsertNxtMonth(billing.timestamp, c);
    if (rc == DB_OK || rc == DB_DUPLICATE) return;
  }
  LogF("      Fehler Schreiben Zk4 (1): %d", rc);
  AbortRun(60);
}

// ---- Reads -----------------------------------------------------------------------

// Select list of the Zta331Zk1 cursors, in the order of LogaCols.
std::string Zk1Columns(const Dialect& d) {
  return "Zk1Stz, " + d.date102("Zk1Bdt") +
         ", Zk1Pnr, Zk1Zkt, Zk1Lna, Zk1Kst, Zk1Ktr, Zk1Krt, Zk1Std, Zk1Tge, " +
         d.date102("Zk1Von") + ", " + d.date102("Zk1Bis") + ", Zk1Sts, Zk1Upn";
}

DbCols LogaCols(LogaRow* r) {
  return {CText(&r->stz, 5, true), CText(&r->bdt, 10),       CText(&r->pnr, 8, true),
          CText(&r->zkt, 5, true), CText(&r->lna, 20, true), CText(&r->kst, 30, true),
          CText(&r->ktr, 6, true), CText(&r->krt, 4, true),  CLong(&r->std),
          CLong(&r->tge),          CText(&r->von, 10),       CText(&r->bis, 10),
          CShort(&r->sts),         CText(&r->upn, 8, true)};
}

// The run's transfer records with values, without difference records, in
// a full order (line numbers and the first row of a person follow it).
int SQL_Open_CurZk1Loga(int32_t abr, int16_t lfn) {
  return dbCursorOpen(
      &g_curZk1Loga, "SQL_Open_CurZk1Loga",
      [](const Dialect& d) {
        return "SELECT " + Zk1Columns(d) + " FROM " + d.tbl("Zta331Zk1") +
               " WHERE Zk1Abr = ? AND Zk1Lfn = ? AND (Zk1Tge <> 0 OR Zk1Std <> 0) AND "
               "Zk1Rre < 2 ORDER BY Zk1Pnr, Zk1Stz, Zk1Bdt, Zk1Zkt, Zk1Lna, Zk1Lgr, Zk1Kst, "
               "Zk1Ktr, Zk1Von, Zk1Bis";
      },
      {PLong(abr), PShort(lfn)}, true);
}

int SQL_Fetch_CurZk1Loga(LogaRow* r) {
  *r = LogaRow();
  return dbCursorFetch(&g_curZk1Loga, "SQL_Fetch_CurZk1Loga", LogaCols(r), true);
}

int SQL_Close_CurZk1Loga() { return dbCursorClose(&g_curZk1Loga); }

// The run's difference records of period records, with the earlier billing.
int SQL_Open_CurZtrRR(int32_t abr, int16_t lfn) {
  return dbCursorOpen(
      &g_curZtrRR, "SQL_Open_CurZtrRR",
      [](const Dialect& d) {
        return "SELECT " + Zk1Columns(d) + ", Zk1Rrn FROM " + d.tbl("Zta331Zk1") +
               " WHERE Zk1Abr = ? AND Zk1Lfn = ? AND (Zk1Tge <> 0 OR Zk1Std <> 0) AND "
               "Zk1Stz = 'ZR' AND Zk1Rre = 2 ORDER BY Zk1Pnr, Zk1Stz, Zk1Bdt, Zk1Zkt, Zk1Lna, "
               "Zk1Lgr, Zk1Kst, Zk1Ktr, Zk1Von, Zk1Bis";
      },
      {PLong(abr), PShort(lfn)}, true);
}

int SQL_Fetch_CurZtrRR(LogaRow* r) {
  *r = LogaRow();
  DbCols cols = LogaCols(r);
  cols.push_back(CLong(&r->rrn));
  return dbCursorFetch(&g_curZtrRR, "SQL_Fetch_CurZtrRR", cols, true);
}

int SQL_Close_CurZtrRR() { return dbCursorClose(&g_curZtrRR); }

// The difference images of the run key and billing, delete before insert
// image of a record, in a full order.
int SQL_Open_CurZk5(const std::string& key, int32_t abr) {
  return dbCursorOpen(
      &g_curZk5, "SQL_Open_CurZk5",
      [](const Dialect& d) {
        return "SELECT Zk5Stz, " + d.date102("Zk5Bdt") +
               ", Zk5Pnr, Zk5Zkt, Zk5Lna, Zk5Kst, Zk5Ktr, Zk5Krt, Zk5Std, Zk5Tge, " +
               d.date102("Zk5Von") + ", " + d.date102("Zk5Bis") + ", Zk5Sts, Zk5Upn, Zk5Rre FROM " +
               d.tbl("Zta331Zk5") +
               " WHERE Zk5Key = ? AND Zk5Abr = ? ORDER BY Zk5Pnr, Zk5Stz, Zk5Bdt, Zk5Rre DESC, "
               "Zk5Zkt, Zk5Lna, Zk5Lgr, Zk5Kst, Zk5Ktr, Zk5Krt, Zk5Von, Zk5Bis, Zk5Sts, "
               "Zk5Upn, Zk5Inf, Zk5Std, Zk5Tge, Zk5Su1";
      },
      {PText(key), PLong(abr)}, true);
}

int SQL_Fetch_CurZk5(LogaRow* r) {
  *r = LogaRow();
  DbCols cols = LogaCols(r);
  cols.push_back(CShort(&r->rre));
  return dbCursorFetch(&g_curZk5, "SQL_Fetch_CurZk5", cols, true);
}

int SQL_Close_CurZk5() { return dbCursorClose(&g_curZk5); }

// The person's summary row of the billing (not a retro one).
struct Zk2Loga {
  double stt = 0, ant = 0, zes = 0;
};

int SQL_GetZk2Loga(int32_t abr, const std::string& pnr, Zk2Loga* out) {
  return dbSelectOne(
      "SQL_GetZk2Loga",
      [](const Dialect& d) {
        return "SELECT Zk2Stt, Zk2Ant, Zk2Zes FROM " + d.tbl("Zta331Zk2") +
               " WHERE Zk2Abr = ? AND Zk2Pnr = ? AND Zk2Rre < 2 ORDER BY Zk2Rre, Zk2Bdt";
      },
      {PLong(abr), PText(pnr)}, {CDouble(&out->stt), CDouble(&out->ant), CDouble(&out->zes)}, true);
}

// Switches of a record type of the payroll program: calendar days and
// monthly maximum exported.
int SQL_GetLg1(const std::string& lgp, const std::string& stz, int16_t* stt, int16_t* zes) {
  return dbSelectOne(
      "SQL_GetLg1",
      [](const Dialect& d) {
        return "SELECT Lg1Stt, Lg1Zes FROM " + d.tbl("Zta170Lg1") +
               " WHERE Lg1Num = ? AND Lg1Stz = ?";
      },
      {PText(lgp), PText(stz)}, {CShort(stt), CShort(zes)}, true);
}

// ---- Cost assignment -------------------------------------------------------------

// The cost centre and hours of a B6 row or image after its mapping line:
// only a line found may withhold the cost centre (" "), cut it to 10
// characters and scale the hours by its factor. A missing line changes
// nothing; a failed lookup stops the run.
void ApplyAttributes(const Billing& billing, const LogaRow& r, std::string* kst, double* hours) {
  Lu1Attr attr;  // the switches cleared
  int rc = LookupMappingLine(billing, r.stz, r.zkt, r.lna, r.bdt, &attr, false);
  *kst = r.kst;
  if (rc != DB_OK) return;
  *kst = attr.kst == 0 ? " " : Cut("Kostenstelle", r.kst, 10);
  if (attr.mog != 0) *hours *= attr.mog;
}

// ---- Zta333B06 / Zta333B05 -------------------------------------------------------

// One row of hours; the same columns in both tables.
struct HoursRow {
  std::string fir, pnr, bln;
  int32_t month = 0;
  int16_t day = 0;
  std::string kst, lna;
  double hours = 0;
};

// Insert and add of a B06 (prefix "B06") or B05 row. The add matches the
// payroll month as well: the line numbers restart in every billing, so
// line 1 of another month (rows left by an earlier billing with AkrSsl 0)
// must not take this row's hours. Where the table's key has no month, the
// insert meets that row, the add matches nothing and the run stops.
void WriteHoursRow(const char* prefix, const HoursRow& h, const std::string& logPnr) {
  const std::string p = prefix;
  const std::string table = "Zta333" + p;
  const bool b05 = p == "B05";
  const double bzt = Six(h.hours);
  LogaStatement ins{
      {b05 ? "SQL_Zta333B05_Insert" : "SQL_Zta333B06_Insert",
       [=](const Dialect& d) {
         return "INSERT INTO " + d.tbl(table.c_str()) + " (" + p + "Art, " + p + "Fir, " + p +
                "Pnr, " + p + "Bln, " + p + "Bdt, " + p + "Ltt, " + p + "Aks, " + p + "Bks, " + p +
                "Lna, " + p + "Lbt, " + p + "Bzt) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?)";
       },
       {PText(b05 ? "B5" : "B6"), PText(h.fir), PText(h.pnr), PText(h.bln), PLong(h.month),
        PShort(h.day), PText(h.kst), PText(h.kst), PText(h.lna), PDouble(bzt)}},
      b05 ? DbWrite::LoggedButDuplicate : DbWrite::Silent};
  LogaStatement upd{
      {b05 ? "SQL_Zta333B05_Update" : "SQLZta333B06Update",
       [=](const Dialect& d) {
         return "UPDATE " + d.tbl(table.c_str()) + " SET " + p + "Bzt = " + p + "Bzt + ? WHERE " +
                p + "Art = ? AND " + p + "Fir = ? AND " + p + "Pnr = ? AND " + p + "Bln = ? AND " +
                p + "Bdt = ?";
       },
       {PDouble(bzt), PText(b05 ? "B5" : "B6"), PText(h.fir), PText(h.pnr), PText(h.bln),
        PLong(h.month)}},
      DbWrite::Logged};
  if (b05)
    WriteStaging(ins, upd, logPnr, "Zta333B05-InsertFehler, Pnr: %s, Sqlfhl: %d",
                 "Zta333B05-UpdateFehler, Pnr: %s, Sqlfhl: %d");
  else
    WriteStaging(ins, upd, logPnr, "Zta333B06-InsertFehler, Pnr: %s, Sqlfhl: %d",
                 "Zta333B06-UpdateFehler, Pnr: %s, Sqlfhl: %d");
}

// Line numbers of B6 (B5) rows: 1 for a person's first row, then upward.
class LineCounter {
 public:
  std::string Next(const std::string& pnr) {
    n_ = pnr == pnr_ ? n_ + 1 : 1;
    pnr_ = pnr;
    return std::to_string(n_);
  }

 private:
  std::string pnr_;
  int n_ = 0;
};

HoursRow MakeHoursRow(const Billing& billing, const LogaRun& run, const LogaRow& r, double hours) {
  HoursRow h;
  h.fir = run.firm;
  h.pnr = PersonKey(r.pnr, r.upn);
  h.month = PayrollMonth(r.bdt, run.lug.mon);
  h.day = PayrollDay(r.bdt, h.month, run.lug);
  h.lna = Cut("Lohnart", r.lna, 3);
  h.hours = hours;
  ApplyAttributes(billing, r, &h.kst, &h.hours);
  return h;
}

// ---- Zta333B01 -------------------------------------------------------------------

// The month values one B1/SS row contributes to its person's B01 row.
struct MonthValues {
  int32_t month = 0;
  int16_t day = 0;
  int16_t arb = 0;
  double sol = 0;
  std::string stg;
  double anw = 0;
  double url = 0, krk = 0, ftg = 0, soz = 0, ent = 0, unt = 0;  // days
  double urs = 0, krs = 0, fts = 0, ens = 0, uns = 0;           // hours
  double std = 0;
};

// The person's values kept over their B1/SS rows.
struct PersonValues {
  std::string pnr;  // person of the previous B1/SS row
  int32_t month = 0;  // payroll month of the person's first row: B01Bdt
  Zk2Loga zk2;
  double anw = 0;  // presence days, once a row of kind 102 was seen
};

// By kind: 101 whole days, 102 presence days, 105..110 days, 1..10 hours;
// any other kind contributes zeros.
void TakeKind(const LogaRow& r, double hours, PersonValues* pv, MonthValues* v) {
  double days = r.tge * 0.1;
  switch (r.sts) {
    case 101:
      v->arb = static_cast<int16_t>(r.tge / 10);
      break;
    case 102:
      pv->anw = pv->zk2.ant * 0.1;
      break;
    case 105:
      v->url = days;
      break;
    case 108:
      v->krk = days;
      break;
    case 106:
      v->ftg = days;
      break;
    case 107:
      v->soz = days;
      break;
    case 109:
      v->ent = days;
      break;
    case 110:
      v->unt = days;
      break;
    case 1:
      v->sol = hours;
      break;
    case 5:
      v->urs = hours;
      break;
    case 8:
      v->krs = hours;
      break;
    case 6:
      v->fts = hours;
      break;
    case 9:
      v->ens = hours;
      break;
    case 10:
      v->uns = hours;
      break;
    default:
      break;
  }
}

// The person's row carries the payroll month of their first row; the add
// matches it, so that a row left by another month is never added to (where
// the table's key has no month, the run stops there).
void WriteMonthRow(const LogaRun& run, const LogaRow& r, const MonthValues& v,
                   int32_t firstMonth) {
  const std::string pnr = PersonKey(r.pnr, r.upn);
  DbParams values = {PShort(v.arb),       PDouble(Six(v.sol)), PDouble(Six(v.url)),
                     PDouble(Six(v.krk)), PDouble(Six(v.ftg)), PDouble(Six(v.soz)),
                     PDouble(Six(v.ent)), PDouble(Six(v.unt)), PDouble(Six(v.urs)),
                     PDouble(Six(v.krs)), PDouble(Six(v.fts)), PDouble(Six(v.ens)),
                     PDouble(Six(v.uns))};
  DbParams ins = {PText("B1"),   PText(run.firm), PText(pnr),          PLong(firstMonth),
                  PShort(v.day), PText(v.stg),    PDouble(Six(v.anw)), PDouble(Six(v.std))};
  ins.insert(ins.end(), values.begin(), values.end());
  DbParams upd = values;
  upd.insert(upd.end(), {PText(v.stg), PDouble(Six(v.anw)), PDouble(Six(v.std)), PText("B1"),
                         PText(run.firm), PText(pnr), PLong(firstMonth)});
  LogaStatement insert{
      {"SQL_Zta333B01_Insert",
       [](const Dialect& d) {
         return "INSERT INTO " + d.tbl("Zta333B01") +
                " (B01Art, B01Fir, B01Pnr, B01Fln, B01Bdt, B01Ltt, B01Stg, B01Anw, B01Std, "
                "B01Sos, B01Sez, B01Aun, B01Arb, B01Sol, B01Url, B01Krk, B01Ftg, B01Soz, "
                "B01Ent, B01Unt, B01Urs, B01Krs, B01Fts, B01Ens, B01Uns) VALUES (?, ?, ?, 0, "
                "?, ?, ?, ?, ?, 0, 0, 0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
       },
       ins},
      DbWrite::Silent};
  LogaStatement update{
      {"SQL_Zta333B01_Update",
       [](const Dialect& d) {
         return "UPDATE " + d.tbl("Zta333B01") +
                " SET B01Arb = B01Arb + ?, B01Sol = B01Sol + ?, B01Url = B01Url + ?, "
                "B01Krk = B01Krk + ?, B01Ftg = B01Ftg + ?, B01Soz = B01Soz + ?, "
                "B01Ent = B01Ent + ?, B01Unt = B01Unt + ?, B01Urs = B01Urs + ?, "
                "B01Krs = B01Krs + ?, B01Fts = B01Fts + ?, B01Ens = B01Ens + ?, "
                "B01Uns = B01Uns + ?, B01Stg = ?, B01Anw = ?, B01Std = ? "
                "WHERE B01Art = ? AND B01Fir = ? AND B01Pnr = ? AND B01Bdt = ?";
       },
       upd},
      DbWrite::Silent};
  WriteStaging(insert, update, r.pnr, "Zta333B01-InsertFehler, Pnr: %s, Sqlfhl: %d",
               "Zta333B01-UpdateFehler, Pnr: %s, Sqlfhl: %d");
}

// A B1/SS row: its kind's value, and the person's calendar days, presence
// days and monthly maximum as the record type exports them.
void MonthRow(const Billing& billing, const LogaRun& run, const LogaRow& r, PersonValues* pv) {
  if (r.pnr != pv->pnr) {
    pv->pnr = r.pnr;
    pv->anw = 0;
    pv->month = 0;
    // A person without summary row has none of its values, not those of
    // the person before.
    pv->zk2 = Zk2Loga();
    int rc = SQL_GetZk2Loga(billing.abrNum, r.pnr, &pv->zk2);
    if (rc == DB_FAIL) AbortRun(60);
  }
  MonthValues v;
  v.month = PayrollMonth(r.bdt, run.lug.mon);
  v.day = PayrollDay(r.bdt, v.month, run.lug);
  if (pv->month == 0) pv->month = v.month;
  TakeKind(r, Hours(r.std), pv, &v);
  v.anw = pv->anw;

  int16_t stt = 0, zes = 0;
  int rc = SQL_GetLg1(run.lug.lgp, r.stz, &stt, &zes);
  StopIfFailed(rc, "Zta170Lg1-SelectFehler,Lgp: %s, Stz: %s, Sqlfhl: %d", run.lug.lgp.c_str(),
               r.stz.c_str(), rc);
  if (rc != DB_OK) stt = zes = 0;
  v.stg = stt == 0 ? " " : std::to_string(static_cast<int32_t>(pv->zk2.stt));
  v.std = zes == 0 ? 0 : pv->zk2.zes;
  WriteMonthRow(run, r, v, pv->month);
}

// ---- Steps -----------------------------------------------------------------------

// The interface header once more, the previous billing and the firm code.
void Prepare(const Billing& billing, LogaRun* run) {
  run->lug = billing.lug;
  int rc = SQL_GetLug(billing.circle, &run->lug);
  StopIfFailed(rc, "Zta171Lug-Lesenfehler: %d", rc);

  SQL_Open_CurPrevAbr(billing.circle, billing.abrNum);
  std::string circle;
  rc = SQL_Fetch_CurPrevAbr(&circle, &run->prevAbr);
  SQL_Close_CurPrevAbr();
  StopIfFailed(rc, "AbrNummmer des Vormonats kann nicht ermittelt werden! Error: %d", rc);
  if (rc != DB_OK) run->prevAbr = 0;
  run->firm = Cut("Firma", run->lug.fir.empty() ? billing.circle : run->lug.fir, 2);
}

// The carry-over rows of the previous billing: "0" on the 1st of this
// month for the absences that ran to the end of the previous one.
void CarriedMonthStarts(const LogaRun& run) {
  if (run.prevAbr == 0) return;
  SQL_Open_CurZk4Ekz(run.prevAbr);
  Zk1Row c;
  int rc;
  while ((rc = SQL_Fetch_CurZk4Ekz(&c)) == DB_OK) {
    CalendarWrite w;
    w.start = DayOf(c.von);
    if (w.start == 0) continue;
    w.fir = run.firm;
    w.pnr = PersonKey(c.pnr, c.upn);
    w.month = PayrollMonth(c.bdt, run.lug.mon);
    w.code = Cut("Lohnart", c.lna, 3);
    WriteCalendar(w, c.pnr, "Zta333Bzr-InsertFehler (3), Pnr: %s, Err: %d",
                  "Zta333Bzr-UpdateFehler (3), Pnr: %s  Fehler: %d");
  }
  SQL_Close_CurZk4Ekz();
  if (rc != DB_NO_ROW) {
    LogF("Abbruch Lesen aus Zk4 (1), Fehler: %d", rc);
    AbortRun(60);
  }
}

// A period record of the billing: its calendar row, and the carry-over row
// when it runs to the period end.
void AbsenceRow(const Billing& billing, const LogaRun& run, const LogaRow& r) {
  const std::string key = PersonKey(r.pnr, r.upn);
  bool toPeriodEnd = r.bis == billing.bis;
  if (toPeriodEnd) WriteCarryOver(billing, r, key);
  CalendarWrite w;
  w.fir = run.firm;
  w.pnr = key;
  w.month = PayrollMonth(r.bdt, run.lug.mon);
  w.start = DayOf(r.von);
  w.end = toPeriodEnd || DayOf(r.bis) == 0 ? 0 : DayOf(r.bis) + 1;
  w.code = Cut("Lohnart", r.lna, 3);
  if (w.start == 0 && w.end == 0) return;
  WriteAbsence(run, w, r.pnr, "Zta333Bzr-InsertFehler, Pnr: %s, Err: %d",
               "Zta333Bzr-UpdateFehler, Pnr: %s  Fehler: %d");
}

// The run's transfer records: calendar, month values and hours.
void TransferRecords(const Billing& billing, const LogaRun& run) {
  SQL_Open_CurZk1Loga(billing.abrNum, billing.lfn);
  LogaRow r;
  PersonValues person;
  LineCounter lines;
  int rc;
  while ((rc = SQL_Fetch_CurZk1Loga(&r)) == DB_OK) {
    if (IsType(r.stz, "ZR")) {
      AbsenceRow(billing, run, r);
    } else if (IsType(r.stz, "B1") || IsType(r.stz, "SS")) {
      // Their month values come from the row's own minutes and tenths; the
      // mapping line has nothing to change in them.
      MonthRow(billing, run, r, &person);
    } else if (IsType(r.stz, "B6") || IsType(r.stz, "LS")) {
      HoursRow h = MakeHoursRow(billing, run, r, Hours(r.std));
      h.bln = lines.Next(r.pnr);
      WriteHoursRow("B06", h, r.pnr);
    }
  }
  SQL_Close_CurZk1Loga();
  if (rc == DB_FAIL) AbortRun(60);
}

// "0" on the 1st of the month after month for the day back of an absence
// that ran to the end of its month, unless that day already carries a code
// (an absence continuing on the 1st).
void DayBackNextMonth(const LogaRun& run, const std::string& key, const std::string& logPnr,
                      int32_t month) {
  CalendarWrite w;
  w.fir = run.firm;
  w.pnr = key;
  w.month = AddMonthsYyyymm(month, 1);
  std::string t01;
  int rc = SQL_GetFirstDay(w.fir, w.pnr, w.month, &t01);
  if (rc != DB_OK && rc != DB_NO_ROW) {
    LogF("Fehler Lesen Zta333Bzr (1): %d", rc);
    AbortRun(60);
  }
  if (rc == DB_OK && !t01.empty()) return;
  w.start = 1;
  w.code = "0";
  WriteCalendar(w, logPnr, "Zta333Bzr-InsertFehler (3), Pnr: %s, Err: %d",
                "Zta333Bzr-UpdateFehler (3), Pnr: %s  Fehler: %d");
}

// A recomputed absence that ran to the end of its period: its day back.
void MonthAfterRecomputed(const LogaRun& run, const Zk1Row& z, int32_t month) {
  DayBackNextMonth(run, PersonKey(z.pnr, z.upn), z.upn, month);
}

// The calendar of an earlier period whose absences changed: its recomputed
// period records (Zta331Zk4), or "0" on its 1st when none is left.
void RecomputedAbsences(const Billing& billing, const LogaRun& run) {
  SQL_Open_CurZtrRR(billing.abrNum, billing.lfn);
  LogaRow r;
  std::string lastPnr;
  int32_t lastRrn = -1;
  int rc;
  while ((rc = SQL_Fetch_CurZtrRR(&r)) == DB_OK) {
    if (r.pnr == lastPnr && r.rrn == lastRrn) continue;
    lastPnr = r.pnr;
    lastRrn = r.rrn;
    std::string von, bis;
    int rd = SQL_GetAbrDates(billing.circle, r.rrn, &von, &bis);
    StopIfFailed(rd, "Fehler Lesen Zta330Abr (8): %d", rd);

    SQL_Open_CurZk4(r.pnr, r.rrn);
    Zk1Row z;
    int count = 0;
    int rz;
    while ((rz = SQL_Fetch_CurZk4(&z)) == DB_OK) {
      count++;
      bool toPeriodEnd = z.bis == bis;
      CalendarWrite w;
      w.fir = run.firm;
      w.pnr = PersonKey(z.pnr, z.upn);
      w.month = PayrollMonth(z.bdt, run.lug.mon);
      w.start = DayOf(z.von);
      // The recomputed month is written anew, so it needs its days back as
      // the billing's own calendar has them.
      w.end = toPeriodEnd || DayOf(z.bis) == 0 ? 0 : DayOf(z.bis) + 1;
      w.code = Cut("Lohnart", z.lna, 3);
      if (w.start != 0)
        WriteAbsence(run, w, z.pnr, "Zta333Bzr-InsertFehler (2), Pnr: %s, Err: %d",
                     "Zta333Bzr-UpdateFehler (2), Pnr: %s  Fehler: %d");
      if (toPeriodEnd) MonthAfterRecomputed(run, z, w.month);
    }
    SQL_Close_CurZk4();
    if (rz != DB_NO_ROW) {
      LogF("Abbruch Lesen aus Zk4 (2), Fehler: %d, Abr: %ld, Pnr: %s", rz, static_cast<long>(r.rrn),
           r.pnr.c_str());
      AbortRun(60);
    }
    if (count == 0) {
      // The recomputed period no longer has an absence of the person.
      CalendarWrite w;
      w.fir = run.firm;
      w.pnr = PersonKey(r.pnr, r.upn);
      w.month = PayrollMonth(r.bdt, run.lug.mon);
      w.start = 1;
      w.code = "0";
      WriteCalendar(w, r.pnr, "Zta333Bzr-InsertFehler (3), Pnr: %s, Err: %d",
                    "Zta333Bzr-UpdateFehler (3), Pnr: %s  Fehler: %d");
    }
  }
  SQL_Close_CurZtrRR();
  if (rc != DB_NO_ROW) {
    LogF("Abbruch Lesen aus Zk1 (2), Fehler: %d", rc);
    AbortRun(60);
  }
}

// The run's difference images of hours as signed B05 rows.
void Images(const Billing& billing, const LogaRun& run) {
  int rc = SQL_Open_CurZk5(billing.timestamp, billing.abrNum);
  StopUnlessOk(rc, "      Fehler Öffnen Tab.Zta331Zk5: %d", rc);
  LogaRow r;
  LineCounter lines;
  while ((rc = SQL_Fetch_CurZk5(&r)) == DB_OK) {
    if (!IsType(r.stz, "B6") && !IsType(r.stz, "LS")) continue;
    double hours = Hours(r.std);
    if (r.rre == kImageDelete) hours = -hours;
    HoursRow h = MakeHoursRow(billing, run, r, hours);
    h.bln = lines.Next(r.pnr);
    WriteHoursRow("B05", h, r.pnr);
  }
  SQL_Close_CurZk5();
  if (rc == DB_FAIL) AbortRun(60);
}

}  // namespace

void ExportLoga400(const Billing& billing) {
  LogExportStart(billing, "\nLoga400 Lohnprogramm fuer Akr: %s mit der Abrnr: %d gestartet");
  if (billing.akrSsl == 1) {
    ClearStagingTable(billing, "Zta333B01", "DeleteFehler ZTA333B01, Sqlfhl: %d");
    ClearStagingTable(billing, "Zta333B06", "DeleteFehler ZTA333B06, Sqlfhl: %d");
    ClearStagingTable(billing, "Zta333B05", "DeleteFehler ZTA333B05, Sqlfhl: %d");
    ClearStagingTable(billing, "Zta333Bzr", "DeleteFehler ZTA333BZR, Sqlfhl: %d");
    int rc = SQL_DeleteZk4Abr(billing.abrNum);
    if (rc != DB_OK && rc != DB_NO_ROW) {
      LogF("DeleteFehler ZTA331ZK4, Sqlfhl: %d", rc);
      AbortRun(60);
    }
  }
  LogaRun run;
  Prepare(billing, &run);
  CarriedMonthStarts(run);
  TransferRecords(billing, run);
  RecomputedAbsences(billing, run);
  // What is left behind is never read again by what this export handed
  // over; a failed clean-up is reported and the export goes on.
  int rc = SQL_DeleteZk4();
  if (rc == DB_FAIL) LogF("DeleteFehler ZTA331ZK4, Sqlfhl: %d", rc);
  Images(billing, run);
  rc = SQL_DeleteZk5(billing.timestamp);
  if (rc != DB_OK && rc != DB_NO_ROW) LogF("DeleteFehler ZTA331ZK5, Sqlfhl: %d", rc);
  LogF("Loga400 Lohnprogramm beendet");
}
