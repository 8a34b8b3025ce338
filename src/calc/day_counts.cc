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

#include <set>
#include <utility>
#include <vector>

#include "calc/person_page.h"
#include "db/db.h"
#include "tables/billing.h"

namespace {

DbCursor g_curTagDays;
DbCursor g_curPresenceDays;
// Kept apart from the two cursors above because SQL_GetTag opens it while CountPresenceDays is
// still fetching from g_curPresenceDays; sharing one cursor would break the outer loop.
DbCursor g_curTagMonth;

// The day records with a code of one person and month (see SQL_GetTag).
struct TagMonth {
  // Value of dbReadGeneration() after the month was read. When the current value differs,
  // SQL_GetTag discards the month and reads it again.
  long generation = -1;
  std::string pnr, month;  // month as yyyy.mm
  // A list and not a map by day: a day may have several records, and the search takes the first
  // one, so the order of reading decides which codes count.
  std::vector<std::pair<std::string, DayRecord>> days;  // day, codes; TagVon order
};
TagMonth g_tagMonth;

// Counts are kept in tenths of a day, so a half day stays a whole number: 10 is one day, 5 is half
// a day, and 25 would be two and a half days.
const int32_t kFullDay = 10;
const int32_t kHalfDay = 5;
// Target time assumed for a day whose target time is not looked at.
const int32_t kDefaultTarget = 480;
// The presence-day queries carry the same value as a literal (Lu1Sts = 102); the two have to
// change together.
const int16_t kPresenceKind = 102;

// Accounts of the circle's interface lines: joins Zta331Zkb to Zta171Lu1 and
// O1001AbrKreis; the circle is the one marker.
std::string BookedOnCircleLines(const Dialect& d) {
  // The circle's marker stands in the join, ahead of the markers of a following WHERE, so callers
  // must place its parameter accordingly. A booking comes back once per interface line that names
  // its account; the readers therefore use DISTINCT or an IN list.
  return d.tbl("Zta331Zkb") + " JOIN " + d.tbl("Zta171Lu1") + " ON ZkbZkt = Lu1Ztk JOIN " +
         d.tbl("O1001AbrKreis") + " ON Lu1Num = AkrLug AND AkrNum = ?";
}

// A half-day code counts for the account when it books on it, or for a
// presence line whenever its account can be read.
bool CodeMatches(const std::string& code, const std::string& zkt, int16_t lu1Sts) {
  // An empty code matches nothing and costs no lookup. A code without a row in Zta131Fcd does not
  // match either, not even for a presence line.
  if (code.empty()) return false;
  std::string fcdZkt;
  if (StopOnFailure(SQL_GetFcdZkt(code, &fcdZkt)) != DB_OK) return false;
  return lu1Sts == kPresenceKind || fcdZkt == zkt;
}

// True when the code's account is on one of the circle's absence lines. Only the existence of such
// a line matters, so the account itself is not returned.
bool IsAbsenceCode(const std::string& circle, const std::string& code) {
  return !code.empty() && StopOnFailure(SQL_GetAbsenceAccount(circle, code)) == DB_OK;
}

// Tenths one day record of a booked day adds to the check days (see
// CountCheckDays); targetOf reads the day's target minutes.
template <typename TargetOf>
int32_t CheckTenths(const std::string& day, const std::string& htv, const std::string& htn,
                    const std::string& zkt, int16_t lu1Sol, int16_t lu1Sts, TargetOf targetOf) {
  // With lu1Sol 0 the target is not looked up, and this default only serves to let the half-day
  // codes be examined below.
  int32_t target = kDefaultTarget;
  int32_t add = kFullDay;
  if (lu1Sol != 0) {
    int32_t sol = 0;
    // Only a target row that holds 0 removes the day. A day without a target row also leaves sol
    // at 0, but the return code is then not DB_OK and the day keeps its full 10 tenths.
    if (StopOnFailure(targetOf(day, &sol)) == DB_OK && sol == 0) {
      add = 0;
      target = 0;
    }
  }
  // A day with target 0 skips the half-day codes, so they cannot bring back a day that was just
  // set to 0.
  if (target > 0) {
    // One matching half-day code leaves half a day, two a full day.
    bool half = false;
    if (CodeMatches(htv, zkt, lu1Sts)) {
      add += kHalfDay;
      half = true;
    }
    if (CodeMatches(htn, zkt, lu1Sts)) {
      add += kHalfDay;
      half = true;
    }
    // Takes back the full day assumed at the start once a half-day code matched: one match gives
    // 10 + 5 - 10 = 5, two give 10 + 5 + 5 - 10 = 10. Without a match the day stays at 10.
    if (half) add -= kFullDay;
  }
  return add;
}

// ---- Reads for the persons of a page -------------------------------------------

// A day record with a code, as SQL_GetTag reads it.
struct TagRecord {
  std::string day;
  DayRecord rec;
};
// One distinct day record of the period as the check-day cursor reads it.
struct TagDay {
  std::string day, htv, htn;
};
// A day booked on an account of the circle's lines that counts (see
// BookedOnCircleLines), texts as stored.
struct BookedDay {
  // Account and cost texts are kept because one read covers all accounts of the circle's lines;
  // CountCheckDays picks out those of the line it is counting.
  std::string zkt, kst, ktr, day;
};

// One store per query, since a single count works with several of them at once: the check days
// combine booked days, day records and targets.
PageRows<TagRecord> g_pageTags;
PageRows<DayTarget> g_pageTargets;
PageRows<TagDay> g_pageTagDays;
PageRows<BookedDay> g_pageBookedDays;
PageRows<std::string> g_pagePresenceDays;

// The day from which the day records of a page are numbered.
const char* const kFirstNumberedDay = "1900.01.01";

// Plain text comparison is enough because dates are yyyy.mm.dd with fixed width, so text order is
// date order. Both ends are inclusive; a range that reaches even one day outside the page's period
// is refused.
bool InPeriod(const PersonPage& page, const std::string& from, const std::string& to) {
  return from >= page.von && to <= page.bis;
}

// Reads whole months, as SQL_GetTag does, and not just the page's period: for 2024.03.10 to
// 2024.04.05 the bounds are 2024.03.01 and 2024.04.31. DayRecordOf relies on this when it checks
// only the month of a day.
int ReadPageTags(const PersonPage& page, const PageRows<TagRecord>::Slices** out) {
  DbParams p;
  // Position in the parameter list at which the person numbers belong. It has to agree with the
  // place of PersonMarkers() among the markers of the statement: here they come first, in the
  // reads that join the circle they come after its parameter.
  const size_t persons = p.size();
  p.push_back(PText(page.von.substr(0, 7) + ".01"));
  p.push_back(PText(page.bis.substr(0, 7) + ".31"));
  return ReadPageRows(
      &g_pageTags, page, "", "SQL_GetTag",
      [](const Dialect& d) {
        // The order by TagVon within a person is needed: DayRecordOf stops at the first record of
        // a day, which must be the earliest one, as in SQL_GetTag.
        return "SELECT TagPnr, " + d.date102("TagTag") + ", TagTgb, TagHtv, TagHtn FROM " +
               d.tbl("Zta327Tag") + " WHERE TagPnr IN (" + PersonMarkers() + ") AND " +
               d.dayBetween("TagTag") +
               " AND (TagTgb IS NOT NULL OR TagHtv IS NOT NULL OR TagHtn IS NOT NULL) "
               "ORDER BY TagPnr, TagVon";
      },
      p, persons,
      [](DbCursor* cur, TagRecord* t, std::string* pnr) {
        return dbCursorFetch(cur, "SQL_Fetch_GetTag",
                             {CText(pnr, 8, true), CText(&t->day, 10), CText(&t->rec.tgb, 3, true),
                              CText(&t->rec.htv, 3, true), CText(&t->rec.htn, 3, true)},
                             true);
      },
      out);
}

// Reads the day records of the period whether or not the day is booked; CountCheckDays keeps those
// whose day is among the booked ones. Unlike ReadPageTags it also includes records without any
// code, since a booked day without codes still counts as a full day.
int ReadPageTagDays(const PersonPage& page, const PageRows<TagDay>::Slices** out) {
  DbParams p;
  const size_t persons = p.size();
  p.push_back(PText(page.von));
  p.push_back(PText(page.bis));
  return ReadPageRows(
      &g_pageTagDays, page, "", "SQL_Open_CurTagDays",
      [](const Dialect& d) {
        return "SELECT DISTINCT TagPnr, " + d.date102("TagTag") + ", TagHtv, TagHtn FROM " +
               d.tbl("Zta327Tag") + " WHERE TagPnr IN (" + PersonMarkers() + ") AND " +
               d.dayBetween("TagTag");
      },
      p, persons,
      [](DbCursor* cur, TagDay* t, std::string* pnr) {
        return dbCursorFetch(cur, "SQL_Fetch_CurTagDays",
                             {CText(pnr, 8, true), CText(&t->day, 10), CText(&t->htv, 3, true),
                              CText(&t->htn, 3, true)},
                             true);
      },
      out);
}

int ReadPageBookedDays(const PersonPage& page, const PageRows<BookedDay>::Slices** out) {
  DbParams p = {PText(page.circle)};
  const size_t persons = p.size();
  p.push_back(PText(page.von));
  p.push_back(PText(page.bis));
  return ReadPageRows(
      &g_pageBookedDays, page, "", "SQL_Open_CurTagDays",
      [](const Dialect& d) {
        // A booking with zero ZkbStd counts only on a line with Lu1Art = 1, and a negative one
        // never does. The same condition stands in SQL_Open_CurTagDays; changing one alone would
        // make a person's count depend on which way it was read.
        return "SELECT DISTINCT ZkbPnr, ZkbZkt, ZkbKst, ZkbKtr, " + d.date102("ZkbDtm") + " FROM " +
               BookedOnCircleLines(d) + " WHERE ZkbPnr IN (" + PersonMarkers() +
               ") AND ZkbZtr = 1 AND " + d.dayBetween("ZkbDtm") +
               " AND (ZkbStd > 0 OR (ZkbStd = 0 AND Lu1Art = 1))";
      },
      p, persons,
      [](DbCursor* cur, BookedDay* b, std::string* pnr) {
        return dbCursorFetch(cur, "SQL_Fetch_CurTagDays",
                             {CText(pnr, 8, true), CText(&b->zkt, 5), CText(&b->kst, 30),
                              CText(&b->ktr, 6), CText(&b->day, 10)},
                             true);
      },
      out);
}

int ReadPagePresenceDays(const PersonPage& page, const PageRows<std::string>::Slices** out) {
  DbParams p = {PText(page.circle)};
  const size_t persons = p.size();
  p.push_back(PText(page.von));
  p.push_back(PText(page.bis));
  return ReadPageRows(
      &g_pagePresenceDays, page, "", "SQL_Open_CurPresenceDays",
      [](const Dialect& d) {
        // Not the same condition as for the check days: with Lu1Art = 1 the value of ZkbStd does
        // not matter here, so negative ones count too. DISTINCT reduces several bookings of a day
        // to one presence day.
        return "SELECT DISTINCT ZkbPnr, " + d.date102("ZkbDtm") + " FROM " +
               BookedOnCircleLines(d) + " WHERE ZkbPnr IN (" + PersonMarkers() + ") AND " +
               d.dayBetween("ZkbDtm") +
               " AND (ZkbStd > 0 OR Lu1Art = 1) AND ZkbZtr = 1 AND Lu1Sts = 102 ORDER BY "
               "ZkbPnr, " +
               d.date102("ZkbDtm");
      },
      p, persons,
      [](DbCursor* cur, std::string* day, std::string* pnr) {
        return dbCursorFetch(cur, "SQL_Fetch_CurPresenceDays",
                             {CText(pnr, 8, true), CText(day, 10)}, true);
      },
      out);
}

}  // namespace

