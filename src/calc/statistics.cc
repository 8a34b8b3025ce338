// Person statistics of an employment row, the interruption count with its
// kind-112 transfer record, and the person's summary row.
//
// Reads ZTAZENTRAL.Zta133Bak (calendar), Zta320Tgb (day and monthly
// records), Zta331Zkb with Zta171Lu1 and O1001AbrKreis (bookings of the
// interface's kinds), Zta329Ztg with Zta140Azv (working-time model days) and
// Zta327Tag (presence flags); writes Zta331Zk1 (or Zta331Zk3 in the retro
// form) for the interruptions and Zta331Zk2 for the summary.
#include "calc/statistics.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "calc/balance_rows.h"
#include "calc/day_counts.h"
#include "calc/person_page.h"
#include "db/db.h"
#include "tables/work_tables.h"
#include "tables/billing.h"
#include "base/run_log.h"

namespace {

DbCursor g_curZtg;
DbCursor g_curUnbDays;
DbCursor g_curUnbDaysBack;

bool IsPsybr(const CalcState& cs) { return cs.lug.lgp.compare(0, 5, "PSYBR") == 0; }

// Employment range of the row within the current period.
void EmploymentRange(const CalcState& cs, std::string* from, std::string* to) {
  *from = cs.emp.gvo > cs.curVon ? cs.emp.gvo : cs.curVon;
  *to = !cs.emp.gbi.empty() && cs.emp.gbi < cs.curBis ? cs.emp.gbi : cs.curBis;
}

// Day value of a booking that counts: minutes above 0, or 0 minutes on a
// line that counts such days.
const char* kBookedDay = "(k.ZkbStd > 0 OR (k.ZkbStd = 0 AND l.Lu1Art = 1))";

// Days of the system calendar from..to: read once per range, as every
// read of the calendar.
int SQL_CountCalDays(const std::string& from, const std::string& to, int32_t* days) {
  return dbSelectOneCached(
      "SQL_CountCalDays",
      [](const Dialect& d) {
        return "SELECT COUNT(*) FROM " + d.central("Zta133Bak") + " WHERE " +
               d.dayBetween("BakDtm");
      },
      {PText(from), PText(to)}, {CLong(days)}, true);
}

int SQL_GetTgbSolSum(const std::string& pnr, const std::string& from, const std::string& to,
                     int32_t* count, int32_t* sum) {
  return dbSelectOne(
      "SQL_GetTgbSolSum",
      [](const Dialect& d) {
        return "SELECT COUNT(TgbSol), SUM(TgbSol) FROM " + d.tbl("Zta320Tgb") +
               " WHERE TgbPnr = ? AND TgbZtr = 1 AND TgbSol > 0 AND " + d.dayBetween("TgbDtm");
      },
      {PText(pnr), PText(from), PText(to)}, {CLong(count), CLong(sum)}, true);
}

int SQL_GetTgbMax(const std::string& pnr, const std::string& day, double* max) {
  return dbSelectOne(
      "SQL_GetTgbMax",
      [](const Dialect& d) {
        return "SELECT TgbMax FROM " + d.tbl("Zta320Tgb") + " WHERE TgbPnr = ? AND TgbZtr = 3 AND " +
               d.date102("TgbDtm") + " = ?";
      },
      {PText(pnr), PText(day)}, {CDouble(max)}, true);
}

// The person's bookings of the range on accounts of the interface's lines
// of kinds 4, 103 and 104, in one pass: the days booked on kind 103 and on
// kind 104 (distinct days, see kBookedDay) and the minutes on kinds 4 and
// 104 (a booking counts once per line that maps its account).
struct BookedKinds {
  double days103 = 0;
  double days104 = 0;
  double kind4Min = 0;
};

int SQL_GetBookedKinds(const std::string& pnr, const std::string& from, const std::string& to,
                       const std::string& circle, BookedKinds* k) {
  return dbSelectOne(
      "SQL_GetBookedKinds",
      [](const Dialect& d) {
        const std::string booked = kBookedDay;
        return "SELECT COUNT(DISTINCT CASE WHEN l.Lu1Sts = 103 AND " + booked +
               " THEN k.ZkbDtm END), COUNT(DISTINCT CASE WHEN l.Lu1Sts = 104 AND " + booked +
               " THEN k.ZkbDtm END), SUM(CASE WHEN l.Lu1Sts IN (4, 104) THEN k.ZkbStd ELSE 0 "
               "END) FROM " +
               d.tbl("O1001AbrKreis") + " a, " + d.tbl("Zta171Lu1") + " l, " +
               d.tbl("Zta331Zkb") +
               " k WHERE a.AkrNum = ? AND a.AkrLug = l.Lu1Num AND l.Lu1Sts IN (4, 103, 104) AND "
               "k.ZkbZkt = l.Lu1Ztk AND k.ZkbPnr = ? AND k.ZkbZtr = 1 AND " +
               d.dayBetween("k.ZkbDtm");
      },
      {PText(circle), PText(pnr), PText(from), PText(to)},
      {CDouble(&k->days103), CDouble(&k->days104), CDouble(&k->kind4Min)}, true);
}

// Model days with target time whose target equals that of the model row
// valid on the day.
int SQL_Open_CurZtg(const std::string& pnr, const std::string& from, const std::string& to) {
  return dbCursorOpen(
      &g_curZtg, "SQL_Open_CurZtg",
      [](const Dialect& d) {
        return "SELECT DISTINCT " + d.date102("z.ZtgVon") + ", z.ZtgVon, a.AzvSol FROM " +
               d.tbl("Zta329Ztg") + " z, " + d.tbl("Zta140Azv") +
               " a WHERE z.ZtgPnr = ? AND z.ZtgAzt = a.AzvNum AND " + d.dayBetween("z.ZtgVon") +
               " AND a.AzvSol > 0 AND a.AzvSol IN (SELECT v.AzvSol FROM " +
               d.tbl("Zta140Azv") + " v WHERE v.AzvNum = z.ZtgAzt AND " + d.date102("v.AzvGvo") +
               " <= " + d.date102("z.ZtgVon") + " AND (" + d.date102("v.AzvGbi") +
               " >= " + d.date102("z.ZtgVon") + " OR v.AzvGbi IS NULL)) ORDER BY z.ZtgVon";
      },
      {PText(pnr), PText(from), PText(to)}, true);
}

int SQL_Fetch_CurZtg(std::string* day, int32_t* sol) {
  std::string raw;
  return dbCursorFetch(&g_curZtg, "SQL_Fetch_CurZtg",
                       {CText(day, 10), CText(&raw, 30), CLong(sol)}, true);
}

int SQL_Close_CurZtg() { return dbCursorClose(&g_curZtg); }

// The three day tests below answer yes or no; a failed read stops the run.
bool SQL_HasSolDay(const std::string& pnr, const std::string& day) {
  int32_t sol = 0;
  return StopOnFailure(dbSelectOne(
             "SQL_HasSolDay",
             [](const Dialect& d) {
               return "SELECT TgbSol FROM " + d.tbl("Zta320Tgb") +
                      " WHERE TgbPnr = ? AND TgbZtr = 1 AND TgbSol > 0 AND " +
                      d.date102("TgbDtm") + " = ?";
             },
             {PText(pnr), PText(day)}, {CLong(&sol)}, true)) == DB_OK;
}

bool SQL_HasTagPresence(const std::string& pnr, const std::string& day) {
  std::string found;
  return StopOnFailure(dbSelectOne(
             "SQL_HasTagPresence",
             [](const Dialect& d) {
               return "SELECT TagPnr FROM " + d.tbl("Zta327Tag") + " WHERE TagPnr = ? AND " +
                      d.date102("TagVon") + " = ? AND (TagOne = 1 OR TagKom = 1 OR TagGeh = 1)";
             },
             {PText(pnr), PText(day)}, {CText(&found, 8)}, true)) == DB_OK;
}

bool SQL_HasBooking103(const std::string& pnr, const std::string& day,
                       const std::string& circle) {
  std::string found;
  return StopOnFailure(dbSelectOne(
             "SQL_HasBooking103",
             [](const Dialect& d) {
               return "SELECT k.ZkbPnr FROM " + d.tbl("Zta331Zkb") + " k, " +
                      d.tbl("Zta171Lu1") + " l, " + d.tbl("O1001AbrKreis") +
                      " a WHERE k.ZkbPnr = ? AND k.ZkbZtr = 1 AND " + d.date102("k.ZkbDtm") +
                      " = ? AND " + kBookedDay +
                      " AND k.ZkbZkt = l.Lu1Ztk AND l.Lu1Sts = 103 AND l.Lu1Num = a.AkrLug "
                      "AND a.AkrNum = ?";
             },
             {PText(pnr), PText(day), PText(circle)}, {CText(&found, 8)}, true)) == DB_OK;
}

// Days of the person whose target time is covered by unpaid time.
const char* kUnbDay = "TgbZtr = 1 AND TgbSol <> 0 AND TgbSol <= TgbUnb";

int SQL_Open_CurUnbDays(const std::string& pnr, const std::string& von, const std::string& bis) {
  return dbCursorOpen(
      &g_curUnbDays, "SQL_Open_CurUnbDays",
      [](const Dialect& d) {
        return "SELECT DISTINCT " + d.date102("TgbDtm") + ", TgbDtm FROM " + d.tbl("Zta320Tgb") +
               " WHERE TgbPnr = ? AND " + d.dayBetween("TgbDtm") + " AND " +
               kUnbDay + " ORDER BY TgbDtm";
      },
      {PText(pnr), PText(von), PText(bis)}, true);
}

// The same days in the calendar month before day, newest first.
int SQL_Open_CurUnbDaysBack(const std::string& pnr, const std::string& day) {
  return dbCursorOpen(
      &g_curUnbDaysBack, "SQL_Open_CurUnbDaysBack",
      [](const Dialect& d) {
        return "SELECT DISTINCT " + d.date102("TgbDtm") + ", TgbDtm FROM " + d.tbl("Zta320Tgb") +
               " WHERE TgbPnr = ? AND " + d.date102("TgbDtm") + " < ? AND " +
               d.date102("TgbDtm") + " > " + d.date102(d.addMonths(d.toDate("?"), -1)) +
               " AND " + kUnbDay + " ORDER BY TgbDtm DESC";
      },
      {PText(pnr), PText(day), PText(day)}, true);
}

int FetchDay(DbCursor* cur, const char* op, std::string* day) {
  return dbCursorFetch(cur, op, {CText(day, 10)}, true);
}

// b - a in days, by the server.
int SQL_GetDayDiff(const std::string& a, const std::string& b, int32_t* diff) {
  return dbSelectOne(
      "SQL_GetDayDiff",
      [](const Dialect& d) { return "SELECT " + d.dayDiff(d.toDate("?"), d.toDate("?")); },
      {PText(a), PText(b)}, {CLong(diff)}, true);
}

// Days with target time strictly between a and b; a failed read stops the
// run.
int32_t SQL_CountSolDays(const std::string& pnr, const std::string& a, const std::string& b) {
  int32_t n = 0;
  StopOnFailure(dbSelectOne(
      "SQL_CountSolDays",
      [](const Dialect& d) {
        return "SELECT COUNT(*) FROM " + d.tbl("Zta320Tgb") +
               " WHERE TgbPnr = ? AND TgbSol > 0 AND TgbZtr = 1 AND " + d.date102("TgbDtm") +
               " > ? AND " + d.date102("TgbDtm") + " < ?";
      },
      {PText(pnr), PText(a), PText(b)}, {CLong(&n)}, true));
  return n;
}

// Continues the run of the period's first qualifying day d backwards into
// the month before. A run that reaches more than five days there was
// already counted by the earlier period, so it is taken back here.
void LookBack(const std::string& pnr, const std::string& d, int32_t* run, int32_t* count) {
  std::string later = d, p;
  SQL_Open_CurUnbDaysBack(pnr, d);
  int rc;
  while ((rc = FetchDay(&g_curUnbDaysBack, "SQL_Fetch_CurUnbDaysBack", &p)) == DB_OK) {
    int32_t diff2 = 0;
    StopOnFailure(SQL_GetDayDiff(p, later, &diff2));
    int32_t n = 0;
    if (diff2 != 1 && (n = SQL_CountSolDays(pnr, p, later)) > 0) {
      LogF("--- %ld SollTage zwischen %s und %s", static_cast<long>(n), later.c_str(), p.c_str());
      break;
    }
    *run += 1;
    if (*run > 5) {
      *count -= 1;
      break;
    }
    later = p;
  }
  dbCursorClose(&g_curUnbDaysBack);
  if (rc == DB_FAIL) AbortRun(60);
}

// ---- Reads for the persons of a page -------------------------------------------

struct MonthMax {
  double max = 0;
};
struct Kinds {
  BookedKinds kinds;
};
PageRows<MonthMax> g_pageMonthMax;
PageRows<Kinds> g_pageKinds;

// Count and sum of the target minutes above 0 of the person's day records
// from..to, as SQL_GetTgbSolSum: out of the page's day records when the
// page holds the person and the range lies in the period (and the sum
// fits where the statement's would).
int TargetSum(const CalcState& cs, const std::string& from, const std::string& to, int32_t* count,
              int32_t* sum) {
  const std::vector<DayTarget>* days = nullptr;
  int rc = PageHolds(cs) && from >= cs.page->von && to <= cs.page->bis ? PageDayTargets(cs, &days)
                                                                       : DB_NO_ROW;
  if (rc == DB_FAIL) return rc;
  if (rc == DB_OK) {
    int64_t n = 0, total = 0;
    for (const DayTarget& t : *days)
      if (t.sol > 0 && t.day >= from && t.day <= to) {
        n++;
        total += t.sol;
      }
    if (total <= std::numeric_limits<int32_t>::max()) {
      *count = static_cast<int32_t>(n);
      *sum = static_cast<int32_t>(total);
      return DB_OK;
    }
  }
  return SQL_GetTgbSolSum(cs.emp.pnr, from, to, count, sum);
}

// SQL_GetTgbMax of the period start for the person of cs.
int MonthlyMaximum(const CalcState& cs, double* max) {
  if (!PageHolds(cs)) return SQL_GetTgbMax(cs.emp.pnr, cs.curVon, max);
  const PersonPage& page = *cs.page;
  DbParams p;
  const size_t persons = p.size();
  p.push_back(PText(page.von));
  const PageRows<MonthMax>::Slices* rows = nullptr;
  int rc = ReadPageRows(
      &g_pageMonthMax, page, "", "SQL_GetTgbMax",
      [](const Dialect& d) {
        return "SELECT TgbPnr, TgbMax FROM " + d.tbl("Zta320Tgb") + " WHERE TgbPnr IN (" +
               PersonMarkers() + ") AND TgbZtr = 3 AND " + d.date102("TgbDtm") +
               " = ? ORDER BY TgbPnr";
      },
      p, persons,
      [](DbCursor* cur, MonthMax* m, std::string* pnr) {
        return dbCursorFetch(cur, "SQL_Fetch_GetTgbMax", {CText(pnr, 8, true), CDouble(&m->max)},
                             true);
      },
      &rows);
  if (rc != DB_OK) return DB_FAIL;
  const std::vector<MonthMax>& mine = PageRows<MonthMax>::Of(*rows, cs.emp.pnr);
  if (mine.empty()) return DB_NO_ROW;
  *max = mine.front().max;
  return DB_OK;
}

// SQL_GetBookedKinds for the person of cs: for the whole page when the
// range is the period and the row is computed for the call's circle.
int BookedKindsOf(const CalcState& cs, const std::string& from, const std::string& to,
                  BookedKinds* k) {
  if (!PageServes(cs) || from != cs.page->von || to != cs.page->bis)
    return SQL_GetBookedKinds(cs.emp.pnr, from, to, cs.circle, k);
  const PersonPage& page = *cs.page;
  DbParams p = {PText(page.circle)};
  const size_t persons = p.size();
  p.push_back(PText(page.von));
  p.push_back(PText(page.bis));
  const PageRows<Kinds>::Slices* rows = nullptr;
  int rc = ReadPageRows(
      &g_pageKinds, page, "", "SQL_GetBookedKinds",
      [](const Dialect& d) {
        const std::string booked = kBookedDay;
        return "SELECT k.ZkbPnr, COUNT(DISTINCT CASE WHEN l.Lu1Sts = 103 AND " + booked +
               " THEN k.ZkbDtm END), COUNT(DISTINCT CASE WHEN l.Lu1Sts = 104 AND " + booked +
               " THEN k.ZkbDtm END), SUM(CASE WHEN l.Lu1Sts IN (4, 104) THEN k.ZkbStd ELSE 0 "
               "END) FROM " +
               d.tbl("O1001AbrKreis") + " a, " + d.tbl("Zta171Lu1") + " l, " + d.tbl("Zta331Zkb") +
               " k WHERE a.AkrNum = ? AND a.AkrLug = l.Lu1Num AND l.Lu1Sts IN (4, 103, 104) AND "
               "k.ZkbZkt = l.Lu1Ztk AND k.ZkbPnr IN (" +
               PersonMarkers() + ") AND k.ZkbZtr = 1 AND " + d.dayBetween("k.ZkbDtm") +
               " GROUP BY k.ZkbPnr";
      },
      p, persons,
      [](DbCursor* cur, Kinds* k, std::string* pnr) {
        return dbCursorFetch(cur, "SQL_Fetch_GetBookedKinds",
                             {CText(pnr, 8, true), CDouble(&k->kinds.days103),
                              CDouble(&k->kinds.days104), CDouble(&k->kinds.kind4Min)},
                             true);
      },
      &rows);
  if (rc != DB_OK) return DB_FAIL;
  // A person without such bookings has no group: the person's own read
  // gives its one row of zeros.
  const std::vector<Kinds>& mine = PageRows<Kinds>::Of(*rows, cs.emp.pnr);
  *k = mine.empty() ? BookedKinds() : mine.front().kinds;
  return DB_OK;
}

// SQL_HasSolDay for the person of cs.
bool HasSolDay(const CalcState& cs, const std::string& day) {
  const std::vector<DayTarget>* days = nullptr;
  int rc = PageHolds(cs) && day >= cs.page->von && day <= cs.page->bis
               ? StopOnFailure(PageDayTargets(cs, &days))
               : DB_NO_ROW;
  if (rc != DB_OK) return SQL_HasSolDay(cs.emp.pnr, day);
  for (const DayTarget& t : *days)
    if (t.day == day && t.sol > 0) return true;
  return false;
}

// SQL_CountSolDays for the person of cs: from the page's day records when
// every day strictly between a and b lies in the period.
int32_t SolDaysBetween(const CalcState& cs, const std::string& a, const std::string& b) {
  const std::vector<DayTarget>* days = nullptr;
  int rc = PageHolds(cs) && (a >= b || (a >= cs.page->von && b <= cs.page->bis))
               ? StopOnFailure(PageDayTargets(cs, &days))
               : DB_NO_ROW;
  if (rc != DB_OK) return SQL_CountSolDays(cs.emp.pnr, a, b);
  int32_t n = 0;
  for (const DayTarget& t : *days)
    if (t.sol > 0 && t.day > a && t.day < b) n++;
  return n;
}

// SQL_GetDayDiff (b - a) for two days of the person of cs: from the
// server's numbers of the days when the page's day records hold both.
int DayDiff(const CalcState& cs, const std::string& a, const std::string& b, int32_t* diff) {
  const std::vector<DayTarget>* days = nullptr;
  const DayTarget* first = nullptr;
  const DayTarget* second = nullptr;
  if (PageHolds(cs) && StopOnFailure(PageDayTargets(cs, &days)) == DB_OK)
    for (const DayTarget& t : *days) {
      if (first == nullptr && t.day == a) first = &t;
      if (second == nullptr && t.day == b) second = &t;
    }
  if (first == nullptr || second == nullptr) return SQL_GetDayDiff(a, b, diff);
  *diff = second->number - first->number;
  return DB_OK;
}

// The days of SQL_Open_CurUnbDays (the period's) for the person of cs, in
// their order: from the page's day records, else the person's cursor.
class UnpaidDays {
 public:
  explicit UnpaidDays(const CalcState& cs) {
    const std::vector<DayTarget>* days = nullptr;
    int rc = PageDayTargets(cs, &days);
    paged_ = rc != DB_NO_ROW;
    if (!paged_) {
      SQL_Open_CurUnbDays(cs.emp.pnr, cs.curVon, cs.curBis);
      return;
    }
    read_ = rc;
    if (rc != DB_OK) return;
    // Distinct by the stored day, which orders them.
    for (const DayTarget& t : *days)
      if (t.sol != 0 && t.sol <= t.unb && (days_.empty() || stored_ != t.stored)) {
        days_.push_back(t.day);
        stored_ = t.stored;
      }
  }
  ~UnpaidDays() {
    if (!paged_) dbCursorClose(&g_curUnbDays);
  }
  // 0 with the next day, 100 at the end, -1.
  int Next(std::string* day) {
    if (!paged_) return FetchDay(&g_curUnbDays, "SQL_Fetch_CurUnbDays", day);
    if (read_ != DB_OK) return read_;
    if (next_ >= days_.size()) return DB_NO_ROW;
    *day = days_[next_++];
    return DB_OK;
  }

