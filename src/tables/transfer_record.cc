// Operations on the transfer records (Zta331Zk1) and summary rows
// (Zta331Zk2), the LOGA2 sequence number and the insert-or-add rule.
//
// Row identity of Zta331Zk1: Zk1Abr, Zk1Lfn, Zk1Stz, Zk1Bdt, Zk1Pnr,
// Zk1Zkt, Zk1Lna, Zk1Lgr, Zk1Kst, Zk1Ktr, Zk1Von, Zk1Bis. The table's unique
// key on them makes a second insert fail with 2627, which turns it into an
// add. Zta331Zk2 is identified by Zk2Abr, Zk2Pnr, Zk2Bdt, Zk2Rre.
#include "tables/transfer_record.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "db/db.h"
#include "tables/billing.h"
#include "tables/held_records.h"
#include "base/run_log.h"

namespace {

// Loga2Next never returns this number: 999999999998 is followed by 1. Doubles hold whole numbers
// of this size exactly, so the comparisons with == are reliable.
const double kLoga2Wrap = 999999999999.0;

// Minutes are whole numbers in the table; a fractional value is cut toward
// zero.
int32_t WholeMinutes(double minutes) { return static_cast<int32_t>(std::trunc(minutes)); }

// The twelve placeholders stand in the order in which AddIdentityParams appends its values; change
// both together.
std::string Zk1Identity(const Dialect& d) {
  return "Zk1Abr = ? AND Zk1Lfn = ? AND Zk1Stz = ? AND " + d.date102("Zk1Bdt") +
         " = ? AND Zk1Pnr = ? AND Zk1Zkt = ? AND Zk1Lna = ? AND Zk1Lgr = ? AND Zk1Kst = ? "
         "AND Zk1Ktr = ? AND " +
         d.date102("Zk1Von") + " = ? AND " + d.date102("Zk1Bis") + " = ?";
}

// Parameters are positional, so SQL_AddZk1 calls this after its four SET values.
void AddIdentityParams(const Zk1Row& r, DbParams* p) {
  p->push_back(PLong(r.abr));
  p->push_back(PShort(r.lfn));
  p->push_back(PText(r.stz));
  p->push_back(PText(r.bdt));
  p->push_back(PText(r.pnr));
  p->push_back(PText(r.zkt));
  p->push_back(PText(r.lna));
  p->push_back(PText(r.lgr));
  p->push_back(PText(r.kst));
  p->push_back(PText(r.ktr));
  p->push_back(PText(r.von));
  p->push_back(PText(r.bis));
}

// 23 columns but 22 parameters: Zk1Dat takes the database's own time. InsertZk1 and HeldZk1Params
// both list their values in this column order.
std::string Zk1InsertText(const Dialect& d, bool nextMonth) {
  std::string bdt = BookingDateValue(d, nextMonth);
  return "INSERT INTO " + d.tbl("Zta331Zk1") +
         " (Zk1Abr, Zk1Lfn, Zk1Stz, Zk1Bdt, Zk1Pnr, Zk1Zkt, Zk1Lna, Zk1Lgr, Zk1Kst, "
         "Zk1Ktr, Zk1Krt, Zk1Std, Zk1Tge, Zk1Stg, Zk1Von, Zk1Bis, Zk1Sts, Zk1Rre, "
         "Zk1Sta, Zk1Dat, Zk1Upn, Zk1Inf, Zk1Su1) VALUES (?, ?, ?, " +
         bdt + ", ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, " + d.toDate("?") + ", " + d.toDate("?") +
         ", ?, ?, ?, " + d.now() + ", ?, ?, ?)";
}

SqlText Zk1InsertForm(bool nextMonth);

// Inserts at once, past the held records. The number is drawn first, so a refused insert uses one
// up too; DB_DUPLICATE goes back to the caller, who decides on the add.
int InsertZk1(const char* op, const Zk1Row& r, Loga2Sequence* seq, bool nextMonth) {
  double su1 = Loga2Next(seq, r.sts);
  DbParams p = {PLong(r.abr),  PShort(r.lfn), PText(r.stz),  PText(r.bdt),
                PText(r.pnr),  PText(r.zkt),  PText(r.lna),  PText(r.lgr),
                PText(r.kst),  PText(r.ktr),  PText(r.krt),  PLong(WholeMinutes(r.std)),
                PLong(r.tge),  PShort(r.stg), PText(r.von),  PText(r.bis),
                PShort(r.sts), PShort(r.rre), PShort(r.sta), PText(r.upn),
                PShort(r.inf), PDouble(su1)};
  // One text per form, each built once.
  return dbExecute(op, Zk1InsertForm(nextMonth), p, DbWrite::LoggedButDuplicate);
}

// ---- Held transfer records -------------------------------------------------------

SqlText Zk1InsertForm(bool nextMonth) {
  // Neither lambda captures the flag, so each form's text depends on the dialect alone.
  return nextMonth ? SqlText([](const Dialect& d) { return Zk1InsertText(d, true); })
                   : SqlText([](const Dialect& d) { return Zk1InsertText(d, false); });
}

// Sends the number drawn when the record was held, not a new one, and the booking date as first
// written: for the next-month form the statement text moves it.
DbParams HeldZk1Params(const HeldRecord& h) {
  const Zk1Row& r = h.row;
  return {PLong(r.abr),  PShort(r.lfn), PText(r.stz),  PText(r.bdt),
          PText(r.pnr),  PText(r.zkt),  PText(r.lna),  PText(r.lgr),
          PText(r.kst),  PText(r.ktr),  PText(r.krt),  PLong(WholeMinutes(r.std)),
          PLong(r.tge),  PShort(r.stg), PText(r.von),  PText(r.bis),
          PShort(r.sts), PShort(r.rre), PShort(r.sta), PText(r.upn),
          PShort(r.inf), PDouble(h.su1)};
}

// The row is in the table already: it gets the add (of what was added in
// memory only, for a row written again as the same).
void DuplicateZk1(const HeldRecord& h) {
  // Example: a kept row of 480 minutes to which 30 were added in memory is inserted with 510. If
  // the table has the row already, only the 30 are added, and with nothing added it stays
  // untouched.
  if (h.rule == OnDuplicate::Keep && !h.added) return;
  // The row whose insert was refused must be there to add to: no row is
  // as much a lost value as a failed update.
  int rc = SQL_AddZk1(AddedRow(h));
  if (rc != DB_OK) {
    LogF("Update Zta331Zk1-Status %d", rc);
    AbortRun(60);
  }
}

// The insert runs at a flush, perhaps long after the record was handed over, so the record carries
// its caller's message along.
void FailedZk1(const HeldRecord& h, int rc) {
  LogF(h.failMsg, rc);
  AbortRun(60);
}

// Index 0 is the plain form, index 1 the next-month form. Must stand before g_heldZk1, which keeps
// a reference to it and reads the table name while being constructed.
const HeldTable kHeldZk1 = {
    "Zta331Zk1",
    {"SQL_Zta331Zk1Insert1", "SQL_Zta331Zk1InsertNxtMonth"},
    {Zk1InsertForm(false), Zk1InsertForm(true)},
    DbWrite::LoggedButDuplicate,
    HeldZk1Params,
    MergeAddedValues,
    DuplicateZk1,
    FailedZk1,
};

// Declared ahead because the object needs the functions' addresses and their bodies need the
// object.
void FlushZk1();
void DropZk1();
HeldRecords g_heldZk1(kHeldZk1, FlushZk1, DropZk1);
void FlushZk1() { g_heldZk1.Flush(); }
void DropZk1() { g_heldZk1.Drop(); }

// Holds a record of the calculation (see held_records.h).
void HoldZk1(const Zk1Row& row, Loga2Sequence* seq, bool nextMonth, OnDuplicate rule,
             const char* failMsg) {
  // A record merged into a held one leaves a gap in the numbers: if the first drew 41 and the
  // second 42, the row keeps 41 and the next record gets 43.
  HeldRecord h;
  h.row = row;
  // Cut before any merging, as single inserts would be: 7.9 and 7.9 minutes make 14, not 15.
  h.row.std = WholeMinutes(row.std);
  h.nextMonth = nextMonth;
  h.rule = rule;
  h.failMsg = failMsg;
  // Each insert draws its number, also one that turns into an add.
  h.su1 = Loga2Next(seq, row.sts);
  // The date the table will hold, needed for the identity and for a later add; h.row.bdt stays
  // unmoved for the insert. Without a moved date the record could not be matched, so a failure
  // ends the run.
  h.storedBdt = row.bdt;
  if (nextMonth && SQL_NextMonthDate(row.bdt, &h.storedBdt) != DB_OK) AbortRun(60);
  const Zk1Row& r = h.row;
  // The same twelve fields as the table's unique key. Leaving one out would merge records that the
  // table keeps apart; cost type and status are not part of it.
  g_heldZk1.Hold(IdentityText({&r.stz, &h.storedBdt, &r.pnr, &r.zkt, &r.lna, &r.lgr, &r.kst,
                               &r.ktr, &r.von, &r.bis},
                              {r.abr, r.lfn}),
                 h);
}

}  // namespace

