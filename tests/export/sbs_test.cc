// The SBS export: the staging table Zta333Sbs summed per person, day, wage
// type and cost centre; the 150-character lines of the movement file; the
// file name from the firm; the cuts reported and the stop where a cut
// would merge two values; the stop at a payroll number too long, at hours
// beyond their field and at a line that does not fit; the failures that stop the run; and whole runs of
// the built program with AkrSsl 1 and 0.
#include <gtest/gtest.h>

#include <filesystem>

#include "export/export_common.h"
#include "export/export_fixture.h"
#include "tables/billing.h"

namespace {

namespace fs = std::filesystem;

// One line of the file: date yymmdd, person (6), wage type (3), sign,
// hours (8) and cost centre (12) as written; the constant fields between.
std::string Line(const std::string& date, const std::string& pnr, const std::string& lna,
                 const std::string& sign, const std::string& hours, const std::string& kst) {
  return date + pnr + lna + sign + hours + std::string(32, '0') + kst + "*00000000000" + "*00" +
         "0" + "00" + "E" + std::string(63, '0') + "\r\n";
}

class SbsTest : public ExportFixture {
 protected:
  void SetUp() override {
    LogHandOverSummary();  // forgets what earlier tests noted
    SetUpExport("SB1", "SBS", "UPDATE Zta171Lug SET LugFir = '12'");
    OldTransferDir(inst_);
  }
  void TearDown() override {
    LogHandOverSummary();
    ExportFixture::TearDown();
  }

