// The ProAL export: Zta333Pro summed per person, day, wage type and cost
// centre, the fixed-width file ProAL.txt of 169 characters a line, the cost
// centre read as a number, the cuts reported, the stop at a payroll
// number longer than six, at hours beyond 999, at values too wide for
// their field and at two values a cut makes one, the old-folder file and
// the fatal paths.
#include <gtest/gtest.h>

#include "export/export_common.h"
#include "export/export_fixture.h"
#include "tables/billing.h"

namespace {

const char* const kFile = "ProAL.txt";

const char* const kZk1 =
    "INSERT INTO Zta331Zk1 (Zk1Abr, Zk1Lfn, Zk1Stz, Zk1Bdt, Zk1Pnr, Zk1Zkt, Zk1Lna, Zk1Kst, "
    "Zk1Ktr, Zk1Std, Zk1Von, Zk1Bis, Zk1Upn) VALUES ";

// A line of ProAL.txt for firm 12 with the given person (6), day, month
// and year (8), wage type (3), hours (7), cost centre (8) and cost unit;
// quantity, rate, quantity rate, percentage and amount are 0 and the text
// is empty.
std::string ProLine(const std::string& pnr, const std::string& ddmmyyyy, const std::string& lna,
                    const std::string& zet, const std::string& kst, const std::string& ktr) {
  return "  12        P" + pnr + ddmmyyyy + lna + zet +
         "0000000.0000000.0000000.0000000.000000000.00" + kst + ktr +
         std::string(20 - ktr.size(), ' ') + std::string(60, ' ') + "\r\n";
}

class ProALTest : public ExportFixture {
 protected:
  void SetUp() override {
    LogHandOverSummary();  // forgets what earlier tests noted
    // LugFir carries blanks: the firm is written right-trimmed.
    SetUpExport(
        "L1", "ProAL",
        "UPDATE Zta171Lug SET LugFir = '12   ';"
        "INSERT INTO Zta171Lu1 (Lu1Num, Lu1Stz, Lu1Ztk, Lu1Lna, Lu1Gvo, Lu1Kst, Lu1Ktr) VALUES "
        "('L1', 'LS', 'Z1', '100', '2020-01-01', 1, 1), ('L1', 'LS', 'Z2', '200', '2020-01-01', 0, 0), "
        "('L1', 'LS', 'Z1', '1234', '2020-01-01', 1, 1)");
  }
  void TearDown() override {
    LogHandOverSummary();
    ExportFixture::TearDown();
  }
};

TEST_F(ProALTest, WritesTheSummedRowsAsLinesOf169Characters) {
  std::string oldDir = OldTransferDir(inst_);
  ASSERT_TRUE(PutFile(oldDir + "/ProAL.txt", ""));
  ASSERT_TRUE(inst_.Exec(
      "MANDANT1",
      std::string(kZk1) +
          // 101: 60 and 30 minutes on one day and cost centre, the second
          // without mapping line (its cost unit does not replace the first)
          "(240, 0, 'LS', '2024-03-05', 'P1', 'Z1', '100', '4711', 'T1', 60, '2024-03-01', '2024-03-31', '101'), "
          "(240, 0, 'LS', '2024-03-05', 'P1', 'Z9', '100', '4711', 'T9', 30, '2024-03-01', '2024-03-31', '101'), "
          // 102: a cost centre that is no number; 103: both costs withheld;
          // 104: leading zeros; 105: two days; 108: the most hours ProAL takes
          "(240, 0, 'LS', '2024-03-05', 'P2', 'Z1', '100', 'K100', 'T2', -90, '2024-03-01', '2024-03-31', '102'), "
          "(240, 0, 'LS', '2024-03-05', 'P3', 'Z2', '200', '555', 'T3', 120, '2024-03-01', '2024-03-31', '103'), "
          "(240, 0, 'LS', '2024-03-05', 'P4', 'Z1', '100', '0042', 'T4', 60, '2024-03-01', '2024-03-31', '104'), "
          "(240, 0, 'LS', '2024-03-16', 'P5', 'Z1', '100', '7', 'T5', 45, '2024-03-16', '2024-03-16', '105'), "
          "(240, 0, 'LS', '2024-03-15', 'P5', 'Z1', '100', '7', 'T5', 15, '2024-03-15', '2024-03-15', '105'), "
          "(240, 0, 'LS', '2024-03-05', 'P8', 'Z1', '100', '8', 'T8', 59940, '2024-03-01', '2024-03-31', '108'), "
          "(240, 0, 'LS', '2024-03-06', 'P8', 'Z1', '100', '8', 'T8', -59940, '2024-03-06', '2024-03-06', '108'), "
          // not this run
          "(240, 3, 'LS', '2024-03-05', 'P1', 'Z1', '100', '4711', 'T1', 60, '2024-03-01', '2024-03-31', '101'), "
          "(241, 0, 'LS', '2024-03-05', 'P1', 'Z1', '100', '4711', 'T1', 60, '2024-03-01', '2024-03-31', '101')"));
  HandOver(ExportProAL);
  EXPECT_FALSE(FileExists(oldDir + "/ProAL.txt"));
  EXPECT_EQ(File(kFile), ProLine("000101", "05032024", "100", "0001.50", "00004711", "T1") +
                        ProLine("000102", "05032024", "100", "-001.50", "00000000", "T2") +
                        ProLine("000103", "05032024", "200", "0002.00", "00000000", "") +
                        ProLine("000104", "05032024", "100", "0001.00", "00000042", "T4") +
                        ProLine("000105", "15032024", "100", "0000.25", "00000007", "T5") +
                        ProLine("000105", "16032024", "100", "0000.75", "00000007", "T5") +
                        ProLine("000108", "05032024", "100", "0999.00", "00000008", "T8") +
                        ProLine("000108", "06032024", "100", "-999.00", "00000008", "T8"));
  EXPECT_EQ(File(kFile).find("\r\n"), 169u);
  // The cost centres read as other numbers are reported after the end line.
  LogHandOverSummary();
  std::vector<std::string> expected =
      Framed("ProAL-Lohnprogramm", {"Fehler beim Lesen Zta171Lu1: 100"});
  expected.push_back("Gekürzt Kostenstelle: \"0042\" -> \"42\" (1 Sätze)");
  expected.push_back("Gekürzt Kostenstelle: \"K100\" -> \"0\" (1 Sätze)");
  EXPECT_EQ(NewLogLines(), expected);

  // With AkrSsl 0 the hours are added to the stored rows (108's would sum
  // beyond 999).
  ASSERT_TRUE(inst_.Exec("MANDANT1", "DELETE FROM Zta331Zk1 WHERE Zk1Upn = '108'; "
                                     "DELETE FROM Zta333Pro WHERE ProPnr = '108'"));
  inst_.billing.akrSsl = 0;
  HandOver(ExportProAL);
  EXPECT_EQ(inst_.Query("MANDANT1", "SELECT ProPnr, ProTag, ProZet, ProKst, ProKtr FROM Zta333Pro "
                                    "WHERE ProPnr IN ('101', '102') ORDER BY ProPnr"),
            "101|5|3.0|4711|T1\n102|5|-3.0|0|T2\n");
  EXPECT_EQ(inst_.Query("MANDANT1", "SELECT COUNT(*), COUNT(ProMge), COUNT(ProBtr) FROM Zta333Pro"),
            "6|0|0\n");
}

TEST_F(ProALTest, WithoutAFirmTheCircleNumberIsTheFirm) {
  ASSERT_TRUE(inst_.Exec(
      "MANDANT1",
      "UPDATE Zta171Lug SET LugFir = '';" + std::string(kZk1) +
          "(240, 0, 'LS', '2024-03-05', 'P1', 'Z1', '100', '4711', 'T1', 60, '2024-03-01', "
          "'2024-03-31', '101')"));
  HandOver(ExportProAL);
  std::string file = File(kFile);
  EXPECT_EQ(file.substr(0, 13), "  01        P");
  EXPECT_EQ(file.size(), 171u) << file;
}

TEST_F(ProALTest, WhatProALCannotTakeAsComputedStopsTheRunWithoutAFile) {
  // Each beside a record that fits. A cut payroll number would sum two
  // persons into one row; hours written as 0, a line left out or two
  // values cut to one would hand over other values than computed.
  const std::string fits =
      "(240, 0, 'LS', '2024-03-05', 'P1', 'Z1', '100', '4711', 'T1', 60, '2024-03-01', "
      "'2024-03-31', '101')";
  struct Case { const char* staged; const char* records; const char* beforeAbort; } cases[] = {
      {"",
       "(240, 0, 'LS', '2024-03-05', 'P7', 'Z1', '100', '1', 'T1', 60, '2024-03-01', "
       "'2024-03-31', '1234567'), "
       "(240, 0, 'LS', '2024-03-05', 'P8', 'Z1', '100', '1', 'T1', 60, '2024-03-01', "
       "'2024-03-31', '1234568')",
       "Pnr P7: Personalnummer 1234567 passt nicht in das Feld (6 Stellen), Übergabe abgebrochen"},
      {"",
       "(240, 0, 'LS', '2024-03-05', 'P7', 'Z1', '100', '1', 'T1', 59941, '2024-03-01', "
       "'2024-03-31', '107')",
       "Wert zu groß f.Übergabe, Pnr: 107"},
      {"",
       "(240, 0, 'LS', '2024-03-05', 'P7', 'Z1', '100', '1', 'T1', -59941, '2024-03-01', "
       "'2024-03-31', '107')",
       "Wert zu groß f.Übergabe, Pnr: 107"},
      // Two records of one row whose sum is beyond 999.
      {"",
       "(240, 0, 'LS', '2024-03-05', 'P7', 'Z1', '100', '1', 'T1', 30000, '2024-03-01', "
       "'2024-03-31', '107'), "
       "(240, 0, 'LS', '2024-03-05', 'P7', 'Z9', '100', '1', 'T1', 30000, '2024-03-01', "
       "'2024-03-31', '107')",
       "Wert zu groß f.Übergabe, Pnr: 107"},
      {"",
       "(240, 0, 'LS', '2024-03-05', 'P7', 'Z1', '2001', '1', 'T1', 60, '2024-03-01', "
       "'2024-03-31', '107'), "
       "(240, 0, 'LS', '2024-03-05', 'P7', 'Z1', '2002', '1', 'T1', 60, '2024-03-01', "
       "'2024-03-31', '107')",
       "Lohnart: \"2001\" und \"2002\" werden beide zu \"200\", Übergabe abgebrochen"},
      {"",
       "(240, 0, 'LS', '2024-03-05', 'P7', 'Z1', '100', 'K100', 'T1', 60, '2024-03-01', "
       "'2024-03-31', '107'), "
       "(240, 0, 'LS', '2024-03-05', 'P8', 'Z1', '100', '111111111', 'T1', 60, '2024-03-01', "
       "'2024-03-31', '108')",
       "Kostenstelle: \"K100\" und \"111111111\" werden beide zu \"0\", Übergabe abgebrochen"},
      // A row of another writer kept with AkrSsl 0 holds a quantity rate of
      // 1000, nine characters for a field of eight.
      {"('01', '109', 5, 3, 2024, '100', 1, 1000)", "",
       "Pnr 109: Satz passt nicht in die Datei (Lohnart 100, Std. 1.00)"}};
  inst_.billing.akrSsl = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.beforeAbort);
    std::string records = fits + (*c.records != '\0' ? ", " : "") + c.records;
    ASSERT_TRUE(inst_.Exec("MANDANT1", "DELETE FROM Zta333Pro; DELETE FROM Zta331Zk1; " +
                                           std::string(kZk1) + records));
    if (*c.staged != '\0') {
      ASSERT_TRUE(inst_.Exec("MANDANT1", std::string("INSERT INTO Zta333Pro (ProFir, ProPnr, "
                                                     "ProTag, ProMon, ProJhr, ProLna, ProZet, "
                                                     "ProMgs) VALUES ") + c.staged));
    }
    std::vector<std::string> lines = ExpectStop(ExportProAL);
    EXPECT_EQ(BeforeLast(lines), c.beforeAbort);
    EXPECT_FALSE(FileThere(kFile));
  }
}

