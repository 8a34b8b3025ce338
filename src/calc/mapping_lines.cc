// Mapping lines and monthly accounts: for a person, every record type's
// mapping lines and the booked values of each line's account become
// transfer records; lines of daily accounts are handed to the runs of days.
//
// Reads Zta171Lu1 (mapping lines) and Zta331Zkb (booked values); writes
// Zta331Zk1, or Zta331Zk3 under the run key for daily accounts of a billing
// that already had interim runs and for every line of the retro form.
#include "calc/mapping_lines.h"

#include <algorithm>
#include <set>
#include <vector>

#include "calc/day_counts.h"
#include "calc/day_runs.h"
#include "calc/person_page.h"
#include "tables/work_tables.h"
#include "tables/billing.h"
#include "base/run_log.h"

namespace {

DbCursor g_curLu1;
DbCursor g_curZeitkonto;
DbCursor g_curZkbDay;

const char* const kEmptyGroupCode = "     ";
const int16_t kFollowUpAsZero = -9;
const int16_t kRetroLine = 1;

// Validity of a mapping line over a period: valid-from not after its start,
// valid-to open (null or 1900.01.01) or not before its end.
std::string LineValidOver(const Dialect& d) {
  return d.date102("Lu1Gvo") + " <= ? AND (Lu1Gbi IS NULL OR " + d.date102("Lu1Gbi") +
         " = '1900.01.01' OR " + d.date102("Lu1Gbi") + " >= ?)";
}

// The account read leaves out ZkbZtr, which its filter fixes; the person
// stays, as a value that does not fit is reported with it.
DbCols AccountCols(AccountRow* r) {
  return {CText(&r->pnr, 8, true), CText(&r->kst, 30), CText(&r->ktr, 6),
          CText(&r->krt, 4),       CText(&r->zkt, 5, true), CLong(&r->std),
          CLong(&r->tge),          CShort(&r->stg),    CShort(&r->sta)};
}

// Fields common to every transfer record of a line and a booked value.
Zk1Row LineRow(const CalcState& cs, const MappingLine& line, const AccountRow& acc,
               int32_t abr) {
  Zk1Row row;
  row.abr = abr;
  row.lfn = cs.run->lfn;
  row.stz = line.stz;
  row.pnr = cs.emp.pnr;
  row.zkt = acc.zkt;
  row.lna = line.lna;
  row.lgr = GroupCode(line);
  row.kst = acc.kst;
  row.ktr = acc.ktr;
  row.krt = acc.krt;
  row.stg = acc.stg;
  row.von = cs.curVon;
  row.bis = cs.curBis;
  row.sts = line.sts;
  row.rre = line.rre;
  row.upn = cs.emp.upn;
  row.inf = 0;
  return row;
}

// Lines of daily accounts, and every line of a TOPAS partial month, read
// their account's day values summed; the others its monthly values.
bool SummedForm(const Billing& run, const MappingLine& line) {
  return line.ztr != 0 || (run.topas && run.lfn == 2);
}

bool ComputedInThisCall(const CalcState& cs, const MappingLine& line) {
  return cs.followUp ? line.flg == cs.followMonth : line.flg == 0;
}

// Interim runs transfer only daily accounts, except for TOPAS, whose
// interim run (number 2) is a partial month of its own.
bool TakenByRunNumber(const Billing& run, const MappingLine& line) {
  return run.lfn <= 0 || run.topas || line.ztr != 0;
}

// Cost assignment of an account row as a transfer record's identity holds
// it: cost centre and cost unit (the cost type is carried, not keyed).
std::string CostKey(const AccountRow& acc) { return acc.kst + '\x1f' + acc.ktr; }

// Where the rows of a monthly line go: the billing's transfer records, or
// in the retro form the work table under the recomputed period's number,
// rows without minutes or tenths included.
RowTarget LineTarget(const CalcState& cs, const MappingLine& line) {
  RowTarget target;
  target.abr = cs.retro ? cs.periodNum : cs.billingNum;
  target.runKey = cs.run->timestamp;
  target.loga2 = &cs.acc->loga2;
  if (cs.retro) {
    target.table = CalcTarget::Zk3;
    target.writeZero = true;
    target.insertMsg = line.tgw != 0 ? "Zk3_Insert: %d" : "Zk3_Insert2: %d";
  } else if (line.tgw != 0) {
    target.insertMsg = "Insert 331Zk1-Status %d";
  }
  return target;
}

// The account values of a record type's lines for one person and period,
// of one form (see AccountForm). Lines of one record type usually name as
// many accounts as they are, so the values of all accounts of the lines of
// one form are read in one statement when the first of these lines is
// computed, and each line takes its own.
struct AccountValues {
  bool read = false;
  int rc = DB_OK;                             // result of the read
  std::vector<std::string> accounts;          // distinct, in line order
  std::vector<std::vector<AccountRow>> rows;  // per account, in cursor order
};

// What the lines of one record type read: the account values of both
// forms, and the accounts whose day values the lines read (daily lines'
// runs of days, the day rows of lines with Lu1Tgw).
struct RecordTypeReads {
  std::string stz;
  AccountValues monthly, summed;
  std::vector<std::string> dayAccounts;  // distinct, in line order
};

// At most this many accounts are bound in one statement: one bit each in
// a 32-bit integer.
const size_t kAccountsPerRead = 31;

// A row of the account read with the bits of the accounts it belongs to
// (bit i: account first + i of the read's list).
struct TaggedAccountRow {
  size_t first = 0;
  uint32_t bits = 0;
  AccountRow row;
};

// A day value read for the page, with its account as stored (matched as
// the day cursor's condition matches it).
struct PageDay {
  std::string zkt;
  AccountRow row;
};

// Account values and day values of the persons of the current page.
PageRows<TaggedAccountRow> g_pageAccounts;
PageRows<PageDay> g_pageDays;

void AddTexts(const std::vector<std::string>& texts, size_t first, size_t n, DbParams* p) {
  for (size_t i = 0; i < n; i++) p->push_back(PText(texts[first + i]));
}

std::string Markers(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; i++) s += i == 0 ? "?" : ", ?";
  return s;
}

