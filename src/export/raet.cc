// Raet export: sums the run's current transfer records (Zta331Zk1 without
// the difference records of the retro steps) per person, accounting date
// and wage type into the staging table Zta333Rat, weighted with the factor
// of each record's mapping line (Zta171Lu1), and writes Raet.txt into the
// export folder: a header with the firm of the interface (Zta171Lug), one
// fixed-width line per staged row and a trailer with the record count.
//
// The accounting date is the booking date of the billing moved by LugMon
// months; the run date comes from the run timestamp. Raet takes no
// difference records: they are counted as left out. A row whose line does
// not fit stops the run with status 60.
#include <cmath>
#include <cstdio>
#include <string>

#include "db/config_tables.h"
#include "db/db.h"
#include "export/export_common.h"
#include "tables/billing.h"
#include "base/run_log.h"

namespace {

const char* const kFileName = "Raet.txt";
const size_t kLineWidth = 86;  // 1 + 15 + 15 + 20 + 8 + 1 + 26

DbCursor g_curExpRaet;

// Read once before the records: the firm of the header and the accounting
// date that every staged row of this run carries.
struct RaetRun {
  std::string fir;
  std::string abd;  // yyyymmdd
} g_raetRun;

// The staging row of the record being mapped.
struct RaetRecord {
  std::string pnr, lna;
  double val = 0;
} g_rat;

std::string Digits8(int32_t v) {
  char buf[16];
  snprintf(buf, sizeof buf, "%08d", static_cast<int>(v));
  return buf;
}

// Reads the interface values and computes the accounting date. A header
// that vanished since the run read it leaves the values read then; a failed
// read stops the run.
void PrepareRaet(const Billing& billing) {
  std::string lug = billing.lug.lug, fir = billing.lug.fir, akr = billing.lug.akr;
  int16_t mon = billing.lug.mon;
  int rc = SQL_GetLugMonFir(billing.circle, &lug, &mon, &fir, &akr);
  StopIfFailed(rc, "Zta171Lug-Lesenfehler: %d", rc);
  // The header has eight places for the firm; a longer one would shift the
  // dates behind it, and a cut one would name another firm.
  if (RightTrim(fir).size() > 8) {
    std::string msg = "Firma zu lang : " + fir;
    ExportFatal(msg.c_str());
  }
  g_raetRun.fir = fir;
  const std::string& bdt = billing.lug.dtm == 2 ? billing.bis : billing.von;
  // A text that is no date keeps the digits read.
  CalendarDate abd = DateOf(bdt);
  if (abd.month >= 1 && abd.month <= 12) abd = AddMonths(abd, mon);
  g_raetRun.abd = Digits8(YmdNumber(abd));
}

int MapRaet(const Billing& /*billing*/, ExportRow* row, const Lu1Attr& attr, int /*lookup*/) {
  g_rat = RaetRecord();
  RequireFieldFits(row->pnr, "Lohnart", row->lna, 20);
  g_rat.pnr = row->upn;
  g_rat.lna = row->lna;
  g_rat.val = row->std != 0 ? row->std / 60.0 : row->tge * 0.1;
  // The factor was cleared before the lookup: a record without a mapping
  // line keeps its value.
  if (attr.mog != 0) g_rat.val *= attr.mog;
  return 0;
}

// Insert, else add the value to the row with the same person, accounting
// date and wage type. Every failure stops the run: a lost row would go
// unnoticed by the payroll office.
int WriteRaet(const Billing& /*billing*/) {
  const RaetRecord& r = g_rat;
  const std::string& abd = g_raetRun.abd;
  int rc = StagingWrite(
      {"SQL_Zta333Rat_Write",
       [](const Dialect& d) {
         return "INSERT INTO " + d.tbl("Zta333Rat") +
                " (RatArt, RatPnr, RatVid, RatLna, RatAbd, RatUeb, RatVal) "
                "VALUES (?, ?, ?, ?, ?, ?, ?)";
       },
       {PText("5"), PText(r.pnr), PText("1"), PText(r.lna), PText(abd), PText(" "),
        PDouble(r.val)}},
      {"SQL_Zta333Rat_Write",
       [](const Dialect& d) {
         return "UPDATE " + d.tbl("Zta333Rat") +
                " SET RatVal = RatVal + ? WHERE RatPnr = ? AND RatAbd = ? AND RatLna = ?";
       },
       {PDouble(r.val), PText(r.pnr), PText(abd), PText(r.lna)}},
      true);
  return rc;
}

struct RaetRow {
  std::string art, pnr, vid, lna, abd, ueb;
  double val = 0;
};

// One data line, or empty when a value does not fit its field (the line
// would shift or lose digits).
std::string DataLine(const RaetRow& s) {
  if (!std::isfinite(s.val)) return "";
  char val[64];
  snprintf(val, sizeof val, "%026.6f", s.val);
  if (val[0] == '0') val[0] = ' ';
  return FixedWidthText(kLineWidth, "%s%-15s%-15s%-20s%s%-1s%s", s.art.c_str(), s.pnr.c_str(),
                        s.vid.c_str(), s.lna.c_str(), s.abd.c_str(), s.ueb.c_str(), val);
}

void WriteRaetFile(const Billing& billing) {
  ExportFile file;
  file.Open(kFileName, "Schnittstellendatei Raet kann nicht geoeffnet werden !");
  file.Printf("A%-8s%s0001RPD conversie  %s\n",
              g_raetRun.fir.empty() ? "???" : RightTrim(g_raetRun.fir).c_str(),
              RunDateYmd(billing).c_str(), g_raetRun.abd.c_str());

  // The full key orders the rows, so equal person and wage type of two
  // accounting dates come out alike on every engine.
  dbCursorOpen(
      &g_curExpRaet, "SQL_Open_ExpRaet",
      [](const Dialect& d) {
        return "SELECT RatArt, RatPnr, RatVid, RatLna, RatAbd, RatUeb, RatVal FROM " +
               d.tbl("Zta333Rat") + " ORDER BY RatPnr, RatLna, RatAbd";
      },
      {}, true);
  RaetRow s;
  int lines = 0;
  int rc;
  for (;;) {
    s = RaetRow();
    rc = dbCursorFetch(
        &g_curExpRaet, "SQL_Fetch_ExpRaet",
        {CText(&s.art, 1, true), CText(&s.pnr, 15, true), CText(&s.vid, 15, true),
         CText(&s.lna, 20, true), CText(&s.abd, 8, true), CText(&s.ueb, 1, true), CDouble(&s.val)},
        true);
    if (rc != DB_OK) break;
    std::string line = DataLine(s);
    // Left out, the row would be missing from a file that counts itself
    // complete.
    if (line.empty()) StopLineRefused(s.pnr, s.lna, s.val);
    file.Line(line);
    lines++;
  }
  dbCursorClose(&g_curExpRaet);
  if (rc == DB_FAIL) AbortRun(60);
  file.Printf("Z%08d\n", lines + 2);
  file.Close();
  LogExportCount(ExportCount::Files, lines);
}

// Difference records of the run: Raet never takes them, so each is counted
// as left out.
void NoteDifferenceRecords(const Billing& billing) {
  NoteDifferenceRecordsLeftOut(billing, "SQL_Open_CurDiffRaet", "SQL_Fetch_CurDiffRaet");
}

}  // namespace

