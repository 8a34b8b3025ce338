// Baumann export: sums the run's hours (Zta331Zk1) per person, accounting
// month and wage type into the staging table Zta333Bmn, with the firm of
// the interface header (Zta171Lug), and writes it as the fixed-width file
// BMNLUG.txt into the export folder, after removing BMNLUG.txt from the old
// transfer folder.
//
// A person number, cost centre or wage type longer than its field, and a
// line that does not fit, stop the run with status 60; the firm is cut to
// its five places as Baumann asks, and the cut is reported.
#include <cstdio>
#include <string>

#include "db/config_tables.h"
#include "db/db.h"
#include "export/export_common.h"
#include "tables/billing.h"
#include "base/run_log.h"

namespace {

const char* const kFileName = "BMNLUG.txt";
const size_t kLineWidth = 80;

DbCursor g_curBmn;
DbCursor g_curExpBmn;

// One staging row; the columns the exporter fills with constants are
// written as literals of the insert.
struct BmnRow {
  std::string stz, fir, fl1, pnr, kst, dat, abm, lna;
  double std = 0;
  std::string knz;
  double zf1 = 0, zf2 = 0;
  std::string fl2, anf, psn;
  double fkt = 0, zus = 0;
};

// Whole hours plus the remaining minutes in hundredths of an hour, each
// part cut to a whole number: 90 minutes are 1.50, 20 minutes 0.33.
double Hours(int32_t minutes) { return minutes / 60 + (minutes % 60 * 10 / 6) * 0.01; }

// The firm of the interface header, read again; at most five characters.
std::string Firm(const Billing& billing) {
  LugHeader lug = billing.lug;
  int rc = SQL_GetLug(billing.circle, &lug);
  StopIfFailed(rc, "Zta171Lug-Lesenfehler: %d", rc);
  std::string fir = RightTrim(lug.fir);
  if (fir.size() > 5) {
    LogF("Firma zu lang : %s", fir.c_str());
    NoteFieldValue("Firma", fir, fir.substr(0, 5));
    fir.resize(5);
  }
  return fir;
}

// Insert, else add the hours to the row with the same person, month and
// wage type (the first cost centre stays). Every failure stops the run: a
// lost row would go unnoticed by the payroll office.
void WriteBmn(const BmnRow& r) {
  int rc = StagingWrite(
      {"SQL_Zta333Bmn_Insert",
       [](const Dialect& d) {
         return "INSERT INTO " + d.tbl("Zta333Bmn") +
                " (BmnStz, BmnFir, BmnFl1, BmnPnr, BmnKst, BmnDat, BmnAbm, BmnLna, BmnStd, "
                "BmnKnz, BmnZf1, BmnZf2, BmnFl2, BmnAnf, BmnPsn, BmnFkt, BmnZus) "
                "VALUES ('83', ?, '', ?, ?, '', ?, ?, ?, '0', 0, 0, '', '', '', 0, 0)";
       },
       {PText(r.fir), PText(r.pnr), PText(r.kst), PText(r.abm), PText(r.lna), PDouble(r.std)}},
      {"SQL_Zta333Bmn_Update",
       [](const Dialect& d) {
         return "UPDATE " + d.tbl("Zta333Bmn") +
                " SET BmnStd = BmnStd + ? WHERE BmnStz = '83' AND BmnPnr = ? AND BmnAbm = ? "
                "AND BmnLna = ?";
       },
       {PDouble(r.std), PText(r.pnr), PText(r.abm), PText(r.lna)}},
      true);
  StopUnlessOk(rc, "Zta333Bmn Insert-/UpdateFehler, Sqlfhl: %d", rc);
}

// Sums the run's records into the staging table up to the first record
// with a value too long; returns the number of records fetched.
int CollectBmn(const Billing& billing, const std::string& fir) {
  // Person, wage type and cost centre first, then the rest of the record's
  // identity: the first cost centre of a sum, and where the reading stops,
  // are the same on every engine.
  dbCursorOpen(
      &g_curBmn, "SQL_Open_CurBmn",
      [](const Dialect& d) {
        return "SELECT Zk1Lna, " + d.date102("Zk1Bdt") +
               ", COALESCE(Zk1Std, 0), Zk1Kst, Zk1Upn FROM " + d.tbl("Zta331Zk1") +
               " WHERE Zk1Abr = ? AND Zk1Lfn = ? ORDER BY Zk1Upn, Zk1Lna, Zk1Kst, Zk1Pnr, "
               "Zk1Stz, Zk1Bdt, Zk1Zkt, Zk1Lgr, Zk1Ktr, Zk1Von, Zk1Bis";
      },
      {PLong(billing.abrNum), PShort(billing.lfn)}, true);
  const std::string abm = billing.von.size() >= 7 ? billing.von.substr(5, 2) : "";
  std::string lna, bdt, kst, upn;
  int32_t minutes = 0;
  int count = 0;
  int rc;
  while ((rc = dbCursorFetch(&g_curBmn, "SQL_Fetch_CurBmn",
                             {CText(&lna, 20, true), CText(&bdt, 10), CLong(&minutes),
                              CText(&kst, 30, true), CText(&upn, 8, true)},
                             true)) == DB_OK) {
    count++;
    // A value the file cannot hold stops the run: ending the reading there
    // would hand over a file without the remaining records.
    if (upn.size() > 4) ExportFatal(("PersNr. zu lang : " + upn).c_str());
    if (kst.size() > 6) ExportFatal(("Kostenstelle zu lang : " + kst).c_str());
    if (lna.size() > 3) ExportFatal(("Lohnart zu lang : " + lna).c_str());
    BmnRow r;
    r.fir = fir;
    r.pnr = upn;
    r.kst = kst;
    r.abm = abm;
    r.lna = lna;
    r.std = Hours(minutes);
    WriteBmn(r);
  }
  dbCursorClose(&g_curBmn);
  if (rc == DB_FAIL) AbortRun(60);
  return count;
}

// A number right-aligned in width with two decimals and a decimal comma.
std::string Number(double v, int width) {
  char buf[400];
  snprintf(buf, sizeof buf, "%*.2f", width, v);
  for (char* p = buf; *p != '\0'; p++)
    if (*p == '.') *p = ',';
  return buf;
}

// One line of 80 characters, or empty when a value does not fit its field.
std::string Line(const BmnRow& r) {
  return FixedWidthText(kLineWidth, "%-2s%-5s%-3s%-4s%-6s%-2s%-2s%-3s%s%-1s%s%s%-2s%-11s%-5s%s%s",
                        r.stz.c_str(), r.fir.c_str(), r.fl1.c_str(), r.pnr.c_str(), r.kst.c_str(),
                        r.dat.c_str(), r.abm.c_str(), r.lna.c_str(), Number(r.std, 8).c_str(),
                        r.knz.c_str(), Number(r.zf1, 8).c_str(), Number(r.zf2, 8).c_str(),
                        r.fl2.c_str(), r.anf.c_str(), r.psn.c_str(), Number(r.fkt, 5).c_str(),
                        Number(r.zus, 5).c_str());
}

void WriteBmnFile() {
  DeleteOldTransferFile(kFileName);
  ExportFile file;
  file.Open(kFileName, " BMN-Exportdatei kann nicht geoeffnet werden !");
  dbCursorOpen(
      &g_curExpBmn, "SQL_Open_ExpBmn",
      [](const Dialect& d) {
        return "SELECT BmnStz, BmnFir, BmnFl1, BmnPnr, BmnKst, BmnDat, BmnAbm, BmnLna, BmnStd, "
               "BmnKnz, BmnZf1, BmnZf2, BmnFl2, BmnAnf, BmnPsn, BmnFkt, BmnZus FROM " +
               d.tbl("Zta333Bmn") + " ORDER BY BmnPnr, BmnStz, BmnAbm, BmnLna";
      },
      {}, true);
  BmnRow r;
  int rc;
  for (;;) {
    r = BmnRow();
    rc = dbCursorFetch(
        &g_curExpBmn, "SQL_Fetch_ExpBmn",
        {CText(&r.stz, 2, true), CText(&r.fir, 5, true), CText(&r.fl1, 3, true),
         CText(&r.pnr, 4, true), CText(&r.kst, 6, true), CText(&r.dat, 2, true),
         CText(&r.abm, 2, true), CText(&r.lna, 3, true), CDouble(&r.std), CText(&r.knz, 1, true),
         CDouble(&r.zf1), CDouble(&r.zf2), CText(&r.fl2, 2, true), CText(&r.anf, 11, true),
         CText(&r.psn, 5, true), CDouble(&r.fkt), CDouble(&r.zus)},
        true);
    if (rc != DB_OK) break;
    std::string line = Line(r);
    if (line.empty()) {
      StopLineRefused(r.pnr, r.lna, r.std);
    }
    file.Line(line);
  }
  dbCursorClose(&g_curExpBmn);
  if (rc == DB_FAIL) AbortRun(60);
  file.Close();
}

}  // namespace

void ExportBaumann(const Billing& billing) {
  LogExportStart(billing, "\nBaumann-Lohnprogramm Akr: %s, Abrnr: %d gestartet");
  ClearStagingTable(billing, "Zta333Bmn", "DeleteFehler Zta333Bmn, Sqlfhl: %d");
  std::string fir = Firm(billing);
  int count = CollectBmn(billing, fir);
  WriteBmnFile();
  LogExportCount(ExportCount::Passed, count);
  LogF("Baumann-Lohnprogramm beendet");
}
