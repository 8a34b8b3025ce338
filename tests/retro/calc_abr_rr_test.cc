// Recomputation of an earlier period into Zta331Zk3: which lines and rows
// are recomputed, masking and re-keying of persons who changed circle, the
// summary comparison, and the follow-up form.
//
// The run is the final billing 240 (May 2024) of circle 01; period 239 is
// April, 238 March. Circle 02 bills the same months as 538 to 540.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "calc/calc_abr.h"
#include "calc/calc_state.h"
#include "db/config_tables.h"
#include "db/db.h"
#include "retro/retro.h"
#include "tables/billing.h"
#include "support/test_install.h"

namespace {

const char* const kKey = "10.06.2024 08:00:00";

const char* const kFixture = R"(
  INSERT INTO O1001AbrKreis (AkrNum, AkrLug) VALUES ('01', 'L1'), ('02', 'L2');
  INSERT INTO Zta171Lug (LugLug, LugLgp, LugDtm) VALUES ('L1', 'DATEV', 0), ('L2', 'DATEV', 0);
  INSERT INTO Zta170Lg1 (Lg1Num, Lg1Stz) VALUES ('DATEV', 'S1');
  INSERT INTO Zta330Abr (AbrAkr, AbrNum, AbrVon, AbrBis) VALUES
    ('01', 238, '2024-03-01', '2024-03-31'), ('01', 239, '2024-04-01', '2024-04-30'),
    ('01', 240, '2024-05-01', '2024-05-31'), ('02', 538, '2024-03-01', '2024-03-31'),
    ('02', 539, '2024-04-01', '2024-04-30'), ('02', 540, '2024-05-01', '2024-05-31');

  INSERT INTO Zta171Lu1 (Lu1Num, Lu1Stz, Lu1Ztk, Lu1Lna, Lu1Gvo, Lu1Rre, Lu1Tgw, Lu1Tge,
                         Lu1Flg, Lu1Fkt, Lu1Ztr, Lu1Sts) VALUES
    ('L1', 'S1', 'Z1', 'W1', '2020-01-01', 1, 0, 0, 0, 0, 0, 0),
    ('L1', 'S1', 'Z1', 'W0', '2020-01-01', 0, 0, 0, 0, 0, 0, 0),
    ('L1', 'S1', 'Z1', 'W5', '2020-01-01', 1, 0, 0, 1, 0, 0, 0),
    ('L1', 'S1', 'Z1', 'W6', '2020-01-01', 1, 0, 0, 1, 1, 0, 0),
    ('L1', 'S1', 'Z3', 'W3', '2020-01-01', 1, 0, 1, 0, 0, 1, 0),
    ('L1', 'S1', 'Z4', 'W4', '2020-01-01', 1, 0, 0, 0, 0, 1, 0),
    ('L1', 'S1', 'Z6', 'W104', '2020-01-01', 0, 0, 0, 0, 0, 0, 104),
    ('L1', 'S1', 'Z7', 'W7', '2020-01-01', 1, 1, 0, 0, 0, 0, 0),
    ('L1', 'S1', 'UNB', 'W112', '2020-01-01', 1, 0, 0, 0, 0, 0, 112),
    ('L2', 'S1', 'Z1', 'X1', '2020-01-01', 1, 0, 0, 0, 0, 0, 0);

  -- 1001 stays in 01; 1002 left 01 for 02 at the start of May; 1003 joined
  -- 01 in May; 1004 (open end stored as 1900-01-01) and 1005 stay in 01;
  -- 1006 came from 02 at the start of May.
  INSERT INTO Zta310Bsv (BsvPnr, BsvAkr, BsvGvo, BsvGbi) VALUES
    ('1001', '01', '2020-01-01', NULL),
    ('1002', '01', '2020-01-01', '2024-04-30'), ('1002', '02', '2024-05-01', NULL),
    ('1003', '01', '2024-05-10', NULL),
    ('1004', '01', '2020-01-01', '1900-01-01'),
    ('1005', '01', '2020-01-01', NULL),
    ('1006', '02', '2020-01-01', '2024-04-30'), ('1006', '01', '2024-05-01', NULL);
  INSERT INTO Zta311Zuo (ZuoPnr, ZuoGvo, ZuoKst) VALUES ('1001', '2020-01-01', 'M1');

