// Person statistics, the interruption count and the summary row.
#include "calc/statistics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "db/db.h"
#include "tables/billing.h"
#include "support/test_install.h"

namespace {

// Circle 01 with interface L1: lines of the kinds the statistics read.
// Person 100 is employed from 2020 on; the period is May 2024 unless a
// test moves it.
class StatisticsTest : public ::testing::Test {
 protected:
  // Each test starts from a new installation with its own state. CalcAbr is not run, so the fields
  // it would fill are set by hand here, and a test changes only those its case depends on.
  void SetUp() override {
    ASSERT_TRUE(inst_.Create());
    ASSERT_EQ(dbConnect("", "", "lugtest", "MANDANT1"), DB_OK);
    ASSERT_TRUE(inst_.FillCalendar("2023-11-01", "2025-02-28"));
    // The names are chosen to tell the two interfaces apart: X103 exists on L2 only, and NONE is a
    // line of kind 1 on L1 but of kind 104 on L2. A read that ignored the interface would
    // therefore count bookings it must leave out.
    ASSERT_TRUE(inst_.Exec("MANDANT1", R"(
      INSERT INTO O1001AbrKreis (AkrNum, AkrLug) VALUES ('01', 'L1'), ('02', 'L2');
      INSERT INTO Zta171Lug (LugLug, LugLgp) VALUES ('L1', 'DATEV'), ('L2', 'DATEV');
      INSERT INTO Zta171Lu1 (Lu1Num, Lu1Stz, Lu1Ztk, Lu1Lna, Lu1Gvo, Lu1Sts, Lu1Art) VALUES
        ('L1', 'S1', 'A103', 'W1', '2020-01-01', 103, 0),
        ('L1', 'S1', 'B103', 'W2', '2020-01-01', 103, 1),
        ('L1', 'S1', 'A104', 'W3', '2020-01-01', 104, 0),
        ('L1', 'S1', 'K4',   'W4', '2020-01-01', 4,   0),
        ('L1', 'S1', 'NONE', 'W5', '2020-01-01', 1,   0),
        ('L1', 'S1', 'P102', 'W8', '2020-01-01', 102, 0),
        ('L2', 'S1', 'X103', 'W6', '2020-01-01', 103, 0),
        ('L2', 'S1', 'NONE', 'W7', '2020-01-01', 104, 0);
    )"));
    inst_.billing = Billing();
    inst_.billing.schema = "MANDANT1";
    inst_.billing.circle = "01";
    inst_.billing.abrNum = 240;
    inst_.billing.lfn = 0;
    inst_.billing.timestamp = "03.06.2024 10:11:12";
    // The accumulators live outside cs_ and are reached through cs_.acc. They carry over from one
    // call to the next within a test, so a test that starts a new case has to clear personCalDays
    // itself.
    calcRun_ = CalcRunState();
    cs_ = CalcState();
    cs_.run = &inst_.billing;
    cs_.circle = "01";
    cs_.billingNum = 240;
    cs_.acc = &calcRun_;
    cs_.lug.lug = "L1";
    cs_.lug.lgp = "DATEV";
    SetPeriod("2024.05.01", "2024.05.31");
    cs_.emp.pnr = "100";
    cs_.emp.akr = "01";
    cs_.emp.gvo = "2020.01.01";
    cs_.emp.upn = "U100";
    // No line of kind 112 is configured above, so the interruption line is put into the state
    // directly. Its values S9, UNB and 1 come back in the rows that CountInterruptions writes.
    cs_.intr.found = true;
    cs_.intr.lna = "UNB";
    cs_.intr.stz = "S9";
    cs_.intr.rre = 1;
    cs_.master.kst = "KST1";
    cs_.master.ktr = "KTR1";
    cs_.master.krt = "KRT1";
  }

  // Sets the current and the billing range alike, with the first day as booking date. Dates in the
  // state are dotted, while the tables hold ISO dates with dashes.
  void SetPeriod(const char* von, const char* bis) {
    cs_.curVon = cs_.abrVon = cs_.bookingDate = von;
    cs_.curBis = cs_.abrBis = bis;
  }

  // Day records of person 100 for from..to (ISO): weekdays carry 480
  // target minutes, weekends none; unpaid time covers the target on the
  // days listed in unb.
  bool TargetDays(const char* from, const char* to, const std::vector<std::string>& unb) {
    // The list starts with an empty string so that the IN clause stays valid SQL when no unpaid
    // day is given.
    std::string list = "''";
    for (const std::string& d : unb) list += ", '" + d + "'";
    // Both ends of the range get a record. In strftime, '%w' gives 0 for Sunday and 6 for
    // Saturday. The rows are only added, so a test that calls this once per case empties Zta320Tgb
    // first.
    return inst_.Exec(
        "MANDANT1",
        std::string("WITH RECURSIVE d(x) AS (SELECT '") + from +
            "' UNION ALL SELECT date(x, '+1 day') FROM d WHERE x < '" + to +
            "') INSERT INTO Zta320Tgb (TgbPnr, TgbZtr, TgbDtm, TgbSol, TgbUnb) "
            "SELECT '100', 1, x, CASE WHEN strftime('%w', x) IN ('0', '6') THEN 0 ELSE 480 END, "
            "CASE WHEN x IN (" + list + ") THEN 480 ELSE 0 END FROM d");
  }

  // Runs the two halves in the order of the calculation, without the balance rows that come
  // between them there. The first half resets the statistics, so it has to come first.
  void Statistics() {
    CalcStatisticsBeforeBalance(&cs_);
    CalcStatisticsAfterBalance(&cs_);
  }

  // Returns one line per interruption row, holding Zk1Std, which is the number of interruptions.
  // Two interruptions are thus one row "2\n", and an empty string means that no row was written.
  std::string InterruptionRows() {
    return inst_.Query("MANDANT1", "SELECT Zk1Std FROM Zta331Zk1 WHERE Zk1Sts = 112");
  }

  TestInstall inst_;
  CalcRunState calcRun_;  // the run's accumulators handed to each call
  CalcState cs_;
};

// A month covered in full counts 30 days whatever its length, while a part of a month counts its
// real days, both ends included: 11 to 31 May is 31 - 11 + 1 = 21, and 10 to 29 February is 20.
TEST_F(StatisticsTest, CalendarDaysOfTheEmploymentRange) {
  struct Case { const char* von; const char* bis; const char* gvo; const char* gbi; double days; } cases[] = {
      {"2024.05.01", "2024.05.31", "2020.01.01", "", 30},            // whole 31-day month
      {"2024.02.01", "2024.02.29", "2020.01.01", "", 30},            // whole 29-day month
      {"2024.05.01", "2024.05.31", "2024.05.11", "", 21},            // from the 11th
      {"2024.05.01", "2024.05.31", "2020.01.01", "2024.05.10", 10},  // up to the 10th
      {"2024.05.01", "2024.05.31", "2020.01.01", "2024.06.30", 30},  // ends after the period
      {"2024.02.01", "2024.02.29", "2024.02.10", "", 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.von) + " " + c.gvo + " " + c.gbi);
    // Each case stands for a new person. Without the reset, the days of the earlier cases would
    // use up the 30 that one person can get.
    calcRun_.personCalDays = 0;
    SetPeriod(c.von, c.bis);
    cs_.emp.gvo = c.gvo;
    cs_.emp.gbi = c.gbi;
    CalcStatisticsBeforeBalance(&cs_);
    EXPECT_EQ(cs_.stats.calDays, c.days);
    EXPECT_EQ(calcRun_.personCalDays, c.days);
  }
}

// The rows of one person overlap from the 12th to the 15th. The cap works through personCalDays,
// which is kept between the two calls, and not by comparing the ranges.
TEST_F(StatisticsTest, TwoEmploymentRowsOfOnePersonGetAtMost30Days) {
  // Newer row from the 12th (20 days), older row up to the 15th (15 days).
  cs_.emp.gvo = "2024.05.12";
  Statistics();
  EXPECT_EQ(cs_.stats.calDays, 20);
  WriteSummaryRow(&cs_);
  cs_.emp.gvo = "2024.04.01";
  cs_.emp.gbi = "2024.05.15";
  Statistics();
  // The older row covers 15 days, but 20 of the 30 are already taken by the newer one, so 30 - 20
  // = 10 remain.
  EXPECT_EQ(cs_.stats.calDays, 10);
  EXPECT_EQ(calcRun_.personCalDays, 30);
  WriteSummaryRow(&cs_);
  // The second write adds to the first row, 20 + 10 = 30. No balance has added service tenths, so
  // Zk2Svt equals Zk2Stt.
  EXPECT_EQ(inst_.Query("MANDANT1", "SELECT Zk2Stt, Zk2Svt FROM Zta331Zk2"), "30.0|30.0\n");

  // The retro form caps alike: its sum over the rows is compared with
  // this summary row.
  cs_.retro = true;
  // Clearing the sum starts the person afresh. The employment range is set back to that of the
  // newer row as well, because the steps above left the older one in cs_.
  calcRun_.personCalDays = 0;
  cs_.emp.gvo = "2024.05.12";
  cs_.emp.gbi = "";
  Statistics();
  EXPECT_EQ(cs_.stats.calDays, 20);
  cs_.emp.gvo = "2024.04.01";
  cs_.emp.gbi = "2024.05.15";
  Statistics();
  EXPECT_EQ(cs_.stats.calDays, 10);
}

TEST_F(StatisticsTest, TargetDaysAndMonthlyMaximum) {
  // 20 weekdays of 480 minutes in May, records outside the range, of the
  // monthly kind and without target do not count.
  ASSERT_TRUE(TargetDays("2024-05-01", "2024-05-28", {}));
  // Each row breaks one condition: a date before or after May, the monthly kind 3, or another
  // person. The monthly record of 1 May is the one that supplies the maximum of 600; the 999 of
  // April must not show up.
  ASSERT_TRUE(inst_.Exec("MANDANT1", R"(
    INSERT INTO Zta320Tgb (TgbPnr, TgbZtr, TgbDtm, TgbSol, TgbMax) VALUES
      ('100', 1, '2024-04-30', 480, 0), ('100', 1, '2024-06-03', 480, 0),
      ('100', 3, '2024-05-01', 7000, 600), ('100', 3, '2024-04-01', 0, 999),
      ('200', 1, '2024-05-02', 480, 0);
  )"));
  // The monthly maximum is filled for DATEV and stays 0 for PSYBR, while the target figures are
  // the same for both.
  struct Case { const char* lgp; double monthMax; } cases[] = {{"DATEV", 600}, {"PSYBR", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lgp);
    cs_.lug.lgp = c.lgp;
    CalcStatisticsBeforeBalance(&cs_);
    // 1 to 28 May 2024 has 20 weekdays, and 20 * 480 = 9600 minutes. The second case expects the
    // same figures, so the values must be counted anew on each call and not added up.
    EXPECT_EQ(cs_.stats.targetDays, 20);
    EXPECT_EQ(cs_.stats.targetMin, 9600);
    EXPECT_EQ(cs_.stats.monthMax, c.monthMax);
  }
  // The state is still that of the last case, PSYBR, hence the monthly maximum of 0. The target
  // minutes become hours: 9600 / 60 = 160.
  Zk2Values v = SummaryValues(cs_);
  EXPECT_EQ(v.sln, 160);
  EXPECT_EQ(v.slt, 20);
  EXPECT_EQ(v.zes, 0);
}

TEST_F(StatisticsTest, BookedDaysAndHoursOfTheKinds) {
  // Days are counted once per date, so the two cost centres on the 2nd make one day. A booking of
  // 0 minutes counts for B103 on the 6th but not for A103 on the 3rd; the two lines differ in
  // Lu1Art. Monthly bookings, those of April and those of person 200 stay out.
  ASSERT_TRUE(inst_.Exec("MANDANT1", R"(
    INSERT INTO Zta331Zkb (ZkbPnr, ZkbZtr, ZkbDtm, ZkbKst, ZkbZkt, ZkbStd) VALUES
      ('100', 1, '2024-05-02', 'K1', 'A103', 60),
      ('100', 1, '2024-05-02', 'K2', 'A103', 30),
      ('100', 1, '2024-05-03', 'K1', 'A103', 0),
      ('100', 1, '2024-05-06', 'K1', 'B103', 0),
      ('100', 1, '2024-05-07', 'K1', 'X103', 60),
      ('100', 3, '2024-05-08', 'K1', 'A103', 60),
      ('100', 1, '2024-04-30', 'K1', 'A103', 60),
      ('100', 1, '2024-05-07', 'K1', 'A104', 30),
      ('100', 1, '2024-05-20', 'K1', 'A104', 45),
      ('100', 1, '2024-05-09', 'K1', 'K4', 120),
      ('100', 1, '2024-05-13', 'K1', 'P102', 60),
      ('100', 3, '2024-05-09', 'K1', 'K4', 500),
      ('100', 1, '2024-05-09', 'K1', 'NONE', 500),
      ('200', 1, '2024-05-09', 'K1', 'K4', 500);
  )"));
  // Presence days (tenths) come from the kind-102 booking on the 13th.
  struct Case { const char* gvo; const char* gbi; double d103, d104, kind4, presence; } cases[] = {
      {"2020.01.01", "", 2, 2, 195, 10},          // A103 on the 2nd, B103 with 0 minutes on the 6th
      {"2024.05.05", "", 1, 2, 195, 10},          // range from the 5th
      {"2020.01.01", "2024.05.08", 2, 1, 30, 0},  // range up to the 8th
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.gvo) + " " + c.gbi);
    calcRun_.personCalDays = 0;
    cs_.emp.gvo = c.gvo;
    cs_.emp.gbi = c.gbi;
    Statistics();
    // With the full range these are the 2nd and the 6th. A start on the 5th drops the 2nd and
    // leaves 1, while an end on the 8th keeps both.
    EXPECT_EQ(cs_.stats.days103, c.d103);
    EXPECT_EQ(cs_.stats.days104, c.d104);
    // The minutes of kind 104 are added to those of kind 4: 30 + 45 + 120 = 195. With the range
    // ending on the 8th, only the 30 minutes of the 7th remain.
    EXPECT_EQ(cs_.stats.kind4Min, c.kind4);
    EXPECT_EQ(cs_.stats.presence, c.presence);
  }
  // Another circle reads its own interface's lines.
  cs_.emp.gvo = "2020.01.01";
  cs_.emp.gbi = "";
  // Only the circle changes, while cs_.lug still names L1, so the kinds must be found through the
  // circle's own interface. On L2 the X103 booking of the 7th is a day of kind 103, NONE on the
  // 9th gives the day of kind 104 and the 500 minutes, and there is no line of kind 102 for
  // presence.
  cs_.circle = "02";
  Statistics();
  EXPECT_EQ(cs_.stats.days103, 1);
  EXPECT_EQ(cs_.stats.days104, 1);
  EXPECT_EQ(cs_.stats.kind4Min, 500);
  EXPECT_EQ(cs_.stats.presence, 0);
}

TEST_F(StatisticsTest, PsybrModelDaysAddTargetAnd103Days) {
  // Model M1 has two validity rows: 420 minutes up to 9 May and 0 from the 10th. The day must
  // therefore be matched with the row valid on it, not just with the model's number.
  ASSERT_TRUE(inst_.Exec("MANDANT1", R"(
    INSERT INTO Zta140Azv (AzvNum, AzvGvo, AzvGbi, AzvSol) VALUES
      ('M1', '2020-01-01', '2024-05-09', 420), ('M1', '2024-05-10', NULL, 0),
      ('M0', '2020-01-01', NULL, 0);
    INSERT INTO Zta329Ztg (ZtgPnr, ZtgVon, ZtgAzt) VALUES
      ('100', '2024-05-02', 'M1'), ('100', '2024-05-03', 'M1'), ('100', '2024-05-06', 'M1'),
      ('100', '2024-05-07', 'M1'), ('100', '2024-05-08', 'M0'), ('100', '2024-05-10', 'M1'),
      ('100', '2024-06-03', 'M1');
    INSERT INTO Zta320Tgb (TgbPnr, TgbZtr, TgbDtm, TgbSol) VALUES
      ('100', 1, '2024-05-02', 480), ('100', 1, '2024-05-08', 480), ('100', 1, '2024-05-10', 480);
    INSERT INTO Zta327Tag (TagPnr, TagTag, TagVon, TagKom) VALUES
      ('100', '2024-05-03', '2024-05-03 08:00:00', 1),
      ('100', '2024-05-06', '2024-05-06 08:00:00', 1),
      ('100', '2024-05-07', '2024-05-07 08:00:00', 0);
    INSERT INTO Zta331Zkb (ZkbPnr, ZkbZtr, ZkbDtm, ZkbZkt, ZkbStd) VALUES
      ('100', 1, '2024-05-06', 'A103', 60);
  )"));
  // Model days with target: the 2nd (booked target too: once more into
  // target days and minutes with the model's 420), the 3rd (presence, no
  // 103 booking: a 103 day), the 6th (presence but booked on 103: counted
  // by the bookings only), the 7th (no presence flag). The 8th's model has
  // no target, the 10th's valid model row neither.
  struct Case { const char* lgp; double targetDays, targetMin, d103; } cases[] = {
      {"PSYBR", 4, 1860, 3}, {"DATEV", 3, 1440, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lgp);
    cs_.lug.lgp = c.lgp;
    Statistics();
    // The day records alone give 3 days and 3 * 480 = 1440 minutes, which is what DATEV expects.
    // For PSYBR the 2nd is counted again with its model's minutes: 4 days and 1440 + 420 = 1860.
    EXPECT_EQ(cs_.stats.targetDays, c.targetDays);
    EXPECT_EQ(cs_.stats.targetMin, c.targetMin);
    EXPECT_EQ(cs_.stats.days103, c.d103);
  }
}

// Stale values of an earlier row are planted and must be gone after the first half. The service
// tenths are cleared too although they belong to the run's accumulators; personCalDays must
// survive instead, because the cap of 30 days spans the rows of a person.
TEST_F(StatisticsTest, ResetAtTheStartOfEveryEmploymentRow) {
  cs_.stats.days104 = 7;
  cs_.stats.presence = 5;
  calcRun_.serviceTenths = 55;
  CalcStatisticsBeforeBalance(&cs_);
  EXPECT_EQ(cs_.stats.days104, 0);
  EXPECT_EQ(cs_.stats.presence, 0);
  EXPECT_EQ(calcRun_.serviceTenths, 0);
}

// The inputs are set by hand, so only the conversion is checked: minutes become hours, and results
// are rounded to two decimals.
TEST_F(StatisticsTest, SummaryValuesAreRoundedToTwoDecimals) {
  cs_.stats.calDays = 30;
  calcRun_.serviceTenths = 55;
  cs_.stats.targetDays = 20;
  cs_.stats.presence = 185;
  cs_.stats.targetMin = 9600;
  cs_.stats.kind4Min = 100;  // 1.6666...
  cs_.stats.monthMax = 50;   // 0.8333...
  cs_.stats.days103 = 3;
  cs_.stats.days104 = 1.0 / 3;
  Zk2Values v = SummaryValues(cs_);
  EXPECT_EQ(v.stt, 30);
  // The service tenths are taken off the calendar days: 30 - 55 / 10 = 24.5.
  EXPECT_EQ(v.svt, 24.5);
  EXPECT_EQ(v.slt, 20);
  // Presence stays in tenths of a day and is not divided.
  EXPECT_EQ(v.ant, 185);
  EXPECT_EQ(v.sln, 160);
  EXPECT_EQ(v.uns, 1.67);
  EXPECT_EQ(v.zes, 0.83);
  EXPECT_EQ(v.bzt, 3);
  EXPECT_EQ(v.unt, 0.33);
}

// Both writes have the same billing and person, so they end in one row. The hours are rounded
// before they are added: 100 minutes give 1.67, and 1.67 + 1.67 = 3.34, whereas 200 minutes
// rounded once would give 3.33.
TEST_F(StatisticsTest, SummaryRowOfASecondEmploymentRowAdds) {
  cs_.stats.calDays = 20;
  cs_.stats.kind4Min = 100;
  WriteSummaryRow(&cs_);
  cs_.stats.calDays = 10;
  cs_.stats.kind4Min = 100;
  WriteSummaryRow(&cs_);
  EXPECT_EQ(inst_.Query("MANDANT1",
                        "SELECT Zk2Abr, Zk2Pnr, Zk2Bdt, Zk2Stt, Zk2Uns, Zk2Rre FROM Zta331Zk2"),
            "240|100|2024-05-01|30.0|3.34|0\n");
}

TEST_F(StatisticsTest, SummaryRowFailureStopsTheRun) {
  // The death test runs its statement in a child process whose memory is lost afterwards, so the
  // log is the evidence of what happened. The mark separates the child's lines from earlier ones.
  size_t mark = inst_.LogLines().size();
  // Names the database operation that is to fail. It is set before the child starts, which
  // inherits it, and removed afterwards so that later calls in this process work again.
  setenv("LUG_DB_FAIL", "SQL_WriteZk2", 1);
  EXPECT_EXIT(WriteSummaryRow(&cs_), ::testing::ExitedWithCode(1), "");
  unsetenv("LUG_DB_FAIL");
  std::vector<std::string> lines = inst_.LogLinesAfter(mark);
  ASSERT_GE(lines.size(), 2u);
  // A result of 0 from rfind with start 0 means that the line begins with this text. The specific
  // message has to come directly before the general abort line.
  EXPECT_EQ(lines[lines.size() - 2].rfind("Insert Zta331Zk2-Status: ", 0), 0u);
  EXPECT_NE(lines[lines.size() - 2].find(", Pnrnr: 100"), std::string::npos);
  EXPECT_EQ(lines.back(), "Abbruch wegen Fehler, Status: 60");
  EXPECT_EQ(inst_.Query("MANDANT1", "SELECT COUNT(*) FROM Zta331Zk2"), "0\n");
}

// ---- Interruptions --------------------------------------------------------------

TEST_F(StatisticsTest, InterruptionRunsWithinAPeriod) {
  // June 2024: the 3rd is a Monday; the month before has no qualifying day.
  struct Case { const char* name; std::vector<std::string> unb; const char* rows; } cases[] = {
      {"week, weekend, Monday, later three at the end",
       {"2024-06-03", "2024-06-04", "2024-06-05", "2024-06-06", "2024-06-07", "2024-06-10",
        "2024-06-26", "2024-06-27", "2024-06-28"},
       "1\n"},
      {"four, then target days, then one",
       {"2024-06-03", "2024-06-04", "2024-06-05", "2024-06-06", "2024-06-10"}, "1\n"},
      {"three, then target days, then one",
       {"2024-06-03", "2024-06-04", "2024-06-05", "2024-06-10"}, ""},
      {"five at the period end", {"2024-06-24", "2024-06-25", "2024-06-26", "2024-06-27", "2024-06-28"}, "1\n"},
      {"four at the period end", {"2024-06-25", "2024-06-26", "2024-06-27", "2024-06-28"}, ""},
      {"two runs", {"2024-06-03", "2024-06-04", "2024-06-05", "2024-06-06", "2024-06-07",
                    "2024-06-17", "2024-06-18", "2024-06-19", "2024-06-20", "2024-06-21"}, "2\n"},
  };
  // The table fixes the limits. Four unpaid days followed by target days and a further unpaid day
  // give 1, while three give nothing. A run still open at the end of the period needs five. Days
  // without target, such as weekends, do not break a run.
  SetPeriod("2024.06.01", "2024.06.30");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Day records would otherwise pile up for the same dates, and an interruption row left by an
    // earlier case would hide whether this one wrote its own.
    ASSERT_TRUE(inst_.Exec("MANDANT1", "DELETE FROM Zta320Tgb; DELETE FROM Zta331Zk1"));
    // The records start in May so that the month before the period has plain target days and
    // contributes no unpaid ones.
    ASSERT_TRUE(TargetDays("2024-05-01", "2024-06-30", c.unb));
    // Cleared by hand so that the check below shows whether this call set it; it must be set
    // exactly when a row was written.
    cs_.dataWritten = false;
    CountInterruptions(&cs_);
    EXPECT_EQ(InterruptionRows(), c.rows);
    EXPECT_EQ(cs_.dataWritten, c.rows[0] != '\0');
  }
}

TEST_F(StatisticsTest, InterruptionLogLinesAndRow) {
  SetPeriod("2024.06.01", "2024.06.30");
  ASSERT_TRUE(TargetDays("2024-05-01", "2024-06-30",
                         {"2024-06-03", "2024-06-04", "2024-06-05", "2024-06-06", "2024-06-07",
                          "2024-06-10", "2024-06-26"}));
  CountInterruptions(&cs_);
  std::vector<std::string> lines = inst_.LogLines();
  ASSERT_GE(lines.size(), 2u);
  // The gap counts target days only, both named dates excluded: 11 to 14, 17 to 21 and 24 to 25
  // June make 4 + 5 + 2 = 11.
  EXPECT_EQ(lines[lines.size() - 2], "--- 11 SollTage zwischen 2024.06.10 und 2024.06.26");
  EXPECT_EQ(lines.back(), "--- Unterbrechungen: 1");
  // The line's values come from cs_.intr, the cost assignment from cs_.master, and the dates are
  // stored in ISO form. The brackets make the single blank in Zk1Lgr visible.
  EXPECT_EQ(inst_.Query("MANDANT1",
                        "SELECT Zk1Abr, Zk1Lfn, Zk1Stz, Zk1Bdt, Zk1Pnr, Zk1Zkt, Zk1Lna, '[' || Zk1Lgr || ']', "
                        "Zk1Kst, Zk1Ktr, Zk1Krt, Zk1Std, Zk1Tge, Zk1Stg, Zk1Von, Zk1Bis, Zk1Sts, "
                        "Zk1Rre, Zk1Sta, Zk1Upn, Zk1Inf FROM Zta331Zk1"),
            "240|0|S9|2024-06-01|100|UNB|UNB|[ ]|KST1|KTR1|KRT1|1|0|0|2024-06-01|2024-06-30|112|"
            "1|0|U100|0\n");
  // The same row again is a duplicate: neither added nor reported.
  size_t before = inst_.LogLines().size();
  CountInterruptions(&cs_);
  EXPECT_EQ(InterruptionRows(), "1\n");
  lines = inst_.LogLines();
  // The repeated call logs just the gap and the total again. A third line would mean that the
  // duplicate had been reported as an error.
  ASSERT_EQ(lines.size(), before + 2);
  EXPECT_EQ(lines.back(), "--- Unterbrechungen: 1");
}

TEST_F(StatisticsTest, InterruptionLookBackIntoThePreviousMonth) {
  // A run that starts on the first qualifying day of the period continues
  // backwards over the weekend into the month before. Five days there take
  // back what the earlier period counted; a January period never looks
  // back.
  struct Case {
    const char* name;
    const char* von;
    const char* bis;
    // The day records have to reach back into the month before the period, or the look back would
    // find nothing to continue with.
    const char* tgbFrom;
    const char* tgbTo;
    std::vector<std::string> unb;
    const char* rows;
  } cases[] = {
      {"five days back", "2024.07.01", "2024.07.31", "2024-06-01", "2024-07-31",
       {"2024-06-24", "2024-06-25", "2024-06-26", "2024-06-27", "2024-06-28",
        "2024-07-01", "2024-07-02", "2024-07-03", "2024-07-04", "2024-07-05"},
       ""},
      {"four days back", "2024.07.01", "2024.07.31", "2024-06-01", "2024-07-31",
       {"2024-06-25", "2024-06-26", "2024-06-27", "2024-06-28",
        "2024-07-01", "2024-07-02", "2024-07-03", "2024-07-04", "2024-07-05"},
       "1\n"},
      {"nothing back", "2024.07.01", "2024.07.31", "2024-06-01", "2024-07-31",
       {"2024-07-01", "2024-07-02", "2024-07-03", "2024-07-04", "2024-07-05"}, "1\n"},
      {"January", "2024.01.01", "2024.01.31", "2023-12-01", "2024-01-31",
       {"2023-12-25", "2023-12-26", "2023-12-27", "2023-12-28", "2023-12-29",
        "2024-01-01", "2024-01-02", "2024-01-03", "2024-01-04", "2024-01-05"},
       "1\n"},
  };
  // Five unpaid days at the end of June already count there, so the run found in July is offset, 1
  // - 1 = 0, and no row is written. Four at the end of June did not count, so July keeps its 1.
  // The January case has the same pattern as the first but keeps its 1 as well.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(inst_.Exec("MANDANT1", "DELETE FROM Zta320Tgb; DELETE FROM Zta331Zk1"));
    ASSERT_TRUE(TargetDays(c.tgbFrom, c.tgbTo, c.unb));
    SetPeriod(c.von, c.bis);
    CountInterruptions(&cs_);
    EXPECT_EQ(InterruptionRows(), c.rows);
  }
}

