// CalcAbr in process: mapping lines and monthly accounts, person selection,
// record types, the interim summary row and the location abort.
#include "calc/calc_abr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tables/transfer_record.h"
#include "db/config_tables.h"
#include "db/db.h"
#include "tables/billing.h"
#include "support/test_install.h"

namespace {

// Circles 01 and 02 with interfaces L1 and L2 of program DATEV, record type S1.
const char* const kBase = R"(
  INSERT INTO O1001AbrKreis (AkrNum, AkrLug) VALUES ('01', 'L1'), ('02', 'L2');
  INSERT INTO Zta171Lug (LugLug, LugLgp) VALUES ('L1', 'DATEV'), ('L2', 'DATEV');
  INSERT INTO Zta170Lg1 (Lg1Num, Lg1Stz) VALUES ('DATEV', 'S1');
)";

// Monthly value (ZkbZtr 3) and day value (ZkbZtr 1) of person pnr, cost
// centre K1 unless given.
std::string Monthly(const std::string& zkt, int std, int stg = 0,
                    const std::string& day = "2024-05-31", const std::string& pnr = "1001") {
  // The default day is the last of May. Follow-up cases pass 2024-04-30 instead, which puts the
  // value into April, so that only the call for that month may find it.
  return "INSERT INTO Zta331Zkb (ZkbPnr, ZkbZtr, ZkbDtm, ZkbKst, ZkbKrt, ZkbZkt, ZkbStd, ZkbStg) "
         "VALUES ('" + pnr + "', 3, '" + day + "', 'K1', 'A1', '" + zkt + "', " +
         std::to_string(std) + ", " + std::to_string(stg) + ");";
}
std::string Daily(const std::string& zkt, const std::string& day, int std,
                  const std::string& kst = "K1") {
  // The person is fixed to 1001 and no quantity is set. A different kst splits one account over
  // two cost centres, which the calculation must keep apart.
  return "INSERT INTO Zta331Zkb (ZkbPnr, ZkbZtr, ZkbDtm, ZkbKst, ZkbKrt, ZkbZkt, ZkbStd) "
         "VALUES ('1001', 1, '" + day + "', '" + kst + "', 'A1', '" + zkt + "', " +
         std::to_string(std) + ");";
}
// Mapping lines of interface L1, record type S1. Each value row gives
// Lu1Ztk, Lu1Lna, Lu1Gvo, Lu1Tgw, Lu1Tge, Lu1Flg, Lu1Sts, Lu1Fkt, Lu1Ztr, Lu1Svk.
std::string Lines(const std::string& values, const std::string& lug = "L1") {
  // The value rows are matched to the columns by position through the star, so each row needs
  // exactly ten values in the order of the column list. The interface and the record type S1 are
  // put in front; a line of another record type needs its own insert.
  return "INSERT INTO Zta171Lu1 (Lu1Num, Lu1Stz, Lu1Ztk, Lu1Lna, Lu1Gvo, Lu1Tgw, Lu1Tge, Lu1Flg, "
         "Lu1Sts, Lu1Fkt, Lu1Ztr, Lu1Svk) SELECT '" + lug + "', 'S1', * FROM (VALUES " + values +
         ");";
}

