// The XXL-Exact export: staging rows in Zta333Xxl netted by sign, the kind
// codes, the month shift of both dates, the emptying rule, the fixed-width
// file LO_IMP.txt, the refusals and the fatal paths.
#include <gtest/gtest.h>

#include "db/db.h"
#include "export/export_common.h"
#include "export/export_fixture.h"
#include "tables/billing.h"

namespace {

const char* const kFile = "LO_IMP.txt";

// The prefix ends in VALUES, so a test appends its tuples of 14 values in this column order.
// Zk1Std is given in minutes and Zk1Tge in tenths of a day: -90 minutes come out as 1.500 with
// sign -, -5 tenths as 0.500 with sign -. The last value, Zk1Upn, and not Zk1Pnr, is the number
// that reaches the staging table and the file.
const char* const kZk1 =
    "INSERT INTO Zta331Zk1 (Zk1Abr, Zk1Lfn, Zk1Stz, Zk1Bdt, Zk1Pnr, Zk1Zkt, Zk1Lna, Zk1Kst, "
    "Zk1Std, Zk1Tge, Zk1Sts, Zk1Von, Zk1Bis, Zk1Upn) VALUES ";

// One line of LO_IMP.txt: the seven written fields as given (already at
// their widths), then positions 8 to 17: Vo2 (1), Ei2 (12) and Vo3 (1)
// empty, hours 00000000.00, the cost centre (8), the amount 00000000.00 in
// a field of 12, the blank cost unit, Ei3 (12), date (10) and text (20)
// empty.
std::string XxlLine(const std::string& first, const std::string& kst8) {
  // The caller's part has 40 characters: number 6, two dates of 8, wage type 3, code 2, sign 1,
  // quantity 12. This tail adds 88, so a line has 128 before the CR LF. Neither argument is padded
  // here, so a short kst8 would shift all fields after it.
  return first + " " + std::string(12, ' ') + " " + "00000000.00" + kst8 + "00000000.00 " +
         " " + std::string(12, ' ') + std::string(10, ' ') + std::string(20, ' ') + "\r\n";
}

class XxlExactTest : public ExportFixture {
 protected:
  void SetUp() override {
    SetUpExport("L1", "XXL01",
                "UPDATE Zta171Lug SET LugMon = 0;"
                "INSERT INTO Zta171Lu1 (Lu1Num, Lu1Stz, Lu1Ztk, Lu1Lna, Lu1Gvo, Lu1Kst) VALUES "
                "('L1', 'LS', 'Z1', '100', '2020-01-01', 1), "
                "('L1', 'LS', 'Z2', '200', '2020-01-01', 0)");
  }
  // One export per run: what an export noted of its cut values ends with it.
  void TearDown() override {
    LogHandOverSummary();
    ExportFixture::TearDown();
  }
  std::string Staged() {
    return inst_.Query("MANDANT1", "SELECT XxlPnr, XxlVo1, XxlEin FROM Zta333Xxl ORDER BY XxlPnr");
  }
};

TEST_F(XxlExactTest, WritesOneFixedWidthLinePerNettedRow) {
  ASSERT_TRUE(inst_.Exec(
      "MANDANT1",
      std::string(kZk1) +
          "(240, 0, 'LS', '2024-03-01', 'P1', 'Z1', '100', 'K1', -90, 0, 0, '2024-03-01', '2024-03-31', '101'), "
          // wage type '7' without a mapping line; kind 105 without wage type
          "(240, 0, 'LS', '2024-03-01', 'P2', 'Z1', '7', 'K2', 60, 0, 0, '2024-03-01', '2024-03-31', '102'), "
          "(240, 0, 'LS', '2024-03-01', 'P3', 'Z1', 'L105', 'K3', 60, 0, 105, '2024-03-01', '2024-03-31', '103'), "
          // +120 and -30, +30 and -120 on one key each
          "(240, 0, 'LS', '2024-03-01', 'P4', 'Z1', '100', 'K4', 120, 0, 0, '2024-03-01', '2024-03-31', '104'), "
          "(240, 0, 'LS', '2024-03-01', 'P4', 'Z9', '100', 'K4', -30, 0, 0, '2024-03-01', '2024-03-31', '104'), "
          "(240, 0, 'LS', '2024-03-01', 'P5', 'Z1', '100', 'K5', 30, 0, 0, '2024-03-01', '2024-03-31', '105'), "
          "(240, 0, 'LS', '2024-03-01', 'P5', 'Z9', '100', 'K5', -120, 0, 0, '2024-03-01', '2024-03-31', '105'), "
          // three single minutes are 0.050 hours, not three times 0.017
          "(240, 0, 'LS', '2024-03-01', 'P6', 'Z1', '100', 'K6', 1, 0, 0, '2024-03-01', '2024-03-31', '106'), "
          "(240, 0, 'LS', '2024-03-01', 'P6', 'Z8', '100', 'K6', 1, 0, 0, '2024-03-01', '2024-03-31', '106'), "
          "(240, 0, 'LS', '2024-03-01', 'P6', 'Z9', '100', 'K6', 1, 0, 0, '2024-03-01', '2024-03-31', '106'), "
          // cost centre withheld; negative days; long numbers cut
          "(240, 0, 'LS', '2024-03-01', 'P7', 'Z2', '200', 'K7', 60, 0, 0, '2024-03-01', '2024-03-31', '107'), "
          "(240, 0, 'LS', '2024-03-15', 'P8', 'Z1', '100', 'K8', 0, -5, 0, '2024-03-15', '2024-03-15', '108'), "
          "(240, 0, 'LS', '2024-03-01', 'P9', 'Z1', '100', 'KST-12345678', 30, 0, 0, '2024-03-01', '2024-03-31', '123456'), "
          // not this run
          "(240, 1, 'LS', '2024-03-01', 'P1', 'Z1', '100', 'K1', 60, 0, 0, '2024-03-01', '2024-03-31', '101'), "
          "(241, 0, 'LS', '2024-03-01', 'P1', 'Z1', '100', 'K1', 60, 0, 0, '2024-03-01', '2024-03-31', '101')"));
  HandOver(ExportXxlExact);
  EXPECT_EQ(File(kFile), XxlLine("000101202403012024030110099-00000001.500", "K1      ") +
                        XxlLine("000102202403012024030100799+00000001.000", "K2      ") +
                        XxlLine("000103202403012024030100052+00000001.000", "K3      ") +
                        XxlLine("000104202403012024030110099+00000001.500", "K4      ") +
                        XxlLine("000105202403012024030110099-00000001.500", "K5      ") +
                        XxlLine("000106202403012024030110099+00000000.050", "K6      ") +
                        XxlLine("000107202403012024030120099+00000001.000", "        ") +
                        XxlLine("000108202403012024031510099-00000000.500", "K8      ") +
                        XxlLine("123456202403012024030110099+00000000.500", "KST-1234"));
  EXPECT_EQ(File(kFile).find("\r\n"), 128u);
  EXPECT_EQ(NewLogLines(),
            (std::vector<std::string>{
                "", "XXL-Exact Lohnprogramm fuer Akr: 01 mit der Abrnr: 240 gestartet",
                "9 Datensätze in Datei LO_IMP.txt geschrieben.", "XXL-Exact Lohnprogramm beendet"}));

  // With AkrSsl 0 the second run nets into the stored rows: from their
  // text, then exactly within the run.
  inst_.billing.akrSsl = 0;
  HandOver(ExportXxlExact);
  EXPECT_EQ(inst_.Query("MANDANT1", "SELECT XxlPnr, XxlVo1, XxlEin FROM Zta333Xxl "
                                    "WHERE XxlPnr IN ('101', '104', '105', '106') ORDER BY XxlPnr"),
            "101|-|00000003.000\n104|+|00000003.000\n105|-|00000003.000\n106|+|00000000.100\n");
}

TEST_F(XxlExactTest, KindCodesReplaceTheWageType) {
  struct Case { int sts; const char* row; } cases[] = {
      {0, "100|99"}, {5, "000|65"},   {8, "000|64"},   {101, "000|56"}, {102, "000|58"},
      {105, "000|52"}, {108, "000|53"}, {109, "000|60"}, {112, "100|99"}};
  for (const Case& c : cases) {
    ASSERT_TRUE(inst_.Exec("MANDANT1", "DELETE FROM Zta331Zk1;" + std::string(kZk1) +
                                           "(240, 0, 'LS', '2024-03-01', 'P1', 'Z1', '100', 'K1', "
                                           "60, 0, " + std::to_string(c.sts) +
                                           ", '2024-03-01', '2024-03-31', '101')"));
    HandOver(ExportXxlExact);
    EXPECT_EQ(inst_.Query("MANDANT1", "SELECT XxlLna, XxlKnz FROM Zta333Xxl"),
              std::string(c.row) + "\n") << c.sts;
  }
}

TEST_F(XxlExactTest, BothDatesAreMovedByLugMonMonths) {
  struct Case { const char* von; const char* bdt; int mon; const char* dates; } cases[] = {
      {"2024-12-01", "2024-12-01", 0, "20241201|20241201"},
      {"2024-12-01", "2024-12-01", 1, "20250101|20250101"},
      {"2024-01-01", "2024-01-31", 1, "20240201|20240229"},
      {"2024-01-01", "2024-01-15", -1, "20231201|20231215"},
      {"2024-01-01", "2024-01-15", -2, "20231101|20231115"},
      {"2024-03-01", "2024-03-31", -1, "20240201|20240229"},
      {"2024-03-01", "2024-03-31", 14, "20250501|20250531"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(inst_.Exec(
        "MANDANT1", "DELETE FROM Zta331Zk1; UPDATE Zta330Abr SET AbrVon = '" +
                        std::string(c.von) + "'; UPDATE Zta171Lug SET LugMon = " +
                        std::to_string(c.mon) + ";" + kZk1 + "(240, 0, 'LS', '" + c.bdt +
                        "', 'P1', 'Z1', '100', 'K1', 60, 0, 0, '2024-03-01', '2024-03-31', '101')"));
    HandOver(ExportXxlExact);
    EXPECT_EQ(inst_.Query("MANDANT1", "SELECT XxlErd, XxlAbd FROM Zta333Xxl"),
              std::string(c.dates) + "\n") << c.von << " " << c.bdt << " " << c.mon;
  }
}

TEST_F(XxlExactTest, OnlyACircleWithoutAkrVwsAndAkrEbnBelow2IsEmptiedWithAkrSsl1) {
  ASSERT_TRUE(inst_.Exec("MANDANT1",
                         std::string(kZk1) + "(240, 0, 'LS', '2024-03-01', 'P1', 'Z1', '100', "
                                             "'K1', 60, 0, 0, '2024-03-01', '2024-03-31', '101')"));
  struct Case { const char* vws; int ebn; int ssl; const char* ein; } cases[] = {
      {"", 0, 1, "00000001.000"}, {"X", 0, 1, "00000002.000"}, {"", 2, 1, "00000002.000"},
      {"", 1, 1, "00000001.000"}, {"", 0, 0, "00000002.000"}};
  for (const Case& c : cases) {
    ASSERT_TRUE(inst_.Exec("MANDANT1", "DELETE FROM Zta333Xxl; UPDATE O1001AbrKreis SET AkrVws = '" +
                                           std::string(c.vws) + "', AkrEbn = " +
                                           std::to_string(c.ebn)));
    inst_.billing.akrSsl = 1;
    HandOver(ExportXxlExact);
    inst_.billing.akrSsl = static_cast<int16_t>(c.ssl);
    HandOver(ExportXxlExact);
    EXPECT_EQ(inst_.Query("MANDANT1", "SELECT XxlEin FROM Zta333Xxl"), std::string(c.ein) + "\n")
        << "'" << c.vws << "' " << c.ebn << " " << c.ssl;
  }
}

TEST_F(XxlExactTest, WhatTheFileCannotCarryAsComputedStopsTheRun) {
  // 2147483647 tenths are 214748364.700 days, thirteen characters; three
  // records of the most minutes net to more than the field holds; a row of
  // another writer carries a date text longer than its ten characters; a
  // payroll personnel number longer than six places; two wage types and
  // two cost centres that their cuts (three and eight characters) merge.
  const std::string ok = "(240, 0, 'LS', '2024-03-01', 'P3', 'Z1', '100', 'K3', 60, 0, 0, "
                         "'2024-03-01', '2024-03-31', '103')";
  struct Case { const char* staged; std::vector<std::string> rows; const char* line; } cases[] = {
      {"", {"(240, 0, 'LS', '2024-03-01', 'P1', 'Z1', '100', 'K1', 0, 2147483647, 0, '2024-03-01', '2024-03-31', '101')"},
       "Pnr P1, Lohnart 100: Menge 214748364.700 passt nicht in das Feld, Übergabe abgebrochen"},
      {"", {"(240, 0, 'LS', '2024-03-01', 'P2', 'Z1', '100', 'K2', 2147483647, 0, 0, '2024-03-01', '2024-03-31', '102')",
            "(240, 0, 'LS', '2024-03-01', 'P2', 'Z8', '100', 'K2', 2147483647, 0, 0, '2024-03-01', '2024-03-31', '102')",
            "(240, 0, 'LS', '2024-03-01', 'P2', 'Z9', '100', 'K2', 2147483647, 0, 0, '2024-03-01', '2024-03-31', '102')"},
       "Pnr P2, Lohnart 100: Menge 107374182.350 passt nicht in das Feld, Übergabe abgebrochen"},
      {"INSERT INTO Zta333Xxl (XxlPnr, XxlErd, XxlAbd, XxlLna, XxlKnz, XxlVo1, XxlEin, XxlDat) "
       "VALUES ('109', '20240301', '20240301', '100', '99', '+', '00000001.000', '01.03.2024 12:00')",
       {}, "Pnr 109, Lohnart 100: Wert 01.03.2024 12:00 passt nicht in das Feld, Übergabe abgebrochen"},
      {"", {"(240, 0, 'LS', '2024-03-01', 'P4', 'Z1', '100', 'K4', 60, 0, 0, '2024-03-01', '2024-03-31', '1234567')"},
       "Pnr P4: Personalnummer 1234567 passt nicht in das Feld (6 Stellen), Übergabe abgebrochen"},
      {"", {"(240, 0, 'LS', '2024-03-01', 'P5', 'Z1', '2001', 'K5', 60, 0, 0, '2024-03-01', '2024-03-31', '105')",
            "(240, 0, 'LS', '2024-03-01', 'P6', 'Z1', '2002', 'K5', 60, 0, 0, '2024-03-01', '2024-03-31', '106')"},
       "Lohnart: \"2001\" und \"2002\" werden beide zu \"200\", Übergabe abgebrochen"},
      {"", {"(240, 0, 'LS', '2024-03-01', 'P7', 'Z1', '100', 'KST-00001', 60, 0, 0, '2024-03-01', '2024-03-31', '107')",
            "(240, 0, 'LS', '2024-03-01', 'P8', 'Z1', '100', 'KST-00002', 60, 0, 0, '2024-03-01', '2024-03-31', '108')"},
       "Kostenstelle: \"KST-00001\" und \"KST-00002\" werden beide zu \"KST-0000\", Übergabe abgebrochen"},
  };
  ASSERT_TRUE(inst_.Exec("MANDANT1", "UPDATE O1001AbrKreis SET AkrVws = 'X'"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<std::string> rows = c.rows;
    rows.push_back(ok);
    ASSERT_TRUE(ReplaceRecords(kZk1, rows));
    ASSERT_TRUE(inst_.Exec("MANDANT1", std::string("DELETE FROM Zta333Xxl;") + c.staged));
    EXPECT_EQ(BeforeLast(ExpectStop(ExportXxlExact)), c.line);
    EXPECT_FALSE(FileThere(kFile));
  }
}

TEST_F(XxlExactTest, TheLineFollowsTheColumnOrderOfTheTable) {
  // A table whose columns after the seventh have names and an order of its
  // own: the line takes them by position. One of another shape stops the
  // run, since its columns would land at positions that mean something else.
  const std::string first7 =
      "CREATE TABLE Zta333Xxl (XxlPnr VARCHAR(6) NOT NULL, XxlErd VARCHAR(8) NOT NULL, "
      "XxlAbd VARCHAR(8) NOT NULL, XxlLna VARCHAR(3) NOT NULL, XxlKnz VARCHAR(2) NOT NULL, "
      "XxlVo1 VARCHAR(1) NOT NULL DEFAULT '+', XxlEin VARCHAR(12) NOT NULL DEFAULT '', "
      "XxlKtr VARCHAR(1) NOT NULL DEFAULT ' ', XxlA VARCHAR(12) NOT NULL DEFAULT 'AAAAAAAAAAAA', "
      "XxlB VARCHAR(1) NOT NULL DEFAULT '', XxlStd VARCHAR(11) NOT NULL DEFAULT '', "
      "XxlKst VARCHAR(8) NOT NULL DEFAULT '', XxlBtr VARCHAR(12) NOT NULL DEFAULT '', "
      "XxlC VARCHAR(1) NOT NULL DEFAULT '', XxlD VARCHAR(12) NOT NULL DEFAULT 'DDDDDDDDDDDD', "
      "XxlE VARCHAR(10) NOT NULL DEFAULT '2024-03-31'";
  const std::string key = ", UNIQUE (XxlPnr, XxlErd, XxlAbd, XxlLna, XxlKnz, XxlKst, XxlKtr))";
  const std::string line = "000103202403012024030110099+00000001.000 AAAAAAAAAAAA 00000000.00" +
                           std::string("K3      ") + "00000000.00  DDDDDDDDDDDD2024-03-31" +
                           std::string(20, ' ') + "\r\n";
  // stop: the line logged before the abort; nullptr = the file line above.
  struct Case { std::string table; const char* stop; } cases[] = {
      {first7 + ", XxlF VARCHAR(20) NOT NULL DEFAULT 'never written'" + key, nullptr},
      {first7 + key, "Zta333Xxl hat 16 Spalten statt 17, Übergabe abgebrochen"},
      {first7 + ", XxlF VARCHAR(20) NOT NULL DEFAULT '', XxlG VARCHAR(1) NOT NULL DEFAULT ''" + key,
       "Zta333Xxl hat 18 Spalten statt 17, Übergabe abgebrochen"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table.size());
    ASSERT_TRUE(inst_.Exec("MANDANT1", "DROP TABLE Zta333Xxl;" + c.table + ";" +
                                           "DELETE FROM Zta331Zk1;" + kZk1 +
                                           "(240, 0, 'LS', '2024-03-01', 'P3', 'Z1', '100', 'K3', "
                                           "60, 0, 0, '2024-03-01', '2024-03-31', '103')"));
    // A table is not reshaped under a running program: each shape is read
    // on a connection of its own, as a new run would.
    dbDisconnect();
    ASSERT_EQ(dbConnect("", "", "lugtest", "MANDANT1"), DB_OK);
    if (c.stop != nullptr) {
      EXPECT_EQ(BeforeLast(ExpectStop(ExportXxlExact)), c.stop);
      continue;
    }
    HandOver(ExportXxlExact);
    EXPECT_EQ(File(kFile), line);
  }
}

TEST_F(XxlExactTest, EveryFailureStopsTheRunWithStatus60AndLeavesNoFile) {
  ASSERT_TRUE(inst_.Exec(
      "MANDANT1",
      std::string(kZk1) +
          "(240, 0, 'LS', '2024-03-01', 'P1', 'Z1', '100', 'K1', 60, 0, 0, '2024-03-01', '2024-03-31', '101'), "
          "(240, 0, 'LS', '2024-03-01', 'P1', 'Z9', '100', 'K1', 30, 0, 0, '2024-03-01', '2024-03-31', '101')"));
  // The second case reads the stored row of a first, successful run.
  struct Case { const char* fault; bool file; const char* message; } cases[] = {
      {"SQL_GetAkrVwsEbn", false, "Fehler beim Lesen O1001AbrKreis: -1"},
      {"SQL_Delete_Zta333Xxl", false, "DeleteFehler ZTA333Xxl, Sqlfhl: -1"},
      {"SQL_GetAbrVon", false, "Zta330Abr-Lesenfehler: -1"},
      {"SQL_GetLugMonFir", false, "Zta171Lug-Lesenfehler: -1"},
      {"SQL_Open_CurXxlZk1", false, ""},
      {"SQL_Open_CurLu1Attr", false, ""},
      {"SQL_Zta333Xxl_Insert", false, "Zta333Xxl-InsertFehler, Pnr: P1, Sqlfhl: "},
      {"SQL_Zta333Xxl_Update", false, "Zta333Xxl-UpdateFehler, Pnr: P1, Sqlfhl: "},
      {"SQL_Open_ExpXxl", false, ""},
      {"open", true, "XXL-Exportdatei kann nicht geoeffnet werden !"},
      {"write", true, "XXL-Exportdatei kann nicht geoeffnet werden !"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    DeleteExportFile(kFile);
    std::vector<std::string> lines =
        ExpectStop(ExportXxlExact, c.file ? "LUG_FILE_FAIL" : "LUG_DB_FAIL", c.fault);
    EXPECT_PRED2(StartsWith, BeforeLast(lines), c.message);
    EXPECT_FALSE(FileThere(kFile));
  }
  // A stored row whose quantity cannot be read back is not overwritten.
  HandOver(ExportXxlExact);
  ASSERT_EQ(Staged(), "101|+|00000001.500\n");
  inst_.billing.akrSsl = 0;
  ExpectStop(ExportXxlExact, "LUG_DB_FAIL", "SQL_GetZta333Xxl");
  EXPECT_EQ(Staged(), "101|+|00000001.500\n");
}

}  // namespace