TEST_F(StatisticsTest, LookBackStopsAtTargetDaysWithALogLine) {
  SetPeriod("2024.07.01", "2024.07.31");
  ASSERT_TRUE(TargetDays("2024-06-01", "2024-07-31",
                         {"2024-06-10", "2024-06-28", "2024-07-01", "2024-07-02"}));
  CountInterruptions(&cs_);
  // Back from the 1st: the 28th joins over the weekend, the 10th is
  // separated by target days (11th to 27th: 13 days).
  EXPECT_TRUE(HasLine(inst_.LogLines(), "--- 13 SollTage zwischen 2024.06.28 und 2024.06.10"));
  // With the 28th joined, the run is three days long, 28 June and 1 and 2 July, which is too short
  // to count.
  EXPECT_EQ(InterruptionRows(), "");
}

TEST_F(StatisticsTest, RetroInterruptionRowGoesToTheWorkTable) {
  SetPeriod("2024.06.01", "2024.06.30");
  ASSERT_TRUE(TargetDays("2024-05-01", "2024-06-30",
                         {"2024-06-24", "2024-06-25", "2024-06-26", "2024-06-27", "2024-06-28"}));
  // In the retro calculation the row goes to Zta331Zk3 instead of the transfer records. It is
  // keyed by the timestamp of the billing and carries the recalculated period 239, not the
  // billing's own number 240.
  cs_.retro = true;
  cs_.periodNum = 239;
  CountInterruptions(&cs_);
  EXPECT_EQ(InterruptionRows(), "");
  EXPECT_EQ(inst_.Query("MANDANT1",
                        "SELECT Zk3Key, Zk3Abr, Zk3Lfn, Zk3Stz, Zk3Zkt, Zk3Lna, Zk3Kst, Zk3Std, Zk3Sts "
                        "FROM Zta331Zk3"),
            "03.06.2024 10:11:12|239|0|S9|UNB|UNB|KST1|1|112\n");
}