// A test has its own install and database, but the cases of a table test share them. Their order
// is Clear(), the case's inserts, ResetRun(), the changes to inst_.billing and then RunBilling();
// changes made before ResetRun() would be lost, because it builds the billing anew.
class CalcAbrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(inst_.Create());
    ASSERT_EQ(dbConnect("", "", "lugtest", "MANDANT1"), DB_OK);
    // The calendar covers May and the April of the follow-up call, with a month to spare on either
    // side.
    ASSERT_TRUE(inst_.FillCalendar("2024-03-01", "2024-06-30"));
    ASSERT_TRUE(inst_.Exec("MANDANT1", kBase));
    ResetRun();
  }
  // Has to follow a case's update of Zta171Lug: the interface header is copied into the billing
  // here, and an earlier call would leave the old LugDtm, LugPnr or LugLgp in force. The
  // accumulators start empty again too, so that no case inherits sums from the one before.
  void ResetRun() {
    inst_.billing = Billing();
    inst_.billing.schema = "MANDANT1";
    inst_.billing.circle = "01";
    inst_.billing.abrNum = 240;
    inst_.billing.lfn = 0;
    inst_.billing.timestamp = "18.12.2026 10:00:00";
    inst_.billing.von = "2024.05.01";
    inst_.billing.bis = "2024.05.31";
    ASSERT_EQ(SQL_GetLug("01", &inst_.billing.lug), DB_OK);
    calcRun_ = CalcRunState();
  }
  // The circles, interfaces and record types of kBase stay. The header columns go back to their
  // starting values because cases change them, and a LugPnr of 1 left behind would shut out
  // persons without a payroll number in the next case.
  void Clear() {
    ASSERT_TRUE(inst_.Exec("MANDANT1",
                           "DELETE FROM Zta171Lu1; DELETE FROM Zta331Zkb; DELETE FROM Zta327Tag; "
                           "DELETE FROM Zta331Zk1; DELETE FROM Zta331Zk2; DELETE FROM Zta310Bsv; "
                           "UPDATE Zta171Lug SET LugDtm = 0, LugPnr = 0, LugLgp = 'DATEV';"));
  }
  // The billing of May (240); with followMonth also the follow-up call for
  // April (239).
  void RunBilling(int16_t followMonth = 0) {
    // May is computed first, also when a follow-up call is wanted, and both calls share calcRun_.
    // Their rows end up side by side in Zta331Zk1, where Zk1Von tells the months apart.
    EXPECT_EQ(CalcAbr(BillingPeriod(inst_.billing, &calcRun_)), DB_OK);
    if (followMonth == 0) return;
    // The April period is derived from that of May, so the booking date stays in May: a row of
    // April has Zk1Bdt 2024-05-01 and Zk1Von 2024-04-01. The dates of the month itself still have
    // to be set below.
    CalcPeriod april = FollowUpPeriod(BillingPeriod(inst_.billing, &calcRun_), "01", 239, followMonth);
    april.von = "2024.04.01";
    april.bis = "2024.04.30";
    EXPECT_EQ(CalcAbr(april), DB_OK);
  }
  // The rows are compared as one text, so the order given must settle the place of each row;
  // columns are parted by a bar and rows by a line feed.
  std::string Zk1(const std::string& cols, const std::string& order) {
    return inst_.Query("MANDANT1", "SELECT " + cols + " FROM Zta331Zk1 ORDER BY " + order);
  }
  TestInstall inst_;
  CalcRunState calcRun_;  // the run's accumulators handed to each call
};

struct LineCase {
  std::string name;
  std::string lines;     // value rows for Lines()
  std::string bookings;  // inserts into Zta331Zkb and Zta327Tag
  // Any value but 0 also makes the run an interim one, see the loop below.
  int16_t lfn;
  bool topas;
  int16_t lugDtm;
  int16_t followMonth;   // 0: no follow-up call
  std::string expected;  // Zkt|Lna|Bdt|Von|Std|Tge|Stg|Sts|Sta by Zkt, Lna, Bdt
  std::string logLine = "";  // logged exactly once when not empty
};

// This text is used in both directions: the case of two equal lines expects it once, and the other
// cases must not log it at all.
const char* const kDuplicateWarning = "Warnung Mehrfache Zuordnung: Zkt: Z1 -> Lna: W1";

