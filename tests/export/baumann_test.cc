// The Baumann export: the staging table Zta333Bmn summed per person, month
// and wage type with the hour formula; the 80-character lines of
// BMNLUG.txt; the firm cut to five and reported; the stop at a value too
// long and at a line that does not fit; the failures that stop the run; and whole runs of
// the built program with AkrSsl 1 and 0.
#include <gtest/gtest.h>

#include <filesystem>

#include "export/export_common.h"
#include "export/export_fixture.h"
#include "tables/billing.h"

namespace {

const char* const kFile = "BMNLUG.txt";
const char* const kProgram = "Baumann-Lohnprogramm";

std::string Pad(const std::string& s, size_t n) { return s + std::string(n - s.size(), ' '); }

// One line of the file: firm, person, cost centre, month, wage type and
// the hours field (8) as written; the empty and zero fields between.
std::string Line(const std::string& fir, const std::string& pnr, const std::string& kst,
                 const std::string& abm, const std::string& lna, const std::string& hours8) {
  return "83" + Pad(fir, 5) + "   " + Pad(pnr, 4) + Pad(kst, 6) + "  " + abm + Pad(lna, 3) +
         hours8 + "0" + "    0,00" + "    0,00" + std::string(18, ' ') + " 0,00" + " 0,00" +
         "\r\n";
}

class BaumannTest : public ExportFixture {
 protected:
  void SetUp() override {
    LogHandOverSummary();  // forgets what earlier tests noted
    SetUpExport("BM1", "BAUMN", "UPDATE Zta171Lug SET LugFir = 'F1'");
    inst_.billing.lug.fir = "F1";
  }
  void TearDown() override {
    LogHandOverSummary();
    ExportFixture::TearDown();
  }