// Reads the values of von..bis of the accounts [first, first + n) of
// accounts, in the form of the account cursor, for the person of cs or,
// with page set, for the persons of the page (person by person). Every row
// carries one bit per account: the engine decides which account a row
// belongs to, as the account cursor's own comparison would, and rows come
// in the cursor's order for each account: monthly values by day, summed
// groups by cost assignment, quantity and status. The bits come as one
// column, since every value the driver hands over costs. take gets every
// row with its bits.
template <typename Take>
int ReadAccounts(AccountForm form, const CalcState& cs, const PersonPage* page,
                 const std::vector<std::string>& accounts, size_t first, size_t n, Take take) {
  const bool summed = form == AccountForm::Summed;
  const bool paged = page != nullptr;
  DbParams p;
  AddTexts(accounts, first, n, &p);
  if (paged)
    AddPersons(*page, &p);
  else
    p.push_back(PText(cs.emp.pnr));
  AddTexts(accounts, first, n, &p);
  p.push_back(PText(cs.curVon));
  p.push_back(PText(cs.curBis));
  int rc = dbCursorOpen(
      &g_curZeitkonto, "SQLCurOpen_zeitkonto",
      [n, summed, paged](const Dialect& d) {
        std::string bits;
        for (size_t i = 0; i < n; i++)
          bits += (i == 0 ? "CASE WHEN ZkbZkt = ? THEN " : " + CASE WHEN ZkbZkt = ? THEN ") +
                  std::to_string(1UL << i) + " ELSE 0 END";
        // The rows of a group share their account, so they share its bits.
        std::string column = summed ? ", MAX(" + bits + ")" : ", " + bits;
        std::string where = " FROM " + d.tbl("Zta331Zkb") + " WHERE ZkbPnr " +
                            (paged ? "IN (" + PersonMarkers() + ")" : "= ?") + " AND ZkbZkt IN (" +
                            Markers(n) + ") AND ZkbZtr = " + (summed ? "1" : "3") + " AND " +
                            d.dayBetween("ZkbDtm");
        // For one person, person and period marker are bound, so the groups
        // are those of the other columns; grouped in the order the rows are
        // wanted in, the engine sorts them once. A page's rows come person
        // by person.
        const std::string person = paged ? "ZkbPnr, " : "";
        if (summed)
          return "SELECT " + std::string(paged ? "ZkbPnr" : "MAX(ZkbPnr) AS ZkbPnr") +
                 ", ZkbKst, ZkbKtr, ZkbKrt, ZkbZkt, SUM(ZkbStd), SUM(ZkbTge), ZkbStg, ZkbSta" +
                 column + where + " GROUP BY " + person +
                 "ZkbZkt, ZkbKst, ZkbKtr, ZkbKrt, ZkbStg, ZkbSta ORDER BY " + person +
                 "ZkbZkt, ZkbKst, ZkbKtr, ZkbKrt, ZkbStg, ZkbSta";
        return "SELECT ZkbPnr, ZkbKst, ZkbKtr, ZkbKrt, ZkbZkt, ZkbStd, ZkbTge, ZkbStg, ZkbSta" +
               column + where + " ORDER BY " + person + "ZkbZkt, ZkbDtm";
      },
      p, true);
  if (rc != DB_OK) return rc;
  int32_t bits = 0;
  AccountRow acc;
  for (;;) {
    acc = AccountRow();
    DbCols cols = AccountCols(&acc);
    cols.push_back(CLong(&bits));
    rc = dbCursorFetch(&g_curZeitkonto, "SQLFetch_zeitkonto", cols, true);
    if (rc != DB_OK) break;
    take(static_cast<uint32_t>(bits), acc);
  }
  dbCursorClose(&g_curZeitkonto);
  return rc == DB_NO_ROW ? DB_OK : rc;
}