 private:
  bool paged_ = false;
  int read_ = DB_OK;
  std::vector<std::string> days_;
  std::string stored_;
  size_t next_ = 0;
};

// Model days with target time of the person of cs from..to (as
// SQL_Open_CurZtg), in their order: for the whole page when the range lies
// in the period, else the person's cursor.
struct ModelDay {
  std::string day;
  int32_t sol = 0;
};
PageRows<ModelDay> g_pageModelDays;
PageRows<std::string> g_pagePresenceFlags;
PageRows<std::string> g_pageDays103;

class ModelDays {
 public:
  ModelDays(const CalcState& cs, const std::string& from, const std::string& to)
      : paged_(PageHolds(cs) && from >= cs.page->von && to <= cs.page->bis) {
    if (!paged_) {
      SQL_Open_CurZtg(cs.emp.pnr, from, to);
      return;
    }
    const PersonPage& page = *cs.page;
    DbParams p;
    const size_t persons = p.size();
    p.push_back(PText(page.von));
    p.push_back(PText(page.bis));
    const PageRows<ModelDay>::Slices* rows = nullptr;
    read_ = ReadPageRows(
        &g_pageModelDays, page, "", "SQL_Open_CurZtg",
        [](const Dialect& d) {
          return "SELECT DISTINCT z.ZtgPnr, " + d.date102("z.ZtgVon") +
                 ", z.ZtgVon, a.AzvSol FROM " + d.tbl("Zta329Ztg") + " z, " + d.tbl("Zta140Azv") +
                 " a WHERE z.ZtgPnr IN (" + PersonMarkers() + ") AND z.ZtgAzt = a.AzvNum AND " +
                 d.dayBetween("z.ZtgVon") +
                 " AND a.AzvSol > 0 AND a.AzvSol IN (SELECT v.AzvSol FROM " + d.tbl("Zta140Azv") +
                 " v WHERE v.AzvNum = z.ZtgAzt AND " + d.date102("v.AzvGvo") +
                 " <= " + d.date102("z.ZtgVon") + " AND (" + d.date102("v.AzvGbi") +
                 " >= " + d.date102("z.ZtgVon") +
                 " OR v.AzvGbi IS NULL)) ORDER BY z.ZtgPnr, z.ZtgVon";
        },
        p, persons,
        [](DbCursor* cur, ModelDay* m, std::string* pnr) {
          std::string raw;
          return dbCursorFetch(
              cur, "SQL_Fetch_CurZtg",
              {CText(pnr, 8, true), CText(&m->day, 10), CText(&raw, 30), CLong(&m->sol)}, true);
        },
        &rows);
    if (read_ != DB_OK) return;
    for (const ModelDay& m : PageRows<ModelDay>::Of(*rows, cs.emp.pnr))
      if (m.day >= from && m.day <= to) days_.push_back(m);
  }
  ~ModelDays() {
    if (!paged_) SQL_Close_CurZtg();
  }
  // As SQL_Fetch_CurZtg: 0, 100, -1.
  int Next(std::string* day, int32_t* sol) {
    if (!paged_) return SQL_Fetch_CurZtg(day, sol);
    if (read_ != DB_OK) return read_;
    if (next_ >= days_.size()) return DB_NO_ROW;
    *day = days_[next_].day;
    *sol = days_[next_].sol;
    next_++;
    return DB_OK;
  }

