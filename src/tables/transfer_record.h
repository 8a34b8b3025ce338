// Transfer records (Zta331Zk1) and summary rows (Zta331Zk2) of a billing:
// the common input of every exporter. This header is the calculation's
// chief interface: the summary values, the table operations and the
// insert-or-add rule (the row type Zk1Row is shared with the work tables).
//
// Results follow the database layer: 0 done, 100 nothing matched (deletes,
// updates), -1 no handle or failure, else the native error of a failed
// insert or update (2627 = a row with the same identity exists).
#ifndef LUG_TABLES_TRANSFER_RECORD_H_
#define LUG_TABLES_TRANSFER_RECORD_H_

#include <cstdint>
#include <string>

#include "db/transfer_row.h"  // Zk1Row

// The nine statistics of a summary row, in insert order.
struct Zk2Values {
  double stt = 0, svt = 0, slt = 0, ant = 0, sln = 0, uns = 0, zes = 0, bzt = 0, unt = 0;
};

// ---- LOGA2 sequence number --------------------------------------------------
// The sequence numbers (Zk1Su1) a run draws for its records; owned by the
// run's calculation state and handed to every insert that draws one.
struct Loga2Sequence {
  bool on = false;  // the interface is a LOGA2 one
  double last = 0;  // the number drawn last
};
// Starts *seq: with loga2 set, from the largest Zk1Su1 of the table (0 when
// that is 999999999999); otherwise the sequence stays unused.
void Loga2Init(Loga2Sequence* seq, bool loga2);
// Next number of *seq for an insert with kind code sts: 0 unless seq is
// started for LOGA2 and sts > 0; wraps from 999999999999 to 1. A null seq
// draws 0.
double Loga2Next(Loga2Sequence* seq, int16_t sts);

// ---- Operations ---------------------------------------------------------------
// Rows of the billing and run number (only the filter person's when set).
int SQL_DeleteZk1(int32_t abr, int16_t lfn, const std::string& filter);
// Summary rows of the billing, whatever the run number.
int SQL_DeleteZk2(int32_t abr, const std::string& filter);
// Inserts with Zk1Dat = server time and the next LOGA2 number of seq. A
// duplicate returns 2627 silently; other failures log the two error lines.
int SQL_Zta331Zk1Insert1(const Zk1Row& row, Loga2Sequence* seq);
// As above with Zk1Bdt one calendar month after row.bdt.
int SQL_Zta331Zk1InsertNxtMonth(const Zk1Row& row, Loga2Sequence* seq);
// Adds minutes, tenths and quantity to the row with row's identity and sets
// its cost type. No log line.
int SQL_AddZk1(const Zk1Row& row);
// Inserts a summary row; on 2627 adds the nine values to the existing one.
int SQL_WriteZk2(int32_t abr, const std::string& pnr, const std::string& bdt,
                 const Zk2Values& v, int16_t rre);
// As SQL_WriteZk2, held back and inserted with others many per statement
// (the add of a duplicate decided on the held rows, as InsertOrAddZk1's):
// a failure logs failMsg (a format with the status, %d, and the person,
// %s) and stops the run (60).
void WriteZk2(int32_t abr, const std::string& pnr, const std::string& bdt, const Zk2Values& v,
              int16_t rre, const char* failMsg);
// Whether a summary row of abr, pnr and bdt with marker 0 or 1 is held: a
// read of those rows under its own operation (SQL_GetZk2, which the held
// rows do not flush) writes the held rows first.
bool Zk2Held(int32_t abr, const std::string& pnr, const std::string& bdt);

// Smallest (-1 when none) and largest (0 when none) Zk1Lfn below 1000 of
// the billing's rows. 0 with both; the outputs stay on any other result; a
// failed statement logs the two error lines and returns -1.
int SQL_Get_Zk1Lfn(int32_t abr, int32_t* lowest, int32_t* highest);

// Insert-or-add: insert (next month when nextMonth), on 2627 add; logs
// "Update Zta331Zk1-Status %d" for a failed add (one that matches no row
// included) and insertMsg (a format with one %d) for a failed insert, and
// stops the run (60) after either. Returns 0 when it returns.
//
// The record is held back and inserted with others many per statement
// (before any statement that names Zta331Zk1 and before commits): the add
// of a record whose identity is held already is made in memory, and a
// failure is logged and stops the run when the held records are written.
int InsertOrAddZk1(const Zk1Row& row, Loga2Sequence* seq, bool nextMonth, const char* insertMsg);
// As InsertOrAddZk1 for a record whose duplicate is the same record written
// again (it is not added; later records of its identity are): a failed
// insert logs failMsg (one %d) and stops the run.
void InsertOrKeepZk1(const Zk1Row& row, Loga2Sequence* seq, const char* failMsg);

#endif  // LUG_TABLES_TRANSFER_RECORD_H_
