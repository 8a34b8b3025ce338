// Check days and presence days: half-day codes, target-time rule, day
// records, zero-minute bookings.
#include "calc/day_counts.h"

#include <gtest/gtest.h>

#include <string>

#include "db/db.h"
#include "support/test_install.h"

namespace {

// Interface L1 of circle 01. Day code UA books on account Z1 (the account
// counted), UB on Z9, an absence account (kind 106) of the interface.
const char* const kBase = R"(
  INSERT INTO O1001AbrKreis (AkrNum, AkrLug) VALUES ('01', 'L1');
  INSERT INTO Zta171Lu1 (Lu1Num, Lu1Stz, Lu1Ztk, Lu1Lna, Lu1Gvo, Lu1Sts) VALUES
    ('L1', 'S1', 'Z9', 'W9', '2020-01-01', 106);
  INSERT INTO Zta131Fcd (FcdNum, FcdZkt) VALUES ('UA', 'Z1'), ('UB', 'Z9');
)";

// Both counts are in tenths of a day: 10 is a whole day, 5 a half. SetUp lays down only the
// circle, the absence line Z9 and the two day codes; the line of Z1, its booking and the day's
// records come from Seed, so a test that needs Z1 has to call Seed first.
class DayCountsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(inst_.Create());
    ASSERT_EQ(dbConnect("", "", "lugtest", "MANDANT1"), DB_OK);
    ASSERT_TRUE(inst_.Exec("MANDANT1", kBase));
  }
  // Line of account Z1 with kind sts and Lu1Art art; one booking of Z1 on
  // 2024-05-06 with minutes; a day record with the codes unless tag is
  // false; a target time unless sol is negative.
  void Seed(int sts, int art, int minutes, bool tag, const char* tgb, const char* htv,
            const char* htn, int sol) {
    // A null pointer becomes SQL NULL, which stands for a day record without that code.
    auto q = [](const char* s) { return s ? "'" + std::string(s) + "'" : std::string("NULL"); };
    std::string sql =
        "INSERT INTO Zta171Lu1 (Lu1Num, Lu1Stz, Lu1Ztk, Lu1Lna, Lu1Gvo, Lu1Sts, Lu1Art) VALUES "
        "('L1', 'S1', 'Z1', 'W1', '2020-01-01', " + std::to_string(sts) + ", " +
        std::to_string(art) + ");"
        "INSERT INTO Zta331Zkb (ZkbPnr, ZkbZtr, ZkbDtm, ZkbKst, ZkbKtr, ZkbZkt, ZkbStd) VALUES "
        "('1001', 1, '2024-05-06', 'K1', 'T1', 'Z1', " + std::to_string(minutes) + ");";
    // A day record with three NULL codes differs from no record at all: for check days the first
    // gives 10, the second 0.
    if (tag)
      sql += "INSERT INTO Zta327Tag (TagPnr, TagTag, TagTgb, TagHtv, TagHtn) VALUES "
             "('1001', '2024-05-06', " + q(tgb) + ", " + q(htv) + ", " + q(htn) + ");";
    // A target time of 0 still writes a record. With Lu1Sol set, that record brings the check day
    // down to 0, while a missing one leaves it at 10.
    if (sol >= 0)
      sql += "INSERT INTO Zta320Tgb (TgbPnr, TgbZtr, TgbDtm, TgbSol) VALUES "
             "('1001', 1, '2024-05-06', " + std::to_string(sol) + ");";
    ASSERT_TRUE(inst_.Exec("MANDANT1", sql));
  }
  TestInstall inst_;
};

struct CheckDayCase {
  const char* name;
  int sts, art, minutes;
  bool tag;
  const char *tgb, *htv, *htn;
  int lu1Sol;  // the line's Lu1Sol
  int tgbSol;  // -1: no target-time record
  int32_t expected;
};

