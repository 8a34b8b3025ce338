// Balance rows (group codes SFR, RUL, GLT, MGF, MGFV, RZT, SLD5V) and the
// person's master cost centre.
#ifndef LUG_CALC_BALANCE_ROWS_H_
#define LUG_CALC_BALANCE_ROWS_H_

#include <string>

#include "calc/calc_state.h"

// Reads the master cost assignment valid in cs->curVon..curBis into
// cs->master (empty when none). logFormat, with one %s for the person, is
// logged when no row exists (nullptr: no line). Returns the read status.
int ReadMasterCost(CalcState* cs, const char* logFormat);

// Master cost centre, then one transfer record per balance line of the
// interface, for the current employment row of a final billing.
void WriteBalanceRows(CalcState* cs);

#endif  // LUG_CALC_BALANCE_ROWS_H_
