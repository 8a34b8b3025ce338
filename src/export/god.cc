// GOD export: collects the run's records of type "970" (hours per person,
// wage type and period, with the cost centre the mapping line passes on,
// Zta171Lu1) and "331" (absence periods) from Zta331Zk1 in the staging
// table Zta333God, with the participant number of the interface
// (Zta171Lug), and writes it as the fixed-width file PVZERZDP.DAT with two
// header lines into the export folder, after removing PVZERZDP.DAT from
// the old transfer folder.
//
// A wage type or cost centre longer than its field, and a line that does
// not fit, stop the run with status 60. Records of other types are not
// taken by GOD: they are logged and counted as left out.
#include <cstdio>
#include <string>
#include <vector>

#include "db/config_tables.h"
#include "db/db.h"
#include "export/export_common.h"
#include "tables/billing.h"
#include "base/run_log.h"

namespace {

const char* const kFileName = "PVZERZDP.DAT";
const size_t kWidth970 = 75;  // without the name at the end
const size_t kWidth331 = 56;

DbCursor g_curGod;
DbCursor g_curExpGod;

// One staging row; GodEin, GodEar and GodNam stay empty and are written as
// literals of the insert.
struct GodRow {
  std::string art, tnr, pnr, lna, dvo, dbi;
  double std = 0;
  std::string ein, kst, ear, fvo, fbi, fgr, nam;
};

// A transfer record as the cursor delivers it; dates as yyyymmdd.
struct GodRecord {
  ExportRow row;  // stz, bdt, pnr, zkt, lna, kst, std, upn
  std::string lgr, von, bis;
};

// mmyy and ddmmyy of a yyyymmdd text; empty for a text too short.
std::string Mmyy(const std::string& d) {
  return d.size() >= 8 ? d.substr(4, 2) + d.substr(2, 2) : "";
}
std::string Ddmmyy(const std::string& d) { return d.size() >= 8 ? d.substr(6, 2) + Mmyy(d) : ""; }

// The participant number of every line. It has four places: a longer one
// would shift every line, and a cut one would name another participant,
// so it stops the run. A header that vanished since the run read it leaves
// the number read then.
std::string Participant(const Billing& billing) {
  std::string lug, tnr = billing.lug.fir;
  int rc = SQL_GetLugFir(billing.circle, &lug, &tnr);
  StopIfFailed(rc, "Zta171Lug-Lesenfehler: %d", rc);
  tnr = RightTrim(tnr);
  if (tnr.size() > 4) {
    std::string msg = "TeilnehmerNr. zu lang : " + tnr;
    ExportFatal(msg.c_str());
  }
  return tnr;
}

// Insert, else add the hours and take the new end date. Every failure
// stops the run: a lost row would go unnoticed by the payroll office.
void WriteGod(const GodRow& r) {
  int rc = StagingWrite(
      {"SQL_Zta333God_Insert",
       [](const Dialect& d) {
         return "INSERT INTO " + d.tbl("Zta333God") +
                " (GodArt, GodTnr, GodPnr, GodLna, GodDvo, GodDbi, GodStd, GodEin, GodKst, "
                "GodEar, GodFvo, GodFbi, GodFgr, GodNam) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, '', ?, '', ?, ?, ?, '')";
       },
       {PText(r.art), PText(r.tnr), PText(r.pnr), PText(r.lna), PText(r.dvo), PText(r.dbi),
        PDouble(r.std), PText(r.kst), PText(r.fvo), PText(r.fbi), PText(r.fgr)}},
      {"SQL_Zta333God_Update",
       [](const Dialect& d) {
         return "UPDATE " + d.tbl("Zta333God") +
                " SET GodStd = GodStd + ?, GodFbi = ? WHERE GodArt = ? AND GodPnr = ? AND "
                "GodLna = ? AND GodDvo = ? AND GodDbi = ? AND GodFvo = ?";
       },
       {PDouble(r.std), PText(r.fbi), PText(r.art), PText(r.pnr), PText(r.lna), PText(r.dvo),
        PText(r.dbi), PText(r.fvo)}},
      true);
  StopUnlessOk(rc, "Zta333God Insert-/UpdateFehler, Sqlfhl: %d", rc);
}

// Maps a record to its staging row; false for a record of a type GOD does
// not take (logged and counted).
bool MapGod(const Billing& billing, const GodRecord& rec, const std::string& tnr, GodRow* r) {
  const ExportRow& row = rec.row;
  *r = GodRow();
  r->art = row.stz;
  r->tnr = tnr;
  r->pnr = row.upn;
  r->lna = row.lna;
  r->dvo = Mmyy(rec.von);
  r->dbi = Mmyy(rec.bis);
  if (row.stz == "970") {
    r->std = row.std / 60.0;
    r->kst = row.kst;
    r->fvo = " ";
    Lu1Attr attr;
    ClearLu1Flags(&attr, kClearKst);
    int rc = LookupMappingLine(billing, row.stz, row.zkt, row.lna, ExportLookupDate(row.bdt, 112),
                               &attr, true);
    if (rc == DB_OK && attr.kst == 0) r->kst = " ";
    // Skipped, the record's hours would be missing from the file.
    if (r->kst.size() > 6) ExportFatal(("Kostenstelle zu lang : " + r->kst).c_str());
    return true;
  }
  if (row.stz == "331") {
    r->lna = " ";
    r->fvo = Ddmmyy(rec.von);
    r->fbi = rec.bis.empty() ? "000000" : Ddmmyy(rec.bis);
    r->fgr = rec.lgr.substr(0, 2);
    NoteFieldValue("Lohngruppe", rec.lgr, r->fgr);
    return true;
  }
  LogF("Satzart nicht unterstützt: %s", row.stz.c_str());
  NoteLeftOut(("Sätze der Satzart " + row.stz).c_str(), row.std / 60.0);
  return false;
}

// Collects the run's records into the staging table up to the first wage
// type too long; returns the number of records fetched.
int CollectGod(const Billing& billing, const std::string& tnr) {
  // The order runs over the record's whole identity: where the reading
  // stops, the cost centre a sum keeps and the end date an absence takes
  // are the same on every engine.
  dbCursorOpen(
      &g_curGod, "SQL_Open_CurGod",
      [](const Dialect& d) {
        return "SELECT Zk1Stz, " + d.style("Zk1Bdt", 112) +
               ", COALESCE(Zk1Pnr, ' '), COALESCE(Zk1Zkt, ' '), COALESCE(Zk1Lna, ' '), "
               "COALESCE(Zk1Lgr, ' '), COALESCE(Zk1Kst, ' '), Zk1Std, " +
               d.style("Zk1Von", 112) + ", " + d.style("Zk1Bis", 112) +
               ", COALESCE(Zk1Upn, ' ') FROM " + d.tbl("Zta331Zk1") +
               " WHERE Zk1Abr = ? AND Zk1Lfn = ? ORDER BY Zk1Pnr, Zk1Stz, Zk1Bdt, Zk1Zkt, "
               "Zk1Lna, Zk1Lgr, Zk1Kst, Zk1Ktr, Zk1Von, Zk1Bis";
      },
      {PLong(billing.abrNum), PShort(billing.lfn)}, true);
  GodRecord rec;
  int count = 0;
  int rc;
  for (;;) {
    rec = GodRecord();
    ExportRow& row = rec.row;
    rc = dbCursorFetch(
        &g_curGod, "SQL_Fetch_CurGod",
        {CText(&row.stz, 5, true), CText(&row.bdt, 8, true), CText(&row.pnr, 8, true),
         CText(&row.zkt, 5, true), CText(&row.lna, 20, true), CText(&rec.lgr, 5, true),
         CText(&row.kst, 30, true), CLong(&row.std), CText(&rec.von, 8, true),
         CText(&rec.bis, 8, true), CText(&row.upn, 8, true)},
        true);
    if (rc != DB_OK) break;
    count++;
    // A wage type the file cannot hold stops the run: ending the reading
    // there would hand over a file without the remaining records.
    if (row.lna.size() > 4) ExportFatal(("Lohnart zu lang : " + row.lna).c_str());
    GodRow r;
    if (MapGod(billing, rec, tnr, &r)) WriteGod(r);
  }
  dbCursorClose(&g_curGod);
  if (rc == DB_FAIL) AbortRun(60);
  return count;
}

// The line of a staged row, or empty when a value does not fit its field.
std::string Line(const GodRow& r) {
  if (r.art == "970") {
    return FixedWidthText(kWidth970 + r.nam.size(), "%s1%-4s%-8s%-4s%s%s%8s%7.0f%16s%-8s%-6s%-2s%s",
                          r.art.c_str(), r.tnr.c_str(), r.pnr.c_str(), r.lna.c_str(), r.dvo.c_str(),
                          r.dbi.c_str(), "", r.std * 100, "", r.ein.c_str(), r.kst.c_str(),
                          r.ear.c_str(), r.nam.c_str());
  }
  return FixedWidthText(kWidth331 + r.nam.size(), "%s1%-4s%-8s%s%s%18s%s%s%-2s%s", r.art.c_str(),
                        r.tnr.c_str(), r.pnr.c_str(), r.dvo.c_str(), r.dbi.c_str(), "",
                        r.fvo.c_str(), r.fbi.c_str(), r.fgr.c_str(), r.nam.c_str());
}

// Header, count and lines of the staged rows of both record types. The
// lines are assembled first, so the count names the lines the file holds.
void WriteGodFile(const Billing& billing) {
  dbCursorOpen(
      &g_curExpGod, "SQL_Open_ExpGod",
      [](const Dialect& d) {
        return "SELECT GodArt, GodTnr, GodPnr, GodLna, GodDvo, GodDbi, GodStd, GodEin, GodKst, "
               "GodEar, GodFvo, GodFbi, GodFgr, GodNam FROM " +
               d.tbl("Zta333God") + " ORDER BY GodPnr, GodArt, GodLna, GodDvo, GodDbi, GodFvo";
      },
      {}, true);
  std::vector<std::string> lines;
  GodRow r;
  int rc;
  for (;;) {
    r = GodRow();
    rc = dbCursorFetch(&g_curExpGod, "SQL_Fetch_ExpGod",
                       {CText(&r.art, 3, true), CText(&r.tnr, 4, true), CText(&r.pnr, 8, true),
                        CText(&r.lna, 4, true), CText(&r.dvo, 4, true), CText(&r.dbi, 4, true),
                        CDouble(&r.std), CText(&r.ein, 8, true), CText(&r.kst, 6, true),
                        CText(&r.ear, 2, true), CText(&r.fvo, 6, true), CText(&r.fbi, 6, true),
                        CText(&r.fgr, 2, true), CText(&r.nam, 50, true)},
                       true);
    if (rc != DB_OK) break;
    if (r.art != "970" && r.art != "331") continue;
    std::string line = Line(r);
    if (line.empty()) {
      StopLineRefused(r.pnr, r.lna, r.std);
    }
    lines.push_back(line);
  }
  dbCursorClose(&g_curExpGod);
  if (rc == DB_FAIL) AbortRun(60);

  // The count has six places.
  if (lines.size() > 999999) ExportFatal("Zu viele Sätze für die GOD-Datei (max. 999999) !");
  DeleteOldTransferFile(kFileName);
  ExportFile file;
  file.Open(kFileName, "GOD-Exportdatei kann nicht geoeffnet werden !");
  file.Printf("X101000010000xxxxxxxx0000ZEITERF.%s00000000TYP1\n", RunDateYmd(billing).c_str());
  file.Printf("X1010000%06d000000000000\n", static_cast<int>(lines.size()));
  for (const std::string& line : lines) file.Line(line);
  file.Close();
}

}  // namespace

void ExportGod(const Billing& billing) {
  LogExportStart(billing, "\nGOD-Lohnprogramm Akr: %s, Abrnr: %d gestartet");
  ClearStagingTable(billing, "Zta333God", "DeleteFehler ZTA333GOD, Sqlfhl: %d");
  std::string tnr = Participant(billing);
  int count = CollectGod(billing, tnr);
  WriteGodFile(billing);
  LogExportCount(ExportCount::Passed, count);
  LogF("GOD-Lohnprogramm beendet");
}
