// Balance rows and the master cost centre of an employment row.
#include "calc/balance_rows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "db/db.h"
#include "tables/billing.h"
#include "support/test_install.h"

namespace {

// Person 100, May 2024, interface L1 of circle 01 with one balance line per
// group code; every source holds rows before, inside and after the period
// so that a wrong choice of row shows in the minutes.
class BalanceRowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(inst_.Create());
    ASSERT_EQ(dbConnect("", "", "lugtest", "MANDANT1"), DB_OK);
    ASSERT_TRUE(inst_.Exec("MANDANT1", R"(
      INSERT INTO O1001AbrKreis (AkrNum, AkrLug) VALUES ('01', 'L1'), ('02', 'L2');
      INSERT INTO Zta171Lug (LugLug, LugLgp) VALUES ('L1', 'DATEV'), ('L2', 'DATEV');
      INSERT INTO Zta171Lu1 (Lu1Num, Lu1Stz, Lu1Ztk, Lu1Lna, Lu1Lgr, Lu1Gvo, Lu1Gbi, Lu1Sts) VALUES
        ('L1', 'S1', 'ZSF', 'L-SFR',   'SFR',   '2020-01-01', NULL, 7),
        ('L1', 'S1', 'ZRU', 'L-RUL',   'RUL',   '2020-01-01', '1900-01-01', 0),
        ('L1', 'S2', 'ZGL', 'L-GLT',   'GLT',   '2020-01-01', '2024-05-31', 0),
        ('L1', 'S1', 'ZMG', 'L-MGF',   'MGF',   '2024-05-01', NULL, 0),
        ('L1', 'S1', 'ZMV', 'L-MGFV',  'MGFV',  '2020-01-01', NULL, 0),
        ('L1', 'S1', 'ZRZ', 'L-RZT',   'RZT',   '2020-01-01', NULL, 0),
        ('L1', 'S1', 'ZS5', 'L-SLD5V', 'SLD5V', '2020-01-01', NULL, 0),
        ('L1', 'S1', 'ZXX', 'L-LATE',  'RZT',   '2024-05-02', NULL, 0),
        ('L1', 'S1', 'ZXX', 'L-ENDED', 'MGF',   '2020-01-01', '2024-05-30', 0),
        ('L1', 'S1', 'ZXX', 'L-OTHER', 'XYZ',   '2020-01-01', NULL, 0),
        ('L2', 'S1', 'ZXX', 'L-L2',    'SFR',   '2020-01-01', NULL, 0);
      INSERT INTO Zta311Zuo (ZuoPnr, ZuoGvo, ZuoGbi, ZuoKst, ZuoKtr, ZuoKrt) VALUES
        ('100', '2020-01-01', '2024-04-30', 'OLD', 'T0', 'K0'),
        ('100', '2024-05-01', NULL, 'KST1', 'KTR1', 'KRT1');
      INSERT INTO Zta332Sfz (SfzPnr, SfzDtm, SfzAnt, SfzGen, SfzGvv) VALUES
        ('100', '2024-04-30', 99, 0, 0), ('100', '2024-05-31', 20, 5, 3);
      INSERT INTO Zta155Sfr (SfrMod, SfrAnz) VALUES ('M1', 8), ('M2', 1);
      INSERT INTO Zta332Utg (UtgPnr, UtgDtm, UtgRtg, UtgVtg) VALUES
        ('100', '2024-04-01', 99, 99), ('100', '2024-05-15', 12, 3), ('100', '2024-06-01', 77, 77);
      INSERT INTO Zta320Tgb (TgbPnr, TgbZtr, TgbDtm, TgbSa1, TgbVt1, TgbSa2, TgbVt2, TgbSa3, TgbVt3, TgbVt5) VALUES
        ('100', 1, '2024-04-30', 1, 1, 1, 1, 1, 1, 1),
        ('100', 1, '2024-05-28', 7, 3, 0, 0, 0, 0, 0),
        ('100', 1, '2024-05-29', 100, 10, 0, 0, 0, 0, 0),
        ('100', 1, '2024-05-30', 0, 0, 0, 0, 0, 0, 0),
        ('100', 1, '2024-05-31', 0, 5, 200, 20, 300, 30, 50),
        ('100', 3, '2024-05-31', 9000, 9000, 9000, 9000, 9000, 9000, 9000),
        ('100', 1, '2024-06-01', 0, 0, 0, 21, 0, 0, 51),
        ('100', 1, '2024-06-02', 999, 999, 999, 999, 999, 999, 999);
    )"));
    inst_.billing = Billing();
    inst_.billing.schema = "MANDANT1";
    inst_.billing.circle = "01";
    inst_.billing.abrNum = 240;
    inst_.billing.lfn = 0;
    inst_.billing.timestamp = "03.06.2024 10:11:12";
    cs_ = CalcState();
    cs_.run = &inst_.billing;
    acc_ = CalcRunState();
    cs_.acc = &acc_;  // required: the records draw their LOGA2 numbers from it
    cs_.circle = "01";
    cs_.billingNum = 240;
    cs_.lug.lug = "L1";
    cs_.lug.lgp = "DATEV";
    cs_.curVon = cs_.abrVon = "2024.05.01";
    cs_.curBis = cs_.abrBis = "2024.05.31";
    cs_.bookingDate = "2024.05.01";
    cs_.emp.pnr = "100";
    cs_.emp.akr = "01";
    cs_.emp.gvo = "2020.01.01";
    cs_.emp.sfr = "M1";
    cs_.emp.upn = "U100";
  }

