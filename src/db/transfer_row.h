// The row shape shared by the transfer records (Zta331Zk1) and the retro
// work tables (Zta331Zk3, Zta331Zk4, Zta331Zk5), which hold the same
// columns: the calculation writes it, the work tables store and read it
// back, the difference step compares it. Neither side owns it, so neither
// includes the other for it; nor the booking-date rule both of their
// next-month inserts follow.
#ifndef LUG_DB_TRANSFER_ROW_H_
#define LUG_DB_TRANSFER_ROW_H_

#include <cstdint>
#include <string>

// One Zta331Zk1 row. Dates are yyyy.mm.dd texts. The twelve identity
// columns are abr, lfn, stz, bdt, pnr, zkt, lna, lgr, kst, ktr, von, bis.
struct Zk1Row {
  int32_t abr = 0;
  int16_t lfn = 0;
  std::string stz, bdt, pnr, zkt, lna, lgr, kst, ktr, krt;
  double std = 0.0;  // minutes; cut toward zero when written
  int32_t tge = 0;   // tenths of a day
  int16_t stg = 0;   // quantity
  std::string von, bis;
  int16_t sts = 0;   // kind code of the mapping line
  int16_t rre = 0;   // retro marker
  int16_t sta = 0;   // origin: 0 balance/interruption, 1 monthly, 2 daily
  std::string upn;   // payroll personnel number
  int16_t inf = 0;   // 1 = half-day run
};

struct Dialect;

// The embedded engine's index that seeks one person's records of a
// billing: the accumulate updates of both sides name it (Dialect::tblVia).
const char* const kZk1PersonIndex = "IX_Zta331Zk1_AbrPnr";

// The booking date an insert stores for its bound yyyy.mm.dd marker: that
// date, or with nextMonth the date one calendar month on (server rule).
std::string BookingDateValue(const Dialect& d, bool nextMonth);

// date (yyyy.mm.dd) one calendar month on, by the server's rule (the
// booking date a next-month insert stores): 0 with *moved, -1 with the two
// error lines.
int SQL_NextMonthDate(const std::string& date, std::string* moved);

#endif  // LUG_DB_TRANSFER_ROW_H_
