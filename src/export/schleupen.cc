// Schleupen export: condenses the run's transfer records (Zta331Zk1) to one
// row per person and wage type in Zta333Sli, hours and days as digit
// strings with separate sign fields, and writes the staging table as
// LOXF-0001.csv into the export folder (after removing the old copy from
// the old transfer folder). Reads the interface values (Zta171Lug); writes
// no end line.
//
// Numbers. Person number, wage type and cost centre are read as decimal
// numbers and written with leading zeros ("%05d", "%03d", "%05d"). The file
// separates its fields, so a number with more digits is written whole; but
// a text that is not a number ("45A", "A12") would reach payroll as another
// one and stops the run, and so do two texts of a run that become the same
// number ("45" and "045"), which would add into each other.
//
// Digit strings. Hours are "%03d%02d": whole hours, then hundredths of an
// hour cut toward zero ((minutes mod 60) * 10 / 6), with as many digits for
// the hours as they need. The cut loses less than 0.6 minute and never maps
// two minute counts to the same hundredths, so the minutes of a stored
// string are recovered exactly by rounding up (hundredths * 3 / 5, rounded
// up); adding a record to a staged row therefore sums exact minutes. Days
// are tenths of a day times 10, "%04d". The digits hold the absolute value;
// the sign is SliVzs resp. SliVzt.
//
// Billing month. With AkrSsl 0 the rows of earlier runs stay and a record
// of the same person and wage type is added to them. Each row carries the
// month of the billing that staged it in SliTxt (a column the file does not
// take); an add is made only to a row of this billing's month, and a row of
// another month stops the run: its hours would reach payroll as this
// month's.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "db/config_tables.h"
#include "db/db.h"
#include "export/export_common.h"
#include "tables/billing.h"
#include "base/run_log.h"