// Same answer as SQL_GetTag, taken from the page's rows when they cover the day. On DB_NO_ROW *rec
// is left as it was.
int DayRecordOf(const CalcState& cs, const std::string& day, DayRecord* rec) {
  const PersonPage* page = cs.page;
  // Only the first seven characters (yyyy.mm) are compared, because the page's day records cover
  // whole months. With a page from 2024.03.10 to 2024.03.20, the day 2024.03.02 is still answered
  // from the page. The length test comes first so that a short text goes to SQL_GetTag, which
  // answers DB_NO_ROW.
  if (!PageHolds(cs) || day.size() < 10 || day.compare(0, 7, page->von, 0, 7) < 0 ||
      day.compare(0, 7, page->bis, 0, 7) > 0)
    return SQL_GetTag(cs.emp.pnr, day, rec);
  const PageRows<TagRecord>::Slices* tags = nullptr;
  if (ReadPageTags(*page, &tags) != DB_OK) return DB_FAIL;
  for (const TagRecord& t : PageRows<TagRecord>::Of(*tags, cs.emp.pnr)) {
    if (t.day != day) continue;
    *rec = t.rec;
    return DB_OK;
  }
  return DB_NO_ROW;
}

// DB_NO_ROW means that the page does not hold the person and *days is untouched; a person on the
// page without any target rows gives DB_OK with an empty list. *days points to rows kept with the
// page's reads, so the caller must not free it.
int PageDayTargets(const CalcState& cs, const std::vector<DayTarget>** days) {
  if (!PageHolds(cs)) return DB_NO_ROW;
  const PersonPage& page = *cs.page;
  // The first marker is the one of the day difference in the select list, so this parameter
  // precedes the person numbers and the dates.
  DbParams p = {PText(kFirstNumberedDay)};
  const size_t persons = p.size();
  p.push_back(PText(page.von));
  p.push_back(PText(page.bis));
  const PageRows<DayTarget>::Slices* rows = nullptr;
  int rc = ReadPageRows(
      &g_pageTargets, page, "", "SQL_GetTgbSol",
      [](const Dialect& d) {
        // The day is read twice: as yyyy.mm.dd text, by which DayTargetOf searches, and in its
        // stored form.
        return "SELECT TgbPnr, " + d.date102("TgbDtm") + ", TgbDtm, TgbSol, TgbUnb, " +
               d.dayDiff(d.toDate("?"), "TgbDtm") + " FROM " + d.tbl("Zta320Tgb") +
               " WHERE TgbPnr IN (" + PersonMarkers() + ") AND TgbZtr = 1 AND " +
               d.dayBetween("TgbDtm") + " ORDER BY TgbPnr, TgbDtm";
      },
      p, persons,
      [](DbCursor* cur, DayTarget* t, std::string* pnr) {
        return dbCursorFetch(cur, "SQL_Fetch_GetTgbSol",
                             {CText(pnr, 8, true), CText(&t->day, 10), CText(&t->stored, 30),
                              CLong(&t->sol), CLong(&t->unb), CLong(&t->number)},
                             true);
      },
      &rows);
  // Any result other than DB_OK becomes DB_FAIL, so that DB_NO_ROW keeps its one meaning for the
  // caller.
  if (rc != DB_OK) return DB_FAIL;
  *days = &PageRows<DayTarget>::Of(*rows, cs.emp.pnr);
  return DB_OK;
}

