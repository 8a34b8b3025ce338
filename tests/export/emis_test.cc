// The Emis export: the staging table Zta333Ems summed per person, month and
// wage type, the P/T mark of the first record, the circle number, and every
// failed statement (the add included) stopping the run with status 60,
// and a whole run of the built program whose stop leaves the staging
// table, Emis's hand-over, as the last completed run left it.
#include <gtest/gtest.h>

#include "export/export_common.h"
#include "export/export_fixture.h"
#include "tables/billing.h"

namespace {

// Each test appends its value tuples here, thirteen values in this column order. Minutes go into
// Zk1Std and days into Zk1Tge. In the rows below, a first record with Zk1Sta 1 is expected to give
// mark P, one with 2 mark T.
const char* const kZk1 =
    "INSERT INTO Zta331Zk1 (Zk1Abr, Zk1Lfn, Zk1Stz, Zk1Bdt, Zk1Pnr, Zk1Zkt, Zk1Lna, Zk1Std, "
    "Zk1Tge, Zk1Sta, Zk1Von, Zk1Bis, Zk1Upn) VALUES ";
// The fixed order by person and wage type makes the text comparable, since an engine may return
// unsorted rows in any order.
const char* const kRows =
    "SELECT EmsAkr, EmsPnr, EmsDat, EmsLna, EmsStd, EmsMin, EmsTge, EmsKnz FROM Zta333Ems "
    "ORDER BY EmsPnr, EmsLna";

class EmisTest : public ExportFixture {
 protected:
  void SetUp() override {
    // A77 differs from the billing circle 01, so the expected rows show which of the two the
    // export wrote.
    SetUpExport("L1", "EMIS", "UPDATE Zta171Lug SET LugFir = 'F1', LugAkr = 'A77'");
  }
};

TEST_F(EmisTest, RecordsAreSummedPerPersonMonthAndWageTypeAndKeepTheFirstMark) {
  ASSERT_TRUE(inst_.Exec(
      "MANDANT1",
      std::string(kZk1) +
          // P1/100: 30 and 45 minutes on two accounts; P2/200: days only;
          // P3/300: a monthly record first (P), a daily one added (keeps P);
          // P4/400: the other way round (keeps T).
          "(240, 0, 'LA', '2024-03-01', 'P1', 'Z1', '100', 30, 0, 1, '2024-03-01', '2024-03-31', 'U1'), "
          "(240, 0, 'LA', '2024-03-01', 'P1', 'Z2', '100', 45, 0, 1, '2024-03-01', '2024-03-31', 'U1'), "
          "(240, 0, 'LA', '2024-03-04', 'P2', 'Z3', '200', 0, 10, 2, '2024-03-04', '2024-03-04', 'U2'), "
          "(240, 0, 'LA', '2024-03-01', 'P3', 'Z1', '300', 60, 0, 1, '2024-03-01', '2024-03-31', 'U3'), "
          "(240, 0, 'LA', '2024-03-05', 'P3', 'Z3', '300', 480, 10, 2, '2024-03-05', '2024-03-05', 'U3'), "
          "(240, 0, 'LA', '2024-03-01', 'P4', 'Z1', '400', 60, 0, 1, '2024-03-01', '2024-03-31', 'U4'), "
          "(240, 0, 'LA', '2024-02-28', 'P4', 'Z3', '400', -30, 0, 2, '2024-02-28', '2024-02-28', 'U4'), "
          // not this run
          "(240, 2, 'LA', '2024-03-01', 'P1', 'Z1', '100', 60, 0, 1, '2024-03-01', '2024-03-31', 'U1'), "
          "(239, 0, 'LA', '2024-03-01', 'P1', 'Z1', '100', 60, 0, 1, '2024-03-01', '2024-03-31', 'U1')"));
  HandOver(ExportEmis);
  const std::string once =
      "A77|P1|032024|100|1.25|75|0|P\n"
      "A77|P2|032024|200|0.0|0|10|T\n"
      "A77|P3|032024|300|9.0|540|10|P\n"
      "A77|P4|032024|400|0.5|30|0|T\n";
  EXPECT_EQ(inst_.Query("MANDANT1", kRows), once);
  EXPECT_EQ(NewLogLines(), Framed("Emis Lohnprogramm", {}));

  inst_.billing.akrSsl = 0;
  HandOver(ExportEmis);
  EXPECT_EQ(inst_.Query("MANDANT1", kRows),
            "A77|P1|032024|100|2.5|150|0|P\n"
            "A77|P2|032024|200|0.0|0|20|T\n"
            "A77|P3|032024|300|18.0|1080|20|P\n"
            "A77|P4|032024|400|1.0|60|0|T\n");
  inst_.billing.akrSsl = 1;
  HandOver(ExportEmis);
  EXPECT_EQ(inst_.Query("MANDANT1", kRows), once);
}

TEST_F(EmisTest, MonthIsThePeriodStartAndTheCircleComesFromLugAkrOrTheCircle) {
  ASSERT_TRUE(inst_.Exec("MANDANT1", std::string(kZk1) +
                                         "(240, 0, 'LA', '2024-03-01', 'P1', 'Z1', '100', 60, 0, "
                                         "1, '2024-03-01', '2024-03-31', 'U1')"));
  struct Case { const char* von; const char* akr; const char* row; } cases[] = {
      {"2024-03-01", "A77", "A77|032024"},
      {"2024-12-01", "", "01|122024"},
      {"2023-01-16", "  ", "01|012023"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(inst_.Exec("MANDANT1", "UPDATE Zta330Abr SET AbrVon = '" + std::string(c.von) +
                                           "'; UPDATE Zta171Lug SET LugAkr = '" + c.akr + "'"));
    HandOver(ExportEmis);
    EXPECT_EQ(inst_.Query("MANDANT1", "SELECT EmsAkr, EmsDat FROM Zta333Ems"),
              std::string(c.row) + "\n") << c.von << " '" << c.akr << "'";
  }
}

TEST_F(EmisTest, EveryFailedStatementStopsTheRunWithStatus60) {
  // Two records of one row: an insert and an add.
  ASSERT_TRUE(inst_.Exec(
      "MANDANT1",
      std::string(kZk1) +
          "(240, 0, 'LA', '2024-03-01', 'P1', 'Z1', '100', 30, 0, 1, '2024-03-01', '2024-03-31', 'U1'), "
          "(240, 0, 'LA', '2024-03-01', 'P1', 'Z2', '100', 45, 0, 1, '2024-03-01', '2024-03-31', 'U1')"));
  // An empty message matches whatever line precedes the abort line, so the cursor case checks just
  // the stop. A suffix as in ":1:-1" picks the occurrence that fails and the code it returns,
  // which lets the last case compare the code too.
  struct Case { const char* fault; const char* message; } cases[] = {
      {"SQL_Delete_Zta333Ems", "DeleteFehler ZTA333Ems, Sqlfhl: -1"},
      {"SQL_GetAbrVon", "Zta330Abr-Lesenfehler: -1"},
      {"SQL_GetLugMonFir", "Zta171Lug-Lesenfehler: -1"},
      {"SQL_Open_CurEmsZk1", ""},
      {"SQL_Zta333Ems_Insert", "Zta333Ems-InsertFehler, Pnr: P1, Sqlfhl: "},
      {"SQL_Zta333Ems_Add", "Zta333Ems-UpdateFehler, Pnr: P1, Sqlfhl: "},
      {"SQL_Zta333Ems_Add:1:-1", "Zta333Ems-UpdateFehler, Pnr: P1, Sqlfhl: -1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    std::vector<std::string> lines = ExpectStop(ExportEmis, "LUG_DB_FAIL", c.fault);
    EXPECT_FALSE(HasLine(lines, "Emis Lohnprogramm beendet"));
    EXPECT_PRED2(StartsWith, BeforeLast(lines), c.message);
  }
}

// ---- Whole runs of the built program -------------------------------------------

// Circle 01 on an Emis interface: overtime of 1001 in May on two accounts,
// handed over as wage types 120 and 130.
const char* const kClient = R"(
  INSERT INTO O1001AbrKreis (AkrNum, AkrLug, AkrRrm, AkrSsl) VALUES ('01', 'EM1', 0, 1);
  INSERT INTO Zta171Lug (LugLug, LugLgp, LugAkr) VALUES ('EM1', 'EMIS', 'A77');
  INSERT INTO Zta330Abr (AbrAkr, AbrNum, AbrVon, AbrBis) VALUES ('01', 240, '2024-05-01', '2024-05-31');
  INSERT INTO Zta170Lg1 (Lg1Num, Lg1Stz) VALUES ('EMIS', 'LA');
  INSERT INTO Zta171Lu1 (Lu1Num, Lu1Stz, Lu1Ztk, Lu1Lna, Lu1Gvo, Lu1Sts) VALUES
    ('EM1', 'LA', 'UE25', '120', '2020-01-01', 1), ('EM1', 'LA', 'UE50', '130', '2020-01-01', 1);
  INSERT INTO Zta310Bsv (BsvPnr, BsvAkr, BsvGvo) VALUES ('1001', '01', '2020-01-01');
  INSERT INTO Zta331Zkb (ZkbPnr, ZkbZtr, ZkbDtm, ZkbKst, ZkbKtr, ZkbKrt, ZkbZkt, ZkbStd) VALUES
    ('1001', 3, '2024-05-01', 'K1', 'T1', 'L', 'UE25', 90),
    ('1001', 3, '2024-05-01', 'K1', 'T1', 'L', 'UE50', 60);
)";

class EmisRunTest : public ProgramFixture {
 protected:
  void SetUp() override { SetUpProgram(kClient, "2024-04-01", "2024-05-31"); }
  std::string Staging() {
    return inst_.Query("MANDANT1", "SELECT EmsPnr, EmsDat, EmsLna, EmsStd, EmsMin FROM Zta333Ems "
                                   "ORDER BY EmsLna");
  }
};

TEST_F(EmisRunTest, AStoppedRunLeavesTheStagingTableAsTheLastCompletedRunLeftIt) {
  const std::string completed = "1001|052024|120|1.5|90\n1001|052024|130|1.0|60\n";
  Run("240", 1);
  ASSERT_EQ(Status(), "98\n");
  ASSERT_EQ(Staging(), completed);
  // The rerun empties the table, writes 120 anew and fails at 130: Emis
  // reads the table itself, so nothing of the stopped run may stay.
  ASSERT_TRUE(inst_.Exec("MANDANT1", "UPDATE Zta331Zkb SET ZkbStd = 120 WHERE ZkbZkt = 'UE25'"));
  inst_.Run({"lugtest", "MANDANT1", "01", "240", "0"}, {"LUG_DB_FAIL=SQL_Zta333Ems_Insert:2"});
  EXPECT_EQ(Status(), "60\n");
  EXPECT_EQ(Staging(), completed);
  // With AkrSsl 0 a completed rerun adds to what the last completed run left.
  Run("240", 0);
  EXPECT_EQ(Status(), "98\n");
  EXPECT_EQ(Staging(), "1001|052024|120|3.5|210\n1001|052024|130|2.0|120\n");
}

}  // namespace
