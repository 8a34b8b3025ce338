// Retro work tables: recomputed records (Zta331Zk3) under the run key,
// carried LOGA period records (Zta331Zk4), difference images (Zta331Zk5),
// and the retro columns of Zta331Zk1 (masking, re-keying, difference
// records).
//
// Rows of Zta331Zk3, Zta331Zk4 and Zta331Zk5 travel as Zk1Row: abr is
// Zk3Abr (Zk4Abr, Zk5Abr), lfn Zk3Lfn (Zk4Lfn, Zk5Lfn); the run key is a
// separate argument. Dates are yyyy.mm.dd texts. Results: 0 done, 100 no
// row, -1 failed select or cursor (or no statement handle), else the
// native error of a failed insert, update or delete.
#ifndef LUG_TABLES_WORK_TABLES_H_
#define LUG_TABLES_WORK_TABLES_H_

#include <cstdint>
#include <string>

#include "db/transfer_row.h"

// Inserts row as a Zta331Zk3 row under key; row.abr is Zk3Abr, row.lfn
// Zk3Lfn; rre, sta are not stored. 0 or the native error; failures other
// than 2627 log "     sqlStmt : %s".
int SQL_Zta331Zk3Insert(const std::string& key, const Zk1Row& row);
// As above with Zk3Bdt one calendar month after row.bdt; no log line.
int SQL_Zta331Zk3InsertNxtMonth(const std::string& key, const Zk1Row& row);
// Adds minutes, tenths, quantity and sets the cost type of the row with
// row's identity under key. No log line.
int SQL_AddZk3(const std::string& key, const Zk1Row& row);
// Insert-or-add under key (Zk3Bdt one month on when nextMonth): on 2627
// the add; any other failure, and an add that matches no row, logs
// insertMsg (a format with one %d) and stops the run (60). The row is held
// back and inserted with others many per statement, as InsertOrAddZk1's
// (transfer_record.h); returns 0 when it returns.
int InsertOrAddZk3(const std::string& key, const Zk1Row& row, bool nextMonth,
                   const char* insertMsg);
// As InsertOrAddZk3 for a row whose duplicate is the same row written again
// (not added): a failed insert logs "     sqlStmt : %s" and failMsg (one
// %d) and stops the run.
void InsertOrKeepZk3(const std::string& key, const Zk1Row& row, const char* failMsg);

// ---- Zta331Zk3: matching and consuming ---------------------------------------

// The recomputed values of a matched Zta331Zk3 row.
struct Zk3Match {
  int32_t std = 0;  // minutes
  int32_t tge = 0;  // tenths of a day
  std::string von, bis;
  int16_t inf = 0;
  int32_t abr = 0;  // Zk3Abr: the billing the row was computed for
};

// First Zta331Zk3 row of key with row's stz, bdt, pnr, zkt, lna, lgr, kst,
// ktr, von, bis (Zk3Abr and Zk3Lfn play no part but to order several such
// rows). 0 with *out written, 100 none, -1 failure (*out untouched).
int SQL_GetZk3(const std::string& key, const Zk1Row& row, Zk3Match* out);
// Deletes the rows of key with the ten match values of SQL_GetZk3.
int SQL_DeleteZk3Row(const std::string& key, const Zk1Row& row);
// As SQL_DeleteZk3Row, held back and run with others in one statement
// (before any other statement that names Zta331Zk3 but SQL_GetZk3, which
// finds no row for a match held for deletion, and before commits). A
// failed delete logs the two error lines and stops the run (60).
void DeleteMatchedZk3(const std::string& key, const Zk1Row& row);
// SQL_GetZk3 for the difference step, which walks the old records person
// by person in pages (the difference cursor of retro, SQL_Open_CurRRZk1, or
// of the interim step, SQL_Open_ZwiAbrCur): the rows of key of the persons
// of the cursor's page (only the filter person when filter is set) are read
// in one statement, under SQL_GetZk3, at the page's first match and matched
// in memory by the same ten values and in the same order; a row that
// DeleteMatchedZk3 deleted is matched no more. A record of a person the
// cursor's page does not hold is matched by SQL_GetZk3. Results as its.
int SQL_MatchZk3(const std::string& key, bool retro, const std::string& filter, const Zk1Row& row,
                 Zk3Match* out);
// Cursor over every recomputed row of key (not its run row), ordered by
// person, then billing, run number and the rest of the row identity. A row
// delivers stz .. inf and abr (lfn and stg stay 0). Fetch: 0, 100 at the
// end, -1 (cursor closed).
int SQL_Open_CurZk3(const std::string& key);
int SQL_Fetch_CurZk3(Zk1Row* row);
int SQL_Close_CurZk3();
// Deletes every recomputed row of key; the run row stays.
int SQL_DeleteZk3(const std::string& key);