  INSERT INTO Zta331Zkb (ZkbPnr, ZkbZtr, ZkbDtm, ZkbKst, ZkbZkt, ZkbStd) VALUES
    ('1001', 3, '2024-04-01', 'K1', 'Z1', 600),
    ('1001', 3, '2024-04-01', 'K1', 'Z3', 960),
    ('1001', 3, '2024-04-01', 'K2', 'Z3', 0),
    ('1001', 1, '2024-04-02', 'K1', 'Z3', 480),
    ('1001', 1, '2024-04-03', 'K1', 'Z3', 480),
    ('1001', 1, '2024-04-02', 'K1', 'Z4', 480),
    ('1001', 1, '2024-04-15', '', 'Z6', 60),
    ('1001', 3, '2024-04-01', '', 'Z7', 30),
    ('1001', 1, '2024-04-10', '', 'Z7', 30),
    ('1001', 1, '2024-04-11', '', 'Z7', 0),
    ('1001', 3, '2024-03-01', 'K1', 'Z1', 300),
    ('1002', 3, '2024-04-01', 'K1', 'Z1', 100),
    ('1003', 3, '2024-04-01', 'K1', 'Z1', 100),
    ('1006', 3, '2024-04-01', 'K1', 'Z1', 120);

  -- Monthly maxima of April and May; target days of 1001 whose target is
  -- covered by unpaid time (an interruption in April, one in March); one
  -- target day of 1004.
  INSERT INTO Zta320Tgb (TgbPnr, TgbZtr, TgbDtm, TgbSol, TgbMax, TgbUnb) VALUES
    ('1001', 3, '2024-04-01', 0, 600, 0), ('1001', 3, '2024-05-01', 0, 1200, 0),
    ('1001', 1, '2024-04-08', 480, 0, 480), ('1001', 1, '2024-04-09', 480, 0, 480),
    ('1001', 1, '2024-04-10', 480, 0, 480), ('1001', 1, '2024-04-11', 480, 0, 480),
    ('1001', 1, '2024-04-12', 480, 0, 480),
    ('1001', 1, '2024-03-04', 480, 0, 480), ('1001', 1, '2024-03-05', 480, 0, 480),
    ('1001', 1, '2024-03-06', 480, 0, 480), ('1001', 1, '2024-03-07', 480, 0, 480),
    ('1001', 1, '2024-03-08', 480, 0, 480),
    ('1004', 1, '2024-04-03', 480, 0, 0);

  -- Stored summaries of April: 1001 as it is recomputed, 1004 without its
  -- target day; 1005 has none.
  INSERT INTO Zta331Zk2 (Zk2Abr, Zk2Pnr, Zk2Bdt, Zk2Stt, Zk2Svt, Zk2Slt, Zk2Ant, Zk2Sln,
                         Zk2Uns, Zk2Zes, Zk2Bzt, Zk2Unt, Zk2Rre) VALUES
    (239, '1001', '2024-04-01', 30, 30, 5, 0, 40, 1, 10, 0, 1, 0),
    (239, '1004', '2024-04-01', 30, 30, 0, 0, 0, 0, 0, 0, 0, 0);
)";

class CalcAbrRRTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(inst_.Create());
    ASSERT_EQ(dbConnect("", "", "lugtest", "MANDANT1"), DB_OK);
    ASSERT_TRUE(inst_.FillCalendar("2024-01-01", "2024-12-31"));
    ASSERT_TRUE(inst_.Exec("ZTAZENTRAL",
                           "INSERT INTO ZTA112MND (MNDSCH, MNDSTO) VALUES ('MANDANT1', '02111')"));
    ASSERT_TRUE(inst_.Exec("MANDANT1", kFixture));

    inst_.billing = Billing();
    inst_.billing.schema = "MANDANT1";
    inst_.billing.circle = "01";
    inst_.billing.abrNum = 240;
    inst_.billing.lfn = 0;
    inst_.billing.location = "02111";
    inst_.billing.timestamp = kKey;
    inst_.billing.von = "2024.05.01";
    inst_.billing.bis = "2024.05.31";
    ASSERT_EQ(SQL_GetLug("01", &inst_.billing.lug), DB_OK);
    calcRun_ = CalcRunState();
  }

  // The recomputation of period abr of circle 01 for the billing of May.
  CalcPeriod Period(int32_t abr) {
    CalcPeriod p = BillingPeriod(inst_.billing, &calcRun_);
    p.periodNum = abr;
    return p;
  }

  std::string Zk3(const std::string& where) {
    return inst_.Query("MANDANT1",
                       "SELECT Zk3Abr, Zk3Lfn, Zk3Stz, Zk3Bdt, Zk3Pnr, Zk3Zkt, Zk3Lna, Zk3Kst, "
                       "Zk3Std, Zk3Tge, Zk3Von, Zk3Bis, Zk3Sts FROM Zta331Zk3 WHERE Zk3Key = '" +
                           std::string(kKey) + "' AND " + where +
                           " ORDER BY Zk3Abr, Zk3Pnr, Zk3Zkt, Zk3Lna, Zk3Bdt, Zk3Kst");
  }

  bool Logged(const std::string& line) {
    std::vector<std::string> lines = inst_.LogLines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  // The log line right after the first occurrence of line.
  std::string LineAfter(const std::string& line) {
    std::vector<std::string> lines = inst_.LogLines();
    auto it = std::find(lines.begin(), lines.end(), line);
    if (it == lines.end() || it + 1 == lines.end()) return "";
    return *(it + 1);
  }

  TestInstall inst_;
  CalcRunState calcRun_;  // the run's accumulators handed to each call
};