 private:
  bool paged_;
  int read_ = DB_OK;
  std::vector<ModelDay> days_;
  size_t next_ = 0;
};

// Whether day is one of the person's days of a page read of days; a failed
// read stops the run.
bool OnePageDay(const PageRows<std::string>::Slices* rows, int rc, const std::string& pnr,
                const std::string& day) {
  if (StopOnFailure(rc) != DB_OK) return false;
  for (const std::string& d : PageRows<std::string>::Of(*rows, pnr))
    if (d == day) return true;
  return false;
}

// SQL_HasTagPresence for the person of cs.
bool HasTagPresence(const CalcState& cs, const std::string& day) {
  if (!PageHolds(cs) || day < cs.page->von || day > cs.page->bis)
    return SQL_HasTagPresence(cs.emp.pnr, day);
  const PersonPage& page = *cs.page;
  DbParams p;
  const size_t persons = p.size();
  p.push_back(PText(page.von));
  p.push_back(PText(page.bis));
  const PageRows<std::string>::Slices* rows = nullptr;
  int rc = ReadPageRows(
      &g_pagePresenceFlags, page, "", "SQL_HasTagPresence",
      [](const Dialect& d) {
        return "SELECT DISTINCT TagPnr, " + d.date102("TagVon") + " FROM " + d.tbl("Zta327Tag") +
               " WHERE TagPnr IN (" + PersonMarkers() + ") AND " + d.dayBetween("TagVon") +
               " AND (TagOne = 1 OR TagKom = 1 OR TagGeh = 1)";
      },
      p, persons,
      [](DbCursor* cur, std::string* d, std::string* pnr) {
        return dbCursorFetch(cur, "SQL_Fetch_HasTagPresence", {CText(pnr, 8, true), CText(d, 10)},
                             true);
      },
      &rows);
  return OnePageDay(rows, rc, cs.emp.pnr, day);
}

// SQL_HasBooking103 for the person of cs and the call's circle.
bool HasBooking103(const CalcState& cs, const std::string& day) {
  if (!PageServes(cs) || day < cs.page->von || day > cs.page->bis)
    return SQL_HasBooking103(cs.emp.pnr, day, cs.circle);
  const PersonPage& page = *cs.page;
  DbParams p;
  const size_t persons = p.size();
  p.push_back(PText(page.von));
  p.push_back(PText(page.bis));
  p.push_back(PText(page.circle));
  const PageRows<std::string>::Slices* rows = nullptr;
  int rc = ReadPageRows(
      &g_pageDays103, page, "", "SQL_HasBooking103",
      [](const Dialect& d) {
        return "SELECT DISTINCT k.ZkbPnr, " + d.date102("k.ZkbDtm") + " FROM " +
               d.tbl("Zta331Zkb") + " k, " + d.tbl("Zta171Lu1") + " l, " + d.tbl("O1001AbrKreis") +
               " a WHERE k.ZkbPnr IN (" + PersonMarkers() + ") AND k.ZkbZtr = 1 AND " +
               d.dayBetween("k.ZkbDtm") + " AND " + kBookedDay +
               " AND k.ZkbZkt = l.Lu1Ztk AND l.Lu1Sts = 103 AND l.Lu1Num = a.AkrLug "
               "AND a.AkrNum = ?";
      },
      p, persons,
      [](DbCursor* cur, std::string* d, std::string* pnr) {
        return dbCursorFetch(cur, "SQL_Fetch_HasBooking103", {CText(pnr, 8, true), CText(d, 10)},
                             true);
      },
      &rows);
  return OnePageDay(rows, rc, cs.emp.pnr, day);
}

double Round2(double v) {
  char buf[64];
  snprintf(buf, sizeof buf, "%.2f", v);
  return strtod(buf, nullptr);
}

}  // namespace

