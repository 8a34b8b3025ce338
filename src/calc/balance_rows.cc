// Balance rows of an employment row and the person's master cost centre.
//
// Reads Zta311Zuo (master cost assignment), Zta171Lug (interface number),
// Zta171Lu1 (balance lines by group code), Zta332Sfz and Zta155Sfr
// (shift-free time), Zta332Utg (leave) and Zta320Tgb (day records with the
// balances); writes one Zta331Zk1 row per balance line found.
#include "calc/balance_rows.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "calc/person_page.h"
#include "tables/transfer_record.h"
#include "db/config_tables.h"
#include "db/db.h"
#include "tables/billing.h"
#include "base/run_log.h"

namespace {

// Group codes of the balance lines, in the order they are written.
const char* const kBalanceCodes[] = {"SFR", "RUL", "GLT", "MGF", "MGFV", "RZT", "SLD5V"};

struct BalanceLine {
  std::string lna, ztk, stz;
};

// Balances of one Zta320Tgb day record, minutes.
struct TgbBalance {
  int32_t sa1 = 0, vt1 = 0, sa2 = 0, vt2 = 0, sa3 = 0, vt3 = 0, vt5 = 0;
};

// Which day record of the person a balance comes from.
enum class TgbDay {
  LatestUpToEnd,            // latest record not after the period end
  DayAfterFirstFromEnd,     // one day after the first record on or after the period end
  LatestInPeriod,           // latest record within the period
  DayBeforeLastSa1InPeriod  // one day before the latest record of the period with TgbSa1 <> 0
};

bool StartsWith(const std::string& s, const char* prefix) {
  return s.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

// First valid mapping line of the interface with this group code (lines
// have no key: the first by the values read).
int SQL_GetBalanceLine(const std::string& lug, const char* code, const std::string& von,
                       const std::string& bis, BalanceLine* line) {
  return dbSelectOneCached(
      "SQL_GetBalanceLine",
      [](const Dialect& d) {
        return "SELECT Lu1Lna, Lu1Ztk, Lu1Stz FROM " + d.tbl("Zta171Lu1") +
               " WHERE Lu1Num = ? AND Lu1Lgr = ? AND " + d.date102("Lu1Gvo") +
               " <= ? AND (Lu1Gbi IS NULL OR " + d.date102("Lu1Gbi") + " = '1900.01.01' OR " +
               d.date102("Lu1Gbi") + " >= ?) ORDER BY Lu1Lna, Lu1Ztk, Lu1Stz";
      },
      {PText(lug), PText(code), PText(von), PText(bis)},
      {CText(&line->lna, 20), CText(&line->ztk, 5), CText(&line->stz, 5)}, true);
}

int SQL_GetSfz(const std::string& pnr, const std::string& bis, int16_t* ant, int16_t* gen,
               int16_t* gvv) {
  return dbSelectOne(
      "SQL_GetSfz",
      [](const Dialect& d) {
        return "SELECT SfzAnt, SfzGen, SfzGvv FROM " + d.tbl("Zta332Sfz") +
               " WHERE SfzPnr = ? AND " + d.date102("SfzDtm") + " = ?";
      },
      {PText(pnr), PText(bis)}, {CShort(ant), CShort(gen), CShort(gvv)}, true);
}

// Days per grant of a shift-free model: configuration, read once per model.
int SQL_GetSfrAnz(const std::string& model, int16_t* anz) {
  return dbSelectOneCached(
      "SQL_GetSfrAnz",
      [](const Dialect& d) {
        return "SELECT SfrAnz FROM " + d.tbl("Zta155Sfr") + " WHERE SfrMod = ?";
      },
      {PText(model)}, {CShort(anz)}, true);
}

// Remaining and carried-over leave of the latest row not after bis, both
// already turned into minutes by the server.
int SQL_GetUtg(const std::string& pnr, const std::string& bis, int32_t* rtgMin,
               int32_t* vtgMin) {
  return dbSelectOne(
      "SQL_GetUtg",
      [](const Dialect& d) {
        return "SELECT UtgRtg * 60, UtgVtg * 60 FROM " + d.tbl("Zta332Utg") +
               " WHERE UtgPnr = ? AND " + d.date102("UtgDtm") + " <= ? ORDER BY UtgDtm DESC";
      },
      {PText(pnr), PText(bis)}, {CLong(rtgMin), CLong(vtgMin)}, true);
}

int SQL_GetTgbBalance(const std::string& pnr, TgbDay which, const std::string& von,
                      const std::string& bis, TgbBalance* b) {
  const std::string cols = "SELECT TgbSa1, TgbVt1, TgbSa2, TgbVt2, TgbSa3, TgbVt3, TgbVt5 FROM ";
  SqlBuild sql;
  DbParams p = {PText(pnr)};
  switch (which) {
    case TgbDay::LatestUpToEnd:
      sql = [cols](const Dialect& d) {
        return cols + d.tbl("Zta320Tgb") + " WHERE TgbPnr = ? AND TgbZtr = 1 AND " +
               d.date102("TgbDtm") + " <= ? ORDER BY TgbDtm DESC";
      };
      p.push_back(PText(bis));
      break;
    case TgbDay::DayAfterFirstFromEnd:
      sql = [cols](const Dialect& d) {
        return cols + d.tbl("Zta320Tgb") + " WHERE TgbPnr = ? AND TgbZtr = 1 AND " +
               d.date102("TgbDtm") + " = " +
               d.date102(d.addDays("(SELECT MIN(f.TgbDtm) FROM " + d.tbl("Zta320Tgb") +
                                       " f WHERE f.TgbPnr = ? AND f.TgbZtr = 1 AND " +
                                       d.date102("f.TgbDtm") + " >= ?)",
                                   1));
      };
      p.push_back(PText(pnr));
      p.push_back(PText(bis));
      break;
    case TgbDay::LatestInPeriod:
      sql = [cols](const Dialect& d) {
        return cols + d.tbl("Zta320Tgb") + " WHERE TgbPnr = ? AND TgbZtr = 1 AND " +
               d.dayBetween("TgbDtm") + " ORDER BY TgbDtm DESC";
      };
      p.push_back(PText(von));
      p.push_back(PText(bis));
      break;
    case TgbDay::DayBeforeLastSa1InPeriod:
      sql = [cols](const Dialect& d) {
        return cols + d.tbl("Zta320Tgb") + " WHERE TgbPnr = ? AND TgbZtr = 1 AND " +
               d.date102("TgbDtm") + " = " +
               d.date102(d.addDays("(SELECT MAX(l.TgbDtm) FROM " + d.tbl("Zta320Tgb") +
                                       " l WHERE l.TgbPnr = ? AND l.TgbZtr = 1 AND " +
                                       d.dayBetween("l.TgbDtm") + " AND l.TgbSa1 <> 0)",
                                   -1));
      };
      p.push_back(PText(pnr));
      p.push_back(PText(von));
      p.push_back(PText(bis));
      break;
  }
  return dbSelectOne("SQL_GetTgbBalance", sql, p,
                     {CLong(&b->sa1), CLong(&b->vt1), CLong(&b->sa2), CLong(&b->vt2),
                      CLong(&b->sa3), CLong(&b->vt3), CLong(&b->vt5)},
                     true);
}

// Master cost assignment valid somewhere in von..bis; of several the
// oldest.
int SQL_GetZuoKst(const std::string& pnr, const std::string& von, const std::string& bis,
                  MasterCost* m) {
  return dbSelectOne(
      "SQL_GetZuoKst",
      [](const Dialect& d) {
        return "SELECT ZuoKst, ZuoKtr, ZuoKrt FROM " + d.tbl("Zta311Zuo") +
               " WHERE ZuoPnr = ? AND " + d.date102("ZuoGvo") + " <= ? AND (" +
               d.date102("ZuoGbi") + " >= ? OR ZuoGbi IS NULL) ORDER BY ZuoGvo";
      },
      {PText(pnr), PText(bis), PText(von)},
      {CText(&m->kst, 30), CText(&m->ktr, 6), CText(&m->krt, 4)}, true);
}

// ---- Reads for the persons of a page -------------------------------------------
// Each of the person's reads above, for every person of the page in one
// statement under the same name, when the page holds the person; the day
// compared is the period's end (or start), as for every row of the call.

struct Sfz {
  int16_t ant = 0, gen = 0, gvv = 0;
};
struct Utg {
  int32_t rtg = 0, vtg = 0;
};
PageRows<MasterCost> g_pageMasterCost;
PageRows<Sfz> g_pageSfz;
PageRows<Utg> g_pageUtg;
PageRows<TgbBalance> g_pageBalance;

// The first row of the person's rows of s, as a single-row read gives it.
template <typename Row>
int FirstOf(const typename PageRows<Row>::Slices& s, const std::string& pnr, Row* out) {
  const std::vector<Row>& mine = PageRows<Row>::Of(s, pnr);
  if (mine.empty()) return DB_NO_ROW;
  *out = mine.front();
  return DB_OK;
}

int MasterCostOf(const CalcState& cs, MasterCost* m) {
  if (!PageHolds(cs)) return SQL_GetZuoKst(cs.emp.pnr, cs.curVon, cs.curBis, m);
  const PersonPage& page = *cs.page;
  DbParams p;
  const size_t persons = p.size();
  p.push_back(PText(page.bis));
  p.push_back(PText(page.von));
  const PageRows<MasterCost>::Slices* rows = nullptr;
  int rc = ReadPageRows(
      &g_pageMasterCost, page, "", "SQL_GetZuoKst",
      [](const Dialect& d) {
        return "SELECT ZuoPnr, ZuoKst, ZuoKtr, ZuoKrt FROM " + d.tbl("Zta311Zuo") +
               " WHERE ZuoPnr IN (" + PersonMarkers() + ") AND " + d.date102("ZuoGvo") +
               " <= ? AND (" + d.date102("ZuoGbi") +
               " >= ? OR ZuoGbi IS NULL) ORDER BY ZuoPnr, ZuoGvo";
      },
      p, persons,
      [](DbCursor* cur, MasterCost* c, std::string* pnr) {
        return dbCursorFetch(
            cur, "SQL_Fetch_GetZuoKst",
            {CText(pnr, 8, true), CText(&c->kst, 30), CText(&c->ktr, 6), CText(&c->krt, 4)}, true);
      },
      &rows);
  return rc != DB_OK ? DB_FAIL : FirstOf(*rows, cs.emp.pnr, m);
}

int SfzOf(const CalcState& cs, int16_t* ant, int16_t* gen, int16_t* gvv) {
  if (!PageHolds(cs)) return SQL_GetSfz(cs.emp.pnr, cs.curBis, ant, gen, gvv);
  const PersonPage& page = *cs.page;
  DbParams p;
  const size_t persons = p.size();
  p.push_back(PText(page.bis));
  const PageRows<Sfz>::Slices* rows = nullptr;
  int rc = ReadPageRows(
      &g_pageSfz, page, "", "SQL_GetSfz",
      [](const Dialect& d) {
        return "SELECT SfzPnr, SfzAnt, SfzGen, SfzGvv FROM " + d.tbl("Zta332Sfz") +
               " WHERE SfzPnr IN (" + PersonMarkers() + ") AND " + d.date102("SfzDtm") +
               " = ? ORDER BY SfzPnr";
      },
      p, persons,
      [](DbCursor* cur, Sfz* z, std::string* pnr) {
        return dbCursorFetch(
            cur, "SQL_Fetch_GetSfz",
            {CText(pnr, 8, true), CShort(&z->ant), CShort(&z->gen), CShort(&z->gvv)}, true);
      },
      &rows);
  if (rc != DB_OK) return DB_FAIL;
  Sfz z;
  rc = FirstOf(*rows, cs.emp.pnr, &z);
  if (rc != DB_OK) return rc;
  *ant = z.ant;
  *gen = z.gen;
  *gvv = z.gvv;
  return DB_OK;
}

// The latest row not after the period end: of the person's rows, those on
// the latest stored date that qualifies.
int UtgOf(const CalcState& cs, int32_t* rtgMin, int32_t* vtgMin) {
  if (!PageHolds(cs)) return SQL_GetUtg(cs.emp.pnr, cs.curBis, rtgMin, vtgMin);
  const PersonPage& page = *cs.page;
  DbParams p;
  const size_t persons = p.size();
  p.push_back(PText(page.bis));
  p.push_back(PText(page.bis));
  const PageRows<Utg>::Slices* rows = nullptr;
  int rc = ReadPageRows(
      &g_pageUtg, page, "", "SQL_GetUtg",
      [](const Dialect& d) {
        return "SELECT u.UtgPnr, u.UtgRtg * 60, u.UtgVtg * 60 FROM " + d.tbl("Zta332Utg") +
               " u WHERE u.UtgPnr IN (" + PersonMarkers() + ") AND " + d.date102("u.UtgDtm") +
               " <= ? AND u.UtgDtm = (SELECT MAX(m.UtgDtm) FROM " + d.tbl("Zta332Utg") +
               " m WHERE m.UtgPnr = u.UtgPnr AND " + d.date102("m.UtgDtm") +
               " <= ?) ORDER BY u.UtgPnr";
      },
      p, persons,
      [](DbCursor* cur, Utg* u, std::string* pnr) {
        return dbCursorFetch(cur, "SQL_Fetch_GetUtg",
                             {CText(pnr, 8, true), CLong(&u->rtg), CLong(&u->vtg)}, true);
      },
      &rows);
  if (rc != DB_OK) return DB_FAIL;
  Utg u;
  rc = FirstOf(*rows, cs.emp.pnr, &u);
  if (rc != DB_OK) return rc;
  *rtgMin = u.rtg;
  *vtgMin = u.vtg;
  return DB_OK;
}

// SQL_GetTgbBalance for the persons of the page: the same choice of day
// record, made per person by the engine.
int BalanceOf(const CalcState& cs, TgbDay which, TgbBalance* b) {
  if (!PageHolds(cs)) return SQL_GetTgbBalance(cs.emp.pnr, which, cs.curVon, cs.curBis, b);
  const PersonPage& page = *cs.page;
  static const std::string cols =
      "SELECT t.TgbPnr, t.TgbSa1, t.TgbVt1, t.TgbSa2, t.TgbVt2, t.TgbSa3, t.TgbVt3, t.TgbVt5 "
      "FROM ";
  SqlBuild sql;
  DbParams p;
  const size_t persons = p.size();
  switch (which) {
    case TgbDay::LatestUpToEnd:
      sql = [](const Dialect& d) {
        return cols + d.tbl("Zta320Tgb") + " t WHERE t.TgbPnr IN (" + PersonMarkers() +
               ") AND t.TgbZtr = 1 AND t.TgbDtm = (SELECT MAX(m.TgbDtm) FROM " +
               d.tbl("Zta320Tgb") + " m WHERE m.TgbPnr = t.TgbPnr AND m.TgbZtr = 1 AND " +
               d.date102("m.TgbDtm") + " <= ?) ORDER BY t.TgbPnr";
      };
      p.push_back(PText(page.bis));
      break;
    case TgbDay::DayAfterFirstFromEnd:
      sql = [](const Dialect& d) {
        return cols + d.tbl("Zta320Tgb") + " t WHERE t.TgbPnr IN (" + PersonMarkers() +
               ") AND t.TgbZtr = 1 AND " + d.date102("t.TgbDtm") + " = " +
               d.date102(d.addDays("(SELECT MIN(f.TgbDtm) FROM " + d.tbl("Zta320Tgb") +
                                       " f WHERE f.TgbPnr = t.TgbPnr AND f.TgbZtr = 1 AND " +
                                       d.date102("f.TgbDtm") + " >= ?)",
                                   1)) +
               " ORDER BY t.TgbPnr";
      };
      p.push_back(PText(page.bis));
      break;
    case TgbDay::LatestInPeriod:
      sql = [](const Dialect& d) {
        return cols + d.tbl("Zta320Tgb") + " t WHERE t.TgbPnr IN (" + PersonMarkers() +
               ") AND t.TgbZtr = 1 AND t.TgbDtm = (SELECT MAX(m.TgbDtm) FROM " +
               d.tbl("Zta320Tgb") + " m WHERE m.TgbPnr = t.TgbPnr AND m.TgbZtr = 1 AND " +
               d.dayBetween("m.TgbDtm") + ") ORDER BY t.TgbPnr";
      };
      p.push_back(PText(page.von));
      p.push_back(PText(page.bis));
      break;
    case TgbDay::DayBeforeLastSa1InPeriod:
      sql = [](const Dialect& d) {
        return cols + d.tbl("Zta320Tgb") + " t WHERE t.TgbPnr IN (" + PersonMarkers() +
               ") AND t.TgbZtr = 1 AND " + d.date102("t.TgbDtm") + " = " +
               d.date102(d.addDays("(SELECT MAX(l.TgbDtm) FROM " + d.tbl("Zta320Tgb") +
                                       " l WHERE l.TgbPnr = t.TgbPnr AND l.TgbZtr = 1 AND " +
                                       d.dayBetween("l.TgbDtm") + " AND l.TgbSa1 <> 0)",
                                   -1)) +
               " ORDER BY t.TgbPnr";
      };
      p.push_back(PText(page.von));
      p.push_back(PText(page.bis));
      break;
  }
  const PageRows<TgbBalance>::Slices* rows = nullptr;
  int rc = ReadPageRows(
      &g_pageBalance, page, std::to_string(static_cast<int>(which)), "SQL_GetTgbBalance", sql, p,
      persons,
      [](DbCursor* cur, TgbBalance* t, std::string* pnr) {
        return dbCursorFetch(cur, "SQL_Fetch_GetTgbBalance",
                             {CText(pnr, 8, true), CLong(&t->sa1), CLong(&t->vt1), CLong(&t->sa2),
                              CLong(&t->vt2), CLong(&t->sa3), CLong(&t->vt3), CLong(&t->vt5)},
                             true);
      },
      &rows);
  return rc != DB_OK ? DB_FAIL : FirstOf(*rows, cs.emp.pnr, b);
}

// The run date (date part of the run timestamp dd.mm.yyyy hh:mi:ss) as
// yyyy.mm.dd; empty when the timestamp is not in that form.
std::string RunDate(const std::string& ts) {
  if (ts.size() < 10 || ts[2] != '.' || ts[5] != '.') return "";
  return ts.substr(6, 4) + "." + ts.substr(3, 2) + "." + ts.substr(0, 2);
}

// The minutes of a balance as Zk1Std holds them. A value beyond the 32-bit
// column is never written cut: it is logged and stops the run.
int32_t BalanceMinutes(int64_t v, const std::string& pnr, const std::string& code) {
  if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max())
    return static_cast<int32_t>(v);
  LogF("Saldo ausserhalb des Wertebereichs: Pnr: %s, Saldo: %s, Minuten: %lld", pnr.c_str(),
       code.c_str(), static_cast<long long>(v));
  AbortRun(60);
}

// Value of one balance code for the current employment row. Returns false
// when no row is to be written: the SFR sources are missing. A source
// without a row yields 0; a failed read stops the run (its error lines are
// logged by the read).
bool BalanceValue(const CalcState& cs, const std::string& code, int32_t* minutes) {
  const std::string& pnr = cs.emp.pnr;
  *minutes = 0;
  if (code == "SFR") {
    int16_t ant = 0, gen = 0, gvv = 0, anz = 0;
    if (StopOnFailure(SfzOf(cs, &ant, &gen, &gvv)) != DB_OK) return false;
    if (cs.emp.sfr.empty()) return false;
    StopOnFailure(SQL_GetSfrAnz(cs.emp.sfr, &anz));
    // 16-bit operands, formed in 64 bits so that no intermediate wraps.
    int64_t v = (static_cast<int64_t>(ant) - static_cast<int64_t>(anz) * (gen - gvv)) * 60;
    *minutes = BalanceMinutes(v, pnr, code);
    return true;
  }
  if (code == "RUL") {
    int32_t rtg = 0, vtg = 0;
    StopOnFailure(UtgOf(cs, &rtg, &vtg));
    int64_t v = rtg;
    if (StartsWith(cs.lug.lgp, "PSYBR")) v += vtg;
    *minutes = BalanceMinutes(v, pnr, code);
    return true;
  }
  TgbDay which = TgbDay::LatestUpToEnd;
  if (code == "GLT") {
    which = RunDate(cs.run->timestamp) > cs.curBis ? TgbDay::LatestInPeriod : TgbDay::DayBeforeLastSa1InPeriod;
  } else if (code == "MGFV" || code == "SLD5V") {
    which = TgbDay::DayAfterFirstFromEnd;
  }
  TgbBalance b;
  StopOnFailure(BalanceOf(cs, which, &b));
  int64_t v = 0;
  if (code == "GLT") v = static_cast<int64_t>(b.sa1) + b.vt1;
  else if (code == "MGF") v = static_cast<int64_t>(b.sa2) + b.vt2;
  else if (code == "MGFV") v = b.vt2;
  else if (code == "RZT") v = static_cast<int64_t>(b.sa3) + b.vt3;
  else if (code == "SLD5V") v = b.vt5;
  *minutes = BalanceMinutes(v, pnr, code);
  return true;
}

}  // namespace

