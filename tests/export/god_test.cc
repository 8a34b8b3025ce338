// The GOD export: the staging table Zta333God with its "970" and "331"
// rows; PVZERZDP.DAT with its two header lines and the lines of both
// kinds; the cost centre of the mapping line; record types GOD does not
// take, counted as left out; the values that do not fit and stop the run;
// the participant number; the failures that stop the run; and whole runs
// of the built program with AkrSsl 1 and 0.
#include <gtest/gtest.h>

#include "export/export_common.h"
#include "export/export_fixture.h"
#include "tables/billing.h"

namespace {

const char* const kFile = "PVZERZDP.DAT";
const char* const kProgram = "GOD-Lohnprogramm";

std::string Pad(const std::string& s, size_t n) { return s + std::string(n - s.size(), ' '); }

std::string Header(const std::string& runDate, const std::string& count6) {
  return "X101000010000xxxxxxxx0000ZEITERF." + runDate + "00000000TYP1\r\nX1010000" + count6 +
         "000000000000\r\n";
}
// A "970" line: hours field (7) as written.
std::string Line970(const std::string& tnr, const std::string& pnr, const std::string& lna,
                    const std::string& mmyy, const std::string& hours7, const std::string& kst) {
  return "9701" + Pad(tnr, 4) + Pad(pnr, 8) + Pad(lna, 4) + mmyy + mmyy + std::string(8, ' ') +
         hours7 + std::string(16, ' ') + std::string(8, ' ') + Pad(kst, 6) + "  \r\n";
}
std::string Line331(const std::string& tnr, const std::string& pnr, const std::string& dvo,
                    const std::string& dbi, const std::string& fvo, const std::string& fbi,
                    const std::string& fgr) {
  return "3311" + Pad(tnr, 4) + Pad(pnr, 8) + dvo + dbi + std::string(18, ' ') + fvo + fbi +
         Pad(fgr, 2) + "\r\n";
}

class GodTest : public ExportFixture {
 protected:
  void SetUp() override {
    LogHandOverSummary();  // forgets what earlier tests noted
    SetUpExport(
        "GD1", "GOD",
        "UPDATE Zta171Lug SET LugFir = '77';"
        // UE and UE2 pass the cost centre, NK withholds it, XX has no line.
        "INSERT INTO Zta171Lu1 (Lu1Num, Lu1Stz, Lu1Ztk, Lu1Lna, Lu1Gvo, Lu1Kst) VALUES "
        "('GD1', '970', 'UE', '100', '2024-01-01', 1), "
        "('GD1', '970', 'UE2', '100', '2024-01-01', 1), "
        "('GD1', '970', 'NK', '200', '2024-01-01', 0), "
        "('GD1', '970', 'LK', '400', '2024-01-01', 1)");
    inst_.billing.timestamp = "05.04.2024 10:11:12";
  }
  void TearDown() override {
    LogHandOverSummary();
    ExportFixture::TearDown();
  }