// ---- Zta331Zk3: run rows -------------------------------------------------------
// Every run holds one row of record type kRunRowStz under its key. All its
// identity columns but the key are fixed, so a second run that tries the
// same key gets the duplicate 2627: a key belongs to one run only. The row
// carries the circle in Zk3Upn, the billing number in Zk3Tge, the run
// number in Zk3Sts (-1 until numbered), in Zk3Inf 1 when the transfer
// records of that billing and run number are the run's alone (an interim
// run), the state in Zk3Stg and the heartbeat in Zk3Std (minutes of the
// server clock since 2000-01-01, refreshed while the run goes on). A run
// that ends deletes its row; only a run that did not complete leaves one.
const char* const kRunRowStz = "#LAUF";
const int16_t kRunRunning = 1;   // alive while its heartbeat is fresh
const int16_t kRunAborted = 2;   // ended early; what it wrote is to be removed

// One run row as the cleanup reads it.
struct RunRow {
  std::string key;
  int16_t state = 0;
  int32_t abr = 0;
  int16_t lfn = -1;
  int16_t own = 0;
};

// Inserts the run row of key with a fresh heartbeat: 0, 2627 when another
// run holds key (no log line), else the native error (two error lines).
int SQL_InsertRunRow(const std::string& key, const std::string& circle, int32_t abr);
// Refreshes the heartbeat: 0, 100 when the row is gone, else the native
// error (two error lines). The same for the two updates below.
int SQL_TouchRunRow(const std::string& key);
int SQL_SetRunRowNumber(const std::string& key, int16_t lfn, bool own);
int SQL_EndRunRow(const std::string& key, int16_t state);
// Deletes the run row of key: 0, 100 or -1; no log line.
int SQL_DeleteRunRow(const std::string& key);
// Key of another run of circle that is alive (running, heartbeat at most
// staleMinutes old): 0 with *other, 100 none, -1 (two error lines).
int SQL_GetLiveRunRow(const std::string& circle, const std::string& key, int32_t staleMinutes,
                      std::string* other);
// The other run rows of circle that are not alive: aborted, or running
// with a stale heartbeat (a killed run). Failures log two lines.
int SQL_Open_CurEndedRuns(const std::string& circle, const std::string& key,
                          int32_t staleMinutes);
int SQL_Fetch_CurEndedRuns(RunRow* row);
int SQL_Close_CurEndedRuns();
// Deletes every Zta331Zk3 row of key, its run row included: 0, 100, -1.
int SQL_DeleteRunWork(const std::string& key);
// Deletes every Zta331Zk3 row under a key that no run row holds (rows that
// runs before the run rows left behind; a run inserts its run row before
// any work row): 0, 100, -1.
int SQL_DeleteUnheldWork();
// Deletes the difference images (kinds 3 and 4) of key: 0, 100, -1.
int SQL_DeleteRunImages(const std::string& key);
// Deletes the difference images (kinds 3 and 4) of billing abr and run
// number lfn, only the filter person's when filter is set: 0, 100, -1.
int SQL_DeleteImagesOfRun(int32_t abr, int16_t lfn, const std::string& filter);

// ---- Zta331Zk5: difference images --------------------------------------------

// Image kinds in Zk5Rre.
const int16_t kImageInsert = 3;
const int16_t kImageDelete = 4;

// Inserts one image under key: row.abr is Zk5Abr, row.lfn Zk5Lfn (the run
// number, by which the LODAS export selects images), row.rre the image
// kind; su1 is stored with six decimals; Zk5Stg and Zk5Sta keep their
// defaults. No log line.
int SQL_Zta331Zk5Insert(const std::string& key, const Zk1Row& row, double su1);
// SQL_Zta331Zk5Insert held back and inserted with others many per
// statement: a failure (a duplicate included) logs failMsg (one %d) and
// stops the run (60).
void InsertZk5(const std::string& key, const Zk1Row& row, double su1, const char* failMsg);
// Deletes every image of key.
int SQL_DeleteZk5(const std::string& key);

// ---- Zta331Zk4: carried LOGA period records ------------------------------------

// Deletes every row whose Zk4Stz is not "ZR*E": 0, 100 or -1; no log line.
int SQL_DeleteZk4();
// Copies the "ZR" rows of Zta331Zk3 under key into Zta331Zk4: 0, 100 when
// there was none. A failure logs the two error lines and returns the
// native error.
int SQL_CopyZk3toZk4(const std::string& key);
// Deletes the rows of billing number abr: 0, 100 or -1.
int SQL_DeleteZk4Abr(int32_t abr);
// Inserts a row of all twenty columns with Zk4Bdt, Zk4Von and Zk4Bis each
// moved one calendar month on. Native error, no log line.
int SQL_Zta331Zk4InsertNxtMonth(const std::string& key, const Zk1Row& row);
// "ZR" rows of person pnr and billing abr, ordered by Zk4Von; rows as the
// Zta331Zk3 cursor delivers them. Failures log one error line.
int SQL_Open_CurZk4(const std::string& pnr, int32_t abr);
int SQL_Fetch_CurZk4(Zk1Row* row);
int SQL_Close_CurZk4();
// "ZR*E" rows of billing abr, ordered by Zk4Von; same rows and logging.
int SQL_Open_CurZk4Ekz(int32_t abr);
int SQL_Fetch_CurZk4Ekz(Zk1Row* row);
int SQL_Close_CurZk4Ekz();

