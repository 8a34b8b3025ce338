// PAISY(Br) export, the PAISY variant PSYBR: turns the run's transfer
// records (Zta331Zk1) into P1 wage values, P3 absence periods and P4 day
// statistics, summed per key in the staging tables Zta333Ps1B, Zta333Ps3B
// and Zta333Ps4B, then writes the fixed-width files PaisyP1b.txt,
// PaisyP3b.txt and PaisyP4b.txt into the export folder from the whole
// tables (and removes their old copies of the old transfer folder).
//
// Reads besides: the interface header (Zta171Lug) for the firm code, the
// record types (Zta170Lg1), the mapping lines (Zta171Lu1), the person
// summaries (Zta331Zk2), the contractual monthly time of the employment
// (Zta310Bsv), the periods (Zta330Abr), and for the P3 periods the day
// records (Zta320Tgb) and the bookings (Zta331Zkb).
//
// Units: P1 values in hours; P4 days in days and Ps4Bas in hours (the
// monthly time as well as the minutes of kind-3 records). Each value is
// counted once: the person's presence days come with the person's row.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "db/config_tables.h"
#include "db/db.h"
#include "export/export_common.h"
#include "tables/billing.h"
#include "base/run_log.h"

namespace {

const char* const kOpenFail = "Schnittstellendatei P1b kann nicht geoeffnet werden !";
const char* const kOpenEnd = "1900.01.01";  // BsvGbi of an employment without end

// One transfer record as the cursor delivers it; texts as read, dates as
// yyyy.mm.dd.
struct BrRow {
  std::string stz, bdt, pnr, zkt, lna, lgr, kst, ktr;
  int32_t std = 0, tge = 0;
  std::string von, bis;
  int16_t sts = 0, rre = 0;
  std::string upn;
  int32_t rrn = 0;
};

// Values of one record, derived once.
struct Derived {
  std::string prs;  // person code: first 6 characters of Zk1Upn
  int16_t abn = 1;  // retro number: 2 for a retro row, else 1
  int32_t abd = 0;  // billing month mmyy as number
  int16_t day = 0;
  int32_t lhn = 0;     // wage type number
  std::string lnaP3;   // first 3 characters of the wage type
  std::string lhg;     // group: first 4 characters of Zk1Lgr
  std::string kst;     // first 5 characters of the cost centre
  double value = 0.0;  // hours (or days)
};

struct P4Values {
  double bta = 0.0, bas = 0.0, sta = 0.0, sva = 0.0, ana = 0.0, kra = 0.0;
};

// What the export knows for the run, the current person and billing month.
struct BrState {
  std::string firm;
  std::string lastPnr;
  int32_t lastAbd = -1;
  std::string von, bis;  // period of the person step's rows
  double stt = 0.0, svt = 0.0, ant = 0.0;
  bool sttZero = false, svtZero = false;  // switched off for the rest of the person
};

BrState g_br;

DbCursor g_curPaisyb;
DbCursor g_curPaisybFile;

std::string First(const std::string& s, size_t n) { return s.substr(0, n); }

// ddmmyy of a yyyy.mm.dd text; empty stays empty.
std::string Ddmmyy(const std::string& date102) {
  if (date102.size() < 10) return "";
  return date102.substr(8, 2) + date102.substr(5, 2) + date102.substr(2, 2);
}

// Stops the run on a failed read (the read or its caller has logged it).
void CheckRead(int rc) {
  if (rc == DB_FAIL) AbortRun(60);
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
  g_br.firm = First(firm, 2);
  NoteFieldValue("Firma", firm, g_br.firm);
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
  CalendarDate month = AddMonths(date, billing.lug.mon);
  *abd = month.month * 100 + month.year % 100;
  int dd = date.day;
  if (dd > 28 && billing.lug.mon != 0) dd = DaysOfMonth(month.month, month.year % 100);
  *day = static_cast<int16_t>(dd);
}

Derived Derive(const Billing& billing, const BrRow& r) {
  Derived v;
  v.prs = First(r.upn, 6);
  v.abn = r.rre == 2 ? 2 : 1;
  BillingMonth(billing, r.bdt, &v.abd, &v.day);
  v.lhn = static_cast<int32_t>(strtol(r.lna.c_str(), nullptr, 10));
  v.lnaP3 = First(r.lna, 3);
  v.lhg = First(r.lgr, 4);
  v.kst = First(r.kst, 5);
  if (r.std != 0)
    v.value = r.sts == 112 ? r.std * 0.01 : r.std / 60.0;
  else
    v.value = r.tge * 0.1;
  return v;
}

// ---- Reads -------------------------------------------------------------------------

// The run's transfer records by person and booking date; the full identity
// orders ties.
int SQL_Open_CurPaisyb(const Billing& billing) {
  return dbCursorOpen(
      &g_curPaisyb, "SQL_Open_CurPaisyb",
      [](const Dialect& d) {
        return "SELECT Zk1Stz, " + d.date102("Zk1Bdt") +
               ", Zk1Pnr, Zk1Zkt, Zk1Lna, Zk1Lgr, Zk1Kst, Zk1Ktr, Zk1Std, Zk1Tge, " +
               d.date102("Zk1Von") + ", " + d.date102("Zk1Bis") +
               ", Zk1Sts, Zk1Rre, Zk1Upn, Zk1Rrn FROM " + d.tbl("Zta331Zk1") +
               " WHERE Zk1Abr = ? AND Zk1Lfn = ? ORDER BY Zk1Pnr, Zk1Bdt, Zk1Stz, Zk1Zkt, "
               "Zk1Lna, Zk1Lgr, Zk1Kst, Zk1Ktr, Zk1Von, Zk1Bis";
      },
      {PLong(billing.abrNum), PShort(billing.lfn)}, true);
}

int SQL_Fetch_CurPaisyb(BrRow* r) {
  *r = BrRow();
  return dbCursorFetch(
      &g_curPaisyb, "SQL_Fetch_CurPaisyb",
      {CText(&r->stz, 5), CText(&r->bdt, 10), CText(&r->pnr, 8), CText(&r->zkt, 5),
       CText(&r->lna, 20), CText(&r->lgr, 5), CText(&r->kst, 30), CText(&r->ktr, 6), CLong(&r->std),
       CLong(&r->tge), CText(&r->von, 10), CText(&r->bis, 10), CShort(&r->sts), CShort(&r->rre),
       CText(&r->upn, 8), CLong(&r->rrn)},
      true);
}

int SQL_Close_CurPaisyb() { return dbCursorClose(&g_curPaisyb); }

int SQL_GetLg1(const Billing& billing, const std::string& stz, int16_t* stt, int16_t* svt) {
  std::string found;
  int16_t zes = 0, p4a = 0;
  return dbSelectOne("SQL_GetLg1",
                     [](const Dialect& d) {
                       return "SELECT Lg1Stz, Lg1Stt, Lg1Svt, Lg1Zes, Lg1P4A FROM " +
                              d.tbl("Zta170Lg1") + " WHERE Lg1Num = ? AND Lg1Stz = ?";
                     },
                     {PText(billing.lug.lgp), PText(stz)},
                     {CText(&found, 5), CShort(stt), CShort(svt), CShort(&zes), CShort(&p4a)});
}

struct Summary {
  double stt = 0, svt = 0, ant = 0, uns = 0, bzt = 0, unt = 0, slt = 0;
};

// The person's summary row of the period that starts on von: the retro
// row for a retro record, the billing's own row otherwise.
int SQL_GetZk2PaisyB(const Billing& billing, const std::string& pnr, const std::string& von,
                     bool retro, Summary* s) {
  return dbSelectOne(
      "SQL_GetZk2PaisyB",
      [retro](const Dialect& d) {
        return "SELECT Zk2Stt, Zk2Svt, Zk2Ant, Zk2Uns, Zk2Bzt, Zk2Unt, Zk2Slt FROM " +
               d.tbl("Zta331Zk2") +
               " WHERE Zk2Abr = ? AND Zk2Pnr = ? AND Zk2Bdt = " + d.toDate("?") +
               (retro ? " AND Zk2Rre = 2" : " AND Zk2Rre <> 2") + " ORDER BY Zk2Rre";
      },
      {PLong(billing.abrNum), PText(pnr), PText(von)},
      {CDouble(&s->stt), CDouble(&s->svt), CDouble(&s->ant), CDouble(&s->uns), CDouble(&s->bzt),
       CDouble(&s->unt), CDouble(&s->slt)},
      true);
}

// Contractual monthly time (minutes) of the employment valid in the period.
int SQL_GetBsvDms(const std::string& pnr, const std::string& von, const std::string& bis,
                  double* dms) {
  return dbSelectOne(
      "SQL_GetBsvDms",
      [](const Dialect& d) {
        return "SELECT BsvDms FROM " + d.tbl("Zta310Bsv") +
               " WHERE BsvPnr = ? AND BsvGvo <= " + d.toDate("?") +
               " AND (BsvGbi IS NULL OR BsvGbi = " + d.toDate("?") +
               " OR BsvGbi >= " + d.toDate("?") + ") ORDER BY BsvGvo DESC";
      },
      {PText(pnr), PText(bis), PText(kOpenEnd), PText(von)}, {CDouble(dms)}, true);
}

// ---- Staging writes ------------------------------------------------------------------

void WriteP1(const BrRow& r, const Derived& v) {
  int rc = dbExecute(
      "SQL_Zta333Ps1B_Insert",
      [](const Dialect& d) {
        return "INSERT INTO " + d.tbl("Zta333Ps1B") +
               " (Ps1Stz, Ps1Frm, Ps1Prs, Ps1Abt, Ps1Abd, Ps1Abn, Ps1Dne, Ps1Lhn, Ps1Ztd, Ps1Lhg, "
               "Ps1Kst) VALUES ('P1', ?, ?, ?, ?, ?, '1', ?, ?, ?, ?)";
      },
      {PText(g_br.firm), PText(v.prs), PShort(v.day), PLong(v.abd), PShort(v.abn), PLong(v.lhn),
       PDouble(v.value), PText(v.lhg), PText(v.kst)},
      DbWrite::Silent);
  if (rc == DB_OK) return;
  if (rc != DB_DUPLICATE)
    StopUnlessOk(rc, "Zta333Ps1B-InsertFehler, Pnr: %s, Sqlfhl: %d", r.pnr.c_str(), rc);
  rc = dbExecute(
      "SQL_Zta333Ps1B_Add",
      [](const Dialect& d) {
        return "UPDATE " + d.tbl("Zta333Ps1B") +
               " SET Ps1Ztd = Ps1Ztd + ? WHERE Ps1Stz = 'P1' AND Ps1Frm = ? AND Ps1Prs = ? AND "
               "Ps1Abt = ? AND Ps1Abd = ? AND Ps1Abn = ? AND Ps1Dne = '1' AND Ps1Lhn = ? AND "
               "Ps1Lhg = ? AND Ps1Kst = ?";
      },
      {PDouble(v.value), PText(g_br.firm), PText(v.prs), PShort(v.day), PLong(v.abd), PShort(v.abn),
       PLong(v.lhn), PText(v.lhg), PText(v.kst)},
      DbWrite::Silent);
  StopUnlessOk(rc, "Zta333Ps1B-UpdateFehler, Pnr: %s, Sqlfhl: %d", r.pnr.c_str(), rc);
}

// Inserts the P4 row. The person's row is written once; a record-type
// row adds its kind values to it and sets the day counts.
void WriteP4(const BrRow& r, const Derived& v, const P4Values& p, bool personStep) {
  int rc = dbExecute(
      "SQL_Zta333Ps4B_Insert",
      [](const Dialect& d) {
        return "INSERT INTO " + d.tbl("Zta333Ps4B") +
               " (Ps4Stz, Ps4Frm, Ps4Prs, Ps4Abd, Ps4Abn, Ps4Dne, Ps4F37, Ps4Bta, Ps4St1, Ps4F33, "
               "Ps4Bas, Ps4St2, Ps4F12, Ps4Sta, Ps4St3, Ps4F13, Ps4Sva, Ps4St4, Ps4F14, Ps4Ana, "
               "Ps4St5, Ps4F15, Ps4Kra, Ps4St6) VALUES ('P4', ?, ?, ?, ?, ' ', 37, ?, '*', 33, ?, "
               "'*', 12, ?, '*', 13, ?, '*', 14, ?, '*', 15, ?, '*')";
      },
      {PText(g_br.firm), PText(v.prs), PLong(v.abd), PShort(v.abn), PDouble(p.bta), PDouble(p.bas),
       PDouble(p.sta), PDouble(p.sva), PDouble(p.ana), PDouble(p.kra)},
      DbWrite::Silent);
  if (rc == DB_OK) return;
  if (rc != DB_DUPLICATE)
    StopUnlessOk(rc, "Zta333Ps4B-InsertFehler, Pnr: %s, Sqlfhl: %d", r.pnr.c_str(), rc);
  if (personStep) return;
  // The presence days are the person's, already in the row.
  rc = dbExecute(
      "SQL_Zta333Ps4B_Add",
      [](const Dialect& d) {
        return "UPDATE " + d.tbl("Zta333Ps4B") +
               " SET Ps4Bta = Ps4Bta + ?, Ps4Bas = Ps4Bas + ?, Ps4Kra = Ps4Kra + ?, Ps4Sta = ?, "
               "Ps4Sva = ? WHERE Ps4Stz = 'P4' AND Ps4Frm = ? AND Ps4Prs = ? AND Ps4Abd = ? AND "
               "Ps4Abn = ?";
      },
      {PDouble(p.bta), PDouble(p.bas), PDouble(p.kra), PDouble(p.sta), PDouble(p.sva),
       PText(g_br.firm), PText(v.prs), PLong(v.abd), PShort(v.abn)},
      DbWrite::Silent);
  StopUnlessOk(rc, "Zta333Ps4B-UpdateFehler, Pnr: %s, Sqlfhl: %d", r.pnr.c_str(), rc);
}

// A duplicate P3 row is left unchanged.
void WriteP3(const BrRow& r, const Derived& v, const std::string& start, const std::string& end,
             const std::string& zet, const std::string& res) {
  const bool open = end.empty();
  int rc = dbExecute(
      "SQLZta333Ps3BInsert",
      [open](const Dialect& d) {
        return "INSERT INTO " + d.tbl("Zta333Ps3B") +
               " (Ps3Stz, Ps3Frm, Ps3Prs, Ps3Bdt, Ps3Abn, Ps3Lna, Ps3Zet, Ps3Edt, Ps3Res" +
               std::string(open ? ", Ps3Aen, Ps3Een" : "") +
               ") VALUES ('P3', ?, ?, ?, '1', ?, ?, ?, ?" + (open ? ", ' ', ' '" : "") + ")";
      },
      {PText(g_br.firm), PText(v.prs), PText(start), PText(v.lnaP3), PText(zet), PText(end),
       PText(res)},
      DbWrite::LoggedButDuplicate);
  if (rc != DB_DUPLICATE)
    StopUnlessOk(rc, "Zta333Ps3B-InsertFehler, Pnr: %s, Sqlfhl: %d", r.pnr.c_str(), rc);
}

// ---- Steps of one record -------------------------------------------------------------

// The person's P4 row for the billing month of r, from the summary row of
// the period r belongs to, with the contractual monthly time in hours.
void PersonStep(const Billing& billing, const BrRow& r, const Derived& v) {
  if (r.pnr != g_br.lastPnr) g_br.sttZero = g_br.svtZero = false;
  g_br.lastPnr = r.pnr;
  g_br.lastAbd = v.abd;
  g_br.von = billing.von;
  g_br.bis = billing.bis;
  const bool retro = r.rre == 2;
  if (retro) {
    std::string von, bis;
    int rc = SQL_GetAbrDates(billing.circle, r.rrn, &von, &bis);
    StopIfFailed(rc, "Fehler Lesen Zta330Abr (7): %d", rc);
    if (rc == DB_OK) {
      g_br.von = von;
      g_br.bis = bis;
    }
  }
  // The summary row carries the period's start, whatever the booking date
  // of the record (the end of the period, the first day of a run of days).
  Summary s;
  int rc = SQL_GetZk2PaisyB(billing, r.pnr, g_br.von, retro, &s);
  CheckRead(rc);
  if (rc != DB_OK) {
    g_br.stt = g_br.svt = g_br.ant = 0.0;
    return;
  }
  g_br.stt = g_br.sttZero ? 0.0 : s.stt;
  g_br.svt = g_br.svtZero ? 0.0 : s.svt;
  // Presence days are counted in tenths in the summary row.
  g_br.ant = s.ant * 0.1;
  double dms = 0.0, hours = 0.0;
  rc = SQL_GetBsvDms(r.pnr, g_br.von, g_br.bis, &dms);
  StopIfFailed(rc, "  Pnr: %s Fehler beim Lesen der DMS: %d", r.pnr.c_str(), rc);
  if (rc == DB_OK && dms > 0) {
    if (s.slt > 0) dms -= dms * s.unt / s.slt;
    hours = dms / 60.0;
    if (hours < 0) hours = 0;
  }
  P4Values p;
  p.bta = s.bzt;
  p.bas = hours;
  p.sta = s.stt;
  p.sva = s.svt;
  p.ana = g_br.ant;
  WriteP4(r, v, p, true);
}

void RecordTypeP4(const Billing& billing, const BrRow& r, const Derived& v) {
  P4Values p;
  // Ps4Bas holds hours: the minutes of a kind-3 record are converted.
  if (r.sts == 3)
    p.bas = r.std / 60.0;
  else if (r.sts == 103)
    p.bta = r.tge * 0.1;
  else if (r.sts == 108)
    p.kra = r.tge * 0.1;
  int16_t stt = 0, svt = 0;
  int rc = SQL_GetLg1(billing, r.stz, &stt, &svt);
  StopIfFailed(rc, "Zta170Lg1-SelectFehler,Lgp: %s, Stz: %s, Sqlfhl: %d", billing.lug.lgp.c_str(),
               r.stz.c_str(), rc);
  if (rc != DB_OK) stt = svt = 0;
  if (stt == 0) {
    g_br.stt = 0.0;
    g_br.sttZero = true;
  }
  if (svt == 0) {
    g_br.svt = 0.0;
    g_br.svtZero = true;
  }
  p.sta = g_br.stt;
  p.sva = g_br.svt;
  p.ana = g_br.ant;
  // A retro row with nothing in it is left out; one whose values cancel
  // (-0.5 and +0.5) is a correction and goes.
  if (v.abn == 2 && p.kra == 0 && p.ana == 0 && p.bas == 0 && p.bta == 0) return;
  WriteP4(r, v, p, false);
}

// A period that began before the person step's period is written from the
// period start on, its real start kept in Ps3Res; an open end is the
// period end.
void P3Step(const BrRow& r, const Derived& v) {
  const bool reversal = r.rre == 2 && (r.std < 0 || r.tge < 0);
  const std::string zet = reversal ? "00000" : "     ";
  std::string von = r.von, bis = r.bis, newStart, res;
  ExtendAbsencePeriod(r.pnr, r.zkt, g_br.von, g_br.bis, &von, &bis, &newStart);
  if (von.empty() || von < g_br.von) {
    const std::string& began = !von.empty() ? von : newStart;
    if (!began.empty()) res = "16" + Ddmmyy(began) + "*";
    von = g_br.von;
  }
  if (bis.empty()) bis = g_br.bis;
  const std::string start = Ddmmyy(von), end = Ddmmyy(bis);
  if (start.empty() && end.empty()) {
    NoteLeftOut("P3-Sätze ohne Zeitraum", r.std / 60.0);
    return;
  }
  NoteFieldValue("Lohnart (P3)", r.lna, v.lnaP3);
  WriteP3(r, v, start, end, zet, res);
}

void ExportRecord(const Billing& billing, BrRow* r) {
  // Everything the lookup sets is cleared first, so a record without
  // mapping line never takes the switches of the line before.
  Lu1Attr attr;
  int lookup = LookupMappingLine(billing, r->stz, r->zkt, r->lna, r->bdt, &attr, false);
  if (lookup == DB_OK) {
    if (attr.ktr == 0) r->ktr = " ";
    if (attr.kst == 0) r->kst = " ";
  }
  // The person code is the payroll personnel number; cut, two persons
  // could become one.
  RequirePersonNumber(r->pnr, r->upn, 6, false);
  Derived v = Derive(billing, *r);
  if (r->pnr != g_br.lastPnr || v.abd != g_br.lastAbd) PersonStep(billing, *r, v);

  const std::string kind = First(r->stz, 2);
  if (kind == "P1" || kind == "LS") {
    // The file carries the wage type as its number and the group; the
    // cost centre of the key is not written.
    RequireNumberText("Lohnart", r->lna, v.lhn);
    NoteFieldValue("Lohnart", r->lna, std::to_string(v.lhn));
    NoteFieldValue("Gruppe", RightTrim(r->lgr), RightTrim(v.lhg));
    WriteP1(*r, v);
  } else if (kind == "P4" || kind == "SS") {
    RecordTypeP4(billing, *r, v);
  } else if (kind == "P3") {
    P3Step(*r, v);
  } else {
    NoteLeftOut("Sätze einer Satzart, die PAISY(Br) nicht übernimmt", r->std / 60.0);
  }
}

// ---- Files -----------------------------------------------------------------------------

// One fixed-width line of PAISY(Br) of person code prs and wage type lna:
// texts right-justified, numbers zero-filled, negative hours with a letter.
// A value that does not fit its field is never cut (that would hand over
// another value) and never shifts the fields after it: it stops the run.
struct BrLine {
  BrLine(const std::string& prs, const std::string& lna) : prs(RightTrim(prs)), lna(lna) {}
  std::string text;
  std::string prs, lna;

