// The retro steps of the run sequence: the walk over earlier periods with
// its period list, the cap of AkrRrm, the LOGA copy and the difference step.
#include <gtest/gtest.h>

#include <algorithm>

#include "calc/calc_state.h"
#include "db/db.h"
#include "tables/billing.h"
#include "run/run_sequence.h"
#include "support/test_install.h"

namespace {

// Fixture for calling RunRetroWalk directly in the test process. Circle 01 asks for three retro
// months before billing 240, and the seed holds one person whose April was transferred with 480
// minutes but is now booked with 450, so a walk that reaches April has one difference of -30 to
// write.
class RetroWalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(inst_.Create());
    // Period 237 carries AbrSts 8 while the others carry 0. The walk test depends on this: it
    // expects 239 and 238 in the period list but not 237. The Zta331Zk1 row stands in for what the
    // April billing transferred.
    ASSERT_TRUE(inst_.Exec("MANDANT1", R"(
      INSERT INTO O1001AbrKreis (AkrNum, AkrLug, AkrRrm) VALUES ('01', 'LG1', 3);
      INSERT INTO Zta171Lug (LugLug, LugLgp) VALUES ('LG1', 'LOGA');
      INSERT INTO Zta330Abr (AbrAkr, AbrNum, AbrVon, AbrBis, AbrSts) VALUES
        ('01', 237, '2024-02-01', '2024-02-29', 8), ('01', 238, '2024-03-01', '2024-03-31', 0),
        ('01', 239, '2024-04-01', '2024-04-30', 0), ('01', 240, '2024-05-01', '2024-05-31', 0);
      INSERT INTO Zta170Lg1 (Lg1Num, Lg1Stz) VALUES ('LOGA', 'ZR');
      INSERT INTO Zta171Lu1 (Lu1Num, Lu1Stz, Lu1Ztk, Lu1Lna, Lu1Gvo, Lu1Rre, Lu1Sts) VALUES
        ('LG1', 'ZR', 'UE25', '1200', '2020-01-01', 1, 1);
      INSERT INTO Zta310Bsv (BsvPnr, BsvAkr, BsvGvo) VALUES ('1001', '01', '2020-01-01');
      INSERT INTO Zta331Zkb (ZkbPnr, ZkbZtr, ZkbDtm, ZkbKst, ZkbKtr, ZkbKrt, ZkbZkt, ZkbStd) VALUES
        ('1001', 3, '2024-04-01', 'K1', 'T1', 'L', 'UE25', 450);
      INSERT INTO Zta331Zk1 (Zk1Abr, Zk1Lfn, Zk1Stz, Zk1Bdt, Zk1Pnr, Zk1Zkt, Zk1Lna, Zk1Lgr, Zk1Kst,
                             Zk1Ktr, Zk1Krt, Zk1Std, Zk1Von, Zk1Bis, Zk1Sts, Zk1Rre, Zk1Sta, Zk1Upn)
        VALUES (239, 0, 'ZR', '2024-04-01', '1001', 'UE25', '1200', '     ', 'K1', 'T1', 'L', 480,
                '2024-04-01', '2024-04-30', 1, 1, 1, '1001');
    )"));
    ASSERT_TRUE(inst_.FillCalendar("2024-01-01", "2024-06-30"));
    // The walk runs in this process, so it needs its own connection, opened once the installation
    // and its rows exist.
    ASSERT_EQ(dbConnect("", "", "lugtest", "MANDANT1"), DB_OK);
    inst_.billing = Billing();
    inst_.billing.schema = "MANDANT1";
    inst_.billing.circle = "01";
    inst_.billing.abrNum = 240;
    inst_.billing.von = "2024.05.01";
    inst_.billing.bis = "2024.05.31";
    // This text is the run key. The LOGA test inserts a work record under exactly the same text,
    // so the two must be changed together.
    inst_.billing.timestamp = "18.12.2026 10:00:00";
    ASSERT_EQ(SQL_GetLug("01", &inst_.billing.lug), DB_OK);
    calcRun_ = CalcRunState();
  }
  TestInstall inst_;
  CalcRunState calcRun_;  // the run's accumulators handed to each call
};

TEST_F(RetroWalkTest, FewerEarlierPeriodsThanAskedForEndTheWalkNormally) {
  RunRetroWalk(inst_.billing, &calcRun_);
  std::vector<std::string> lines = inst_.LogLines();
  // Three months are asked for but only 239 and 238 qualify, so the third read finds no row and
  // logs status 100. The difference step must still follow.
  EXPECT_TRUE(HasLine(lines, "Rueckrechnungs-Lesenstatus: 100"));
  EXPECT_TRUE(HasLine(lines, "Differenzen ermitteln:"));
  // Newest period first; slots without a period stay 0.
  const int32_t expected[12] = {239, 238, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 12; i++) EXPECT_EQ(calcRun_.retroPeriods[i], expected[i]) << i;
  // The circle and billing of the command line are back for the export.
  EXPECT_EQ(inst_.billing.circle, "01");
  EXPECT_EQ(inst_.billing.abrNum, 240);
  EXPECT_EQ(inst_.billing.von, "2024.05.01");
  // April was transferred with 480 minutes and is now 450.
  EXPECT_EQ(inst_.Query("MANDANT1",
                        "SELECT Zk1Abr, Zk1Bdt, Zk1Std, Zk1Rre, Zk1Rrn FROM Zta331Zk1 WHERE Zk1Rre = 2"),
            "240|2024-04-01|-30|2|239\n");
  // The walk must leave no work records behind.
  EXPECT_EQ(inst_.Query("MANDANT1", "SELECT COUNT(*) FROM Zta331Zk3"), "0\n");
}

