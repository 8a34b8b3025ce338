// Difference records after the retro calculation (CalcDiffRR) and the
// difference pass it shares with the interim differences.
//
// Reads the transfer records of the compared billings (Zta331Zk1), the
// run's recomputed rows (Zta331Zk3) and the period-line flag of the
// mapping lines (Zta171Lu1); writes difference records of the current run
// to Zta331Zk1 and, for the interfaces that replace records, images to
// Zta331Zk5; deletes the run's Zta331Zk3 rows and undoes masking.
#include <string>

#include "calc/calc_state.h"
#include "tables/transfer_record.h"
#include "db/db.h"
#include "retro/retro.h"
#include "tables/work_tables.h"
#include "tables/billing.h"
#include "base/run_log.h"

namespace {

// Payroll programs that replace transferred records: they get images.
bool WritesImages(const std::string& lgp) {
  return lgp.compare(0, 4, "LOGA") == 0 || lgp.compare(0, 3, "IBM") == 0 ||
         lgp.compare(0, 5, "LODAS") == 0;
}

// A write whose "no row" is normal (a delete of what may be gone already):
// any other failure ends the run after its two error lines.
void CheckDelete(int rc, const char* op) {
  if (rc == DB_OK || rc == DB_NO_ROW) return;
  dbLogError(op);
  AbortRun(60);
}

// A difference or an image that is not written is a correction the payroll
// never gets: its failure logs the pass's line with the status and ends
// the run (when it is written, held back with others).

// The run's image of rec with the given values.
void WriteImage(const Billing& run, const Zk1Row& rec, int16_t kind, double su1, const char* errMsg) {
  Zk1Row img = rec;
  img.abr = run.abrNum;
  img.lfn = run.lfn;
  img.rre = kind;
  InsertZk5(run.timestamp, img, su1, errMsg);
}

// rec as a difference record of the run.
Zk1Row AsDifference(const Billing& run, const Zk1Row& rec, double minutes, int32_t tenths) {
  Zk1Row d = rec;
  d.abr = run.abrNum;
  d.lfn = run.lfn;
  d.std = minutes;
  d.tge = tenths;
  d.rre = 2;
  d.sta = 1;
  return d;
}

// Inserts a difference record with the next LOGA2 number (*su1; drawn for
// the insert, a duplicate that is added keeps it); a duplicate is added to
// the record of the same identity, in the retro and the interim pass and
// for a changed record too: two old groups that share the identity (they
// differ in cost type, kind code, payroll number or half-day flag) each
// carry a part of the change, and a part not added would be a correction
// lost. A failure logs errMsg and stops the run (when the record is
// written: it is held back to go with others).
void WriteDifference(const Zk1Row& d, int32_t rrn, Loga2Sequence* seq, double* su1,
                     const char* errMsg) {
  *su1 = Loga2Next(seq, d.sts);
  InsertOrAddZk1RR(d, rrn, *su1, errMsg);
}

// Billing number recorded on the delete difference of a vanished record:
// the billing of the transferred row that carries exactly the group's sums,
// else the earliest billing the group's rows were computed for.
int32_t VanishedRrn(const Billing& run, const DiffOldRecord& old, const CalcRunState& acc) {
  int32_t abr = 0;
  int16_t rre = 0;
  if (StopOnFailure(SQL_GetZk1Rre(old.rec, &abr, &rre)) == DB_OK) return abr;
  abr = 0;
  StopOnFailure(SQL_GetZk1RrnOfGroup(acc.retroPeriods, run.topas, old.rec, &abr));
  return abr;
}

// An old record without a new one: it vanished from the recomputation.
void Vanished(const Billing& run, const DiffPass& pass, const CalcRunState& acc, Loga2Sequence* seq,
              const DiffOldRecord& old,
              bool images) {
  const Zk1Row& r = old.rec;
  if (pass.retro && acc.oldestRetroBdt > r.bdt) return;  // older than the recomputed periods
  if (r.std == 0 && r.tge == 0) return;
  int32_t rrn = pass.retro ? VanishedRrn(run, old, acc) : run.abrNum;
  LogF(pass.logDel, r.pnr.c_str());
  if (images) WriteImage(run, r, kImageDelete, old.su1, pass.errZk5Del);
  double su1 = 0;
  WriteDifference(AsDifference(run, r, -r.std, -r.tge), rrn, seq, &su1, pass.errZk1Del);
}

// An old record with its new one: the change, if any, and the images.
void Changed(const Billing& run, const DiffPass& pass, Loga2Sequence* seq, const DiffOldRecord& old, const Zk3Match& now,
             bool images) {
  const Zk1Row& r = old.rec;
  if (now.std == r.std && now.tge == r.tge) return;
  LogF(pass.logChanged, r.pnr.c_str());
  Zk1Row d = AsDifference(run, r, now.std - r.std, now.tge - r.tge);
  d.inf = now.inf;
  double su1 = 0;
  WriteDifference(d, now.abr, seq, &su1, pass.errZk1Changed);
  if (!images) return;
  Zk1Row fresh = r;
  fresh.std = now.std;
  fresh.tge = now.tge;
  fresh.von = now.von;
  fresh.bis = now.bis;
  fresh.inf = now.inf;
  WriteImage(run, fresh, kImageInsert, su1, pass.errZk5Ins);
  WriteImage(run, r, kImageDelete, old.su1, pass.errZk5Del);
}

// A Zta331Zk3 row without an old record: new in the recomputation. A row
// without values is passed on only for a period line.
void New(const Billing& run, const DiffPass& pass, Loga2Sequence* seq, const Zk1Row& z, bool images) {
  int16_t ztr = 0;
  StopOnFailure(SQL_GetLu1Ztr(run.lug.lug, z.stz, z.zkt, z.lna, z.von, z.bis, &ztr));
  if (z.std == 0 && z.tge == 0 && ztr == 0) return;
  LogF(pass.logIns, z.pnr.c_str());
  double su1 = 0;
  WriteDifference(AsDifference(run, z, z.std, z.tge), z.abr, seq, &su1, pass.errZk1Ins);
  if (images) WriteImage(run, z, kImageInsert, su1, pass.errZk5Ins);
}

}  // namespace