  std::string OldDir() { return OldTransferDir(inst_); }
  // Transfer records: (billing, run, marker, payroll number, account, wage
  // type, cost centre, booking date, minutes).
  bool Records(const std::string& values) {
    return inst_.Exec("MANDANT1",
                      "INSERT INTO Zta331Zk1 (Zk1Abr, Zk1Lfn, Zk1Rre, Zk1Upn, Zk1Zkt, Zk1Lna, "
                      "Zk1Kst, Zk1Bdt, Zk1Std, Zk1Stz, Zk1Pnr, Zk1Von, Zk1Bis) "
                      "SELECT *, 'LA', 'P' || column4, column8, column8 FROM (VALUES " + values + ")");
  }
  std::string File(const std::string& name = "BEWA-012.DAT") { return ExportFixture::File(name); }
  std::string Staging() {
    return inst_.Query("MANDANT1", "SELECT SbsJhr, SbsMon, SbsTag, SbsPnr, SbsLna, SbsStd, SbsKst "
                                   "FROM Zta333Sbs ORDER BY SbsPnr, SbsTag, SbsLna");
  }
};

TEST_F(SbsTest, SumsPerPersonDayWageTypeAndCostCentreAndWritesFixedWidthLines) {
  // 4711's two records of 60 and 30 minutes share their key; -90 minutes
  // give sign 1; a difference record keeps its own (earlier) date. A1 is
  // filled with zeros, its wage type and cost centre are cut to 3 and 12.
  ASSERT_TRUE(Records(
      "(240, 0, 1, '4711', 'Z1', '1200', 'KST100', '2024-03-05', 60), "
      "(240, 0, 1, '4711', 'Z2', '1200', 'KST100', '2024-03-05', 30), "
      "(240, 0, 1, '4711', 'Z3', '300', 'K2', '2024-03-05', -90), "
      "(240, 0, 1, '4711', 'Z3', '300', 'K2', '2024-03-06', 0), "
      "(240, 0, 2, '4711', 'Z3', '300', 'K2', '2024-02-01', 120), "
      "(240, 0, 1, 'A1', 'Z1', '4', 'ABCDEFGHIJKLMN', '2024-03-31', 45), "
      "(240, 1, 1, 'A1', 'Z1', '4', 'K9', '2024-03-31', 45), "
      "(241, 0, 1, 'A1', 'Z1', '4', 'K9', '2024-04-01', 45)"));
  HandOver(ExportSbs);
  EXPECT_EQ(File(), Line("240201", "004711", "300", "0", "00000200", "0000000000K2") +
                        Line("240305", "004711", "120", "0", "00000150", "000000KST100") +
                        Line("240305", "004711", "300", "1", "00000150", "0000000000K2") +
                        Line("240306", "004711", "300", "0", "00000000", "0000000000K2") +
                        Line("240331", "0000A1", "004", "0", "00000075", "ABCDEFGHIJKL"));
  EXPECT_EQ(Staging(), "24|02|01|4711|300|2.0|K2\n24|03|05|4711|120|1.5|KST100\n"
                       "24|03|05|4711|300|-1.5|K2\n24|03|06|4711|300|0.0|K2\n"
                       "24|03|31|A1|4|0.75|ABCDEFGHIJKL\n");
  // The cuts are reported after the end line.
  LogHandOverSummary();
  std::vector<std::string> expected = Framed("SBS-Lohnprogramm", {});
  expected.push_back("Gekürzt Lohnart: \"1200\" -> \"120\" (2 Sätze)");
  expected.push_back("Gekürzt Kostenstelle: \"ABCDEFGHIJKLMN\" -> \"ABCDEFGHIJKL\" (1 Sätze)");
  EXPECT_EQ(inst_.LogLines(), expected);
}

TEST_F(SbsTest, TwoValuesThatTheCutMakesOneStopTheRunWithoutAFile) {
  // Summed into one row, their hours would reach payroll under one value.
  struct Case { const char* records; const char* beforeAbort; } cases[] = {
      {"(240, 0, 1, '4711', 'Z1', '1201', 'K1', '2024-03-05', 60), "
       "(240, 0, 1, '4711', 'Z1', '1202', 'K1', '2024-03-05', 60)",
       "Lohnart: \"1201\" und \"1202\" werden beide zu \"120\", Übergabe abgebrochen"},
      {"(240, 0, 1, '4711', 'Z1', '100', 'ABCDEFGHIJKL1', '2024-03-05', 60), "
       "(240, 0, 1, '4711', 'Z1', '100', 'ABCDEFGHIJKL2', '2024-03-05', 60)",
       "Kostenstelle: \"ABCDEFGHIJKL1\" und \"ABCDEFGHIJKL2\" werden beide zu "
       "\"ABCDEFGHIJKL\", Übergabe abgebrochen"},
      {"(240, 0, 1, '4711', 'Z1', '120', 'K1', '2024-03-05', 60), "
       "(240, 0, 1, '4711', 'Z1', '1200', 'K1', '2024-03-05', 60)",
       "Lohnart: \"120\" und \"1200\" werden beide zu \"120\", Übergabe abgebrochen"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.beforeAbort);
    ASSERT_TRUE(inst_.Exec("MANDANT1", "DELETE FROM Zta331Zk1"));
    ASSERT_TRUE(Records(c.records));
    EXPECT_EQ(BeforeLast(ExpectStop(ExportSbs)), c.beforeAbort);
    EXPECT_EQ(File(), "");
  }
}

TEST_F(SbsTest, APayrollNumberTooLongStopsTheRunWithoutAFile) {
  // Ending the reading there would hand over the file without 4711's row.
  ASSERT_TRUE(Records("(240, 0, 1, '1000', 'Z1', '100', 'K1', '2024-03-05', 60), "
                      "(240, 0, 1, '1234567', 'Z1', '100', 'K1', '2024-03-05', 60), "
                      "(240, 0, 1, '4711', 'Z1', '100', 'K1', '2024-03-05', 60)"));
  ExpectStop(ExportSbs);
  EXPECT_EQ(inst_.LogLines(), (std::vector<std::string>{
                                  "", "SBS-Lohnprogramm Akr: 01, Abrnr: 240 gestartet",
                                  "PersNr. zu lang : 1234567", "Abbruch wegen Fehler, Status: 60"}));
  EXPECT_EQ(File(), "");
}

TEST_F(SbsTest, TheFileIsNamedByTheFirmAndReplacesItsCopyInTheOldFolder) {
  struct Case { const char* fir; const char* name; } cases[] = {
      {"12", "BEWA-012.DAT"},      {"12 ", "BEWA-012.DAT"},     {"999", "BEWA-999.DAT"},
      {"A", "BEWA-00A.DAT"},       {"", "BEWA-001.DAT"},        {"1000", "BWA01000.DAT"},
      {"1234567", "BWA12345.DAT"}, {"0012", "BEWA-0012.DAT"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fir);
    std::error_code ec;
    fs::remove_all(kExportDir, ec);
    fs::create_directories(kExportDir, ec);
    ASSERT_TRUE(PutFile(OldDir() + "/" + c.name, ""));
    ASSERT_TRUE(inst_.Exec("MANDANT1", std::string("UPDATE Zta171Lug SET LugFir = '") + c.fir + "'"));
    HandOver(ExportSbs);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(kExportDir)) names.push_back(e.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{c.name});
    EXPECT_FALSE(FileExists(OldDir() + "/" + c.name));
  }
}