void CalcStatisticsBeforeBalance(CalcState* cs) {
  cs->stats = PersonStats();
  cs->acc->serviceTenths = 0;
  std::string from, to;
  EmploymentRange(*cs, &from, &to);

  if (from != cs->curVon || to != cs->curBis) {
    int32_t days = 0;
    if (StopOnFailure(SQL_CountCalDays(from, to, &days)) == DB_OK) cs->stats.calDays = days;
  }
  // One person is paid at most 30 calendar days, however many employment
  // rows share the period. The retro form caps alike: its sum over the
  // person's rows is compared with the summary row the billing stored.
  cs->acc->personCalDays += cs->stats.calDays;
  if (cs->acc->personCalDays > 30) {
    cs->stats.calDays -= cs->acc->personCalDays - 30;
    cs->acc->personCalDays = 30;
  }

  int32_t count = 0, sum = 0;
  if (StopOnFailure(TargetSum(*cs, from, to, &count, &sum)) == DB_OK) {
    cs->stats.targetDays = count;
    cs->stats.targetMin = sum;
  }
  if (!IsPsybr(*cs)) StopOnFailure(MonthlyMaximum(*cs, &cs->stats.monthMax));
}

void CalcStatisticsAfterBalance(CalcState* cs) {
  std::string from, to;
  EmploymentRange(*cs, &from, &to);

  cs->stats.presence = CountPresenceDays(*cs, from, to);
  BookedKinds booked;
  StopOnFailure(BookedKindsOf(*cs, from, to, &booked));
  cs->stats.days103 = booked.days103;

  if (IsPsybr(*cs)) {
    // Working-time model days: a day with a booked target counts as a
    // target day once more with the model's target; a day with presence
    // but neither target nor kind-103 booking still counts as a 103 day.
    ModelDays model(*cs, from, to);
    std::string day;
    int32_t sol = 0;
    int rc;
    while ((rc = model.Next(&day, &sol)) == DB_OK) {
      if (HasSolDay(*cs, day)) {
        cs->stats.days103 += 1;
        cs->stats.targetDays += 1;
        cs->stats.targetMin += sol;
      } else if (HasTagPresence(*cs, day) && !HasBooking103(*cs, day)) {
        cs->stats.days103 += 1;
      }
    }
    if (rc != DB_NO_ROW) {
      LogF("SQL-Error bei Ermittlung Solltage: %d", rc);
      if (rc == DB_FAIL) AbortRun(60);
    }
  }

  cs->stats.days104 = booked.days104;
  cs->stats.kind4Min = booked.kind4Min;
}

