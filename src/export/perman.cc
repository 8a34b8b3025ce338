// Perman export: sums the run's current transfer records (Zta331Zk1 without
// the difference records of the retro steps) per person, wage type and cost
// assignment into the staging table Zta333Pm1, weighted with the factor of
// each record's mapping line (Zta171Lu1), and writes the import file
// M0060763.001 into the export folder: a header, one movement record per
// staged row and a trailer with the record count; every record ends with
// "~". Perman takes no difference records: they are counted as left out.
// A payroll personnel number longer than seven stops the run with status
// 60.
#include <cstdio>
#include <string>

#include "db/config_tables.h"
#include "db/db.h"
#include "export/export_common.h"
#include "tables/billing.h"
#include "base/run_log.h"

namespace {

const char* const kFileName = "M0060763.001";
// The record number and the trailer's counts have five places.
const int kMaxRecords = 99999;

DbCursor g_curExpPerman;

// The staging row of the record being mapped.
struct PermanRecord {
  std::string pnr, lna, kst, ktr;
  double val = 0;
} g_pm1;

// The cost assignment that the mapping line passes on, else a blank. An
// empty value is stored as the blank too: SQL Server compares '' and ' '
// as equal, so both must be one key on every engine.
std::string CostField(int16_t flag, const std::string& value) {
  return flag != 0 && !value.empty() ? value : " ";
}

int MapPerman(const Billing& /*billing*/, ExportRow* row, const Lu1Attr& attr, int /*lookup*/) {
  g_pm1 = PermanRecord();
  RequireFieldFits(row->pnr, "Lohnart", row->lna, 20);
  g_pm1.pnr = row->upn;
  g_pm1.lna = row->lna;
  g_pm1.kst = CostField(attr.kst, row->kst);
  g_pm1.ktr = CostField(attr.ktr, row->ktr);
  g_pm1.val = row->std != 0 ? row->std / 60.0 : row->tge * 0.1;
  // The factor was cleared before the lookup: a record without a mapping
  // line keeps its value.
  if (attr.mog != 0) g_pm1.val *= attr.mog;
  return 0;
}

// Insert, else add the value to the row with the same person, wage type,
// cost centre and cost unit. Every failure stops the run: a lost row would
// go unnoticed by the payroll office.
int WritePerman(const Billing& /*billing*/) {
  const PermanRecord& r = g_pm1;
  int rc = StagingWrite(
      {"SQL_Zta333Perman_Write",
       [](const Dialect& d) {
         return "INSERT INTO " + d.tbl("Zta333Pm1") +
                " (Pm1Pnr, Pm1Lna, Pm1Val, Pm1Kst, Pm1Ktr) VALUES (?, ?, ?, ?, ?)";
       },
       {PText(r.pnr), PText(r.lna), PDouble(r.val), PText(r.kst), PText(r.ktr)}},
      {"SQL_Zta333Pm1_Write",
       [](const Dialect& d) {
         return "UPDATE " + d.tbl("Zta333Pm1") +
                " SET Pm1Val = Pm1Val + ? WHERE Pm1Pnr = ? AND Pm1Lna = ? AND Pm1Kst = ? AND "
                "Pm1Ktr = ?";
       },
       {PDouble(r.val), PText(r.pnr), PText(r.lna), PText(r.kst), PText(r.ktr)}},
      true);
  return rc;
}

// ddmmyy of the run date.
std::string RunDate(const Billing& billing) {
  const std::string ymd = RunDateYmd(billing);
  return ymd.substr(6, 2) + ymd.substr(4, 2) + ymd.substr(2, 2);
}

// Wage types whose value field has four places at least.
bool ShortValueField(const std::string& lna) {
  return lna == "V193" || lna == "V199" || lna == "V607" || lna == "V608";
}

void WritePermanFile(const Billing& billing) {
  ExportFile file;
  file.Open(kFileName, "Schnittstellendatei Perman kann nicht geoeffnet werden !");
  file.Printf("XM0060763001%sEVTIM1file JWIN102~\n", RunDate(billing).c_str());
  const std::string month = billing.von.size() >= 7 ? billing.von.substr(5, 2) : "00";

  // Rows of one person and wage type differ in their cost assignment: the
  // full key gives them the same record numbers on every engine.
  dbCursorOpen(
      &g_curExpPerman, "SQL_Open_ExpPerman",
      [](const Dialect& d) {
        return "SELECT Pm1Pnr, Pm1Lna, Pm1Val, Pm1Kst, Pm1Ktr FROM " + d.tbl("Zta333Pm1") +
               " ORDER BY Pm1Pnr, Pm1Lna, Pm1Kst, Pm1Ktr";
      },
      {}, true);
  std::string pnr, lna, kst, ktr;
  double val = 0;
  int n = 0;
  int rc;
  while ((rc = dbCursorFetch(&g_curExpPerman, "SQL_Fetch_ExpPerman",
                             {CText(&pnr, 20, true), CText(&lna, 20, true), CDouble(&val),
                              CText(&kst, 30, true), CText(&ktr, 8, true)},
                             true)) == DB_OK) {
    // Left out, the person's hours would be missing from the file.
    std::string msg = "Pnr " + pnr + ": Personalnummer zu lang";
    RequirePersonNumber(pnr, pnr, 7, false, msg.c_str());
    if (n == kMaxRecords)
      ExportFatal("Zu viele Bewegungssätze für die Perman-Datei (max. 99999) !");
    n++;
    std::string number = ZeroFill(pnr, 7);
    file.Printf("PK60763%s%s9%-21s1 %05d\t", number.c_str(), month.c_str(), "", n);
    file.Raw(lna);
    file.Printf(ShortValueField(lna) ? "%04.0f\t" : "%09.0f\t", val * 100);
    file.Raw("~\n");
  }
  dbCursorClose(&g_curExpPerman);
  if (rc == DB_FAIL) AbortRun(60);
  file.Printf("ZS00000000000000000000%05d%05d~\n", n, n);
  file.Close();
  LogExportCount(ExportCount::Files, n);
}

// Difference records of the run: Perman never takes them, so each is counted
// as left out.
void NoteDifferenceRecords(const Billing& billing) {
  NoteDifferenceRecordsLeftOut(billing, "SQL_Open_CurDiffPerman", "SQL_Fetch_CurDiffPerman");
}

}  // namespace