TEST_F(CalcAbrTest, MappingLinesAndMonthlyAccounts) {
  // The plain monthly line, with Lu1Sts 5 as its only value besides 0. That 5 comes back as
  // Zk1Sts, which is how the case of two equal lines shows the winner: the newer line has 7.
  const std::string line = "('Z1', 'W1', '2020-01-01', 0, 0, 0, 5, 0, 0, 0)";
  // Lines that are monthly (Lu1Ztr 0) and have Lu1Tge count check days from these entries, 10 for
  // each day: two days give 20. The 2024-05-08 has a booking but no entry, so with Lu1Tgw its
  // count is 0 and it gets no row. Daily lines get their 10 a day without such entries.
  const std::string tagDays =
      "INSERT INTO Zta327Tag (TagPnr, TagTag) VALUES ('1001', '2024-05-06'), ('1001', '2024-05-07');";
  // Where a line must read day values, the monthly value 999 is a decoy that would show in Zk1Std.
  // TOPAS run 2 gives 60 + 60 = 120 and not 999. In the Lu1Flg case Z1 takes 60 from April and
  // leaves its 80 of May, Z2 takes 90 from May and leaves its 70 of April, and the April value of
  // Z3 is not transferred. A run of days adds up neighbouring days, 480 + 240 = 720, in one row
  // dated by its first day, while a change of cost centre starts a new row.
  const LineCase cases[] = {
      {"booked groups differing in quantity accumulate", line,
       Monthly("Z1", 60, 1) + Monthly("Z1", 30, 2), 0, false, 0, 0,
       "Z1|W1|2024-05-01|2024-05-01|90|0|3|5|1\n"},
      {"the newest of two equal lines wins",
       "('Z1', 'W1', '2020-01-01', 0, 0, 0, 5, 0, 0, 0), ('Z1', 'W1', '2024-01-01', 0, 0, 0, 7, 0, 0, 0)",
       Monthly("Z1", 60), 0, false, 0, 0, "Z1|W1|2024-05-01|2024-05-01|60|0|0|7|1\n",
       kDuplicateWarning},
      {"two wage types of one account are both computed",
       line + ", ('Z1', 'W2', '2020-01-01', 0, 0, 0, 6, 0, 0, 0)", Monthly("Z1", 60), 0, false, 0,
       0, "Z1|W1|2024-05-01|2024-05-01|60|0|0|5|1\nZ1|W2|2024-05-01|2024-05-01|60|0|0|6|1\n"},
      {"Lu1Tge transfers check days instead of minutes",
       "('Z1', 'W1', '2020-01-01', 0, 1, 0, 5, 0, 0, 0)",
       Monthly("Z1", 960) + Daily("Z1", "2024-05-06", 480) + Daily("Z1", "2024-05-07", 480) +
           tagDays,
       0, false, 0, 0, "Z1|W1|2024-05-01|2024-05-01|0|20|0|5|1\n",
       "PNR: 1001, Prueftage: 20, M-Konto: Z1,Kst-Stelle: K1, Kst-Art: A1"},
      {"a row without minutes is not written", line, Monthly("Z1", 0), 0, false, 0, 0, ""},
      {"an interim run skips monthly lines",
       line + ", ('Z2', 'W2', '2020-01-01', 0, 0, 0, 5, 0, 1, 0)",
       Monthly("Z1", 60) + Daily("Z2", "2024-05-06", 480), 1, false, 0, 0,
       "Z2|W2|2024-05-06|2024-05-06|480|0|0|5|2\n"},
      {"TOPAS run 2 sums the day values of monthly lines", line,
       Monthly("Z1", 999) + Daily("Z1", "2024-05-06", 60) + Daily("Z1", "2024-05-07", 60), 2, true,
       0, 0, "Z1|W1|2024-05-01|2024-05-01|120|0|0|5|1\n"},
      {"Lu1Flg 1 only in the follow-up call, -9 as 0",
       "('Z1', 'W1', '2020-01-01', 0, 0, 1, 5, 0, 0, 0), ('Z2', 'W2', '2020-01-01', 0, 0, -9, 5, 0, 0, 0),"
       "('Z3', 'W3', '2020-01-01', 0, 0, 2, 5, 0, 0, 0)",
       Monthly("Z1", 60, 0, "2024-04-30") + Monthly("Z2", 70, 0, "2024-04-30") +
           Monthly("Z3", 75, 0, "2024-04-30") + Monthly("Z1", 80) + Monthly("Z2", 90),
       0, false, 0, 1,
       "Z1|W1|2024-05-01|2024-04-01|60|0|0|5|1\nZ2|W2|2024-05-01|2024-05-01|90|0|0|5|1\n"},
      {"follow-up booking dates by Lu1Fkt with LugDtm 2",
       "('Z1', 'W1', '2020-01-01', 0, 0, 1, 5, 1, 0, 0), ('Z2', 'W2', '2020-01-01', 0, 0, 1, 5, 0, 0, 0)",
       Monthly("Z1", 60, 0, "2024-04-30") + Monthly("Z2", 70, 0, "2024-04-30"), 0, false, 2, 1,
       "Z1|W1|2024-04-30|2024-04-01|60|0|0|5|1\nZ2|W2|2024-05-31|2024-04-01|70|0|0|5|1\n"},
      {"Lu1Tgw writes one row per booked day",
       "('Z1', 'W1', '2020-01-01', 1, 0, 0, 5, 0, 0, 0)",
       Monthly("Z1", 999) + Daily("Z1", "2024-05-06", 480) + Daily("Z1", "2024-05-07", 240, "K2"),
       0, false, 0, 0,
       "Z1|W1|2024-05-06|2024-05-01|480|0|0|5|2\nZ1|W1|2024-05-07|2024-05-01|240|0|0|5|2\n"},
      {"Lu1Tgw with Lu1Tge: check days of each day, days without count not written",
       "('Z1', 'W1', '2020-01-01', 1, 1, 0, 5, 0, 0, 0)",
       Monthly("Z1", 999) + Daily("Z1", "2024-05-06", 480) + Daily("Z1", "2024-05-08", 240) +
           tagDays,
       0, false, 0, 0, "Z1|W1|2024-05-06|2024-05-01|0|10|0|5|2\n",
       "PNR: 1001, Prueftage: 10, T-Konto: Z1, Kst-Stelle: K1, Kst-Art: A1"},
      {"a daily line is written as runs of days",
       "('Z1', 'W1', '2020-01-01', 0, 0, 0, 5, 0, 1, 0)",
       Daily("Z1", "2024-05-06", 480) + Daily("Z1", "2024-05-07", 240), 0, false, 0, 0,
       "Z1|W1|2024-05-06|2024-05-06|720|0|0|5|2\n"},
      {"an absence on two cost centres: each centre's runs cover its own days",
       "('Z1', 'W1', '2020-01-01', 0, 1, 0, 5, 0, 1, 0)",
       Daily("Z1", "2024-05-06", 480) + Daily("Z1", "2024-05-07", 480) +
           Daily("Z1", "2024-05-08", 480, "K2"),
       0, false, 0, 0,
       "Z1|W1|2024-05-06|2024-05-06|0|20|0|5|2\nZ1|W1|2024-05-08|2024-05-08|0|10|0|5|2\n"},
      {"a follow-up run of days is booked a month later",
       "('Z1', 'W1', '2020-01-01', 0, 0, 1, 5, 0, 1, 0)", Daily("Z1", "2024-04-08", 480), 0, false,
       0, 1, "Z1|W1|2024-05-08|2024-04-08|480|0|0|5|2\n"},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    Clear();
    ASSERT_TRUE(inst_.Exec("MANDANT1",
                           "INSERT INTO Zta310Bsv (BsvPnr, BsvAkr, BsvGvo) VALUES ('1001', '01', "
                           "'2020-01-01');" +
                               Lines(c.lines) + c.bookings + "UPDATE Zta171Lug SET LugDtm = " +
                               std::to_string(c.lugDtm) + ";"));
    ResetRun();
    inst_.billing.lfn = c.lfn;
    // TOPAS run 2 is therefore an interim run as well. It still computes its monthly line, from
    // the day values, where the plain interim run 1 leaves such a line out.
    inst_.billing.interim = c.lfn != 0;
    inst_.billing.topas = c.topas;
    // The log grows over all cases of the test, so only the lines added from here on belong to
    // this case.
    size_t logBefore = inst_.LogLines().size();
    RunBilling(c.followMonth);
    // Zk1Sta, the last column, is 1 for a row that sums up the month and 2 for a row made from a
    // day or a run of days.
    EXPECT_EQ(Zk1("Zk1Zkt, Zk1Lna, Zk1Bdt, Zk1Von, Zk1Std, Zk1Tge, Zk1Stg, Zk1Sts, Zk1Sta",
                  "Zk1Zkt, Zk1Lna, Zk1Bdt"),
              c.expected);
    std::vector<std::string> log = inst_.LogLines();
    log.erase(log.begin(), log.begin() + static_cast<long>(logBefore));
    if (!c.logLine.empty()) {
      EXPECT_EQ(CountLines(log, c.logLine), 1u);
    }
    if (c.logLine != kDuplicateWarning) {
      EXPECT_EQ(CountLines(log, kDuplicateWarning), 0u);
    }
  }
}

