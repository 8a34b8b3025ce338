// SAP export: sorts the run's transfer records (Zta331Zk1) by the absence
// flag of their mapping line (Zta171Lu1) into hour records (record kind
// 2010, staging table Zta333S10) and absence records (kind 2001, Zta333S01),
// with the client from the interface header (Zta171Lug). Each staging table
// is then written twice into the export folder: SAP2010.txt / SAP2001.txt in
// fixed width (94 characters) and SAP2010.csv / SAP2001.csv with the same
// field texts separated by semicolons. The four files of the old transfer
// folder are removed first.
//
// Hour records add up per client, payroll personnel number, wage type and
// period start; an absence record with the same key replaces the end date
// of the staged one. The amount field S10Btr stays empty: the hours travel
// in S10Std only, so a line reads the same whether one or several records
// were summed into it.
#include <cstdio>
#include <string>
#include <vector>

#include "db/config_tables.h"
#include "db/db.h"
#include "export/export_common.h"
#include "tables/billing.h"
#include "base/run_log.h"

namespace {

const char* const kHourFile = "SAP2010";
const char* const kAbsenceFile = "SAP2001";

// Width of the hours field: "%7.2f" holds -999.99 to 9999.99.
const size_t kHoursWidth = 7;

DbCursor g_curSap;
DbCursor g_curSapS10;
DbCursor g_curSapS01;

// A transfer record as the SAP cursor delivers it (texts right-trimmed,
// the dates as dd.mm.yyyy).
struct SapRecord {
  std::string stz, zkt, lna, von, bis;
  int32_t std = 0;
  std::string upn, lgr;
  int16_t rre = 0;
};

// One staged row of either kind, with the field texts as stored.
struct SapStaged {
  std::string art, mnd, pnr, nam, lna, von, bis, uzv, uzb;
  double std = 0.0;
  std::string btr, hnd, fil;
};

// ---- Transfer records --------------------------------------------------------

// The run's transfer records by payroll personnel number; the rest of the
// record identity makes the order total, so the absence that replaces an
// end date is the same on every engine.
int SQL_Open_CurSap(const Billing& billing) {
  return dbCursorOpen(
      &g_curSap, "SQL_Open_CurSap",
      [](const Dialect& d) {
        return "SELECT COALESCE(Zk1Stz, ' '), COALESCE(Zk1Zkt, ' '), COALESCE(Zk1Lna, ' '), " +
               d.style("Zk1Von", 104) + ", " + d.style("Zk1Bis", 104) +
               ", COALESCE(Zk1Std, 0), COALESCE(Zk1Upn, ' '), COALESCE(Zk1Lgr, ' '), Zk1Rre "
               "FROM " +
               d.tbl("Zta331Zk1") +
               " WHERE Zk1Abr = ? AND Zk1Lfn = ? ORDER BY Zk1Upn, Zk1Pnr, Zk1Stz, Zk1Bdt, "
               "Zk1Zkt, Zk1Lna, Zk1Lgr, Zk1Kst, Zk1Ktr, Zk1Von, Zk1Bis";
      },
      {PLong(billing.abrNum), PShort(billing.lfn)}, true);
}

int SQL_Fetch_CurSap(SapRecord* r) {
  *r = SapRecord();
  return dbCursorFetch(&g_curSap, "SQL_Fetch_CurSap",
                       {CText(&r->stz, 5, true), CText(&r->zkt, 5, true), CText(&r->lna, 20, true),
                        CText(&r->von, 10), CText(&r->bis, 10), CLong(&r->std),
                        CText(&r->upn, 8, true), CText(&r->lgr, 5, true), CShort(&r->rre)},
                       true);
}

int SQL_Close_CurSap() { return dbCursorClose(&g_curSap); }

// Absence flag and factor of the record's mapping line. The line is not
// chosen by a validity date; when several valid-from dates exist the newest
// line counts. 0 = found; 100 = no line, -1 = failure (outputs untouched).
int SQL_GetSapLu1Fkz(const Billing& billing, const SapRecord& r, std::string* fkz, double* mog) {
  return dbSelectOne(
      "SQL_GetSapLu1Fkz",
      [](const Dialect& d) {
        return "SELECT Lu1Fkz, Lu1Mog FROM " + d.tbl("Zta171Lu1") +
               " WHERE Lu1Num = ? AND Lu1Lna = ? AND Lu1Stz = ? AND Lu1Ztk = ? "
               "ORDER BY Lu1Gvo DESC, Lu1Fkz, Lu1Mog";
      },
      {PText(billing.lug.lug), PText(r.lna), PText(r.stz), PText(r.zkt)},
      {CText(fkz, 1, true), CDouble(mog)}, true);
}

// ---- Staging writes ----------------------------------------------------------

int SQLWriteZta333S10(const SapStaged& s) {
  StagingStatement insert{
      "SQLWriteZta333S10 (Ins)",
      [](const Dialect& d) {
        return "INSERT INTO " + d.tbl("Zta333S10") +
               " (S10Art, S10Mnd, S10Pnr, S10Nam, S10Lna, S10Von, S10Std, S10Btr, S10Hnd, "
               "S10Fil) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
      },
      {PText(s.art), PText(s.mnd), PText(s.pnr), PText(s.nam), PText(s.lna), PText(s.von),
       PDouble(s.std), PText(s.btr), PText(s.hnd), PText(s.fil)}};
  StagingStatement add{
      "SQLWriteZta333S10 (Upd)",
      [](const Dialect& d) {
        return "UPDATE " + d.tbl("Zta333S10") +
               " SET S10Std = S10Std + ? WHERE S10Mnd = ? AND S10Pnr = ? AND S10Lna = ? "
               "AND S10Von = ?";
      },
      {PDouble(s.std), PText(s.mnd), PText(s.pnr), PText(s.lna), PText(s.von)}};
  return StagingWrite(insert, add, true);
}

int SQLWriteZta333S01(const SapStaged& s) {
  StagingStatement insert{
      "SQLWriteZta333S01 (Ins)",
      [](const Dialect& d) {
        return "INSERT INTO " + d.tbl("Zta333S01") +
               " (S01Art, S01Mnd, S01Pnr, S01Nam, S01Lna, S01Von, S01Bis, S01Uzv, S01Hnd, "
               "S01Fil) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
      },
      {PText(s.art), PText(s.mnd), PText(s.pnr), PText(s.nam), PText(s.lna), PText(s.von),
       PText(s.bis), PText(s.uzv), PText(s.hnd), PText(s.fil)}};
  StagingStatement add{
      "SQLWriteZta333S01 (Upd)",
      [](const Dialect& d) {
        return "UPDATE " + d.tbl("Zta333S01") +
               " SET S01Bis = ? WHERE S01Mnd = ? AND S01Pnr = ? AND S01Lna = ? AND S01Von = ?";
      },
      {PText(s.bis), PText(s.mnd), PText(s.pnr), PText(s.lna), PText(s.von)}};
  return StagingWrite(insert, add, true);
}

// ---- Staged rows -------------------------------------------------------------

// Both staged kinds in the order of their keys, personnel number first.
int SQL_Open_CurSapS10() {
  return dbCursorOpen(
      &g_curSapS10, "SQL_Open_CurSapS10",
      [](const Dialect& d) {
        return "SELECT S10Art, S10Mnd, S10Pnr, S10Nam, S10Lna, S10Von, S10Std, S10Btr, "
               "S10Hnd, S10Fil FROM " +
               d.tbl("Zta333S10") + " ORDER BY S10Pnr, S10Mnd, S10Lna, S10Von";
      },
      {}, true);
}

int SQL_Fetch_CurSapS10(SapStaged* s) {
  *s = SapStaged();
  return dbCursorFetch(&g_curSapS10, "SQL_Fetch_CurSapS10",
                       {CText(&s->art, 4), CText(&s->mnd, 3), CText(&s->pnr, 8), CText(&s->nam, 30),
                        CText(&s->lna, 4), CText(&s->von, 10), CDouble(&s->std), CText(&s->btr, 13),
                        CText(&s->hnd, 1), CText(&s->fil, 14)},
                       true);
}

int SQL_Open_CurSapS01() {
  return dbCursorOpen(
      &g_curSapS01, "SQL_Open_CurSapS01",
      [](const Dialect& d) {
        return "SELECT S01Art, S01Mnd, S01Pnr, S01Nam, S01Lna, S01Von, S01Bis, S01Uzv, "
               "S01Uzb, S01Hnd, S01Fil FROM " +
               d.tbl("Zta333S01") + " ORDER BY S01Pnr, S01Mnd, S01Lna, S01Von";
      },
      {}, true);
}

int SQL_Fetch_CurSapS01(SapStaged* s) {
  *s = SapStaged();
  return dbCursorFetch(
      &g_curSapS01, "SQL_Fetch_CurSapS01",
      {CText(&s->art, 4), CText(&s->mnd, 3), CText(&s->pnr, 8), CText(&s->nam, 30),
       CText(&s->lna, 4), CText(&s->von, 10), CText(&s->bis, 10), CText(&s->uzv, 5),
       CText(&s->uzb, 5), CText(&s->hnd, 1), CText(&s->fil, 14)},
      true);
}

// ---- Mapping -------------------------------------------------------------------

// ddmmyyyy and two blanks from dd.mm.yyyy.
std::string SapDate(const std::string& date104) {
  if (date104.size() < 10) return date104;
  return date104.substr(0, 2) + date104.substr(3, 2) + date104.substr(6, 4) + "  ";
}

// The client: LugFir or, when that is empty, the billing circle; three
// characters at most.
std::string SapClient(const Billing& billing) {
  std::string lug, fir;
  int rc = SQL_GetLugFir(billing.circle, &lug, &fir);
  StopIfFailed(rc, "Zta171Lug-Lesenfehler: %d", rc);
  const std::string client = fir.empty() ? billing.circle : fir;
  NoteFieldValue("Mandant", client, client.substr(0, 3));
  return client.substr(0, 3);
}

// Stages one transfer record, or drops it (no absence flag, no minutes).
void StageRecord(const Billing& billing, const SapRecord& r, const std::string& client) {
  // Cleared before the lookup: a record without its mapping line is an
  // hour record with factor 0.
  std::string fkz;
  double mog = 0.0;
  int rc = SQL_GetSapLu1Fkz(billing, r, &fkz, &mog);
  if (rc == DB_FAIL) AbortRun(60);
  if (rc != DB_OK) {
    LogF("Fehler beim Lesen Zta171Lu1: %d", rc);
    LogF("kein Fehltagekennz. für Lohnart %s", r.lna.c_str());
  }

  SapStaged s;
  s.mnd = client;
  s.pnr = r.upn;
  s.lna = r.lna.substr(0, 4);
  NoteFieldValue("Lohnart", r.lna, s.lna);
  s.von = SapDate(r.von);
  s.hnd = r.rre == 2 ? "X" : " ";
  if (!fkz.empty() && fkz != "0") {
    s.art = "2001";
    s.bis = SapDate(r.bis);
    rc = SQLWriteZta333S01(s);
    StopUnlessOk(rc, "Zta333S01 Insert-/UpdateFehler, Sqlfhl: %d", rc);
    return;
  }
  if (r.std == 0) return;
  s.art = "2010";
  s.std = r.std / 60.0;
  if (mog != 0.0) s.std *= mog;
  rc = SQLWriteZta333S10(s);
  StopUnlessOk(rc, "Zta333S10 Insert-/UpdateFehler, Sqlfhl: %d", rc);
}

// ---- Files ---------------------------------------------------------------------

// Text left-aligned in a field of width characters (longer texts stay
// whole; the staging columns hold no longer ones).
std::string Field(const std::string& text, int width) {
  char buf[64];
  snprintf(buf, sizeof buf, "%-*s", width, text.c_str());
  return buf;
}

// The hours as "%7.2f" with a decimal comma in place of the point: the
// field of the semicolon file, which holds any width.
std::string HoursText(double hours) {
  char buf[48];
  snprintf(buf, sizeof buf, "%7.2f", hours);
  std::string text = buf;
  size_t point = text.find('.');
  if (point != std::string::npos) text[point] = ',';
  return text;
}

std::string Join(const std::vector<std::string>& fields, const char* sep) {
  std::string line;
  for (size_t i = 0; i < fields.size(); i++) {
    if (i > 0) line += sep;
    line += fields[i];
  }
  return line;
}

void WriteHourFiles() {
  ExportFile txt, csv;
  txt.Open(std::string(kHourFile) + ".txt", "Exportdatei SAP2010 kann nicht geoeffnet werden !");
  csv.Open(std::string(kHourFile) + ".csv",
           "Exportdatei SAP2010.csv kann nicht geoeffnet werden !");
  SQL_Open_CurSapS10();
  SapStaged s;
  int rc;
  while ((rc = SQL_Fetch_CurSapS10(&s)) == DB_OK) {
    const std::string hours = HoursText(s.std);
    if (hours.size() != kHoursWidth) {
      // The fixed-width line cannot hold the hours (10000 or more, or
      // -1000 or less): neither a cut nor a shifted line may reach payroll.
      dbCursorClose(&g_curSapS10);
      std::string msg = "Std. zu groß f.Übergabe, Pnr: " + s.pnr;
      StopUnfitValue(s.pnr, s.lna, "Std.", hours, msg.c_str());
    }
    std::vector<std::string> f = {
        Field(s.art, 4),  Field(s.mnd, 3), Field(s.pnr, 8),  Field(s.nam, 30), Field(s.lna, 4),
        Field(s.von, 10), hours,           Field(s.btr, 13), Field(s.hnd, 1),  Field(s.fil, 14)};
    txt.Line(Join(f, ""));
    csv.Line(Join(f, ";"));
  }
  dbCursorClose(&g_curSapS10);
  if (rc == DB_FAIL) AbortRun(60);
  txt.Close();
  csv.Close();
}

void WriteAbsenceFiles() {
  ExportFile txt, csv;
  txt.Open(std::string(kAbsenceFile) + ".txt", "Exportdatei SAP2001 kann nicht geoeffnet werden !");
  csv.Open(std::string(kAbsenceFile) + ".csv",
           "Exportdatei SAP2001.csv kann nicht geoeffnet werden !");
  SQL_Open_CurSapS01();
  SapStaged s;
  int rc;
  while ((rc = SQL_Fetch_CurSapS01(&s)) == DB_OK) {
    std::vector<std::string> f = {Field(s.art, 4),  Field(s.mnd, 3), Field(s.pnr, 8),
                                  Field(s.nam, 30), Field(s.lna, 4), Field(s.von, 10),
                                  Field(s.bis, 10), Field(s.uzv, 5), Field(s.uzb, 5),
                                  Field(s.hnd, 1),  Field(s.fil, 14)};
    txt.Line(Join(f, ""));
    csv.Line(Join(f, ";"));
  }
  dbCursorClose(&g_curSapS01);
  if (rc == DB_FAIL) AbortRun(60);
  txt.Close();
  csv.Close();
}

}  // namespace

void ExportSap(const Billing& billing) {
  LogExportStart(billing, "\nSAP-Lohnprogramm Akr: %s, Abrnr: %d gestartet");
  // Staged rows of an earlier run that cannot be removed would be added to
  // this run's: a failed delete stops the run.
  for (const char* table : {"Zta333S10", "Zta333S01"})
    ClearStagingTable(billing, table, "DeleteFehler ZTA333Sap, Sqlfhl: %d");

  std::string client = SapClient(billing);
  SQL_Open_CurSap(billing);
  SapRecord r;
  int rc;
  while ((rc = SQL_Fetch_CurSap(&r)) == DB_OK) StageRecord(billing, r, client);
  SQL_Close_CurSap();
  if (rc == DB_FAIL) AbortRun(60);

  for (const char* name : {"SAP2010.txt", "SAP2001.txt", "SAP2010.csv", "SAP2001.csv"})
    DeleteOldTransferFile(name);
  WriteHourFiles();
  WriteAbsenceFiles();
  LogF("SAP-Lohnprogramm beendet");
}