  // Transfer records of billing 240: (run, payroll number, account, wage
  // type, cost centre, minutes).
  bool Records(const std::string& values) {
    return inst_.Exec("MANDANT1",
                      "INSERT INTO Zta331Zk1 (Zk1Lfn, Zk1Upn, Zk1Zkt, Zk1Lna, Zk1Kst, Zk1Std, "
                      "Zk1Abr, Zk1Stz, Zk1Bdt, Zk1Pnr, Zk1Von, Zk1Bis) "
                      "SELECT *, 240, 'LA', '2024-03-01', 'P' || column2, '2024-03-01', "
                      "'2024-03-31' FROM (VALUES " + values + ")");
  }
  std::string File() { return ExportFixture::File(kFile); }
};

TEST_F(BaumannTest, SumsPerPersonMonthAndWageTypeWithTheHourFormula) {
  // 4711's wage type 100 on K2 and K1 is one row with the cost centre K1
  // (the first in the order of the records); 20 minutes are 0.33 hours.
  ASSERT_TRUE(Records("(0, '4711', 'Z1', '100', 'K2', 20), (0, '4711', 'Z2', '100', 'K1', 90), "
                      "(0, '4711', 'Z1', '200', 'K1', -90), (0, '12', 'Z1', '1', '', 60), "
                      "(1, '12', 'Z1', '1', '', 60)"));
  HandOver(ExportBaumann);
  EXPECT_EQ(File(), Line("F1", "12", "", "03", "1", "    1,00") +
                        Line("F1", "4711", "K1", "03", "100", "    1,83") +
                        Line("F1", "4711", "K1", "03", "200", "   -1,50"));
  EXPECT_EQ(inst_.Query("MANDANT1", "SELECT BmnStz, BmnFir, BmnPnr, BmnKst, BmnAbm, BmnLna, BmnStd "
                                    "FROM Zta333Bmn ORDER BY BmnPnr, BmnLna"),
            "83|F1|12||03|1|1.0\n83|F1|4711|K1|03|100|1.83\n83|F1|4711|K1|03|200|-1.5\n");
  EXPECT_EQ(inst_.LogLines(), Framed(kProgram, {PassedLine(4)}));
}

TEST_F(BaumannTest, AValueTooLongStopsTheRunWithoutAFile) {
  // Ending the reading there would hand over the file without 9999's row;
  // the checks run person, cost centre, wage type, and the first that
  // applies is logged.
  struct Case { const char* upn; const char* kst; const char* lna; const char* line; } cases[] = {
      {"12345", "K1", "100", "PersNr. zu lang : 12345"},
      {"4712", "KST1234", "100", "Kostenstelle zu lang : KST1234"},
      {"4712", "K1", "1000", "Lohnart zu lang : 1000"},
      {"12345", "KST1234", "1000", "PersNr. zu lang : 12345"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ASSERT_TRUE(inst_.Exec("MANDANT1", "DELETE FROM Zta331Zk1"));
    ASSERT_TRUE(Records("(0, '1000', 'Z1', '100', 'K1', 60), (0, '" + std::string(c.upn) + "', 'Z1', '" +
                        c.lna + "', '" + c.kst + "', 60), (0, '9999', 'Z1', '100', 'K1', 60)"));
    std::vector<std::string> lines = ExpectStop(ExportBaumann);
    EXPECT_EQ(BeforeLast(lines), c.line);
    EXPECT_EQ(File(), "");
  }
}

TEST_F(BaumannTest, AFirmLongerThanFiveIsCutAndAMissingHeaderLeavesTheOneReadBefore) {
  ASSERT_TRUE(Records("(0, '12', 'Z1', '1', 'K1', 60)"));
  ASSERT_TRUE(inst_.Exec("MANDANT1", "UPDATE Zta171Lug SET LugFir = '1234567'"));
  HandOver(ExportBaumann);
  EXPECT_EQ(File(), Line("12345", "12", "K1", "03", "1", "    1,00"));
  // The cut is reported after the end line.
  LogHandOverSummary();
  std::vector<std::string> expected = Framed(kProgram, {"Firma zu lang : 1234567", PassedLine(1)});
  expected.push_back("Gekürzt Firma: \"1234567\" -> \"12345\" (1 Sätze)");
  EXPECT_EQ(inst_.LogLines(), expected);
  size_t mark = inst_.LogLines().size();
  ASSERT_TRUE(inst_.Exec("MANDANT1", "UPDATE O1001AbrKreis SET AkrLug = 'XX'"));
  inst_.billing.lug.fir = "F9";
  HandOver(ExportBaumann);
  EXPECT_EQ(File(), Line("F9", "12", "K1", "03", "1", "    1,00"));
  std::vector<std::string> lines = inst_.LogLinesAfter(mark);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[2], "Zta171Lug-Lesenfehler: 100");
}

TEST_F(BaumannTest, ALineWhoseHoursDoNotFitStopsTheRunWithoutAFile) {
  // Rows of earlier runs stay with AkrSsl 0: the most hours the field
  // takes are written; one more, or a negative sum too wide, stops the run
  // rather than hand over the file without that row.
  inst_.billing.akrSsl = 0;
  ASSERT_TRUE(inst_.Exec("MANDANT1", "INSERT INTO Zta333Bmn (BmnStz, BmnPnr, BmnAbm, BmnLna, BmnStd) "
                                     "VALUES ('83', '1', '03', '100', 99999.99)"));
  HandOver(ExportBaumann);
  EXPECT_EQ(File(), Line("", "1", "", "03", "100", "99999,99"));
  EXPECT_EQ(inst_.LogLines(), Framed(kProgram, {PassedLine(0)}));

  struct Case { const char* row; const char* beforeAbort; } cases[] = {
      {"('83', '2', '03', '100', 100000)",
       "Pnr 2: Satz passt nicht in die Datei (Lohnart 100, Std. 100000.00)"},
      {"('83', '3', '03', '100', -10000)",
       "Pnr 3: Satz passt nicht in die Datei (Lohnart 100, Std. -10000.00)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    ASSERT_TRUE(inst_.Exec("MANDANT1", std::string("DELETE FROM Zta333Bmn; INSERT INTO Zta333Bmn "
                                                   "(BmnStz, BmnPnr, BmnAbm, BmnLna, BmnStd) "
                                                   "VALUES ('83', '1', '03', '100', 1), ") + c.row));
    std::error_code ec;
    std::filesystem::remove(std::string(kExportDir) + "/" + kFile, ec);
    EXPECT_EQ(BeforeLast(ExpectStop(ExportBaumann)), c.beforeAbort);
    EXPECT_FALSE(FileThere(kFile));
  }
}

