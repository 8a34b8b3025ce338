// Check days and presence days in tenths of a day, and the day lookups
// they share with the runs of days.
//
// Reads Zta327Tag (day records), Zta320Tgb (target time), Zta131Fcd (day
// codes), Zta331Zkb (bookings), Zta171Lu1 and O1001AbrKreis (the circle's
// interface lines). Writes nothing.
//
// Every lookup logs its own failure; a failed lookup stops the run (60),
// since counting it as "no match" would change the counted days.
#include "calc/day_counts.h"

#include <utility>
#include <vector>

#include "db/db.h"
#include "tables/billing.h"

namespace {

DbCursor g_curTagDays;
DbCursor g_curPresenceDays;
DbCursor g_curTagMonth;

// The day records with a code of one person and month (see SQL_GetTag).
struct TagMonth {
  long generation = -1;
  std::string pnr, month;  // month as yyyy.mm
  std::vector<std::pair<std::string, DayRecord>> days;  // day, codes; TagVon order
};
TagMonth g_tagMonth;

const int32_t kFullDay = 10;
const int32_t kHalfDay = 5;
// Target time assumed for a day whose target time is not looked at.
const int32_t kDefaultTarget = 480;
const int16_t kPresenceKind = 102;

// Accounts of the circle's interface lines: joins Zta331Zkb to Zta171Lu1 and
// O1001AbrKreis; the circle is the one marker.
std::string BookedOnCircleLines(const Dialect& d) {
  return d.tbl("Zta331Zkb") + " JOIN " + d.tbl("Zta171Lu1") + " ON ZkbZkt = Lu1Ztk JOIN " +
         d.tbl("O1001AbrKreis") + " ON Lu1Num = AkrLug AND AkrNum = ?";
}

// A half-day code counts for the account when it books on it, or for a
// presence line whenever its account can be read.
bool CodeMatches(const std::string& code, const std::string& zkt, int16_t lu1Sts) {
  if (code.empty()) return false;
  std::string fcdZkt;
  if (StopOnFailure(SQL_GetFcdZkt(code, &fcdZkt)) != DB_OK) return false;
  return lu1Sts == kPresenceKind || fcdZkt == zkt;
}

bool IsAbsenceCode(const std::string& circle, const std::string& code) {
  return !code.empty() && StopOnFailure(SQL_GetAbsenceAccount(circle, code)) == DB_OK;
}

}  // namespace

int SQL_GetTag(const std::string& pnr, const std::string& day, DayRecord* rec) {
  // The runs of days and the presence days ask for many days of one person
  // and month: the month's day records with a code are read at once and
  // kept until another person or month is asked for (or kept reads are
  // forgotten). Of several records of a day the earliest counts (TagVon).
  if (day.size() < 10) return DB_NO_ROW;
  const std::string month = day.substr(0, 7);
  if (g_tagMonth.generation != dbReadGeneration() || g_tagMonth.pnr != pnr ||
      g_tagMonth.month != month) {
    g_tagMonth = TagMonth();
    int rc = dbCursorOpen(
        &g_curTagMonth, "SQL_GetTag",
        [](const Dialect& d) {
          return "SELECT " + d.date102("TagTag") + ", TagTgb, TagHtv, TagHtn FROM " +
                 d.tbl("Zta327Tag") + " WHERE TagPnr = ? AND " + d.dayBetween("TagTag") +
                 " AND (TagTgb IS NOT NULL OR TagHtv IS NOT NULL OR "
                 "TagHtn IS NOT NULL) ORDER BY TagVon";
        },
        {PText(pnr), PText(month + ".01"), PText(month + ".31")}, true);
    if (rc != DB_OK) return DB_FAIL;
    std::string tag;
    DayRecord r;
    while ((rc = dbCursorFetch(&g_curTagMonth, "SQL_GetTag",
                               {CText(&tag, 10), CText(&r.tgb, 3, true), CText(&r.htv, 3, true),
                                CText(&r.htn, 3, true)}, true)) == DB_OK)
      g_tagMonth.days.emplace_back(tag, r);
    dbCursorClose(&g_curTagMonth);
    if (rc != DB_NO_ROW) {
      g_tagMonth = TagMonth();
      return DB_FAIL;
    }
    g_tagMonth.generation = dbReadGeneration();
    g_tagMonth.pnr = pnr;
    g_tagMonth.month = month;
  }
  for (const auto& d : g_tagMonth.days) {
    if (d.first != day) continue;
    *rec = d.second;
    return DB_OK;
  }
  return DB_NO_ROW;
}

int SQL_GetTgbSol(const std::string& pnr, const std::string& day, int32_t* sol) {
  return dbSelectOne(
      "SQL_GetTgbSol",
      [](const Dialect& d) {
        return "SELECT TgbSol FROM " + d.tbl("Zta320Tgb") + " WHERE TgbPnr = ? AND TgbZtr = 1 AND " +
               d.date102("TgbDtm") + " = ?";
      },
      {PText(pnr), PText(day)}, {CLong(sol)}, true);
}

int SQL_GetFcdZkt(const std::string& code, std::string* zkt) {
  return dbSelectOne(
      "SQL_GetFcdZkt",
      [](const Dialect& d) {
        return "SELECT FcdZkt FROM " + d.tbl("Zta131Fcd") + " WHERE FcdNum = ?";
      },
      {PText(code)}, {CText(zkt, 5, true)}, true);
}

