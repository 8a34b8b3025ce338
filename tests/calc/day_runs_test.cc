// Runs of days: calendar walk, half days, target-time rule, the TOPAS walk
// and stretch, and follow-up booking dates.
#include "calc/day_runs.h"

#include <gtest/gtest.h>

#include <string>

#include "calc/calc_state.h"
#include "calc/mapping_lines.h"
#include "db/db.h"
#include "tables/billing.h"
#include "support/test_install.h"

namespace {

struct RunCase {
  const char* name;
  const char* fixture;  // rows of Zta331Zkb, Zta327Tag, Zta320Tgb for person 1001
  bool topas;
  int tge, sol;
  bool nextMonth;
  const char* expected;  // Zk1Bdt|Zk1Von|Zk1Bis|Zk1Std|Zk1Tge|Zk1Inf, by Zk1Von
  double serviceTenths;  // gathered with Lu1Svk set
};

// Day values of 480 minutes of account Z1, cost centre K1, for the listed days of May 2024
// ("06,07"). May 6th is a Monday.
std::string Bookings(const std::string& days) {
  std::string sql;
  for (size_t i = 0; i + 1 < days.size(); i += 3)
    sql += "INSERT INTO Zta331Zkb (ZkbPnr, ZkbZtr, ZkbDtm, ZkbKst, ZkbZkt, ZkbStd) VALUES "
           "('1001', 1, '2024-05-" + days.substr(i, 2) + "', 'K1', 'Z1', 480);";
  return sql;
}

class DayRunsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(inst_.Create());
    ASSERT_EQ(dbConnect("", "", "lugtest", "MANDANT1"), DB_OK);
    ASSERT_TRUE(inst_.FillCalendar("2024-04-01", "2024-06-30"));
    inst_.billing = Billing();
    inst_.billing.schema = "MANDANT1";
    inst_.billing.circle = "01";
    inst_.billing.abrNum = 240;
    inst_.billing.timestamp = "18.12.2026 10:00:00";
    inst_.billing.von = "2024.05.01";
    inst_.billing.bis = "2024.05.31";
    calcRun_ = CalcRunState();
  }
  // Runs the days of account Z1 (cost centre K1) for person 1001.
  void Run(const RunCase& c) {
    inst_.billing.topas = c.topas;
    CalcState cs;
    cs.run = &inst_.billing;
    cs.acc = &calcRun_;
    cs.circle = "01";
    cs.curVon = inst_.billing.von;
    cs.curBis = inst_.billing.bis;
    cs.emp.pnr = "1001";
    cs.emp.upn = "P1001";
    MappingLine line;
    line.stz = "S1";
    line.ztk = "Z1";
    line.lna = "W1";
    line.tge = static_cast<int16_t>(c.tge);
    line.sol = static_cast<int16_t>(c.sol);
    line.svk = 1;
    line.sts = 5;
    line.rre = 1;
    line.ztr = 1;
    AccountRow acc;
    acc.pnr = "1001";
    acc.zkt = "Z1";
    acc.kst = "K1";
    acc.krt = "A1";
    acc.stg = 2;
    CalcDayRuns(&cs, line, acc, CalcTarget::Zk1, 240, c.nextMonth);
    EXPECT_TRUE(cs.dataWritten);
  }
  TestInstall inst_;
  CalcRunState calcRun_;  // the run's accumulators handed to each call
};