TEST_F(RetroWalkTest, OnlyTheExactNameLogaCopiesPeriodRecords) {
  // zk4 is the expected query output, line end included, because Query returns text. LOGA4 begins
  // with LOGA, so a comparison by prefix would fail the first case.
  const struct { const char* lgp; const char* zk4; } cases[] = {{"LOGA4", "0\n"}, {"LOGA", "1\n"}};
  for (const auto& c : cases) {
    // A period record under the run key that the walk does not recompute,
    // and one of another run key: that one belongs to another run and is
    // never copied.
    ASSERT_TRUE(inst_.Exec("MANDANT1",
                           "DELETE FROM Zta331Zk4; DELETE FROM Zta331Zk3; "
                           "INSERT INTO Zta331Zk3 (Zk3Key, Zk3Abr, Zk3Lfn, Zk3Stz, Zk3Bdt, Zk3Pnr, "
                           "Zk3Zkt, Zk3Lna, Zk3Lgr, Zk3Kst, Zk3Ktr, Zk3Krt, Zk3Std, Zk3Von, Zk3Bis) "
                           "VALUES ('18.12.2026 10:00:00', 238, 0, 'ZR', '2024-03-01', '1009', "
                           "'UE25', '1200', '     ', 'K1', 'T1', 'L', 60, '2024-03-01', '2024-03-31'), "
                           "('01.01.2026 00:00:00', 238, 0, 'ZR', '2024-03-01', '1008', 'UE25', "
                           "'1200', '     ', 'K1', 'T1', 'L', 60, '2024-03-01', '2024-03-31')"));
    // Only the copy in memory changes; the row in Zta171Lug still says LOGA.
    inst_.billing.lug.lgp = c.lgp;
    RunRetroWalk(inst_.billing, &calcRun_);
    EXPECT_EQ(inst_.Query("MANDANT1", "SELECT COUNT(*) FROM Zta331Zk4 WHERE Zk4Pnr = '1009'"), c.zk4)
        << c.lgp;
    EXPECT_EQ(inst_.Query("MANDANT1", "SELECT COUNT(*) FROM Zta331Zk4 WHERE Zk4Pnr = '1008'"), "0\n")
        << c.lgp;
  }
}

TEST_F(RetroWalkTest, NoRetroMonthsMeansNoWalk) {
  // SetUp has already filled the billing, so this takes effect only because the walk reads AkrRrm
  // itself.
  ASSERT_TRUE(inst_.Exec("MANDANT1", "UPDATE O1001AbrKreis SET AkrRrm = NULL"));
  RunRetroWalk(inst_.billing, &calcRun_);
  EXPECT_FALSE(HasLine(inst_.LogLines(), "Differenzen ermitteln:"));
  // April still differs by 30 minutes in the seed, so a count of 0 shows that no difference was
  // written.
  EXPECT_EQ(inst_.Query("MANDANT1", "SELECT COUNT(*) FROM Zta331Zk1 WHERE Zk1Rre = 2"), "0\n");
}

TEST_F(RetroWalkTest, MoreThanTwelveRetroMonthsAreCapped) {
  // Adds 14 periods, 101 to 114, for January 2022 to February 2023. Month 13, for example, gives
  // 2022 + 12 / 12 = 2023 and 12 % 12 + 1 = 1. Day 28 exists in every month, so it serves as the
  // end of each.
  std::string periods = "INSERT INTO Zta330Abr (AbrAkr, AbrNum, AbrVon, AbrBis) VALUES ";
  for (int m = 1; m <= 14; m++) {
    char row[80];
    snprintf(row, sizeof row, "%s('01', %d, '%04d-%02d-01', '%04d-%02d-28')", m > 1 ? ", " : "",
             100 + m, 2022 + (m - 1) / 12, (m - 1) % 12 + 1, 2022 + (m - 1) / 12, (m - 1) % 12 + 1);
    periods += row;
  }
  ASSERT_TRUE(inst_.Exec("MANDANT1", periods + "; UPDATE O1001AbrKreis SET AkrRrm = 20;"));
  RunRetroWalk(inst_.billing, &calcRun_);
  std::vector<std::string> lines = inst_.LogLines();
  EXPECT_TRUE(HasLine(lines, "Anzahl Rueckrechnungsmonate 20 zu gross, es werden 12 berechnet"));
  // With 239 and 238 there are 16 periods to choose from, so the cap of 12 ends the walk before
  // the reads run out.
  EXPECT_FALSE(HasLine(lines, "Rueckrechnungs-Lesenstatus: 100"));
  EXPECT_EQ(calcRun_.retroPeriods[0], 239);
  // Slots 0 and 1 hold 239 and 238, slot 2 holds 114, and counting down nine more gives 105 in
  // slot 11.
  EXPECT_EQ(calcRun_.retroPeriods[11], 105);
}

}  // namespace
