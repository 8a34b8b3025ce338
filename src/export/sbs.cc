// SBS export: sums the run's hours (Zta331Zk1) per person, booking day,
// wage type and cost centre into the staging table Zta333Sbs and writes it
// as the fixed-width movement-data file BEWA-nnn.DAT or BWAnnnnn.DAT of the
// interface's firm (Zta171Lug) into the export folder, after removing the
// file of that name from the old transfer folder.
//
// What the file cannot carry as computed stops the run with status 60: a
// payroll personnel number longer than its six places, hours beyond the
// field, a line that does not fit, and two wage types or cost centres that
// the cut to 3 and 12 characters would sum into one row.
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

const char* const kFileFailMsg = " SBS-Exportdatei kann nicht geoeffnet werden !";
const size_t kLineWidth = 150;
const double kMaxHours = 999999;  // the hours field has eight digits, two of them decimals

DbCursor g_curSbs;
DbCursor g_curExpSbs;

// One staging row; the columns the exporter fills with constants are
// written as literals of the insert.
struct SbsRow {
  std::string jhr, mon, tag, pnr, lna, vzn;
  double std = 0, fkb = 0, fkc = 0, fkd = 0, fke = 0;
  std::string kst, ktr, bab, f01, ada, wkz, f63;
};

// Insert, else add the hours to the row with the same key. Every failure
// stops the run: a lost row would go unnoticed by the payroll office.
void WriteSbs(const SbsRow& r) {
  int rc = StagingWrite(
      {"SQL_Zta333Sbs_Insert",
       [](const Dialect& d) {
         return "INSERT INTO " + d.tbl("Zta333Sbs") +
                " (SbsJhr, SbsMon, SbsTag, SbsPnr, SbsLna, SbsVzn, SbsStd, SbsFkb, SbsFkc, "
                "SbsFkd, SbsFke, SbsKst, SbsKtr, SbsBab, SbsF01, SbsAda, SbsWkz, SbsF63) "
                "VALUES (?, ?, ?, ?, ?, '', ?, 0, 0, 0, 0, ?, '*00000000000', '*00', '0', '0', "
                "'E', '')";
       },
       {PText(r.jhr), PText(r.mon), PText(r.tag), PText(r.pnr), PText(r.lna), PDouble(r.std),
        PText(r.kst)}},
      {"SQL_Zta333Sbs_Update",
       [](const Dialect& d) {
         return "UPDATE " + d.tbl("Zta333Sbs") +
                " SET SbsStd = SbsStd + ? WHERE SbsPnr = ? AND SbsTag = ? AND SbsMon = ? AND "
                "SbsJhr = ? AND SbsLna = ? AND SbsKst = ?";
       },
       {PDouble(r.std), PText(r.pnr), PText(r.tag), PText(r.mon), PText(r.jhr), PText(r.lna),
        PText(r.kst)}},
      true);
  StopUnlessOk(rc, "Zta333Sbs Insert-/UpdateFehler, Sqlfhl: %d", rc);
}

// Sums the run's records into the staging table, up to the first payroll
// personnel number that is too long.
void CollectSbs(const Billing& billing) {
  dbCursorOpen(
      &g_curSbs, "SQL_Open_CurSbs",
      [](const Dialect& d) {
        return "SELECT COALESCE(Zk1Lna, ' '), " + d.style("Zk1Bdt", 12) +
               ", COALESCE(Zk1Std, 0), COALESCE(Zk1Kst, ' '), COALESCE(Zk1Ktr, ' '), "
               "COALESCE(Zk1Upn, ' ') FROM " +
               d.tbl("Zta331Zk1") + " WHERE Zk1Abr = ? AND Zk1Lfn = ? ORDER BY Zk1Upn";
      },
      {PLong(billing.abrNum), PShort(billing.lfn)}, true);
  std::string lna, bdt, kst, ktr, upn;
  int32_t minutes = 0;
  int rc;
  while ((rc = dbCursorFetch(&g_curSbs, "SQL_Fetch_CurSbs",
                             {CText(&lna, 20, true), CText(&bdt, 6, true), CLong(&minutes),
                              CText(&kst, 30, true), CText(&ktr, 6, true), CText(&upn, 8, true)},
                             true)) == DB_OK) {
    // A number the file cannot hold stops the run: ending the reading
    // there would hand over a file without the remaining records.
    if (upn.size() > 6) ExportFatal(("PersNr. zu lang : " + upn).c_str());
    SbsRow r;
    r.jhr = bdt.substr(0, 2);
    r.mon = bdt.size() > 2 ? bdt.substr(2, 2) : "";
    r.tag = bdt.size() > 4 ? bdt.substr(4, 2) : "";
    r.pnr = upn;
    r.lna = lna.substr(0, 3);
    NoteFieldValue("Lohnart", lna, r.lna);
    r.std = minutes != 0 ? minutes / 60.0 : 0;
    r.kst = kst.substr(0, 12);
    NoteFieldValue("Kostenstelle", kst, r.kst);
    WriteSbs(r);
  }
  dbCursorClose(&g_curSbs);
  if (rc == DB_FAIL) AbortRun(60);
}

