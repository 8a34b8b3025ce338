// The run guard: one run per circle at a time, whichever process or host
// it runs on (here this test process holds the guard while the built
// program starts), the run key of the next second, the heartbeat.
#include "run/run_guard.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "db/db.h"
#include "tables/work_tables.h"
#include "tables/billing.h"
#include "base/run_log.h"
#include "support/test_install.h"

namespace {

TEST(NextRunKey, IsTheNextSecondOfTheServerClockText) {
  struct Case { const char* key; const char* next; } cases[] = {
      {"18.12.2026 10:00:00", "18.12.2026 10:00:01"}, {"31.12.2024 23:59:59", "01.01.2025 00:00:00"},
      {"28.02.2024 23:59:59", "29.02.2024 00:00:00"}, {"28.02.2023 23:59:59", "01.03.2023 00:00:00"},
      {"", ""}, {"18.12.2026 10:00", ""}, {"18.12.2026 10:00:00x", ""}};
  for (const Case& c : cases) EXPECT_EQ(NextRunKey(c.key), c.next) << c.key;
}

class RunGuardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(inst_.Create());
    ASSERT_TRUE(inst_.Exec("MANDANT1", R"(
      INSERT INTO O1001AbrKreis (AkrNum, AkrLug, AkrSsl, AkrAdt) VALUES
        ('01', 'DV1', 1, 98), ('02', 'DV1', 0, 98);
      INSERT INTO Zta171Lug (LugLug, LugLgp) VALUES ('DV1', 'DATEV');
      INSERT INTO Zta330Abr (AbrAkr, AbrNum, AbrVon, AbrBis) VALUES
        ('01', 240, '2024-05-01', '2024-05-31'), ('02', 250, '2024-05-01', '2024-05-31');
      INSERT INTO Zta170Lg1 (Lg1Num, Lg1Stz) VALUES ('DATEV', 'LA');
      INSERT INTO Zta171Lu1 (Lu1Num, Lu1Stz, Lu1Ztk, Lu1Lna, Lu1Gvo, Lu1Sts) VALUES
        ('DV1', 'LA', 'MON', '1300', '2020-01-01', 1);
      INSERT INTO Zta310Bsv (BsvPnr, BsvAkr, BsvGvo) VALUES ('1001', '01', '2020-01-01'),
        ('2001', '02', '2020-01-01');
      INSERT INTO Zta331Zkb (ZkbPnr, ZkbZtr, ZkbDtm, ZkbZkt, ZkbStd) VALUES
        ('1001', 3, '2024-05-01', 'MON', 90), ('2001', 3, '2024-05-01', 'MON', 30);
    )"));
    ASSERT_TRUE(inst_.FillCalendar("2024-04-01", "2024-06-30"));
    ASSERT_EQ(dbConnect("", "", "lugtest", "MANDANT1"), DB_OK);
    inst_.billing = Billing();
    inst_.billing.schema = "MANDANT1";
    inst_.billing.circle = "01";
    inst_.billing.abrNum = 240;
    ASSERT_EQ(SQL_GetTimestamp(&inst_.billing.timestamp), DB_OK);
  }
  void TearDown() override {
    // The guard of this process is given back before the installation goes.
    if (inst_.billing.guarded) EndRunGuard(true);
    dbSetKeepAlive(nullptr, 0);
  }
  ProgramResult Run(const std::string& circle, const std::string& abr) {
    return inst_.Run({"lugtest", "MANDANT1", circle, abr, "0"});
  }
  std::string Q(const std::string& sql) { return inst_.Query("MANDANT1", sql); }
  TestInstall inst_;
};

