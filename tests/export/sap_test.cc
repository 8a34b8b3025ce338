// The SAP export: hour and absence records sorted by the absence flag of
// the mapping line, summed or replaced per key in Zta333S10 / Zta333S01,
// each written as a fixed-width and a semicolon file; the client, the
// hours field and its limits, a record without mapping line, the fatal
// paths, and a retro month end to end.
#include <gtest/gtest.h>

#include "export/export_common.h"
#include "export/export_fixture.h"
#include "tables/billing.h"

namespace {

// The empty name, amount and filler fields and the empty times of a line.
const std::string kNam(30, ' ');
// These widths are part of the line format: changing one shifts every field behind it and breaks
// the total of 94 characters.
const std::string kBtr(13, ' ');
const std::string kFil(14, ' ');
const std::string kUz(5, ' ');

// An empty flag or '0' leads to the hour files, 'U' and 'K' lead to the absence files. A factor of
// 0 leaves the hours as they are. The two NZ lines differ in start date and factor, so a wrong
// choice shows at once: 90 minutes give 3,00 with the factor 2 but would give 7,50 with 5. The
// five-digit wage type 20001 reaches the file cut to 2000.
const char* const kMappingLines =
    "INSERT INTO Zta171Lu1 (Lu1Num, Lu1Stz, Lu1Ztk, Lu1Lna, Lu1Gvo, Lu1Fkz, Lu1Mog) VALUES "
    "('L1', 'LA', 'UE25', '1200', '2024-01-01', '', 0), "
    "('L1', 'LA', 'NZ', '1300', '2020-01-01', '0', 5), "
    "('L1', 'LA', 'NZ', '1300', '2024-01-01', '0', 2), "
    "('L1', 'LA', 'URL', '20001', '2024-01-01', 'U', 0), "
    "('L1', 'LA', 'KRK', '2100', '2024-01-01', 'K', 0)";

// Every value row in the tests follows this column order. The last value, Zk1Upn, is the person
// number that appears in the files; Zk1Pnr does not show up there.
const char* const kZk1Columns =
    "INSERT INTO Zta331Zk1 (Zk1Abr, Zk1Lfn, Zk1Stz, Zk1Bdt, Zk1Pnr, Zk1Zkt, Zk1Lna, Zk1Kst, "
    "Zk1Std, Zk1Tge, Zk1Von, Zk1Bis, Zk1Rre, Zk1Upn) VALUES ";

class SapTest : public ExportFixture {
 protected:
  void SetUp() override {
    SetUpExport("L1", "SAP01",
                std::string("INSERT INTO O1001AbrKreis (AkrNum, AkrLug) VALUES ('7', 'L1');"
                            "UPDATE Zta171Lug SET LugFir = 'MUC01';") +
                    kMappingLines);
  }
  // Each run of the program exports once: what an export noted of its cut
  // values ends with it.
  void TearDown() override {
    LogHandOverSummary();
    ExportFixture::TearDown();
  }
};

TEST_F(SapTest, WritesHourAndAbsenceRecordsInFixedWidthAndSemicolonFiles) {
  // U0's account has no mapping line (it comes first: the records after it
  // are still read); U1 90 minutes; U2 90 minutes with the newest line's
  // factor 2; U3 two records of one key; U4 two absences of one start, the
  // later replaces the end; U5 no minutes without flag (dropped) and a
  // sickness of days only; U6 a difference record of February. Run 2 and
  // billing 241 are not this run.
  ASSERT_TRUE(inst_.Exec(
      "MANDANT1",
      std::string(kZk1Columns) +
          "(240, 0, 'LA', '2024-03-01', 'P0', 'XX', '9000', 'K1', 120, 0, '2024-03-01', '2024-03-31', 0, 'U0'), "
          "(240, 0, 'LA', '2024-03-01', 'P1', 'UE25', '1200', 'K1', 90, 0, '2024-03-01', '2024-03-31', 0, 'U1'), "
          "(240, 0, 'LA', '2024-03-01', 'P2', 'NZ', '1300', 'K1', 90, 0, '2024-03-01', '2024-03-31', 0, 'U2'), "
          "(240, 0, 'LA', '2024-03-01', 'P3', 'UE25', '1200', 'K1', 60, 0, '2024-03-01', '2024-03-31', 0, 'U3'), "
          "(240, 0, 'LA', '2024-03-01', 'P3', 'UE25', '1200', 'K2', 30, 0, '2024-03-01', '2024-03-31', 0, 'U3'), "
          "(240, 0, 'LA', '2024-03-04', 'P4', 'URL', '20001', 'K1', 1440, 30, '2024-03-04', '2024-03-06', 0, 'U4'), "
          "(240, 0, 'LA', '2024-03-04', 'P4', 'URL', '20001', 'K2', 480, 10, '2024-03-04', '2024-03-08', 0, 'U4'), "
          "(240, 0, 'LA', '2024-03-01', 'P5', 'UE25', '1200', 'K1', 0, 0, '2024-03-01', '2024-03-31', 0, 'U5'), "
          "(240, 0, 'LA', '2024-03-11', 'P5', 'KRK', '2100', 'K1', 0, 10, '2024-03-11', '2024-03-11', 0, 'U5'), "
          "(240, 0, 'LA', '2024-02-01', 'P6', 'UE25', '1200', 'K1', -30, 0, '2024-02-01', '2024-02-29', 2, 'U6'), "
          "(240, 2, 'LA', '2024-03-01', 'P7', 'UE25', '1200', 'K1', 60, 0, '2024-03-01', '2024-03-31', 0, 'U7'), "
          "(241, 0, 'LA', '2024-03-01', 'P8', 'UE25', '1200', 'K1', 60, 0, '2024-03-01', '2024-03-31', 0, 'U8')"));
  HandOver(ExportSap);

  const std::string hourLines[][2] = {
      {"2010MUCU0      " + kNam + "900001032024     2,00" + kBtr + " " + kFil,
       "2010;MUC;U0      ;" + kNam + ";9000;01032024  ;   2,00;" + kBtr + "; ;" + kFil},
      {"2010MUCU1      " + kNam + "120001032024     1,50" + kBtr + " " + kFil,
       "2010;MUC;U1      ;" + kNam + ";1200;01032024  ;   1,50;" + kBtr + "; ;" + kFil},
      {"2010MUCU2      " + kNam + "130001032024     3,00" + kBtr + " " + kFil,
       "2010;MUC;U2      ;" + kNam + ";1300;01032024  ;   3,00;" + kBtr + "; ;" + kFil},
      {"2010MUCU3      " + kNam + "120001032024     1,50" + kBtr + " " + kFil,
       "2010;MUC;U3      ;" + kNam + ";1200;01032024  ;   1,50;" + kBtr + "; ;" + kFil},
      {"2010MUCU6      " + kNam + "120001022024    -0,50" + kBtr + "X" + kFil,
       "2010;MUC;U6      ;" + kNam + ";1200;01022024  ;  -0,50;" + kBtr + ";X;" + kFil}};
  const std::string absenceLines[][2] = {
      {"2001MUCU4      " + kNam + "200004032024  08032024  " + kUz + kUz + " " + kFil,
       "2001;MUC;U4      ;" + kNam + ";2000;04032024  ;08032024  ;" + kUz + ";" + kUz + "; ;" + kFil},
      {"2001MUCU5      " + kNam + "210011032024  11032024  " + kUz + kUz + " " + kFil,
       "2001;MUC;U5      ;" + kNam + ";2100;11032024  ;11032024  ;" + kUz + ";" + kUz + "; ;" + kFil}};
  std::string txt, csv;
  for (const auto& l : hourLines) {
    EXPECT_EQ(l[0].size(), 94u) << l[0];
    txt += l[0] + "\r\n";
    csv += l[1] + "\r\n";
  }
  EXPECT_EQ(File("SAP2010.txt"), txt);
  EXPECT_EQ(File("SAP2010.csv"), csv);
  txt.clear();
  csv.clear();
  for (const auto& l : absenceLines) {
    EXPECT_EQ(l[0].size(), 94u) << l[0];
    txt += l[0] + "\r\n";
    csv += l[1] + "\r\n";
  }
  EXPECT_EQ(File("SAP2001.txt"), txt);
  EXPECT_EQ(File("SAP2001.csv"), csv);
  EXPECT_EQ(NewLogLines(), Framed("SAP-Lohnprogramm", {"Fehler beim Lesen Zta171Lu1: 100",
                                                        "kein Fehltagekennz. für Lohnart 9000"}));
}

TEST_F(SapTest, WithAkrSsl0HoursAddUpAndALaterAbsenceReplacesTheEnd) {
  ASSERT_TRUE(inst_.Exec(
      "MANDANT1",
      std::string(kZk1Columns) +
          "(240, 0, 'LA', '2024-03-01', 'P1', 'UE25', '1200', 'K1', 90, 0, '2024-03-01', '2024-03-31', 0, 'U1'), "
          "(240, 0, 'LA', '2024-03-04', 'P4', 'URL', '20001', 'K1', 1440, 30, '2024-03-04', '2024-03-06', 0, 'U4')"));
  HandOver(ExportSap);
  ASSERT_TRUE(inst_.Exec("MANDANT1", "UPDATE Zta331Zk1 SET Zk1Bis = '2024-03-07' WHERE Zk1Pnr = 'P4'"));
  inst_.billing.akrSsl = 0;
  HandOver(ExportSap);
  EXPECT_EQ(inst_.Query("MANDANT1", "SELECT S10Pnr, S10Von, S10Std, '[' || S10Btr || ']', S10Hnd "
                                    "FROM Zta333S10"),
            "U1|01032024  |3.0|[]| \n");
  EXPECT_EQ(inst_.Query("MANDANT1", "SELECT S01Pnr, S01Von, S01Bis FROM Zta333S01"),
            "U4|04032024  |07032024  \n");
  EXPECT_EQ(File("SAP2010.txt"),
            "2010MUCU1      " + kNam + "120001032024     3,00" + kBtr + " " + kFil + "\r\n");
  // AkrSsl 1 starts afresh.
  inst_.billing.akrSsl = 1;
  HandOver(ExportSap);
  EXPECT_EQ(inst_.Query("MANDANT1", "SELECT S10Std FROM Zta333S10"), "1.5\n");
}

TEST_F(SapTest, TheClientIsLugFirOrTheCircleCutToThreeCharacters) {
  ASSERT_TRUE(inst_.Exec("MANDANT1", std::string(kZk1Columns) +
                                         "(240, 0, 'LA', '2024-03-01', 'P1', 'UE25', '1200', 'K1', "
                                         "90, 0, '2024-03-01', '2024-03-31', 0, 'U1')"));
  struct Case { const char* fir; const char* circle; const char* prefix; } cases[] = {
      {"MUC01", "01", "2010MUCU1 "}, {"", "7", "2010" "7  " "U1 "},
      {"AB  ", "01", "2010AB U1 "}, {"", "01", "2010" "01 " "U1 "}};
  for (const Case& c : cases) {
    ASSERT_TRUE(inst_.Exec("MANDANT1", "UPDATE Zta171Lug SET LugFir = '" + std::string(c.fir) + "'"));
    inst_.billing.circle = c.circle;
    HandOver(ExportSap);
    EXPECT_EQ(File("SAP2010.txt").substr(0, 10), c.prefix) << c.fir << "/" << c.circle;
  }
}

TEST_F(SapTest, HoursThatDoNotFitTheFixedWidthFieldStopTheRun) {
  // Minutes 60 and the factor give the hours exactly. field: the hours as
  // both files carry them; nullptr = the fixed-width field cannot hold them
  // and the run stops with the program's message.
  struct Case { double factor; const char* field; } cases[] = {
      {9999.99, "9999,99"}, {-999.99, "-999,99"}, {0.01, "   0,01"},
      {10000, nullptr},     {-1000, nullptr},     {999999, nullptr},
      {1000000.5, nullptr},
  };
  ASSERT_TRUE(inst_.Exec("MANDANT1", std::string(kZk1Columns) +
                                         "(240, 0, 'LA', '2024-03-01', 'P1', 'UE25', '1200', 'K1', "
                                         "60, 0, '2024-03-01', '2024-03-31', 0, 'U1'), "
                                         "(240, 0, 'LA', '2024-03-01', 'P2', 'NZ', '1300', 'K1', "
                                         "60, 0, '2024-03-01', '2024-03-31', 0, 'U2')"));
  const std::string u2 = "2010MUCU2      " + kNam + "130001032024     2,00" + kBtr + " " + kFil + "\r\n";
  const std::string u2csv = "2010;MUC;U2      ;" + kNam + ";1300;01032024  ;   2,00;" + kBtr +
                            "; ;" + kFil + "\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.factor);
    ASSERT_TRUE(inst_.Exec("MANDANT1", "UPDATE Zta171Lu1 SET Lu1Mog = " + std::to_string(c.factor) +
                                           " WHERE Lu1Ztk = 'UE25'"));
    NewLogLines();
    if (c.field == nullptr) {
      // The files of the run before stay as they were.
      const std::string txt = File("SAP2010.txt"), csv = File("SAP2010.csv");
      std::vector<std::string> log = ExpectStop(ExportSap);
      EXPECT_EQ(BeforeLast(log), "Std. zu groß f.Übergabe, Pnr: U1");
      EXPECT_EQ(File("SAP2010.txt"), txt);
      EXPECT_EQ(File("SAP2010.csv"), csv);
      continue;
    }
    HandOver(ExportSap);
    EXPECT_EQ(File("SAP2010.txt"),
              "2010MUCU1      " + kNam + "120001032024  " + c.field + kBtr + " " + kFil + "\r\n" + u2);
    EXPECT_EQ(File("SAP2010.csv"), "2010;MUC;U1      ;" + kNam + ";1200;01032024  ;" + c.field +
                                       ";" + kBtr + "; ;" + kFil + "\r\n" + u2csv);
  }
}

