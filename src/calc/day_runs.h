// Runs of days of a daily account: consecutive booked days (full days and
// half days apart) become one transfer record each.
#ifndef LUG_CALC_DAY_RUNS_H_
#define LUG_CALC_DAY_RUNS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "calc/calc_state.h"
#include "calc/mapping_lines.h"

// Runs of the days booked on acc's account and cost assignment (cost
// centre and cost unit) over cs->curVon..curBis for the person of cs->emp;
// the rows carry acc's cost type and quantity.
// target Zk1: rows with Zk1Abr = abr, Zk1Sta 2; Zk3: under the run key
// cs->run->timestamp with Zk3Abr = abr. nextMonth books each run one calendar
// month after its first day. Each run is inserted, else added to the
// record of the same identity; any other failed write, and a failed read,
// stops the run (60). With dayAccounts set the days come from the page's
// day values of those accounts (PageDayValues; the page serves cs), else
// from the person's own run cursor.
void CalcDayRuns(CalcState* cs, const MappingLine& line, const AccountRow& acc, CalcTarget target,
                 int32_t abr, bool nextMonth,
                 const std::vector<std::string>* dayAccounts = nullptr);

// Day values of account zkt on cost centre kst and cost unit ktr in
// von..bis, by day. Rows with 0 minutes are included when lu1Ztr is not 0
// (a daily line). A fetched row carries the person, the day (dtm) and its minutes
// (std).
int SQL_Open_CurZkbRun(const std::string& pnr, const std::string& zkt, const std::string& kst,
                       const std::string& ktr, const std::string& von, const std::string& bis,
                       int16_t lu1Ztr);
int SQL_Fetch_CurZkbRun(AccountRow* row);
int SQL_Close_CurZkbRun();

// The calendar day after day: 0 with next, 100 when day is not in the
// system calendar, -1 failure. Like the reads below, it logs its failure in
// the two error lines.
int SQL_GetNextCalDay(const std::string& day, std::string* next);
// The person's latest day before (earliest day after) date with a target
// time: 0, 100, or -1 with the two error lines.
int SQL_GetPrevSol(const std::string& pnr, const std::string& date, std::string* day);
int SQL_GetNextSol(const std::string& pnr, const std::string& date, std::string* day);
// Account of the person's day value (ZkbZtr 1) on day; first row: 0, 100, -1.
int SQL_GetZkbZkt(const std::string& pnr, const std::string& day, std::string* zkt);

#endif  // LUG_CALC_DAY_RUNS_H_