TEST_F(BaumannTest, AFailedStatementOrFileStopsTheRunWithStatus60AndNoFile) {
  // Two records of one key: the second insert meets the first row and adds.
  // A write failing with the driver's own code stops the run as -1 does.
  ASSERT_TRUE(Records("(0, '12', 'Z1', '1', 'K1', 60), (0, '12', 'Z2', '1', 'K2', 30)"));
  struct Case { const char* env; const char* fault; const char* beforeAbort; } cases[] = {
      {"LUG_DB_FAIL", "SQL_Delete_Zta333Bmn", "DeleteFehler Zta333Bmn, Sqlfhl: -1"},
      {"LUG_DB_FAIL", "SQL_GetLug", "Zta171Lug-Lesenfehler: -1"},
      {"LUG_DB_FAIL", "SQL_Open_CurBmn", "     sqlStmt : "},
      {"LUG_DB_FAIL", "SQL_Zta333Bmn_Insert", "Zta333Bmn Insert-/UpdateFehler, Sqlfhl: 1"},
      {"LUG_DB_FAIL", "SQL_Zta333Bmn_Update", "Zta333Bmn Insert-/UpdateFehler, Sqlfhl: 1"},
      {"LUG_DB_FAIL", "SQL_Open_ExpBmn", "     sqlStmt : "},
      {"LUG_FILE_FAIL", "open", " BMN-Exportdatei kann nicht geoeffnet werden !"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    DeleteExportFile(kFile);
    std::vector<std::string> lines = ExpectStop(ExportBaumann, c.env, c.fault);
    EXPECT_PRED2(StartsWith, BeforeLast(lines), c.beforeAbort);
    EXPECT_FALSE(FileThere(kFile));
  }
}

// ---- Whole runs of the built program -------------------------------------------

// Circle 01 on a Baumann interface; one person with overtime in May on two
// cost centres, which the staging row sums.
const char* const kClient = R"(
  INSERT INTO O1001AbrKreis (AkrNum, AkrLug, AkrRrm, AkrSsl) VALUES ('01', 'BM1', 0, 1);
  INSERT INTO Zta171Lug (LugLug, LugLgp, LugFir) VALUES ('BM1', 'BAUMN', '77');
  INSERT INTO Zta330Abr (AbrAkr, AbrNum, AbrVon, AbrBis) VALUES ('01', 240, '2024-05-01', '2024-05-31');
  INSERT INTO Zta170Lg1 (Lg1Num, Lg1Stz) VALUES ('BAUMN', 'LA');
  INSERT INTO Zta171Lu1 (Lu1Num, Lu1Stz, Lu1Ztk, Lu1Lna, Lu1Gvo, Lu1Sts) VALUES
    ('BM1', 'LA', 'UE25', '120', '2020-01-01', 1);
  INSERT INTO Zta310Bsv (BsvPnr, BsvAkr, BsvGvo) VALUES ('1001', '01', '2020-01-01');
  INSERT INTO Zta331Zkb (ZkbPnr, ZkbZtr, ZkbDtm, ZkbKst, ZkbKtr, ZkbKrt, ZkbZkt, ZkbStd) VALUES
    ('1001', 3, '2024-05-01', 'K1', 'T1', 'L', 'UE25', 90),
    ('1001', 3, '2024-05-01', 'K2', 'T1', 'L', 'UE25', 30);
)";

class BaumannRunTest : public ProgramFixture {
 protected:
  void SetUp() override { SetUpProgram(kClient, "2024-04-01", "2024-05-31"); }
};

TEST_F(BaumannRunTest, AkrSsl1ReplacesTheStagingRowsAndAkrSsl0AddsToThem) {
  struct Case { int ssl; const char* hours; const char* staged; } cases[] = {
      {1, "    2,00", "2.0"}, {0, "    4,00", "4.0"}, {1, "    2,00", "2.0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ssl);
    ASSERT_EQ(Run("240", c.ssl).exitCode, 1);
    EXPECT_EQ(Status(), "98\n");
    EXPECT_EQ(inst_.Query("MANDANT1",
                          "SELECT BmnPnr, BmnKst, BmnAbm, BmnLna, BmnStd FROM Zta333Bmn"),
              std::string("1001|K1|05|120|") + c.staged + "\n");
    EXPECT_EQ(File(kFile),
              Line("77", "1001", "K1", "05", "120", c.hours));
  }
}

}  // namespace