// The file name of the firm: BWA with five places from 1000 on, else
// BEWA- with three. The firm becomes part of a path, so it may hold
// letters and digits only.
std::string FileName(const Billing& billing) {
  std::string lug, fir;
  int rc = SQL_GetLugFir(billing.circle, &lug, &fir);
  StopIfFailed(rc, "Zta171Lug-Lesenfehler: %d", rc);
  if (fir.empty()) fir = billing.circle;
  for (char c : fir) {
    bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!ok) {
      std::string msg = "Firma ungültig für den Dateinamen : " + fir;
      ExportFatal(msg.c_str());
    }
  }
  if (strtol(fir.c_str(), nullptr, 10) >= 1000) {
    NoteFieldValue("Firma", fir, fir.substr(0, 5));
    return "BWA" + ZeroFill(fir.substr(0, 5), 5) + ".DAT";
  }
  return "BEWA-" + ZeroFill(fir, 3) + ".DAT";
}

// A value in hundredths, eight digits filled with zeros.
std::string Hundredths(double v) {
  char buf[400];
  snprintf(buf, sizeof buf, "%08.0f", v * 100);
  return buf;
}

// One line of 150 characters, or empty when a value does not fit its field.
std::string Line(const SbsRow& r) {
  std::string line = r.jhr + r.mon + r.tag + ZeroFill(r.pnr, 6) + ZeroFill(r.lna, 3) +
                     (r.std < 0 ? "1" : "0") + Hundredths(std::fabs(r.std)) + Hundredths(r.fkb) +
                     Hundredths(r.fkc) + Hundredths(r.fkd) + Hundredths(r.fke) +
                     ZeroFill(r.kst, 12) + ZeroFill(r.ktr, 12) + r.bab + r.f01 +
                     ZeroFill(r.ada, 2) + r.wkz + ZeroFill(r.f63, 63);
  return line.size() == kLineWidth ? line : "";
}

void WriteSbsFile(const Billing& billing) {
  std::string name = FileName(billing);
  DeleteOldTransferFile(name);
  ExportFile file;
  file.Open(name, kFileFailMsg);
  // Rows of one person come out in the order of the rest of their key.
  dbCursorOpen(
      &g_curExpSbs, "SQL_Open_ExpSbs",
      [](const Dialect& d) {
        return "SELECT SbsJhr, SbsMon, SbsTag, SbsPnr, SbsLna, SbsVzn, SbsStd, SbsFkb, SbsFkc, "
               "SbsFkd, SbsFke, SbsKst, SbsKtr, SbsBab, SbsF01, SbsAda, SbsWkz, SbsF63 FROM " +
               d.tbl("Zta333Sbs") + " ORDER BY SbsPnr, SbsJhr, SbsMon, SbsTag, SbsLna, SbsKst";
      },
      {}, true);
  SbsRow r;
  int rc;
  for (;;) {
    r = SbsRow();
    rc = dbCursorFetch(&g_curExpSbs, "SQL_Fetch_ExpSbs",
                       {CText(&r.jhr, 2, true), CText(&r.mon, 2, true), CText(&r.tag, 2, true),
                        CText(&r.pnr, 6, true), CText(&r.lna, 3, true), CText(&r.vzn, 1, true),
                        CDouble(&r.std), CDouble(&r.fkb), CDouble(&r.fkc), CDouble(&r.fkd),
                        CDouble(&r.fke), CText(&r.kst, 12, true), CText(&r.ktr, 12, true),
                        CText(&r.bab, 3, true), CText(&r.f01, 1, true), CText(&r.ada, 2, true),
                        CText(&r.wkz, 1, true), CText(&r.f63, 63, true)},
                       true);
    if (rc != DB_OK) break;
    // Hours beyond the field stop the run: written as 0 they would reach
    // payroll as none at all.
    if (!(std::fabs(r.std) <= kMaxHours)) {
      char hours[64];
      snprintf(hours, sizeof hours, "%.2f", r.std);
      std::string msg = "Std. zu groß f.Übergabe, Pnr: " + r.pnr;
      StopUnfitValue(r.pnr, r.lna, "Std.", hours, msg.c_str());
    }
    std::string line = Line(r);
    if (line.empty()) {
      StopLineRefused(r.pnr, r.lna, r.std);
    }
    file.Line(line);
  }
  dbCursorClose(&g_curExpSbs);
  if (rc == DB_FAIL) AbortRun(60);
  file.Close();
}

}  // namespace

void ExportSbs(const Billing& billing) {
  LogExportStart(billing, "\nSBS-Lohnprogramm Akr: %s, Abrnr: %d gestartet");
  ClearStagingTable(billing, "Zta333Sbs", "DeleteFehler ZTA333Sbs, Sqlfhl: %d");
  CollectSbs(billing);
  WriteSbsFile(billing);
  LogF("SBS-Lohnprogramm beendet");
}
