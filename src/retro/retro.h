// Retro calculation and differences: recomputation of earlier periods,
// difference records after it, and the differences of interim billings.
#ifndef LUG_RETRO_RETRO_H_
#define LUG_RETRO_RETRO_H_

#include <cstdint>
#include <string>

#include "calc/calc_state.h"
#include "tables/transfer_record.h"
#include "tables/work_tables.h"

// Recomputes one earlier period p.periodNum of p.circle (or a follow-up
// month of it) into Zta331Zk3 under the run key, reading the period's dates
// itself (p.von/bis unused); p.billing* name the run's billing, p.maskAbr
// the billing whose records it masks. Returns the status of the person
// cursor's close.
int CalcAbrRR(const CalcPeriod& p);

// ---- Reads of the retro calculation -------------------------------------
// Circle that person pnr left for the employment row that began in the
// billing period von .. bis: the circle of the row whose end is the latest
// one before that start. 0 with *akr, 100 when there is no such start or
// row (*akr untouched), else the native error of the failed select (logged).
int SQL_NewInAkr(const std::string& pnr, const std::string& von, const std::string& bis,
                 std::string* akr);
// Its second step for the start newGvo found in the billing period that
// begins on von: the circle of the row whose end is the latest one before
// newGvo. Results as SQL_NewInAkr.
int SQL_CircleLeftFor(const std::string& pnr, const std::string& von, const std::string& newGvo,
                      std::string* akr);
// The nine values of the stored summary row of billing abr, person and
// period start bdt with marker 0 or 1: 0 with *v, 100 none, -1 failure.
int SQL_GetZk2(int32_t abr, const std::string& pnr, const std::string& bdt, Zk2Values* v);

// Difference records of run's billing for the recomputed periods
// (acc.retroPeriods, records booked from acc.oldestRetroBdt on); empties the
// run's Zta331Zk3 rows and undoes masking. Returns the unmasking result.
int CalcDiffRR(const Billing& run, CalcRunState* acc);

// Difference records of a run against the earlier interim runs of its
// billing; returns the result of the final delete of Zta331Zk3.
// The records draw their LOGA2 numbers from seq.
int CalcDiffZwiAbr(const Billing& run, Loga2Sequence* seq);

// ---- The difference pass shared by CalcDiffRR and CalcDiffZwiAbr -----------------
// (defined beside CalcDiffRR in calc_diff_rr.cc)

// Texts and rules of one difference pass. retro selects the retro form:
// old records of the recomputed periods, billing-number lookup and
// booking-date test for vanished records, and accumulation on duplicates.
struct DiffPass {
  bool retro;
  const char* title;
  const char* logDel;      // "... Pnr: %s" of a vanished record
  const char* logChanged;  // of a changed record
  const char* logIns;      // of a new record
  const char* errZk1Del;   // "... Status : %d" of the difference records
  const char* errZk1Changed;
  const char* errZk1Ins;
  const char* errZk5Ins;   // of the images
  const char* errZk5Del;
};

// Compares the old records with the run's Zta331Zk3 rows and writes the
// difference records and images of run's billing; aborts the run (60) on -1.
// The consumed Zta331Zk3 rows are deleted, the rest stay for the caller.
// acc names the recomputed periods of the retro form (unused otherwise).
// Difference records draw their LOGA2 numbers from seq.
void RunDiffPass(const Billing& run, const DiffPass& pass, const CalcRunState& acc,
                 Loga2Sequence* seq);

#endif  // LUG_RETRO_RETRO_H_