void RunDiffPass(const Billing& run, const DiffPass& pass, const CalcRunState& acc,
                 Loga2Sequence* seq) {
  LogF("%s", pass.title);
  bool images = WritesImages(run.lug.lgp);
  const std::string& key = run.timestamp;

  if (pass.retro) SQL_Open_CurRRZk1(acc.retroPeriods, run.topas);
  else SQL_Open_ZwiAbrCur(run.abrNum);
  DiffOldRecord old;
  int rc;
  while ((rc = pass.retro ? SQL_Fetch_CurRRZk1(&old) : SQL_Fetch_ZwiAbrCur(&old)) == 0) {
    if (!run.filter.empty() && old.rec.pnr != run.filter) continue;
    Zk3Match now;
    int found = StopOnFailure(SQL_MatchZk3(key, pass.retro, run.filter, old.rec, &now));
    if (found != DB_OK) {
      Vanished(run, pass, acc, seq, old, images);
      continue;
    }
    Changed(run, pass, seq, old, now, images);
    // Left in place, the row would come back below as a new record.
    DeleteMatchedZk3(key, old.rec);
  }
  // The interim cursor reports a failed fetch by its native code.
  if (rc != DB_NO_ROW) AbortRun(60);
  if (pass.retro) SQL_Close_CurRRZk1();
  else SQL_Close_ZwiAbrCur();

  SQL_Open_CurZk3(key);
  Zk1Row z;
  while ((rc = SQL_Fetch_CurZk3(&z)) == DB_OK) New(run, pass, seq, z, images);
  if (rc == DB_FAIL) AbortRun(60);
  SQL_Close_CurZk3();
}

int CalcDiffRR(const Billing& run, CalcRunState* acc) {
  static const DiffPass kRetro = {
      true,
      "\nDifferenzen ermitteln:",
      "Differenzsatz schreiben(Del), Pnr: %s",
      "Differenzsatz schreiben(1), Pnr: %s",
      "Differenzsatz schreiben(Ins), Pnr: %s",
      "  Schreiben ZK1 INSERT-Satz(RR2), Status : %d",
      "  Schreiben ZK1 INSERT-Satz(RR1), Status : %d",
      "  Schreiben ZK1 INSERT-Satz(RR3), Status : %d",
      "  Schreiben ZK5 INSERT-Satz, Status : %d",
      "  Schreiben ZK5 DELETE-Satz, Status : %d",
  };
  RunDiffPass(run, kRetro, *acc, &acc->loga2);
  CheckDelete(SQL_DeleteZk3(run.timestamp), "SQL_DeleteZk3");
  int rc = SQL_UnmaskZk1();
  CheckDelete(rc, "SQL_UnmaskZk1");
  return rc;
}