// Must run before the first number is drawn. With loga2 false nothing is read and Loga2Next gives
// 0.
void Loga2Init(Loga2Sequence* seq, bool loga2) {
  seq->on = loga2;
  seq->last = 0;
  if (!loga2) return;
  double largest = 0;
  // A failed read would number the records from 0 again.
  StopOnFailure(dbSelectOne(
      "SQL_GetMaxZk1Su1",
      [](const Dialect& d) { return "SELECT MAX(Zk1Su1) FROM " + d.tbl("Zta331Zk1"); }, {},
      {CDouble(&largest)}, true));
  seq->last = largest == kLoga2Wrap ? 0 : largest;
}

// Records with a status of 0 or below get 0 and use up no number.
double Loga2Next(Loga2Sequence* seq, int16_t sts) {
  if (seq == nullptr || !seq->on || sts <= 0) return 0;
  seq->last += 1;
  if (seq->last == kLoga2Wrap) seq->last = 1;
  return seq->last;
}

// An empty filter deletes the run's records of all persons. The flag decides both the extra
// condition and its parameter, so the two always match.
int SQL_DeleteZk1(int32_t abr, int16_t lfn, const std::string& filter) {
  bool one = !filter.empty();
  DbParams p = {PLong(abr), PShort(lfn)};
  if (one) p.push_back(PText(filter));
  return dbExecute(
      "SQL_DeleteZk1",
      [one](const Dialect& d) {
        return d.deleteFrom() + d.tbl("Zta331Zk1") + " WHERE Zk1Abr = ? AND Zk1Lfn = ?" +
               (one ? " AND Zk1Pnr = ?" : "");
      },
      p, DbWrite::DeleteInBatches);
}