// Hands the rows with their bits to v's accounts.
void Distribute(AccountValues* v, size_t first, uint32_t bits, const AccountRow& acc) {
  for (size_t i = 0; first + i < v->accounts.size() && i < kAccountsPerRead; i++)
    if ((bits >> i) & 1U) v->rows[first + i].push_back(acc);
}

std::string Joined(const std::vector<std::string>& texts) {
  std::string s;
  for (const std::string& t : texts) s += t + '\x1f';
  return s;
}

// The page's account values of v's accounts for the person of cs, read for
// the whole page when its first person needs them.
int PageAccounts(AccountForm form, const CalcState& cs, const std::string& stz, AccountValues* v) {
  const std::string variant =
      std::string(form == AccountForm::Summed ? "S" : "M") + stz + '\x1e' + Joined(v->accounts);
  const PageRows<TaggedAccountRow>::Slices* rows = g_pageAccounts.Find(*cs.page, variant);
  if (rows == nullptr) {
    PageRows<TaggedAccountRow>::Slices* fill = g_pageAccounts.Begin(*cs.page, variant);
    for (size_t first = 0; first < v->accounts.size(); first += kAccountsPerRead) {
      int rc = ReadAccounts(form, cs, cs.page, v->accounts, first,
                            std::min(kAccountsPerRead, v->accounts.size() - first),
                            [fill, first](uint32_t bits, const AccountRow& acc) {
                              (*fill)[acc.pnr].push_back(TaggedAccountRow{first, bits, acc});
                            });
      if (rc != DB_OK) {
        g_pageAccounts.Drop(variant);
        return rc;
      }
    }
    rows = fill;
  }
  for (const TaggedAccountRow& t : PageRows<TaggedAccountRow>::Of(*rows, cs.emp.pnr))
    Distribute(v, t.first, t.bits, t.row);
  return DB_OK;
}

// The rows of line's account out of v, which is read at the first call.
// Returns the status the account cursor ends with: 100 at its end.
int AccountRows(AccountForm form, const CalcState& cs, const std::string& stz,
                const MappingLine& line, AccountValues* v, std::vector<AccountRow>* rows) {
  if (!v->read) {
    v->read = true;
    v->rows.assign(v->accounts.size(), std::vector<AccountRow>());
    if (PageServes(cs)) {
      v->rc = PageAccounts(form, cs, stz, v);
    } else {
      for (size_t first = 0; first < v->accounts.size() && v->rc == DB_OK;
           first += kAccountsPerRead)
        v->rc = ReadAccounts(
            form, cs, nullptr, v->accounts, first,
            std::min(kAccountsPerRead, v->accounts.size() - first),
            [v, first](uint32_t bits, const AccountRow& acc) { Distribute(v, first, bits, acc); });
    }
  }
  if (v->rc != DB_OK) return v->rc;
  for (size_t i = 0; i < v->accounts.size(); i++)
    if (v->accounts[i] == line.ztk) *rows = v->rows[i];
  return DB_NO_ROW;
}