TEST_F(CalcAbrTest, TheAccountsOfARecordTypesLinesAreReadTogether) {
  // n monthly lines on accounts A00.. and a daily line. An account no line
  // names is not transferred, nor one whose name this engine takes for
  // another (it compares case): the engine matches rows to accounts.
  // The values of every line's account come in one read per form and 31
  // accounts (one bit each), so 40 more lines cost their 40 inserts and one
  // read, and the highest bit of a read is used. The records are inserted
  // one by one here (the fault switch naming their insert, at a count no
  // run reaches, keeps them from being batched), so that each is one
  // statement.
  setenv("LUG_DB_FAIL", "SQL_Zta331Zk1Insert1:1000000", 1);
  long statements[2] = {0, 0};
  // 5 accounts fit into one read of 31, while 45 need two, of 31 and 14. The larger count thus
  // fills a read to its last bit and goes on into the next.
  const int counts[2] = {5, 45};
  for (int k = 0; k < 2; k++) {
    SCOPED_TRACE(counts[k]);
    Clear();
    std::string lines = "('D1', 'WD', '2020-01-01', 0, 0, 0, 5, 0, 1, 0)";
    // Neither of the first two values may show up in a result: XX has no line, and a01 differs
    // from the mapped A01 only in case. Taking it for A01 would change that account's 11 minutes.
    std::string bookings = Monthly("XX", 99) + Monthly("a01", 98) + Daily("D1", "2024-05-06", 30);
    std::string expected;
    for (int i = 0; i < counts[k]; i++) {
      char zkt[16];
      // Two digits keep the text order of the accounts the same as the order of the loop, A00 to
      // A44, with D1 behind them. The expected text can so be built in step with the query's ORDER
      // BY.
      snprintf(zkt, sizeof zkt, "A%02d", i);
      lines += std::string(", ('") + zkt + "', 'W', '2020-01-01', 0, 0, 0, 5, 0, 0, 0)";
      bookings += Monthly(zkt, 10 + i);
      expected += std::string(zkt) + "|" + std::to_string(10 + i) + "\n";
    }
    expected += "D1|30\n";
    ASSERT_TRUE(inst_.Exec("MANDANT1",
                           "INSERT INTO Zta310Bsv (BsvPnr, BsvAkr, BsvGvo) VALUES ('1001', '01', "
                           "'2020-01-01');" +
                               Lines(lines) + bookings));
    ResetRun();
    // Taken after the seeding and ResetRun(), so that the difference holds the statements of the
    // billing alone.
    long before = dbStatementCount();
    RunBilling();
    statements[k] = dbStatementCount() - before;
    EXPECT_EQ(Zk1("Zk1Zkt, Zk1Std", "Zk1Zkt"), expected);
  }
  unsetenv("LUG_DB_FAIL");
  // What a billing costs whatever its number of lines cancels out in the difference. A read for
  // each account would make it about 80.
  EXPECT_EQ(statements[1] - statements[0], 40 + 1);
}

