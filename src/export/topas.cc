// TOPAS export: sums the run's transfer records (Zta331Zk1, grouped without
// their cost assignment) into wage values per person, month and wage type
// (record type LS, staging table Zta333Tp1) and absence periods per person
// and wage type (record type SS, Zta333Tp2), and writes them as the
// semicolon files LGD038IM and LGD034IM into the export folder. Reads the
// interface values (Zta171Lug) and the mapping lines' factors (Zta171Lu1);
// marks cancelling difference pairs in Zta331Zk1 (Zk1Sta 8).
//
// While a TOPAS period is still running, the run sequence makes a run an
// interim billing with run number 2 that ends the day before the run. The
// final billing (run number 0) of the same billing number then transfers
// only what run 2 has not: per grouped record it subtracts the run-2 sums,
// leaves out what run 2 transferred in full, and for an absence moves the
// period to the part that run 2 did not cover. This file only reads run
// numbers; it never sets them.
//
// Dates are moved and compared as calendar dates: a month shift keeps the
// day unless the month is shorter (31.12. plus two months is 29.02. in a
// leap year), and a day after 31.03. is 01.04.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "db/config_tables.h"
#include "db/db.h"
#include "export/export_common.h"
#include "tables/billing.h"
#include "base/run_log.h"

namespace {

const char* const kLsFile = "LGD038IM";
const char* const kSsFile = "LGD034IM";
// The location whose wage types 654 and 655 carry minutes instead of a value.
const char* const kGsbLocation = "02272";

DbCursor g_curTopas;
DbCursor g_curTp1;
DbCursor g_curTp2;
DbCursor g_curRun2;

// ---- Calendar dates --------------------------------------------------------------

using Date = CalendarDate;

bool Valid(const Date& t) {
  return t.year > 0 && t.month >= 1 && t.month <= 12 && t.day >= 1 &&
         t.day <= DaysInMonth(t.year, t.month);
}

// Parses the digits at the positions of a 10-character date text.
bool ParseDate(const std::string& s, size_t yPos, size_t mPos, size_t dPos, Date* t) {
  if (s.size() < 10) return false;
  for (size_t p : {yPos, yPos + 1, yPos + 2, yPos + 3, mPos, mPos + 1, dPos, dPos + 1})
    if (s[p] < '0' || s[p] > '9') return false;
  t->year = atoi(s.substr(yPos, 4).c_str());
  t->month = atoi(s.substr(mPos, 2).c_str());
  t->day = atoi(s.substr(dPos, 2).c_str());
  return Valid(*t);
}
bool ParseDmy(const std::string& s, Date* t) { return ParseDate(s, 6, 3, 0, t); }
bool ParseYmd(const std::string& s, Date* t) { return ParseDate(s, 0, 5, 8, t); }

std::string Dmy(const Date& t) {
  char buf[16];
  snprintf(buf, sizeof buf, "%02d.%02d.%04d", t.day, t.month, t.year);
  return buf;
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar, and
// back.
long DayNumber(const Date& t) {
  int y = t.month <= 2 ? t.year - 1 : t.year;
  long era = (y >= 0 ? y : y - 399) / 400;
  long yoe = y - era * 400;
  long doy = (153L * (t.month + (t.month > 2 ? -3 : 9)) + 2) / 5 + t.day - 1;
  long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

Date FromDayNumber(long z) {
  z += 719468;
  long era = (z >= 0 ? z : z - 146096) / 146097;
  long doe = z - era * 146097;
  long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  long mp = (5 * doy + 2) / 153;
  Date t;
  t.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  t.year = static_cast<int>(yoe + era * 400 + (t.month <= 2 ? 1 : 0));
  return t;
}

Date AddDays(const Date& t, long n) { return FromDayNumber(DayNumber(t) + n); }

// ---- Transfer records ------------------------------------------------------------

// One grouped transfer record; texts right-trimmed, dates as the cursor
// delivers them (booking date yyyy.mm.dd, period dd.mm.yyyy).
struct TopasRow {
  std::string stz, bdt, pnr, zkt, lna, lgr;
  int32_t std = 0, tge = 0;
  std::string von, bis;
  int16_t rre = 0;
  std::string upn;
};

// Marks with Zk1Sta 8 the difference records of the billing that a
// difference record of the same transfer record (cost assignment aside)
// exactly cancels: TOPAS receives no cost assignment, so such a reversal
// and re-booking on another cost centre or unit carry nothing.
int SQL_Zta331Zk1_ExcludeTopas(int32_t abr) {
  return dbExecute(
      "SQL_Zta331Zk1_ExcludeTopas",
      [](const Dialect& d) {
        // The outer row is named by its table name, without the schema.
        const std::string t = "Zta331Zk1";
        std::string match;
        for (const char* c : {"Zk1Abr", "Zk1Lfn", "Zk1Zkt", "Zk1Lgr", "Zk1Stz", "Zk1Bdt", "Zk1Pnr",
                              "Zk1Lna", "Zk1Von", "Zk1Bis"})
          match += std::string(" AND b.") + c + " = " + t + "." + c;
        return "UPDATE " + d.tbl("Zta331Zk1") +
               " SET Zk1Sta = 8 WHERE Zk1Abr = ? AND Zk1Rre = 2 AND EXISTS (SELECT 1 FROM " +
               d.tbl("Zta331Zk1") + " b WHERE b.Zk1Rre = 2" + match + " AND b.Zk1Std = -" + t +
               ".Zk1Std AND b.Zk1Tge = -" + t + ".Zk1Tge AND (b.Zk1Kst <> " + t +
               ".Zk1Kst OR b.Zk1Ktr <> " + t + ".Zk1Ktr))";
      },
      {PLong(abr)}, DbWrite::Logged);
}

// Number of run-2 records of the billing. 0, 100, -1.
int SQL_GetTopasRun2Count(int32_t abr, int32_t* count) {
  return dbSelectOne(
      "SQL_GetTopasRun2Count",
      [](const Dialect& d) {
        return "SELECT COUNT(*) FROM " + d.tbl("Zta331Zk1") + " WHERE Zk1Abr = ? AND Zk1Lfn = 2";
      },
      {PLong(abr)}, {CLong(count)}, true);
}

// The run's records grouped without cost assignment, rows marked 8 left
// out, in the order of the whole group key (the first of several rows of
// one staging key decides its kept values, the last its replaced ones).
int SQL_Open_CurTopas(const Billing& billing) {
  return dbCursorOpen(
      &g_curTopas, "SQL_Open_CurTopas",
      [](const Dialect& d) {
        return "SELECT Zk1Stz, " + d.date102("Zk1Bdt") +
               ", Zk1Pnr, Zk1Zkt, Zk1Lna, Zk1Lgr, SUM(Zk1Std), SUM(Zk1Tge), " +
               d.style("Zk1Von", 104) + ", " + d.style("Zk1Bis", 104) + ", Zk1Rre, Zk1Upn FROM " +
               d.tbl("Zta331Zk1") +
               " WHERE Zk1Abr = ? AND Zk1Lfn = ? AND Zk1Sta <> 8 GROUP BY Zk1Stz, Zk1Bdt, "
               "Zk1Pnr, Zk1Zkt, Zk1Lna, Zk1Lgr, Zk1Von, Zk1Bis, Zk1Rre, Zk1Upn ORDER BY Zk1Pnr, "
               "Zk1Stz, Zk1Bdt, Zk1Zkt, Zk1Lna, Zk1Lgr, Zk1Von, Zk1Bis, Zk1Rre, Zk1Upn";
      },
      {PLong(billing.abrNum), PShort(billing.lfn)}, true);
}

int SQL_Fetch_curTopas(TopasRow* r) {
  *r = TopasRow();
  return dbCursorFetch(&g_curTopas, "SQL_Fetch_curTopas",
                       {CText(&r->stz, 5, true), CText(&r->bdt, 10), CText(&r->pnr, 8, true),
                        CText(&r->zkt, 5, true), CText(&r->lna, 20, true), CText(&r->lgr, 5, true),
                        CLong(&r->std), CLong(&r->tge), CText(&r->von, 10), CText(&r->bis, 10),
                        CShort(&r->rre), CText(&r->upn, 8, true)},
                       true);
}

// What run 2 transferred of the row's record for the row's period: of the
// run-2 groups (one per period) of the same record type, booking date,
// person, time account, wage type and trimmed group code, the one with the
// row's own period, else the first whose period overlaps it. A record with
// two absences of one booking date has two run-2 groups; the other one's
// values are no part of this row. 0, 100 (nothing), -1; outputs untouched
// unless 0.
int SQL_Zta331Zk1_GetStdTopas(const Billing& billing, const TopasRow& r, int32_t* std, int32_t* tge,
                              std::string* von, std::string* bis) {
  int rc = dbCursorOpen(
      &g_curRun2, "SQL_Zta331Zk1_GetStdTopas",
      [](const Dialect& d) {
        return "SELECT SUM(Zk1Std), SUM(Zk1Tge), " + d.style("Zk1Von", 104) + ", " +
               d.style("Zk1Bis", 104) + " FROM " + d.tbl("Zta331Zk1") +
               " WHERE Zk1Abr = ? AND Zk1Lfn = 2 AND Zk1Stz = ? AND " + d.date102("Zk1Bdt") +
               " = ? AND Zk1Pnr = ? AND Zk1Zkt = ? AND Zk1Lna = ? AND RTRIM(Zk1Lgr) = ? "
               "GROUP BY Zk1Von, Zk1Bis ORDER BY Zk1Von, Zk1Bis";
      },
      {PLong(billing.abrNum), PText(r.stz), PText(r.bdt), PText(r.pnr), PText(r.zkt), PText(r.lna),
       PText(r.lgr)},
      true);
  if (rc == DB_FAIL) return rc;
  Date rowVon, rowBis;
  const bool dated = ParseDmy(r.von, &rowVon) && ParseDmy(r.bis, &rowBis);
  bool found = false, exact = false;
  int32_t s2 = 0, t2 = 0;
  std::string v2, b2;
  while ((rc = dbCursorFetch(&g_curRun2, "SQL_Zta331Zk1_GetStdTopas",
                             {CLong(&s2), CLong(&t2), CText(&v2, 10), CText(&b2, 10)}, true)) ==
         DB_OK) {
    if (v2 == r.von && b2 == r.bis) {
      exact = true;
    } else {
      Date gv, gb;
      if (found || !dated || !ParseDmy(v2, &gv) || !ParseDmy(b2, &gb)) continue;
      if (DayNumber(gv) > DayNumber(rowBis) || DayNumber(gb) < DayNumber(rowVon)) continue;
    }
    found = true;
    *std = s2;
    *tge = t2;
    *von = v2;
    *bis = b2;
    if (exact) break;
  }
  dbCursorClose(&g_curRun2);
  if (rc == DB_FAIL) return rc;
  return found ? DB_OK : DB_NO_ROW;
}

// ---- Staging ---------------------------------------------------------------------

struct Tp1Row {
  std::string fir, pnr;
  int32_t jmm = 0, jmv = 0;
  std::string lna;
  double bzt = 0, tge = 0, gsb = 0;
  std::string kst, ktr, bdt;
};

struct Tp2Row {
  std::string fir, pnr, von, bis, fgr, fgd;
  double tge = 0, std = 0;
};

// Insert, else add hours, days and minutes to the row of the same firm,
// person, month and wage type.
int SQL_Zta333Tp1_Write(const Tp1Row& s) {
  StagingStatement insert{
      "SQL_Zta333Tp1_Write",
      [](const Dialect& d) {
        return "INSERT INTO " + d.tbl("Zta333Tp1") +
               " (Tp1Fir, Tp1Pnr, Tp1Jmm, Tp1Jmv, Tp1Lna, Tp1Bzt, Tp1Tge, Tp1Fak, Tp1Gbf, "
               "Tp1Stb, Tp1Svb, Tp1Gsb, Tp1Kst, Tp1Ktr, Tp1Bdt) "
               "VALUES (?, ?, ?, ?, ?, ?, ?, 0, 0, 0, 0, ?, ?, ?, ?)";
      },
      {PText(s.fir), PText(s.pnr), PLong(s.jmm), PLong(s.jmv), PText(s.lna), PDouble(s.bzt),
       PDouble(s.tge), PDouble(s.gsb), PText(s.kst), PText(s.ktr), PText(s.bdt)}};
  StagingStatement add{
      "SQL_Zta333Tp1_Write",
      [](const Dialect& d) {
        return "UPDATE " + d.tbl("Zta333Tp1") +
               " SET Tp1Bzt = Tp1Bzt + ?, Tp1Tge = Tp1Tge + ?, Tp1Gsb = Tp1Gsb + ? "
               "WHERE Tp1Fir = ? AND Tp1Pnr = ? AND Tp1Jmm = ? AND Tp1Lna = ?";
      },
      {PDouble(s.bzt), PDouble(s.tge), PDouble(s.gsb), PText(s.fir), PText(s.pnr), PLong(s.jmm),
       PText(s.lna)}};
  return StagingWrite(insert, add, true);
}

// Insert, else set the hours (a row with minutes) or the days (a row
// without) of the period already staged.
int SQL_Zta333Tp2_Write(const Tp2Row& s, bool hours) {
  StagingStatement insert{
      "SQL_Zta333Tp2_Write",
      [](const Dialect& d) {
        return "INSERT INTO " + d.tbl("Zta333Tp2") +
               " (Tp2Fir, Tp2Pnr, Tp2Von, Tp2Bis, Tp2Fgr, Tp2Fgd, Tp2Tge, Tp2Std) "
               "VALUES (?, ?, ?, ?, ?, ?, ?, ?)";
      },
      {PText(s.fir), PText(s.pnr), PText(s.von), PText(s.bis), PText(s.fgr), PText(s.fgd),
       PDouble(s.tge), PDouble(s.std)}};
  StagingStatement set{
      "SQL_Zta333Tp2_Write",
      [hours](const Dialect& d) {
        return "UPDATE " + d.tbl("Zta333Tp2") + (hours ? " SET Tp2Std = ?" : " SET Tp2Tge = ?") +
               " WHERE Tp2Fir = ? AND Tp2Pnr = ? AND Tp2Fgr = ? AND Tp2Fgd = ? AND Tp2Von = ? "
               "AND Tp2Bis = ?";
      },
      {PDouble(hours ? s.std : s.tge), PText(s.fir), PText(s.pnr), PText(s.fgr), PText(s.fgd),
       PText(s.von), PText(s.bis)}};
  return StagingWrite(insert, set, true);
}

int SQL_Open_ExpTopasTp1() {
  return dbCursorOpen(
      &g_curTp1, "SQL_Open_ExpTopasTp1",
      [](const Dialect& d) {
        return "SELECT Tp1Fir, Tp1Pnr, Tp1Jmm, Tp1Jmv, Tp1Lna, Tp1Bzt, Tp1Tge, Tp1Gsb, Tp1Kst, "
               "Tp1Ktr, Tp1Bdt FROM " +
               d.tbl("Zta333Tp1") + " ORDER BY Tp1Pnr, Tp1Fir, Tp1Jmm, Tp1Lna";
      },
      {}, true);
}

int SQL_Fetch_ExpTopasTp1(Tp1Row* s) {
  *s = Tp1Row();
  return dbCursorFetch(
      &g_curTp1, "SQL_Fetch_ExpTopasTp1",
      {CText(&s->fir, 3, true), CText(&s->pnr, 8, true), CLong(&s->jmm), CLong(&s->jmv),
       CText(&s->lna, 3, true), CDouble(&s->bzt), CDouble(&s->tge), CDouble(&s->gsb),
       CText(&s->kst, 30, true), CText(&s->ktr, 6, true), CText(&s->bdt, 10, true)},
      true);
}

// The file's order (person, days, period start as a date) needs the start
// read as a date, which the engines spell differently; the rows are
// sorted after reading.
int SQL_Open_ExpTopasTp2() {
  return dbCursorOpen(
      &g_curTp2, "SQL_Open_ExpTopasTp2",
      [](const Dialect& d) {
        return "SELECT Tp2Fir, Tp2Pnr, Tp2Von, Tp2Bis, Tp2Fgr, Tp2Fgd, Tp2Tge, Tp2Std FROM " +
               d.tbl("Zta333Tp2");
      },
      {}, true);
}

int SQL_Fetch_ExpTopasTp2(Tp2Row* s) {
  *s = Tp2Row();
  return dbCursorFetch(&g_curTp2, "SQL_Fetch_ExpTopasTp2",
                       {CText(&s->fir, 3, true), CText(&s->pnr, 8, true), CText(&s->von, 10, true),
                        CText(&s->bis, 10, true), CText(&s->fgr, 3, true), CText(&s->fgd, 3, true),
                        CDouble(&s->tge), CDouble(&s->std)},
                       true);
}

// ---- Mapping -------------------------------------------------------------------

// The run's settings every row uses.
struct TopasRun {
  std::string fir;  // firm code, 3 characters at most
  int16_t mon = 0;  // LugMon: months the LS dates move
  bool subtract = false;
};

double Round2(double v) {
  char buf[64];
  snprintf(buf, sizeof buf, "%.2f", v);
  return strtod(buf, nullptr);
}

std::string Cut(const std::string& s, size_t n) { return s.substr(0, std::min(n, s.size())); }

// The month yyyymm of a dd.mm.yyyy date moved by mon months; 0 for a text
// that is no date.
int32_t ShiftedMonth(const std::string& dmy, int mon) {
  Date t;
  if (!ParseDmy(dmy, &t)) return 0;
  Date s = AddMonths(t, mon);
  return s.year * 100 + s.month;
}

// A value beyond TOPAS's limit cannot reach payroll as computed (a cap
// would pay another value, and none is sound for a reversal): the run
// stops with TOPAS's own line.
[[noreturn]] void StopTooBig(const TopasRow& r, double value) {
  char msg[96], text[64];
  snprintf(msg, sizeof msg, "PNR %s: Stundenwert zu groß f.Übergabe", r.upn.c_str());
  snprintf(text, sizeof text, "%.2f", value);
  StopUnfitValue(r.upn, r.lna, "Wert", text, msg);
}

// LS: one wage value per person, month and wage type.
void WriteLs(const Billing& billing, const TopasRun& run, const TopasRow& r) {
  Tp1Row s;
  s.fir = run.fir;
  s.pnr = r.upn;
  s.jmm = s.jmv = ShiftedMonth(r.von, run.mon);
  s.lna = Cut(r.lna, 3);
  NoteFieldValue("Lohnart", r.lna, s.lna);
  Date bdt;
  if (ParseYmd(r.bdt, &bdt)) s.bdt = Dmy(AddMonths(bdt, run.mon));

  // A fresh attribute record per row: a row without its line takes no
  // factor of another line.
  Lu1Attr attr;
  int rc = LookupMappingLine(billing, r.stz, r.zkt, r.lna, r.bdt, &attr, true);

  double value = Round2(r.std != 0 ? r.std / 60.0 : r.tge * 0.1);
  bool special = billing.location == kGsbLocation && (s.lna == "654" || s.lna == "655");
  if (special) {
    value = 0;
    s.gsb = r.std;
  } else {
    if (rc == DB_OK && attr.mog != 0.0) value *= attr.mog;
    // The limit holds for the value that is transferred, factor included.
    if (value >= 10000.0 || value <= -1000.0) StopTooBig(r, value);
  }
  if (r.std != 0)
    s.bzt = value;
  else
    s.tge = value;
  rc = SQL_Zta333Tp1_Write(s);
  StopUnlessOk(rc, "Zta333Tp1 Insert-/UpdateFehler, Sqlfhl: %d", rc);
}

// The part of the row's period that run 2 did not transfer: run 2 covered
// [von2, bis2] of a period [von, bis] with the same booking date. The
// steps run in order, each on the original dates.
void ShiftPeriod(const TopasRow& r, const std::string& von2, const std::string& bis2, Tp2Row* s) {
  Date von, bis, v2, b2;
  if (!ParseDmy(r.von, &von) || !ParseDmy(r.bis, &bis) || !ParseDmy(von2, &v2) ||
      !ParseDmy(bis2, &b2))
    return;
  long nVon = DayNumber(von), nBis = DayNumber(bis), nV2 = DayNumber(v2), nB2 = DayNumber(b2);
  if (nB2 < nBis) s->von = Dmy(AddDays(b2, 1));
  if (nB2 > nBis) {
    s->von = Dmy(AddDays(bis, 1));
    s->bis = bis2;
  }
  if (nV2 > nVon) {
    s->von = r.von;
    s->bis = Dmy(AddDays(v2, -1));
  }
  if (nV2 < nVon) {
    s->von = von2;
    s->bis = Dmy(AddDays(von, -1));
  }
}

// SS: one absence period per person and wage type.
void WriteSs(const TopasRun& run, const TopasRow& r, bool subtracted, const std::string& von2,
             const std::string& bis2) {
  Tp2Row s;
  s.fir = run.fir;
  s.pnr = r.upn;
  s.von = r.von;
  s.bis = r.bis;
  if (subtracted) ShiftPeriod(r, von2, bis2, &s);
  s.fgr = r.lgr.empty() ? "?" : Cut(r.lgr, 3);
  s.fgd = r.lna.empty() ? "?" : Cut(r.lna, 3);
  if (!r.lgr.empty()) NoteFieldValue("Gruppe", r.lgr, s.fgr);
  if (!r.lna.empty()) NoteFieldValue("Lohnart", r.lna, s.fgd);
  bool hours = r.std != 0;
  double value = Round2(hours ? r.std / 60.0 : r.tge * 0.1);
  double limit = hours ? 10000000.0 : 100000.0;
  double negLimit = hours ? 1000000.0 : 100000.0;
  if (value > limit || value < -negLimit) StopTooBig(r, value);
  if (hours)
    s.std = value;
  else
    s.tge = value;
  int rc = SQL_Zta333Tp2_Write(s, hours);
  StopUnlessOk(rc, "Zta333Tp2 Insert-/UpdateFehler, Sqlfhl: %d", rc);
}

// ---- Files ---------------------------------------------------------------------

// value as a whole number; empty for zero (of either sign).
std::string Whole(double value) {
  char buf[64];
  snprintf(buf, sizeof buf, "%.0f", value);
  std::string t = buf;
  return t == "0" || t == "-0" ? std::string() : t;
}

std::string Hundredths(double value) { return Whole(value * 100.0); }

void WriteLsFile() {
  ExportFile file;
  file.Open(kLsFile, "TOPAS-Exportdatei(LS) kann nicht geoeffnet werden !");
  SQL_Open_ExpTopasTp1();
  Tp1Row s;
  int rc, lines = 0;
  while ((rc = SQL_Fetch_ExpTopasTp1(&s)) == DB_OK) {
    file.Printf("%s;%s;%d;%d;%s;%s;%s;;;;%s;;;%s;%s;;%s;;;;;;;;;\n", s.fir.c_str(), s.pnr.c_str(),
                s.jmm, s.jmv, s.lna.c_str(), Hundredths(s.bzt).c_str(), Hundredths(s.tge).c_str(),
                Whole(s.gsb).c_str(), s.kst.c_str(), s.ktr.c_str(), s.bdt.c_str());
    lines++;
  }
  dbCursorClose(&g_curTp1);
  if (rc == DB_FAIL) AbortRun(60);
  file.Close();
  LogF("%d Datensätze in Datei LGD038IM (LS) geschrieben.", lines);
}

// Sort key of an SS line: person, days, period start as a date, then the
// rest of the staging key.
long SortDay(const std::string& dmy) {
  Date t;
  return ParseDmy(dmy, &t) ? DayNumber(t) : 0;
}

void WriteSsFile() {
  ExportFile file;
  file.Open(kSsFile, "TOPAS-Exportdatei(SS) kann nicht geoeffnet werden !");
  std::vector<Tp2Row> rows;
  SQL_Open_ExpTopasTp2();
  Tp2Row s;
  int rc;
  while ((rc = SQL_Fetch_ExpTopasTp2(&s)) == DB_OK) rows.push_back(s);
  dbCursorClose(&g_curTp2);
  if (rc == DB_FAIL) AbortRun(60);
  std::sort(rows.begin(), rows.end(), [](const Tp2Row& a, const Tp2Row& b) {
    return std::make_tuple(a.pnr, a.tge, SortDay(a.von), SortDay(a.bis), a.fir, a.fgr, a.fgd) <
           std::make_tuple(b.pnr, b.tge, SortDay(b.von), SortDay(b.bis), b.fir, b.fgr, b.fgd);
  });
  for (const Tp2Row& r : rows) {
    file.Printf("%s;%s;%s;%s;%s;%s;%s;%s;;;;;;;;;\n", r.fir.c_str(), r.pnr.c_str(), r.von.c_str(),
                r.bis.c_str(), r.fgr.c_str(), r.fgd.c_str(), Hundredths(r.tge).c_str(),
                Hundredths(r.std).c_str());
  }
  file.Close();
  LogF("%d Datensätze in Datei LGD034IM (SS) geschrieben.", static_cast<int>(rows.size()));
}

// ---- Steps ---------------------------------------------------------------------

// Firm code and month shift of the interface; subtraction mode.
TopasRun Prepare(const Billing& billing) {
  TopasRun run;
  std::string lug, fir, akr;
  int rc = SQL_GetLugMonFir(billing.circle, &lug, &run.mon, &fir, &akr);
  StopIfFailed(rc, "Zta171Lug-Lesenfehler: %d", rc);
  fir = RightTrim(fir);
  run.fir = Cut(fir.empty() ? billing.circle : fir, 3);
  NoteFieldValue("Firma", fir.empty() ? billing.circle : fir, run.fir);

  // Without the count the final billing would transfer run 2's values a
  // second time: a failed count stops the run.
  if (billing.lfn == 0) {
    int32_t count = 0;
    rc = SQL_GetTopasRun2Count(billing.abrNum, &count);
    if (rc == DB_FAIL) AbortRun(60);
    run.subtract = rc == DB_OK && count > 0;
  }
  return run;
}

// Exports one grouped row; returns whether it counts as transferred.
bool ExportGroupedRow(const Billing& billing, const TopasRun& run, TopasRow* r) {
  bool subtracted = false;
  std::string von2, bis2;
  if (run.subtract && r->rre != 2) {
    int32_t std2 = 0, tge2 = 0;
    int rc = SQL_Zta331Zk1_GetStdTopas(billing, *r, &std2, &tge2, &von2, &bis2);
    if (rc != DB_OK && rc != DB_NO_ROW) {
      LogF("Fehler SQL_Zta331Zk1_GetStdTopas: %d, Abr: %ld", rc, static_cast<long>(billing.abrNum));
      AbortRun(60);
    }
    if (rc == DB_OK) {
      r->std -= std2;
      r->tge -= tge2;
      subtracted = true;
    }
  }
  if (r->std == 0 && r->tge == 0) return false;
  if (r->stz.compare(0, 2, "LS") == 0) {
    WriteLs(billing, run, *r);
  } else if (r->stz.compare(0, 2, "SS") == 0) {
    WriteSs(run, *r, subtracted, von2, bis2);
  } else {
    // A record kind TOPAS does not take.
    LogF("Satzart nicht unterstützt: %s", r->stz.c_str());
    NoteLeftOut("Sätze einer Satzart, die TOPAS nicht übernimmt",
                r->std != 0 ? r->std / 60.0 : 0.0);
  }
  return true;
}

}  // namespace

void ExportTopas(const Billing& billing) {
  LogExportStart(billing, "\nTOPAS-Lohnexport Akr: %s, Abrnr: %d gestartet");
  for (const char* table : {"Zta333Tp1", "Zta333Tp2"}) {
    ClearStagingTable(billing, table, "DeleteFehler ZTA333Tp?, Sql-Fehler: %d");
  }
  int rc = SQL_Zta331Zk1_ExcludeTopas(billing.abrNum);
  if (rc != DB_OK && rc != DB_NO_ROW) AbortRun(60);
  TopasRun run = Prepare(billing);

  SQL_Open_CurTopas(billing);
  TopasRow r;
  int count = 0;
  while ((rc = SQL_Fetch_curTopas(&r)) == DB_OK)
    if (ExportGroupedRow(billing, run, &r)) count++;
  dbCursorClose(&g_curTopas);
  if (rc == DB_FAIL) AbortRun(60);

  WriteLsFile();
  WriteSsFile();
  LogF("%d Datensätze aus Zta333Zk1 übergeben.", count);
  LogF("TOPAS-Lohnexport beendet");
}