// Only retro lines produce rows, under the earlier period's number; period
// lines from their day values as the billing computes them, once per cost
// assignment that has days (Z3 none on K2, Z4 without monthly value);
// daily-value rows with 0 minutes too; the interruption row of the period.
TEST_F(CalcAbrRRTest, RecomputesRetroLinesOfThePeriod) {
  EXPECT_EQ(CalcAbrRR(Period(239)), DB_OK);
  EXPECT_EQ(Zk3("Zk3Pnr = '1001'"),
            "239|0|S1|2024-04-01|1001|W112|W112|M1|1|0|2024-04-01|2024-04-30|112\n"
            "239|0|S1|2024-04-01|1001|Z1|W1|K1|600|0|2024-04-01|2024-04-30|0\n"
            "239|0|S1|2024-04-02|1001|Z3|W3|K1|0|20|2024-04-02|2024-04-03|0\n"
            "239|0|S1|2024-04-02|1001|Z4|W4|K1|480|0|2024-04-02|2024-04-02|0\n"
            "239|0|S1|2024-04-10|1001|Z7|W7||30|0|2024-04-01|2024-04-30|0\n"
            "239|0|S1|2024-04-11|1001|Z7|W7||0|0|2024-04-01|2024-04-30|0\n");
  EXPECT_EQ(calcRun_.retroVon, "2024.04.01");
  EXPECT_EQ(calcRun_.retroBis, "2024.04.30");
  EXPECT_EQ(calcRun_.oldestRetroBdt, "2024.04.01");
  EXPECT_TRUE(Logged(">>>>>Rückrechnung :"));
  EXPECT_TRUE(Logged("AbrNr: 239 von: 2024.04.01 bis: 2024.04.30"));
}

