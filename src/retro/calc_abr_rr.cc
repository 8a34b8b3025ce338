// CalcAbrRR: recomputes one earlier billing period of a circle (or a
// follow-up month of it) into the retro work table, so that the difference
// step can pass changed bookings on as corrections of the current billing.
// Only mapping lines marked for retro calculation are computed, by the
// billing's own walk over lines and booked values; a person who moved to
// another circle is masked instead, one who came from another circle has
// the old circle's records re-keyed; a person's changed day statistics
// become a summary row of the current billing with marker 2.
//
// Reads Zta330Abr (period dates), Zta171Lug, Zta170Lg1, Zta310Bsv
// (employment rows) and Zta331Zk2 (stored summary rows), plus what the
// shared statistics and mapping-line steps read; writes Zta331Zk3 under
// the run key, Zta331Zk2, and the markers and billing numbers of Zta331Zk1
// (masking, re-keying).
#include <cstdint>
#include <cstdio>
#include <string>

#include "calc/balance_rows.h"
#include "calc/calc_abr.h"
#include "calc/calc_progress.h"
#include "calc/calc_state.h"
#include "calc/mapping_lines.h"
#include "calc/person_page.h"
#include "calc/statistics.h"
#include "tables/transfer_record.h"
#include "db/config_tables.h"
#include "db/db.h"
#include "retro/retro.h"
#include "tables/work_tables.h"
#include "tables/billing.h"
#include "base/run_log.h"