TEST_F(SbsTest, HoursBeyondTheFieldOrALineThatCannotFitStopTheRunWithoutAFile) {
  // Rows of earlier runs stay with AkrSsl 0: the most hours the file takes
  // are written; beyond them, either sign, the run stops rather than write
  // them as 0, and so does a line too wide.
  inst_.billing.akrSsl = 0;
  ASSERT_TRUE(inst_.Exec("MANDANT1", R"(
    INSERT INTO Zta333Sbs (SbsJhr, SbsMon, SbsTag, SbsPnr, SbsLna, SbsStd, SbsKst) VALUES
      ('24', '03', '01', 'X1', '100', 999999, 'K1'), ('24', '03', '01', 'X0', '100', -999999, 'K1');
  )"));
  HandOver(ExportSbs);
  EXPECT_EQ(File(), Line("240301", "0000X0", "100", "1", "99999900", "0000000000K1") +
                        Line("240301", "0000X1", "100", "0", "99999900", "0000000000K1"));
  EXPECT_EQ(inst_.LogLines(), Framed("SBS-Lohnprogramm", {}));

  struct Case { const char* hours; const char* fkb; const char* beforeAbort; } cases[] = {
      {"1000000.5", "0", "Std. zu groß f.Übergabe, Pnr: X2"},
      {"999999.01", "0", "Std. zu groß f.Übergabe, Pnr: X2"},
      {"-1000001", "0", "Std. zu groß f.Übergabe, Pnr: X2"},
      {"1", "1000000", "Pnr X2: Satz passt nicht in die Datei (Lohnart 100, Std. 1.00)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.beforeAbort);
    ASSERT_TRUE(inst_.Exec(
        "MANDANT1", std::string("INSERT OR REPLACE INTO Zta333Sbs (SbsJhr, SbsMon, SbsTag, "
                                "SbsPnr, SbsLna, SbsStd, SbsFkb, SbsKst) VALUES ('24', '03', "
                                "'01', 'X2', '100', ") +
                        c.hours + ", " + c.fkb + ", 'K1')"));
    fs::remove(std::string(kExportDir) + "/BEWA-012.DAT");
    EXPECT_EQ(BeforeLast(ExpectStop(ExportSbs)), c.beforeAbort);
    EXPECT_EQ(File(), "");
    ASSERT_TRUE(inst_.Exec("MANDANT1", "DELETE FROM Zta333Sbs WHERE SbsPnr = 'X2'"));
  }
}

TEST_F(SbsTest, AFailedStatementOrFileStopsTheRunWithStatus60AndNoFile) {
  // Two records of one key: the second insert meets the first row and adds.
  // A write failing with the driver's own code stops the run as -1 does.
  ASSERT_TRUE(Records("(240, 0, 1, '4711', 'Z1', '100', 'K1', '2024-03-05', 60), "
                      "(240, 0, 1, '4711', 'Z2', '100', 'K1', '2024-03-05', 30)"));
  struct Case {
    const char* env; const char* fault; const char* fir; const char* beforeAbort;
  } cases[] = {
      {"LUG_DB_FAIL", "SQL_Delete_Zta333Sbs", "12", "DeleteFehler ZTA333Sbs, Sqlfhl: -1"},
      {"LUG_DB_FAIL", "SQL_Open_CurSbs", "12", "     sqlStmt : "},
      {"LUG_DB_FAIL", "SQL_Zta333Sbs_Insert", "12", "Zta333Sbs Insert-/UpdateFehler, Sqlfhl: 1"},
      {"LUG_DB_FAIL", "SQL_Zta333Sbs_Update", "12", "Zta333Sbs Insert-/UpdateFehler, Sqlfhl: 1"},
      {"LUG_DB_FAIL", "SQL_GetLugFir", "12", "Zta171Lug-Lesenfehler: -1"},
      {"LUG_DB_FAIL", "SQL_Open_ExpSbs", "12", "     sqlStmt : "},
      {"LUG_FILE_FAIL", "open", "12", " SBS-Exportdatei kann nicht geoeffnet werden !"},
      {nullptr, nullptr, "../12", "Firma ungültig für den Dateinamen : ../12"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault != nullptr ? c.fault : c.fir);
    ASSERT_TRUE(
        inst_.Exec("MANDANT1", std::string("UPDATE Zta171Lug SET LugFir = '") + c.fir + "'"));
    std::error_code ec;
    fs::remove(std::string(kExportDir) + "/BEWA-012.DAT", ec);
    std::vector<std::string> lines = ExpectStop(ExportSbs, c.env, c.fault);
    EXPECT_PRED2(StartsWith, BeforeLast(lines), c.beforeAbort);
    EXPECT_TRUE(fs::is_empty(kExportDir, ec)) << "a file was left";
  }
}

// ---- Whole runs of the built program -------------------------------------------

// Circle 01 on an SBS interface without firm: the file takes the circle's
// number. One person with overtime in May.
const char* const kClient = R"(
  INSERT INTO O1001AbrKreis (AkrNum, AkrLug, AkrRrm, AkrSsl) VALUES ('01', 'SB1', 0, 1);
  INSERT INTO Zta171Lug (LugLug, LugLgp) VALUES ('SB1', 'SBS01');
  INSERT INTO Zta330Abr (AbrAkr, AbrNum, AbrVon, AbrBis) VALUES ('01', 240, '2024-05-01', '2024-05-31');
  INSERT INTO Zta170Lg1 (Lg1Num, Lg1Stz) VALUES ('SBS01', 'LA');
  INSERT INTO Zta171Lu1 (Lu1Num, Lu1Stz, Lu1Ztk, Lu1Lna, Lu1Gvo, Lu1Sts) VALUES
    ('SB1', 'LA', 'UE25', '120', '2020-01-01', 1);
  INSERT INTO Zta310Bsv (BsvPnr, BsvAkr, BsvGvo) VALUES ('1001', '01', '2020-01-01');
  INSERT INTO Zta331Zkb (ZkbPnr, ZkbZtr, ZkbDtm, ZkbKst, ZkbKtr, ZkbKrt, ZkbZkt, ZkbStd) VALUES
    ('1001', 3, '2024-05-01', 'K1', 'T1', 'L', 'UE25', 90);
)";

class SbsRunTest : public ProgramFixture {
 protected:
  void SetUp() override { SetUpProgram(kClient, "2024-04-01", "2024-05-31"); }
};

TEST_F(SbsRunTest, AkrSsl1ReplacesTheStagingRowsAndAkrSsl0AddsToThem) {
  struct Case { int ssl; const char* hours; const char* staged; } cases[] = {
      {1, "00000150", "1.5"}, {0, "00000300", "3.0"}, {1, "00000150", "1.5"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ssl);
    ASSERT_EQ(Run("240", c.ssl).exitCode, 1);
    EXPECT_EQ(Status(), "98\n");
    EXPECT_EQ(inst_.Query("MANDANT1", "SELECT SbsPnr, SbsJhr, SbsMon, SbsTag, SbsLna, SbsStd, "
                                      "SbsKst FROM Zta333Sbs"),
              std::string("1001|24|05|01|120|") + c.staged + "|K1\n");
    EXPECT_EQ(File("BEWA-001.DAT"),
              Line("240501", "001001", "120", "0", c.hours, "0000000000K1"));
  }
}

}  // namespace
