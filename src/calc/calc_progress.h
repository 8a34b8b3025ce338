// Progress of the calculation on a terminal. While a calculation walks the
// employment rows of a circle, one line on standard error shows the person
// being computed of all persons of the walk, the period and the time since
// the first calculation of the run began; the line is rewritten in place
// and cleared at the end. When standard error is not a terminal nothing is
// written and no statement runs, so the console output and the statements
// of a scheduled run stay exactly as they are.
#ifndef LUG_CALC_CALC_PROGRESS_H_
#define LUG_CALC_CALC_PROGRESS_H_

#include <cstdint>
#include <string>

#include "calc/calc_state.h"

// Called once per employment row the calculation fetched, before anything
// else is done with it (cs still holds the call's own circle and
// interface). A call whose period or mode differs from the last one starts
// a new walk and counts its persons.
void ShowCalcProgress(const CalcState& cs);

// Removes the line when one is shown. Also runs at process exit.
void ClearCalcProgress();

// The line's text: kind of walk, period number and dates, the person
// being computed (done) of total (0 = unknown), and the elapsed seconds.
std::string FormatCalcProgress(const char* kind, int32_t periodNum, const std::string& von,
                               const std::string& bis, long done, long total, long seconds);

// Number of distinct persons among the employment rows of the circle that
// the person cursor of a calculation walks: begun by billingBis, not ended
// before von, with lugOnly only rows with a payroll number; with openEnd
// also rows whose end is the stored open end 1900.01.01 (the retro walk's
// cursor). 0 with *persons, -1 on failure (*persons untouched).
int SQL_CountCalcPersons(const std::string& circle, const std::string& billingBis,
                         const std::string& von, bool lugOnly, bool openEnd, int32_t* persons);

#endif  // LUG_CALC_CALC_PROGRESS_H_