  // Right-justified and padded with blanks; trailing blanks are not part
  // of the value.
  void Text(std::string s, size_t width, const char* field) {
    s = RightTrim(s);
    if (s.size() > width) return Misfit(field, s);
    text += std::string(width - s.size(), ' ') + s;
  }
  // The whole number (fraction cut off), right-justified, padded with
  // zeros or blanks.
  void Number(double value, size_t width, const char* field, bool blanks = false) {
    long n = Whole(value);
    char buf[32];
    snprintf(buf, sizeof buf, blanks ? "%*ld" : "%0*ld", static_cast<int>(width), n);
    if (strlen(buf) > width) return Misfit(field, std::to_string(n));
    text += buf;
  }
  // Hours as hundredths in five characters; a negative value ends with the
  // letter of its last digit (0 = p ... 9 = y).
  void Hours(double hours, const char* field) {
    long n = Whole(hours * 100);
    if (n > 99999 || n < -99999) return Misfit(field, std::to_string(n));
    char buf[16];
    snprintf(buf, sizeof buf, "%05ld", n < 0 ? -n : n);
    std::string digits = buf;
    if (n < 0) digits.back() = static_cast<char>('p' + (digits.back() - '0'));
    text += digits;
  }
  void Raw(const std::string& s) { text += s; }

