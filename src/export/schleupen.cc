// Schleupen export: condenses the run's transfer records (Zta331Zk1) to one
// row per person and wage type in Zta333Sli, hours and days as fixed-width
// digit strings with separate sign fields, and writes the staging table as
// LOXF-0001.csv into the export folder (after removing the old copy from
// the old transfer folder). Reads the interface values (Zta171Lug); writes
// no end line.
//
// Digit strings. Hours are "%03d%02d": whole hours, then hundredths of an
// hour cut toward zero ((minutes mod 60) * 10 / 6). The cut loses less than
// 0.6 minute and never maps two minute counts to the same hundredths, so
// the minutes of a stored string are recovered exactly by rounding up
// (hundredths * 3 / 5, rounded up); adding a record to a staged row
// therefore sums exact minutes. Days are tenths of a day times 10, "%04d".
// The digits hold the absolute value; the sign is SliVzs resp. SliVzt.
// A record whose numbers do not fit their digits (a person number beyond
// five digits, hours of 1000 or more, ...) is refused with a log line, so
// no digit string is ever wider than its field.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "db/config_tables.h"
#include "db/db.h"
#include "export/export_common.h"
#include "run/run_context.h"
#include "run/run_log.h"

namespace {

const char* const kFileName = "LOXF-0001.csv";
const int32_t kMaxMinutes = 999 * 60 + 59;  // "99999": 999 hours and 99 hundredths
const int32_t kMaxTenths = 999;             // "9990": 99.9 days

DbCursor g_curSchleupen;
DbCursor g_curSli;

// A transfer record as the Schleupen cursor delivers it (texts trimmed).
struct SliRecord {
  std::string pnr, lna, kst;
  int32_t std = 0, tge = 0;
};

// One Zta333Sli row, all texts.
struct SliRow {
  std::string kon, pnr, fnr, lna, vzb, btg, kst, prd, amt, emt, vzs, std, vzt, tge, vzp, prz, txt;
};

// ---- Numbers and digit strings -------------------------------------------------

// The leading number of a text: blanks, an optional sign, then digits; 0
// when there are none. False when the text has no digits or its number
// has more than nine digits.
bool ReadNumber(const std::string& text, long* value) {
  size_t i = text.find_first_not_of(' ');
  if (i == std::string::npos) i = text.size();
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long v = 0;
  size_t digits = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; i++, digits++)
    if (digits < 10) v = v * 10 + (text[i] - '0');
  *value = negative ? -v : v;
  return digits > 0 && digits <= 9;
}

// value as "%0*d" when it is a whole number of at most width digits.
bool Digits(long value, int width, std::string* text) {
  char buf[32];
  snprintf(buf, sizeof buf, "%0*ld", width, value);
  *text = buf;
  return value >= 0 && text->size() == static_cast<size_t>(width);
}

std::string HoursDigits(int32_t minutes) {
  int32_t m = minutes < 0 ? -minutes : minutes;
  char buf[16];
  snprintf(buf, sizeof buf, "%03d%02d", m / 60, (m % 60) * 10 / 6);
  return buf;
}

std::string DaysDigits(int32_t tenths) {
  char buf[16];
  snprintf(buf, sizeof buf, "%04d", (tenths < 0 ? -tenths : tenths) * 10);
  return buf;
}

// The minutes of a stored hours string and its sign.
int32_t StoredMinutes(const std::string& sign, const std::string& digits) {
  long v = strtol(digits.c_str(), nullptr, 10);
  if (v < 0) v = -v;
  long minutes = v / 100 * 60 + (v % 100 * 3 + 4) / 5;
  return static_cast<int32_t>(sign == "-" ? -minutes : minutes);
}

int32_t StoredTenths(const std::string& sign, const std::string& digits) {
  long v = strtol(digits.c_str(), nullptr, 10);
  if (v < 0) v = -v;
  return static_cast<int32_t>(sign == "-" ? -(v / 10) : v / 10);
}

// Sets the sign and digit fields of row from minutes and tenths; false
// when one of them does not fit its digits.
bool SetValues(int32_t minutes, int32_t tenths, SliRow* row) {
  if (minutes > kMaxMinutes || minutes < -kMaxMinutes) return false;
  if (tenths > kMaxTenths || tenths < -kMaxTenths) return false;
  row->vzs = minutes < 0 ? "-" : "+";
  row->std = HoursDigits(minutes);
  row->vzt = tenths < 0 ? "-" : "+";
  row->tge = DaysDigits(tenths);
  return true;
}

// ---- Statements ----------------------------------------------------------------