int SQL_GetAbsenceAccount(const std::string& circle, const std::string& code) {
  std::string zkt;
  return dbSelectOne(
      "SQL_GetAbsenceAccount",
      [](const Dialect& d) {
        return "SELECT Lu1Ztk FROM " + d.tbl("Zta171Lu1") + " JOIN " + d.tbl("O1001AbrKreis") +
               " ON Lu1Num = AkrLug JOIN " + d.tbl("Zta131Fcd") +
               " ON Lu1Ztk = FcdZkt WHERE Lu1Sts IN (105, 106, 107, 108, 109) AND AkrNum = ? "
               "AND FcdNum = ?";
      },
      {PText(circle), PText(code)}, {CText(&zkt, 5, true)}, true);
}

int SQL_Open_CurTagDays(const std::string& pnr, const std::string& from,
                        const std::string& to, const std::string& zkt,
                        const std::string& kst, const std::string& ktr,
                        const std::string& circle) {
  return dbCursorOpen(
      &g_curTagDays, "SQL_Open_CurTagDays",
      [](const Dialect& d) {
        return "SELECT DISTINCT " + d.date102("TagTag") + ", TagHtv, TagHtn FROM " +
               d.tbl("Zta327Tag") + " WHERE TagPnr = ? AND " + d.date102("TagTag") +
               " IN (SELECT " + d.date102("ZkbDtm") + " FROM " + BookedOnCircleLines(d) +
               " WHERE ZkbPnr = ? AND ZkbZtr = 1 AND " + d.dayBetween("ZkbDtm") +
               " AND ZkbKst = ? AND ZkbKtr = ? AND ZkbZkt = ? AND "
               "(ZkbStd > 0 OR (ZkbStd = 0 AND Lu1Art = 1)))";
      },
      {PText(pnr), PText(circle), PText(pnr), PText(from), PText(to), PText(kst), PText(ktr),
       PText(zkt)},
      true);
}

int SQL_Fetch_CurTagDays(std::string* day, std::string* htv, std::string* htn) {
  return dbCursorFetch(&g_curTagDays, "SQL_Fetch_CurTagDays",
                       {CText(day, 10), CText(htv, 3, true), CText(htn, 3, true)}, true);
}

int SQL_Close_CurTagDays() { return dbCursorClose(&g_curTagDays); }

int SQL_Open_CurPresenceDays(const std::string& pnr, const std::string& from,
                             const std::string& to, const std::string& circle) {
  return dbCursorOpen(
      &g_curPresenceDays, "SQL_Open_CurPresenceDays",
      [](const Dialect& d) {
        return "SELECT DISTINCT " + d.date102("ZkbDtm") + " FROM " + BookedOnCircleLines(d) +
               " WHERE ZkbPnr = ? AND " + d.dayBetween("ZkbDtm") +
               " AND (ZkbStd > 0 OR Lu1Art = 1) AND ZkbZtr = 1 AND "
               "Lu1Sts = 102 ORDER BY " + d.date102("ZkbDtm");
      },
      {PText(circle), PText(pnr), PText(from), PText(to)}, true);
}

int SQL_Fetch_CurPresenceDays(std::string* day) {
  return dbCursorFetch(&g_curPresenceDays, "SQL_Fetch_CurPresenceDays", {CText(day, 10)}, true);
}

int SQL_Close_CurPresenceDays() { return dbCursorClose(&g_curPresenceDays); }

int32_t CountCheckDays(const std::string& pnr, const std::string& from,
                       const std::string& to, const std::string& zkt,
                       const std::string& kst, const std::string& /*krt*/,
                       const std::string& ktr, int16_t lu1Sol, int16_t lu1Sts,
                       const std::string& circle) {
  int32_t count = 0;
  // A failed open leaves the slot empty: the first fetch reports it.
  SQL_Open_CurTagDays(pnr, from, to, zkt, kst, ktr, circle);
  std::string day, htv, htn;
  int rc;
  while ((rc = SQL_Fetch_CurTagDays(&day, &htv, &htn)) == DB_OK) {
    int32_t target = kDefaultTarget;
    int32_t add = kFullDay;
    if (lu1Sol != 0) {
      int32_t sol = 0;
      if (StopOnFailure(SQL_GetTgbSol(pnr, day, &sol)) == DB_OK && sol == 0) {
        add = 0;
        target = 0;
      }
    }
    if (target > 0) {
      // One matching half-day code leaves half a day, two a full day.
      bool half = false;
      if (CodeMatches(htv, zkt, lu1Sts)) { add += kHalfDay; half = true; }
      if (CodeMatches(htn, zkt, lu1Sts)) { add += kHalfDay; half = true; }
      if (half) add -= kFullDay;
    }
    count += add;
  }
  SQL_Close_CurTagDays();
  StopOnFailure(rc);
  return count;
}

double CountPresenceDays(const std::string& pnr, const std::string& from,
                         const std::string& to, const std::string& circle) {
  double count = 0;
  SQL_Open_CurPresenceDays(pnr, from, to, circle);
  std::string day;
  int rc;
  while ((rc = SQL_Fetch_CurPresenceDays(&day)) == DB_OK) {
    count += kFullDay;
    DayRecord rec;
    if (StopOnFailure(SQL_GetTag(pnr, day, &rec)) != DB_OK) continue;
    if (IsAbsenceCode(circle, rec.tgb)) count -= kFullDay;
    if (IsAbsenceCode(circle, rec.htv)) count -= kHalfDay;
    if (IsAbsenceCode(circle, rec.htn)) count -= kHalfDay;
  }
  SQL_Close_CurPresenceDays();
  StopOnFailure(rc);
  return count;
}