// Summary rows carry no run number, so this removes those of the whole billing, whichever run
// wrote them.
int SQL_DeleteZk2(int32_t abr, const std::string& filter) {
  bool one = !filter.empty();
  DbParams p = {PLong(abr)};
  if (one) p.push_back(PText(filter));
  return dbExecute(
      "SQL_DeleteZk2",
      [one](const Dialect& d) {
        return d.deleteFrom() + d.tbl("Zta331Zk2") + " WHERE Zk2Abr = ?" +
               (one ? " AND Zk2Pnr = ?" : "");
      },
      p, DbWrite::DeleteInBatches);
}

int SQL_Zta331Zk1Insert1(const Zk1Row& row, Loga2Sequence* seq) {
  return InsertZk1("SQL_Zta331Zk1Insert1", row, seq, false);
}

// Takes the unmoved booking date. An add after a duplicate must be given the moved one, since
// SQL_AddZk1 looks for the date as stored.
int SQL_Zta331Zk1InsertNxtMonth(const Zk1Row& row, Loga2Sequence* seq) {
  return InsertZk1("SQL_Zta331Zk1InsertNxtMonth", row, seq, true);
}

// Adds inside the database, while the cost type is replaced: 480 stored minutes and a row with
// 30.9 give 510. The row's booking date must be the stored one.
int SQL_AddZk1(const Zk1Row& row) {
  DbParams p = {PText(row.krt), PLong(WholeMinutes(row.std)), PLong(row.tge), PShort(row.stg)};
  AddIdentityParams(row, &p);
  return dbExecute(
      "SQL_AddZk1",
      [](const Dialect& d) {
        return "UPDATE " + d.tblVia("Zta331Zk1", kZk1PersonIndex) +
               " SET Zk1Krt = ?, Zk1Std = Zk1Std + ?, Zk1Tge = Zk1Tge + ?, Zk1Stg = Zk1Stg + ? "
               "WHERE " +
               Zk1Identity(d);
      },
      p, DbWrite::Silent);
}