// Unlike a duplicate row, which is passed over silently, a failed insert ends the run with code 1
// and leaves no row behind.
TEST_F(StatisticsTest, FailedInterruptionInsertStopsTheRun) {
  SetPeriod("2024.06.01", "2024.06.30");
  ASSERT_TRUE(TargetDays("2024-05-01", "2024-06-30",
                         {"2024-06-24", "2024-06-25", "2024-06-26", "2024-06-27", "2024-06-28"}));
  size_t mark = inst_.LogLines().size();
  setenv("LUG_DB_FAIL", "SQL_Zta331Zk1Insert1", 1);
  EXPECT_EXIT(CountInterruptions(&cs_), ::testing::ExitedWithCode(1), "");
  unsetenv("LUG_DB_FAIL");
  std::vector<std::string> lines = inst_.LogLinesAfter(mark);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2].rfind("   Insert/Update Fehler ", 0), 0u);
  EXPECT_EQ(lines.back(), "Abbruch wegen Fehler, Status: 60");
  EXPECT_EQ(InterruptionRows(), "");
}

TEST_F(StatisticsTest, FailedReadsStopTheRun) {
  struct Case { const char* op; const char* line; } cases[] = {
      {"SQL_Open_CurUnbDays", nullptr},
      {"SQL_GetBookedKinds", nullptr},
      {"SQL_Open_CurZtg", "SQL-Error bei Ermittlung Solltage: -1"},
  };
  // PSYBR is needed for the third case, since model days are added to the statistics for that
  // format and not for DATEV.
  cs_.lug.lgp = "PSYBR";
  SetPeriod("2024.07.01", "2024.07.31");
  ASSERT_TRUE(TargetDays("2024-06-01", "2024-07-31", {"2024-07-01"}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op);
    size_t mark = inst_.LogLines().size();
    setenv("LUG_DB_FAIL", c.op, 1);
    // Each case gets its own child, because the first failing read ends the process. If no read
    // stopped the run, exit code 0 would make the expectation fail.
    EXPECT_EXIT(
        {
          Statistics();
          CountInterruptions(&cs_);
          std::exit(0);
        },
        ::testing::ExitedWithCode(1), "");
    unsetenv("LUG_DB_FAIL");
    std::vector<std::string> lines = inst_.LogLinesAfter(mark);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Abbruch wegen Fehler, Status: 60");
    // Every one of these reads logs its own failure.
    std::string error = std::string("     ") + c.op + ", ERROR: ";
    // Exactly one line is required, so a failure must be neither swallowed nor logged a second
    // time on its way to the abort.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&](const std::string& l) { return l.rfind(error, 0) == 0; }),
              1);
    // A null line means that the case expects no message of its own beyond the read's error and
    // the abort.
    if (c.line != nullptr) {
      EXPECT_TRUE(HasLine(lines, c.line));
    }
  }
}

}  // namespace