// The day values (ZkbZtr 1) of the period of the accounts that the lines of
// a record type read day by day, for the persons of the page, person by
// person, each person's by account and day.
int ReadPageDays(const CalcState& cs, const std::vector<std::string>& accounts, size_t first,
                 size_t n, PageRows<PageDay>::Slices* fill) {
  DbParams p;
  AddPersons(*cs.page, &p);
  AddTexts(accounts, first, n, &p);
  p.push_back(PText(cs.curVon));
  p.push_back(PText(cs.curBis));
  int rc = dbCursorOpen(
      &g_curZkbDay, "SQL_Open_CurZkbDay",
      [n](const Dialect& d) {
        return "SELECT ZkbPnr, ZkbZtr, " + d.date102("ZkbDtm") +
               ", ZkbKst, ZkbKtr, ZkbKrt, ZkbZkt, ZkbStd, ZkbTge, ZkbStg, ZkbSta, " +
               d.date102("ZkbDat") + " FROM " + d.tbl("Zta331Zkb") + " WHERE ZkbPnr IN (" +
               PersonMarkers() + ") AND ZkbZtr = 1 AND ZkbZkt IN (" + Markers(n) + ") AND " +
               d.dayBetween("ZkbDtm") + " ORDER BY ZkbPnr, ZkbZkt, ZkbDtm";
      },
      p, true);
  if (rc != DB_OK) return rc;
  for (;;) {
    PageDay d;
    AccountRow& r = d.row;
    rc =
        dbCursorFetch(&g_curZkbDay, "SQL_Fetch_CurZkbDay",
                      {CText(&r.pnr, 8, true), CShort(&r.ztr), CText(&r.dtm, 10), CText(&r.kst, 30),
                       CText(&r.ktr, 6), CText(&r.krt, 4), CText(&d.zkt, 5), CLong(&r.std),
                       CLong(&r.tge), CShort(&r.stg), CShort(&r.sta), CText(&r.dat, 10)},
                      true);
    if (rc != DB_OK) break;
    r.zkt = RightTrimmed(d.zkt);
    (*fill)[r.pnr].push_back(d);
  }
  SQL_Close_CurZkbDay();
  return rc == DB_NO_ROW ? DB_OK : rc;
}

}  // namespace

int PageDayValues(const CalcState& cs, const std::vector<std::string>& accounts,
                  const std::string& zkt, std::vector<AccountRow>* days) {
  const std::string variant = Joined(accounts);
  const PageRows<PageDay>::Slices* rows = g_pageDays.Find(*cs.page, variant);
  if (rows == nullptr) {
    PageRows<PageDay>::Slices* fill = g_pageDays.Begin(*cs.page, variant);
    for (size_t first = 0; first < accounts.size(); first += kAccountsPerRead) {
      int rc = ReadPageDays(cs, accounts, first,
                            std::min(kAccountsPerRead, accounts.size() - first), fill);
      if (rc != DB_OK) {
        g_pageDays.Drop(variant);
        return rc;
      }
    }
    rows = fill;
  }
  days->clear();
  for (const PageDay& d : PageRows<PageDay>::Of(*rows, cs.emp.pnr))
    if (dbDialect().sameText(d.zkt, zkt)) days->push_back(d.row);
  return DB_OK;
}