namespace {

const char* const kFileName = "LOXF-0001.csv";

// Longest text read back from a digit column of Zta333Sli: numbers are
// written with all their digits, so a staged text may be wider than the
// column's usual width (a wage type of 20 digits, hours of a large sum).
const size_t kReadWidth = 32;

DbCursor g_curSchleupen;
DbCursor g_curSli;

// The person number each SliPnr text of this export was made of: two person
// numbers of one text would add two persons into one row.
std::map<std::string, std::string> g_pnrTexts;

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
// when there are none. Digits past the eighteenth are not taken (the text
// then does not spell the number, which RequireNumberText refuses).
long long LeadingNumber(const std::string& text) {
  size_t i = text.find_first_not_of(' ');
  if (i == std::string::npos) return 0;
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
  long long v = 0;
  for (size_t digits = 0; i < text.size() && text[i] >= '0' && text[i] <= '9'; i++, digits++)
    if (digits < 18) v = v * 10 + (text[i] - '0');
  return negative ? -v : v;
}

// The text of a person number, wage type or cost centre read as a number
// with at least width digits. Stops the run (60) when the text does not
// spell the number it is read as.
std::string NumberField(const char* field, const std::string& text, int width) {
  long long number = LeadingNumber(text);
  RequireNumberText(field, text, static_cast<long>(number));
  char buf[32];
  snprintf(buf, sizeof buf, "%0*lld", width, number);
  return buf;
}

std::string HoursDigits(long long minutes) {
  long long m = minutes < 0 ? -minutes : minutes;
  char buf[32];
  snprintf(buf, sizeof buf, "%03lld%02lld", m / 60, (m % 60) * 10 / 6);
  return buf;
}

std::string DaysDigits(long long tenths) {
  char buf[32];
  snprintf(buf, sizeof buf, "%04lld", (tenths < 0 ? -tenths : tenths) * 10);
  return buf;
}

// The minutes of a stored hours string and its sign.
long long StoredMinutes(const std::string& sign, const std::string& digits) {
  long long v = llabs(strtoll(digits.c_str(), nullptr, 10));
  long long minutes = v / 100 * 60 + (v % 100 * 3 + 4) / 5;
  return sign == "-" ? -minutes : minutes;
}

long long StoredTenths(const std::string& sign, const std::string& digits) {
  long long v = llabs(strtoll(digits.c_str(), nullptr, 10));
  return sign == "-" ? -(v / 10) : v / 10;
}

// Sets the sign and digit fields of row from minutes and tenths.
void SetValues(long long minutes, long long tenths, SliRow* row) {
  row->vzs = minutes < 0 ? "-" : "+";
  row->std = HoursDigits(minutes);
  row->vzt = tenths < 0 ? "-" : "+";
  row->tge = DaysDigits(tenths);
}

// The billing month mmyyyy of a yyyy.mm.dd period start.
std::string MonthOf(const std::string& von) {
  return von.size() >= 10 ? von.substr(5, 2) + von.substr(0, 4) : von;
}

// ---- Statements ----------------------------------------------------------------

// The run's transfer records in the order of their identity, so the cost
// centre kept from a row's first record is the same on every engine.
int SQL_Open_CurSchleupen(const Billing& billing) {
  return dbCursorOpen(
      &g_curSchleupen, "SQL_Open_CurSchleupen",
      [](const Dialect& d) {
        return "SELECT Zk1Pnr, Zk1Lna, Zk1Kst, Zk1Std, Zk1Tge FROM " + d.tbl("Zta331Zk1") +
               " WHERE Zk1Abr = ? AND Zk1Lfn = ? ORDER BY Zk1Pnr, Zk1Stz, Zk1Bdt, Zk1Zkt, "
               "Zk1Lna, Zk1Lgr, Zk1Kst, Zk1Ktr, Zk1Von, Zk1Bis";
      },
      {PLong(billing.abrNum), PShort(billing.lfn)}, true);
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

// The signs, digit strings and billing month of the staged row of s's key.
// 0, 100, -1.
int SQL_Zta333Sli_Get(SliRow* s) {
  return dbSelectOne(
      "SQL_Zta333Sli_Get",
      [](const Dialect& d) {
        return "SELECT SliVzs, SliStd, SliVzt, SliTge, SliTxt FROM " + d.tbl("Zta333Sli") +
               " WHERE SliPnr = ? AND SliLna = ?";
      },
      {PText(s->pnr), PText(s->lna)},
      {CText(&s->vzs, 1), CText(&s->std, kReadWidth, true), CText(&s->vzt, 1),
       CText(&s->tge, kReadWidth, true), CText(&s->txt, 14, true)},
      true);
}

// Sets the sums of the staged row of s's key and billing month. Returns 0,
// 100 (no such row) or the native error.
int SQL_Zta333Sli_Update(const SliRow& s) {
  return dbExecute(
      "SQL_Zta333Sli_Update",
      [](const Dialect& d) {
        return "UPDATE " + d.tbl("Zta333Sli") +
               " SET SliVzs = ?, SliStd = ?, SliVzt = ?, SliTge = ? WHERE SliPnr = ? AND "
               "SliLna = ? AND SliTxt = ?";
      },
      {PText(s.vzs), PText(s.std), PText(s.vzt), PText(s.tge), PText(s.pnr), PText(s.lna),
       PText(s.txt)},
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
  return dbCursorFetch(
      &g_curSli, "SQL_Fetch_CurSli",
      {CText(&s->kon, 4, true), CText(&s->pnr, kReadWidth, true), CText(&s->fnr, 2, true),
       CText(&s->lna, kReadWidth, true), CText(&s->vzb, 1, true), CText(&s->btg, 8, true),
       CText(&s->kst, kReadWidth, true), CText(&s->prd, 1, true), CText(&s->amt, 6, true),
       CText(&s->emt, 6, true), CText(&s->vzs, 1, true), CText(&s->std, kReadWidth, true),
       CText(&s->vzt, 1, true), CText(&s->tge, kReadWidth, true), CText(&s->vzp, 1, true),
       CText(&s->prz, 5, true), CText(&s->txt, 14)},
      true);
}

// ---- Steps ---------------------------------------------------------------------

// Stops the run (60) when another person number of this export became the
// same text. Unlike wage types and cost centres the filled person numbers
// are not listed at the end: nearly every one is filled.
void RequireOnePersonPerNumber(const std::string& pnr, const std::string& text) {
  auto seen = g_pnrTexts.emplace(text, pnr).first;
  if (seen->second == pnr) return;
  LogF("Personalnummer: \"%s\" und \"%s\" werden beide zu \"%s\", Übergabe abgebrochen",
       seen->second.c_str(), pnr.c_str(), text.c_str());
  AbortRun(60);
}

// Builds the staging row of a record for the billing month month. A text
// that is not the number it is read as stops the run (60).
void BuildRow(const SliRecord& r, const std::string& amt, const std::string& month, SliRow* s) {
  s->pnr = NumberField("Personalnummer", r.pnr, 5);
  RequireOnePersonPerNumber(r.pnr, s->pnr);
  s->lna = NumberField("Lohnart", r.lna, 3);
  NoteFieldValue("Lohnart", r.lna, s->lna);
  s->kst = NumberField("Kostenstelle", r.kst, 5);
  NoteFieldValue("Kostenstelle", r.kst, s->kst);
  SetValues(r.std, r.tge, s);
  s->kon = "LOAF";
  s->fnr = "00";
  s->vzb = "+";
  s->btg = "00000000";
  s->prd = "0";
  s->amt = amt;
  s->vzp = "+";
  s->prz = "00000";
  s->txt = month;
}

// Adds the record to the staged row of its key; a row of another billing
// month and any failure stop the run (the record would be lost or booked
// on the wrong month).
void AddToStaged(const SliRecord& r, SliRow* s) {
  SliRow stored = *s;
  int rc = SQL_Zta333Sli_Get(&stored);
  StopUnlessOk(rc, "Zta333Sli-ReadFehler, Pnr: %s, Sqlfhl: %d", r.pnr.c_str(), rc);
  if (stored.txt != s->txt) {
    LogF("Zta333Sli-MonatFehler, Pnr: %s, Lna: %s, bereitgestellt für: %s, Abrechnungsmonat: %s",
         r.pnr.c_str(), r.lna.c_str(), stored.txt.c_str(), s->txt.c_str());
    AbortRun(60);
  }
  SetValues(StoredMinutes(stored.vzs, stored.std) + r.std,
            StoredTenths(stored.vzt, stored.tge) + r.tge, s);
  rc = SQL_Zta333Sli_Update(*s);
  StopUnlessOk(rc, "Zta333Sli-UpdateFehler, Pnr: %s, Sql-Fehler: %d", r.pnr.c_str(), rc);
}

void StageRecord(const SliRecord& r, const std::string& amt, const std::string& month) {
  SliRow s;
  BuildRow(r, amt, month, &s);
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

void ExportSchleupen(const Billing& billing) {
  LogExportStart(billing, "\nSchleupen Lohnprogramm Akr: %s, Abrnr: %d gestartet");
  g_pnrTexts.clear();
  // An empty table (100) is no failure; rows that stay would be added to.
  ClearStagingTable(billing, "Zta333Sli", "DeleteFehler ZTA333Sli, Sqlfhl: %d");

  // Read as the interface's values; the rows use none of them.
  std::string lug, fir, akr;
  int16_t mon = 0;
  int rc = SQL_GetLugMonFir(billing.circle, &lug, &mon, &fir, &akr);
  if (rc == DB_FAIL) LogF("Zta171Lug-Lesenfehler: %d", rc);

  // The billing month, mmyyyy of the period start; the accounting month of
  // the file only with AkrAzr 31.
  const std::string month = MonthOf(billing.von);
  const std::string amt = billing.akrAzr == 31 && billing.von.size() >= 10 ? month : "";

  SQL_Open_CurSchleupen(billing);
  SliRecord r;
  while ((rc = SQL_Fetch_CurSchleupen(&r)) == DB_OK) StageRecord(r, amt, month);
  dbCursorClose(&g_curSchleupen);
  if (rc == DB_FAIL) AbortRun(60);

  WriteFile();
}