TEST_F(CalcAbrTest, DailyLinesAfterEarlierInterimRunsGoToTheWorkTable) {
  ASSERT_TRUE(inst_.Exec("MANDANT1",
                         "INSERT INTO Zta310Bsv (BsvPnr, BsvAkr, BsvGvo) VALUES ('1001', '01', "
                         "'2020-01-01');" +
                             Lines("('Z1', 'W1', '2020-01-01', 0, 0, 0, 5, 0, 1, 0),"
                                   "('Z2', 'W2', '2020-01-01', 0, 0, 0, 5, 0, 0, 0)") +
                             Daily("Z1", "2024-05-06", 480) + Monthly("Z2", 60)));
  // The run itself keeps number 0, so this is the final run of a billing that already had interim
  // runs. Only the daily line is diverted; the monthly one still goes to Zta331Zk1.
  inst_.billing.highestLfn = 2;
  RunBilling();
  EXPECT_EQ(Zk1("Zk1Zkt", "Zk1Zkt"), "Z2\n");
  // Zk3Key is the timestamp of the billing, which sets the work rows of one run apart from those
  // of another.
  EXPECT_EQ(inst_.Query("MANDANT1",
                        "SELECT Zk3Key, Zk3Abr, Zk3Lfn, Zk3Zkt, Zk3Bdt, Zk3Von, Zk3Bis, Zk3Std "
                        "FROM Zta331Zk3"),
            "18.12.2026 10:00:00|240|0|Z1|2024-05-06|2024-05-06|2024-05-06|480\n");
  // TOPAS keeps its runs of days in the transfer records.
  inst_.billing.topas = true;
  // Runs on the same data without Clear(). Z2 still comes only once, so a repeated run replaces
  // its transfer records and does not add to them.
  RunBilling();
  EXPECT_EQ(Zk1("Zk1Zkt", "Zk1Zkt"), "Z1\nZ2\n");
}

struct PersonCase {
  std::string name;
  std::string bsv;  // value rows (BsvPnr, BsvAkr, BsvGvo, BsvGbi, BsvLug)
  std::string filter;
  int16_t lugPnr;
  int16_t followMonth;
  // Also holds the row OLD seeded for person 1001 where the run must leave it alone.
  std::string expected;  // Pnr|Lna|Upn by Pnr, Lna
  // A logged line may come more than once, for instance from both calls of a follow-up case; a
  // line in notLogged may not come at all.
  std::vector<std::string> logged, notLogged;
};