int DayTargetOf(const CalcState& cs, const std::string& day, int32_t* sol) {
  const std::vector<DayTarget>* days = nullptr;
  // Targets are read for the exact period of the page, not for whole months, so here the full date
  // has to lie inside it.
  if (!PageHolds(cs) || !InPeriod(*cs.page, day, day)) return SQL_GetTgbSol(cs.emp.pnr, day, sol);
  if (PageDayTargets(cs, &days) != DB_OK) return DB_FAIL;
  for (const DayTarget& t : *days) {
    if (t.day != day) continue;
    *sol = t.sol;
    return DB_OK;
  }
  // *sol stays untouched when the day has no target row; CheckTenths tells this case from a target
  // of 0 by the return code.
  return DB_NO_ROW;
}

int32_t CountCheckDays(const CalcState& cs, const std::string& from, const std::string& to,
                       const std::string& zkt, const std::string& kst, const std::string& krt,
                       const std::string& ktr, int16_t lu1Sol, int16_t lu1Sts) {
  // The page's rows end at its period, so a range reaching beyond it would be counted too low;
  // such a range goes to the cursor version below, which must give the same result.
  if (!PageServes(cs) || !InPeriod(*cs.page, from, to))
    return CountCheckDays(cs.emp.pnr, from, to, zkt, kst, krt, ktr, lu1Sol, lu1Sts, cs.circle);
  const PageRows<BookedDay>::Slices* booked = nullptr;
  const PageRows<TagDay>::Slices* tags = nullptr;
  int rc = ReadPageBookedDays(*cs.page, &booked);
  if (rc == DB_OK) rc = ReadPageTagDays(*cs.page, &tags);
  // Has to come before the rows are used: after a failed read booked or tags may still be null.
  StopOnFailure(rc);
  // The days booked on the account and cost assignment, as the cursor's
  // condition takes them.
  const Dialect& d = dbDialect();
  // A set, because a day may be booked in rows that differ only in ways sameText ignores, and it
  // must not count twice.
  std::set<std::string> days;
  for (const BookedDay& b : PageRows<BookedDay>::Of(*booked, cs.emp.pnr))
    if (b.day >= from && b.day <= to && d.sameText(b.zkt, zkt) && d.sameText(b.kst, kst) &&
        d.sameText(b.ktr, ktr))
      days.insert(b.day);
  int32_t count = 0;
  // Does in memory what the IN condition of SQL_Open_CurTagDays does in the database: a day adds
  // tenths only when it has both a matching booking and a day record.
  for (const TagDay& t : PageRows<TagDay>::Of(*tags, cs.emp.pnr))
    if (days.count(t.day) != 0)
      count += CheckTenths(
          t.day, t.htv, t.htn, zkt, lu1Sol, lu1Sts,
          [&cs](const std::string& d, int32_t* sol) { return DayTargetOf(cs, d, sol); });
  return count;
}