namespace {

DbCursor g_curPersonRR;

const char* const kSupplementaryLocation = "02272";
// Open end of an employment row as some rows store it.
const char* const kOpenEnd = "1900.01.01";

// Employment rows of the circle that reach into the period: begun by the
// end of the current billing, not ended before the recomputed period;
// person by person (read in pages of persons), newest row first.
int OpenPersonCursor(const std::string& circle, const std::string& billingBis,
                     const std::string& von, bool lugOnly) {
  DbPagedRead read;
  read.select = [](const Dialect& d) {
    return "SELECT BsvPnr, BsvAkr, " + d.date102("BsvGvo") + ", " + d.date102("BsvGbi") +
           ", BsvLug";
  };
  read.from = [](const Dialect& d) { return " FROM " + d.tbl("Zta310Bsv"); };
  read.where = [lugOnly](const Dialect& d) {
    return "BsvAkr = ? AND " + d.date102("BsvGvo") + " <= ? AND (BsvGbi IS NULL OR " +
           d.date102("BsvGbi") + " = '1900.01.01' OR " + d.date102("BsvGbi") + " >= ?)" +
           (lugOnly ? " AND BsvLug IS NOT NULL AND BsvLug > '0'" : "");
  };
  read.key = "BsvPnr";
  read.order = "BsvGvo DESC";
  return dbCursorOpenPaged(&g_curPersonRR, "SQL_Open_CurPnrRR", read,
                           {PText(circle), PText(billingBis), PText(von)});
}

int FetchPerson(EmploymentRow* e) {
  *e = EmploymentRow();
  int rc = dbCursorFetch(&g_curPersonRR, "SQL_Fetch_CurPnrRR",
                         {CText(&e->pnr, 8, true), CText(&e->akr, 5, true), CText(&e->gvo, 10),
                          CText(&e->gbi, 10), CText(&e->lug, 10, true)});
  // The cursor admits the stored open end; from here on an open row has no
  // valid-to, so that it is neither taken as ended nor cut to that date.
  if (rc == DB_OK && e->gbi == kOpenEnd) e->gbi.clear();
  return rc;
}

// Mapping-line pass of the person: the billing's own walk in its retro
// form, so that what is recomputed is what the billing computed.
void CalcMappingLinesRR(CalcState* cs) {
  CalcMappingLines(cs);
  if (!cs->followUp && cs->run->lfn != 2 && cs->run->location == kSupplementaryLocation) {
    ReadMasterCost(cs, "      Keine Stammkostenstelle für PNR %s (2)");
    RunSupplementaryRows();
  }
}

// ---- Reads for the persons of a page -------------------------------------------

struct NewStart {
  std::string gvo;
};
PageRows<NewStart> g_pageNewStarts;
PageRows<Zk2Values> g_pageSummaries;

// SQL_NewInAkr for the person of cs and the billing period: the first
// step's start of an employment row in the period is read for the whole
// page; the circle left for it (the second step) person by person, for
// the few who have such a start.
int NewInAkrOf(const CalcState& cs, std::string* akr) {
  if (!PageHolds(cs)) return SQL_NewInAkr(cs.emp.pnr, cs.abrVon, cs.abrBis, akr);
  const PersonPage& page = *cs.page;
  DbParams p;
  const size_t persons = p.size();
  p.push_back(PText(page.abrVon));
  p.push_back(PText(page.abrBis));
  const PageRows<NewStart>::Slices* rows = nullptr;
  int rc = ReadPageRows(
      &g_pageNewStarts, page, "", "SQL_NewInAkr(SQL1)",
      [](const Dialect& d) {
        return "SELECT BsvPnr, " + d.date102("BsvGvo") + " FROM " + d.tbl("Zta310Bsv") +
               " WHERE BsvPnr IN (" + PersonMarkers() + ") AND " + d.date102("BsvGvo") +
               " >= ? AND " + d.date102("BsvGvo") + " < ? ORDER BY BsvPnr, BsvGvo";
      },
      p, persons,
      [](DbCursor* cur, NewStart* n, std::string* pnr) {
        return dbCursorFetch(cur, "SQL_Fetch_NewInAkr(SQL1)",
                             {CText(pnr, 8, true), CText(&n->gvo, 10)}, true);
      },
      &rows);
  if (rc != DB_OK) return g_diag.native != 0 ? g_diag.native : DB_FAIL;
  const std::vector<NewStart>& mine = PageRows<NewStart>::Of(*rows, cs.emp.pnr);
  if (mine.empty()) return DB_NO_ROW;
  return SQL_CircleLeftFor(cs.emp.pnr, page.abrVon, mine.front().gvo, akr);
}

// SQL_GetZk2 of the recomputed period and its start for person pnr.
int StoredSummaryOf(const CalcState& cs, const std::string& pnr, Zk2Values* v) {
  if (cs.page == nullptr || !cs.page->Has(pnr)) return SQL_GetZk2(cs.periodNum, pnr, cs.curVon, v);
  const PersonPage& page = *cs.page;
  const std::string variant = std::to_string(cs.periodNum);
  // Held summary rows do not wait for the read, unless it could see one.
  if (g_pageSummaries.Find(page, variant) == nullptr)
    for (const std::string& person : page.persons)
      if (Zk2Held(cs.periodNum, person, page.von)) {
        dbFlushHeldRows();
        break;
      }
  DbParams p = {PLong(cs.periodNum)};
  const size_t persons = p.size();
  p.push_back(PText(page.von));
  const PageRows<Zk2Values>::Slices* rows = nullptr;
  int rc = ReadPageRows(
      &g_pageSummaries, page, variant, "SQL_GetZk2",
      [](const Dialect& d) {
        return "SELECT Zk2Pnr, Zk2Stt, Zk2Svt, Zk2Slt, Zk2Ant, Zk2Sln, Zk2Uns, Zk2Zes, Zk2Bzt, "
               "Zk2Unt FROM " +
               d.tbl("Zta331Zk2") + " WHERE Zk2Abr = ? AND Zk2Pnr IN (" + PersonMarkers() +
               ") AND " + d.date102("Zk2Bdt") + " = ? AND Zk2Rre < 2 ORDER BY Zk2Pnr";
      },
      p, persons,
      [](DbCursor* cur, Zk2Values* z, std::string* pnr) {
        return dbCursorFetch(
            cur, "SQL_Fetch_GetZk2",
            {CText(pnr, 8, true), CDouble(&z->stt), CDouble(&z->svt), CDouble(&z->slt),
             CDouble(&z->ant), CDouble(&z->sln), CDouble(&z->uns), CDouble(&z->zes),
             CDouble(&z->bzt), CDouble(&z->unt)},
            true);
      },
      &rows);
  if (rc != DB_OK) return DB_FAIL;
  const std::vector<Zk2Values>& mine = PageRows<Zk2Values>::Of(*rows, pnr);
  if (mine.empty()) return DB_NO_ROW;
  *v = mine.front();
  return DB_OK;
}

// Re-keying of the records the person got in the circle it came from.
void RekeyFromPreviousCircle(const CalcState& cs, const std::string& previous,
                             const char* errFmt) {
  int rc = SQL_SetZk1Abr(cs.emp.pnr, cs.periodNum, previous, cs.curVon, cs.curBis);
  if (rc == DB_OK || rc == DB_NO_ROW) return;
  LogF(errFmt, cs.emp.pnr.c_str(), rc);
  AbortRun(60);
}

std::string TwoDecimals(double v) {
  char buf[64];
  snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

// True when any of the nine values differs at two decimals.
bool SummaryDiffers(const Zk2Values& a, const Zk2Values& b) {
  const double av[] = {a.stt, a.svt, a.slt, a.ant, a.sln, a.uns, a.zes, a.bzt, a.unt};
  const double bv[] = {b.stt, b.svt, b.slt, b.ant, b.sln, b.uns, b.zes, b.bzt, b.unt};
  for (int i = 0; i < 9; i++)
    if (TwoDecimals(av[i]) != TwoDecimals(bv[i])) return true;
  return false;
}

// The recomputed summary of one person. The billing stores one summary row
// per person and period, the sum over the person's employment rows, so the
// comparison waits until the person's last row has added its values.
struct PersonSummary {
  std::string pnr;
  bool pending = false;
  Zk2Values sum;
};

void AddSummary(PersonSummary* p, const CalcState& cs) {
  Zk2Values v = SummaryValues(cs);
  if (!p->pending) {
    p->pnr = cs.emp.pnr;
    p->pending = true;
    p->sum = Zk2Values();
  }
  // Added in the order the billing's summary row adds them.
  Zk2Values& s = p->sum;
  s.stt += v.stt;
  s.svt += v.svt;
  s.slt += v.slt;
  s.ant += v.ant;
  s.sln += v.sln;
  s.uns += v.uns;
  s.zes += v.zes;
  s.bzt += v.bzt;
  s.unt += v.unt;
}

// Writes the person's recomputed summary as a row of the current billing
// marked 2 when it differs from what the earlier period stored.
void CompareSummary(const CalcState& cs, PersonSummary* p) {
  if (!p->pending) return;
  p->pending = false;
  const Zk2Values& now = p->sum;
  Zk2Values stored;
  int rc = StopOnFailure(StoredSummaryOf(cs, p->pnr, &stored));
  bool write = false;
  if (rc == DB_NO_ROW) {
    double sum = now.stt + now.svt + now.slt + now.ant + now.sln + now.uns + now.zes + now.bzt +
                 now.unt;
    write = sum != 0;
  } else if (rc == DB_OK) {
    write = SummaryDiffers(now, stored);
  }
  if (!write) return;
  WriteZk2(cs.billingNum, p->pnr, cs.curVon, now, 2, "Insert Zta331Zk2-Status: %d, Pnrnr: %s");
}

enum class RowDecision { Compute, Skip };

// Decides whether the employment row is recomputed, and for which circle;
// masks or re-keys the person's records on the way.
RowDecision DecideRow(CalcState* cs, const std::string& callCircle,
                      const std::string& previousCircle, std::string* previousPnr) {
  const EmploymentRow& e = cs->emp;
  const bool havePrevious = !previousCircle.empty();
  if (!e.gbi.empty() && e.gbi <= cs->abrVon) {
    std::string akr;
    if (StopOnFailure(SQL_GetCircleDuring(e.pnr, cs->abrVon, cs->abrBis, callCircle, &akr)) ==
        DB_OK) {
      if (akr != callCircle) {
        // Another circle corrects this person now: hide its records from
        // this run's difference step.
        LogF("Pnr : %s in anderen AbrKreis gewechselt-> nicht berechnen", e.pnr.c_str());
        LogF("     => Datensätze temporär maskieren!");
        int rc = SQL_MaskZk1(e.pnr, cs->maskAbr);
        if (rc != DB_OK && rc != DB_NO_ROW) {
          LogF("Pnr : %s SetZk1-Update-Fehler %d", e.pnr.c_str(), rc);
          AbortRun(60);
        }
        return RowDecision::Skip;
      }
      if (!cs->followUp && havePrevious)
        RekeyFromPreviousCircle(*cs, previousCircle, "Pnr : %s SetZk1Abr(1): Update-Fehler %d");
    }
  }
  if (e.gvo >= cs->curBis) {
    if (!TakeLateStartRow(cs, callCircle, previousPnr, "Zta171Lug-Lesenfehler(4): %d"))
      return RowDecision::Skip;
    if (!cs->followUp && havePrevious)
      RekeyFromPreviousCircle(*cs, previousCircle, "Pnr : %s SetZk1Abr(2): Update-Fehler %d");
  }
  return RowDecision::Compute;
}

}  // namespace

int SQL_NewInAkr(const std::string& pnr, const std::string& von, const std::string& bis,
                 std::string* akr) {
  std::string newGvo;
  int rc = dbSelectOne(
      "SQL_NewInAkr(SQL1)",
      [](const Dialect& d) {
        return "SELECT " + d.date102("BsvGvo") + " FROM " + d.tbl("Zta310Bsv") +
               " WHERE BsvPnr = ? AND " + d.date102("BsvGvo") + " >= ? AND " +
               d.date102("BsvGvo") + " < ? ORDER BY BsvGvo";
      },
      {PText(pnr), PText(von), PText(bis)}, {CText(&newGvo, 10)}, true);
  if (rc == DB_FAIL) return g_diag.native != 0 ? g_diag.native : DB_FAIL;
  if (rc != DB_OK) return rc;
  return SQL_CircleLeftFor(pnr, von, newGvo, akr);
}

int SQL_CircleLeftFor(const std::string& pnr, const std::string& von, const std::string& newGvo,
                      std::string* akr) {
  int rc = dbSelectOne(
      "SQL_NewInAkr(SQL2)",
      [](const Dialect& d) {
        return "SELECT o.BsvAkr FROM " + d.tbl("Zta310Bsv") + " o WHERE o.BsvPnr = ? AND " +
               d.date102("o.BsvGvo") + " < ? AND " + d.date102("o.BsvGbi") +
               " < ? AND o.BsvGbi = (SELECT MAX(b.BsvGbi) FROM " + d.tbl("Zta310Bsv") +
               " b WHERE b.BsvPnr = ? AND " + d.date102("b.BsvGbi") + " < ?) ORDER BY o.BsvGvo";
      },
      {PText(pnr), PText(von), PText(newGvo), PText(pnr), PText(newGvo)}, {CText(akr, 5, true)},
      true);
  if (rc == DB_FAIL) return g_diag.native != 0 ? g_diag.native : DB_FAIL;
  return rc;
}

int SQL_GetZk2(int32_t abr, const std::string& pnr, const std::string& bdt, Zk2Values* v) {
  // Held summary rows do not wait for this read, unless it could see one.
  if (Zk2Held(abr, pnr, bdt)) dbFlushHeldRows();
  return dbSelectOne(
      "SQL_GetZk2",
      [](const Dialect& d) {
        return "SELECT Zk2Stt, Zk2Svt, Zk2Slt, Zk2Ant, Zk2Sln, Zk2Uns, Zk2Zes, Zk2Bzt, Zk2Unt "
               "FROM " +
               d.tbl("Zta331Zk2") + " WHERE Zk2Abr = ? AND Zk2Pnr = ? AND " +
               d.date102("Zk2Bdt") + " = ? AND Zk2Rre < 2";
      },
      {PLong(abr), PText(pnr), PText(bdt)},
      {CDouble(&v->stt), CDouble(&v->svt), CDouble(&v->slt), CDouble(&v->ant), CDouble(&v->sln),
       CDouble(&v->uns), CDouble(&v->zes), CDouble(&v->bzt), CDouble(&v->unt)},
      true);
}

int CalcAbrRR(const CalcPeriod& p) {
  const std::string& circle = p.circle;
  const int32_t periodNum = p.periodNum;
  CalcState cs;
  cs.run = p.run;
  cs.retro = true;
  cs.followUp = p.followUp;
  cs.followMonth = p.followMonth;
  cs.periodNum = periodNum;
  cs.billingNum = p.billingNum;
  cs.maskAbr = p.maskAbr;
  cs.acc = p.acc;
  cs.circle = circle;
  // The run's billing keeps its period; the recomputed one is the call's own.
  cs.abrVon = p.billingVon;
  cs.abrBis = p.billingBis;
  // The period was just delivered by the cursor that named it: a read that
  // does not find it fails like any other.
  int rc = SQL_GetAbrDates(circle, periodNum, &cs.curVon, &cs.curBis);
  if (rc != DB_OK) {
    if (rc == DB_FAIL) dbLogError("SQL_GetAbrDates");
    LogF("Fehler Lesen Zta330Abr (RR): %d", rc);
    AbortRun(60);
  }

  if (!cs.followUp) LogF("\n>>>>>Rückrechnung :");
  LogF("AbrNr: %ld von: %s bis: %s", static_cast<long>(periodNum), cs.curVon.c_str(),
       cs.curBis.c_str());
  if (!cs.followUp) {
    cs.acc->retroVon = cs.curVon;
    cs.acc->retroBis = cs.curBis;
  }
  rc = SQL_GetLug(circle, &cs.lug);
  if (rc != DB_OK) {
    LogF("Zta171Lug-Lesenfehler: %d", rc);
    if (rc == DB_FAIL) AbortRun(60);
  }
  const std::string savedCircle = cs.circle;
  const LugHeader savedLug = cs.lug;

  cs.bookingDate = cs.lug.dtm == 2 ? cs.acc->retroBis : cs.acc->retroVon;
  // Records of the recomputed periods are booked on their period's dates
  // (days and runs inside it, monthly values on its start or end): the
  // start of the period is the earliest, whatever LugDtm says.
  cs.acc->oldestRetroBdt = cs.acc->retroVon;
  const bool lugOnly = cs.lug.pnr != 0;
  LogF(lugOnly ? "Nur LuG-PersNr verarbeiten\n" : "Alle PersNr verarbeiten\n");
  ReadRecordTypes(&cs, false);
  ReadInterruptionLine(&cs);

  std::string previousPnr;
  PersonSummary summary;
  PersonPage page;
  StartPersonPage(cs, &page);
  cs.page = &page;
  OpenPersonCursor(cs.circle, cs.abrBis, cs.curVon, lugOnly);
  for (;;) {
    cs.dataWritten = false;
    rc = FetchPerson(&cs.emp);
    if (rc != DB_OK) break;
    ShowCalcProgress(cs);
    // The person before may have been the last of the page before: its
    // summary is compared while that page is still the one held.
    if (summary.pending && cs.emp.pnr != summary.pnr) CompareSummary(cs, &summary);
    FollowPersonPage(g_curPersonRR, cs.run->filter, &page);
    if (!BeginEmploymentRow(&cs, lugOnly, &previousPnr)) continue;
    std::string previousCircle;
    int found = NewInAkrOf(cs, &previousCircle);
    if (found != DB_OK && found != DB_NO_ROW) AbortRun(60);  // logged by the read
    if (found != DB_OK) previousCircle.clear();

    if (DecideRow(&cs, savedCircle, previousCircle, &previousPnr) == RowDecision::Compute) {
      if (!cs.followUp) {
        // Day statistics of the recomputed period; balance rows are not
        // recomputed.
        CalcStatisticsBeforeBalance(&cs);
        CalcStatisticsAfterBalance(&cs);
      }
      if (cs.newPerson) {
        // Interruptions belong to a period's own calculation: a follow-up
        // call would produce a row that was never transferred.
        if (!cs.followUp && cs.intr.found) {
          ReadMasterCost(&cs, "Keine Stammkostenstelle für PNR %s");
          CountInterruptions(&cs);
        }
        CalcMappingLinesRR(&cs);
      }
      if (!cs.followUp) AddSummary(&summary, cs);
    }
    cs.circle = savedCircle;
    cs.lug = savedLug;
  }
  LogF("PersNr-Lesen Status: %d", rc);
  if (rc == DB_FAIL) AbortRun(60);
  CompareSummary(cs, &summary);
  return dbCursorClose(&g_curPersonRR);
}