// 1002 belongs to circle 02 in the current billing: not recomputed, and its
// positive markers of other billings are negated.
TEST_F(CalcAbrRRTest, MasksPersonWhoMovedToAnotherCircle) {
  ASSERT_TRUE(inst_.Exec("MANDANT1", R"(
    INSERT INTO Zta331Zk1 (Zk1Abr, Zk1Stz, Zk1Bdt, Zk1Pnr, Zk1Zkt, Zk1Lna, Zk1Von, Zk1Bis, Zk1Rre)
    VALUES (239, 'S1', '2024-04-01', '1002', 'Z1', 'W1', '2024-04-01', '2024-04-30', 1),
           (239, 'S1', '2024-04-01', '1002', 'Z1', 'W0', '2024-04-01', '2024-04-30', 0),
           (238, 'S1', '2024-03-01', '1002', 'Z1', 'W1', '2024-03-01', '2024-03-31', 2),
           (240, 'S1', '2024-05-01', '1002', 'Z1', 'W1', '2024-05-01', '2024-05-31', 1),
           (239, 'S1', '2024-04-01', '1001', 'Z1', 'W1', '2024-04-01', '2024-04-30', 1);)"));
  ASSERT_EQ(CalcAbrRR(Period(239)), DB_OK);
  EXPECT_EQ(inst_.Query("MANDANT1",
                        "SELECT Zk1Pnr, Zk1Abr, Zk1Lna, Zk1Rre FROM Zta331Zk1 "
                        "ORDER BY Zk1Pnr, Zk1Abr, Zk1Lna"),
            "1001|239|W1|1\n"
            "1002|238|W1|-2\n"
            "1002|239|W0|0\n"
            "1002|239|W1|-1\n"
            "1002|240|W1|1\n");
  EXPECT_EQ(LineAfter("Pnr: 1002"), "Pnr : 1002 in anderen AbrKreis gewechselt-> nicht berechnen");
  EXPECT_TRUE(Logged("     => Datensätze temporär maskieren!"));
  EXPECT_EQ(Zk3("Zk3Pnr = '1002'"), "");
  EXPECT_EQ(inst_.Query("MANDANT1", "SELECT COUNT(*) FROM Zta331Zk2 WHERE Zk2Pnr = '1002'"),
            "0\n");
}

// 1006 spent April in circle 02: its records of 02's April billing become
// records of 239 that remember 539, and April is recomputed with 02's
// interface.
TEST_F(CalcAbrRRTest, RekeysPersonWhoCameFromAnotherCircle) {
  ASSERT_TRUE(inst_.Exec("MANDANT1", R"(
    INSERT INTO Zta331Zk1 (Zk1Abr, Zk1Stz, Zk1Bdt, Zk1Pnr, Zk1Zkt, Zk1Lna, Zk1Von, Zk1Bis, Zk1Rre)
    VALUES (539, 'S1', '2024-04-01', '1006', 'Z1', 'X1', '2024-04-01', '2024-04-30', 1),
           (538, 'S1', '2024-03-01', '1006', 'Z1', 'X1', '2024-03-01', '2024-03-31', 1);)"));
  ASSERT_EQ(CalcAbrRR(Period(239)), DB_OK);
  EXPECT_EQ(inst_.Query("MANDANT1",
                        "SELECT Zk1Abr, Zk1Rrn, Zk1Rre FROM Zta331Zk1 WHERE Zk1Pnr = '1006' "
                        "ORDER BY Zk1Bdt"),
            "538|0|1\n"
            "239|539|1\n");
  EXPECT_EQ(Zk3("Zk3Pnr = '1006'"),
            "239|0|S1|2024-04-01|1006|Z1|X1|K1|120|0|2024-04-01|2024-04-30|0\n");
}

// 1003 joined after April and had no employment in it.
TEST_F(CalcAbrRRTest, SkipsPersonWhoJoinedLater) {
  ASSERT_EQ(CalcAbrRR(Period(239)), DB_OK);
  EXPECT_EQ(LineAfter("Pnr: 1003"), "    -> erst später eingetreten!");
  EXPECT_EQ(Zk3("Zk3Pnr = '1003'"), "");
}

// Unchanged (1001, including monthly maximum and kind-104 days of April)
// is not written; changed (1004) and missing (1005) summaries become rows of
// the current billing with marker 2 and the April start.
TEST_F(CalcAbrRRTest, WritesOnlyChangedSummaries) {
  ASSERT_EQ(CalcAbrRR(Period(239)), DB_OK);
  EXPECT_EQ(inst_.Query("MANDANT1",
                        "SELECT Zk2Abr, Zk2Pnr, Zk2Bdt, Zk2Stt, Zk2Svt, Zk2Slt, Zk2Ant, Zk2Sln, "
                        "Zk2Uns, Zk2Zes, Zk2Bzt, Zk2Unt, Zk2Rre FROM Zta331Zk2 "
                        "WHERE Zk2Pnr IN ('1001', '1004', '1005') ORDER BY Zk2Abr, Zk2Pnr"),
            "239|1001|2024-04-01|30.0|30.0|5.0|0.0|40.0|1.0|10.0|0.0|1.0|0\n"
            "239|1004|2024-04-01|30.0|30.0|0.0|0.0|0.0|0.0|0.0|0.0|0.0|0\n"
            "240|1004|2024-04-01|30.0|30.0|1.0|0.0|8.0|0.0|0.0|0.0|0.0|2\n"
            "240|1005|2024-04-01|30.0|30.0|0.0|0.0|0.0|0.0|0.0|0.0|0.0|2\n");
}

// A follow-up call computes the lines of its month into the still earlier
// period's number, books monthly rows on the retro period's date or (Lu1Fkt)
// on its own, and writes no statistics, interruptions or summaries.
TEST_F(CalcAbrRRTest, FollowUpCallWritesOnlyMappingLines) {
  ASSERT_EQ(CalcAbrRR(Period(239)), DB_OK);
  std::string zk2 = inst_.Query("MANDANT1", "SELECT * FROM Zta331Zk2 ORDER BY Zk2Abr, Zk2Pnr");
  EXPECT_EQ(CalcAbrRR(FollowUpPeriod(Period(239), "01", 238, 1)), DB_OK);
  EXPECT_EQ(Zk3("Zk3Abr = 238"),
            "238|0|S1|2024-04-01|1001|Z1|W5|K1|300|0|2024-03-01|2024-03-31|0\n"
            "238|0|S1|2024-03-01|1001|Z1|W6|K1|300|0|2024-03-01|2024-03-31|0\n");
  EXPECT_EQ(inst_.Query("MANDANT1", "SELECT * FROM Zta331Zk2 ORDER BY Zk2Abr, Zk2Pnr"), zk2);
  EXPECT_EQ(calcRun_.retroVon, "2024.04.01");
  EXPECT_EQ(calcRun_.oldestRetroBdt, "2024.04.01");
  EXPECT_TRUE(Logged("AbrNr: 238 von: 2024.03.01 bis: 2024.03.31"));
}

// A person cursor that cannot be opened ends the run with status 60.
TEST_F(CalcAbrRRTest, FailedPersonCursorAbortsTheRun) {
  setenv("LUG_DB_FAIL", "SQL_Open_CurPnrRR", 1);
  EXPECT_EXIT(CalcAbrRR(Period(239)), ::testing::ExitedWithCode(1), "");
  unsetenv("LUG_DB_FAIL");
  EXPECT_TRUE(Logged("PersNr-Lesen Status: -1"));
  EXPECT_TRUE(Logged("Abbruch wegen Fehler, Status: 60"));
  EXPECT_EQ(inst_.Query("MANDANT1", "SELECT AkrAdt FROM O1001AbrKreis WHERE AkrNum = '01'"),
            "60\n");
}

// 150 persons of circle 01 (three pages of the person cursor) whose
// April is recomputed: every tenth came from circle 02 in May (its records
// of 02's April billing are re-keyed), every tenth left for 02 (masked),
// and every fourth has a stored April summary that differs from the
// recomputed one.
const char* const kPages = R"(
  INSERT INTO O1001AbrKreis (AkrNum, AkrLug) VALUES ('01', 'L1'), ('02', 'L2');
  INSERT INTO Zta171Lug (LugLug, LugLgp, LugDtm) VALUES ('L1', 'DATEV', 0), ('L2', 'DATEV', 0);
  INSERT INTO Zta170Lg1 (Lg1Num, Lg1Stz) VALUES ('DATEV', 'S1');
  INSERT INTO Zta330Abr (AbrAkr, AbrNum, AbrVon, AbrBis) VALUES
    ('01', 239, '2024-04-01', '2024-04-30'), ('01', 240, '2024-05-01', '2024-05-31'),
    ('02', 539, '2024-04-01', '2024-04-30'), ('02', 540, '2024-05-01', '2024-05-31');
  INSERT INTO Zta171Lu1 (Lu1Num, Lu1Stz, Lu1Ztk, Lu1Lna, Lu1Gvo, Lu1Rre, Lu1Tge, Lu1Ztr, Lu1Sts)
  VALUES ('L1', 'S1', 'Z1', 'W1', '2020-01-01', 1, 0, 0, 0),
         ('L1', 'S1', 'Z3', 'W3', '2020-01-01', 1, 1, 1, 0),
         ('L1', 'S1', 'UNB', 'W112', '2020-01-01', 1, 0, 0, 112),
         ('L2', 'S1', 'Z1', 'X1', '2020-01-01', 1, 0, 0, 0);
  CREATE TEMP TABLE p AS
  WITH RECURSIVE s(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM s WHERE i < 149)
  SELECT i, printf('%04d', 3000 + i) AS pnr FROM s;
  INSERT INTO Zta310Bsv (BsvPnr, BsvAkr, BsvGvo, BsvGbi)
  SELECT pnr, '01', '2020-01-01', NULL FROM p WHERE i % 10 NOT IN (3, 7)
  UNION ALL SELECT pnr, '02', '2020-01-01', '2024-04-30' FROM p WHERE i % 10 = 3
  UNION ALL SELECT pnr, '01', '2024-05-01', NULL FROM p WHERE i % 10 = 3
  UNION ALL SELECT pnr, '01', '2020-01-01', '2024-04-30' FROM p WHERE i % 10 = 7
  UNION ALL SELECT pnr, '02', '2024-05-01', NULL FROM p WHERE i % 10 = 7;
  INSERT INTO Zta331Zkb (ZkbPnr, ZkbZtr, ZkbDtm, ZkbKst, ZkbZkt, ZkbStd)
  SELECT pnr, 3, '2024-04-01', 'K1', 'Z1', 100 + i FROM p
  UNION ALL SELECT pnr, 1, '2024-04-0' || (2 + i % 5), 'K1', 'Z3', 480 FROM p WHERE i % 3 = 0;
  INSERT INTO Zta320Tgb (TgbPnr, TgbZtr, TgbDtm, TgbSol, TgbMax, TgbUnb)
  SELECT pnr, 3, '2024-04-01', 0, 600 + i, 0 FROM p
  UNION ALL SELECT pnr, 1, d, 480, 0, CASE WHEN i % 6 = 0 AND d <= '2024-04-12' THEN 480 ELSE 0 END
  FROM p, (SELECT BakDtm AS d FROM ZTAZENTRAL.Zta133Bak
           WHERE BakDtm BETWEEN '2024-04-01' AND '2024-04-30' AND BakWtg <= 5);
  INSERT INTO Zta331Zk1 (Zk1Abr, Zk1Stz, Zk1Bdt, Zk1Pnr, Zk1Zkt, Zk1Lna, Zk1Von, Zk1Bis, Zk1Rre)
  SELECT 539, 'S1', '2024-04-01', pnr, 'Z1', 'X1', '2024-04-01', '2024-04-30', 1 FROM p
  WHERE i % 10 IN (3, 7)
  UNION ALL SELECT 239, 'S1', '2024-04-01', pnr, 'Z1', 'W1', '2024-04-01', '2024-04-30', 1 FROM p
  WHERE i % 10 = 7;
)";

class CalcAbrRRPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(inst_.Create());
    ASSERT_TRUE(inst_.FillCalendar("2024-01-01", "2024-12-31"));
    ASSERT_TRUE(inst_.Exec(
        "MANDANT1", "ATTACH DATABASE '" + inst_.dbdir + "/ZTAZENTRAL.db' AS ZTAZENTRAL;" + kPages));
    ASSERT_EQ(dbConnect("", "", "lugtest", "MANDANT1"), DB_OK);
    inst_.billing = Billing();
    inst_.billing.schema = "MANDANT1";
    inst_.billing.circle = "01";
    inst_.billing.lfn = 0;
    inst_.billing.timestamp = kKey;
    ASSERT_EQ(SQL_GetLug("01", &inst_.billing.lug), DB_OK);
  }

  void SetBilling(int32_t abr, const char* von, const char* bis) {
    inst_.billing.abrNum = abr;
    inst_.billing.von = von;
    inst_.billing.bis = bis;
  }

  // The recomputed rows, the summaries written for the billing, and the
  // markers and billing numbers of the transfer records: of one person, or
  // of all with pnr empty.
  std::string Results(const std::string& pnr) {
    std::string one = pnr.empty() ? "1 = 1" : "Zk3Pnr = '" + pnr + "'";
    std::string s =
        inst_.Query("MANDANT1",
                    "SELECT Zk3Abr, Zk3Pnr, Zk3Zkt, Zk3Lna, Zk3Bdt, Zk3Std, "
                    "Zk3Tge, Zk3Von, Zk3Bis FROM Zta331Zk3 WHERE Zk3Stz <> '#LAUF' AND " +
                        one + " ORDER BY 2, 3, 4, 5");
    one = pnr.empty() ? "1 = 1" : "Zk2Pnr = '" + pnr + "'";
    s += "--\n" + inst_.Query("MANDANT1", "SELECT * FROM Zta331Zk2 WHERE Zk2Rre = 2 AND " + one +
                                              " ORDER BY Zk2Pnr");
    one = pnr.empty() ? "1 = 1" : "Zk1Pnr = '" + pnr + "'";
    s += "--\n" + inst_.Query("MANDANT1",
                              "SELECT Zk1Pnr, Zk1Abr, Zk1Lna, Zk1Rrn, Zk1Rre FROM "
                              "Zta331Zk1 WHERE " +
                                  one + " ORDER BY 1, 2, 3");
    return s;
  }

  // Undoes what the recomputation wrote and changed.
  void Undo() {
    ASSERT_TRUE(inst_.Exec("MANDANT1",
                           "DELETE FROM Zta331Zk3; DELETE FROM Zta331Zk2 WHERE Zk2Rre = 2; "
                           "UPDATE Zta331Zk1 SET Zk1Abr = Zk1Rrn, Zk1Rrn = 0 WHERE Zk1Rrn <> 0; "
                           "UPDATE Zta331Zk1 SET Zk1Rre = 0 - Zk1Rre WHERE Zk1Rre < 0;"));
  }

  int Recompute(const std::string& filter) {
    CalcRunState acc;
    inst_.billing.filter = filter;
    CalcPeriod p = BillingPeriod(inst_.billing, &acc);
    p.periodNum = 239;
    return CalcAbrRR(p);
  }

  TestInstall inst_;
};

