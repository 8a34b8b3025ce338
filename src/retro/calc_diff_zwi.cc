// Differences of a billing run against the earlier interim runs of its
// billing (CalcDiffZwiAbr).
//
// Reads the transfer records of run numbers 1 to 999 of the billing
// (Zta331Zk1), the run's period lines in Zta331Zk3 and the mapping lines
// (Zta171Lu1); writes difference records of the run to Zta331Zk1 and
// images to Zta331Zk5; deletes the run's Zta331Zk3 rows.
#include "db/db.h"
#include "retro/retro.h"
#include "tables/work_tables.h"
#include "tables/billing.h"

int CalcDiffZwiAbr(const Billing& run, Loga2Sequence* seq) {
  static const DiffPass kInterim = {
      false,
      "\nZwischenabrechnung : Differenzen ermitteln:",
      "Diff.satz schreiben(Del) ZwiAbr, Pnr: %s",
      "Diff.satz schreiben(1) ZwiAbr, Pnr: %s",
      "Diff.satz schreiben(Ins) ZwiAbr, Pnr: %s",
      "  ZK1 INSERT-Satz(2) ZwiAbr, Status : %d",
      "  ZK1 INSERT-Satz(1) ZwiAbr, Status : %d",
      "  ZK1 INSERT-Satz(3) ZwiAbr, Status : %d",
      "  ZK5 INSERT-Satz ZwiAbr, Status : %d",
      "  ZK5 DELETE-Satz ZwiAbr, Status : %d",
  };
  RunDiffPass(run, kInterim, CalcRunState(), seq);
  // Rows left under the run key would reach the retro step of a final
  // billing as recomputed records of its own.
  int rc = SQL_DeleteZk3(run.timestamp);
  if (rc != DB_OK && rc != DB_NO_ROW) {
    dbLogError("SQL_DeleteZk3");
    AbortRun(60);
  }
  return rc;
}