  // Minutes per wage type, "lna=std" joined by blanks, ordered by wage type.
  std::string Minutes() {
    std::string rows = inst_.Query(
        "MANDANT1", "SELECT Zk1Lna || '=' || Zk1Std FROM Zta331Zk1 ORDER BY Zk1Lna");
    for (char& c : rows)
      if (c == '\n') c = ' ';
    return rows;
  }

  TestInstall inst_;
  CalcState cs_;
  CalcRunState acc_;
};

TEST_F(BalanceRowsTest, EachGroupCodeTakesItsSource) {
  WriteBalanceRows(&cs_);
  // SFR (20 - 8 * (5 - 3)) * 60; RUL 12 * 60 without the carry-over;
  // GLT after the period: last day record 05-31 (0 + 5); MGF and RZT of
  // 05-31; MGFV and SLD5V of 06-01, the day after the first record on or
  // after the period end.
  EXPECT_EQ(Minutes(),
            "L-GLT=5 L-MGF=220 L-MGFV=21 L-RUL=720 L-RZT=330 L-SFR=240 L-SLD5V=51 ");
  EXPECT_TRUE(cs_.dataWritten);
}

TEST_F(BalanceRowsTest, RowsCarryTheLineTheMasterCostAndFixedColumns) {
  WriteBalanceRows(&cs_);
  EXPECT_EQ(inst_.Query("MANDANT1",
                        "SELECT Zk1Abr, Zk1Lfn, Zk1Stz, Zk1Bdt, Zk1Pnr, Zk1Zkt, '[' || Zk1Lgr || ']', "
                        "Zk1Kst, Zk1Ktr, Zk1Krt, Zk1Tge, Zk1Stg, Zk1Von, Zk1Bis, Zk1Sts, Zk1Rre, "
                        "Zk1Sta, Zk1Upn, Zk1Inf, Zk1Su1 FROM Zta331Zk1 WHERE Zk1Lna = 'L-SFR'"),
            "240|0|S1|2024-05-01|100|ZSF|[ ]|KST1|KTR1|KRT1|0|0|2024-05-01|2024-05-31|0|0|0|"
            "U100|0|0.0\n");
  EXPECT_EQ(inst_.Query("MANDANT1", "SELECT COUNT(*) FROM Zta331Zk1 WHERE Zk1Kst <> 'KST1'"), "0\n");
}

TEST_F(BalanceRowsTest, RemainingLeaveAddsCarryOverOnlyForPsybr) {
  struct Case { const char* lgp; const char* expected; } cases[] = {
      {"DATEV", "L-RUL=720 "}, {"PSYBR", "L-RUL=900 "}, {"PSYB", "L-RUL=720 "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lgp);
    ASSERT_TRUE(inst_.Exec("MANDANT1", "DELETE FROM Zta331Zk1; DELETE FROM Zta171Lu1 WHERE Lu1Lgr <> 'RUL'"));
    cs_.lug.lgp = c.lgp;
    WriteBalanceRows(&cs_);
    EXPECT_EQ(Minutes(), c.expected);
  }
}

TEST_F(BalanceRowsTest, FlextimeDependsOnTheRunDate) {
  // Inside the period (or on its last day) the day before the latest day
  // record with a flextime balance (05-29) is taken: 05-28, 7 + 3.
  struct Case { const char* timestamp; const char* expected; } cases[] = {
      {"01.06.2024 00:00:00", "L-GLT=5 "},
      {"31.05.2024 23:59:59", "L-GLT=10 "},
      {"20.05.2024 08:00:00", "L-GLT=10 "}};
  ASSERT_TRUE(inst_.Exec("MANDANT1", "DELETE FROM Zta171Lu1 WHERE Lu1Lgr <> 'GLT'"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.timestamp);
    ASSERT_TRUE(inst_.Exec("MANDANT1", "DELETE FROM Zta331Zk1"));
    inst_.billing.timestamp = c.timestamp;
    WriteBalanceRows(&cs_);
    EXPECT_EQ(Minutes(), c.expected);
  }
}

TEST_F(BalanceRowsTest, ShiftFreeRowNeedsEntitlementAndModel) {
  ASSERT_TRUE(inst_.Exec("MANDANT1", "DELETE FROM Zta171Lu1 WHERE Lu1Lgr <> 'SFR'"));
  struct Case { const char* sfr; const char* sfzEnd; const char* expected; } cases[] = {
      {"M2", "2024-05-31", "L-SFR=1080 "},  // (20 - 1 * 2) * 60
      {"M9", "2024-05-31", "L-SFR=1200 "},  // no model row: SfrAnz 0
      {"", "2024-05-31", ""},               // no model named: no row
      {"M1", "2024-05-30", ""},             // no entitlement at the period end: no row
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sfr) + " " + c.sfzEnd);
    ASSERT_TRUE(inst_.Exec("MANDANT1", std::string("DELETE FROM Zta331Zk1; UPDATE Zta332Sfz SET SfzDtm = '") +
                                           c.sfzEnd + "' WHERE SfzAnt = 20"));
    cs_.emp.sfr = c.sfr;
    WriteBalanceRows(&cs_);
    EXPECT_EQ(Minutes(), c.expected);
  }
}