// A half-day code of the counted account makes the day 5, and the same code in both halves makes
// it 10 again. A code of another account leaves a line of kind 1 at 10, but halves one of kind 102
// as long as the code is found in Zta131Fcd, which holds UA and UB but not XX.
TEST_F(DayCountsTest, CheckDays) {
  const CheckDayCase cases[] = {
      {"morning code of the account", 1, 0, 480, true, nullptr, "UA", nullptr, 0, -1, 5},
      {"afternoon code of the account", 1, 0, 480, true, nullptr, nullptr, "UA", 0, -1, 5},
      {"morning code of another account", 1, 0, 480, true, nullptr, "UB", nullptr, 0, -1, 10},
      {"kind 102 takes any readable code", 102, 0, 480, true, nullptr, "UB", nullptr, 0, -1, 5},
      {"kind 102 ignores an unknown code", 102, 0, 480, true, nullptr, "XX", nullptr, 0, -1, 10},
      {"both codes of the account", 1, 0, 480, true, nullptr, "UA", "UA", 0, -1, 10},
      {"no target time with Lu1Sol", 1, 0, 480, true, nullptr, "UA", nullptr, 1, 0, 0},
      {"target time with Lu1Sol", 1, 0, 480, true, nullptr, "UA", nullptr, 1, 480, 5},
      {"no target record with Lu1Sol", 1, 0, 480, true, nullptr, nullptr, nullptr, 1, -1, 10},
      {"target time 0 without Lu1Sol", 1, 0, 480, true, nullptr, nullptr, nullptr, 0, 0, 10},
      {"no day record", 1, 0, 480, false, nullptr, nullptr, nullptr, 0, -1, 0},
      {"0 minutes with Lu1Art 1", 1, 1, 0, true, nullptr, nullptr, nullptr, 0, -1, 10},
      {"0 minutes with Lu1Art 0", 1, 0, 0, true, nullptr, nullptr, nullptr, 0, -1, 0},
  };
  for (const CheckDayCase& c : cases) {
    SCOPED_TRACE(c.name);
    // SetUp runs once for the whole table, so each case removes what the one before it seeded. The
    // Z9 line and the day codes of kBase stay.
    ASSERT_TRUE(inst_.Exec("MANDANT1",
                           "DELETE FROM Zta171Lu1 WHERE Lu1Ztk = 'Z1'; DELETE FROM Zta331Zkb; "
                           "DELETE FROM Zta327Tag; DELETE FROM Zta320Tgb;"));
    Seed(c.sts, c.art, c.minutes, c.tag, c.tgb, c.htv, c.htn, c.tgbSol);
    // Lu1Sol reaches the count only as an argument; Seed does not store it in the line. The sixth
    // argument does not restrict the count here: "any" finds the booking although its row sets no
    // such value.
    EXPECT_EQ(CountCheckDays("1001", "2024.05.01", "2024.05.31", "Z1", "K1", "any", "T1",
                             static_cast<int16_t>(c.lu1Sol), static_cast<int16_t>(c.sts), "01"),
              c.expected);
  }
}

TEST_F(DayCountsTest, CheckDaysOnlyOfTheCostAssignmentAndPeriod) {
  // The booking is on 2024-05-06 with cost centre K1 and cost unit T1.
  Seed(1, 0, 480, true, nullptr, nullptr, nullptr, -1);
  // The cases only read, so one Seed serves them all. Both period limits are inclusive, as the
  // period of the single day 2024-05-06 still gives 10.
  struct Case { const char* from; const char* to; const char* kst; const char* ktr; int32_t days; } cases[] = {
      {"2024.05.01", "2024.05.31", "K2", "T1", 0},
      {"2024.05.01", "2024.05.31", "K1", "T2", 0},
      {"2024.05.07", "2024.05.31", "K1", "T1", 0},
      {"2024.05.06", "2024.05.06", "K1", "T1", 10},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CountCheckDays("1001", c.from, c.to, "Z1", c.kst, "", c.ktr, 0, 1, "01"), c.days)
        << c.from << " " << c.kst << " " << c.ktr;
  }
}

struct PresenceCase {
  const char* name;
  int art, minutes;
  bool tag;
  const char *tgb, *htv, *htn;
  double expected;
};

// Only codes that book on an absence account reduce the day: UB leads to Z9 of kind 106, UA to Z1
// of kind 102. One half-day code takes 5 off, two leave 0. Unlike a check day, a presence day
// needs no day record.
TEST_F(DayCountsTest, PresenceDays) {
  const PresenceCase cases[] = {
      {"plain presence day", 0, 480, false, nullptr, nullptr, nullptr, 10},
      {"full-day absence code", 0, 480, true, "UB", nullptr, nullptr, 0},
      {"morning absence code", 0, 480, true, nullptr, "UB", nullptr, 5},
      {"both half-day absence codes", 0, 480, true, nullptr, "UB", "UB", 0},
      {"code of a non-absence account", 0, 480, true, "UA", "UA", nullptr, 10},
      {"0 minutes with Lu1Art 1", 1, 0, false, nullptr, nullptr, nullptr, 10},
      {"0 minutes with Lu1Art 0", 0, 0, false, nullptr, nullptr, nullptr, 0},
  };
  for (const PresenceCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Zta320Tgb needs no clearing, since the target time of -1 passed to Seed never writes a
    // record there.
    ASSERT_TRUE(inst_.Exec("MANDANT1",
                           "DELETE FROM Zta171Lu1 WHERE Lu1Ztk = 'Z1'; DELETE FROM Zta331Zkb; "
                           "DELETE FROM Zta327Tag;"));
    Seed(102, c.art, c.minutes, c.tag, c.tgb, c.htv, c.htn, -1);
    EXPECT_DOUBLE_EQ(CountPresenceDays("1001", "2024.05.01", "2024.05.31", "01"), c.expected);
  }
}

// The booking stays the same throughout; first the kind of its line and then the circle decides.
// No circle 02 is set up, so it has no line that could make Z1 count.
TEST_F(DayCountsTest, PresenceDaysCountOnlyKind102AccountsOfTheCircle) {
  Seed(1, 0, 480, false, nullptr, nullptr, nullptr, -1);
  EXPECT_DOUBLE_EQ(CountPresenceDays("1001", "2024.05.01", "2024.05.31", "01"), 0);
  ASSERT_TRUE(inst_.Exec("MANDANT1", "UPDATE Zta171Lu1 SET Lu1Sts = 102 WHERE Lu1Ztk = 'Z1'"));
  EXPECT_DOUBLE_EQ(CountPresenceDays("1001", "2024.05.01", "2024.05.31", "01"), 10);
  EXPECT_DOUBLE_EQ(CountPresenceDays("1001", "2024.05.01", "2024.05.31", "02"), 0);
}

}  // namespace