TEST_F(SapTest, WageTypesAndClientsThatACutWouldMergeStopTheRun) {
  // Two records whose wage types (cut to four) or clients (cut to three)
  // become one text; the same value twice is no merge.
  struct Case { const char* lna1; const char* lna2; const char* fir; const char* line; } cases[] = {
      {"12001", "12002", "MUC01",
       "Lohnart: \"12001\" und \"12002\" werden beide zu \"1200\", Übergabe abgebrochen"},
      {"12001", "12001", "MUC01", nullptr},
      {"1200", "1300", "MUC01", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lna1) + "/" + c.lna2);
    ASSERT_TRUE(ReplaceRecords(
        kZk1Columns,
        {std::string("(240, 0, 'LA', '2024-03-01', 'P1', 'UE25', '") + c.lna1 +
             "', 'K1', 60, 0, '2024-03-01', '2024-03-31', 0, 'U1')",
         std::string("(240, 0, 'LA', '2024-03-01', 'P2', 'UE25', '") + c.lna2 +
             "', 'K1', 60, 0, '2024-03-01', '2024-03-31', 0, 'U2')"}));
    if (c.line != nullptr) {
      EXPECT_EQ(BeforeLast(ExpectStop(ExportSap)), c.line);
      continue;
    }
    NewLogLines();
    HandOver(ExportDispatch);
    std::vector<std::string> log = NewLogLines();
    EXPECT_EQ(HasLine(log, "Gekürzt Lohnart: \"12001\" -> \"1200\" (2 Sätze)"),
              std::string(c.lna1) == "12001");
    EXPECT_TRUE(HasLine(log, "Gekürzt Mandant: \"MUC01\" -> \"MUC\" (1 Sätze)"));
  }
}