TEST_F(DayRunsTest, RunsOfDays) {
  const std::string fullWeek = Bookings("06,07,08,10");
  const std::string halfDays =
      Bookings("06,07,08,09") +
      "INSERT INTO Zta327Tag (TagPnr, TagTag, TagHtv, TagHtn) VALUES "
      "('1001', '2024-05-07', 'UA', NULL), ('1001', '2024-05-08', NULL, 'UA');"
      "INSERT INTO Zta327Tag (TagPnr, TagTag, TagTgb) VALUES ('1001', '2024-05-09', 'UU');";
  const std::string topasWeek =
      fullWeek +
      "INSERT INTO Zta320Tgb (TgbPnr, TgbZtr, TgbDtm, TgbSol) VALUES ('1001', 1, '2024-05-06', 480),"
      "('1001', 1, '2024-05-07', 480), ('1001', 1, '2024-05-08', 480), ('1001', 1, '2024-05-09', 0),"
      "('1001', 1, '2024-05-10', 480);";
  const std::string topasBroken =
      fullWeek + "INSERT INTO Zta320Tgb (TgbPnr, TgbZtr, TgbDtm, TgbSol) VALUES "
                 "('1001', 1, '2024-05-09', 480);";
  const std::string saturday =
      Bookings("10,11") +
      "INSERT INTO Zta320Tgb (TgbPnr, TgbZtr, TgbDtm, TgbSol) VALUES ('1001', 1, '2024-05-10', 480),"
      "('1001', 1, '2024-05-11', 0);";
  // Booked on the 3rd and the 31st only; no target times in between. The
  // last day with target time before the 3rd is April 30th, booked on Z1.
  const std::string stretch =
      Bookings("03,31") +
      "INSERT INTO Zta320Tgb (TgbPnr, TgbZtr, TgbDtm, TgbSol) VALUES ('1001', 1, '2024-04-30', 480);"
      "INSERT INTO Zta331Zkb (ZkbPnr, ZkbZtr, ZkbDtm, ZkbKst, ZkbZkt, ZkbStd) VALUES "
      "('1001', 1, '2024-04-30', 'K1', 'Z1', 480);";
  const std::string otherAccountBefore =
      Bookings("03,31") +
      "INSERT INTO Zta320Tgb (TgbPnr, TgbZtr, TgbDtm, TgbSol) VALUES ('1001', 1, '2024-04-30', 480);"
      "INSERT INTO Zta331Zkb (ZkbPnr, ZkbZtr, ZkbDtm, ZkbKst, ZkbZkt, ZkbStd) VALUES "
      "('1001', 1, '2024-04-30', 'K1', 'Z2', 480);";
  // A second row of the 7th on the same cost centre (another quantity), and
  // one on another cost centre, which belongs to that centre's runs.
  const std::string sameDayTwice =
      Bookings("06,07,08") +
      "INSERT INTO Zta331Zkb (ZkbPnr, ZkbZtr, ZkbDtm, ZkbKst, ZkbZkt, ZkbStd, ZkbStg) VALUES "
      "('1001', 1, '2024-05-07', 'K1', 'Z1', 60, 1), ('1001', 1, '2024-05-07', 'K2', 'Z1', 30, 1);";
  const std::string threeDays = Bookings("06,07,08");

  const RunCase cases[] = {
      {"gap on Thursday breaks the run", fullWeek.c_str(), false, 1, 0, false,
       "2024-05-06|2024-05-06|2024-05-08|0|30|0\n2024-05-10|2024-05-10|2024-05-10|0|10|0\n", 40},
      {"minutes of the runs", fullWeek.c_str(), false, 0, 0, false,
       "2024-05-06|2024-05-06|2024-05-08|1440|0|0\n2024-05-10|2024-05-10|2024-05-10|480|0|0\n", 40},
      {"TOPAS passes a day without target time", topasWeek.c_str(), true, 1, 0, false,
       "2024-05-06|2024-05-06|2024-05-10|0|40|0\n", 40},
      {"TOPAS breaks at a day with target time", topasBroken.c_str(), true, 1, 0, false,
       "2024-05-06|2024-05-06|2024-05-08|0|30|0\n2024-05-10|2024-05-10|2024-05-10|0|10|0\n", 40},
      {"half days form a run of their own", halfDays.c_str(), false, 1, 0, false,
       "2024-05-06|2024-05-06|2024-05-06|0|10|0\n2024-05-07|2024-05-07|2024-05-08|0|10|1\n"
       "2024-05-09|2024-05-09|2024-05-09|0|10|0\n", 30},
      {"Saturday without target time adds nothing but continues", saturday.c_str(), false, 0, 1,
       false, "2024-05-10|2024-05-10|2024-05-11|480|0|0\n", 20},
      {"TOPAS stretches to the period start", stretch.c_str(), true, 1, 0, false,
       "2024-05-01|2024-05-01|2024-05-31|0|20|0\n", 20},
      {"no stretch when another account was booked before", otherAccountBefore.c_str(), true, 1,
       0, false, "2024-05-03|2024-05-03|2024-05-31|0|20|0\n", 20},
      {"follow-up run booked a month later", threeDays.c_str(), false, 1, 0, true,
       "2024-06-06|2024-05-06|2024-05-08|0|30|0\n", 30},
      {"second booking of a day joins the run, the day counts once", sameDayTwice.c_str(), false,
       0, 0, false, "2024-05-06|2024-05-06|2024-05-08|1500|0|0\n", 30},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(inst_.Exec("MANDANT1",
                           "DELETE FROM Zta331Zkb; DELETE FROM Zta327Tag; DELETE FROM Zta320Tgb; "
                           "DELETE FROM Zta331Zk1;"));
    ASSERT_TRUE(inst_.Exec("MANDANT1", c.fixture));
    calcRun_.serviceTenths = 0;
    Run(c);
    EXPECT_EQ(inst_.Query("MANDANT1",
                          "SELECT Zk1Bdt, Zk1Von, Zk1Bis, Zk1Std, Zk1Tge, Zk1Inf FROM Zta331Zk1 "
                          "ORDER BY Zk1Von"),
              c.expected);
    EXPECT_DOUBLE_EQ(calcRun_.serviceTenths, c.serviceTenths);
  }
}

