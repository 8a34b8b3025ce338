// The Raet export: Raet.txt with its header, fixed-width data lines and
// trailer; the staging table Zta333Rat summed per person, accounting date
// and wage type; the factor of the mapping line; the accounting date moved
// by LugMon; difference records counted as left out; the lines that do
// not fit and the failures that stop the run; and whole
// runs of the built program with AkrSsl 1 and 0 and a retro month.
#include <gtest/gtest.h>

#include "export/export_common.h"
#include "export/export_fixture.h"
#include "tables/billing.h"

namespace {

const char* const kFile = "Raet.txt";

std::string Pad(const std::string& s, size_t n) { return s + std::string(n - s.size(), ' '); }

// One data line as the file must hold it, built field by field.
std::string DataLine(const std::string& pnr, const std::string& lna, const std::string& abd,
                     const std::string& val26) {
  return "5" + Pad(pnr, 15) + Pad("1", 15) + Pad(lna, 20) + abd + " " + val26 + "\r\n";
}

class RaetTest : public ExportFixture {
 protected:
  void SetUp() override {
    LogHandOverSummary();  // forgets what earlier tests noted
    SetUpExport("RT1", "Raet",
                "UPDATE Zta171Lug SET LugMon = 0, LugFir = '4711';"
                // UE/100 without factor; FK/200 with factor 2.5, its newer line not
                // yet valid; UR/400 and NG/500 without factor; XX/300 has no line.
                "INSERT INTO Zta171Lu1 (Lu1Num, Lu1Stz, Lu1Ztk, Lu1Lna, Lu1Gvo, Lu1Mog) VALUES "
                "('RT1', 'LA', 'UE', '100', '2024-01-01', 0), "
                "('RT1', 'LA', 'FK', '200', '2024-01-01', 2.5), "
                "('RT1', 'LA', 'FK', '200', '2024-04-01', 9), "
                "('RT1', 'LA', 'UR', '400', '2024-01-01', 0), "
                "('RT1', 'LA', 'NG', '500', '2024-01-01', 0)");
    inst_.billing.timestamp = "05.04.2024 10:11:12";
  }
  void TearDown() override {
    LogHandOverSummary();
    ExportFixture::TearDown();
  }