TEST_F(SapTest, FilesAreReplacedAndTheOldTransferFolderCopiesRemoved) {
  std::string oldDir = OldTransferDir(inst_);
  for (const char* name : {"SAP2010.txt", "SAP2001.txt", "SAP2010.csv", "SAP2001.csv"}) {
    for (const std::string& path : {oldDir + "/" + name, std::string(kExportDir) + "/" + name})
      ASSERT_TRUE(PutFile(path, "left over\r\n")) << path;
  }
  HandOver(ExportDispatch);
  for (const char* name : {"SAP2010.txt", "SAP2001.txt", "SAP2010.csv", "SAP2001.csv"}) {
    EXPECT_FALSE(FileExists(oldDir + "/" + name)) << name;
    EXPECT_EQ(File(name), "") << name;
    EXPECT_TRUE(FileThere(name)) << name;
  }
}

TEST_F(SapTest, AFileThatCannotBeOpenedStopsTheRunWithStatus60) {
  // The files open in the order SAP2010.txt, .csv, SAP2001.txt, .csv.
  // Files of the set written before the failure are not put in place.
  struct Case { const char* fault; const char* line; } cases[] = {
      {"open:1", "Exportdatei SAP2010 kann nicht geoeffnet werden !"},
      {"open:2", "Exportdatei SAP2010.csv kann nicht geoeffnet werden !"},
      {"open:3", "Exportdatei SAP2001 kann nicht geoeffnet werden !"},
      {"open:4", "Exportdatei SAP2001.csv kann nicht geoeffnet werden !"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    EXPECT_EQ(ExpectStop(ExportSap, "LUG_FILE_FAIL", c.fault),
              (std::vector<std::string>{"", "SAP-Lohnprogramm Akr: 01, Abrnr: 240 gestartet",
                                        c.line, "Abbruch wegen Fehler, Status: 60"}));
    for (const char* name : {"SAP2010.txt", "SAP2001.txt", "SAP2010.csv", "SAP2001.csv"})
      EXPECT_FALSE(FileThere(name)) << name;
  }
}

TEST_F(SapTest, AFailedStatementStopsTheRunWithStatus60) {
  ASSERT_TRUE(inst_.Exec(
      "MANDANT1",
      std::string(kZk1Columns) +
          "(240, 0, 'LA', '2024-03-01', 'P1', 'UE25', '1200', 'K1', 90, 0, '2024-03-01', '2024-03-31', 0, 'U1'), "
          "(240, 0, 'LA', '2024-03-04', 'P4', 'URL', '20001', 'K1', 1440, 30, '2024-03-04', '2024-03-06', 0, 'U4');"
          "INSERT INTO Zta333S10 (S10Art, S10Mnd, S10Pnr, S10Lna, S10Von) "
          "VALUES ('2010', 'MUC', 'U1', '1200', '01032024  ');"
          "INSERT INTO Zta333S01 (S01Art, S01Mnd, S01Pnr, S01Lna, S01Von) "
          "VALUES ('2001', 'MUC', 'U4', '2000', '04032024  ')"));
  inst_.billing.akrSsl = 0;  // both records meet a staged row and are added
  // The line that must precede the abort line; nullptr = the two error lines only.
  struct Case { const char* fault; const char* line; } cases[] = {
      {"SQL_Open_CurSap", nullptr},
      {"SQL_GetSapLu1Fkz", nullptr},
      {"SQLWriteZta333S10 (Upd)", "Zta333S10 Insert-/UpdateFehler, Sqlfhl: -1"},
      {"SQLWriteZta333S01 (Upd)", "Zta333S01 Insert-/UpdateFehler, Sqlfhl: -1"},
      {"SQL_Open_CurSapS01", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    std::string fault = std::string(c.fault) + ":1:-1";
    // Start line, the two error lines, the message, the abort line.
    std::vector<std::string> lines = ExpectStop(ExportSap, "LUG_DB_FAIL", fault.c_str());
    ASSERT_EQ(lines.size(), c.line != nullptr ? 6u : 5u);
    EXPECT_PRED2(StartsWith, lines[2], "     " + std::string(c.fault) + ", ERROR: -1, ");
    EXPECT_PRED2(StartsWith, lines[3], "     sqlStmt : ");
    if (c.line != nullptr) {
      EXPECT_EQ(lines[4], c.line);
    }
  }
  // A staging table that cannot be emptied would add old rows to new ones.
  inst_.billing.akrSsl = 1;
  EXPECT_EQ(ExpectStop(ExportSap, "LUG_DB_FAIL", "SQL_Delete_Zta333S10"),
            (std::vector<std::string>{"", "SAP-Lohnprogramm Akr: 01, Abrnr: 240 gestartet",
                                      "DeleteFehler ZTA333Sap, Sqlfhl: -1",
                                      "Abbruch wegen Fehler, Status: 60"}));
}

// A final billing of May that recomputes April, run by the built program:
// April's overtime was transferred with 8 hours and is now 7:30 hours.
class SapRunTest : public ProgramFixture {};

// April was handed over with 480 minutes in billing 239 and the bookings now give 450. Billing 240
// must therefore send the difference of -30 minutes as -0,50, dated 1 April and marked X, next to
// May's own 90 minutes as 1,50 without a mark.
TEST_F(SapRunTest, ARetroMonthGivesAMarkedDifferenceLine) {
  // A fatal failure inside SetUpProgram only leaves that function; the macro makes it end this
  // test as well, before the program is run on a half-built database.
  ASSERT_NO_FATAL_FAILURE(SetUpProgram(R"(
    INSERT INTO O1001AbrKreis (AkrNum, AkrLug, AkrRrm, AkrSsl) VALUES ('01', 'SP1', 1, 1);
    INSERT INTO Zta171Lug (LugLug, LugLgp, LugFir) VALUES ('SP1', 'SAP', '100');
    INSERT INTO Zta330Abr (AbrAkr, AbrNum, AbrVon, AbrBis) VALUES
      ('01', 239, '2024-04-01', '2024-04-30'), ('01', 240, '2024-05-01', '2024-05-31');
    INSERT INTO Zta170Lg1 (Lg1Num, Lg1Stz) VALUES ('SAP', 'LA');
    INSERT INTO Zta171Lu1 (Lu1Num, Lu1Stz, Lu1Ztk, Lu1Lna, Lu1Gvo, Lu1Rre, Lu1Sts) VALUES
      ('SP1', 'LA', 'UE25', '1200', '2020-01-01', 1, 1);
    INSERT INTO Zta310Bsv (BsvPnr, BsvAkr, BsvGvo) VALUES ('1001', '01', '2020-01-01');
    INSERT INTO Zta331Zkb (ZkbPnr, ZkbZtr, ZkbDtm, ZkbKst, ZkbKtr, ZkbKrt, ZkbZkt, ZkbStd) VALUES
      ('1001', 3, '2024-04-01', 'K1', 'T1', 'L', 'UE25', 450),
      ('1001', 3, '2024-05-01', 'K1', 'T1', 'L', 'UE25', 90);
    INSERT INTO Zta331Zk1 (Zk1Abr, Zk1Lfn, Zk1Stz, Zk1Bdt, Zk1Pnr, Zk1Zkt, Zk1Lna, Zk1Lgr, Zk1Kst,
                           Zk1Ktr, Zk1Krt, Zk1Std, Zk1Von, Zk1Bis, Zk1Sts, Zk1Rre, Zk1Sta, Zk1Upn)
      VALUES (239, 0, 'LA', '2024-04-01', '1001', 'UE25', '1200', '     ', 'K1', 'T1', 'L', 480,
              '2024-04-01', '2024-04-30', 1, 1, 1, '1001');
  )", "2024-03-01", "2024-06-30"));
  // The whole-run tests expect exit code 1 together with status 98 from a run that has delivered
  // its files, so do not check for zero here.
  EXPECT_EQ(Run("240").exitCode, 1);
  EXPECT_EQ(Status(), "98\n");
  EXPECT_EQ(File("SAP2010.txt"),
            "2010" "100" "1001    " + kNam + "1200" "01042024  " "  -0,50" + kBtr + "X" + kFil + "\r\n" +
            "2010" "100" "1001    " + kNam + "1200" "01052024  " "   1,50" + kBtr + " " + kFil + "\r\n");
  // No absence was booked, yet the check expects empty content, not a leftover or an hour line in
  // the wrong file.
  EXPECT_EQ(File("SAP2001.txt"), "");
}

}  // namespace