TEST_F(CalcAbrTest, PersonSelection) {
  // With the filter 1002, OLD of person 1001 survives, so the run deletes only rows of the persons
  // it selects; without a filter OLD disappears. With LugPnr 1, a BsvLug of NULL, blank or 0
  // counts as no payroll number, and 777 also becomes Zk1Upn in place of the person number. 1003
  // and 1007 both leave circle 01 on 2024-05-01, but only 1003 has a row in circle 02 and is left
  // out. In the follow-up case 1005 belonged to circle 02 in April, hence W1 for May and WF2 for
  // April.
  const PersonCase cases[] = {
      {"person filter",
       "('1001', '01', '2020-01-01', NULL, NULL), ('1002', '01', '2020-01-01', NULL, '')", "1002",
       0, 0, "1001|OLD|\n1002|W1|1002\n", {"Pnr: 1002", "PersNr-Lesen Status: 100"},
       {"Pnr: 1001"}},
      {"only persons with a payroll number",
       "('1001', '01', '2020-01-01', NULL, ''), ('1002', '01', '2020-01-01', NULL, NULL),"
       "('1003', '01', '2020-01-01', NULL, '0'), ('1004', '01', '2020-01-01', NULL, '777')",
       "", 1, 0, "1004|W1|777\n",
       {"Nur LuG-PersNr verarbeiten", "Pnr: 1004   PersNr-LuG verwenden: 777"},
       {"Pnr: 1001", "Alle PersNr verarbeiten"}},
      {"a person who moved to another circle at the period start",
       "('1003', '01', '2020-01-01', '2024-05-01', NULL), ('1003', '02', '2024-05-02', NULL, NULL),"
       "('1007', '01', '2020-01-01', '2024-05-01', NULL)",
       "", 0, 0, "1007|W1|1007\n",
       {"Pnr : 1003 in anderen AbrKreis gewechselt ->nicht berechnen", "Alle PersNr verarbeiten"},
       {}},
      {"a row starting on the last day; the older row counts as a new person",
       "('1004', '01', '2024-05-31', NULL, NULL), ('1009', '01', '2024-05-31', NULL, NULL),"
       "('1009', '01', '2020-01-01', '2024-05-30', NULL)",
       "", 0, 0, "1009|W1|1009\n", {"    -> neues Bsv im alten Abrkreis!"},
       {"    -> erst später eingetreten!"}},
      {"a row starting on the last day after a row of another circle: that circle's interface",
       "('1005', '01', '2024-05-31', NULL, NULL), ('1005', '02', '2020-01-01', '2024-05-30', NULL),"
       "('1006', '01', '2020-01-01', NULL, NULL)",
       "", 0, 0, "1005|W2|1005\n1006|W1|1006\n", {"Pnr: 1005", "Pnr: 1006"},
       {"    -> neues Bsv im alten Abrkreis!"}},
      {"follow-up call: another circle's interface, then the own one again",
       "('1005', '01', '2024-05-10', NULL, NULL), ('1005', '02', '2020-01-01', '2024-05-09', NULL),"
       "('1006', '01', '2020-01-01', NULL, NULL), ('1008', '01', '2024-05-10', NULL, NULL)",
       "", 0, 1,
       "1005|W1|1005\n1005|WF2|1005\n1006|W1|1006\n1006|WF1|1006\n1008|W1|1008\n",
       {"    -> erst später eingetreten!"}, {"    -> neues Bsv im alten Abrkreis!"}},
  };
  for (const PersonCase& c : cases) {
    SCOPED_TRACE(c.name);
    Clear();
    // The wage type tells which interface and which call produced a row: W1 and WF1 belong to L1,
    // W2 and WF2 to L2, and the WF lines have Lu1Flg 1, which only the follow-up call takes. 1006
    // returning to W1 after 1005 used W2 shows that the interface is chosen anew for each person.
    std::string seed =
        "INSERT INTO Zta310Bsv (BsvPnr, BsvAkr, BsvGvo, BsvGbi, BsvLug) VALUES " + c.bsv + ";" +
        Lines("('Z1', 'W1', '2020-01-01', 0, 0, 0, 5, 0, 0, 0),"
              "('Z1', 'WF1', '2020-01-01', 0, 0, 1, 5, 0, 0, 0)") +
        Lines("('Z1', 'W2', '2020-01-01', 0, 0, 0, 5, 0, 0, 0),"
              "('Z1', 'WF2', '2020-01-01', 0, 0, 1, 5, 0, 0, 0)",
              "L2") +
        "UPDATE Zta171Lug SET LugPnr = " + std::to_string(c.lugPnr) + ";"
        "INSERT INTO Zta331Zk1 (Zk1Abr, Zk1Stz, Zk1Bdt, Zk1Pnr, Zk1Lna, Zk1Von, Zk1Bis) VALUES "
        "(240, 'S1', '2024-05-01', '1001', 'OLD', '2024-05-01', '2024-05-31');";
    // All nine persons get values in both months, even those without an employment row in the
    // case. A person absent from the result was therefore not selected, and did not merely lack
    // bookings.
    for (const char* pnr : {"1001", "1002", "1003", "1004", "1005", "1006", "1007", "1008", "1009"})
      seed += Monthly("Z1", 60, 0, "2024-05-31", pnr) + Monthly("Z1", 60, 0, "2024-04-30", pnr);
    ASSERT_TRUE(inst_.Exec("MANDANT1", seed));
    ResetRun();
    inst_.billing.filter = c.filter;
    size_t logBefore = inst_.LogLines().size();
    RunBilling(c.followMonth);
    EXPECT_EQ(Zk1("Zk1Pnr, Zk1Lna, Zk1Upn", "Zk1Pnr, Zk1Lna"), c.expected);
    std::vector<std::string> log = inst_.LogLines();
    log.erase(log.begin(), log.begin() + static_cast<long>(logBefore));
    for (const std::string& l : c.logged) EXPECT_GE(CountLines(log, l), 1u) << l;
    for (const std::string& l : c.notLogged) EXPECT_EQ(CountLines(log, l), 0u) << l;
  }
}

