// CalcAbr: the transfer records and summary rows of one billing circle for
// one period. Walks the circle's employment rows person by person, decides
// which rows are computed (and for which circle's interface), and runs the
// per-person steps: statistics, balance rows, interruptions, mapping lines
// and the summary row.
//
// Reads Zta170Lg1 (record types), Zta171Lu1 (the kind-112 line), Zta310Bsv
// (employment rows) and Zta171Lug; deletes and writes Zta331Zk1 and
// Zta331Zk2 through the steps it calls.
#include "calc/calc_abr.h"

#include "calc/balance_rows.h"
#include "calc/booked_accounts.h"
#include "calc/calc_progress.h"
#include "calc/mapping_lines.h"
#include "calc/person_page.h"
#include "calc/statistics.h"
#include "tables/transfer_record.h"
#include "db/db.h"
#include "tables/billing.h"
#include "base/run_log.h"

namespace {

DbCursor g_curRecordTypes;
DbCursor g_curPerson;

const char* const kSupplementaryLocation = "02272";

bool StartsWith(const std::string& s, const char* prefix) {
  return s.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

// Logs a failed delete of the run's earlier results and stops the run: the
// run would add to what it was meant to replace.
void CheckDelete(int rc, const char* fmt, int32_t abr) {
  if (rc == DB_OK || rc == DB_NO_ROW) return;
  LogF(fmt, rc, static_cast<long>(abr));
  AbortRun(60);
}

// The circle's employment rows, person by person (read in pages of
// persons), each person's newest row first.
int OpenPersonCursor(const CalcState& cs, bool lugOnly) {
  DbPagedRead read;
  read.select = [](const Dialect& d) {
    return "SELECT BsvPnr, BsvAkr, " + d.date102("BsvGvo") + ", " + d.date102("BsvGbi") +
           ", BsvLug, BsvSfr";
  };
  read.from = [](const Dialect& d) { return " FROM " + d.tbl("Zta310Bsv"); };
  read.where = [lugOnly](const Dialect& d) {
    return "BsvAkr = ? AND " + d.date102("BsvGvo") + " <= ? AND (BsvGbi IS NULL OR " +
           d.date102("BsvGbi") + " >= ?)" +
           (lugOnly ? " AND BsvLug IS NOT NULL AND BsvLug > '0'" : "");
  };
  read.key = "BsvPnr";
  read.order = "BsvGvo DESC";
  return dbCursorOpenPaged(&g_curPerson, "SQL_Open_CurPnr", read,
                           {PText(cs.circle), PText(cs.abrBis), PText(cs.curVon)});
}

int FetchPerson(EmploymentRow* e) {
  *e = EmploymentRow();
  return dbCursorFetch(&g_curPerson, "SQL_Fetch_CurPnr",
                       {CText(&e->pnr, 8, true), CText(&e->akr, 5, true), CText(&e->gvo, 10),
                        CText(&e->gbi, 10), CText(&e->lug, 10, true),
                        CText(&e->sfr, 5, true)});
}

// What to do with an employment row whose validity touches the period
// only at its border.
enum class RowDecision { Compute, Skip };

RowDecision DecideRow(CalcState* cs, const std::string& billingCircle,
                      std::string* previousPnr) {
  const EmploymentRow& e = cs->emp;
  // Ended at the period start: the person may have moved to another circle,
  // which then computes the period.
  if (!e.gbi.empty() && e.gbi <= cs->abrVon) {
    std::string akr;
    if (StopOnFailure(SQL_GetCircleDuring(e.pnr, cs->abrVon, cs->abrBis, billingCircle,
                                          &akr)) == DB_OK &&
        akr != billingCircle) {
      LogF("Pnr : %s in anderen AbrKreis gewechselt ->nicht berechnen", e.pnr.c_str());
      return RowDecision::Skip;
    }
  }
  // Starting at (or after) the period end: the circle of the period decides.
  if (e.gvo >= cs->curBis &&
      !TakeLateStartRow(cs, billingCircle, previousPnr, "Zta171Lug-Lesenfehler(3): %d"))
    return RowDecision::Skip;
  return RowDecision::Compute;
}

}  // namespace

bool BeginEmploymentRow(CalcState* cs, bool lugOnly, std::string* previousPnr) {
  EmploymentRow& e = cs->emp;
  if (!cs->run->filter.empty() && e.pnr != cs->run->filter) return false;
  if (!e.lug.empty()) LogF("Pnr: %s   PersNr-LuG verwenden: %s", e.pnr.c_str(), e.lug.c_str());
  else LogF("Pnr: %s", e.pnr.c_str());
  e.upn = !e.lug.empty() ? e.lug : (lugOnly ? std::string() : e.pnr);
  cs->newPerson = e.pnr != *previousPnr;
  if (cs->newPerson) {
    cs->acc->personCalDays = 0;
    *previousPnr = e.pnr;
  }
  return true;
}

bool TakeLateStartRow(CalcState* cs, const std::string& circle, std::string* previousPnr,
                      const char* lugErrorFormat) {
  const EmploymentRow& e = cs->emp;
  std::string akr;
  if (StopOnFailure(SQL_GetCircleDuring(e.pnr, cs->curVon, cs->curBis, circle, &akr)) !=
      DB_OK) {
    LogF("    -> erst später eingetreten!");
    previousPnr->clear();
    return false;
  }
  if (akr == circle) {
    LogF("    -> neues Bsv im alten Abrkreis!");
    previousPnr->clear();
    return false;
  }
  // The period belonged to the other circle: compute it with that circle's
  // interface.
  cs->circle = akr;
  int rc = SQL_GetLug(akr, &cs->lug);
  if (rc != DB_OK) {
    LogF(lugErrorFormat, rc);
    if (rc == DB_FAIL) AbortRun(60);
  }
  return true;
}

int ReadRecordTypeList(const std::string& lgp, RecordType* types, int* count) {
  *count = 0;
  dbCursorOpen(
      &g_curRecordTypes, "SQL_Open_CurLg1",
      [](const Dialect& d) {
        return "SELECT Lg1Stz, Lg1Stt, Lg1Svt, Lg1Zes FROM " + d.tbl("Zta170Lg1") +
               " WHERE Lg1Num = ?";
      },
      {PText(lgp)}, true);
  int rc = DB_OK;
  while (*count < kMaxRecordTypes) {
    RecordType t;
    rc = dbCursorFetch(&g_curRecordTypes, "SQL_Fetch_CurLg1",
                       {CText(&t.stz, 5, true), CShort(&t.stt), CShort(&t.svt), CShort(&t.zes)},
                       true);
    if (rc != DB_OK) break;
    types[(*count)++] = t;
  }
  dbCursorClose(&g_curRecordTypes);
  return rc == DB_FAIL ? DB_FAIL : DB_OK;
}

void ReadRecordTypes(CalcState* cs, bool strict) {
  int rc = ReadRecordTypeList(cs->lug.lgp, cs->types, &cs->typeCount);
  if (strict && cs->typeCount == 0) LogF("Keine Satzarten gefunden !");
  // A list cut short by a failed read would leave record types uncomputed,
  // in the billing and in its retro form alike.
  if (rc == DB_FAIL) AbortRun(60);
}

void ReadInterruptionLine(CalcState* cs) {
  InterruptionLine l;
  int rc = dbSelectOne(
      "SQL_GetLu1Unterbrechung",
      [](const Dialect& d) {
        return "SELECT Lu1Lna, Lu1Stz, Lu1Rre FROM " + d.tbl("Zta171Lu1") +
               " WHERE Lu1Num = ? AND Lu1Sts = 112 AND " + d.date102("Lu1Gvo") +
               " <= ? AND (Lu1Gbi IS NULL OR " + d.date102("Lu1Gbi") + " = '1900.01.01' OR " +
               d.date102("Lu1Gbi") + " >= ?) ORDER BY Lu1Lna, Lu1Stz, Lu1Rre";
      },
      {PText(cs->lug.lug), PText(cs->curVon), PText(cs->curBis)},
      {CText(&l.lna, 20, true), CText(&l.stz, 5, true), CShort(&l.rre)}, true);
  l.found = StopOnFailure(rc) == DB_OK;
  cs->intr = l;
}

int SQL_GetCircleDuring(const std::string& pnr, const std::string& von,
                        const std::string& bis, const std::string& circle,
                        std::string* akr) {
  // Of several rows overlapping the period a row of another circle decides
  // (the newest of them): the question asked is always whether the person
  // belonged elsewhere during the period.
  return dbSelectOne(
      "SQL_GetCircleDuring",
      [](const Dialect& d) {
        return "SELECT BsvAkr FROM " + d.tbl("Zta310Bsv") + " WHERE BsvPnr = ? AND " +
               d.date102("BsvGvo") + " <= ? AND (" + d.date102("BsvGbi") +
               " >= ? OR BsvGbi IS NULL) ORDER BY CASE WHEN BsvAkr = ? THEN 1 ELSE 0 END, "
               "BsvGvo DESC";
      },
      {PText(pnr), PText(bis), PText(von), PText(circle)}, {CText(akr, 5, true)}, true);
}

void RunSupplementaryRows() {
  // The table of supplementary rows does not exist in this installation's
  // schema: its open is reported as failed.
  LogF("      Fehler Öffnen Tab.Zta331Zks: %d", DB_FAIL);
  AbortRun(60);
}

CalcPeriod BillingPeriod(const Billing& run, CalcRunState* acc) {
  CalcPeriod p;
  p.run = &run;
  p.acc = acc;
  p.circle = run.circle;
  p.periodNum = run.abrNum;
  p.von = run.von;
  p.bis = run.bis;
  p.billingNum = run.abrNum;
  p.billingVon = run.von;
  p.billingBis = run.bis;
  p.maskAbr = run.abrNum;
  return p;
}

CalcPeriod FollowUpPeriod(const CalcPeriod& base, const std::string& circle,
                          int32_t periodNum, int16_t month) {
  CalcPeriod p = base;
  p.circle = circle;
  p.periodNum = periodNum;
  p.followUp = true;
  p.followMonth = month;
  p.von.clear();
  p.bis.clear();
  return p;
}

int CalcAbr(const CalcPeriod& p) {
  CalcState cs;
  cs.run = p.run;
  cs.followUp = p.followUp;
  cs.followMonth = p.followMonth;
  cs.periodNum = p.periodNum;
  cs.billingNum = p.billingNum;
  cs.maskAbr = p.maskAbr;
  cs.acc = p.acc;
  cs.circle = p.circle;
  cs.lug = p.run->lug;
  cs.curVon = p.von;
  cs.curBis = p.bis;

  if (!cs.followUp) {
    CheckDelete(SQL_DeleteZk1(p.periodNum, p.run->lfn, p.run->filter),
                "Fehler beim Loeschen der 331Zk1 %d, Abr: %ld", p.periodNum);
    CheckDelete(SQL_DeleteZk2(p.periodNum, p.run->filter),
                "Fehler beim Loeschen der 331Zk2: %d, Abr: %ld", p.periodNum);
  }
  Loga2Init(&cs.acc->loga2, StartsWith(cs.lug.lgp, "LOGA2"));
  LogF("AbrNum: %ld, Von: %s  bis: %s", static_cast<long>(p.periodNum), cs.curVon.c_str(),
       cs.curBis.c_str());
  // A follow-up call reads an earlier period but books against the billing's.
  cs.abrVon = p.billingVon;
  cs.abrBis = p.billingBis;

  const std::string savedCircle = cs.circle;
  const LugHeader savedLug = cs.lug;
  cs.bookingDate = cs.lug.dtm == 2 ? cs.abrBis : cs.abrVon;
  const bool lugOnly = cs.lug.pnr != 0;
  LogF(lugOnly ? "Nur LuG-PersNr verarbeiten\n" : "Alle PersNr verarbeiten\n");
  ReadRecordTypes(&cs, true);
  ReadInterruptionLine(&cs);

  std::string previousPnr;
  PersonPage page;
  StartPersonPage(cs, &page);
  cs.page = &page;
  OpenPersonCursor(cs, lugOnly);
  int rc;
  for (;;) {
    cs.dataWritten = false;
    rc = FetchPerson(&cs.emp);
    if (rc != DB_OK) break;
    FollowPersonPage(g_curPerson, cs.run->filter, &page);
    ShowCalcProgress(cs);
    if (!BeginEmploymentRow(&cs, lugOnly, &previousPnr)) continue;
    if (DecideRow(&cs, savedCircle, &previousPnr) == RowDecision::Skip) continue;

    if (!cs.followUp) {
      // Only what this employment row gathers reaches its summary row.
      cs.acc->serviceTenths = 0;
      if (!cs.run->interim) {
        CalcStatisticsBeforeBalance(&cs);
        WriteBalanceRows(&cs);
        CalcStatisticsAfterBalance(&cs);
        if (cs.newPerson && cs.intr.found) CountInterruptions(&cs);
      } else {
        // An interim run computes no statistics.
        cs.stats = PersonStats();
        cs.stats.calDays = 0;
      }
    }
    if (cs.newPerson) {
      CalcMappingLines(&cs);
      if (!cs.followUp && cs.acc->ledger != nullptr) AccountPersonBookings(cs, cs.acc->ledger);
      if (!cs.followUp && cs.run->location == kSupplementaryLocation && cs.run->lfn != 2)
        RunSupplementaryRows();
    }
    if (!cs.followUp) {
      // Service days derive from the calendar days, which an interim run
      // does not count: its summary row carries zeros throughout.
      if (cs.run->interim) cs.acc->serviceTenths = 0;
      WriteSummaryRow(&cs);
    }
    if (!cs.dataWritten) LogF("  - keine Daten ermittelt");
    cs.circle = savedCircle;
    cs.lug = savedLug;
  }
  LogF("PersNr-Lesen Status: %d", rc);
  if (rc == DB_FAIL) AbortRun(60);
  if (!cs.followUp && cs.acc->ledger != nullptr) LogBookingLedger(*cs.acc->ledger);
  return dbCursorClose(&g_curPerson);
}
