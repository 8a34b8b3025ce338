// Loga2001 export: writes Loga2001Lpc.csv (variable-table lines) and
// Loga2001Lp1.csv (time-calendar lines) into the export folder.
//
// Reads the run's transfer records (Zta331Zk1) and difference images
// (Zta331Zk5, deleted afterwards), the interface (Zta171Lug), mapping
// lines (Zta171Lu1) and, for a delete line, the date of the record as
// transferred before (Zta331Zk1). Records of a positive kind code become
// time-calendar lines at once; the others are summed per firm, person,
// wage type, cost centre, month and image kind in the work table
// Zta333Lp2 and become variable-table lines. The lines are kept in the
// staging tables Zta333Lp1 and Zta333Lpc with a running index that
// continues across runs until an export with AkrSsl 1 empties them; both
// files are written from the whole tables in index order.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "db/config_tables.h"
#include "db/db.h"
#include "export/export_common.h"
#include "tables/work_tables.h"
#include "tables/billing.h"
#include "base/run_log.h"

namespace {

DbCursor g_curZk1Loga2;
DbCursor g_curZk5;
DbCursor g_curLp2;
DbCursor g_curLines;

const char* const kLpcFile = "Loga2001Lpc.csv";
const char* const kLp1File = "Loga2001Lp1.csv";

// A transfer record or image as the cursors deliver it: texts right-
// trimmed except the group code, which keeps its blanks; dates yyyy.mm.dd.
struct Loga2Row {
  std::string stz, bdt, pnr, zkt, lna, lgr, kst;
  int32_t std = 0, tge = 0;
  std::string von, bis;
  int16_t sts = 0, inf = 0;
  std::string upn;
  double su1 = 0;
  int16_t rre = 0;  // image kind; 0 for a transfer record
};

// What the export keeps for all its steps.
struct Loga2Run {
  std::string fir, akr;  // firm number, LugAkr
  int16_t mon = 0;       // LugMon
  std::string today;     // server date, yyyy.mm.dd
  int32_t lp1Idx = 1, lpcIdx = 1;
};

// ---- Dates -----------------------------------------------------------------------

// yyyy.mm.dd to yyyy-mm-dd (the points of the first eight characters).
std::string Hyphens(std::string date) {
  for (size_t i = 0; i < date.size() && i < 8; i++)
    if (date[i] == '.') date[i] = '-';
  return date;
}

std::string Date102(int32_t yyyymm, int day) {
  char buf[32];
  snprintf(buf, sizeof buf, "%04d.%02d.%02d", yyyymm / 100, yyyymm % 100, day);
  return buf;
}

// First day of the payroll month of a transfer record: its booking month
// moved by LugMon.
std::string MonthDate(const std::string& bdt, int16_t mon) {
  if (mon == 0) return bdt.substr(0, 8) + "01";
  return Date102(AddMonthsYyyymm(DateToLong(bdt) / 100, mon), 1);
}

// Date of an image: its booking date, moved by LugMon into the payroll
// month, where a day above 28 becomes that month's last day.
std::string ImageDate(const std::string& bdt, int16_t mon) {
  if (mon == 0) return bdt;
  int32_t month = AddMonthsYyyymm(DateToLong(bdt) / 100, mon);
  int day = DateToLong(bdt) % 100;
  if (day > 28) day = DaysInMonthYyyymm(month);
  return Date102(month, day);
}

// ---- Numbers -----------------------------------------------------------------------

// "%.2f" with a decimal comma when the point is among the first five
// characters (12345.50 keeps its point).
std::string CommaNumber(double v) {
  char buf[64];
  snprintf(buf, sizeof buf, "%.2f", v);
  for (int i = 0; i < 5 && buf[i] != '\0'; i++)
    if (buf[i] == '.') buf[i] = ',';
  return buf;
}

std::string Fixed2(double v) {
  char buf[64];
  snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

const char* ImageVerb(int16_t rre) {
  if (rre == kImageInsert) return "INSERT;";
  if (rre == kImageDelete) return "DELETE;";
  return ";";
}

// ---- Reads -----------------------------------------------------------------------

DbCols Loga2Cols(Loga2Row* r) {
  return {CText(&r->stz, 5, true),  CText(&r->bdt, 10),       CText(&r->pnr, 8, true),
          CText(&r->zkt, 5, true),  CText(&r->lna, 20, true), CText(&r->lgr, 5),
          CText(&r->kst, 30, true), CLong(&r->std),           CLong(&r->tge),
          CText(&r->von, 10),       CText(&r->bis, 10),       CShort(&r->sts),
          CText(&r->upn, 8, true),  CShort(&r->inf),          CDouble(&r->su1)};
}

// The run's transfer records without difference records, in a full order.
int SQL_Open_CurZk1Loga2(int32_t abr, int16_t lfn) {
  return dbCursorOpen(
      &g_curZk1Loga2, "SQL_Open_CurZk1Loga2",
      [](const Dialect& d) {
        return "SELECT Zk1Stz, " + d.date102("Zk1Bdt") +
               ", Zk1Pnr, Zk1Zkt, Zk1Lna, Zk1Lgr, Zk1Kst, Zk1Std, Zk1Tge, " + d.date102("Zk1Von") +
               ", " + d.date102("Zk1Bis") + ", Zk1Sts, Zk1Upn, Zk1Inf, Zk1Su1 FROM " +
               d.tbl("Zta331Zk1") +
               " WHERE Zk1Abr = ? AND Zk1Lfn = ? AND Zk1Rre < 2 ORDER BY Zk1Pnr, Zk1Stz, "
               "Zk1Bdt, Zk1Zkt, Zk1Lna, Zk1Lgr, Zk1Kst, Zk1Ktr, Zk1Von, Zk1Bis";
      },
      {PLong(abr), PShort(lfn)}, true);
}

int SQL_Fetch_CurZk1Loga2(Loga2Row* r) {
  *r = Loga2Row();
  return dbCursorFetch(&g_curZk1Loga2, "SQL_Fetch_CurZk1Loga2", Loga2Cols(r), true);
}

int SQL_Close_CurZk1Loga2() { return dbCursorClose(&g_curZk1Loga2); }

// The difference images of the run key and billing, in a full order.
int SQL_Open_CurZk5(const std::string& key, int32_t abr) {
  return dbCursorOpen(
      &g_curZk5, "SQL_Open_CurZk5",
      [](const Dialect& d) {
        return "SELECT Zk5Stz, " + d.date102("Zk5Bdt") +
               ", Zk5Pnr, Zk5Zkt, Zk5Lna, Zk5Lgr, Zk5Kst, Zk5Std, Zk5Tge, " + d.date102("Zk5Von") +
               ", " + d.date102("Zk5Bis") + ", Zk5Sts, Zk5Upn, Zk5Inf, Zk5Su1, Zk5Rre FROM " +
               d.tbl("Zta331Zk5") +
               " WHERE Zk5Key = ? AND Zk5Abr = ? ORDER BY Zk5Pnr, Zk5Stz, Zk5Bdt, Zk5Rre DESC, "
               "Zk5Zkt, Zk5Lna, Zk5Lgr, Zk5Kst, Zk5Ktr, Zk5Krt, Zk5Von, Zk5Bis, Zk5Sts, "
               "Zk5Upn, Zk5Inf, Zk5Std, Zk5Tge, Zk5Su1";
      },
      {PText(key), PLong(abr)}, true);
}

int SQL_Fetch_CurZk5(Loga2Row* r) {
  *r = Loga2Row();
  DbCols cols = Loga2Cols(r);
  cols.push_back(CShort(&r->rre));
  return dbCursorFetch(&g_curZk5, "SQL_Fetch_CurZk5", cols, true);
}

int SQL_Close_CurZk5() { return dbCursorClose(&g_curZk5); }

// Highest index of a line table (Lp1Idx, LpcIdx); 0 for an empty table.
int SQL_GetLpIdx(const char* table, const char* column, int32_t* idx) {
  return dbSelectOne(
      "SQL_GetLpIdx",
      [=](const Dialect& d) {
        return std::string("SELECT COALESCE(MAX(") + column + "), 0) FROM " + d.tbl(table);
      },
      {}, {CLong(idx)}, true);
}

// The server's date, yyyy.mm.dd.
int SQL_GetToday(std::string* today) {
  return dbSelectOne(
      "SQL_GetToday", [](const Dialect& d) { return "SELECT " + d.date102(d.now()); }, {},
      {CText(today, 10)}, true);
}

// ---- Cost centre -----------------------------------------------------------------

// The cost centre of a record as the payroll program gets it: " " unless
// its mapping line passes it on (a missing line passes nothing), else its
// first 7 characters. A failed lookup stops the run.
std::string CostCentre(const Billing& billing, const Loga2Row& r) {
  Lu1Attr attr;  // the switches cleared
  LookupMappingLine(billing, r.stz, r.zkt, r.lna, r.bdt, &attr, false);
  if (attr.kst == 0) return " ";
  const std::string kst = r.kst.substr(0, 7);
  NoteFieldValue("Kostenstelle", r.kst, kst);
  return kst;
}

// ---- Staging lines -----------------------------------------------------------------

// Stores one line under the next index of its table. A line that is not
// stored would be missing from the file: every failure stops the run.
void StoreLine(const char* table, const std::string& line, int32_t* idx, const std::string& pnr,
               const char* failMsg) {
  const std::string t = table;
  const std::string p = t.substr(t.size() - 3);
  int rc = dbExecute(
      t == "Zta333Lp1" ? "SQL_Zta333Lp1_Insert" : "SQL_Zta333Lpc_Insert",
      [&](const Dialect& d) {
        return "INSERT INTO " + d.tbl(table) + " (" + p + "Fld, " + p + "Idx) VALUES (?, ?)";
      },
      {PText(line), PLong(*idx)}, DbWrite::Silent);
  (*idx)++;
  StopUnlessOk(rc, failMsg, pnr.c_str(), rc);
}

// The time-calendar line of a record or image of a positive kind code.
void WriteZeitenkalLine(Loga2Run* run, const Loga2Row& r) {
  char su1[32];
  snprintf(su1, sizeof su1, "%012.0f", r.su1);
  std::string line = std::string("[ZEITENKAL];") + ImageVerb(r.rre) + su1 + ";;;;" + run->fir +
                     ";" + run->akr + ";" + r.upn + ";;;;" + Hyphens(r.von) + ";" + Hyphens(r.bis) +
                     ";" + (r.inf > 0 ? "1" : "") + ";;;;" + r.lgr + ";I;" +
                     (r.tge != 0 ? Fixed2(r.tge * 0.1) : "") + ";;;;;;;1;;;;";
  StoreLine("Zta333Lp1", line, &run->lp1Idx, r.upn, "Zta333Lp1-InsertFehler, Pnr: %s, Sqlfhl: %d");
}

// ---- Zta333Lp2 -------------------------------------------------------------------

// Adds a record or image of kind 0 or less to its month row.
void AddMonthValue(const Loga2Run& run, const Loga2Row& r, const std::string& kst,
                   const std::string& date) {
  double days = r.tge * 0.1;
  double hours = r.std != 0 ? r.std / 60.0 : 0.0;
  DbParams key = {PText(run.fir), PText(run.akr), PText(r.upn), PText(r.lna),
                  PText(kst),     PText(date),    PShort(r.rre)};
  int rc = dbExecute(
      "SQLZta333Lp2Insert",
      [](const Dialect& d) {
        // The table's column order is part of its contract.
        return "INSERT INTO " + d.tbl("Zta333Lp2") + " VALUES (?, ?, ?, ?, ?, " + d.toDate("?") +
               ", ?, ?, 0, 0, ?)";
      },
      {PText(run.fir), PText(run.akr), PText(r.upn), PText(r.lna), PText(kst), PText(date),
       PDouble(days), PDouble(hours), PShort(r.rre)},
      DbWrite::LoggedButDuplicate);
  if (rc == DB_DUPLICATE) {
    DbParams p = {PDouble(days), PDouble(hours)};
    p.insert(p.end(), key.begin(), key.end());
    rc = dbExecute(
        "SQLZta333Lp2Update",
        [](const Dialect& d) {
          return "UPDATE " + d.tbl("Zta333Lp2") +
                 " SET Lp2Pst = Lp2Pst + ?, Lp2Std = Lp2Std + ? WHERE Lp2Fir = ? AND "
                 "Lp2Akr = ? AND Lp2Pnr = ? AND Lp2Lna = ? AND Lp2Kst = ? AND " +
                 d.date102("Lp2Dat") + " = ? AND Lp2Rre = ?";
        },
        p, DbWrite::Logged);
    StopUnlessOk(rc, "Zta333Lp2-UpdateFehler, Pnr: %s, Sqlfhl: %d", r.pnr.c_str(), rc);
    return;
  }
  StopUnlessOk(rc, "Zta333Lp2-InsertFehler, Pnr: %s, Sqlfhl: %d", r.pnr.c_str(), rc);
}

// A record or image: a time-calendar line, or its value into the month row.
void TakeRecord(const Billing& billing, Loga2Run* run, const Loga2Row& r, const std::string& date) {
  std::string kst = CostCentre(billing, r);
  if (r.sts > 0)
    WriteZeitenkalLine(run, r);
  else
    AddMonthValue(*run, r, kst, date);
}

// A month row as the variable-table cursor delivers it.
struct Lp2Row {
  std::string fir, akr, pnr, lna, kst, dat;
  double pst = 0, std = 0;
  int16_t rre = 0;
};

int SQL_Open_CurLp2() {
  return dbCursorOpen(
      &g_curLp2, "SQL_Open_CurLp2",
      [](const Dialect& d) {
        return "SELECT Lp2Fir, Lp2Akr, Lp2Pnr, Lp2Lna, Lp2Kst, " + d.date102("Lp2Dat") +
               ", Lp2Pst, Lp2Std, Lp2Rre FROM " + d.tbl("Zta333Lp2") +
               " ORDER BY Lp2Fir, Lp2Akr, Lp2Pnr, Lp2Lna, Lp2Kst, Lp2Dat DESC, Lp2Rre DESC";
      },
      {}, true);
}

int SQL_Fetch_CurLp2(Lp2Row* r) {
  *r = Lp2Row();
  return dbCursorFetch(&g_curLp2, "SQL_Fetch_CurLp2",
                       {CText(&r->fir, 10), CText(&r->akr, 10), CText(&r->pnr, 8, true),
                        CText(&r->lna, 20, true), CText(&r->kst, 7, true), CText(&r->dat, 10),
                        CDouble(&r->pst), CDouble(&r->std), CShort(&r->rre)},
                       true);
}

int SQL_Close_CurLp2() { return dbCursorClose(&g_curLp2); }

// Latest transfer date (yyyy.mm.dd; empty when none) of the person's
// records of the wage type booked in the month LugMon months before the
// month of date, transferred before the month of today.
int SQLGetoldDat(const std::string& upn, const std::string& lna, int16_t mon,
                 const std::string& date, const std::string& today, std::string* old) {
  int32_t month = AddMonthsYyyymm(DateToLong(date) / 100, -mon);
  return dbSelectOne(
      "SQLGetoldDat",
      [](const Dialect& d) {
        return "SELECT " + d.date102("MAX(Zk1Dat)") + " FROM " + d.tbl("Zta331Zk1") +
               " WHERE Zk1Upn = ? AND Zk1Lna = ? AND Zk1Bdt >= " + d.toDate("?") +
               " AND Zk1Bdt < " + d.toDate("?") + " AND Zk1Dat < " + d.toDate("?");
      },
      {PText(upn), PText(lna), PText(Date102(month, 1)),
       PText(Date102(AddMonthsYyyymm(month, 1), 1)), PText(Date102(DateToLong(today) / 100, 1))},
      {CText(old, 10)}, true);
}

// The variable-table lines of the month rows.
void VariableTable(Loga2Run* run) {
  SQL_Open_CurLp2();
  Lp2Row r;
  int rc;
  while ((rc = SQL_Fetch_CurLp2(&r)) == DB_OK) {
    // Month rows of two wage types that share their first three characters
    // would reach payroll as lines of one wage type.
    NoteFieldValue("Lohnart", r.lna, r.lna.substr(0, 3));
    std::string validFrom = run->today;
    if (r.rre == kImageDelete) {
      std::string old;
      int ro = SQLGetoldDat(r.pnr, r.lna, run->mon, r.dat, run->today, &old);
      StopUnlessOk(ro,
                   "Delete: Datum d.alten Satzes nicht gefunden, Pnr: %s, Lna: %s, Belegdatum: %s",
                   r.pnr.c_str(), r.lna.c_str(), Hyphens(r.dat).c_str());
      validFrom = old;
    }
    std::string line = std::string("[VARTAB];") + ImageVerb(r.rre) + r.fir + ";" + r.akr + ";" +
                       r.pnr + ";;;;" + r.lna.substr(0, 3) + ";" +
                       (r.pst != 0 ? CommaNumber(r.pst) : "") + ";" +
                       (r.std != 0 ? CommaNumber(r.std) : "") + ";;;" +
                       (r.kst == " " || r.kst == "0" ? "" : r.kst) + ";;;;" + Hyphens(r.dat) +
                       ";;" + Hyphens(validFrom) + ";;;;";
    StoreLine("Zta333Lpc", line, &run->lpcIdx, r.pnr,
              "Zta333Lpc-InsertFehler, Pnr: %s, Sqlfhl: %d");
  }
  SQL_Close_CurLp2();
  if (rc == DB_FAIL) AbortRun(60);
}

// ---- Files -----------------------------------------------------------------------

// Every line of a line table in index order.
std::vector<std::string> ReadLines(const char* table) {
  const std::string t = table;
  const std::string p = t.substr(t.size() - 3);
  dbCursorOpen(
      &g_curLines, t == "Zta333Lp1" ? "SQL_Open_CurLp1" : "SQL_Open_CurLpc",
      [&](const Dialect& d) {
        return "SELECT " + p + "Fld FROM " + d.tbl(table) + " ORDER BY " + p + "Idx";
      },
      {}, true);
  std::vector<std::string> lines;
  std::string line;
  int rc;
  while (
      (rc = dbCursorFetch(&g_curLines, t == "Zta333Lp1" ? "SQL_Fetch_CurLp1" : "SQL_Fetch_CurLpc",
                          {CText(&line, 433)}, true)) == DB_OK)
    lines.push_back(line);
  dbCursorClose(&g_curLines);
  if (rc == DB_FAIL) AbortRun(60);
  return lines;
}

void WriteFile(const char* name, const std::vector<std::string>& lines, const char* failMsg) {
  DeleteOldTransferFile(name);
  ExportFile file;
  file.Open(name, failMsg);
  file.Raw(".\n");
  for (const std::string& l : lines) file.Line(l);
  file.Close();
}

}  // namespace

void ExportLoga2001(const Billing& billing) {
  LogExportStart(billing, "\nLoga2001 Lohnprogramm Akr: %s, Abrnr: %d gestartet");
  Loga2Run run;
  int rc = dbExecute(
      "SQL_DeleteZta333Lp2", [](const Dialect& d) { return d.deleteFrom() + d.tbl("Zta333Lp2"); },
      {}, DbWrite::DeleteInBatches);
  if (rc != DB_OK && rc != DB_NO_ROW) {
    LogF("DeleteFehler ZTA333LP2, Sqlfhl: %d", rc);
    AbortRun(60);
  }
  if (billing.akrSsl == 1) {
    const StagingTable lineTables[] = {{"Zta333Lpc", "DeleteFehler ZTA333LPC, Sqlfhl: %d"},
                                       {"Zta333Lp1", "DeleteFehler ZTA333LP1, Sqlfhl: %d"}};
    for (const StagingTable& t : lineTables) ClearStagingTable(billing, t.table, t.deleteMsg);
  } else {
    int32_t lp1 = 0, lpc = 0;
    if (SQL_GetLpIdx("Zta333Lp1", "Lp1Idx", &lp1) != DB_OK ||
        SQL_GetLpIdx("Zta333Lpc", "LpcIdx", &lpc) != DB_OK)
      AbortRun(60);
    run.lp1Idx = lp1 + 1;
    run.lpcIdx = lpc + 1;
  }

  if (SQL_GetToday(&run.today) != DB_OK) AbortRun(60);
  // The header as the run read it stands in for a row that is gone.
  std::string lug = billing.lug.lug;
  run.mon = billing.lug.mon;
  run.fir = billing.lug.fir;
  run.akr = billing.lug.akr;
  rc = SQL_GetLugMonFir(billing.circle, &lug, &run.mon, &run.fir, &run.akr);
  StopIfFailed(rc, "Zta171Lug-Lesenfehler: %d", rc);
  if (run.fir.empty()) run.fir = run.akr.empty() ? billing.circle : run.akr;

  SQL_Open_CurZk1Loga2(billing.abrNum, billing.lfn);
  Loga2Row r;
  while ((rc = SQL_Fetch_CurZk1Loga2(&r)) == DB_OK)
    TakeRecord(billing, &run, r, MonthDate(r.bdt, run.mon));
  SQL_Close_CurZk1Loga2();
  if (rc == DB_FAIL) AbortRun(60);

  SQL_Open_CurZk5(billing.timestamp, billing.abrNum);
  while ((rc = SQL_Fetch_CurZk5(&r)) == DB_OK)
    TakeRecord(billing, &run, r, ImageDate(r.bdt, run.mon));
  SQL_Close_CurZk5();
  if (rc == DB_FAIL) AbortRun(60);

  VariableTable(&run);

  // Undeleted images are never read again (they carry this run's key);
  // the files do not depend on them.
  rc = SQL_DeleteZk5(billing.timestamp);
  if (rc != DB_OK && rc != DB_NO_ROW) LogF("DeleteFehler ZTA331ZK5, Sqlfhl: %d", rc);

  // Both tables are read before either file is written, so a failed read
  // leaves the earlier pair of files as it was.
  std::vector<std::string> lpc = ReadLines("Zta333Lpc");
  std::vector<std::string> lp1 = ReadLines("Zta333Lp1");
  WriteFile(kLpcFile, lpc, "Schnittstellendatei Lpc kann nicht geoeffnet werden !");
  WriteFile(kLp1File, lp1, "Schnittstellendatei Lp1 kann nicht geoeffnet werden !");
  // The end line comes last, so that it never precedes a file failure.
  LogF("Loga2001 Lohnprogramm beendet");
}
