// LODAS export: sums the run's transfer records (Zta331Zk1) and the run's
// difference images of earlier periods (Zta331Zk5) into the staging table
// Zta333Ld1, then writes the import files of the export folder from it:
// LodasSST-0.txt with the current period's movement data and LodasSST-1.txt
// to LodasSST-12.txt, one per earlier booking date (newest first), each
// with the values to remove and the values to book anew. Reads the mapping
// lines (Zta171Lu1) for the cost switches and the interface header
// (Zta171Lug) for the consultant and client numbers of every file header.
//
// Staging key: Ld1Art, Ld1Pnr, Ld1Azr, Ld1Key, Ld1Lna, Ld1Kst, Ld1Rre; the
// value Ld1Val is summed, the cost unit of the first row written stays.
// Every cursor whose order decides that row, or the order of the file
// lines, orders by a full key, so every engine writes the same files.
#include <cmath>
#include <cstdio>
#include <string>

#include "db/config_tables.h"
#include "db/db.h"
#include "export/export_common.h"
#include "tables/billing.h"
#include "base/run_log.h"

namespace {

const char* const kOpenFail = "LODAS-Exportdatei kann nicht geoeffnet werden !";
// Earlier-period files are numbered 1 to this; LodasSST-0.txt is the current one.
const int kMaxEarlierFiles = 12;

// Movement-data kinds of Ld1Rre: the current period, and the image kinds.
const int16_t kCurrent = 0;
const int16_t kImageInsert = 3;
const int16_t kImageDelete = 4;

// One Zta333Ld1 row; Ld1Azr as dd.mm.yyyy.
struct Ld1Row {
  std::string art, pnr, azr, key;
  double val = 0.0;
  std::string lna, kst, ktr;
  int16_t rre = 0;
};

// The staging record of the row being collected.
Ld1Row g_ld1;

DbCursor g_curLd1File;

std::string FileName(int number) { return "LodasSST-" + std::to_string(number) + ".txt"; }

// ---- Collecting ----------------------------------------------------------------

// Fills g_ld1 from a fetched row and returns 0 (write it); a value its
// field cannot take stops the run.
int MapRow(ExportRow* row, const Lu1Attr& attr, int lookup, int16_t rre) {
  // The missing line (100) goes on with the costs as read.
  if (lookup == DB_OK) {
    if (attr.kst == 0) row->kst = " ";
    if (attr.ktr == 0) row->ktr.clear();
  }
  g_ld1 = Ld1Row();
  g_ld1.rre = rre;
  g_ld1.art = "1";
  // A cut number would book the values on another person.
  const std::string tooLong = "PersNr zu lang : " + row->upn;
  RequirePersonNumber(row->pnr, row->upn, 5, false, tooLong.c_str());
  g_ld1.pnr = row->upn;
  g_ld1.azr = row->bdt;
  double value;
  if (row->std != 0) {
    g_ld1.key = "01";
    value = row->std * (1.0 / 60.0);
  } else {
    g_ld1.key = "10";
    value = row->tge * 0.1;
  }
  g_ld1.val = std::round(value * 1e6) / 1e6;
  RequireFieldFits(row->pnr, "Lohnart", row->lna, 4);
  g_ld1.lna = row->lna;
  RequireFieldFits(row->pnr, "Kostenstelle", row->kst, 8);
  g_ld1.kst = row->kst;
  RequireFieldFits(row->pnr, "Kostenträger", row->ktr, 8);
  g_ld1.ktr = row->ktr;
  return 0;
}

int MapCurrent(const Billing& /*billing*/, ExportRow* row, const Lu1Attr& attr, int lookup) {
  return MapRow(row, attr, lookup, kCurrent);
}

int MapImage(const Billing& /*billing*/, ExportRow* row, const Lu1Attr& attr, int lookup) {
  return MapRow(row, attr, lookup, row->rre);
}

// Insert, else add the value to the row with the same seven key columns.
// Failures other than the duplicate are logged in the two-line form.
int SQL_Zta333Ld1_Write(const Ld1Row& r) {
  const std::string azr102 = ExportLookupDate(r.azr, 104);
  return StagingWrite(
      {"SQL_Zta333Ld1_Write",
       [](const Dialect& d) {
         return "INSERT INTO " + d.tbl("Zta333Ld1") +
                " (Ld1Art, Ld1Pnr, Ld1Azr, Ld1Key, Ld1Val, Ld1Lna, Ld1Kst, Ld1Ktr, Ld1Rre) "
                "VALUES (?, ?, " +
                d.toDate("?") + ", ?, ?, ?, ?, ?, ?)";
       },
       {PText(r.art), PText(r.pnr), PText(azr102), PText(r.key), PDouble(r.val), PText(r.lna),
        PText(r.kst), PText(r.ktr), PShort(r.rre)}},
      {"SQL_Zta333Ld1_Write",
       [](const Dialect& d) {
         return "UPDATE " + d.tbl("Zta333Ld1") +
                " SET Ld1Val = Ld1Val + ? WHERE Ld1Art = ? AND Ld1Pnr = ? AND Ld1Azr = " +
                d.toDate("?") + " AND Ld1Key = ? AND Ld1Lna = ? AND Ld1Kst = ? AND Ld1Rre = ?";
       },
       {PDouble(r.val), PText(r.art), PText(r.pnr), PText(azr102), PText(r.key), PText(r.lna),
        PText(r.kst), PShort(r.rre)}},
      true);
}

// Writes the row collected last. A staging row that cannot be written would
// be missing from the files: the shared loop stops the run on any failure.
int WriteRow(const Billing& /*billing*/) { return SQL_Zta333Ld1_Write(g_ld1); }
const char* const kWriteFail = "Zta333Ld1 Insert-/UpdateFehler, Sqlfhl: %d";

// The run's records of the current period (difference records excluded:
// earlier periods travel as images).
ExportPass CurrentPass() {
  ExportPass pass;
  pass.openOp = "SQL_Open_CurLodas";
  pass.fetchOp = "SQL_Fetch_CurLodas";
  pass.logCursorFailures = true;
  pass.columns = [](const Dialect& d) {
    return "Zk1Pnr, Zk1Zkt, Zk1Lna, Zk1Kst, Zk1Ktr, Zk1Stz, Zk1Std, Zk1Tge, " +
           d.style("Zk1Bdt", 104) + ", Zk1Upn";
  };
  pass.fields = {ExportField::Pnr, ExportField::Zkt, ExportField::Lna, ExportField::Kst,
                 ExportField::Ktr, ExportField::Stz, ExportField::Std, ExportField::Tge,
                 ExportField::Bdt, ExportField::Upn};
  pass.tail = [](const Dialect&) {
    return std::string(
        " AND Zk1Rre < 2 ORDER BY Zk1Pnr, Zk1Von, Zk1Stz, Zk1Bdt, Zk1Zkt, Zk1Lna, Zk1Lgr, "
        "Zk1Kst, Zk1Ktr, Zk1Bis");
  };
  pass.dateStyle = 104;
  pass.clearFlags = kClearBau | kClearKst | kClearKtr;
  pass.map = MapCurrent;
  pass.write = WriteRow;
  pass.writeFailMsg = kWriteFail;
  return pass;
}

// The difference images this run wrote for its billing and run number.
// Only the run's own key: images of an earlier run of the same billing
// stay in the table and must not be booked a second time.
ExportPass ImagePass(const Billing& billing) {
  ExportPass pass;
  pass.openOp = "SQL_Open_CurLodasZk5";
  pass.fetchOp = "SQL_Fetch_CurLodasZk5";
  pass.logCursorFailures = true;
  pass.table = "Zta331Zk5";
  pass.columns = [](const Dialect& d) {
    return "Zk5Pnr, Zk5Zkt, Zk5Lna, Zk5Kst, Zk5Ktr, Zk5Stz, Zk5Std, Zk5Tge, " +
           d.style("Zk5Bdt", 104) + ", Zk5Rre, Zk5Upn";
  };
  pass.fields = {ExportField::Pnr, ExportField::Zkt, ExportField::Lna, ExportField::Kst,
                 ExportField::Ktr, ExportField::Stz, ExportField::Std, ExportField::Tge,
                 ExportField::Bdt, ExportField::Rre, ExportField::Upn};
  // Ordered by every column read, so rows in tied places are equal rows.
  pass.tail = [](const Dialect&) {
    return std::string(
        " AND Zk5Rre > 1 AND Zk5Key = ? ORDER BY Zk5Bdt DESC, Zk5Rre DESC, Zk5Pnr, Zk5Stz, "
        "Zk5Zkt, Zk5Lna, Zk5Kst, Zk5Ktr, Zk5Upn, Zk5Std, Zk5Tge");
  };
  pass.tailParams = {PText(billing.timestamp)};
  pass.dateStyle = 104;
  pass.clearFlags = kClearBau | kClearKst | kClearKtr;
  pass.map = MapImage;
  pass.write = WriteRow;
  pass.writeFailMsg = kWriteFail;
  return pass;
}

// ---- Writing the files -----------------------------------------------------------

// The staging rows of the current period, or of the earlier periods
// (newest date first, within a date the values to remove first).
int SQL_Open_CurLd1File(bool earlier) {
  return dbCursorOpen(
      &g_curLd1File, earlier ? "SQL_Open_CurLd1Earlier" : "SQL_Open_CurLd1Current",
      [earlier](const Dialect& d) {
        return "SELECT Ld1Art, Ld1Pnr, " + d.style("Ld1Azr", 104) +
               ", Ld1Key, Ld1Val, Ld1Lna, Ld1Kst, Ld1Ktr, Ld1Rre FROM " + d.tbl("Zta333Ld1") +
               (earlier ? " WHERE Ld1Rre > 2 ORDER BY Ld1Azr DESC, Ld1Rre DESC, Ld1Art, Ld1Pnr, "
                          "Ld1Key, Ld1Lna, Ld1Kst"
                        : " WHERE Ld1Rre < 2 ORDER BY Ld1Art, Ld1Pnr, Ld1Azr, Ld1Key, Ld1Lna, "
                          "Ld1Kst, Ld1Rre");
      },
      {}, true);
}

int SQL_Fetch_CurLd1File(Ld1Row* r) {
  *r = Ld1Row();
  return dbCursorFetch(&g_curLd1File, "SQL_Fetch_CurLd1File",
                       {CText(&r->art, 2, true), CText(&r->pnr, 5, true), CText(&r->azr, 10),
                        CText(&r->key, 2, true), CDouble(&r->val), CText(&r->lna, 4, true),
                        CText(&r->kst, 8, true), CText(&r->ktr, 8, true), CShort(&r->rre)},
                       true);
}

int SQL_Close_CurLd1File() { return dbCursorClose(&g_curLd1File); }

// General header and record description; the interface numbers are read
// anew for every file, an empty one is written as "???".
void WriteHeader(const Billing& billing, ExportFile* file) {
  std::string lug, fir, akr;
  int16_t mon = 0;
  int rc = SQL_GetLugMonFir(billing.circle, &lug, &mon, &fir, &akr);
  if (rc == DB_FAIL) {
    // The header would name neither consultant nor client.
    LogF("Zta171Lug-Lesenfehler: %d", rc);
    AbortRun(60);
  }
  file->Printf(
      "[Allgemein]\nZiel=LODAS\nBeraterNr=%s\nMandantenNr=%s\nFeldtrennzeichen=;\n"
      "Stringbegrenzer=\"\nZahlenkomma=.\nDatumsformat=TT.MM.JJJJ\n\n",
      akr.empty() ? "???" : akr.c_str(), fir.empty() ? "???" : fir.c_str());
  file->Printf(
      "[Satzbeschreibung]\n1;u_lod_bwd_buchung_standard;pnr#bwd;abrechnung_zeitraum#bwd;"
      "bs_nr#bwd;bs_wert_butab#bwd;la_eigene#bwd;kostenstelle#bwd;kostentraeger#bwd;\n");
}

void WriteDataLine(ExportFile* file, const Ld1Row& r) {
  file->Printf("%s;%s;%s;%s;%.2f;%s;%s;%s;\n", r.art.c_str(), r.pnr.c_str(), r.azr.c_str(),
               r.key.c_str(), r.val, r.lna.c_str(), r.kst.c_str(), r.ktr.c_str());
}

// Writes LodasSST-0.txt and one file per earlier booking date; the files of
// an earlier run are removed first, so none of them outlives its data.
void WriteFiles(const Billing& billing) {
  for (int i = 0; i <= kMaxEarlierFiles; i++) DeleteExportFile(FileName(i));
  int lines = 0;
  ExportFile file;
  file.Open(FileName(0), kOpenFail);
  WriteHeader(billing, &file);
  file.Printf("\n[Bewegungsdaten]\n");
  Ld1Row r;
  int rc;
  SQL_Open_CurLd1File(false);
  while ((rc = SQL_Fetch_CurLd1File(&r)) == DB_OK) {
    WriteDataLine(&file, r);
    lines++;
  }
  if (rc == DB_FAIL) AbortRun(60);
  SQL_Close_CurLd1File();
  file.Close();

  // Within a date the delete images come first, so each file holds one
  // block of values to remove followed by one of values to book.
  std::string date;
  int number = 0;
  bool removing = false, booking = false;
  SQL_Open_CurLd1File(true);
  while ((rc = SQL_Fetch_CurLd1File(&r)) == DB_OK) {
    if (r.azr != date) {
      file.Close();
      if (++number > kMaxEarlierFiles) ExportFatal("Zu viele Rückrechnungszeiträume !");
      file.Open(FileName(number), kOpenFail);
      WriteHeader(billing, &file);
      date = r.azr;
      removing = booking = false;
    }
    if (r.rre == kImageDelete && !removing) {
      file.Printf("\n[Entfernen]\n");
      removing = true;
      booking = false;
    }
    if (r.rre == kImageInsert && !booking) {
      file.Printf("\n[Bewegungsdaten]\n");
      booking = true;
      removing = false;
    }
    WriteDataLine(&file, r);
    lines++;
  }
  if (rc == DB_FAIL) AbortRun(60);
  SQL_Close_CurLd1File();
  file.Close();
  LogExportCount(ExportCount::Files, lines);
}

}  // namespace

void ExportLodas(const Billing& billing) {
  SharedExport x;
  x.startLine = "\nLODAS-Lohnprogramm Akr: %s, Abrnr: %d gestartet";
  x.staging = {{"Zta333Ld1", "DeleteFehler ZTA333Ld1, Sqlfhl: %d"}};
  x.passes = {CurrentPass(), ImagePass(billing)};
  x.countLine = ExportCount::Read;
  x.writeFiles = WriteFiles;
  x.endLine = "LODAS-Lohnprogramm beendet";
  RunSharedExport(billing, x);
}
