// Day counts of the calculation in tenths of a day (10 = one day, 5 = half
// a day): check days of a mapping line's account and presence days of a
// person, with the day-record and day-code lookups they and the runs of
// days share.
#ifndef LUG_CALC_DAY_COUNTS_H_
#define LUG_CALC_DAY_COUNTS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "calc/calc_state.h"

// Codes of a person's day record (Zta327Tag), right-trimmed, empty when null.
struct DayRecord {
  std::string tgb;  // full-day code
  std::string htv;  // morning half-day code
  std::string htn;  // afternoon half-day code
};

// The person's day record of day (yyyy.mm.dd) that carries at least one
// code, of several the earliest (TagVon): 0 with rec filled, 100 none, -1
// failure. The month's records are read at once and kept for the next
// day asked for. The lookups below log their failures in the two error
// lines.
int SQL_GetTag(const std::string& pnr, const std::string& day, DayRecord* rec);
// Target minutes of the person's day record (TgbZtr 1) of day: 0, 100, -1.
int SQL_GetTgbSol(const std::string& pnr, const std::string& day, int32_t* sol);
// Time account a day code books on: 0, 100, -1. The two look-ups of day
// codes read configuration, which the run never writes: each code (and
// circle) is read once, however many days carry it.
int SQL_GetFcdZkt(const std::string& code, std::string* zkt);
// 0 when code books on an absence account (kinds 105 to 109) of the
// circle's interface, 100 when not, -1 on failure.
int SQL_GetAbsenceAccount(const std::string& circle, const std::string& code);

// Day records of the days from..to on which the person booked account zkt
// with cost centre kst and cost unit ktr (0 minutes count when the line
// mapping the account has Lu1Art 1): distinct day, morning and afternoon
// code.
int SQL_Open_CurTagDays(const std::string& pnr, const std::string& from,
                        const std::string& to, const std::string& zkt,
                        const std::string& kst, const std::string& ktr,
                        const std::string& circle);
int SQL_Fetch_CurTagDays(std::string* day, std::string* htv, std::string* htn);
int SQL_Close_CurTagDays();

// Distinct days from..to with a booking on a kind-102 account of the
// circle's interface, in day order.
int SQL_Open_CurPresenceDays(const std::string& pnr, const std::string& from,
                             const std::string& to, const std::string& circle);
int SQL_Fetch_CurPresenceDays(std::string* day);
int SQL_Close_CurPresenceDays();

// Check days of account zkt: every booked day that has a day record counts
// 10, a day with one half-day code of the account (any readable code for a
// line of kind 102) 5; with lu1Sol set, a day whose target time is 0
// counts 0. krt takes no part. A failed read stops the run (60).
int32_t CountCheckDays(const std::string& pnr, const std::string& from,
                       const std::string& to, const std::string& zkt,
                       const std::string& kst, const std::string& krt,
                       const std::string& ktr, int16_t lu1Sol, int16_t lu1Sts,
                       const std::string& circle);

// Presence days: 10 per day with a kind-102 booking, less 10 for a
// full-day code and 5 per half-day code that books on an absence account.
// A failed read stops the run (60).
double CountPresenceDays(const std::string& pnr, const std::string& from,
                         const std::string& to, const std::string& circle);

// ---- The same for the person of a calculation -------------------------------
// Each reads from the rows that the person page (person_page.h) reads for
// all its persons at the first need, one statement per page, when the page
// holds the person and the days asked for lie in the call's period; else
// as the person's own statement above. Results and failures as there (a
// page read that fails logs its two error lines).

// SQL_GetTag for cs's person; the page reads the records with a code of
// the months of the period (under SQL_GetTag).
int DayRecordOf(const CalcState& cs, const std::string& day, DayRecord* rec);

// One day record (TgbZtr 1) of a day: its day, the stored day as the
// engine orders it, target minutes and unpaid minutes, and the server's
// number of the day (its day difference from a fixed day), by which two
// days' difference is the server's without asking it.
struct DayTarget {
  std::string day, stored;
  int32_t sol = 0, unb = 0;
  int32_t number = 0;
};
// The day records (TgbZtr 1) of cs's person in the call's period, by day
// (TgbDtm), read for the page under SQL_GetTgbSol: 0 with *days pointing
// at them, 100 when the page does not hold the person (the caller reads
// the person's own), -1.
int PageDayTargets(const CalcState& cs, const std::vector<DayTarget>** days);
// SQL_GetTgbSol for cs's person.
int DayTargetOf(const CalcState& cs, const std::string& day, int32_t* sol);

// CountCheckDays and CountPresenceDays for cs's person, circle cs->circle:
// the page reads the day records with their codes (under
// SQL_Open_CurTagDays), the booked days on the circle's lines (under
// SQL_Open_CurTagDays) and the presence days (under
// SQL_Open_CurPresenceDays) of the period.
int32_t CountCheckDays(const CalcState& cs, const std::string& from, const std::string& to,
                       const std::string& zkt, const std::string& kst, const std::string& krt,
                       const std::string& ktr, int16_t lu1Sol, int16_t lu1Sts);
double CountPresenceDays(const CalcState& cs, const std::string& from, const std::string& to);

#endif  // LUG_CALC_DAY_COUNTS_H_