// ---- Zta331Zk1: masking and re-keying ------------------------------------------

// Negates the positive markers of pnr's rows of billings other than abr.
int SQL_MaskZk1(const std::string& pnr, int32_t abr);
// Makes every negative marker of the table positive again.
int SQL_UnmaskZk1();
// Looks up the billing of circle otherCircle with exactly the period von ..
// bis (the lowest number of several), then moves pnr's rows of that billing to billing abr with Zk1Rrn =
// the looked-up number. The update's result (100: no such rows); 100
// without update when no billing matches; a failed statement logs the two
// error lines (SQL1 select, SQL2 update) and returns its native error.
int SQL_SetZk1Abr(const std::string& pnr, int32_t abr, const std::string& otherCircle,
                  const std::string& von, const std::string& bis);

// ---- Zta331Zk1: difference records ---------------------------------------------

// Inserts a difference record: row's abr, lfn, identity, krt, std, tge,
// sts, rre, upn, inf, with Zk1Rrn = rrn, Zk1Sta = 1, Zk1Dat = server time
// and the sequence number su1 (Zk1Stg not written). A failure other than
// 2627 logs the two error lines.
int SQL_Zta331Zk1InsertRR(const Zk1Row& row, int32_t rrn, double su1);
// Insert-or-add of a difference record (SQL_Zta331Zk1InsertRR, on 2627
// SQL_AddZk1RR), held back and inserted with others many per statement
// (as InsertOrAddZk1, transfer_record.h): a failed insert or add logs
// failMsg (one %d) and stops the run (60).
void InsertOrAddZk1RR(const Zk1Row& row, int32_t rrn, double su1, const char* failMsg);
// Adds row.std and row.tge to the row of row.abr and row.lfn with row's
// identity (the one whose duplicate refused the insert; a record of another
// run of the billing was transferred already) and refreshes Zk1Dat. No log
// line.
int SQL_AddZk1RR(const Zk1Row& row);
// Zk1Abr and Zk1Rre of the first row of any billing whose identity (without
// abr and lfn), krt, upn, std, tge, sts and inf equal row's. 0, 100, -1.
int SQL_GetZk1Rre(const Zk1Row& row, int32_t* abr, int16_t* rre);
// Fallback billing of a group that SQL_GetZk1Rre cannot find by its sums:
// the smallest billing the group's rows of the twelve periods were first
// computed for (Zk1Rrn of a difference record, else Zk1Abr), over the rows
// the difference cursor sums (marker > 0; run 2 left out with topas).
// 0 with *abr, 100 when no row, -1.
int SQL_GetZk1RrnOfGroup(const int32_t periods[12], bool topas, const Zk1Row& row,
                         int32_t* abr);

// One row of the difference cursors: the transfer records of one group
// summed. rec.std and rec.tge are the sums, su1 the largest Zk1Su1.
struct DiffOldRecord {
  Zk1Row rec;
  double su1 = 0;
};

// The two difference cursors deliver their groups ordered by person, then
// by the other grouping columns in grouping order.
// Groups of the rows of the twelve billings with a positive marker (with
// topas without run number 2). Fetch: 0, 100, -1 (cursor closed).
int SQL_Open_CurRRZk1(const int32_t periods[12], bool topas);
int SQL_Fetch_CurRRZk1(DiffOldRecord* old);
int SQL_Close_CurRRZk1();
// Groups of the rows of billing abr with run numbers 1 to 999, whatever
// their marker. Failures log the two error lines; a failed fetch closes
// the cursor and returns the native error (-1 when the cursor is not open).
int SQL_Open_ZwiAbrCur(int32_t abr);
int SQL_Fetch_ZwiAbrCur(DiffOldRecord* old);
int SQL_Close_ZwiAbrCur();

// Lu1Ztr of interface lug's line (stz, zkt, lna) valid over von .. bis, of
// several the newest (as the calculation takes it); *ztr is 0 when there is
// none. Result of the select.
int SQL_GetLu1Ztr(const std::string& lug, const std::string& stz, const std::string& zkt,
                  const std::string& lna, const std::string& von, const std::string& bis,
                  int16_t* ztr);

#endif  // LUG_TABLES_WORK_TABLES_H_