// The run's transfer records in the order of their identity, so the cost
// centre kept from a row's first record is the same on every engine.
int SQL_Open_CurSchleupen() {
  return dbCursorOpen(
      &g_curSchleupen, "SQL_Open_CurSchleupen",
      [](const Dialect& d) {
        return "SELECT Zk1Pnr, Zk1Lna, Zk1Kst, Zk1Std, Zk1Tge FROM " + d.tbl("Zta331Zk1") +
               " WHERE Zk1Abr = ? AND Zk1Lfn = ? ORDER BY Zk1Pnr, Zk1Stz, Zk1Bdt, Zk1Zkt, "
               "Zk1Lna, Zk1Lgr, Zk1Kst, Zk1Ktr, Zk1Von, Zk1Bis";
      },
      {PLong(g_run.abrNum), PShort(g_run.lfn)}, true);
}

int SQL_Fetch_CurSchleupen(SliRecord* r) {
  *r = SliRecord();
  return dbCursorFetch(&g_curSchleupen, "SQL_Fetch_CurSchleupen",
                       {CText(&r->pnr, 8, true), CText(&r->lna, 20, true), CText(&r->kst, 30, true),
                        CLong(&r->std), CLong(&r->tge)},
                       true);
}

// Returns 0 or the native error; no log line of its own.
int SQL_Zta333Sli_Insert(const SliRow& s) {
  return dbExecute(
      "SQL_Zta333Sli_Insert",
      [](const Dialect& d) {
        return "INSERT INTO " + d.tbl("Zta333Sli") +
               " (SliKon, SliPnr, SliFnr, SliLna, SliVzb, SliBtg, SliKst, SliPrd, SliAmt, "
               "SliEmt, SliVzs, SliStd, SliVzt, SliTge, SliVzp, SliPrz, SliTxt) "
               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
      },
      {PText(s.kon), PText(s.pnr), PText(s.fnr), PText(s.lna), PText(s.vzb), PText(s.btg),
       PText(s.kst), PText(s.prd), PText(s.amt), PText(s.emt), PText(s.vzs), PText(s.std),
       PText(s.vzt), PText(s.tge), PText(s.vzp), PText(s.prz), PText(s.txt)},
      DbWrite::Silent);
}

// The signs and digit strings of the staged row of s's key. 0, 100, -1.
int SQL_Zta333Sli_Get(SliRow* s) {
  return dbSelectOne(
      "SQL_Zta333Sli_Get",
      [](const Dialect& d) {
        return "SELECT SliVzs, SliStd, SliVzt, SliTge FROM " + d.tbl("Zta333Sli") +
               " WHERE SliPnr = ? AND SliLna = ?";
      },
      {PText(s->pnr), PText(s->lna)},
      {CText(&s->vzs, 1), CText(&s->std, 5, true), CText(&s->vzt, 1), CText(&s->tge, 4, true)},
      true);
}

// Returns 0, 100 (the row is gone) or the native error.
int SQL_Zta333Sli_Update(const SliRow& s) {
  return dbExecute(
      "SQL_Zta333Sli_Update",
      [](const Dialect& d) {
        return "UPDATE " + d.tbl("Zta333Sli") +
               " SET SliVzs = ?, SliStd = ?, SliVzt = ?, SliTge = ? WHERE SliPnr = ? AND "
               "SliLna = ?";
      },
      {PText(s.vzs), PText(s.std), PText(s.vzt), PText(s.tge), PText(s.pnr), PText(s.lna)},
      DbWrite::Logged);
}

// The staged rows in key order.
int SQL_Open_CurSli() {
  return dbCursorOpen(
      &g_curSli, "SQL_Open_CurSli",
      [](const Dialect& d) {
        return "SELECT SliKon, SliPnr, SliFnr, SliLna, SliVzb, SliBtg, SliKst, SliPrd, SliAmt, "
               "SliEmt, SliVzs, SliStd, SliVzt, SliTge, SliVzp, SliPrz, SliTxt FROM " +
               d.tbl("Zta333Sli") + " ORDER BY SliPnr, SliLna";
      },
      {}, true);
}

int SQL_Fetch_CurSli(SliRow* s) {
  *s = SliRow();
  return dbCursorFetch(&g_curSli, "SQL_Fetch_CurSli",
                       {CText(&s->kon, 4, true), CText(&s->pnr, 5, true), CText(&s->fnr, 2, true),
                        CText(&s->lna, 3, true), CText(&s->vzb, 1, true), CText(&s->btg, 8, true),
                        CText(&s->kst, 5, true), CText(&s->prd, 1, true), CText(&s->amt, 6, true),
                        CText(&s->emt, 6, true), CText(&s->vzs, 1, true), CText(&s->std, 5, true),
                        CText(&s->vzt, 1, true), CText(&s->tge, 4, true), CText(&s->vzp, 1, true),
                        CText(&s->prz, 5, true), CText(&s->txt, 14)},
                       true);
}

// ---- Steps ---------------------------------------------------------------------

// Logs a record that cannot be transferred and why.
void Refuse(const SliRecord& r, const char* why) {
  LogF("Zta333Sli: Satz nicht übergeben, Pnr: %s, Lna: %s, Kst: %s, Min.: %d, Tge: %d (%s)",
       r.pnr.c_str(), r.lna.c_str(), r.kst.c_str(), r.std, r.tge, why);
}