Zk1Row MasterCostRow(const CalcState& cs, int32_t abr, const std::string& stz,
                     const std::string& zkt, const std::string& lna, double minutes) {
  Zk1Row row;
  row.abr = abr;
  row.lfn = cs.run->lfn;
  row.stz = stz;
  row.bdt = cs.bookingDate;
  row.pnr = cs.emp.pnr;
  row.zkt = zkt;
  row.lna = lna;
  row.lgr = " ";
  row.kst = cs.master.kst;
  row.ktr = cs.master.ktr;
  row.krt = cs.master.krt;
  row.std = minutes;
  row.von = cs.curVon;
  row.bis = cs.curBis;
  row.upn = cs.emp.upn;
  return row;
}

int ReadMasterCost(CalcState* cs, const char* logFormat) {
  MasterCost m;
  int rc = StopOnFailure(MasterCostOf(*cs, &m));
  cs->master = rc == DB_OK ? m : MasterCost();
  if (rc == DB_NO_ROW && logFormat != nullptr) LogF(logFormat, cs->emp.pnr.c_str());
  return rc;
}

void WriteBalanceRows(CalcState* cs) {
  ReadMasterCost(cs, "Keine Stammkostenstelle für PNR %s");

  // The interface number is read afresh for the circle of the row; when the
  // circle has none the number of the header in force stays.
  std::string lug = cs->lug.lug, fir, akr;
  int16_t mon = 0;
  if (SQL_GetLugMonFir(cs->circle, &lug, &mon, &fir, &akr) == DB_FAIL) {
    dbLogError("SQL_GetLugMonFir");
    AbortRun(60);
  }

  for (const char* code : kBalanceCodes) {
    BalanceLine line;
    if (StopOnFailure(SQL_GetBalanceLine(lug, code, cs->curVon, cs->curBis, &line)) != DB_OK)
      continue;
    int32_t minutes = 0;
    if (!BalanceValue(*cs, code, &minutes)) continue;

    Zk1Row row = MasterCostRow(*cs, cs->billingNum, line.stz, line.ztk, line.lna, minutes);
    cs->dataWritten = true;
    // A duplicate is the same balance written for an earlier employment
    // row of the person: it is not added.
    InsertOrKeepZk1(row, &cs->acc->loga2, "Insert 331Zk1_Status %d");
  }
}