TEST_F(DayRunsTest, RowCarriesLineAndAccountRow) {
  ASSERT_TRUE(inst_.Exec("MANDANT1", Bookings("06")));
  RunCase c = {"", "", false, 1, 0, false, "", 0};
  Run(c);
  EXPECT_EQ(inst_.Query("MANDANT1",
                        "SELECT Zk1Abr, Zk1Lfn, Zk1Stz, Zk1Pnr, Zk1Zkt, Zk1Lna, '[' || Zk1Lgr || ']', "
                        "Zk1Kst, Zk1Krt, Zk1Stg, Zk1Sts, Zk1Rre, Zk1Sta, Zk1Upn FROM Zta331Zk1"),
            "240|0|S1|1001|Z1|W1|[     ]|K1|A1|2|5|1|2|P1001\n");
}

TEST_F(DayRunsTest, CalendarEndStopsTheWalk) {
  // The calendar ends on June 30th; the walk from July 1st finds no day.
  inst_.billing.von = "2024.07.01";
  inst_.billing.bis = "2024.07.31";
  ASSERT_TRUE(inst_.Exec("MANDANT1",
                         "INSERT INTO Zta331Zkb (ZkbPnr, ZkbZtr, ZkbDtm, ZkbKst, ZkbZkt, ZkbStd) "
                         "VALUES ('1001', 1, '2024-07-01', 'K1', 'Z1', 480), "
                         "('1001', 1, '2024-07-02', 'K1', 'Z1', 480), "
                         "('1001', 1, '2024-07-05', 'K1', 'Z1', 480);"));
  RunCase c = {"", "", false, 1, 0, false, "", 0};
  Run(c);
  // The second day is added but the run keeps its first date; the rest is
  // not read.
  EXPECT_EQ(inst_.Query("MANDANT1", "SELECT Zk1Von, Zk1Bis, Zk1Tge FROM Zta331Zk1"),
            "2024-07-01|2024-07-01|20\n");
}

}  // namespace