  // Transfer records of billing 240: (run, record type, payroll number,
  // account, wage type, group code, cost centre, minutes, start, end).
  bool Records(const std::string& values) {
    return inst_.Exec("MANDANT1",
                      "INSERT INTO Zta331Zk1 (Zk1Lfn, Zk1Stz, Zk1Upn, Zk1Zkt, Zk1Lna, Zk1Lgr, "
                      "Zk1Kst, Zk1Std, Zk1Von, Zk1Bis, Zk1Abr, Zk1Bdt, Zk1Pnr) "
                      "SELECT *, 240, '2024-03-01', 'P' || column3 FROM (VALUES " + values + ")");
  }
  std::string File() { return ExportFixture::File(kFile); }
};

TEST_F(GodTest, WritesHeadersAndTheLinesOfBothRecordTypes) {
  // 4711's two 100 records of one period add up and keep the cost centre
  // of UE; NK's line withholds the cost centre; XX has no line and keeps
  // it; LS is not a record type of GOD: logged, left out and counted.
  ASSERT_TRUE(Records(
      "(0, '970', '4711', 'UE', '100', '', 'K1', 90, '2024-03-01', '2024-03-31'), "
      "(0, '970', '4711', 'UE2', '100', '', 'K2', 30, '2024-03-01', '2024-03-31'), "
      "(0, '970', '4711', 'NK', '200', '', 'KST100', 60, '2024-03-01', '2024-03-31'), "
      "(0, '970', '4711', 'XX', '300', '', 'KST9', -45, '2024-03-01', '2024-03-31'), "
      "(0, '331', '4711', 'URL', '2000', 'URL', '', 0, '2024-03-04', '2024-03-08'), "
      "(0, 'LS', '4711', 'UE', '100', '', 'K1', 60, '2024-03-01', '2024-03-31'), "
      "(0, 'LS', '4711', 'UF', '100', '', 'K1', 30, '2024-03-01', '2024-03-31'), "
      "(1, '970', '4711', 'UE', '100', '', 'K1', 60, '2024-03-01', '2024-03-31')"));
  HandOver(ExportGod);
  EXPECT_EQ(File(), Header("20240405", "000004") +
                        Line331("77", "4711", "0324", "0324", "040324", "080324", "UR") +
                        Line970("77", "4711", "100", "0324", "    200", "K1") +
                        Line970("77", "4711", "200", "0324", "    100", "") +
                        Line970("77", "4711", "300", "0324", "    -75", "KST9"));
  EXPECT_EQ(inst_.Query("MANDANT1", "SELECT GodArt, GodPnr, '[' || GodLna || ']', GodDvo, GodDbi, "
                                    "GodStd, '[' || GodKst || ']', '[' || GodFvo || ']', GodFbi, "
                                    "GodFgr FROM Zta333God ORDER BY GodArt, GodLna"),
            "331|4711|[ ]|0324|0324|0.0|[]|[040324]|080324|UR\n"
            "970|4711|[100]|0324|0324|2.0|[K1]|[ ]||\n"
            "970|4711|[200]|0324|0324|1.0|[ ]|[ ]||\n"
            "970|4711|[300]|0324|0324|-0.75|[KST9]|[ ]||\n");
  // What the export left out and cut follows its end line.
  LogHandOverSummary();
  std::vector<std::string> expected =
      Framed(kProgram, {"Fehler beim Lesen Zta171Lu1: 100", "Satzart nicht unterstützt: LS",
                        "Satzart nicht unterstützt: LS", PassedLine(7)});
  expected.push_back("Nicht übergeben (Regel des Lohnprogramms): 2 Sätze der Satzart LS, 1.50 Std.");
  expected.push_back("Gekürzt Lohngruppe: \"URL\" -> \"UR\" (1 Sätze)");
  EXPECT_EQ(inst_.LogLines(), expected);
}

TEST_F(GodTest, AWageTypeTooLongStopsTheRunWithoutAFile) {
  // Ending the reading there would hand over the file without 2000's row.
  ASSERT_TRUE(Records(
      "(0, '970', '1000', 'UE', '100', '', 'K1', 60, '2024-03-01', '2024-03-31'), "
      "(0, '970', '1000', 'UF', '12345', '', 'K1', 60, '2024-03-01', '2024-03-31'), "
      "(0, '970', '2000', 'UE', '100', '', 'K1', 60, '2024-03-01', '2024-03-31')"));
  EXPECT_EQ(BeforeLast(ExpectStop(ExportGod)), "Lohnart zu lang : 12345");
  EXPECT_EQ(File(), "");
}

TEST_F(GodTest, AParticipantNumberTooLongStopsTheRunWithoutAFile) {
  ASSERT_TRUE(inst_.Exec("MANDANT1", "UPDATE Zta171Lug SET LugFir = '12345'"));
  EXPECT_EQ(BeforeLast(ExpectStop(ExportGod)), "TeilnehmerNr. zu lang : 12345");
  EXPECT_FALSE(FileThere(kFile));
}

TEST_F(GodTest, EarlierRowsAreWrittenAndCounted) {
  // Rows of earlier runs stay with AkrSsl 0; one holds the most hours the
  // field takes, one is of a record type the file has no line for.
  inst_.billing.akrSsl = 0;
  ASSERT_TRUE(inst_.Exec("MANDANT1", R"(
    INSERT INTO Zta333God (GodArt, GodTnr, GodPnr, GodLna, GodDvo, GodDbi, GodStd, GodKst, GodFvo) VALUES
      ('970', '76', '1', '100', '0224', '0224', 99999.99, 'K1', ' '),
      ('LS', '76', '3', '100', '0224', '0224', 1, 'K1', ' ');
  )"));
  ASSERT_TRUE(Records("(0, '970', '4', 'UE', '100', '', 'K1', 60, '2024-03-01', '2024-03-31')"));
  HandOver(ExportGod);
  EXPECT_EQ(File(), Header("20240405", "000002") + Line970("76", "1", "100", "0224", "9999999", "K1") +
                        Line970("77", "4", "100", "0324", "    100", "K1"));
  EXPECT_EQ(inst_.LogLines(), Framed(kProgram, {PassedLine(1)}));
}

TEST_F(GodTest, AValueTheFileCannotCarryAsComputedStopsTheRunWithoutAFile) {
  // Skipping the record or the line would hand over the file without its
  // hours; two group codes cut to one would name another group.
  struct Case { const char* staged; const char* records; const char* beforeAbort; } cases[] = {
      {"", "(0, '970', '4711', 'LK', '400', '', 'KST1234', 60, '2024-03-01', '2024-03-31')",
       "Kostenstelle zu lang : KST1234"},
      {"('970', '76', '2', '100', '0224', '0224', 100000, 'K1', ' ')",
       "(0, '970', '4', 'UE', '100', '', 'K1', 60, '2024-03-01', '2024-03-31')",
       "Pnr 2: Satz passt nicht in die Datei (Lohnart 100, Std. 100000.00)"},
      {"('970', '76', '2', '100', '0224', '0224', -10000, 'K1', ' ')",
       "(0, '970', '4', 'UE', '100', '', 'K1', 60, '2024-03-01', '2024-03-31')",
       "Pnr 2: Satz passt nicht in die Datei (Lohnart 100, Std. -10000.00)"},
      {"",
       "(0, '331', '4711', 'URL', '2000', 'URL', '', 0, '2024-03-04', '2024-03-08'), "
       "(0, '331', '4711', 'URX', '2000', 'URX', '', 0, '2024-03-11', '2024-03-15')",
       "Lohngruppe: \"URL\" und \"URX\" werden beide zu \"UR\", Übergabe abgebrochen"}};
  inst_.billing.akrSsl = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.beforeAbort);
    ASSERT_TRUE(inst_.Exec("MANDANT1", "DELETE FROM Zta333God; DELETE FROM Zta331Zk1"));
    if (*c.staged != '\0') {
      ASSERT_TRUE(inst_.Exec("MANDANT1", std::string("INSERT INTO Zta333God (GodArt, GodTnr, "
                                                     "GodPnr, GodLna, GodDvo, GodDbi, GodStd, "
                                                     "GodKst, GodFvo) VALUES ") + c.staged));
    }
    ASSERT_TRUE(Records(c.records));
    EXPECT_EQ(BeforeLast(ExpectStop(ExportGod)), c.beforeAbort);
    EXPECT_FALSE(FileThere(kFile));
  }
}