TEST_F(RunGuardTest, ASecondRunOfTheCircleIsRefusedWhileTheFirstGoesOn) {
  ASSERT_TRUE(TakeRunGuard(&inst_.billing));
  std::string log = inst_.root + "/Vantesium_php/log/log#lug.txt";
  size_t mark = inst_.LogLines().size();
  ProgramResult r = Run("01", "240");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.console, "");
  std::vector<std::string> lines = inst_.LogLinesAfter(mark);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "LuG-Uebergabe Akr: 01 läuft bereits (Lauf vom " + inst_.billing.timestamp +
                              "), dieser Aufruf wird abgelehnt");
  // Refused before anything is written: status, records, its own run row,
  // and the running run's log, which a cleared interface would rotate.
  EXPECT_FALSE(FileExists(inst_.root + "/Vantesium_php/log/log#lug_1.txt"));
  EXPECT_EQ(Q("SELECT AkrAdt FROM O1001AbrKreis WHERE AkrNum = '01'"), "98\n");
  EXPECT_EQ(Q("SELECT COUNT(*) FROM Zta331Zk1"), "0\n");
  EXPECT_EQ(Q("SELECT Zk3Key, Zk3Stg FROM Zta331Zk3"), inst_.billing.timestamp + "|1\n");

  // Another circle goes on meanwhile.
  EXPECT_EQ(Run("02", "250").exitCode, 1);
  EXPECT_EQ(Q("SELECT Zk1Pnr FROM Zta331Zk1"), "2001\n");

  // Once the first run has ended, the circle runs again.
  ASSERT_EQ(EndRunGuard(true), DB_OK);
  EXPECT_EQ(Run("01", "240").exitCode, 1);
  EXPECT_EQ(Q("SELECT AkrAdt FROM O1001AbrKreis WHERE AkrNum = '01'"), "98\n");
  EXPECT_EQ(Q("SELECT Zk1Pnr FROM Zta331Zk1 ORDER BY 1"), "1001\n2001\n");
}

TEST_F(RunGuardTest, TheRunKeyMovesOnWhileAnotherRunHoldsIt) {
  std::string held = inst_.billing.timestamp;
  ASSERT_EQ(SQL_InsertRunRow(held, "02", 250), DB_OK);
  ASSERT_EQ(SQL_InsertRunRow(NextRunKey(held), "02", 250), DB_OK);
  EXPECT_EQ(SQL_InsertRunRow(held, "03", 260), DB_DUPLICATE);
  ASSERT_TRUE(TakeRunGuard(&inst_.billing));
  EXPECT_EQ(inst_.billing.timestamp, NextRunKey(NextRunKey(held)));
}

TEST_F(RunGuardTest, AHeartbeatKeepsTheRunAliveAndAGoneRunRowStopsTheRun) {
  ASSERT_TRUE(TakeRunGuard(&inst_.billing));
  ASSERT_TRUE(inst_.Exec("MANDANT1", "UPDATE Zta331Zk3 SET Zk3Std = Zk3Std - 20"));
  // The database layer calls the heartbeat before its statements once the
  // interval has passed.
  dbSetKeepAlive(TouchRunGuard, 0);
  int32_t rrm = 0;
  ASSERT_EQ(SQL_GetAkrRrm("01", &rrm), DB_OK);
  std::string fresh;
  EXPECT_EQ(SQL_GetLiveRunRow("01", "none", kStaleMinutes, &fresh), DB_OK);
  EXPECT_EQ(fresh, inst_.billing.timestamp);
  // Another run took this one for dead and removed its row: the run ends
  // without a status and without touching what is no longer its own.
  ASSERT_TRUE(inst_.Exec("MANDANT1", "DELETE FROM Zta331Zk3"));
  EXPECT_EXIT(SQL_GetAkrRrm("01", &rrm), ::testing::ExitedWithCode(1), "");
  std::vector<std::string> lines = inst_.LogLines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "Laufsatz vom " + inst_.billing.timestamp + " nicht mehr vorhanden");
  EXPECT_EQ(lines.back(), "Der Lauf wurde übernommen und schreibt nichts mehr");
  EXPECT_EQ(Q("SELECT AkrAdt FROM O1001AbrKreis WHERE AkrNum = '01'"), "98\n");
  dbSetKeepAlive(nullptr, 0);
  inst_.billing.guarded = false;
}

}  // namespace
