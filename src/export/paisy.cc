// PAISY export: turns the run's transfer records (Zta331Zk1) into the
// three PAISY record kinds, summed per key in the staging tables
// Zta333Ps1 (P1 wage values), Zta333Ps3 (P3 absence periods) and Zta333Ps4
// (P4 day statistics), then writes PaisyP1.txt, PaisyP3.txt and
// PaisyP4.txt into the export folder from the whole tables (and removes
// the old copies of the old transfer folder).
//
// Reads besides: the interface header (Zta171Lug) for the firm code, the
// circle's retro setting (O1001AbrKreis), the record types (Zta170Lg1),
// the mapping lines (Zta171Lu1), the person summaries (Zta331Zk2), the
// periods (Zta330Abr), and for the P3 periods the day records (Zta320Tgb),
// the bookings (Zta331Zkb) and the P3 periods kept in Zta331Zk5 (image
// kind 2), which it also writes so that a later reversal finds them.
//
// Units: P1 hours and amounts (minutes / 60); P4 days in days and kind-3 values
// in minutes. Texts are never summed: an add keeps or sets them.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "db/config_tables.h"
#include "db/db.h"
#include "export/export_common.h"
#include "tables/billing.h"
#include "base/run_log.h"

namespace {

const char* const kLocationWithoutP3 = "37708";
// Empty P3 dates are kept in Zta331Zk5 as this date; it is read back as empty.
const char* const kNoDate = "1900.01.01";
const char* const kNoDate12 = "000101";

// One transfer record as the PAISY cursor delivers it; texts as read,
// dates as yyyy.mm.dd.
struct PaisyRow {
  std::string stz, bdt, pnr, zkt, lna, lgr, kst, ktr;
  int32_t std = 0, tge = 0;
  std::string von, bis;
  int16_t sts = 0, rre = 0;
  std::string upn;
  int32_t rrn = 0;
};

// Switches of a record type (Zta170Lg1).
struct Lg1Switches {
  int16_t stt = 0, svt = 0, zes = 0, p4a = 0;
};

// Values of one record, derived once.
struct Derived {
  std::string prs;    // person code: first 6 characters of Zk1Upn
  int16_t abn = 1;    // retro number
  int32_t abd = 0;    // billing month mmyy as number
  int16_t day = 0;    // 0 = not dated by day
  int32_t lhn = 0;    // wage type number
  std::string lnaP3;  // first 3 characters of the wage type
  std::string lhg;    // group: first 5 characters of Zk1Lgr
  std::string kst;    // first 6 characters of the cost centre
  double hours = 0.0;
  double amount = 0.0;
};

// One P4 row's values.
struct P4Values {
  double bta = 0.0, bas = 0.0, ana = 0.0, kra = 0.0;
  std::string sta, sva;
};

// What the export knows for the whole run and for the current person.
struct PaisyState {
  std::string firm;  // 2 characters
  int32_t akrRrm = 0;
  bool noP3 = false;  // location without P3 records
  std::string lastPnr;
  bool p4Allowed = true;
  std::string stt, svt;  // the person's calendar and service days as text
  double ant = 0.0;      // the person's presence days
  bool sttEmptied = false, svtEmptied = false;
};

PaisyState g_ps;

DbCursor g_curPaisy;
DbCursor g_curPaisyFile;

std::string First(const std::string& s, size_t n) { return s.substr(0, n); }

// ddmmyy of a yyyy.mm.dd text; empty stays empty.
std::string Ddmmyy(const std::string& date102) {
  if (date102.size() < 10) return "";
  return date102.substr(8, 2) + date102.substr(5, 2) + date102.substr(2, 2);
}

// yyyy.mm.dd of a ddmmyy text; empty stays empty.
std::string FromDdmmyy(const std::string& d) {
  if (d.size() < 6) return "";
  return "20" + d.substr(4, 2) + "." + d.substr(2, 2) + "." + d.substr(0, 2);
}

// ddmmyy of a yymmdd text; the stored "no date" becomes empty.
std::string DdmmyyOf12(const std::string& yymmdd) {
  if (yymmdd.size() < 6 || yymmdd == kNoDate12) return "";
  return yymmdd.substr(4, 2) + yymmdd.substr(2, 2) + yymmdd.substr(0, 2);
}

// Whole days of a summary value as decimal text (fraction cut off).
std::string DaysText(double days) { return std::to_string(static_cast<long>(days)); }

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// A P4 value: its shortest decimal text (two decimals at most).
std::string ValueText(double v) {
  char buf[64];
  snprintf(buf, sizeof buf, "%.2f", std::round(v * 100) / 100);
  std::string s = buf;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  if (s == "-0") s = "0";
  return s;
}

// ---- Values derived per run and per record --------------------------------------

// LugFir, else LugAkr, else the circle; a leading "_" becomes a blank.
void ReadFirmCode(const Billing& billing) {
  std::string lug, fir, akr;
  int16_t mon = 0;
  int rc = SQL_GetLugMonFir(billing.circle, &lug, &mon, &fir, &akr);
  if (rc == DB_FAIL) {
    LogF("Zta171Lug-Lesenfehler: %d", rc);
    AbortRun(60);
  }
  std::string firm = !fir.empty() ? fir : !akr.empty() ? akr : billing.circle;
  if (!firm.empty() && firm[0] == '_') firm[0] = ' ';
  g_ps.firm = First(firm, 2);
  NoteFieldValue("Firma", firm, g_ps.firm);
}

// Days of a month by a two-digit year, as PAISY counts them: every year
// divisible by four is a leap year (unlike DaysInMonth, which knows 2100).
int DaysOfMonth(int month, int yy) {
  if (month == 2) return yy % 4 == 0 ? 29 : 28;
  if (month == 4 || month == 6 || month == 9 || month == 11) return 30;
  return 31;
}

// Billing month (mmyy) and day of a booking date, moved by LugMon months.
// A day above 28 becomes the last day of the billing month, by PAISY's
// two-digit year.
void BillingMonth(const Billing& billing, const std::string& bdt, int32_t* abd, int16_t* day) {
  CalendarDate date = DateOf(bdt);
  int shifted = date.month + billing.lug.mon;
  if (shifted > 12) LogF("Zta331Zk1-Datum+12: %s", bdt.c_str());
  if (shifted < 1) LogF("Zta331Zk1-Datum-1: %s", bdt.c_str());
  CalendarDate month = AddMonths(date, billing.lug.mon);
  *abd = month.month * 100 + month.year % 100;
  int dd = date.day;
  if (billing.lug.dtm == 3) dd = 0;
  if (dd > 28 && billing.lug.mon != 0) dd = DaysOfMonth(month.month, month.year % 100);
  *day = static_cast<int16_t>(dd);
}

Derived Derive(const Billing& billing, const PaisyRow& r, const Lu1Attr& attr) {
  Derived v;
  v.prs = First(r.upn, 6);
  v.abn = r.rre == 0 ? 1 : r.rre;
  BillingMonth(billing, r.bdt, &v.abd, &v.day);
  v.lhn = static_cast<int32_t>(strtol(r.lna.c_str(), nullptr, 10));
  v.lnaP3 = First(r.lna, 3);
  v.lhg = First(r.lgr, 5);
  v.kst = First(r.kst, 6);
  if (attr.bau == 1) {
    v.amount = r.std * 0.016666666666666666;
  } else if (r.std != 0) {
    v.hours = r.std / 60.0;
  } else {
    v.hours = r.tge * 0.1;
  }
  return v;
}

// ---- Reads -------------------------------------------------------------------------

// The run's transfer records, person by person; the full identity orders
// ties, so the P3 end date that an add keeps is the same on every engine.
int SQL_Open_CurPaisy(const Billing& billing) {
  return dbCursorOpen(
      &g_curPaisy, "SQL_Open_CurPaisy",
      [](const Dialect& d) {
        return "SELECT Zk1Stz, " + d.date102("Zk1Bdt") +
               ", Zk1Pnr, Zk1Zkt, Zk1Lna, Zk1Lgr, Zk1Kst, Zk1Ktr, Zk1Std, Zk1Tge, " +
               d.date102("Zk1Von") + ", " + d.date102("Zk1Bis") +
               ", Zk1Sts, Zk1Rre, Zk1Upn, Zk1Rrn FROM " + d.tbl("Zta331Zk1") +
               " WHERE Zk1Abr = ? AND Zk1Lfn = ? ORDER BY Zk1Pnr, Zk1Stz, Zk1Bdt, Zk1Zkt, "
               "Zk1Lna, Zk1Lgr, Zk1Kst, Zk1Ktr, Zk1Von, Zk1Bis";
      },
      {PLong(billing.abrNum), PShort(billing.lfn)}, true);
}

int SQL_Fetch_CurPaisy(PaisyRow* r) {
  *r = PaisyRow();
  return dbCursorFetch(
      &g_curPaisy, "SQL_Fetch_CurPaisy",
      {CText(&r->stz, 5), CText(&r->bdt, 10), CText(&r->pnr, 8), CText(&r->zkt, 5),
       CText(&r->lna, 20), CText(&r->lgr, 5), CText(&r->kst, 30), CText(&r->ktr, 6), CLong(&r->std),
       CLong(&r->tge), CText(&r->von, 10), CText(&r->bis, 10), CShort(&r->sts), CShort(&r->rre),
       CText(&r->upn, 8), CLong(&r->rrn)},
      true);
}

int SQL_Close_CurPaisy() { return dbCursorClose(&g_curPaisy); }

int SQL_GetLg1(const Billing& billing, const std::string& stz, Lg1Switches* s) {
  std::string found;
  return dbSelectOne(
      "SQL_GetLg1",
      [](const Dialect& d) {
        return "SELECT Lg1Stz, Lg1Stt, Lg1Svt, Lg1Zes, Lg1P4A FROM " + d.tbl("Zta170Lg1") +
               " WHERE Lg1Num = ? AND Lg1Stz = ?";
      },
      {PText(billing.lug.lgp), PText(stz)},
      {CText(&found, 5), CShort(&s->stt), CShort(&s->svt), CShort(&s->zes), CShort(&s->p4a)});
}

// Calendar days, service days and presence days of the person's summary
// row of the billing (not a retro row).
int SQL_GetPersonSummary(const Billing& billing, const std::string& pnr, double* stt, double* svt,
                         double* ant) {
  return dbSelectOne(
      "SQL_GetZk2Paisy",
      [](const Dialect& d) {
        return "SELECT Zk2Stt, Zk2Svt, Zk2Ant FROM " + d.tbl("Zta331Zk2") +
               " WHERE Zk2Abr = ? AND Zk2Pnr = ? AND Zk2Rre < 2 ORDER BY Zk2Bdt, Zk2Rre";
      },
      {PLong(billing.abrNum), PText(pnr)}, {CDouble(stt), CDouble(svt), CDouble(ant)}, true);
}

// Whether the billing holds a reversal (a negative retro P3 record of the
// person, account and wage type ending by bis): 0 yes, 100 no.
int SQL_SearchDelete(const Billing& billing, const PaisyRow& r, const std::string& bis) {
  int32_t found = 0;
  return dbSelectOne(
      "SQL_SearchDelete",
      [](const Dialect& d) {
        return "SELECT Zk1Std FROM " + d.tbl("Zta331Zk1") +
               " WHERE Zk1Abr = ? AND Zk1Stz = 'P3' AND Zk1Pnr = ? AND Zk1Zkt = ? AND Zk1Lna = ? "
               "AND Zk1Rre = 2 AND Zk1Std < 0 AND Zk1Bis <= " +
               d.toDate("?");
      },
      {PLong(billing.abrNum), PText(r.pnr), PText(r.zkt), PText(r.lna), PText(bis)},
      {CLong(&found)}, true);
}

// The kept P3 period that a reversal row takes back, as yymmdd texts.
int SQL_GetKeptP3(const PaisyRow& r, const Derived& v, std::string* von12, std::string* bis12) {
  return dbSelectOne(
      "SQL_GetZk5P3",
      [](const Dialect& d) {
        return "SELECT " + d.style("Zk5Von", 12) + ", " + d.style("Zk5Bis", 12) + " FROM " +
               d.tbl("Zta331Zk5") +
               " WHERE Zk5Stz = 'P3' AND Zk5Ktr = ? AND Zk5Pnr = ? AND Zk5Lna = ? AND Zk5Std = ? "
               "AND (Zk5Von = " +
               d.toDate("?") + " OR Zk5Bis = " + d.toDate("?") +
               ") ORDER BY Zk5Abr DESC, Zk5Von, Zk5Bis";
      },
      {PText(g_ps.firm), PText(v.prs), PText(v.lnaP3), PLong(-r.std), PText(r.von), PText(r.bis)},
      {CText(von12, 6), CText(bis12, 6)}, true);
}

// ---- Staging writes ------------------------------------------------------------------

void WriteP1(const PaisyRow& r, const Derived& v) {
  const bool dated = v.day != 0;
  DbParams ins = {PText(g_ps.firm), PText(v.prs)};
  if (dated) ins.push_back(PShort(v.day));
  for (const DbParam& p : DbParams{PLong(v.abd), PShort(v.abn), PLong(v.lhn), PDouble(v.hours),
                                   PText(v.lhg), PDouble(v.amount), PText(v.kst)})
    ins.push_back(p);
  int rc = dbExecute(
      "SQLZta333Ps1Insert",
      [dated](const Dialect& d) {
        return "INSERT INTO " + d.tbl("Zta333Ps1") +
               " (Ps1Stz, Ps1Frm, Ps1Prs, Ps1Abt, Ps1Abd, Ps1Abn, Ps1Dne, Ps1Lhn, Ps1Ztd, Ps1Lhg, "
               "Ps1Btr, Ps1Kst) VALUES ('P1', ?, ?, " +
               std::string(dated ? "?" : "NULL") + ", ?, ?, '1', ?, ?, ?, ?, ?)";
      },
      ins, DbWrite::LoggedButDuplicate);
  if (rc == DB_OK) return;
  if (rc != DB_DUPLICATE)
    StopUnlessOk(rc, "Zta333PS1-InsertFehler, Pnr: %s, Sqlfhl: %d", r.pnr.c_str(), rc);
  DbParams add = {PDouble(v.hours), PDouble(v.amount), PText(g_ps.firm), PText(v.prs)};
  if (dated) add.push_back(PShort(v.day));
  for (const DbParam& p :
       DbParams{PLong(v.abd), PShort(v.abn), PLong(v.lhn), PText(v.lhg), PText(v.kst)})
    add.push_back(p);
  rc = dbExecute(
      "SQL_Zta333Ps1_Add",
      [dated](const Dialect& d) {
        return "UPDATE " + d.tbl("Zta333Ps1") +
               " SET Ps1Ztd = Ps1Ztd + ?, Ps1Btr = Ps1Btr + ? WHERE Ps1Stz = 'P1' AND Ps1Frm = ? "
               "AND Ps1Prs = ? AND " +
               std::string(dated ? "Ps1Abt = ?" : "Ps1Abt IS NULL") +
               " AND Ps1Abd = ? AND Ps1Abn = ? AND Ps1Lhn = ? AND Ps1Lhg = ? AND Ps1Kst = ?";
      },
      add, DbWrite::Silent);
  StopUnlessOk(rc, "Zta333Ps1-UpdateFehler, Pnr: %s, Sqlfhl: %d", r.pnr.c_str(), rc);
}

// Insert, else add the values. The person step keeps the stored day texts;
// a record-type row sets them to its own.
void WriteP4(const PaisyRow& r, const Derived& v, const P4Values& p, bool personStep) {
  int rc = dbExecute(
      "SQL_Zta333Ps4_Insert",
      [](const Dialect& d) {
        return "INSERT INTO " + d.tbl("Zta333Ps4") +
               " (Ps4Stz, Ps4Frm, Ps4Prs, Ps4Abd, Ps4Abn, Ps4Dne, Ps4F37, Ps4Bta, Ps4St1, Ps4F33, "
               "Ps4Bas, Ps4St2, Ps4F12, Ps4Sta, Ps4St3, Ps4F13, Ps4Sva, Ps4St4, Ps4F14, Ps4Ana, "
               "Ps4St5, Ps4F15, Ps4Kra, Ps4St6, Ps4F22, Ps4Arn, Ps4St7) VALUES ('P4', ?, ?, ?, ?, "
               "'1', '37', ?, '*', '33', ?, '*', '12', ?, '*', '13', ?, '*', '14', ?, '*', '15', "
               "?, "
               "'*', '22', '1', '*')";
      },
      {PText(g_ps.firm), PText(v.prs), PLong(v.abd), PShort(v.abn), PDouble(p.bta), PDouble(p.bas),
       PText(p.sta), PText(p.sva), PDouble(p.ana), PDouble(p.kra)},
      DbWrite::Silent);
  if (rc == DB_OK) return;
  if (rc != DB_DUPLICATE)
    StopUnlessOk(rc, "Zta333Ps4-InsertFehler, Pnr: %s, Sqlfhl: %d", r.pnr.c_str(), rc);
  DbParams add = {PDouble(p.bta), PDouble(p.bas), PDouble(p.ana), PDouble(p.kra)};
  if (!personStep) {
    add.push_back(PText(p.sta));
    add.push_back(PText(p.sva));
  }
  for (const DbParam& k : DbParams{PText(g_ps.firm), PText(v.prs), PLong(v.abd), PShort(v.abn)})
    add.push_back(k);
  rc = dbExecute(
      personStep ? "SQL_Zta333Ps4_AddPerson" : "SQL_Zta333Ps4_Add",
      [personStep](const Dialect& d) {
        return "UPDATE " + d.tbl("Zta333Ps4") +
               " SET Ps4Bta = Ps4Bta + ?, Ps4Bas = Ps4Bas + ?, Ps4Ana = Ps4Ana + ?, "
               "Ps4Kra = Ps4Kra + ?" +
               std::string(personStep ? "" : ", Ps4Sta = ?, Ps4Sva = ?") +
               " WHERE Ps4Stz = 'P4' AND Ps4Frm = ? AND Ps4Prs = ? AND Ps4Abd = ? AND Ps4Abn = ?";
      },
      add, DbWrite::Silent);
  StopUnlessOk(rc, "Zta333Ps4-UpdateFehler, Pnr: %s, Sqlfhl: %d", r.pnr.c_str(), rc);
}

// The P3 row; on a duplicate a known end becomes the end of the stored row.
// Returns true when the row was inserted.
bool WriteP3(const PaisyRow& r, const Derived& v, const std::string& start, const std::string& end,
             const std::string& zet) {
  int rc = dbExecute(
      "SQL_Zta333Ps3_Insert",
      [](const Dialect& d) {
        return "INSERT INTO " + d.tbl("Zta333Ps3") +
               " (Ps3Stz, Ps3Frm, Ps3Prs, Ps3Bdt, Ps3Abn, Ps3Lna, Ps3Zet, Ps3Edt) VALUES "
               "('P3', ?, ?, ?, '1', ?, ?, ?)";
      },
      {PText(g_ps.firm), PText(v.prs), PText(start), PText(v.lnaP3), PText(zet), PText(end)},
      DbWrite::LoggedButDuplicate);
  if (rc == DB_OK) return true;
  if (rc != DB_DUPLICATE)
    StopUnlessOk(rc, "Zta333Ps3-InsertFehler, Pnr: %s, Err: %d", r.pnr.c_str(), rc);
  if (end.empty()) return false;
  rc = dbExecute(
      "SQL_Zta333Ps3_SetEnd",
      [](const Dialect& d) {
        return "UPDATE " + d.tbl("Zta333Ps3") +
               " SET Ps3Edt = ? WHERE Ps3Stz = 'P3' AND Ps3Frm = ? AND Ps3Prs = ? AND Ps3Bdt = ? "
               "AND Ps3Abn = '1' AND Ps3Lna = ? AND Ps3Zet = ?";
      },
      {PText(end), PText(g_ps.firm), PText(v.prs), PText(start), PText(v.lnaP3), PText(zet)},
      DbWrite::Silent);
  StopUnlessOk(rc, "Zta331Ps3-UpdateFehler, Pnr: %s  Fehler: %d", r.pnr.c_str(), rc);
  return false;
}

// Keeps the P3 period written, so that a later reversal finds it again.
void KeepP3(const Billing& billing, const PaisyRow& r, const Derived& v, const std::string& start,
            const std::string& end) {
  std::string von = start.empty() ? kNoDate : FromDdmmyy(start);
  std::string bis = end.empty() ? kNoDate : FromDdmmyy(end);
  int rc = dbExecute(
      "SQL_Zta331Zk5InsertP3",
      [](const Dialect& d) {
        return "INSERT INTO " + d.tbl("Zta331Zk5") +
               " (Zk5Key, Zk5Abr, Zk5Stz, Zk5Bdt, Zk5Pnr, Zk5Zkt, Zk5Lna, Zk5Lgr, Zk5Kst, Zk5Ktr, "
               "Zk5Krt, Zk5Std, Zk5Von, Zk5Bis, Zk5Rre) VALUES (?, ?, 'P3', " +
               d.toDate("?") + ", ?, '   ', ?, '   ', '   ', ?, '   ', ?, " + d.toDate("?") + ", " +
               d.toDate("?") + ", 2)";
      },
      {PText(billing.timestamp), PLong(billing.abrNum), PText(r.bdt), PText(v.prs), PText(v.lnaP3),
       PText(g_ps.firm), PLong(r.std), PText(von), PText(bis)},
      DbWrite::Logged);
  if (rc != DB_DUPLICATE)
    StopUnlessOk(rc, "Zta331Zk5-InsertFehler, Pnr: %s, Err: %d", r.pnr.c_str(), rc);
}

// ---- Steps of one record -------------------------------------------------------------

// Stops the run on a failed read (the log line is written by the read).
void CheckRead(int rc) {
  if (rc == DB_FAIL) AbortRun(60);
}

// The person's P4 row from the summary row, once per person.
void PersonStep(const Billing& billing, const PaisyRow& r, const Derived& v,
                const Lg1Switches& lg1) {
  g_ps.lastPnr = r.pnr;
  double stt = 0.0, svt = 0.0, ant = 0.0;
  int rc = SQL_GetPersonSummary(billing, r.pnr, &stt, &svt, &ant);
  CheckRead(rc);
  if (rc != DB_OK) stt = svt = ant = 0.0;
  g_ps.stt = DaysText(stt);
  g_ps.svt = DaysText(svt);
  // The summary counts presence days in tenths; P4 days are days.
  g_ps.ant = ant * 0.1;
  g_ps.sttEmptied = g_ps.svtEmptied = false;
  g_ps.p4Allowed = true;
  if (lg1.p4a != 0 && stt == 30 && svt == 30) {
    g_ps.p4Allowed = false;
    return;
  }
  P4Values p;
  p.sta = g_ps.stt;
  p.sva = g_ps.svt;
  p.ana = g_ps.ant;
  WriteP4(r, v, p, true);
}

void RecordTypeP4(const PaisyRow& r, const Derived& v, const Lg1Switches& lg1) {
  if (!g_ps.p4Allowed) {
    NoteLeftOut("P4-Sätze einer Person mit vollem Monat (Lg1P4A)", r.std / 60.0);
    return;
  }
  P4Values p;
  if (r.sts == 3)
    p.bas = r.std;
  else if (r.sts == 103)
    p.bta = r.tge * 0.1;
  else if (r.sts == 108)
    p.kra = r.tge * 0.1;
  if (lg1.stt == 0) g_ps.sttEmptied = true;
  if (lg1.svt == 0) g_ps.svtEmptied = true;
  p.sta = g_ps.sttEmptied ? "" : g_ps.stt;
  p.sva = g_ps.svtEmptied ? "" : g_ps.svt;
  WriteP4(r, v, p, false);
}

void P3Step(const Billing& billing, const PaisyRow& r, const Derived& v) {
  const bool reversal = v.abn == 2 && (r.std < 0 || r.tge < 0);
  const char* const kOpen = "Pnr: %s, Zkt: %s : Zeitraum offen=>kein P3";
  if (g_ps.noP3) {
    if (reversal) LogF(kOpen, r.pnr.c_str(), r.zkt.c_str());
    NoteLeftOut("P3-Sätze (Standort ohne P3)", r.std / 60.0);
    return;
  }
  std::string zet = "     ", start, end;
  if (reversal) {
    zet = "0";
    std::string von12, bis12;
    int rc = SQL_GetKeptP3(r, v, &von12, &bis12);
    CheckRead(rc);
    if (rc == DB_OK) {
      start = DdmmyyOf12(von12);
      end = DdmmyyOf12(bis12);
    }
  } else {
    // A retro row of an earlier period is extended within that period.
    std::string periodVon = billing.von, periodBis = billing.bis;
    const bool positiveRetro = v.abn == 2 && (r.std > 0 || r.tge > 0);
    if (positiveRetro) {
      std::string pv, pb;
      int rc = SQL_GetAbrDates(billing.circle, r.rrn, &pv, &pb);
      StopIfFailed(rc, "Fehler Lesen Zta330Abr (6): %d", rc);
      if (rc == DB_OK) {
        periodVon = pv;
        periodBis = pb;
      }
    }
    std::string von = r.von, bis = r.bis, newStart;
    ExtendAbsencePeriod(r.pnr, r.zkt, periodVon, periodBis, &von, &bis, &newStart);
    start = Ddmmyy(von);
    end = Ddmmyy(bis);
    if (positiveRetro && von.empty() && bis.empty()) {
      int rc = SQL_SearchDelete(billing, r, periodBis);
      if (rc == DB_OK)
        start = Ddmmyy(newStart);
      else if (rc != DB_NO_ROW)
        LogF("Fehler SearchDelete: %d", rc);
      CheckRead(rc);
    }
  }
  if (start.empty() && end.empty()) {
    LogF(kOpen, r.pnr.c_str(), r.zkt.c_str());
    NoteLeftOut("P3-Sätze mit offenem Zeitraum", r.std / 60.0);
    return;
  }
  NoteFieldValue("Lohnart (P3)", r.lna, v.lnaP3);
  if (WriteP3(r, v, start, end, zet) && g_ps.akrRrm != 0) KeepP3(billing, r, v, start, end);
}

// The identifying values of a P1 row as the file carries them: the wage
// type as its number, group and cost centre cut and trimmed. A wage type
// that is no number, or two values that become one, stop the run.
void NoteP1Values(const PaisyRow& r, const Derived& v) {
  RequireNumberText("Lohnart", r.lna, v.lhn);
  if (v.lhn > 32767 || v.lhn < -32768) StopUnfitValue(r.upn, r.lna, "Lohnart", r.lna);
  NoteFieldValue("Lohnart", r.lna, std::to_string(v.lhn));
  NoteFieldValue("Gruppe", RightTrim(r.lgr), Trim(v.lhg));
  NoteFieldValue("Kostenstelle", RightTrim(r.kst), Trim(v.kst));
}

void ExportRecord(const Billing& billing, PaisyRow* r) {
  // Everything the lookup sets is cleared first: a record without mapping
  // line must not take the factor or switches of the line before.
  Lu1Attr attr;
  int lookup = LookupMappingLine(billing, r->stz, r->zkt, r->lna, r->bdt, &attr, false);
  if (lookup == DB_OK) {
    if (attr.ktr == 0) r->ktr = " ";
    if (attr.kst == 0) r->kst = " ";
  }
  // The person code is the payroll personnel number; cut, two persons
  // could become one.
  RequirePersonNumber(r->pnr, r->upn, 6, false);
  Derived v = Derive(billing, *r, attr);

  Lg1Switches lg1;
  int rc = SQL_GetLg1(billing, r->stz, &lg1);
  StopIfFailed(rc, "Zta170Lg1-SelectFehler, Lgp: %s, Stz: %s, Sqlfhl: %d", billing.lug.lgp.c_str(),
               r->stz.c_str(), rc);
  if (rc != DB_OK) lg1 = Lg1Switches();

  // A record that cannot reach PAISY as computed stops the run with the
  // program's own line.
  char msg[96];
  if (r->lna.size() > 6) {
    snprintf(msg, sizeof msg, "Lohnart zu lang : %s", r->upn.c_str());
    StopUnfitValue(r->upn, r->lna, "Lohnart", r->lna, msg);
  }
  if (r->stz != "P3" && std::fabs(v.hours) > 999) {
    snprintf(msg, sizeof msg, "PNR %s: Stundenwert zu groß f.Übergabe", r->upn.c_str());
    StopUnfitValue(r->upn, r->lna, "Stunden", ValueText(v.hours), msg);
  }
  if (r->pnr != g_ps.lastPnr) PersonStep(billing, *r, v, lg1);

  const std::string kind = First(r->stz, 2);
  if (kind == "P1" || kind == "LS") {
    if (attr.mog != 0) v.hours *= attr.mog;
    if (v.hours != 0 || v.amount != 0) {
      NoteP1Values(*r, v);
      WriteP1(*r, v);
    }
  } else if (kind == "P4" || kind == "SS") {
    RecordTypeP4(*r, v, lg1);
  } else if (kind == "P3") {
    P3Step(billing, *r, v);
  } else {
    NoteLeftOut("Sätze einer Satzart, die PAISY nicht übernimmt", r->std / 60.0);
  }
}

// ---- Files -----------------------------------------------------------------------------

// A fixed-width text field: padded with blanks to its width, as a char
// column delivers it.
std::string Fixed(const std::string& s, size_t width) {
  return s.size() >= width ? s : s + std::string(width - s.size(), ' ');
}

std::string Number(const char* fmt, long value) {
  char buf[32];
  snprintf(buf, sizeof buf, fmt, value);
  return buf;
}

// fmt applied to value; a minus sign moves to the end, the width stays.
std::string SignAtEnd(const char* fmt, double value) {
  char buf[64];
  snprintf(buf, sizeof buf, fmt, value);
  std::string s = buf;
  if (!s.empty() && s[0] == '-') s = s.substr(1) + "-";
  return s;
}

void OpenFile(ExportFile* file, const char* name, const char* failMsg) {
  DeleteOldTransferFile(name);
  file->Open(name, failMsg);
}

// The head of a record: Stz, Frm, F02, Prs and the filler that follows.
struct RecordHead {
  std::string stz, frm, f02, prs, fil;
  std::string Text(size_t filWidth) const {
    return Fixed(stz, 2) + Fixed(frm, 2) + Fixed(f02, 2) + Fixed(prs, 6) + Fixed(fil, filWidth);
  }
};

void WriteP1File() {
  ExportFile file;
  OpenFile(&file, "PaisyP1.txt", "Schnittstellendatei P1 kann nicht geoeffnet werden !");
  dbCursorOpen(
      &g_curPaisyFile, "SQL_Open_CurPaisyP1",
      [](const Dialect& d) {
        return "SELECT Ps1Stz, Ps1Frm, Ps1F02, Ps1Prs, Ps1F04, Ps1Abt, Ps1Abd, Ps1Abn, Ps1Dne, "
               "Ps1Lhn, Ps1Ztd, Ps1Lhg, Ps1Btr, Ps1Kst FROM " +
               d.tbl("Zta333Ps1") +
               " ORDER BY Ps1Prs, Ps1Abd, Ps1Lhn, Ps1Lhg, Ps1Frm, Ps1Abt, Ps1Abn, Ps1Kst, Ps1Stz";
      },
      {}, true);
  for (;;) {
    RecordHead h;
    std::string dne, lhg, kst;
    int16_t abt = 0, abn = 0;
    int32_t abd = 0, lhn = 0;
    double ztd = 0.0, btr = 0.0;
    int rc =
        dbCursorFetch(&g_curPaisyFile, "SQL_Fetch_CurPaisyP1",
                      {CText(&h.stz, 2), CText(&h.frm, 2), CText(&h.f02, 2), CText(&h.prs, 6),
                       CText(&h.fil, 4), CShort(&abt), CLong(&abd), CShort(&abn), CText(&dne, 1),
                       CLong(&lhn), CDouble(&ztd), CText(&lhg, 5), CDouble(&btr), CText(&kst, 6)},
                      true);
    if (rc == DB_FAIL) AbortRun(60);
    if (rc != DB_OK) break;
    if (ztd == 0 && btr == 0) continue;
    std::string line = h.Text(4);
    line += abt == 0 ? "  " : Number("%02ld", abt);
    line += Number("%04ld", abd) + Number("%ld", abn) + Fixed(dne, 1);
    line += "10" + Number("%ld", lhn) + "*";
    // Hundredths of hours have five places, cents nine, a minus sign taking
    // one of them: a sum beyond them stops the run.
    const std::string prs = Trim(h.prs), lhnText = std::to_string(lhn);
    if (ztd != 0) {
      double hundredths = std::round(ztd * 100);
      if (hundredths > 99999 || hundredths < -9999) {
        char msg[96];
        snprintf(msg, sizeof msg, "   ->Pnr %s : Überlauf Stundenwert !!!", prs.c_str());
        StopUnfitValue(prs, lhnText, "Stunden x 100", ValueText(hundredths), msg);
      }
      line += "11" + SignAtEnd("%05.0f", hundredths) + "*";
    }
    if (!Trim(lhg).empty()) line += "13" + Trim(lhg) + "*";
    if (btr != 0) {
      double cents = std::round(btr * 100);
      if (cents > 999999999 || cents < -99999999)
        StopUnfitValue(prs, lhnText, "Betrag x 100", ValueText(cents));
      line += "14" + SignAtEnd("%09.0f", cents) + "*";
    }
    if (!Trim(kst).empty()) line += "20" + Trim(kst) + "*";
    file.Line(line);
  }
  dbCursorClose(&g_curPaisyFile);
  file.Close();
}

void WriteP3File() {
  ExportFile file;
  OpenFile(&file, "PaisyP3.txt", "Schnittstellendatei P3 kann nicht geoeffnet werden !");
  dbCursorOpen(
      &g_curPaisyFile, "SQL_Open_CurPaisyP3",
      [](const Dialect& d) {
        return "SELECT Ps3Stz, Ps3Frm, Ps3F02, Ps3Prs, Ps3F04, Ps3Bdt, Ps3Abn, Ps3F01, Ps3Lna, "
               "Ps3Zet, Ps3F05, Ps3Edt, Ps3Res FROM " +
               d.tbl("Zta333Ps3") +
               " ORDER BY Ps3Prs, Ps3Zet DESC, Ps3Frm, Ps3Bdt, Ps3Abn, Ps3Lna, Ps3Stz";
      },
      {}, true);
  for (;;) {
    RecordHead h;
    std::string bdt, abn, f01, lna, zet, f05, edt, res;
    int rc = dbCursorFetch(
        &g_curPaisyFile, "SQL_Fetch_CurPaisyP3",
        {CText(&h.stz, 2), CText(&h.frm, 2), CText(&h.f02, 2), CText(&h.prs, 6), CText(&h.fil, 4),
         CText(&bdt, 6), CText(&abn, 1), CText(&f01, 1), CText(&lna, 3), CText(&zet, 5),
         CText(&f05, 5), CText(&edt, 6), CText(&res, 37)},
        true);
    if (rc == DB_FAIL) AbortRun(60);
    if (rc != DB_OK) break;
    file.Line(h.Text(4) + Fixed(bdt, 6) + Fixed(abn, 1) + Fixed(f01, 1) + Fixed(lna, 3) +
              Fixed(zet, 5) + Fixed(f05, 5) + Fixed(edt, 6) + res);
  }
  dbCursorClose(&g_curPaisyFile);
  file.Close();
}

void WriteP4File() {
  ExportFile file;
  OpenFile(&file, "PaisyP4.txt", "Schnittstellendatei P4 kann nicht geoeffnet werden !");
  dbCursorOpen(
      &g_curPaisyFile, "SQL_Open_CurPaisyP4",
      [](const Dialect& d) {
        return "SELECT Ps4Stz, Ps4Frm, Ps4F02, Ps4Prs, Ps4F06, Ps4Abd, Ps4Abn, Ps4Dne, Ps4F37, "
               "Ps4Bta, Ps4St1, Ps4F33, Ps4Bas, Ps4St2, Ps4F12, Ps4Sta, Ps4St3, Ps4F13, Ps4Sva, "
               "Ps4St4, Ps4F14, Ps4Ana, Ps4St5, Ps4F15, Ps4Kra, Ps4St6, Ps4F22, Ps4Arn, Ps4St7, "
               "Ps4F80 FROM " +
               d.tbl("Zta333Ps4") + " ORDER BY Ps4Prs, Ps4Frm, Ps4Abd, Ps4Abn, Ps4Stz";
      },
      {}, true);
  for (;;) {
    RecordHead h;
    int32_t abd = 0;
    int16_t abn = 0;
    std::string dne, f37, st1, f33, st2, f12, sta, st3, f13, sva, st4, f14, st5, f15, st6, f22, arn,
        st7, f80;
    double bta = 0.0, bas = 0.0, ana = 0.0, kra = 0.0;
    int rc = dbCursorFetch(
        &g_curPaisyFile, "SQL_Fetch_CurPaisyP4",
        {CText(&h.stz, 2), CText(&h.frm, 2), CText(&h.f02, 2), CText(&h.prs, 6), CText(&h.fil, 6),
         CLong(&abd),      CShort(&abn),     CText(&dne, 1),   CText(&f37, 2),   CDouble(&bta),
         CText(&st1, 1),   CText(&f33, 2),   CDouble(&bas),    CText(&st2, 1),   CText(&f12, 2),
         CText(&sta, 3),   CText(&st3, 1),   CText(&f13, 2),   CText(&sva, 3),   CText(&st4, 1),
         CText(&f14, 2),   CDouble(&ana),    CText(&st5, 1),   CText(&f15, 2),   CDouble(&kra),
         CText(&st6, 1),   CText(&f22, 2),   CText(&arn, 1),   CText(&st7, 1),   CText(&f80, 14)},
        true);
    if (rc == DB_FAIL) AbortRun(60);
    if (rc != DB_OK) break;
    // Values are tagged fields (number, value, "*") of their own length;
    // the two day texts are padded to three characters.
    char days[16];
    std::string line = h.Text(6) + Number("%04ld", abd) + Number("%ld", abn) + Fixed(dne, 1);
    line += Fixed(f37, 2) + ValueText(bta) + Fixed(st1, 1);
    line += Fixed(f33, 2) + ValueText(bas) + Fixed(st2, 1);
    snprintf(days, sizeof days, "%-3s", sta.c_str());
    line += Fixed(f12, 2) + days + Fixed(st3, 1);
    snprintf(days, sizeof days, "%-3s", sva.c_str());
    line += Fixed(f13, 2) + days + Fixed(st4, 1);
    line += Fixed(f14, 2) + ValueText(ana) + Fixed(st5, 1);
    line += Fixed(f15, 2) + ValueText(kra) + Fixed(st6, 1);
    line += Fixed(f22, 2) + Fixed(arn, 1) + Fixed(st7, 1) + f80;
    file.Line(line);
  }
  dbCursorClose(&g_curPaisyFile);
  file.Close();
}

// With AkrSsl 1 the staging starts empty; rows that could not be deleted
// would reach this run's files, so a failed delete stops the run.
void ClearStaging(const Billing& billing) {
  for (const char* table : {"Zta333Ps1", "Zta333Ps3", "Zta333Ps4"}) {
    const std::string msg = std::string("DeleteFehler ") + table + ", Sqlfhl: %d";
    ClearStagingTable(billing, table, msg.c_str());
  }
}

}  // namespace

void ExportPaisy(const Billing& billing) {
  LogExportStart(billing, "\nPaisy Lohnprogramm Akr: %s, Abrnr: %d gestartet");
  ClearStaging(billing);
  g_ps = PaisyState();
  ReadFirmCode(billing);
  int rc = SQL_GetAkrRrm(billing.circle, &g_ps.akrRrm);
  if (rc == DB_FAIL) {
    LogF("Fehler Lesen O1001AbrKreis: %d", rc);
    AbortRun(60);
  }
  g_ps.noP3 = RightTrim(billing.location) == kLocationWithoutP3;

  SQL_Open_CurPaisy(billing);
  PaisyRow r;
  int count = 0;
  while ((rc = SQL_Fetch_CurPaisy(&r)) == DB_OK) {
    count++;
    ExportRecord(billing, &r);
  }
  SQL_Close_CurPaisy();
  if (rc != DB_NO_ROW || count == 0) StopIfFailed(rc, "Abbruch Lesen aus Zk1, Fehler: %d", rc);
  LogExportCount(ExportCount::Passed, count);
  LogF("Paisy Lohnprogramm beendet");
  WriteP1File();
  WriteP3File();
  WriteP4File();
}