namespace {

// The account rows of one line, the same walk for the billing and its
// retro form. Some values reach beyond the account row that leads to them:
// the day rows of a line with Lu1Tgw (every cost assignment of the
// account), and the runs of days and the check days of a cost assignment
// (every day booked on it). Each is computed once per line, so a value is
// transferred once however many account rows its account or cost
// assignment has.
void CalcLineAccounts(CalcState* cs, const MappingLine& line, RecordTypeReads* reads) {
  std::vector<AccountRow> rows;
  int rc = SummedForm(*cs->run, line)
               ? AccountRows(AccountForm::Summed, *cs, reads->stz, line, &reads->summed, &rows)
               : AccountRows(AccountForm::Monthly, *cs, reads->stz, line, &reads->monthly, &rows);
  const std::vector<std::string>* dayAccounts = PageServes(*cs) ? &reads->dayAccounts : nullptr;
  bool dayRowsDone = false;
  std::set<std::string> costsDone;
  for (const AccountRow& acc : rows) {
    if (line.ztr != 0) {
      // Groups that share a cost assignment (and differ in cost type,
      // quantity or status) share its days: their runs are written once.
      if (!costsDone.insert(CostKey(acc)).second) continue;
      // After earlier interim runs the period lines of the billing itself
      // go to the work table, from which the interim difference step
      // derives their records. Follow-up months run after that step and
      // were never transferred by an interim run: they go straight to
      // the transfer records.
      bool toZk1 = !cs->retro && (cs->run->highestLfn == 0 || cs->run->topas || cs->followUp);
      CalcDayRuns(cs, line, acc, toZk1 ? CalcTarget::Zk1 : CalcTarget::Zk3,
                  cs->retro ? cs->periodNum : cs->billingNum, cs->followUp, dayAccounts);
      continue;
    }
    RowTarget target = LineTarget(*cs, line);
    if (line.tgw != 0) {
      if (dayRowsDone) continue;
      dayRowsDone = true;
      CalcDailyValueRows(cs, line, acc, target, dayAccounts);
    } else {
      if (line.tge != 0 && !costsDone.insert(CostKey(acc)).second) continue;
      CalcMonthlyRow(cs, line, acc, MonthlyBookingDate(*cs, line), target);
    }
  }
  if (rc != DB_NO_ROW) {
    LogF("Warnung Monatszeitkonto-Status: %d, Pnr: %s, Zkt: %s", rc, cs->emp.pnr.c_str(),
         line.ztk.c_str());
    if (rc == DB_FAIL) AbortRun(60);
  }
}

// Walks the lines of one record type in cursor order and calls take for
// each line this call computes. Duplicate memory: the cursor delivers the
// newest line of each pair of account and wage type first, so later ones
// of the pair are skipped (and logged when warn is set).
template <typename Take>
void WalkLines(const CalcState& cs, const std::vector<MappingLine>& lines, bool warn,
               Take take) {
  const MappingLine* last = nullptr;
  for (const MappingLine& line : lines) {
    if (last != nullptr && line.ztk == last->ztk && line.lna == last->lna) {
      if (warn)
        LogF("Warnung Mehrfache Zuordnung: Zkt: %s -> Lna: %s", line.ztk.c_str(),
             line.lna.c_str());
      continue;
    }
    if (!TakenByRunNumber(*cs.run, line)) continue;
    last = &line;
    // Lines of another month produce nothing in this call.
    if (!ComputedInThisCall(cs, line)) continue;
    // The retro form recomputes the lines marked for it, chosen after the
    // duplicate memory as the billing chose them.
    if (cs.retro && line.rre != kRetroLine) continue;
    take(line);
  }
}

// The lines of one record type.
void CalcRecordTypeLines(CalcState* cs, const std::string& stz) {
  SQLCurOpen_Lu1(cs->lug.lug, stz, cs->curVon, cs->curBis);
  std::vector<MappingLine> lines;
  MappingLine line;
  int rc;
  while ((rc = SQLFetch_Lu1(&line)) == DB_OK) lines.push_back(line);
  SQLClose_Lu1();

  RecordTypeReads reads;
  reads.stz = stz;
  auto add = [](std::vector<std::string>* a, const std::string& account) {
    if (std::find(a->begin(), a->end(), account) == a->end()) a->push_back(account);
  };
  WalkLines(*cs, lines, false, [cs, &reads, &add](const MappingLine& l) {
    add(SummedForm(*cs->run, l) ? &reads.summed.accounts : &reads.monthly.accounts, l.ztk);
    if (l.ztr != 0 || l.tgw != 0) add(&reads.dayAccounts, l.ztk);
  });
  WalkLines(*cs, lines, true,
            [cs, &reads](const MappingLine& l) { CalcLineAccounts(cs, l, &reads); });
  if (rc != DB_NO_ROW) {
    LogF("Warnung Zta171Lu1-Status: %d, Stz: %s", rc, stz.c_str());
    if (rc == DB_FAIL) AbortRun(60);
  }
}

}  // namespace

std::string GroupCode(const MappingLine& line) {
  return line.lgr.empty() ? std::string(kEmptyGroupCode) : line.lgr;
}

std::string MappingLineColumns(const Dialect& d) {
  return "Lu1Num, Lu1Stz, Lu1Ztk, Lu1Lna, Lu1Lgr, " + d.date102("Lu1Gvo") + ", " +
         d.date102("Lu1Gbi") +
         ", Lu1Rre, Lu1Tgw, Lu1Kst, Lu1Ktr, Lu1Krt, Lu1Tge, Lu1Sol, Lu1Svk, Lu1Flg, Lu1Lfn, "
         "Lu1Sts, Lu1Fkt, Lu1Ztr, Lu1Mog, Lu1Sta";
}