TEST_F(ProALTest, EveryFailureStopsTheRunWithStatus60AndLeavesNoFile) {
  // Two records of one row: an insert and an add.
  ASSERT_TRUE(inst_.Exec(
      "MANDANT1",
      std::string(kZk1) +
          "(240, 0, 'LS', '2024-03-05', 'P1', 'Z1', '100', '4711', 'T1', 60, '2024-03-01', '2024-03-31', '101'), "
          "(240, 0, 'LS', '2024-03-05', 'P1', 'Z9', '100', '4711', 'T1', 30, '2024-03-01', '2024-03-31', '101')"));
  struct Case { const char* fault; bool file; const char* message; } cases[] = {
      {"SQL_Delete_Zta333Pro", false, "DeleteFehler ZTA333Pro, Sqlfhl: -1"},
      {"SQL_GetLugFir", false, "Zta171Lug-Lesenfehler: -1"},
      {"SQL_Open_CurProZk1", false, ""},
      {"SQL_Open_CurLu1Attr", false, "Fehler beim Lesen Zta171Lu1: -1"},
      {"SQL_Zta333Pro_Insert", false, "ProAL-InsertFehler, Pnr: 101, Sqlfhl: "},
      {"SQL_Zta333Pro_Add", false, "ProAL-UpdateFehler, Pnr: 101, Sqlfhl: "},
      {"SQL_Open_ExpPro", false, ""},
      {"open", true, "ProAL-Exportdatei kann nicht geoeffnet werden !"},
      {"close", true, "ProAL-Exportdatei kann nicht geoeffnet werden !"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    DeleteExportFile(kFile);
    std::vector<std::string> lines =
        ExpectStop(ExportProAL, c.file ? "LUG_FILE_FAIL" : "LUG_DB_FAIL", c.fault);
    EXPECT_PRED2(StartsWith, BeforeLast(lines), c.message);
    EXPECT_FALSE(FileThere(kFile));
  }
}

}  // namespace
