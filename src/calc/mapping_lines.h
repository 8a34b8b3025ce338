// Mapping lines (Zta171Lu1) of an interface and the booked values
// (Zta331Zkb) they map: the line, account and day cursors, the per-row
// steps that turn booked values into transfer records, and the walk over
// the record types of a person.
#ifndef LUG_CALC_MAPPING_LINES_H_
#define LUG_CALC_MAPPING_LINES_H_

#include <cstdint>
#include <string>
#include <vector>

#include "calc/calc_state.h"
#include "tables/transfer_record.h"
#include "db/db.h"

// One Zta171Lu1 row, the 22 columns in table order. Texts right-trimmed;
// an empty group code is kept empty here (GroupCode() pads it).
struct MappingLine {
  std::string num, stz, ztk, lna, lgr, gvo, gbi;
  int16_t rre = 0, tgw = 0, kst = 0, ktr = 0, krt = 0, tge = 0, sol = 0, svk = 0;
  int16_t flg = 0;  // -9 as stored is read as 0
  int16_t lfn = 0, sts = 0, fkt = 0, ztr = 0;
  double mog = 0.0;
  int16_t sta = 0;
};

// One booked value of an account: a (summed) account row, or a day row
// (then dtm and dat are the day and the booking time as yyyy.mm.dd).
// pnr and zkt right-trimmed; cost fields as stored.
struct AccountRow {
  std::string pnr;
  int16_t ztr = 0;
  std::string kst, ktr, krt, zkt;
  int32_t std = 0, tge = 0;
  int16_t stg = 0, sta = 0;
  std::string dtm, dat;
};

// Group code as written to Zk1Lgr: five blanks for an empty one.
std::string GroupCode(const MappingLine& line);

// The 22 columns of a mapping line for a select, and their destinations.
std::string MappingLineColumns(const Dialect& d);
DbCols MappingLineCols(MappingLine* line);
// Applies the read rules after a fetch (Lu1Flg -9 counts as 0).
void NormaliseMappingLine(MappingLine* line);

// Lines of interface lug and record type stz valid over von..bis, ordered
// by account, wage type and valid-from descending (newest first).
int SQLCurOpen_Lu1(const std::string& lug, const std::string& stz,
                   const std::string& von, const std::string& bis);
int SQLFetch_Lu1(MappingLine* line);
int SQLClose_Lu1();

// Forms of a line's account values. Summed: the day values (ZkbZtr 1) of
// the period summed by cost assignment, quantity and status, ordered by
// them. Monthly: the monthly values (ZkbZtr 3) of the period one by one,
// by day. The values of every account of one form that the lines of a
// record type name are read in one statement per person and period
// (operation "SQLCurOpen_zeitkonto", fetches "SQLFetch_zeitkonto"), which
// logs the two error lines when it fails.
enum class AccountForm { Summed, Monthly };

// Day values (ZkbZtr 1) of account zkt in von..bis, all cost assignments,
// ordered by day.
int SQL_Open_CurZkbDay(const std::string& pnr, const std::string& zkt,
                       const std::string& von, const std::string& bis);
int SQL_Fetch_CurZkbDay(AccountRow* row);
int SQL_Close_CurZkbDay();

// The day values (ZkbZtr 1) of account zkt in the call's period, every
// cost assignment, by day, for the person of cs, out of the values of the
// accounts listed that are read for every person of the page at the
// first need (one statement per page, under SQL_Open_CurZkbDay, whose
// failure logs the two error lines). The page must serve cs
// (PageServes). 0 with *days, -1.
int PageDayValues(const CalcState& cs, const std::vector<std::string>& accounts,
                  const std::string& zkt, std::vector<AccountRow>* days);

// Where a per-row step writes and how.
struct RowTarget {
  CalcTarget table = CalcTarget::Zk1;  // Zk3: under the run key runKey
  int32_t abr = 0;                     // Zk1Abr or Zk3Abr
  std::string runKey;                  // Zk3Dat: the run's timestamp
  Loga2Sequence* loga2 = nullptr;      // Zk1: the run's sequence numbers
  bool writeZero = false;              // also rows with neither minutes nor tenths
  const char* insertMsg = "Insert Zta331Zk1-Status %d";  // one %d
};
// Insert-or-add of row into the target (Zk1: InsertOrAddZk1; Zk3:
// InsertOrAddZk3). Logs insertMsg for a failed insert or Zk3 add and stops
// the run (60); returns 0 when it returns.
int WriteTransferRow(const RowTarget& target, const Zk1Row& row);

// Booking date of a monthly row: the call's default, or in a follow-up
// call by Lu1Fkt the earlier period's or the billing period's date (the
// recomputed period's in the retro form; end when LugDtm is 2, else start).
std::string MonthlyBookingDate(const CalcState& cs, const MappingLine& line);

// One row for a monthly account row on booking date bdt: minutes, or with
// Lu1Tge the check days over cs->curVon..curBis; Lu1Svk sets the
// service-day tenths. Zk1Sta 1.
void CalcMonthlyRow(CalcState* cs, const MappingLine& line, const AccountRow& acc,
                    const std::string& bdt, const RowTarget& target);
// One row per booked day of acc's account (all cost assignments) with the
// day as booking date: minutes, or with Lu1Tge the day's check days;
// Lu1Svk adds to the service-day tenths. Zk1Sta 2, messages of a day row.
// The days come from the page's day values of dayAccounts when it is set
// (see PageDayValues), else from the person's own day cursor.
void CalcDailyValueRows(CalcState* cs, const MappingLine& line, const AccountRow& acc,
                        const RowTarget& target, const std::vector<std::string>* dayAccounts);

// The mapping lines of every record type of cs for the person of cs->emp
// (the person's first employment row), normal or follow-up call. The retro
// form (cs->retro) walks the same lines and account rows, computes those
// marked for retro calculation and writes them to Zta331Zk3 under the run
// key with cs->periodNum, rows without minutes or tenths included.
void CalcMappingLines(CalcState* cs);

#endif  // LUG_CALC_MAPPING_LINES_H_