TEST_F(CalcAbrTest, FirstFiveRecordTypes) {
  std::string seed = "INSERT INTO Zta310Bsv (BsvPnr, BsvAkr, BsvGvo) VALUES ('1001', '01', '2020-01-01');" +
                     Monthly("Z1", 60);
  // Starts at 2 because S1 is already in kBase; DATEV then has seven record types.
  for (int i = 2; i <= 7; i++)
    seed += "INSERT INTO Zta170Lg1 (Lg1Num, Lg1Stz) VALUES ('DATEV', 'S" + std::to_string(i) + "');";
  // Each type gets a line on the same account, so a type that is walked cannot stay without a row.
  // S6 and S7 leaving none comes from the limit of five alone. Lines() is of no use here, as it
  // writes S1 only.
  for (int i = 1; i <= 7; i++)
    seed += "INSERT INTO Zta171Lu1 (Lu1Num, Lu1Stz, Lu1Ztk, Lu1Lna, Lu1Gvo, Lu1Sts) VALUES ('L1', 'S" +
            std::to_string(i) + "', 'Z1', 'W" + std::to_string(i) + "', '2020-01-01', 5);";
  ASSERT_TRUE(inst_.Exec("MANDANT1", seed));
  RunBilling();
  EXPECT_EQ(Zk1("Zk1Stz, Zk1Lna", "Zk1Stz"), "S1|W1\nS2|W2\nS3|W3\nS4|W4\nS5|W5\n");
}

TEST_F(CalcAbrTest, NoRecordTypesMeansNoMappingLines) {
  ASSERT_TRUE(inst_.Exec("MANDANT1",
                         "INSERT INTO Zta310Bsv (BsvPnr, BsvAkr, BsvGvo) VALUES ('1001', '01', "
                         "'2020-01-01'); UPDATE Zta171Lug SET LugLgp = 'NONE';" +
                             Lines("('Z1', 'W1', '2020-01-01', 0, 0, 0, 5, 0, 0, 0)") +
                             Monthly("Z1", 60)));
  // SetUp() has already read the header with DATEV; without reading it again the run would still
  // find record type S1.
  ResetRun();
  // An empty list of record types is no failure: the call returns DB_OK and the run goes on
  // without data. If the list cannot be opened, the same log line is followed by the end of the
  // process, as FailedReadsStopTheRun shows.
  RunBilling();
  EXPECT_EQ(Zk1("Zk1Lna", "Zk1Lna"), "");
  std::vector<std::string> log = inst_.LogLines();
  EXPECT_EQ(CountLines(log, "Keine Satzarten gefunden !"), 1u);
  EXPECT_EQ(CountLines(log, "  - keine Daten ermittelt"), 1u);
}

TEST_F(CalcAbrTest, InterimSummaryRowsDoNotAccumulateServiceDays) {
  // Both persons book a daily line marked Lu1Svk; an interim run computes
  // no statistics, so its summary rows carry zeros, never a negative
  // service-day value gathered from its lines.
  ASSERT_TRUE(inst_.Exec("MANDANT1",
                         "INSERT INTO Zta310Bsv (BsvPnr, BsvAkr, BsvGvo) VALUES ('1001', '01', "
                         "'2020-01-01'), ('1002', '01', '2020-01-01');" +
                             Lines("('Z2', 'W2', '2020-01-01', 0, 1, 0, 5, 0, 1, 1)") +
                             Daily("Z2", "2024-05-06", 480) + Daily("Z2", "2024-05-07", 480)));
  // Number and interim flag are set together, as the billing holds them separately. The daily line
  // is still computed in such a run, so there are days that could wrongly reach the summary.
  inst_.billing.lfn = 1;
  inst_.billing.interim = true;
  RunBilling();
  EXPECT_EQ(inst_.Query("MANDANT1",
                        "SELECT Zk2Pnr, Zk2Stt, Zk2Svt, Zk2Slt, Zk2Ant FROM Zta331Zk2 ORDER BY Zk2Pnr"),
            "1001|0.0|0.0|0.0|0.0\n1002|0.0|0.0|0.0|0.0\n");
}