TEST_F(GodTest, AFailedStatementOrFileStopsTheRunWithStatus60AndNoFile) {
  // Two records of one key: the second insert meets the first row and adds.
  // A write failing with the driver's own code stops the run as -1 does.
  ASSERT_TRUE(Records(
      "(0, '970', '1', 'UE', '100', '', 'K1', 60, '2024-03-01', '2024-03-31'), "
      "(0, '970', '1', 'UE2', '100', '', 'K2', 60, '2024-03-01', '2024-03-31')"));
  struct Case { const char* env; const char* fault; const char* beforeAbort; } cases[] = {
      {"LUG_DB_FAIL", "SQL_Delete_Zta333God", "DeleteFehler ZTA333GOD, Sqlfhl: -1"},
      {"LUG_DB_FAIL", "SQL_GetLugFir", "Zta171Lug-Lesenfehler: -1"},
      {"LUG_DB_FAIL", "SQL_Open_CurGod", "     sqlStmt : "},
      {"LUG_DB_FAIL", "SQL_Open_CurLu1Attr", "Fehler beim Lesen Zta171Lu1: -1"},
      {"LUG_DB_FAIL", "SQL_Zta333God_Insert", "Zta333God Insert-/UpdateFehler, Sqlfhl: 1"},
      {"LUG_DB_FAIL", "SQL_Zta333God_Update", "Zta333God Insert-/UpdateFehler, Sqlfhl: 1"},
      {"LUG_DB_FAIL", "SQL_Open_ExpGod", "     sqlStmt : "},
      {"LUG_FILE_FAIL", "open", "GOD-Exportdatei kann nicht geoeffnet werden !"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    DeleteExportFile(kFile);
    std::vector<std::string> lines = ExpectStop(ExportGod, c.env, c.fault);
    EXPECT_PRED2(StartsWith, BeforeLast(lines), c.beforeAbort);
    EXPECT_FALSE(FileThere(kFile));
  }
}

// ---- Whole runs of the built program -------------------------------------------

// Circle 01 on a GOD interface with participant 815: overtime of 1001 in
// May on record type 970.
const char* const kClient = R"(
  INSERT INTO O1001AbrKreis (AkrNum, AkrLug, AkrRrm, AkrSsl) VALUES ('01', 'GD1', 0, 1);
  INSERT INTO Zta171Lug (LugLug, LugLgp, LugFir) VALUES ('GD1', 'GOD12', '815');
  INSERT INTO Zta330Abr (AbrAkr, AbrNum, AbrVon, AbrBis) VALUES ('01', 240, '2024-05-01', '2024-05-31');
  INSERT INTO Zta170Lg1 (Lg1Num, Lg1Stz) VALUES ('GOD12', '970');
  INSERT INTO Zta171Lu1 (Lu1Num, Lu1Stz, Lu1Ztk, Lu1Lna, Lu1Gvo, Lu1Sts, Lu1Kst) VALUES
    ('GD1', '970', 'UE25', '120', '2020-01-01', 1, 1);
  INSERT INTO Zta310Bsv (BsvPnr, BsvAkr, BsvGvo) VALUES ('1001', '01', '2020-01-01');
  INSERT INTO Zta331Zkb (ZkbPnr, ZkbZtr, ZkbDtm, ZkbKst, ZkbKtr, ZkbKrt, ZkbZkt, ZkbStd) VALUES
    ('1001', 3, '2024-05-01', 'K1', 'T1', 'L', 'UE25', 90);
)";

class GodRunTest : public ProgramFixture {
 protected:
  void SetUp() override { SetUpProgram(kClient, "2024-04-01", "2024-05-31"); }
};

TEST_F(GodRunTest, AkrSsl1ReplacesTheStagingRowsAndAkrSsl0AddsToThem) {
  struct Case { int ssl; const char* hours; const char* staged; } cases[] = {
      {1, "    150", "1.5"}, {0, "    300", "3.0"}, {1, "    150", "1.5"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ssl);
    ASSERT_EQ(Run("240", c.ssl).exitCode, 1);
    EXPECT_EQ(Status(), "98\n");
    EXPECT_EQ(inst_.Query("MANDANT1", "SELECT GodArt, GodTnr, GodPnr, GodLna, GodDvo, GodStd, "
                                      "GodKst FROM Zta333God"),
              std::string("970|815|1001|120|0524|") + c.staged + "|K1\n");
    EXPECT_EQ(FileWithRunDate(kFile, 33, "%Y%m%d"),
              Header("RUNDATE", "000001") + Line970("815", "1001", "120", "0524", c.hours, "K1"));
  }
}

}  // namespace