void ExportPerman(const Billing& billing) {
  ExportPass pass;
  pass.openOp = "SQL_Open_CurPerman";
  pass.fetchOp = "SQL_Fetch_curPerman";
  pass.logCursorFailures = true;
  pass.columns = [](const Dialect& d) {
    return "Zk1Pnr, Zk1Zkt, Zk1Lna, Zk1Kst, Zk1Ktr, Zk1Stz, Zk1Upn, Zk1Std, Zk1Tge, " +
           d.date102("Zk1Bdt");
  };
  pass.fields = {ExportField::Pnr, ExportField::Zkt, ExportField::Lna, ExportField::Kst,
                 ExportField::Ktr, ExportField::Stz, ExportField::Upn, ExportField::Std,
                 ExportField::Tge, ExportField::Bdt};
  // Difference records (marker 2) are not handed over.
  pass.tail = [](const Dialect&) { return std::string(" AND Zk1Rre < ? ORDER BY Zk1Pnr, Zk1Von"); };
  pass.tailParams = {PShort(2)};
  pass.clearFlags = kClearBau | kClearKst | kClearKtr | kClearMog;
  pass.map = MapPerman;
  pass.write = WritePerman;
  pass.writeFailMsg = "Zta333Pm1 Insert-/UpdateFehler, Sqlfhl: %d";

  SharedExport x;
  x.prepare = NoteDifferenceRecords;
  x.startLine = "\nPerman-Lohnübergabe Akr: %s, Abrnr: %d gestartet";
  x.staging = {{"Zta333Pm1", "DeleteFehler ZTA333Perman, Sqlfhl: %d"}};
  x.passes = {pass};
  x.countLine = ExportCount::Read;
  x.writeFiles = WritePermanFile;
  x.endLine = "Perman-Lohnübergabe beendet";
  RunSharedExport(billing, x);
}
