// Balance rows (group codes SFR, RUL, GLT, MGF, MGFV, RZT, SLD5V) and the
// person's master cost centre.
#ifndef LUG_CALC_BALANCE_ROWS_H_
#define LUG_CALC_BALANCE_ROWS_H_

#include <string>

#include "calc/calc_state.h"
#include "tables/transfer_record.h"

// Reads the master cost assignment valid in cs->curVon..curBis into
// cs->master (empty when none). logFormat, with one %s for the person, is
// logged when no row exists (nullptr: no line). Returns the read status.
int ReadMasterCost(CalcState* cs, const char* logFormat);

// A row on the person's master cost assignment, as balance rows and the
// interruption row carry it: group code " ", the call's booking date and
// period, no days, quantity or markers (kind, retro marker, origin 0).
Zk1Row MasterCostRow(const CalcState& cs, int32_t abr, const std::string& stz,
                     const std::string& zkt, const std::string& lna, double minutes);

// Master cost centre, then one transfer record per balance line of the
// interface, for the current employment row of a final billing.
void WriteBalanceRows(CalcState* cs);

#endif  // LUG_CALC_BALANCE_ROWS_H_