namespace {

// This order is shared by the insert's columns, the update's SET list and HeldValues.
DbParams Zk2ValueParams(const Zk2Values& v) {
  return {PDouble(v.stt), PDouble(v.svt), PDouble(v.slt), PDouble(v.ant), PDouble(v.sln),
          PDouble(v.uns), PDouble(v.zes), PDouble(v.bzt), PDouble(v.unt)};
}

SqlText Zk2InsertText() {
  return [](const Dialect& d) {
    return "INSERT INTO " + d.tbl("Zta331Zk2") +
           " (Zk2Abr, Zk2Pnr, Zk2Bdt, Zk2Stt, Zk2Svt, Zk2Slt, Zk2Ant, Zk2Sln, Zk2Uns, "
           "Zk2Zes, Zk2Bzt, Zk2Unt, Zk2Rre) VALUES (?, ?, " +
           d.toDate("?") + ", ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
  };
}

DbParams Zk2InsertParams(int32_t abr, const std::string& pnr, const std::string& bdt,
                         const Zk2Values& v, int16_t rre) {
  DbParams ins = {PLong(abr), PText(pnr), PText(bdt)};
  DbParams values = Zk2ValueParams(v);
  ins.insert(ins.end(), values.begin(), values.end());
  ins.push_back(PShort(rre));
  return ins;
}

// The nine values come before the four identity values, as the placeholders do.
int AddZk2(int32_t abr, const std::string& pnr, const std::string& bdt, const Zk2Values& v,
           int16_t rre) {
  DbParams upd = Zk2ValueParams(v);
  upd.push_back(PLong(abr));
  upd.push_back(PText(pnr));
  upd.push_back(PText(bdt));
  upd.push_back(PShort(rre));
  return dbExecute(
      "SQL_WriteZk2",
      [](const Dialect& d) {
        return "UPDATE " + d.tbl("Zta331Zk2") +
               " SET Zk2Stt = Zk2Stt + ?, Zk2Svt = Zk2Svt + ?, Zk2Slt = Zk2Slt + ?, "
               "Zk2Ant = Zk2Ant + ?, Zk2Sln = Zk2Sln + ?, Zk2Uns = Zk2Uns + ?, "
               "Zk2Zes = Zk2Zes + ?, Zk2Bzt = Zk2Bzt + ?, Zk2Unt = Zk2Unt + ? "
               "WHERE Zk2Abr = ? AND Zk2Pnr = ? AND " +
               d.date102("Zk2Bdt") + " = ? AND Zk2Rre = ?";
      },
      upd, DbWrite::Logged);
}

// ---- Held summary rows -------------------------------------------------------------

Zk2Values HeldValues(const HeldRecord& h) {
  // Unpacks the array in the order in which WriteZk2 fills it.
  const double* x = h.values;
  Zk2Values v;
  v.stt = x[0], v.svt = x[1], v.slt = x[2], v.ant = x[3], v.sln = x[4];
  v.uns = x[5], v.zes = x[6], v.bzt = x[7], v.unt = x[8];
  return v;
}

DbParams HeldZk2Params(const HeldRecord& h) {
  return Zk2InsertParams(h.row.abr, h.row.pnr, h.row.bdt, HeldValues(h), h.row.rre);
}

// The add of a refused insert: the nine values summed.
bool MergeZk2(HeldRecord* into, const HeldRecord& from) {
  // Sums of doubles need no range check here, so a merge never forces a flush as an overflowing
  // quantity does for transfer records.
  for (int i = 0; i < 9; i++) into->values[i] += from.values[i];
  return true;
}

// The message is formatted with the status first and then the person number as text, whereas
// FailedZk1 passes the status only.
void FailedZk2(const HeldRecord& h, int rc) {
  LogF(h.failMsg, rc, h.row.pnr.c_str());
  AbortRun(60);
}

// WriteZk2 leaves the rule at Add, so the full held sums are added.
void DuplicateZk2(const HeldRecord& h) {
  int rc = AddZk2(h.row.abr, h.row.pnr, h.row.bdt, HeldValues(h), h.row.rre);
  if (rc != DB_OK) FailedZk2(h, rc);
}

// The null second form is never reached, because WriteZk2 does not set nextMonth and a flush runs
// no statement for a form without rows.
const HeldTable kHeldZk2 = {
    "Zta331Zk2",
    {"SQL_WriteZk2", nullptr},
    {Zk2InsertText(), nullptr},
    DbWrite::LoggedButDuplicate,
    HeldZk2Params,
    MergeZk2,
    DuplicateZk2,
    FailedZk2,
};

void FlushZk2();
void DropZk2();
// The retro calculation reads a person's summary of the earlier period
// between the summaries it writes: that read flushes only when it could
// see a held row (Zk2Held).
HeldRecords g_heldZk2(kHeldZk2, FlushZk2, DropZk2, "SQL_GetZk2");
void FlushZk2() { g_heldZk2.Flush(); }
void DropZk2() { g_heldZk2.Drop(); }

// WriteZk2 and Zk2Held both build their key here. Dates are compared as text, so both must pass
// them in the same notation.
std::string Zk2Identity(int32_t abr, const std::string& pnr, const std::string& bdt,
                        int16_t rre) {
  return IdentityText({&pnr, &bdt}, {abr, rre});
}

}  // namespace