void CountInterruptions(CalcState* cs) {
  const std::string& pnr = cs->emp.pnr;
  bool january = cs->curVon.size() >= 7 && cs->curVon.compare(5, 2, "01") == 0;
  std::string previous = "9999.01.01", d;
  int32_t run = 0, count = 0;

  UnpaidDays days(*cs);
  int rc;
  while ((rc = days.Next(&d)) == DB_OK) {
    int32_t diff = 0;
    StopOnFailure(DayDiff(*cs, previous, d, &diff));
    run += 1;
    int32_t n = 0;
    if (diff < 0 && !january) {
      LookBack(pnr, d, &run, &count);
    } else if (diff != 1 && (n = SolDaysBetween(*cs, previous, d)) > 0) {
      // A gap with target days ends the run; the day after the gap is
      // already in it, so four days before the gap make an interruption.
      LogF("--- %ld SollTage zwischen %s und %s", static_cast<long>(n), previous.c_str(),
           d.c_str());
      if (run > 4) count += 1;
      run = 1;
    }
    previous = d;
  }
  if (rc == DB_FAIL) AbortRun(60);
  if (run > 4) count += 1;
  if (count <= 0) return;

  LogF("--- Unterbrechungen: %d", count);
  cs->dataWritten = true;
  // The interruption line's wage type is the row's time account too.
  Zk1Row row = MasterCostRow(*cs, cs->retro ? cs->periodNum : cs->billingNum, cs->intr.stz,
                             cs->intr.lna, cs->intr.lna, count);
  row.sts = 112;
  row.rre = cs->intr.rre;
  // One interruption row per person and period: a duplicate is that row.
  if (cs->retro) InsertOrKeepZk3(cs->run->timestamp, row, "   Insert/Update Fehler %d");
  else InsertOrKeepZk1(row, &cs->acc->loga2, "   Insert/Update Fehler %d");
}

Zk2Values SummaryValues(const CalcState& cs) {
  const double perHour = 0.016666666666666666;
  const PersonStats& s = cs.stats;
  Zk2Values v;
  v.stt = Round2(s.calDays);
  v.svt = Round2(s.calDays - cs.acc->serviceTenths * 0.1);
  v.slt = Round2(s.targetDays);
  v.ant = Round2(s.presence);
  v.sln = Round2(s.targetMin * perHour);
  v.uns = Round2(s.kind4Min * perHour);
  v.zes = Round2(s.monthMax * perHour);
  v.bzt = Round2(s.days103);
  v.unt = Round2(s.days104);
  return v;
}

void WriteSummaryRow(CalcState* cs) {
  WriteZk2(cs->billingNum, cs->emp.pnr, cs->curVon, SummaryValues(*cs), 0,
           "Insert Zta331Zk2-Status: %d, Pnrnr: %s");
}