  // Transfer records of billing 240: (run, marker, person, account, wage
  // type, cost centre, minutes, tenths).
  bool Records(const std::string& values) {
    return inst_.Exec("MANDANT1",
                      "INSERT INTO Zta331Zk1 (Zk1Lfn, Zk1Rre, Zk1Upn, Zk1Zkt, Zk1Lna, Zk1Kst, "
                      "Zk1Std, Zk1Tge, Zk1Abr, Zk1Stz, Zk1Bdt, Zk1Pnr, Zk1Von, Zk1Bis) "
                      "SELECT *, 240, 'LA', '2024-03-01', 'P' || column3, '2024-03-01', "
                      "'2024-03-31' FROM (VALUES " + values + ")");
  }
  std::string File() { return ExportFixture::File(kFile); }
  std::string Staging() {
    return inst_.Query("MANDANT1", "SELECT RatArt, RatPnr, RatVid, RatLna, RatAbd, '[' || RatUeb "
                                   "|| ']', RatVal FROM Zta333Rat ORDER BY RatPnr, RatLna");
  }
};

TEST_F(RaetTest, WritesHeaderOneLinePerStagedRowAndTrailer) {
  // U4711's two 100 records are summed; XX/300 has no line and must not
  // take the factor 2.5 of FK/200 just before it; U4712 books days on 400.
  // Difference records stay out and are counted; another run and another
  // billing stay out.
  ASSERT_TRUE(Records(
      "(0, 1, 'U4711', 'UE', '100', 'K1', 270, 0), (0, 1, 'U4711', 'UE', '100', 'K2', 180, 0), "
      "(0, 0, 'U4711', 'FK', '200', 'K1', 60, 0), (0, 1, 'U4711', 'XX', '300', 'K1', 90, 0), "
      "(0, 1, 'U4712', 'UR', '400', 'K1', 0, 15), (0, 1, 'U4712', 'NG', '500', 'K1', -45, 0), "
      "(0, 2, 'U4712', 'UR', '400', 'K2', 0, 10), (0, 2, 'U4711', 'UE', '100', 'K3', -90, 0), "
      "(0, 3, 'U4711', 'UE', '100', 'K4', 30, 0), (1, 2, 'U4712', 'UR', '400', 'K5', 0, 10), "
      "(1, 1, 'U4712', 'UR', '400', 'K3', 0, 10)"));
  ASSERT_TRUE(inst_.Exec("MANDANT1",
                         "INSERT INTO Zta331Zk1 (Zk1Abr, Zk1Stz, Zk1Bdt, Zk1Pnr, Zk1Zkt, Zk1Lna, "
                         "Zk1Std, Zk1Von, Zk1Bis, Zk1Upn) VALUES (241, 'LA', '2024-04-01', 'P1', "
                         "'UE', '100', 60, '2024-04-01', '2024-04-30', 'U4711')"));
  HandOver(ExportRaet);
  EXPECT_EQ(File(),
            "A4711    202404050001RPD conversie  20240301\r\n" +
                DataLine("U4711", "100", "20240301", " 000000000000000007.500000") +
                DataLine("U4711", "200", "20240301", " 000000000000000002.500000") +
                DataLine("U4711", "300", "20240301", " 000000000000000001.500000") +
                DataLine("U4712", "400", "20240301", " 000000000000000001.500000") +
                DataLine("U4712", "500", "20240301", "-000000000000000000.750000") +
                "Z00000007\r\n");
  EXPECT_EQ(Staging(), "5|U4711|1|100|20240301|[ ]|7.5\n5|U4711|1|200|20240301|[ ]|2.5\n"
                       "5|U4711|1|300|20240301|[ ]|1.5\n5|U4712|1|400|20240301|[ ]|1.5\n"
                       "5|U4712|1|500|20240301|[ ]|-0.75\n");
  // What the export left out is reported after its end line.
  LogHandOverSummary();
  std::vector<std::string> expected =
      Framed("Raet-Lohnübergabe",
             {"Fehler beim Lesen Zta171Lu1: 100", "6 Datensätze aus Zta333Zk1 gelesen.",
              "5 Datensätze in Datei(en) geschrieben."});
  expected.push_back("Nicht übergeben (Regel des Lohnprogramms): 3 Differenzsätze, -1.00 Std.");
  EXPECT_EQ(inst_.LogLines(), expected);
}

TEST_F(RaetTest, AccountingDateIsTheBookingDateMovedByLugMonMonths) {
  ASSERT_TRUE(Records("(0, 1, 'U1', 'UE', '100', 'K1', 60, 0)"));
  // Moves of a year or more and month ends are counted as calendar months.
  struct Case { const char* von; const char* bis; int16_t dtm; int mon; const char* abd; } cases[] = {
      {"2024.03.01", "2024.03.31", 0, 0, "20240301"}, {"2024.03.01", "2024.03.31", 2, 0, "20240331"},
      {"2023.12.15", "2024.01.14", 0, 1, "20240115"}, {"2024.01.01", "2024.01.31", 0, -1, "20231201"},
      {"2024.01.01", "2024.01.31", 0, -2, "20231101"}, {"2024.01.01", "2024.01.31", 2, 1, "20240229"},
      {"2024.03.01", "2024.03.31", 0, 14, "20250501"}, {"2024.03.01", "2024.03.31", 0, -27, "20211201"}};
  for (const Case& c : cases) {
    inst_.billing.von = c.von;
    inst_.billing.bis = c.bis;
    inst_.billing.lug.dtm = c.dtm;
    ASSERT_TRUE(inst_.Exec("MANDANT1", "UPDATE Zta171Lug SET LugMon = " + std::to_string(c.mon)));
    HandOver(ExportRaet);
    std::string abd = c.abd;
    EXPECT_EQ(File(), "A4711    202404050001RPD conversie  " + abd + "\r\n" +
                          DataLine("U1", "100", abd, " 000000000000000001.000000") +
                          "Z00000003\r\n")
        << c.von << " dtm " << c.dtm << " mon " << c.mon;
  }
}

TEST_F(RaetTest, HeaderAndTrailerWithoutRowsAndAnEmptyFirm) {
  ASSERT_TRUE(inst_.Exec("MANDANT1", "UPDATE Zta171Lug SET LugFir = ''"));
  HandOver(ExportRaet);
  EXPECT_EQ(File(), "A???     202404050001RPD conversie  20240301\r\nZ00000002\r\n");
}

TEST_F(RaetTest, AValueTooWideForItsFieldStopsTheRunWithoutAFile) {
  // Rows of earlier runs stay with AkrSsl 0; one of them has grown beyond
  // the 26 places of the value field. Left out, it would be missing from a
  // file whose trailer counts it complete.
  inst_.billing.akrSsl = 0;
  ASSERT_TRUE(Records("(0, 1, 'U1', 'UE', '100', 'K1', 60, 0)"));
  struct Case { const char* val; const char* beforeAbort; } cases[] = {
      {"1e20", "Pnr U0: Satz passt nicht in die Datei (Lohnart 100, Std. 100000000000000000000.00)"},
      {"-1e19", "Pnr U0: Satz passt nicht in die Datei (Lohnart 100, Std. -10000000000000000000.00)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.val);
    ASSERT_TRUE(inst_.Exec("MANDANT1", std::string("DELETE FROM Zta333Rat; INSERT INTO Zta333Rat "
                                                   "(RatPnr, RatLna, RatAbd, RatVal) VALUES "
                                                   "('U0', '100', '20240201', ") + c.val + ")"));
    EXPECT_EQ(BeforeLast(ExpectStop(ExportRaet)), c.beforeAbort);
    EXPECT_FALSE(FileThere(kFile));
  }
  // A wide value that fits is written.
  ASSERT_TRUE(inst_.Exec("MANDANT1", "DELETE FROM Zta333Rat WHERE RatPnr <> 'U0'; "
                                     "UPDATE Zta333Rat SET RatVal = -12345678901.25"));
  HandOver(ExportRaet);
  EXPECT_EQ(File(), "A4711    202404050001RPD conversie  20240301\r\n" +
                        DataLine("U0", "100", "20240201", "-000000012345678901.250000") +
                        DataLine("U1", "100", "20240301", " 000000000000000001.000000") +
                        "Z00000004\r\n");
}

TEST_F(RaetTest, AFirmTooLongForTheHeaderStopsTheRunWithoutAFile) {
  ASSERT_TRUE(inst_.Exec("MANDANT1", "UPDATE Zta171Lug SET LugFir = '123456789'"));
  EXPECT_EQ(BeforeLast(ExpectStop(ExportRaet)), "Firma zu lang : 123456789");
  EXPECT_FALSE(FileThere(kFile));
}

TEST_F(RaetTest, AFailedStatementOrFileStopsTheRunWithStatus60AndNoFile) {
  // Two records of one key: the second insert meets the first row and adds.
  ASSERT_TRUE(Records("(0, 1, 'U1', 'UE', '100', 'K1', 60, 0), (0, 1, 'U1', 'UE', '100', 'K2', 30, 0)"));
  // A write failing with the driver's own code stops the run as -1 does.
  struct Case { const char* env; const char* fault; const char* beforeAbort; } cases[] = {
      {"LUG_DB_FAIL", "SQL_Delete_Zta333Rat", "DeleteFehler ZTA333Rat, Sqlfhl: -1"},
      {"LUG_DB_FAIL", "SQL_GetLugMonFir", "Zta171Lug-Lesenfehler: -1"},
      {"LUG_DB_FAIL", "SQL_Open_CurLu1Attr", "Fehler beim Lesen Zta171Lu1: -1"},
      {"LUG_DB_FAIL", "SQL_Zta333Rat_Write", "Zta333Rat Insert-/UpdateFehler, Sqlfhl: 1"},
      // The add.
      {"LUG_DB_FAIL", "SQL_Zta333Rat_Write:3", "Zta333Rat Insert-/UpdateFehler, Sqlfhl: 1"},
      {"LUG_DB_FAIL", "SQL_Open_CurRaet", "     sqlStmt : "},
      {"LUG_DB_FAIL", "SQL_Open_ExpRaet", "     sqlStmt : "},
      {"LUG_FILE_FAIL", "open", "Schnittstellendatei Raet kann nicht geoeffnet werden !"},
      {"LUG_FILE_FAIL", "close", "Schnittstellendatei Raet kann nicht geoeffnet werden !"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    DeleteExportFile(kFile);
    std::vector<std::string> lines = ExpectStop(ExportRaet, c.env, c.fault);
    EXPECT_PRED2(StartsWith, BeforeLast(lines), c.beforeAbort);
    EXPECT_FALSE(FileThere(kFile));
  }
}

// ---- Whole runs of the built program -------------------------------------------

// Circle 01 on the Raet interface: two persons with overtime in May, the
// overtime line weighted with 1.5 and taking part in the retro calculation.
const char* const kClient = R"(
  INSERT INTO O1001AbrKreis (AkrNum, AkrLug, AkrRrm, AkrSsl) VALUES ('01', 'RT1', 0, 1);
  INSERT INTO Zta171Lug (LugLug, LugLgp, LugFir) VALUES ('RT1', 'Raet', '815');
  INSERT INTO Zta330Abr (AbrAkr, AbrNum, AbrVon, AbrBis) VALUES
    ('01', 240, '2024-05-01', '2024-05-31'), ('01', 241, '2024-06-01', '2024-06-30');
  INSERT INTO Zta170Lg1 (Lg1Num, Lg1Stz) VALUES ('Raet', 'LA');
  INSERT INTO Zta171Lu1 (Lu1Num, Lu1Stz, Lu1Ztk, Lu1Lna, Lu1Gvo, Lu1Sts, Lu1Rre, Lu1Mog) VALUES
    ('RT1', 'LA', 'UE25', '1200', '2020-01-01', 1, 1, 1.5);
  INSERT INTO Zta310Bsv (BsvPnr, BsvAkr, BsvGvo, BsvLug) VALUES
    ('1001', '01', '2020-01-01', NULL), ('1002', '01', '2020-01-01', '80002');
  INSERT INTO Zta331Zkb (ZkbPnr, ZkbZtr, ZkbDtm, ZkbKst, ZkbKtr, ZkbKrt, ZkbZkt, ZkbStd) VALUES
    ('1001', 3, '2024-05-01', 'K1', 'T1', 'L', 'UE25', 90),
    ('1002', 3, '2024-05-01', 'K1', 'T1', 'L', 'UE25', 40);
)";

class RaetRunTest : public ProgramFixture {
 protected:
  void SetUp() override { SetUpProgram(kClient, "2024-04-01", "2024-06-30"); }
  std::string Staging() {
    return inst_.Query("MANDANT1", "SELECT RatPnr, RatAbd, RatLna, RatVal FROM Zta333Rat "
                                   "ORDER BY RatPnr, RatAbd, RatLna");
  }
  std::string File() { return FileWithRunDate(kFile, 9, "%Y%m%d"); }
};

TEST_F(RaetRunTest, AkrSsl1ReplacesTheStagingRowsAndAkrSsl0AddsToThem) {
  const std::string header = "A815     RUNDATE0001RPD conversie  20240501\r\n";
  struct Case { int ssl; const char* staging; const char* v1001; const char* v80002; } cases[] = {
      {1, "1001|20240501|1200|2.25\n80002|20240501|1200|1.0\n",
       " 000000000000000002.250000", " 000000000000000001.000000"},
      {0, "1001|20240501|1200|4.5\n80002|20240501|1200|2.0\n",
       " 000000000000000004.500000", " 000000000000000002.000000"},
      {1, "1001|20240501|1200|2.25\n80002|20240501|1200|1.0\n",
       " 000000000000000002.250000", " 000000000000000001.000000"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ssl);
    ASSERT_EQ(Run("240", c.ssl).exitCode, 1);
    EXPECT_EQ(Status(), "98\n");
    EXPECT_EQ(Staging(), c.staging);
    EXPECT_EQ(File(), header + DataLine("1001", "1200", "20240501", c.v1001) +
                          DataLine("80002", "1200", "20240501", c.v80002) + "Z00000004\r\n");
  }
}

TEST_F(RaetRunTest, ARetroMonthHandsOverOnlyTheCurrentRecords) {
  ASSERT_EQ(Run("240").exitCode, 1);
  // May's overtime of 1001 grows by an hour; June recomputes May.
  ASSERT_TRUE(inst_.Exec("MANDANT1", R"(
    UPDATE Zta331Zkb SET ZkbStd = 150 WHERE ZkbPnr = '1001' AND ZkbDtm = '2024-05-01';
    UPDATE O1001AbrKreis SET AkrRrm = 1;
    INSERT INTO Zta331Zkb (ZkbPnr, ZkbZtr, ZkbDtm, ZkbKst, ZkbKtr, ZkbKrt, ZkbZkt, ZkbStd) VALUES
      ('1001', 3, '2024-06-01', 'K1', 'T1', 'L', 'UE25', 20);
  )"));
  ASSERT_EQ(Run("241").exitCode, 1);
  // The difference record of May exists in billing 241, but Raet takes only
  // the records of the period itself.
  EXPECT_EQ(inst_.Query("MANDANT1", "SELECT Zk1Bdt, Zk1Std FROM Zta331Zk1 "
                                    "WHERE Zk1Abr = 241 AND Zk1Rre = 2"),
            "2024-05-01|60\n");
  EXPECT_EQ(Staging(), "1001|20240601|1200|0.5\n");
  EXPECT_EQ(File(), "A815     RUNDATE0001RPD conversie  20240601\r\n" +
                        DataLine("1001", "1200", "20240601", " 000000000000000000.500000") +
                        "Z00000003\r\n");
}

}  // namespace