  void WriteTo(ExportFile* file) const { file->Line(text); }

 private:
  // Cut toward zero after removing the noise of binary fractions.
  static long Whole(double v) { return static_cast<long>(std::trunc(std::round(v * 1e6) / 1e6)); }
  [[noreturn]] void Misfit(const char* field, const std::string& value) const {
    StopUnfitValue(prs, lna, field, value);
  }
};

void OpenFile(ExportFile* file, const char* name) {
  DeleteOldTransferFile(name);
  file->Open(name, kOpenFail);
}

void WriteP1File() {
  ExportFile file;
  OpenFile(&file, "PaisyP1b.txt");
  dbCursorOpen(
      &g_curPaisybFile, "SQL_Open_CurPaisyPs1b",
      [](const Dialect& d) {
        return "SELECT Ps1Stz, Ps1Frm, Ps1F02, Ps1Prs, Ps1F04, Ps1Abd, Ps1Abn, Ps1F10, Ps1Lhn, "
               "Ps1St1, Ps1F11, Ps1Ztd, Ps1St2, Ps1F13, Ps1Lhg, Ps1St3 FROM " +
               d.tbl("Zta333Ps1B") +
               " ORDER BY Ps1Prs, Ps1Abd, Ps1Lhn, Ps1Lhg, Ps1Frm, Ps1Abt, Ps1Abn, Ps1Dne, Ps1Kst, "
               "Ps1Stz";
      },
      {}, true);
  for (;;) {
    std::string stz, frm, f02, prs, f04, st1, st2, lhg, st3;
    int32_t abd = 0, f10 = 0, lhn = 0, f11 = 0, f13 = 0;
    int16_t abn = 0;
    double ztd = 0.0;
    int rc = dbCursorFetch(
        &g_curPaisybFile, "SQL_Fetch_CurPaisyPs1b",
        {CText(&stz, 2), CText(&frm, 2), CText(&f02, 2), CText(&prs, 6), CText(&f04, 4),
         CLong(&abd), CShort(&abn), CLong(&f10), CLong(&lhn), CText(&st1, 1), CLong(&f11),
         CDouble(&ztd), CText(&st2, 1), CLong(&f13), CText(&lhg, 4), CText(&st3, 1)},
        true);
    if (rc == DB_FAIL) AbortRun(60);
    if (rc != DB_OK) break;
    BrLine l(prs, std::to_string(lhn));
    l.Text(stz, 2, "Ps1Stz");
    l.Text(frm, 2, "Ps1Frm");
    l.Text(f02, 2, "Ps1F02");
    l.Text(prs, 6, "Ps1Prs");
    l.Text(f04, 4, "Ps1F04");
    l.Raw("00");
    l.Number(abd, 4, "Ps1Abd");
    l.Number(abn, 1, "Ps1Abn");
    l.Raw(" ");
    l.Number(f10, 2, "Ps1F10");
    l.Number(lhn, 3, "Lohnart");
    l.Text(st1, 1, "Ps1St1");
    l.Number(f11, 2, "Ps1F11", true);
    l.Hours(ztd, "Stunden x 100");
    l.Text(st2, 1, "Ps1St2");
    l.Number(f13, 2, "Ps1F13", true);
    l.Text(lhg, 3, "Gruppe");
    l.Text(st3, 1, "Ps1St3");
    l.WriteTo(&file);
  }
  dbCursorClose(&g_curPaisybFile);
  file.Close();
}

void WriteP3File() {
  ExportFile file;
  OpenFile(&file, "PaisyP3b.txt");
  dbCursorOpen(
      &g_curPaisybFile, "SQL_Open_CurPaisyPs3b",
      [](const Dialect& d) {
        return "SELECT Ps3Stz, Ps3Frm, Ps3F02, Ps3Prs, Ps3F04, Ps3Bdt, Ps3Abn, Ps3F01, Ps3Aln, "
               "Ps3Lna, Ps3Eln, Ps3Azt, Ps3Zet, Ps3Ezt, Ps3Aen, Ps3Edt, Ps3Een, Ps3Res FROM " +
               d.tbl("Zta333Ps3B") +
               " ORDER BY Ps3Prs, Ps3Frm, Ps3Bdt, Ps3Abn, Ps3Lna, Ps3Zet, Ps3Stz";
      },
      {}, true);
  static const struct {
    const char* name;
    size_t width;
  } kFields[17] = {{"Ps3Stz", 2}, {"Ps3Frm", 2}, {"Ps3F02", 2}, {"Ps3Prs", 6}, {"Ps3F04", 4},
                   {"Ps3Bdt", 6}, {"Ps3Abn", 1}, {"Ps3F01", 1}, {"Ps3Aln", 2}, {"Ps3Lna", 3},
                   {"Ps3Eln", 1}, {"Ps3Azt", 2}, {"Ps3Zet", 5}, {"Ps3Ezt", 1}, {"Ps3Aen", 2},
                   {"Ps3Edt", 6}, {"Ps3Een", 1}};
  for (;;) {
    std::string c[17], res;
    DbCols cols;
    for (int i = 0; i < 17; i++) cols.push_back(CText(&c[i], kFields[i].width));
    cols.push_back(CText(&res, 37));
    int rc = dbCursorFetch(&g_curPaisybFile, "SQL_Fetch_CurPaisyPs3b", cols, true);
    if (rc == DB_FAIL) AbortRun(60);
    if (rc != DB_OK) break;
    // Only a reversal carries the status group (Azt, Zet, Ezt).
    const bool reversal = c[12] == "00000";
    BrLine l(c[3], c[9]);
    for (int i = 0; i < 17; i++)
      if (reversal || i < 11 || i > 13) l.Text(c[i], kFields[i].width, kFields[i].name);
    l.Raw(res);
    l.WriteTo(&file);
  }
  dbCursorClose(&g_curPaisybFile);
  file.Close();
}

void WriteP4File() {
  ExportFile file;
  OpenFile(&file, "PaisyP4b.txt");
  dbCursorOpen(
      &g_curPaisybFile, "SQL_Open_CurPaisyPs4b",
      [](const Dialect& d) {
        return "SELECT Ps4Stz, Ps4Frm, Ps4F02, Ps4Prs, Ps4F06, Ps4Abd, Ps4Abn, Ps4Dne, Ps4F37, "
               "Ps4Bta, Ps4St1, Ps4F33, Ps4Bas, Ps4St2, Ps4F12, Ps4Sta FROM " +
               d.tbl("Zta333Ps4B") + " ORDER BY Ps4Prs, Ps4Frm, Ps4Abd, Ps4Abn, Ps4Stz";
      },
      {}, true);
  for (;;) {
    std::string stz, frm, f02, prs, f06, dne, st1, st2;
    int32_t abd = 0, f37 = 0, f33 = 0, f12 = 0;
    int16_t abn = 0;
    double bta = 0.0, bas = 0.0, sta = 0.0;
    int rc = dbCursorFetch(
        &g_curPaisybFile, "SQL_Fetch_CurPaisyPs4b",
        {CText(&stz, 2), CText(&frm, 2), CText(&f02, 2), CText(&prs, 6), CText(&f06, 6),
         CLong(&abd), CShort(&abn), CText(&dne, 1), CLong(&f37), CDouble(&bta), CText(&st1, 1),
         CLong(&f33), CDouble(&bas), CText(&st2, 1), CLong(&f12), CDouble(&sta)},
        true);
    if (rc == DB_FAIL) AbortRun(60);
    if (rc != DB_OK) break;
    BrLine l(prs, "");
    l.Text(stz, 2, "Ps4Stz");
    l.Text(frm, 2, "Ps4Frm");
    l.Text(f02, 2, "Ps4F02");
    l.Text(prs, 6, "Ps4Prs");
    l.Text(f06, 6, "Ps4F06");
    l.Number(abd, 4, "Ps4Abd");
    l.Number(abn, 1, "Ps4Abn");
    // The blank of Ps4Dne is its value here, not padding.
    l.Raw(dne.empty() ? " " : dne.substr(0, 1));
    l.Number(f37, 2, "Ps4F37", true);
    l.Number(bta * 10, 3, "Tage x 10 (37)");
    l.Text(st1, 1, "Ps4St1");
    l.Number(f33, 2, "Ps4F33", true);
    l.Number(bas * 100, 5, "Stunden x 100 (33)");
    l.Text(st2, 1, "Ps4St2");
    l.Number(f12, 2, "Ps4F12", true);
    l.Number(sta * 10, 3, "Tage x 10 (12)");
    l.Raw("*");
    l.WriteTo(&file);
  }
  dbCursorClose(&g_curPaisybFile);
  file.Close();
}

// With AkrSsl 1 the staging starts empty; rows that could not be deleted
// would reach this run's files, so a failed delete stops the run.
void ClearStaging(const Billing& billing) {
  for (const char* table : {"Zta333Ps1B", "Zta333Ps3B", "Zta333Ps4B"}) {
    const std::string msg = std::string("DeleteFehler ") + table + ", Sqlfhl: %d";
    ClearStagingTable(billing, table, msg.c_str());
  }
}

}  // namespace

void ExportPaisyBr(const Billing& billing) {
  LogExportStart(billing, "\nPaisy(Br) Lohnprogramm Akr: %s, Abrnr: %d gestartet");
  ClearStaging(billing);
  g_br = BrState();
  ReadFirmCode(billing);
  SQL_Open_CurPaisyb(billing);
  BrRow r;
  int rc;
  while ((rc = SQL_Fetch_CurPaisyb(&r)) == DB_OK) ExportRecord(billing, &r);
  SQL_Close_CurPaisyb();
  if (rc == DB_FAIL) AbortRun(60);
  LogF("Paisy(Br) Lohnprogramm beendet");
  WriteP1File();
  WriteP3File();
  WriteP4File();
}
