// ProAL export: sums the run's transfer records (Zta331Zk1) per person,
// booking day, wage type and cost centre in the staging table Zta333Pro and
// writes the staging table as the fixed-width file ProAL.txt in the export
// folder; the old copy of the file in the old transfer folder is removed
// first. Reads the firm of the interface (Zta171Lug) and the cost switches
// of the mapping lines (Zta171Lu1).
//
// A line has 169 characters, each field at its width. What ProAL cannot
// take stops the run with status 60 rather than reach it otherwise: a
// payroll number longer than its six places, hours beyond 999, a staged
// value too wide for its field, and two wage types or cost centres that
// the three-character cut or the reading as a number would make one.
// Every failed statement stops the run as well.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "db/config_tables.h"
#include "db/db.h"
#include "export/export_common.h"
#include "tables/billing.h"
#include "base/run_log.h"

namespace {

const char* const kFileName = "ProAL.txt";

DbCursor g_curExpPro;

// ProAL takes hours up to this absolute value.
const double kMaxHours = 999;
const size_t kPnrWidth = 6;
// The cost centre number is written with "%08d".
const long kMaxKst = 99999999;
const long kMinKst = -9999999;

// The staging record of the current transfer record.
struct ProRecord {
  std::string fir, pnr, lna, ktr;
  int32_t tag = 0, mon = 0, jhr = 0;
  double zet = 0;
  int32_t kst = 0;
  std::string upn;  // Zk1Upn, for the log lines
} g_pro;

std::string g_firm;

// ---- Staging -----------------------------------------------------------------

// 0, or the native error (2627 when the key exists); no log line.
int SQL_Zta333Pro_Insert(const ProRecord& p) {
  return dbExecute(
      "SQL_Zta333Pro_Insert",
      [](const Dialect& d) {
        return "INSERT INTO " + d.tbl("Zta333Pro") +
               " (ProLer, ProFir, ProKnz, ProPnr, ProTag, ProMon, ProJhr, ProLna, ProZet, "
               "ProMge, ProStz, ProMgs, ProPrz, ProBtr, ProKst, ProKtr, ProBes) VALUES "
               "('', ?, 'P', ?, ?, ?, ?, ?, ?, NULL, NULL, NULL, NULL, NULL, ?, ?, '')";
      },
      {PText(p.fir), PText(p.pnr), PLong(p.tag), PLong(p.mon), PLong(p.jhr), PText(p.lna),
       PDouble(p.zet), PLong(p.kst), PText(p.ktr)},
      DbWrite::Silent);
}

// Adds the hours to the row with the key. 0, 100 when there is no such
// row, or the native error; no log line.
int SQL_Zta333Pro_Add(const ProRecord& p) {
  return dbExecute(
      "SQL_Zta333Pro_Add",
      [](const Dialect& d) {
        return "UPDATE " + d.tbl("Zta333Pro") +
               " SET ProZet = ProZet + ? WHERE ProPnr = ? AND ProTag = ? AND ProMon = ? AND "
               "ProJhr = ? AND ProLna = ? AND ProKst = ?";
      },
      {PDouble(p.zet), PText(p.pnr), PLong(p.tag), PLong(p.mon), PLong(p.jhr), PText(p.lna),
       PLong(p.kst)},
      DbWrite::Silent);
}

// The number a cost centre text reads as (its leading digits); 0 when it
// does not fit the file's eight characters.
int32_t KstNumber(const std::string& kst) {
  long n = strtol(kst.c_str(), nullptr, 10);
  if (n > kMaxKst || n < kMinKst) return 0;
  return static_cast<int32_t>(n);
}

int32_t DatePart(const std::string& date, size_t pos, size_t n) {
  return date.size() >= pos + n
             ? static_cast<int32_t>(strtol(date.substr(pos, n).c_str(), nullptr, 10))
             : 0;
}

int MapPro(const Billing& /*billing*/, ExportRow* row, const Lu1Attr& attr, int lookup) {
  g_pro = ProRecord();
  g_pro.fir = g_firm;
  // A cut number would name another person, or sum two into one row.
  RequirePersonNumber(row->pnr, row->upn, kPnrWidth, false);
  g_pro.pnr = row->upn;
  g_pro.tag = DatePart(row->bdt, 8, 2);
  g_pro.mon = DatePart(row->bdt, 5, 2);
  g_pro.jhr = DatePart(row->bdt, 0, 4);
  g_pro.lna = row->lna.substr(0, 3);
  NoteFieldValue("Lohnart", row->lna, g_pro.lna);
  if (row->std != 0) g_pro.zet = row->std / 60.0;
  // Only a line that is found withholds costs.
  if (lookup == DB_OK && attr.ktr == 0) row->ktr = " ";
  bool kstWithheld = lookup == DB_OK && attr.kst == 0;
  if (kstWithheld) row->kst = "0";
  g_pro.kst = KstNumber(row->kst);
  // A withheld cost centre is none, not a value read as 0.
  if (!kstWithheld) NoteFieldValue("Kostenstelle", row->kst, std::to_string(g_pro.kst));
  g_pro.ktr = row->ktr;
  g_pro.upn = row->upn;
  return 0;
}

int WritePro(const Billing& /*billing*/) {
  int rc = SQL_Zta333Pro_Insert(g_pro);
  if (rc == DB_DUPLICATE) {
    rc = SQL_Zta333Pro_Add(g_pro);
    StopUnlessOk(rc, "ProAL-UpdateFehler, Pnr: %s, Sqlfhl: %d", g_pro.upn.c_str(), rc);
    return DB_OK;
  }
  StopUnlessOk(rc, "ProAL-InsertFehler, Pnr: %s, Sqlfhl: %d", g_pro.upn.c_str(), rc);
  return DB_OK;
}

// ---- File ----------------------------------------------------------------------

// A staged row as the file cursor delivers it; texts right-trimmed and
// taken wider than their fields, so that an over-long value is seen.
struct ProStaged {
  std::string ler, fir, knz, pnr;
  int32_t tag = 0, mon = 0, jhr = 0;
  std::string lna;
  double zet = 0, mge = 0, stz = 0, mgs = 0, prz = 0, btr = 0;
  int32_t kst = 0;
  std::string ktr, bes;
};

// Every staged row, ordered by person and then by the rest of the key.
int SQL_Open_ExpPro() {
  return dbCursorOpen(
      &g_curExpPro, "SQL_Open_ExpPro",
      [](const Dialect& d) {
        return "SELECT COALESCE(ProLer, ' '), COALESCE(ProFir, ' '), COALESCE(ProKnz, ' '), "
               "COALESCE(ProPnr, ' '), COALESCE(ProTag, 0), COALESCE(ProMon, 0), "
               "COALESCE(ProJhr, 0), COALESCE(ProLna, ' '), COALESCE(ProZet, 0), "
               "COALESCE(ProMge, 0), COALESCE(ProStz, 0), COALESCE(ProMgs, 0), "
               "COALESCE(ProPrz, 0), COALESCE(ProBtr, 0), COALESCE(ProKst, 0), "
               "COALESCE(ProKtr, ' '), COALESCE(ProBes, ' ') FROM " +
               d.tbl("Zta333Pro") + " ORDER BY ProPnr, ProJhr, ProMon, ProTag, ProLna, ProKst";
      },
      {}, true);
}

int SQL_Fetch_ExpPro(ProStaged* s) {
  *s = ProStaged();
  return dbCursorFetch(
      &g_curExpPro, "SQL_Fetch_ExpPro",
      {CText(&s->ler, 80, true), CText(&s->fir, 80, true), CText(&s->knz, 80, true),
       CText(&s->pnr, 80, true), CLong(&s->tag), CLong(&s->mon), CLong(&s->jhr),
       CText(&s->lna, 80, true), CDouble(&s->zet), CDouble(&s->mge), CDouble(&s->stz),
       CDouble(&s->mgs), CDouble(&s->prz), CDouble(&s->btr), CLong(&s->kst),
       CText(&s->ktr, 80, true), CText(&s->bes, 80, true)},
      true);
}

int SQL_Close_ExpPro() { return dbCursorClose(&g_curExpPro); }

// A number formatted with fmt as a field of the line.
template <typename T>
void Number(FixedLine* l, const char* fmt, T value, size_t width) {
  char buf[64];
  snprintf(buf, sizeof buf, fmt, value);
  l->Text(buf, width);
}

// The 169 characters of a staged row, with the hours to write.
FixedLine FormatLine(const ProStaged& s, double zet) {
  FixedLine l;
  l.Text(s.ler, 2);
  l.Text(s.fir, 10);
  l.Text(s.knz, 1);
  l.ZeroFilled(s.pnr, 6);
  Number(&l, "%02d", s.tag, 2);
  Number(&l, "%02d", s.mon, 2);
  Number(&l, "%04d", s.jhr, 4);
  l.Text(s.lna, 3);
  Number(&l, "%07.2f", zet, 7);
  Number(&l, "%010.2f", s.mge, 10);
  Number(&l, "%010.4f", s.stz, 10);
  Number(&l, "%08.4f", s.mgs, 8);
  Number(&l, "%06.2f", s.prz, 6);
  Number(&l, "%010.2f", s.btr, 10);
  Number(&l, "%08d", s.kst, 8);
  l.Text(s.ktr, 20);
  l.Text(s.bes, 60);
  return l;
}

void WriteFile() {
  DeleteOldTransferFile(kFileName);
  ExportFile file;
  file.Open(kFileName, "ProAL-Exportdatei kann nicht geoeffnet werden !");
  SQL_Open_ExpPro();
  ProStaged s;
  int rc;
  while ((rc = SQL_Fetch_ExpPro(&s)) == DB_OK) {
    // Written as 0 the hours would reach payroll as none at all.
    if (!(std::fabs(s.zet) <= kMaxHours)) {
      char hours[64], msg[128];
      snprintf(hours, sizeof hours, "%.2f", s.zet);
      snprintf(msg, sizeof msg, "Wert zu groß f.Übergabe, Pnr: %s", s.pnr.c_str());
      StopUnfitValue(s.pnr, s.lna, "Std.", hours, msg);
    }
    FixedLine line = FormatLine(s, s.zet);
    if (!line.ok) {
      LogF("Wert zu lang f.Übergabe, Pnr: %s, Lna: %s, Wert: %s", s.pnr.c_str(), s.lna.c_str(),
           line.bad.c_str());
      StopLineRefused(s.pnr, s.lna, s.zet);
    }
    file.Line(line.text);
  }
  // A file that ended early would hand over part of the rows as if it were
  // all of them; the abort leaves no file.
  if (rc == DB_FAIL) AbortRun(60);
  SQL_Close_ExpPro();
  file.Close();
}

}  // namespace