// The result is in tenths although it is a double: two full days and one with a half-day absence
// code give 10 + 10 + 5 = 25. The overload for a single person below applies the same deductions
// and has to be changed with it.
double CountPresenceDays(const CalcState& cs, const std::string& from, const std::string& to) {
  if (!PageServes(cs) || !InPeriod(*cs.page, from, to))
    return CountPresenceDays(cs.emp.pnr, from, to, cs.circle);
  const PageRows<std::string>::Slices* presence = nullptr;
  StopOnFailure(ReadPagePresenceDays(*cs.page, &presence));
  double count = 0;
  for (const std::string& day : PageRows<std::string>::Of(*presence, cs.emp.pnr)) {
    if (day < from || day > to) continue;
    count += kFullDay;
    DayRecord rec;
    // A presence day without any code has nothing to deduct and keeps its 10 tenths.
    if (StopOnFailure(DayRecordOf(cs, day, &rec)) != DB_OK) continue;
    if (IsAbsenceCode(cs.circle, rec.tgb)) count -= kFullDay;
    if (IsAbsenceCode(cs.circle, rec.htv)) count -= kHalfDay;
    if (IsAbsenceCode(cs.circle, rec.htn)) count -= kHalfDay;
  }
  return count;
}

int SQL_GetTag(const std::string& pnr, const std::string& day, DayRecord* rec) {
  // The runs of days and the presence days ask for many days of one person
  // and month: the month's day records with a code are read at once and
  // kept until another person or month is asked for (or kept reads are
  // forgotten). Of several records of a day the earliest counts (TagVon).
  if (day.size() < 10) return DB_NO_ROW;
  const std::string month = day.substr(0, 7);
  if (g_tagMonth.generation != dbReadGeneration() || g_tagMonth.pnr != pnr ||
      g_tagMonth.month != month) {
    // Emptied before the read, so that after a failed open the slot does not hold the previous
    // person's days.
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
    // The loop ends on anything but DB_OK, and only DB_NO_ROW means that the month was read
    // completely. A partial month is thrown away, because its unread days would look like days
    // without codes.
    if (rc != DB_NO_ROW) {
      g_tagMonth = TagMonth();
      return DB_FAIL;
    }
    // The keys are set only after a complete read; until then the slot does not pass for the month
    // asked for.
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

// The cached form fits here because the same few codes are asked for again on many days and for
// many persons.
int SQL_GetFcdZkt(const std::string& code, std::string* zkt) {
  return dbSelectOneCached(
      "SQL_GetFcdZkt",
      [](const Dialect& d) {
        return "SELECT FcdZkt FROM " + d.tbl("Zta131Fcd") + " WHERE FcdNum = ?";
      },
      {PText(code)}, {CText(zkt, 5, true)}, true);
}

// The answer is the return code: DB_OK when the code's account is on a line of the circle with one
// of the listed Lu1Sts values, DB_NO_ROW when not. The account read is dropped.
int SQL_GetAbsenceAccount(const std::string& circle, const std::string& code) {
  std::string zkt;
  return dbSelectOneCached(
      "SQL_GetAbsenceAccount",
      [](const Dialect& d) {
        return "SELECT Lu1Ztk FROM " + d.tbl("Zta171Lu1") + " JOIN " + d.tbl("O1001AbrKreis") +
               " ON Lu1Num = AkrLug JOIN " + d.tbl("Zta131Fcd") +
               " ON Lu1Ztk = FcdZkt WHERE Lu1Sts IN (105, 106, 107, 108, 109) AND AkrNum = ? "
               "AND FcdNum = ?";
      },
      {PText(circle), PText(code)}, {CText(&zkt, 5, true)}, true);
}

// The person is bound twice, once for the day records and once for the bookings in the subquery.
// The circle stands between them because its marker is in the subquery's join, ahead of that
// WHERE.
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

// The circle is bound first although it is the last argument, since the join comes before the
// person's condition in the statement.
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
  // The cursor stays open while CheckTenths looks up targets and codes, so those lookups must not
  // use g_curTagDays.
  while ((rc = SQL_Fetch_CurTagDays(&day, &htv, &htn)) == DB_OK)
    count += CheckTenths(
        day, htv, htn, zkt, lu1Sol, lu1Sts,
        [&pnr](const std::string& d, int32_t* sol) { return SQL_GetTgbSol(pnr, d, sol); });
  // Closed before the result is judged, so the cursor is released on both outcomes; rc still holds
  // the last fetch's result, which is DB_NO_ROW after a normal end and does not stop the run.
  SQL_Close_CurTagDays();
  StopOnFailure(rc);
  return count;
}

double CountPresenceDays(const std::string& pnr, const std::string& from,
                         const std::string& to, const std::string& circle) {
  double count = 0;
  // As in CountCheckDays, the result of the open is not tested here; a failure shows in the rc of
  // the first fetch and stops the run after the loop.
  SQL_Open_CurPresenceDays(pnr, from, to, circle);
  std::string day;
  int rc;
  while ((rc = SQL_Fetch_CurPresenceDays(&day)) == DB_OK) {
    count += kFullDay;
    DayRecord rec;
    // Days arrive in date order, so consecutive lookups mostly stay within one month and are
    // answered from the month SQL_GetTag keeps, without a new read per day.
    if (StopOnFailure(SQL_GetTag(pnr, day, &rec)) != DB_OK) continue;
    if (IsAbsenceCode(circle, rec.tgb)) count -= kFullDay;
    if (IsAbsenceCode(circle, rec.htv)) count -= kHalfDay;
    if (IsAbsenceCode(circle, rec.htn)) count -= kHalfDay;
  }
  SQL_Close_CurPresenceDays();
  StopOnFailure(rc);
  return count;
}
