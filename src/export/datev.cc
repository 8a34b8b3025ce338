// DATEV export: writes datev.csv into the export folder straight from the
// transfer records of the billing (Zta331Zk1, every run number), with the
// period start (Zta330Abr), the interface values (Zta171Lug) and the
// cost switches of the mapping lines valid at the period start
// (Zta171Lu1). Removes the old datev.csv of the old transfer folder first.
// Uses no staging table.
//
// The file carries hours only: a record with days and no minutes is not
// written, and the days of a monthly account's record (Zk1Sta 1) are not;
// both are counted as left out.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "db/config_tables.h"
#include "db/db.h"
#include "export/export_common.h"
#include "tables/billing.h"
#include "base/run_log.h"

namespace {

const char* const kFileName = "datev.csv";

DbCursor g_curDatev;

// One transfer record as the DATEV cursor delivers it; texts as read. Only
// the fields the file and the cost switches need are read (and the person,
// which a value that does not fit is reported with): every value the
// driver hands over costs.
struct DatevRow {
  std::string stz, bdt, pnr, zkt, lna, lgr, kst, ktr;
  int32_t std = 0, tge = 0;
  int16_t sta = 0;
  std::string upn;
};

// All transfer records of the billing, whatever their run number; no
// person filter. Read person by person in pages, in the order of the
// record identity (person first), so the file is the same on every engine.
int SQL_Open_CurDatev(int32_t abr) {
  DbPagedRead read;
  read.select = [](const Dialect& d) {
    return "SELECT Zk1Stz, " + d.date102("Zk1Bdt") +
           ", Zk1Pnr, Zk1Zkt, Zk1Lna, Zk1Lgr, Zk1Kst, Zk1Ktr, Zk1Std, Zk1Tge, Zk1Sta, Zk1Upn";
  };
  read.from = [](const Dialect& d) { return " FROM " + d.tbl("Zta331Zk1"); };
  read.where = [](const Dialect&) { return std::string("Zk1Abr = ?"); };
  read.key = "Zk1Pnr";
  read.order = "Zk1Lfn, Zk1Stz, Zk1Bdt, Zk1Zkt, Zk1Lna, Zk1Lgr, Zk1Kst, Zk1Ktr, Zk1Von, Zk1Bis";
  return dbCursorOpenPaged(&g_curDatev, "SQL_Open_CurDatev", read, {PLong(abr)}, true);
}

int SQL_Fetch_CurDatev(DatevRow* r) {
  *r = DatevRow();
  return dbCursorFetch(
      &g_curDatev, "SQL_Fetch_CurDatev",
      {CText(&r->stz, 5), CText(&r->bdt, 10), CText(&r->pnr, 8), CText(&r->zkt, 5),
       CText(&r->lna, 20), CText(&r->lgr, 5), CText(&r->kst, 30), CText(&r->ktr, 6),
       CLong(&r->std), CLong(&r->tge), CShort(&r->sta), CText(&r->upn, 8)},
      true);
}

int SQL_Close_CurDatev() { return dbCursorClose(&g_curDatev); }

// Minutes as hours with two decimals and a decimal comma; empty for 0.00.
std::string HoursText(int32_t minutes) {
  char buf[32];
  snprintf(buf, sizeof buf, "%.2f", minutes / 60.0);
  if (strcmp(buf, "0.00") == 0) return "";
  for (int i = 0; i < 8 && buf[i] != '\0'; i++)
    if (buf[i] == '.') buf[i] = ',';
  return buf;
}

// Day of month of a yyyy.mm.dd text, without a leading zero.
std::string DayText(const std::string& date) {
  long day = date.size() >= 10 ? strtol(date.substr(8, 2).c_str(), nullptr, 10) : 0;
  return std::to_string(day);
}

void WriteRecord(ExportFile* file, const DatevRow& r) {
  bool sta1 = r.sta == 1;
  std::string hours = HoursText(r.std);
  std::string days = r.tge != 0 ? std::to_string(r.tge) : "";
  file->Printf("%s;%s;%s;%s;%s;%s;%s;%s;%s;%s;%s\n", r.upn.c_str(), DayText(r.bdt).c_str(),
               sta1 ? "" : r.lgr.c_str(), r.lna.c_str(), sta1 ? "" : hours.c_str(),
               sta1 ? "" : days.c_str(), sta1 ? hours.c_str() : "", "", "", r.kst.c_str(),
               r.ktr.c_str());
}

}  // namespace

void ExportDatev(const Billing& billing) {
  LogExportStart(billing, "\nDatev Lohnprogramm Akr: %s, Abrnr: %d gestartet");
  DeleteOldTransferFile(kFileName);
  ExportFile file;
  file.Open(kFileName, "Datevdatei kann nicht geoeffnet werden !");

  // The run has read both rows already: a read that does not deliver them
  // now stops the run rather than write a header of empty fields.
  std::string von, lug, fir, akr;
  int16_t mon = 0;
  int rc = SQL_GetAbrVon(billing.circle, billing.abrNum, &von);
  if (rc != DB_OK) {
    if (rc == DB_FAIL) dbLogError("SQL_GetAbrVon");
    LogF("Datev: Fehler Lesen Zta330Abr: %d", rc);
    AbortRun(60);
  }
  rc = SQL_GetLugMonFir(billing.circle, &lug, &mon, &fir, &akr);
  if (rc != DB_OK) {
    if (rc == DB_FAIL) dbLogError("SQL_GetLugMonFir");
    LogF("Datev: Fehler Lesen Zta171Lug: %d", rc);
    AbortRun(60);
  }
  // The accounting month: the month of the period start moved by LugMon.
  CalendarDate month = AddMonths(DateOf(von), mon);
  file.Printf("%s;%s;%02d/%d\n", fir.c_str(), akr.c_str(), month.month, month.year);

  SQL_Open_CurDatev(billing.abrNum);
  DatevRow r;
  while ((rc = SQL_Fetch_CurDatev(&r)) == DB_OK) {
    if (r.std == 0) {
      if (r.tge != 0) NoteLeftOut("Sätze nur mit Tagen", 0);
      continue;
    }
    if (r.sta == 1 && r.tge != 0) NoteLeftOut("Tage von Monatskontensätzen", 0);
    // The mapping line valid at the period start may withhold the cost
    // assignment; without a line both are written as read. A failed
    // lookup is not a missing line.
    Lu1Attr attr;  // both switches 0
    SQL_Open_CurLu1Attr(lug, r.stz, r.zkt, r.lna, von);
    int found = SQL_Fetch_CurLu1Attr(&attr);
    SQL_Close_CurLu1Attr();
    if (found == DB_FAIL) {
      LogF("Fehler beim Lesen Zta171Lu1: %d", found);
      AbortRun(60);
    }
    if (found == DB_OK) {
      if (attr.ktr == 0) r.ktr.clear();
      if (attr.kst == 0) r.kst.clear();
    }
    WriteRecord(&file, r);
  }
  if (rc == DB_FAIL) AbortRun(60);
  SQL_Close_CurDatev();
  file.Close();
  LogF("Datev Lohnprogramm beendet");
}
