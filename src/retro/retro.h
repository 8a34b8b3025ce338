// Retro calculation and differences: recomputation of earlier periods,
// difference records after it, and the differences of interim billings.
#ifndef LUG_RETRO_RETRO_H_
#define LUG_RETRO_RETRO_H_

#include <cstdint>
#include <string>

#include "retro/work_tables.h"

// Recomputes one earlier period (or a follow-up month of it) into
// Zta331Zk3 under the run key. Same parameters as CalcAbr; returns the
// status of the person cursor's close.
int CalcAbrRR(const std::string& circle, int32_t periodNum, int16_t followMonth,
              int16_t followFlag);

// Difference records of the recomputed periods (g_calcRun.retroPeriods);
// empties the run's Zta331Zk3 rows and undoes masking. Returns the
// unmasking result.
int CalcDiffRR();

// Difference records of a run against the earlier interim runs of its
// billing; returns the result of the final delete of Zta331Zk3.
int CalcDiffZwiAbr();

#endif  // LUG_RETRO_RETRO_H_