DbCols MappingLineCols(MappingLine* l) {
  return {CText(&l->num, 5, true), CText(&l->stz, 5, true), CText(&l->ztk, 5, true),
          CText(&l->lna, 20, true), CText(&l->lgr, 5, true), CText(&l->gvo, 10),
          CText(&l->gbi, 10),       CShort(&l->rre),          CShort(&l->tgw),
          CShort(&l->kst),          CShort(&l->ktr),          CShort(&l->krt),
          CShort(&l->tge),          CShort(&l->sol),          CShort(&l->svk),
          CShort(&l->flg),          CShort(&l->lfn),          CShort(&l->sts),
          CShort(&l->fkt),          CShort(&l->ztr),          CDouble(&l->mog),
          CShort(&l->sta)};
}

void NormaliseMappingLine(MappingLine* line) {
  if (line->flg == kFollowUpAsZero) line->flg = 0;
}

int SQLCurOpen_Lu1(const std::string& lug, const std::string& stz,
                   const std::string& von, const std::string& bis) {
  return dbCursorOpenCached(
      &g_curLu1, "SQLCurOpen_Lu1",
      [](const Dialect& d) {
        return "SELECT " + MappingLineColumns(d) + " FROM " + d.tbl("Zta171Lu1") +
               " WHERE Lu1Num = ? AND Lu1Stz = ? AND " + LineValidOver(d) +
               " ORDER BY Lu1Ztk, Lu1Lna, Lu1Gvo DESC, Lu1Lgr, Lu1Gbi, Lu1Rre, Lu1Tgw, Lu1Kst, "
               "Lu1Ktr, Lu1Krt, Lu1Tge, Lu1Sol, Lu1Svk, Lu1Flg, Lu1Lfn, Lu1Sts, Lu1Fkt, Lu1Ztr, "
               "Lu1Mog, Lu1Sta";
      },
      {PText(lug), PText(stz), PText(von), PText(bis)});
}

int SQLFetch_Lu1(MappingLine* line) {
  int rc = dbCursorFetch(&g_curLu1, "SQLFetch_Lu1", MappingLineCols(line));
  if (rc == DB_OK) NormaliseMappingLine(line);
  return rc;
}

int SQLClose_Lu1() { return dbCursorClose(&g_curLu1); }

int SQL_Open_CurZkbDay(const std::string& pnr, const std::string& zkt,
                       const std::string& von, const std::string& bis) {
  return dbCursorOpen(
      &g_curZkbDay, "SQL_Open_CurZkbDay",
      [](const Dialect& d) {
        return "SELECT ZkbPnr, ZkbZtr, " + d.date102("ZkbDtm") +
               ", ZkbKst, ZkbKtr, ZkbKrt, ZkbZkt, ZkbStd, ZkbTge, ZkbStg, ZkbSta, " +
               d.date102("ZkbDat") + " FROM " + d.tbl("Zta331Zkb") +
               " WHERE ZkbPnr = ? AND ZkbZtr = 1 AND ZkbZkt = ? AND " + d.dayBetween("ZkbDtm") +
               " ORDER BY ZkbZkt, ZkbDtm";
      },
      {PText(pnr), PText(zkt), PText(von), PText(bis)});
}

int SQL_Fetch_CurZkbDay(AccountRow* r) {
  *r = AccountRow();
  return dbCursorFetch(&g_curZkbDay, "SQL_Fetch_CurZkbDay",
                       {CText(&r->pnr, 8, true), CShort(&r->ztr), CText(&r->dtm, 10),
                        CText(&r->kst, 30), CText(&r->ktr, 6), CText(&r->krt, 4),
                        CText(&r->zkt, 5, true), CLong(&r->std), CLong(&r->tge),
                        CShort(&r->stg), CShort(&r->sta), CText(&r->dat, 10)});
}

int SQL_Close_CurZkbDay() { return dbCursorClose(&g_curZkbDay); }

int WriteTransferRow(const RowTarget& target, const Zk1Row& row) {
  if (target.table == CalcTarget::Zk1) return InsertOrAddZk1(row, target.loga2, false, target.insertMsg);
  return InsertOrAddZk3(target.runKey, row, false, target.insertMsg);
}