// Builds the staging row of a record; false (logged) when a number does
// not fit its digits.
bool BuildRow(const SliRecord& r, const std::string& amt, SliRow* s) {
  long pnr = 0, lna = 0, kst = 0;
  bool pnrOk = ReadNumber(r.pnr, &pnr) && Digits(pnr, 5, &s->pnr);
  bool lnaOk = ReadNumber(r.lna, &lna) && Digits(lna, 3, &s->lna);
  ReadNumber(r.kst, &kst);  // a cost centre without digits is cost centre 0
  bool kstOk = Digits(kst, 5, &s->kst);
  if (!pnrOk || !lnaOk || !kstOk) {
    Refuse(r, "Pnr, Lna und Kst müssen Zahlen mit höchstens 5, 3 und 5 Stellen sein");
    return false;
  }
  if (!SetValues(r.std, r.tge, s)) {
    Refuse(r, "Wert zu groß f.Übergabe");
    return false;
  }
  s->kon = "LOAF";
  s->fnr = "00";
  s->vzb = "+";
  s->btg = "00000000";
  s->prd = "0";
  s->amt = amt;
  s->vzp = "+";
  s->prz = "00000";
  s->txt = " ";
  return true;
}

// Adds the record to the staged row of its key; any failure stops the run
// (the record would be lost).
void AddToStaged(const SliRecord& r, SliRow* s) {
  SliRow stored = *s;
  int rc = SQL_Zta333Sli_Get(&stored);
  StopUnlessOk(rc, "Zta333Sli-ReadFehler, Pnr: %s, Sqlfhl: %d", r.pnr.c_str(), rc);
  int32_t minutes = StoredMinutes(stored.vzs, stored.std) + r.std;
  int32_t tenths = StoredTenths(stored.vzt, stored.tge) + r.tge;
  if (!SetValues(minutes, tenths, s)) {
    Refuse(r, "Summe zu groß f.Übergabe");
    return;
  }
  rc = SQL_Zta333Sli_Update(*s);
  StopUnlessOk(rc, "Zta333Sli-UpdateFehler, Pnr: %s, Sql-Fehler: %d", r.pnr.c_str(), rc);
}

void StageRecord(const SliRecord& r, const std::string& amt) {
  SliRow s;
  if (!BuildRow(r, amt, &s)) return;
  int rc = SQL_Zta333Sli_Insert(s);
  if (rc == DB_DUPLICATE) {
    AddToStaged(r, &s);
    return;
  }
  StopUnlessOk(rc, "Zta333Sli-InsertFehler, Pnr: %s, Lna: %s, Sqlfhl: %d", r.pnr.c_str(),
               r.lna.c_str(), rc);
}

void WriteFile() {
  DeleteOldTransferFile(kFileName);
  ExportFile file;
  file.Open(kFileName, "Exportdatei LOXF-0001 kann nicht geoeffnet werden !");
  file.Printf(".\n");
  SQL_Open_CurSli();
  SliRow s;
  int rc;
  while ((rc = SQL_Fetch_CurSli(&s)) == DB_OK) {
    file.Printf("%s;%s;%s;;%s;%s;%s;%s;;%s;%s;;%s;%s;%s;%s;%s;%s;%s;;;;;;;;;\n", s.kon.c_str(),
                s.pnr.c_str(), s.fnr.c_str(), s.lna.c_str(), s.vzb.c_str(), s.btg.c_str(),
                s.kst.c_str(), s.prd.c_str(), s.amt.c_str(), s.emt.c_str(), s.vzs.c_str(),
                s.std.c_str(), s.vzt.c_str(), s.tge.c_str(), s.vzp.c_str(), s.prz.c_str());
  }
  dbCursorClose(&g_curSli);
  if (rc == DB_FAIL) AbortRun(60);
  file.Close();
}

}  // namespace

void ExportSchleupen() {
  LogExportStart("\nSchleupen Lohnprogramm Akr: %s, Abrnr: %d gestartet");
  // An empty table (100) is no failure; rows that stay would be added to.
  ClearStagingTable("Zta333Sli", "DeleteFehler ZTA333Sli, Sqlfhl: %d");

  // Read as the interface's values; the rows use none of them.
  std::string lug, fir, akr;
  int16_t mon = 0;
  int rc = SQL_GetLugMonFir(g_run.circle, &lug, &mon, &fir, &akr);
  if (rc == DB_FAIL) LogF("Zta171Lug-Lesenfehler: %d", rc);

  std::string amt;
  // The accounting month mmyyyy of the period start.
  if (g_run.akrAzr == 31 && g_run.von.size() >= 10)
    amt = g_run.von.substr(5, 2) + g_run.von.substr(0, 4);

  SQL_Open_CurSchleupen();
  SliRecord r;
  while ((rc = SQL_Fetch_CurSchleupen(&r)) == DB_OK) StageRecord(r, amt);
  dbCursorClose(&g_curSchleupen);
  if (rc == DB_FAIL) AbortRun(60);

  WriteFile();
}