void ExportRaet(const Billing& billing) {
  ExportPass pass;
  pass.openOp = "SQL_Open_CurRaet";
  pass.fetchOp = "SQL_Fetch_curRaet";
  pass.logCursorFailures = true;
  pass.columns = [](const Dialect& d) {
    return "Zk1Pnr, Zk1Lna, Zk1Std, Zk1Tge, " + d.date102("Zk1Bdt") + ", Zk1Upn, Zk1Zkt, Zk1Stz";
  };
  pass.fields = {ExportField::Pnr, ExportField::Lna, ExportField::Std, ExportField::Tge,
                 ExportField::Bdt, ExportField::Upn, ExportField::Zkt, ExportField::Stz};
  // Difference records (marker 2) are not handed over.
  pass.tail = [](const Dialect&) { return std::string(" AND Zk1Rre < ? ORDER BY Zk1Pnr, Zk1Lna"); };
  pass.tailParams = {PShort(2)};
  pass.clearFlags = kClearBau | kClearKst | kClearKtr | kClearMog;
  pass.map = MapRaet;
  pass.write = WriteRaet;
  pass.writeFailMsg = "Zta333Rat Insert-/UpdateFehler, Sqlfhl: %d";

  SharedExport x;
  x.startLine = "\nRaet-Lohnübergabe Akr: %s, Abrnr: %d gestartet";
  x.staging = {{"Zta333Rat", "DeleteFehler ZTA333Rat, Sqlfhl: %d"}};
  x.prepare = [](const Billing& billing) {
    PrepareRaet(billing);
    NoteDifferenceRecords(billing);
  };
  x.passes = {pass};
  x.countLine = ExportCount::Read;
  x.writeFiles = WriteRaetFile;
  x.endLine = "Raet-Lohnübergabe beendet";
  RunSharedExport(billing, x);
}