void ExportProAL(const Billing& billing) {
  LogExportStart(billing, "\nProAL-Lohnprogramm Akr: %s, Abrnr: %d gestartet");
  // Left-over rows would be summed into this run's values.
  ClearStagingTable(billing, "Zta333Pro", "DeleteFehler ZTA333Pro, Sqlfhl: %d");
  std::string lug;
  g_firm.clear();
  int rc = SQL_GetLugFir(billing.circle, &lug, &g_firm);
  StopUnlessOk(rc, "Zta171Lug-Lesenfehler: %d", rc);
  if (g_firm.empty()) g_firm = billing.circle;

  ExportPass pass;
  pass.openOp = "SQL_Open_CurProZk1";
  pass.fetchOp = "SQL_Fetch_CurProZk1";
  pass.logCursorFailures = true;
  pass.columns = [](const Dialect& d) {
    return "Zk1Stz, " + d.date102("Zk1Bdt") +
           ", Zk1Pnr, Zk1Zkt, COALESCE(Zk1Lna, ' '), COALESCE(Zk1Kst, ' '), COALESCE(Zk1Ktr, ' '), "
           "COALESCE(Zk1Std, 0), COALESCE(Zk1Upn, ' ')";
  };
  pass.fields = {ExportField::Stz, ExportField::Bdt, ExportField::Pnr,
                 ExportField::Zkt, ExportField::Lna, ExportField::Kst,
                 ExportField::Ktr, ExportField::Std, ExportField::Upn};
  // The first record of a row keeps its cost unit, so ties are broken by
  // the rest of the record's identity.
  pass.tail = [](const Dialect&) {
    return std::string(
        " ORDER BY Zk1Upn, Zk1Pnr, Zk1Stz, Zk1Bdt, Zk1Zkt, Zk1Lna, Zk1Lgr, Zk1Kst, Zk1Ktr, "
        "Zk1Von, Zk1Bis");
  };
  pass.clearFlags = kClearKst | kClearKtr;
  pass.map = MapPro;
  pass.write = WritePro;
  ExportCounts counts;
  RunExportPass(billing, pass, &counts);

  WriteFile();
  LogF("ProAL-Lohnprogramm beendet");
}