// Writes at once instead of holding the row. Only a duplicate leads to the add; any other result,
// a failure included, is returned.
int SQL_WriteZk2(int32_t abr, const std::string& pnr, const std::string& bdt,
                 const Zk2Values& v, int16_t rre) {
  int rc = dbExecute("SQL_WriteZk2", Zk2InsertText(), Zk2InsertParams(abr, pnr, bdt, v, rre),
                     DbWrite::LoggedButDuplicate);
  if (rc != DB_DUPLICATE) return rc;
  return AddZk2(abr, pnr, bdt, v, rre);
}

// Returns nothing because a failure shows only at the flush, where FailedZk2 ends the run. Only
// the pointer failMsg is kept, so its text must live until then.
void WriteZk2(int32_t abr, const std::string& pnr, const std::string& bdt, const Zk2Values& v,
              int16_t rre, const char* failMsg) {
  HeldRecord h;
  h.row.abr = abr;
  h.row.pnr = pnr;
  h.row.bdt = bdt;
  h.row.rre = rre;
  const double values[9] = {v.stt, v.svt, v.slt, v.ant, v.sln, v.uns, v.zes, v.bzt, v.unt};
  for (int i = 0; i < 9; i++) h.values[i] = values[i];
  h.failMsg = failMsg;
  g_heldZk2.Hold(Zk2Identity(abr, pnr, bdt, rre), h);
}

// Looks in memory only, and only for rows with Zk2Rre 0 or 1.
bool Zk2Held(int32_t abr, const std::string& pnr, const std::string& bdt) {
  for (int16_t rre : {0, 1})
    if (g_heldZk2.Holds(Zk2Identity(abr, pnr, bdt, rre))) return true;
  return false;
}

// A lowest of -1 means there are no such records, which keeps that case apart from run number 0.
// Runs 0 and 3 give 0 and 3; numbers from 1000 up are left out.
int SQL_Get_Zk1Lfn(int32_t abr, int32_t* lowest, int32_t* highest) {
  return dbSelectOne(
      "SQL_Get_Zk1Lfn",
      [](const Dialect& d) {
        return "SELECT COALESCE(MIN(Zk1Lfn), -1), COALESCE(MAX(Zk1Lfn), 0) FROM " +
               d.tbl("Zta331Zk1") + " WHERE Zk1Abr = ? AND Zk1Lfn < 1000";
      },
      {PLong(abr)}, {CLong(lowest), CLong(highest)}, true);
}

// DB_OK means held, not written: a failed insert or add ends the run at a later flush. insertMsg
// must live until then.
int InsertOrAddZk1(const Zk1Row& row, Loga2Sequence* seq, bool nextMonth, const char* insertMsg) {
  HoldZk1(row, seq, nextMonth, OnDuplicate::Add, insertMsg);
  return DB_OK;
}

// If the identity is held already, the new row is discarded, though its number has been drawn.
// Later InsertOrAddZk1 records of that identity still add to the held one.
void InsertOrKeepZk1(const Zk1Row& row, Loga2Sequence* seq, const char* failMsg) {
  HoldZk1(row, seq, false, OnDuplicate::Keep, failMsg);
}