TEST_F(BalanceRowsTest, ShiftFreeValueBeyondTheShortRangeKeepsItsMinutes) {
  // 600 days * 60 = 36000 minutes: beyond 16 bits, but the column holds it.
  ASSERT_TRUE(inst_.Exec("MANDANT1", "DELETE FROM Zta171Lu1 WHERE Lu1Lgr <> 'SFR';"
                                     "UPDATE Zta332Sfz SET SfzAnt = 600, SfzGen = 0, SfzGvv = 0 WHERE SfzAnt = 20"));
  WriteBalanceRows(&cs_);
  EXPECT_EQ(Minutes(), "L-SFR=36000 ");
}

TEST_F(BalanceRowsTest, SourceWithoutRowWritesZero) {
  cs_.emp.pnr = "200";
  WriteBalanceRows(&cs_);
  // No shift-free entitlement: no SFR row; every other balance 0.
  EXPECT_EQ(Minutes(), "L-GLT=0 L-MGF=0 L-MGFV=0 L-RUL=0 L-RZT=0 L-SLD5V=0 ");
  EXPECT_EQ(inst_.Query("MANDANT1", "SELECT DISTINCT '[' || Zk1Kst || Zk1Ktr || Zk1Krt || ']' FROM Zta331Zk1"),
            "[]\n");
  EXPECT_TRUE(HasLine(inst_.LogLines(), "Keine Stammkostenstelle für PNR 200"));
}

TEST_F(BalanceRowsTest, SecondEmploymentRowDoesNotStoreTheBalancesAgain) {
  WriteBalanceRows(&cs_);
  size_t lines = inst_.LogLines().size();
  cs_.emp.gvo = "2019.01.01";
  cs_.dataWritten = false;
  WriteBalanceRows(&cs_);
  EXPECT_EQ(Minutes(),
            "L-GLT=5 L-MGF=220 L-MGFV=21 L-RUL=720 L-RZT=330 L-SFR=240 L-SLD5V=51 ");
  EXPECT_EQ(inst_.LogLines().size(), lines);
}

TEST_F(BalanceRowsTest, InterfaceNumberIsThatOfTheRowsCircle) {
  // A row computed for circle 02 uses the lines of L2, even with the
  // header of L1 still in force.
  cs_.circle = "02";
  WriteBalanceRows(&cs_);
  EXPECT_EQ(Minutes(), "L-L2=240 ");
}

TEST_F(BalanceRowsTest, MasterCostOfThePeriod) {
  struct Case { const char* von; const char* bis; int rc; const char* kst; } cases[] = {
      {"2024.05.01", "2024.05.31", DB_OK, "KST1"},
      {"2024.04.01", "2024.04.30", DB_OK, "OLD"},
      {"2019.01.01", "2019.12.31", DB_NO_ROW, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.von);
    cs_.curVon = c.von;
    cs_.curBis = c.bis;
    cs_.master.kst = "STALE";
    EXPECT_EQ(ReadMasterCost(&cs_, nullptr), c.rc);
    EXPECT_EQ(cs_.master.kst, c.kst);
  }
  EXPECT_FALSE(HasLine(inst_.LogLines(), "Keine Stammkostenstelle für PNR 100"));
  EXPECT_EQ(ReadMasterCost(&cs_, "  (2) %s"), DB_NO_ROW);
  EXPECT_TRUE(HasLine(inst_.LogLines(), "  (2) 100"));
}

TEST_F(BalanceRowsTest, FailedInsertStopsTheRunAfterItsLine) {
  setenv("LUG_DB_FAIL", "SQL_Zta331Zk1Insert1:2", 1);
  // Any failure but the duplicate of a balance already written: going on
  // would transfer the person without that balance.
  EXPECT_EXIT(WriteBalanceRows(&cs_), ::testing::ExitedWithCode(1), "");
  unsetenv("LUG_DB_FAIL");
  std::vector<std::string> lines = inst_.LogLines();
  ASSERT_GE(lines.size(), 4u);
  size_t n = lines.size();
  EXPECT_EQ(lines[n - 4].rfind("     SQL_Zta331Zk1Insert1, ERROR: ", 0), 0u) << lines[n - 4];
  EXPECT_EQ(lines[n - 2].rfind("Insert 331Zk1_Status ", 0), 0u) << lines[n - 2];
  EXPECT_EQ(lines[n - 1], "Abbruch wegen Fehler, Status: 60");
  EXPECT_EQ(inst_.Query("MANDANT1", "SELECT COUNT(*) FROM Zta331Zk1"), "1\n");
}

}  // namespace
