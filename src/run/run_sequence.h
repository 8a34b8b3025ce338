// The billing run sequence that follows start-up, and the retro steps it
// runs at three places.
#ifndef LUG_RUN_RUN_SEQUENCE_H_
#define LUG_RUN_RUN_SEQUENCE_H_

#include <cstdint>
#include <string>

#include "calc/calc_state.h"
#include "tables/billing.h"

// Interface header, period, numbering, calculation, follow-up months, retro
// walk, export, README.TXT and the end lines; ends the process. billing is
// the run's, filled by StartUp; the run sets its interface header, period,
// run number and flags on it and hands it down const.
[[noreturn]] void RunTransfer(Billing* billing);

// A calculation routine: CalcAbr or CalcAbrRR.
using CalcRoutine = int (*)(const CalcPeriod& p);

// Recomputes, for every follow-up value n of the interface of base.circle,
// the period n positions before base.periodNum with calc in follow-up mode
// (FollowUpPeriod of base). With readDates the call computes base.circle
// over the fetched period's dates (the billing's own procedure), else the
// fetched period's circle (the retro form, which reads its dates itself).
// Returns true when at least one follow-up month ran.
bool RunFollowUpMonths(const CalcPeriod& base, CalcRoutine calc, const char* logLine,
                       bool readDates);

// Reference date of the TOPAS rule from a run timestamp dd.mm.yyyy ...: the
// run day, or the day before unless it is the 1st; as yyyy.mm.dd.
std::string TopasReferenceDate(const std::string& stamp);
// The TOPAS rule on the billing: inside the period the run becomes interim run 2
// ending on the reference date; after the period it is the final billing.
void ApplyTopasRule(Billing* billing);

// A preview's export folder beside the reports (made once; a second call
// keeps it): 0 with billing->exportDir, -1 when it cannot be made.
int MakePreviewFolder(Billing* billing);

// Undoes masking left by an earlier run (before the numbering).
void RunRetroPreparation();
// Differences against earlier interim runs (after the calculation).
void RunInterimDifferences(const Billing& billing, CalcRunState* acc);
// Final billing: recomputes up to AkrRrm earlier periods (into acc, the
// run's accumulators), copies carried LOGA records and writes the
// difference records.
void RunRetroWalk(const Billing& billing, CalcRunState* acc);

#endif  // LUG_RUN_RUN_SEQUENCE_H_
