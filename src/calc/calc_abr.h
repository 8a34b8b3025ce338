// CalcAbr: the transfer records of one billing circle for one period, and
// the frame steps its retro sibling shares.
#ifndef LUG_CALC_CALC_ABR_H_
#define LUG_CALC_CALC_ABR_H_

#include <cstdint>
#include <string>

#include "calc/calc_state.h"
#include "tables/billing.h"

// Computes the employment rows of p.circle for p.von .. p.bis. A normal
// call deletes the run's earlier results of p.periodNum first; a follow-up
// call computes only lines with Lu1Flg = p.followMonth.
// Returns the status of the person cursor's close; aborts on -1 failures.
int CalcAbr(const CalcPeriod& p);

// The normal call for the run's own billing: its circle, number and period,
// with the run's accumulators acc.
CalcPeriod BillingPeriod(const Billing& run, CalcRunState* acc);
// The follow-up call of base for month n: the period periodNum of circle,
// same billing (dates left empty for the caller).
CalcPeriod FollowUpPeriod(const CalcPeriod& base, const std::string& circle,
                          int32_t periodNum, int16_t month);

// Reads up to five record types of payroll program lgp into types (room
// for kMaxRecordTypes), in the order the database delivers them. 0 with
// *count of them (0 when there is none), or -1 when a read failed (the
// two error lines logged; *count holds those read before).
int ReadRecordTypeList(const std::string& lgp, RecordType* types, int* count);
// Reads up to five record types of the payroll program into cs. A failing
// read aborts the run (60) after its two error lines; with strict set an
// empty list is logged first.
void ReadRecordTypes(CalcState* cs, bool strict);
// Looks up the interface's kind-112 line valid over cs->curVon..curBis.
void ReadInterruptionLine(CalcState* cs);
// Circle of the person's employment row overlapping von..bis; a row of a
// circle other than `circle` is preferred. 0 with the circle, 100 none,
// -1 failure (the two error lines logged).
int SQL_GetCircleDuring(const std::string& pnr, const std::string& von,
                        const std::string& bis, const std::string& circle,
                        std::string* akr);
// First steps of every employment row fetched: false when the person
// filter skips it; otherwise logs the row, derives the payroll number
// (BsvLug, else the person number unless lugOnly) and sets the new-person
// flag, resetting the person's calendar-day total for a new person.
bool BeginEmploymentRow(CalcState* cs, bool lugOnly, std::string* previousPnr);
// An employment row that starts at or after the end of cs->curVon..curBis
// belongs to that period only through the circle the person had during it.
// Returns false when the row is skipped (logged; previousPnr cleared), true
// when it is computed for the other circle, with cs->circle and cs->lug
// switched (a failed header read is logged with lugErrorFormat; -1 aborts).
bool TakeLateStartRow(CalcState* cs, const std::string& circle, std::string* previousPnr,
                      const char* lugErrorFormat);
// The supplementary rows of location "02272": their table is not available,
// so the step logs the failed open and aborts the run (60).
[[noreturn]] void RunSupplementaryRows();

#endif  // LUG_CALC_CALC_ABR_H_
