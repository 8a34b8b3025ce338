// Person statistics of an employment row, the interruption count with its
// kind-112 row, and the summary row (Zta331Zk2).
#ifndef LUG_CALC_STATISTICS_H_
#define LUG_CALC_STATISTICS_H_

#include "calc/calc_state.h"
#include "tables/transfer_record.h"

// Statistics steps before the balance rows: reset, calendar days (capped
// per person at 30), target days and minutes, monthly maximum.
void CalcStatisticsBeforeBalance(CalcState* cs);
// Statistics steps after the balance rows: presence days, kind-103 days,
// the PSYBR model days, kind-104 days, kind-4 minutes.
void CalcStatisticsAfterBalance(CalcState* cs);

// Counts interruptions over cs->curVon..curBis and, when there are any,
// writes the kind-112 row (Zta331Zk1, or Zta331Zk3 under the run key in
// the retro form).
void CountInterruptions(CalcState* cs);

// The nine summary values of the accumulators, rounded to two decimals.
Zk2Values SummaryValues(const CalcState& cs);
// Writes the summary row of the current employment row (adds to an
// existing one of the same person and period).
void WriteSummaryRow(CalcState* cs);

#endif  // LUG_CALC_STATISTICS_H_
