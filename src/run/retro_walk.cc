// The three places at which the billing run sequence hands over to the retro
// and difference machinery: removal of leftover masking, the interim
// differences after the calculation, and in a final billing the walk over
// up to AkrRrm earlier periods with the copy of carried LOGA records and the
// difference step.
//
// Each recomputed period is a CalcPeriod of the run's billing; its
// follow-up months mask against the recomputed period instead of the
// billing (CalcPeriod::maskAbr), the run's billing itself is never switched.
#include <cstdio>

#include "calc/calc_abr.h"
#include "calc/calc_state.h"
#include "db/db.h"
#include "retro/retro.h"
#include "tables/work_tables.h"
#include "tables/billing.h"
#include "base/run_log.h"
#include "run/run_sequence.h"

namespace {

const int kRetroSlots = 12;

}  // namespace

void RunRetroPreparation() {
  // Masking left behind would hide records from this run's difference step.
  int rc = SQL_UnmaskZk1();
  if (rc == DB_OK || rc == DB_NO_ROW) return;
  dbLogError("SQL_UnmaskZk1");
  AbortRun(60);
}

void RunInterimDifferences(const Billing& billing, CalcRunState* acc) {
  if (billing.highestLfn != 0 && !billing.topas) CalcDiffZwiAbr(billing, &acc->loga2);
}

void RunRetroWalk(const Billing& billing, CalcRunState* acc) {
  int32_t rrm = 0;
  // A missing row or NULL leaves 0; a failed read would silently skip the
  // corrections of the earlier periods.
  if (SQL_GetAkrRrm(billing.circle, &rrm) == DB_FAIL) {
    dbLogError("SQL_GetAkrRrm");
    AbortRun(60);
  }
  if (rrm == 0) return;
  // The difference step compares exactly the periods of the twelve slots;
  // a larger setting is capped so that nothing is written past them.
  if (rrm > kRetroSlots) {
    LogF("Anzahl Rueckrechnungsmonate %d zu gross, es werden %d berechnet", rrm, kRetroSlots);
    rrm = kRetroSlots;
  }
  for (int i = 0; i < kRetroSlots; i++) acc->retroPeriods[i] = 0;

  int count = 0;
  SQL_Open_CurRRAbr(billing.circle, billing.abrNum);
  while (count < rrm) {
    std::string circle;
    int32_t abr = 0;
    int rc = SQL_Fetch_CurRRAbr(&circle, &abr);
    if (rc != DB_OK) {
      LogF("Rueckrechnungs-Lesenstatus: %d", rc);
      if (rc == DB_FAIL) AbortRun(60);
      break;
    }
    acc->retroPeriods[count] = abr;
    CalcPeriod period = BillingPeriod(billing, acc);
    period.circle = circle;
    period.periodNum = abr;
    CalcAbrRR(period);

    // The follow-up months of the recomputed period hide a person who moved
    // in that period's records, not in the billing's.
    period.maskAbr = abr;
    bool ran = RunFollowUpMonths(period, CalcAbrRR,
                                 "\n>>>>>Folgemonatsberechnung(RR) gestartet", false);
    if (ran) {
      // The billing's dates were never switched; the read is kept so that
      // the run's operations stay those of earlier releases.
      std::string von, bis;
      rc = SQL_GetAbrDates(billing.circle, billing.abrNum, &von, &bis);
      if (rc != DB_OK) {
        if (rc == DB_FAIL) dbLogError("SQL_GetAbrDates");
        LogF("Fehler Lesen Zta330Abr (4): %d", rc);
        AbortRun(60);
      }
    }
    count++;
  }
  SQL_Close_CurRRAbr();

  if (billing.lug.lgp == "LOGA") {
    // Without the delete the copy would add to the rows of earlier runs.
    int rc = SQL_DeleteZk4();
    if (rc != DB_OK && rc != DB_NO_ROW) {
      LogF("Fehler beim Loeschen der 331Zk4: %d", rc);
      AbortRun(60);
    }
    // Only this run's recomputed rows: rows of other keys belong to runs of
    // other circles, or to runs that never completed.
    // No period record to copy is 100.
    rc = SQL_CopyZk3toZk4(billing.timestamp);
    if (rc != DB_OK && rc != DB_NO_ROW) {
      LogF("Fehler Koopieren Zk3: %d", rc);
      AbortRun(60);
    }
  }
  if (count > 0) CalcDiffRR(billing, acc);
}
