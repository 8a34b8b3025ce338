// sage export: sums the run's transfer records (Zta331Zk1) per month,
// person, wage type and cost assignment into the staging table Zta333Sag,
// with the amount flag and cost switches of their mapping lines
// (Zta171Lu1), and writes the staging rows as a fixed-width file of
// 38-character lines named "020410" and the month of the period start.
//
// What sage cannot take as computed stops the run with status 60, after a
// log line naming the person and the value: a text longer than its field
// when the record is collected; hours outside -100 to below 1000 and
// amounts outside -100 to 1000 (exclusive), or a sum whose text rounds
// beyond its six characters, when the line is written. Hours of -100.00
// are taken and written as "-100:00", one character wider, as sage
// expects.
#include <cstdio>
#include <string>

#include "db/config_tables.h"
#include "db/db.h"
#include "export/export_common.h"
#include "tables/billing.h"
#include "base/run_log.h"

namespace {

DbCursor g_curSag;

// One staging row; texts as the file takes them before zero filling.
struct SagRow {
  std::string mon, pnr, lna;
  double std = 0, btr = 0;
  std::string kst, ktr;
};

// The record being collected (the shared loop's callbacks share it).
SagRow g_sag;

const size_t kPnrWidth = 6, kLnaWidth = 3, kKstWidth = 5, kKtrWidth = 5;
const size_t kValueWidth = 6;
// The one value text wider than its field that sage takes.
const char* const kLowestHours = "-100.00";

// The field checks of a staging row, in this order; the first that fails
// is logged with person and text and stops the run. logPnr names the
// person in the log.
void RequireFieldsFit(const std::string& logPnr, const SagRow& r) {
  std::string msg = "PersNr zu lang : " + r.pnr;
  RequirePersonNumber(logPnr, r.pnr, kPnrWidth, false, msg.c_str());
  RequireFieldFits(logPnr, "Lohnart", r.lna, kLnaWidth);
  RequireFieldFits(logPnr, "Kostenstelle", r.kst, kKstWidth);
  RequireFieldFits(logPnr, "Kostenträger", r.ktr, kKtrWidth);
}

// ---- Collecting ----------------------------------------------------------------

// The staging row of a record. Texts too long for the file stop the run. The
// mapping line decides between an amount (Lu1Bau 1: the minutes as they
// are) and hours (minutes / 60, or days when there are no minutes); only a
// line found may withhold cost centre and cost unit.
int MapSage(const Billing& /*billing*/, ExportRow* row, const Lu1Attr& attr, int lookup) {
  g_sag = SagRow();
  if (lookup == DB_OK) {
    if (attr.ktr == 0) row->ktr = " ";
    if (attr.kst == 0) row->kst = " ";
  }
  g_sag.mon = row->dt2.size() >= 6 ? row->dt2.substr(4, 2) : "";  // period start, yyyymmdd
  g_sag.pnr = row->upn;
  g_sag.lna = row->lna;
  g_sag.kst = row->kst;
  g_sag.ktr = row->ktr;
  RequireFieldsFit(row->pnr, g_sag);
  if (attr.bau == 1)
    g_sag.btr = row->std;
  else
    g_sag.std = row->std != 0 ? row->std / 60.0 : row->tge * 0.1;
  return 0;
}

// Insert, else add the hours and the amount. A row that is not stored
// would be missing from the file: every failure stops the run.
int WriteSage(const Billing& /*billing*/) {
  const SagRow& r = g_sag;
  return StagingWrite(
      {"SQL_Zta333Sag_Insert",
       [](const Dialect& d) {
         return "INSERT INTO " + d.tbl("Zta333Sag") +
                " (SagMon, SagPnr, SagLna, SagStd, SagBtr, SagKst, SagSkt, SagKtr) VALUES (?, ?, "
                "?, ?, ?, ?, '', ?)";
       },
       {PText(r.mon), PText(r.pnr), PText(r.lna), PDouble(r.std), PDouble(r.btr), PText(r.kst),
        PText(r.ktr)}},
      {"SQL_Zta333Sag_Update",
       [](const Dialect& d) {
         return "UPDATE " + d.tbl("Zta333Sag") +
                " SET SagStd = SagStd + ?, SagBtr = SagBtr + ? WHERE SagMon = ? AND SagPnr = ? "
                "AND SagLna = ? AND SagKst = ? AND SagKtr = ?";
       },
       {PDouble(r.std), PDouble(r.btr), PText(r.mon), PText(r.pnr), PText(r.lna), PText(r.kst),
        PText(r.ktr)}},
      false);
}

// ---- The file --------------------------------------------------------------------

std::string Value(double v) {
  char buf[64];
  snprintf(buf, sizeof buf, "%06.2f", v);
  return buf;
}

// Staging rows in a full order, so that rows of one person come out alike
// on every engine.
int SQL_Open_CurSag() {
  return dbCursorOpen(
      &g_curSag, "SQL_Open_CurSag",
      [](const Dialect& d) {
        return "SELECT SagMon, SagPnr, SagLna, SagStd, SagBtr, SagKst, SagKtr FROM " +
               d.tbl("Zta333Sag") + " ORDER BY SagPnr, SagMon, SagLna, SagKst, SagKtr";
      },
      {}, true);
}

int SQL_Fetch_CurSag(SagRow* r) {
  *r = SagRow();
  return dbCursorFetch(&g_curSag, "SQL_Fetch_CurSag",
                       // Wider than the fields, so that the checks see what is there;
                       // a cost centre or unit " " keeps its blank.
                       {CText(&r->mon, 2, true), CText(&r->pnr, 20, true), CText(&r->lna, 20, true),
                        CDouble(&r->std), CDouble(&r->btr), CText(&r->kst, 30), CText(&r->ktr, 30)},
                       true);
}

int SQL_Close_CurSag() { return dbCursorClose(&g_curSag); }

// "020410" and the month of the period start.
std::string FileName(const Billing& billing) {
  return "020410" + (billing.von.size() >= 7 ? billing.von.substr(5, 2) : std::string());
}

void WriteSageFile(const Billing& billing) {
  ExportFile file;
  file.Open(FileName(billing), "sage-Exportdatei kann nicht geoeffnet werden !");
  SQL_Open_CurSag();
  SagRow r;
  int lines = 0;
  int rc;
  while ((rc = SQL_Fetch_CurSag(&r)) == DB_OK) {
    // Rows of earlier runs (AkrSsl 0) are checked as well.
    RequireFieldsFit(r.pnr, r);
    std::string hours = Value(r.std), amount = Value(r.btr);
    // -100 <= hours < 1000 and -100 < amount < 1000, and the text of
    // either fits its six characters; hours of -100.00 take seven.
    if (!(r.std >= -100 && r.std < 1000) ||
        (hours.size() > kValueWidth && hours != kLowestHours)) {
      std::string msg = "Pnr " + r.pnr + ": Zeitwert zu groß (" + hours + ")";
      StopUnfitValue(r.pnr, r.lna, "Std.", hours, msg.c_str());
    }
    if (!(r.btr > -100 && r.btr < 1000) || amount.size() > kValueWidth) {
      std::string msg = "Pnr " + r.pnr + ": Betrag zu groß (" + amount + ")";
      StopUnfitValue(r.pnr, r.lna, "Betrag", amount, msg.c_str());
    }
    for (char& c : hours)
      if (c == '.') c = ':';
    file.Printf("%s%s%s%s%s%s%s%s\n", ZeroFill(r.mon, 2).c_str(),
                ZeroFill(r.pnr, kPnrWidth).c_str(), ZeroFill(r.lna, kLnaWidth).c_str(),
                hours.c_str(), amount.c_str(), ZeroFill(r.kst, kKstWidth).c_str(),
                ZeroFill("", 5).c_str(), ZeroFill(r.ktr, kKtrWidth).c_str());
    lines++;
  }
  SQL_Close_CurSag();
  if (rc == DB_FAIL) AbortRun(60);
  file.Close();
  LogExportCount(ExportCount::File, lines);
}

}  // namespace