TEST_F(CalcAbrTest, FailedReadsStopTheRun) {
  // A monthly line with Lu1Tgw 1 reads the monthly account and then the single days. This one line
  // therefore reaches both the account read and the day read that the table below lets fail.
  ASSERT_TRUE(inst_.Exec("MANDANT1",
                         "INSERT INTO Zta310Bsv (BsvPnr, BsvAkr, BsvGvo) VALUES ('1001', '01', "
                         "'2020-01-01');" +
                             Lines("('Z1', 'W1', '2020-01-01', 1, 0, 0, 5, 0, 0, 0)") +
                             Monthly("Z1", 60) + Daily("Z1", "2024-05-06", 480)));
  // Each case names the statement that is made to fail and the line the run must log for it before
  // it ends.
  const struct {
    const char* op;
    const char* line;
  } cases[] = {
      {"SQL_DeleteZk1", "Fehler beim Loeschen der 331Zk1 -1, Abr: 240"},
      {"SQL_DeleteZk2", "Fehler beim Loeschen der 331Zk2: -1, Abr: 240"},
      {"SQL_Open_CurLg1", "Keine Satzarten gefunden !"},
      {"SQL_Open_CurPnr", "PersNr-Lesen Status: -1"},
      {"SQLCurOpen_Lu1", "Warnung Zta171Lu1-Status: -1, Stz: S1"},
      {"SQLCurOpen_zeitkonto", "Warnung Monatszeitkonto-Status: -1, Pnr: 1001, Zkt: Z1"},
      {"SQL_Open_CurZkbDay", "Warnung Tageszeitkonto_Status: -1, Pnr: 1001"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.op);
    size_t logBefore = inst_.LogLines().size();
    // Set before the death test, because the child process that runs the statement takes over the
    // environment as it is at that moment.
    setenv("LUG_DB_FAIL", c.op, 1);
    // The run ends its process, so it has to happen in a child. The log is a file, which is why
    // the child's lines can be read here afterwards.
    EXPECT_EXIT(CalcAbr(BillingPeriod(inst_.billing, &calcRun_)), ::testing::ExitedWithCode(1), "");
    unsetenv("LUG_DB_FAIL");
    std::vector<std::string> log = inst_.LogLines();
    log.erase(log.begin(), log.begin() + static_cast<long>(logBefore));
    EXPECT_EQ(CountLines(log, c.line), 1u);
    // Guards the next line, since back() of an empty vector is undefined.
    ASSERT_FALSE(log.empty());
    // The abort text must be the very last line: nothing of the calculation may go on after the
    // failed read.
    EXPECT_EQ(log.back(), "Abbruch wegen Fehler, Status: 60");
  }
}

TEST_F(CalcAbrTest, SupplementaryRowsOfLocation02272StopTheRun) {
  ASSERT_TRUE(inst_.Exec("MANDANT1",
                         "INSERT INTO Zta310Bsv (BsvPnr, BsvAkr, BsvGvo) VALUES ('1001', '01', "
                         "'2020-01-01');"));
  inst_.billing.location = "02272";
  inst_.billing.lfn = 2;
  // With number 2 the step for this location is left out, and the location alone must not stop the
  // run.
  inst_.billing.interim = true;
  // Run number 2 skips the step; a broken skip would abort the run.
  EXPECT_EXIT(std::exit(CalcAbr(BillingPeriod(inst_.billing, &calcRun_)) == DB_OK ? 0 : 2), ::testing::ExitedWithCode(0), "");
  inst_.billing.lfn = 0;
  inst_.billing.interim = false;
  // The same billing as number 0 does enter the step, fails to open its table and ends the process
  // with code 1.
  EXPECT_EXIT(CalcAbr(BillingPeriod(inst_.billing, &calcRun_)), ::testing::ExitedWithCode(1), "");
  std::vector<std::string> log = inst_.LogLines();
  // The count covers the log of both runs, so exactly one line also proves that the run with
  // number 2 never tried to open the table.
  EXPECT_EQ(CountLines(log, "      Fehler Öffnen Tab.Zta331Zks: -1"), 1u);
  EXPECT_EQ(CountLines(log, "Abbruch wegen Fehler, Status: 60"), 1u);
  // The ending process left its status 60 in the row of the circle, where it outlasts the process
  // and can be read from outside.
  EXPECT_EQ(inst_.Query("MANDANT1", "SELECT AkrAdt FROM O1001AbrKreis WHERE AkrNum = '01'"), "60\n");
}

}  // namespace
