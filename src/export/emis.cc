// Emis export: sums the run's transfer records (Zta331Zk1) into the staging
// table Zta333Ems, one row per person, accounting month and wage type with
// hours, minutes and tenths of days; Emis reads the table itself and no
// file is written. Reads the period start (Zta330Abr) and the interface's
// circle number at the payroll program (Zta171Lug). Cost assignments are
// not handed over, so no mapping line is looked up.
//
// The first record of a row decides its mark: "P" for a monthly account,
// "T" otherwise; records added later keep it. Every failed statement, the
// add included, stops the run with status 60.
#include <cstdint>
#include <string>

#include "db/config_tables.h"
#include "db/db.h"
#include "export/export_common.h"
#include "tables/billing.h"
#include "base/run_log.h"

namespace {

DbCursor g_curEmsZk1;

// A transfer record as the Emis cursor delivers it.
struct EmsZk1 {
  std::string pnr, lna;
  int32_t std = 0, tge = 0;
  int16_t sta = 0;
};

// What one record hands over.
struct EmsRow {
  std::string akr, pnr, dat, lna, knz;
  double hours = 0;
  int32_t minutes = 0, tenths = 0;
};

// The run's transfer records by person, record type and booking date, then
// the rest of the record's identity: the first record of a row sets its
// mark, so the order must be the same on every engine.
int SQL_Open_CurEmsZk1(int32_t abr, int16_t lfn) {
  return dbCursorOpen(
      &g_curEmsZk1, "SQL_Open_CurEmsZk1",
      [](const Dialect& d) {
        return "SELECT Zk1Pnr, Zk1Lna, Zk1Std, Zk1Tge, Zk1Sta FROM " + d.tbl("Zta331Zk1") +
               " WHERE Zk1Abr = ? AND Zk1Lfn = ? ORDER BY Zk1Pnr, Zk1Stz, Zk1Bdt, Zk1Zkt, "
               "Zk1Lna, Zk1Lgr, Zk1Kst, Zk1Ktr, Zk1Von, Zk1Bis";
      },
      {PLong(abr), PShort(lfn)}, true);
}

int SQL_Fetch_CurEmsZk1(EmsZk1* r) {
  *r = EmsZk1();
  return dbCursorFetch(&g_curEmsZk1, "SQL_Fetch_CurEmsZk1",
                       {CText(&r->pnr, 8, true), CText(&r->lna, 20, true), CLong(&r->std),
                        CLong(&r->tge), CShort(&r->sta)},
                       true);
}

int SQL_Close_CurEmsZk1() { return dbCursorClose(&g_curEmsZk1); }

// 0, or the native error (2627 when the row exists); no log line.
int SQL_Zta333Ems_Insert(const EmsRow& e) {
  return dbExecute(
      "SQL_Zta333Ems_Insert",
      [](const Dialect& d) {
        return "INSERT INTO " + d.tbl("Zta333Ems") +
               " (EmsAkr, EmsPnr, EmsDat, EmsLna, EmsStd, EmsMin, EmsTge, EmsKnz) VALUES "
               "(?, ?, ?, ?, ?, ?, ?, ?)";
      },
      {PText(e.akr), PText(e.pnr), PText(e.dat), PText(e.lna), PDouble(e.hours), PLong(e.minutes),
       PLong(e.tenths), PText(e.knz)},
      DbWrite::Silent);
}

// Adds the values to the row of person, month and wage type; its circle
// and mark stay. 0, 100 when there is no such row, or the native error; no
// log line.
int SQL_Zta333Ems_Add(const EmsRow& e) {
  return dbExecute(
      "SQL_Zta333Ems_Add",
      [](const Dialect& d) {
        return "UPDATE " + d.tbl("Zta333Ems") +
               " SET EmsStd = EmsStd + ?, EmsMin = EmsMin + ?, EmsTge = EmsTge + ? "
               "WHERE EmsPnr = ? AND EmsDat = ? AND EmsLna = ?";
      },
      {PDouble(e.hours), PLong(e.minutes), PLong(e.tenths), PText(e.pnr), PText(e.dat),
       PText(e.lna)},
      DbWrite::Silent);
}

void WriteRow(const EmsRow& e) {
  int rc = SQL_Zta333Ems_Insert(e);
  if (rc == DB_DUPLICATE) {
    rc = SQL_Zta333Ems_Add(e);
    StopUnlessOk(rc, "Zta333Ems-UpdateFehler, Pnr: %s, Sqlfhl: %d", e.pnr.c_str(), rc);
    return;
  }
  StopUnlessOk(rc, "Zta333Ems-InsertFehler, Pnr: %s, Sqlfhl: %d", e.pnr.c_str(), rc);
}

}  // namespace

void ExportEmis(const Billing& billing) {
  LogExportStart(billing, "\nEmis Lohnprogramm Akr: %s, Abrnr: %d gestartet");
  // Left-over rows would be summed into this run's values.
  ClearStagingTable(billing, "Zta333Ems", "DeleteFehler ZTA333Ems, Sqlfhl: %d");

  std::string von;
  int rc = SQL_GetAbrVon(billing.circle, billing.abrNum, &von);
  if (rc != DB_OK || von.size() < 10) {
    LogF("Zta330Abr-Lesenfehler: %d", rc);
    AbortRun(60);
  }
  // mmyyyy of the period start yyyy.mm.dd.
  const std::string dat = von.substr(5, 2) + von.substr(0, 4);
  std::string lug, fir, akr;
  int16_t mon = 0;
  rc = SQL_GetLugMonFir(billing.circle, &lug, &mon, &fir, &akr);
  StopUnlessOk(rc, "Zta171Lug-Lesenfehler: %d", rc);
  if (IsBlank(akr)) akr = billing.circle;

  SQL_Open_CurEmsZk1(billing.abrNum, billing.lfn);
  EmsZk1 r;
  while ((rc = SQL_Fetch_CurEmsZk1(&r)) == DB_OK) {
    EmsRow e;
    e.akr = akr;
    e.pnr = r.pnr;
    e.dat = dat;
    e.lna = r.lna;
    e.knz = r.sta == 1 ? "P" : "T";
    if (r.std != 0) e.hours = r.std / 60.0;
    e.minutes = r.std;
    e.tenths = r.tge;
    WriteRow(e);
  }
  if (rc == DB_FAIL) AbortRun(60);
  SQL_Close_CurEmsZk1();
  LogF("Emis Lohnprogramm beendet");
}