std::string MonthlyBookingDate(const CalcState& cs, const MappingLine& line) {
  if (!cs.followUp) return cs.bookingDate;
  bool atEnd = cs.lug.dtm == 2;
  if (line.fkt != 0) return atEnd ? cs.curBis : cs.curVon;
  // The period whose billing computes the follow-up month: the billing
  // itself, or in the retro form the recomputed period.
  if (cs.retro) return atEnd ? cs.acc->retroBis : cs.acc->retroVon;
  return atEnd ? cs.abrBis : cs.abrVon;
}

void CalcMonthlyRow(CalcState* cs, const MappingLine& line, const AccountRow& acc,
                    const std::string& bdt, const RowTarget& target) {
  double minutes = 0;
  int32_t tenths = 0;
  if (line.tge != 0) {
    tenths = CountCheckDays(*cs, cs->curVon, cs->curBis, acc.zkt, acc.kst, acc.krt, acc.ktr,
                            line.sol, line.sts);
    // The billing logs the check days it transfers; the retro form
    // computes them silently.
    if (target.table == CalcTarget::Zk1)
      LogF("PNR: %s, Prueftage: %d, M-Konto: %s,Kst-Stelle: %s, Kst-Art: %s",
           cs->emp.pnr.c_str(), tenths, acc.zkt.c_str(), acc.kst.c_str(), acc.krt.c_str());
  } else {
    minutes = acc.std;
  }
  // A monthly value states the whole month: it replaces what was gathered.
  if (line.svk != 0) cs->acc->serviceTenths = tenths;
  if (minutes == 0 && tenths == 0 && !target.writeZero) return;
  Zk1Row row = LineRow(*cs, line, acc, target.abr);
  row.bdt = bdt;
  row.std = minutes;
  row.tge = tenths;
  row.sta = 1;
  cs->dataWritten = true;
  WriteTransferRow(target, row);
}

void CalcDailyValueRows(CalcState* cs, const MappingLine& line, const AccountRow& acc,
                        const RowTarget& target, const std::vector<std::string>* dayAccounts) {
  // The page's day values, or the person's own cursor.
  std::vector<AccountRow> days;
  size_t next = 0;
  int read = DB_OK;
  if (dayAccounts != nullptr)
    read = PageDayValues(*cs, *dayAccounts, acc.zkt, &days);
  else
    SQL_Open_CurZkbDay(cs->emp.pnr, acc.zkt, cs->curVon, cs->curBis);
  auto fetch = [&](AccountRow* day) -> int {
    if (dayAccounts == nullptr) return SQL_Fetch_CurZkbDay(day);
    if (read != DB_OK) return read;
    if (next >= days.size()) return DB_NO_ROW;
    *day = days[next++];
    return DB_OK;
  };
  AccountRow day;
  int rc;
  while ((rc = fetch(&day)) == DB_OK) {
    double minutes = 0;
    int32_t tenths = 0;
    if (line.tge != 0) {
      tenths = CountCheckDays(*cs, day.dtm, day.dtm, day.zkt, day.kst, day.krt, day.ktr, line.sol,
                              line.sts);
      if (target.table == CalcTarget::Zk1)
        LogF("PNR: %s, Prueftage: %d, T-Konto: %s, Kst-Stelle: %s, Kst-Art: %s",
             cs->emp.pnr.c_str(), tenths, day.zkt.c_str(), day.kst.c_str(), day.krt.c_str());
    } else {
      minutes = day.std;
    }
    if (line.svk != 0) cs->acc->serviceTenths += tenths;
    if (minutes == 0 && tenths == 0 && !target.writeZero) continue;
    Zk1Row row = LineRow(*cs, line, day, target.abr);
    row.bdt = day.dtm;
    row.std = minutes;
    row.tge = tenths;
    row.sta = 2;
    cs->dataWritten = true;
    WriteTransferRow(target, row);
  }
  if (rc != DB_NO_ROW) {
    LogF("Warnung Tageszeitkonto_Status: %d, Pnr: %s", rc, cs->emp.pnr.c_str());
    if (rc == DB_FAIL) AbortRun(60);
  }
  SQL_Close_CurZkbDay();
}

void CalcMappingLines(CalcState* cs) {
  for (int i = 0; i < cs->typeCount; i++) CalcRecordTypeLines(cs, cs->types[i].stz);
}
