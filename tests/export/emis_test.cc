// The Emis export: the staging table Zta333Ems summed per person, month and
// wage type, the P/T mark of the first record, the circle number, and every
// failed statement (the add included) stopping the run with status 60.
#include <gtest/gtest.h>

#include <cstdlib>

#include "db/db.h"
#include "export/export_common.h"
#include "run/run_context.h"
#include "support/test_install.h"

namespace {

const char* const kZk1 =
    "INSERT INTO Zta331Zk1 (Zk1Abr, Zk1Lfn, Zk1Stz, Zk1Bdt, Zk1Pnr, Zk1Zkt, Zk1Lna, Zk1Std, "
    "Zk1Tge, Zk1Sta, Zk1Von, Zk1Bis, Zk1Upn) VALUES ";
const char* const kRows =
    "SELECT EmsAkr, EmsPnr, EmsDat, EmsLna, EmsStd, EmsMin, EmsTge, EmsKnz FROM Zta333Ems "
    "ORDER BY EmsPnr, EmsLna";

class EmisTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(inst_.Create());
    ASSERT_EQ(dbConnect("", "", "lugtest", "MANDANT1"), DB_OK);
    ASSERT_TRUE(inst_.Exec(
        "MANDANT1",
        "INSERT INTO O1001AbrKreis (AkrNum, AkrLug) VALUES ('01', 'L1');"
        "INSERT INTO Zta171Lug (LugLug, LugLgp, LugFir, LugAkr) VALUES ('L1', 'EMIS', 'F1', 'A77');"
        "INSERT INTO Zta330Abr (AbrAkr, AbrNum, AbrVon, AbrBis) VALUES "
        "('01', 240, '2024-03-01', '2024-03-31')"));
    g_run = RunContext();
    g_run.schema = "MANDANT1";
    g_run.circle = "01";
    g_run.abrNum = 240;
    g_run.lfn = 0;
    g_run.akrSsl = 1;
    g_run.lug.lug = "L1";
    g_run.lug.lgp = "EMIS";
    g_run.von = "2024.03.01";
    g_run.bis = "2024.03.31";
  }
  void TearDown() override { unsetenv("LUG_DB_FAIL"); }

  std::vector<std::string> NewLogLines() {
    std::vector<std::string> all = inst_.LogLines();
    std::vector<std::string> fresh(all.begin() + static_cast<long>(seen_), all.end());
    seen_ = all.size();
    return fresh;
  }

  TestInstall inst_;
  size_t seen_ = 0;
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
  ExportEmis();
  const std::string once =
      "A77|P1|032024|100|1.25|75|0|P\n"
      "A77|P2|032024|200|0.0|0|10|T\n"
      "A77|P3|032024|300|9.0|540|10|P\n"
      "A77|P4|032024|400|0.5|30|0|T\n";
  EXPECT_EQ(inst_.Query("MANDANT1", kRows), once);
  EXPECT_EQ(NewLogLines(), (std::vector<std::string>{
                               "", "Emis Lohnprogramm Akr: 01, Abrnr: 240 gestartet",
                               "Emis Lohnprogramm beendet"}));

  g_run.akrSsl = 0;
  ExportEmis();
  EXPECT_EQ(inst_.Query("MANDANT1", kRows),
            "A77|P1|032024|100|2.5|150|0|P\n"
            "A77|P2|032024|200|0.0|0|20|T\n"
            "A77|P3|032024|300|18.0|1080|20|P\n"
            "A77|P4|032024|400|1.0|60|0|T\n");
  g_run.akrSsl = 1;
  ExportEmis();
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
    ExportEmis();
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
    ASSERT_TRUE(inst_.Exec("MANDANT1", "UPDATE O1001AbrKreis SET AkrAdt = 98"));
    NewLogLines();
    setenv("LUG_DB_FAIL", c.fault, 1);
    EXPECT_EXIT(ExportEmis(), ::testing::ExitedWithCode(1), "");
    unsetenv("LUG_DB_FAIL");
    std::vector<std::string> lines = NewLogLines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.back(), "Abbruch wegen Fehler, Status: 60");
    EXPECT_FALSE(HasLine(lines, "Emis Lohnprogramm beendet"));
    if (*c.message != '\0') {
      EXPECT_EQ(lines[lines.size() - 2].rfind(c.message, 0), 0u) << lines[lines.size() - 2];
    }
    EXPECT_EQ(inst_.Query("MANDANT1", "SELECT AkrAdt FROM O1001AbrKreis"), "60\n");
  }
}

}  // namespace