// The persons of a page are recomputed as each is alone: summaries
// compared at a page's last person, re-keying and masking of the persons
// who changed circle, wherever they fall in the pages.
TEST_F(CalcAbrRRPagesTest, APageOfPersonsIsRecomputedAsEachPersonAlone) {
  // April billed first; then every fourth person's stored summary differs.
  SetBilling(239, "2024.04.01", "2024.04.30");
  CalcRunState acc;
  ASSERT_EQ(CalcAbr(BillingPeriod(inst_.billing, &acc)), DB_OK);
  ASSERT_TRUE(inst_.Exec("MANDANT1",
                         "DELETE FROM Zta331Zk1 WHERE Zk1Abr = 239 AND Zk1Pnr NOT IN "
                         "(SELECT pnr FROM (SELECT printf('%04d', 3000 + x) AS pnr, x "
                         "FROM (WITH RECURSIVE s(x) AS (SELECT 0 UNION ALL SELECT x + 1 "
                         "FROM s WHERE x < 149) SELECT x FROM s)) WHERE x % 10 = 7);"
                         "UPDATE Zta331Zk2 SET Zk2Slt = Zk2Slt + 1 WHERE "
                         "CAST(Zk2Pnr AS INTEGER) % 4 = 0;"));
  SetBilling(240, "2024.05.01", "2024.05.31");
  std::string before = Results("");
  ASSERT_EQ(Recompute(""), DB_OK);
  // Summaries are written for the persons whose stored one differs and
  // for those who came from circle 02 (none stored in 01); the records of
  // those who came are re-keyed, of those who left masked.
  std::string changed, rekeyed, masked;
  for (int i = 0; i < 150; i++) {
    std::string pnr = std::to_string(3000 + i);
    if ((i % 4 == 0 && i % 10 != 7) || i % 10 == 3) changed += pnr + "\n";
    if (i % 10 == 3) rekeyed += pnr + "\n";
    if (i % 10 == 7) masked += pnr + "\n";
  }
  EXPECT_EQ(inst_.Query("MANDANT1",
                        "SELECT Zk2Pnr FROM Zta331Zk2 WHERE Zk2Rre = 2 AND Zk2Abr = 240 "
                        "ORDER BY 1"),
            changed);
  EXPECT_EQ(inst_.Query("MANDANT1",
                        "SELECT Zk1Pnr FROM Zta331Zk1 WHERE Zk1Abr = 239 AND "
                        "Zk1Rrn = 539 ORDER BY 1"),
            rekeyed);
  EXPECT_EQ(
      inst_.Query("MANDANT1", "SELECT DISTINCT Zk1Pnr FROM Zta331Zk1 WHERE Zk1Rre < 0 ORDER BY 1"),
      masked);
  Undo();
  ASSERT_EQ(Results(""), before);

  // First and last persons of the pages, and persons of each kind.
  for (const char* pnr : {"3000", "3003", "3004", "3007", "3012", "3063", "3064", "3127", "3128",
                          "3143", "3147", "3149"}) {
    SCOPED_TRACE(pnr);
    ASSERT_EQ(Recompute(pnr), DB_OK);
    std::string alone = Results(pnr);
    Undo();
    ASSERT_EQ(Results(""), before);
    ASSERT_EQ(Recompute(""), DB_OK);
    EXPECT_EQ(Results(pnr), alone);
    Undo();
  }
}

}  // namespace