void ExportSage(const Billing& billing) {
  ExportPass pass;
  pass.openOp = "SQL_Open_CurZk1Sage";
  pass.fetchOp = "SQL_Fetch_CurZk1Sage";
  pass.logCursorFailures = true;
  pass.columns = [](const Dialect& d) {
    return "Zk1Pnr, Zk1Lna, Zk1Kst, Zk1Ktr, Zk1Stz, Zk1Zkt, Zk1Std, Zk1Tge, " +
           d.style("Zk1Von", 112) + ", " + d.style("Zk1Bdt", 112) + ", Zk1Upn";
  };
  pass.fields = {ExportField::Pnr, ExportField::Lna, ExportField::Kst, ExportField::Ktr,
                 ExportField::Stz, ExportField::Zkt, ExportField::Std, ExportField::Tge,
                 ExportField::Dt2, ExportField::Bdt, ExportField::Upn};
  pass.tail = [](const Dialect&) {
    return std::string(
        " ORDER BY Zk1Pnr, Zk1Von, Zk1Stz, Zk1Bdt, Zk1Zkt, Zk1Lna, Zk1Lgr, Zk1Kst, Zk1Ktr, "
        "Zk1Bis");
  };
  pass.dateStyle = 112;
  pass.clearFlags = kClearBau;
  pass.map = MapSage;
  pass.write = WriteSage;
  pass.writeFailMsg = "Zta333Sag Insert-/UpdateFehler, Sqlfhl: %d";

  SharedExport x;
  x.startLine = "\nsage-Lohnprogramm Akr: %s, Abrnr: %d gestartet";
  // The new rows must not be added to those of an earlier run.
  x.staging = {{"Zta333Sag", "DeleteFehler ZTA333SAG, Sqlfhl: %d"}};
  x.passes = {pass};
  x.countLine = ExportCount::Passed;
  x.countAll = true;
  x.writeFiles = WriteSageFile;
  x.endLine = "sage-Lohnprogramm beendet";
  RunSharedExport(billing, x);
}
