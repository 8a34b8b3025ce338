// The Perman export: M0060763.001 with its header, movement records and
// trailer; the staging table Zta333Pm1 summed per person, wage type and
// cost assignment; the factor of the mapping line; difference records
// counted as left out; the payroll number too long, the record limit and
// the failures that stop the run; and whole runs of the
// built program with AkrSsl 1 and 0 and a retro month.
#include <gtest/gtest.h>

#include "export/export_common.h"
#include "export/export_fixture.h"
#include "tables/billing.h"

namespace {

const char* const kFile = "M0060763.001";

// One movement record as the file must hold it.
std::string Movement(const std::string& number7, const std::string& month, int n,
                     const std::string& lnaAndValue) {
  char no[8];
  snprintf(no, sizeof no, "%05d", n);
  return "PK60763" + number7 + month + "9" + std::string(21, ' ') + "1 " + no + "\t" +
         lnaAndValue + "\t~\r\n";
}

std::string Trailer(const std::string& count5) {
  return "ZS00000000000000000000" + count5 + count5 + "~\r\n";
}

class PermanTest : public ExportFixture {
 protected:
  void SetUp() override {
    LogHandOverSummary();  // forgets what earlier tests noted
    // UE/V100 passes the cost centre; FK/V200 withholds it and has the
    // factor 2.5; XX/V300 has no line.
    SetUpExport("PM1", "PRMAN",
                "INSERT INTO Zta171Lu1 (Lu1Num, Lu1Stz, Lu1Ztk, Lu1Lna, Lu1Gvo, Lu1Kst, Lu1Ktr, "
                "Lu1Mog) VALUES ('PM1', 'LA', 'UE', 'V100', '2024-01-01', 1, 0, 0), "
                "('PM1', 'LA', 'FK', 'V200', '2024-01-01', 0, 1, 2.5), "
                "('PM1', 'LA', 'UR', 'V400', '2024-01-01', 0, 0, 0), "
                "('PM1', 'LA', 'NG', 'V500', '2024-01-01', 0, 0, 0), "
                "('PM1', 'LA', 'S1', 'V193', '2024-01-01', 0, 0, 0), "
                "('PM1', 'LA', 'S2', 'V199', '2024-01-01', 0, 0, 0)");
    inst_.billing.timestamp = "05.04.2024 10:11:12";
  }
  void TearDown() override {
    LogHandOverSummary();
    ExportFixture::TearDown();
  }

  // Transfer records of billing 240: (run, marker, payroll number,
  // account, wage type, cost centre, minutes, tenths, period start).
  bool Records(const std::string& values) {
    return inst_.Exec("MANDANT1",
                      "INSERT INTO Zta331Zk1 (Zk1Lfn, Zk1Rre, Zk1Upn, Zk1Zkt, Zk1Lna, Zk1Kst, "
                      "Zk1Std, Zk1Tge, Zk1Von, Zk1Abr, Zk1Stz, Zk1Bdt, Zk1Pnr, Zk1Ktr, Zk1Bis) "
                      "SELECT *, 240, 'LA', '2024-03-01', substr('P' || column3, 1, 8), 'T1', '2024-03-31' "
                      "FROM (VALUES " + values + ")");
  }
  std::string File() { return ExportFixture::File(kFile); }
};

TEST_F(PermanTest, WritesOneMovementRecordPerStagedRow) {
  // U4711's V100 stays apart per cost centre, its V200 is summed over
  // both; XX/V300 comes after FK/V200 and must not take its factor. A12 is
  // filled with zeros, seven characters are written whole. Difference
  // records stay out and are counted; another run stays out.
  ASSERT_TRUE(Records(
      "(0, 1, 'U4711', 'UE', 'V100', 'K1', 270, 0, '2024-03-01'), "
      "(0, 1, 'U4711', 'UE', 'V100', 'K2', 180, 0, '2024-03-01'), "
      "(0, 1, 'U4711', 'FK', 'V200', 'K1', 60, 0, '2024-03-02'), "
      "(0, 1, 'U4711', 'FK', 'V200', 'K2', 30, 0, '2024-03-02'), "
      "(0, 1, 'U4711', 'XX', 'V300', 'K1', 90, 0, '2024-03-03'), "
      "(0, 1, 'U4712', 'UR', 'V400', 'K1', 0, 15, '2024-03-01'), "
      "(0, 1, 'U4712', 'NG', 'V500', 'K1', -45, 0, '2024-03-01'), "
      "(0, 1, 'A12', 'S1', 'V193', 'K1', 735, 0, '2024-03-01'), "
      "(0, 1, 'A12', 'S2', 'V199', 'K1', 7407, 0, '2024-03-01'), "
      "(0, 1, '1234567', 'UE', 'V100', 'K1', 60, 0, '2024-03-01'), "
      "(0, 2, 'U4712', 'UR', 'V400', 'K2', 0, 10, '2024-03-01'), "
      "(0, 2, 'U4711', 'UE', 'V100', 'K3', 45, 0, '2024-03-01'), "
      "(1, 2, 'U4712', 'UR', 'V400', 'K4', 60, 0, '2024-03-01'), "
      "(1, 1, 'U4712', 'UR', 'V400', 'K3', 0, 10, '2024-03-01')"));
  HandOver(ExportPerman);
  EXPECT_EQ(File(), "XM0060763001050424EVTIM1file JWIN102~\r\n" +
                        Movement("1234567", "03", 1, "V100000000100") +
                        Movement("0000A12", "03", 2, "V1931225") +
                        Movement("0000A12", "03", 3, "V19912345") +
                        Movement("00U4711", "03", 4, "V100000000450") +
                        Movement("00U4711", "03", 5, "V100000000300") +
                        Movement("00U4711", "03", 6, "V200000000375") +
                        Movement("00U4711", "03", 7, "V300000000150") +
                        Movement("00U4712", "03", 8, "V400000000150") +
                        Movement("00U4712", "03", 9, "V500-00000075") + Trailer("00009"));
  EXPECT_EQ(inst_.Query("MANDANT1", "SELECT Pm1Pnr, Pm1Lna, '[' || Pm1Kst || ']', '[' || Pm1Ktr "
                                    "|| ']', Pm1Val FROM Zta333Pm1 ORDER BY 1, 2, 3"),
            "1234567|V100|[K1]|[ ]|1.0\nA12|V193|[ ]|[ ]|12.25\nA12|V199|[ ]|[ ]|123.45\n"
            "U4711|V100|[K1]|[ ]|4.5\nU4711|V100|[K2]|[ ]|3.0\nU4711|V200|[ ]|[T1]|3.75\n"
            "U4711|V300|[ ]|[ ]|1.5\nU4712|V400|[ ]|[ ]|1.5\nU4712|V500|[ ]|[ ]|-0.75\n");
  // What the export left out is reported after its end line.
  LogHandOverSummary();
  std::vector<std::string> expected =
      Framed("Perman-Lohnübergabe",
             {"Fehler beim Lesen Zta171Lu1: 100", "10 Datensätze aus Zta333Zk1 gelesen.",
              "9 Datensätze in Datei(en) geschrieben."});
  expected.push_back("Nicht übergeben (Regel des Lohnprogramms): 2 Differenzsätze, 0.75 Std.");
  EXPECT_EQ(inst_.LogLines(), expected);
}

TEST_F(PermanTest, APayrollNumberTooLongStopsTheRunWithoutAFile) {
  // Left out, the person's hours would be missing from the file; so would
  // those of a row staged by an earlier run (AkrSsl 0).
  struct Case { const char* records; const char* staged; const char* beforeAbort; } cases[] = {
      {"(0, 1, '12345678', 'UE', 'V100', 'K1', 60, 0, '2024-03-01')", "",
       "Pnr 12345678: Personalnummer zu lang"},
      {"", "('U123456789', 'V100', 1, ' ', ' ')", "Pnr U123456789: Personalnummer zu lang"}};
  inst_.billing.akrSsl = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.beforeAbort);
    ASSERT_TRUE(inst_.Exec("MANDANT1", "DELETE FROM Zta331Zk1; DELETE FROM Zta333Pm1"));
    ASSERT_TRUE(Records(std::string("(0, 1, 'A1', 'UE', 'V100', 'K1', 60, 0, '2024-03-01')") +
                        (*c.records != '\0' ? ", " : "") + c.records));
    if (*c.staged != '\0') {
      ASSERT_TRUE(inst_.Exec("MANDANT1", std::string("INSERT INTO Zta333Pm1 (Pm1Pnr, Pm1Lna, "
                                                     "Pm1Val, Pm1Kst, Pm1Ktr) VALUES ") + c.staged));
    }
    EXPECT_EQ(BeforeLast(ExpectStop(ExportPerman)), c.beforeAbort);
    EXPECT_FALSE(FileThere(kFile));
  }
}

TEST_F(PermanTest, HeaderAndTrailerWithoutRows) {
  HandOver(ExportPerman);
  EXPECT_EQ(File(), "XM0060763001050424EVTIM1file JWIN102~\r\n" + Trailer("00000"));
}

TEST_F(PermanTest, MoreRecordsThanTheFiveDigitCountsHoldStopTheRunWithoutAFile) {
  inst_.billing.akrSsl = 0;
  ASSERT_TRUE(inst_.Exec("MANDANT1",
                         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                         "WHERE i < 100000) INSERT INTO Zta333Pm1 (Pm1Pnr, Pm1Lna, Pm1Val) "
                         "SELECT 'U' || i, 'V100', 1 FROM n"));
  EXPECT_EQ(BeforeLast(ExpectStop(ExportPerman)),
            "Zu viele Bewegungssätze für die Perman-Datei (max. 99999) !");
  EXPECT_FALSE(FileThere(kFile));
}

TEST_F(PermanTest, AFailedStatementOrFileStopsTheRunWithStatus60AndNoFile) {
  // Two records of one key: the second insert meets the first row and adds.
  // A write failing with the driver's own code stops the run as -1 does.
  ASSERT_TRUE(Records("(0, 1, 'U1', 'FK', 'V200', 'K1', 60, 0, '2024-03-01'), "
                      "(0, 1, 'U1', 'FK', 'V200', 'K2', 30, 0, '2024-03-01')"));
  struct Case { const char* env; const char* fault; const char* beforeAbort; } cases[] = {
      {"LUG_DB_FAIL", "SQL_Delete_Zta333Pm1", "DeleteFehler ZTA333Perman, Sqlfhl: -1"},
      {"LUG_DB_FAIL", "SQL_Open_CurLu1Attr", "Fehler beim Lesen Zta171Lu1: -1"},
      {"LUG_DB_FAIL", "SQL_Zta333Perman_Write", "Zta333Pm1 Insert-/UpdateFehler, Sqlfhl: 1"},
      {"LUG_DB_FAIL", "SQL_Zta333Pm1_Write", "Zta333Pm1 Insert-/UpdateFehler, Sqlfhl: 1"},
      {"LUG_DB_FAIL", "SQL_Open_CurPerman", "     sqlStmt : "},
      {"LUG_DB_FAIL", "SQL_Open_ExpPerman", "     sqlStmt : "},
      {"LUG_FILE_FAIL", "open", "Schnittstellendatei Perman kann nicht geoeffnet werden !"},
      {"LUG_FILE_FAIL", "write:2", "Schnittstellendatei Perman kann nicht geoeffnet werden !"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    DeleteExportFile(kFile);
    std::vector<std::string> lines = ExpectStop(ExportPerman, c.env, c.fault);
    EXPECT_PRED2(StartsWith, BeforeLast(lines), c.beforeAbort);
    EXPECT_FALSE(FileThere(kFile));
  }
}

// ---- Whole runs of the built program -------------------------------------------

// Circle 01 on the Perman interface: overtime of 1001 on two cost centres
// and of 1002 in May; the line passes the cost centre and takes part in
// the retro calculation.
const char* const kClient = R"(
  INSERT INTO O1001AbrKreis (AkrNum, AkrLug, AkrRrm, AkrSsl) VALUES ('01', 'PM1', 0, 1);
  INSERT INTO Zta171Lug (LugLug, LugLgp) VALUES ('PM1', 'PRMAN');
  INSERT INTO Zta330Abr (AbrAkr, AbrNum, AbrVon, AbrBis) VALUES
    ('01', 240, '2024-05-01', '2024-05-31'), ('01', 241, '2024-06-01', '2024-06-30');
  INSERT INTO Zta170Lg1 (Lg1Num, Lg1Stz) VALUES ('PRMAN', 'LA');
  INSERT INTO Zta171Lu1 (Lu1Num, Lu1Stz, Lu1Ztk, Lu1Lna, Lu1Gvo, Lu1Sts, Lu1Rre, Lu1Kst) VALUES
    ('PM1', 'LA', 'UE25', 'V120', '2020-01-01', 1, 1, 1);
  INSERT INTO Zta310Bsv (BsvPnr, BsvAkr, BsvGvo, BsvLug) VALUES
    ('1001', '01', '2020-01-01', NULL), ('1002', '01', '2020-01-01', '80002');
  INSERT INTO Zta331Zkb (ZkbPnr, ZkbZtr, ZkbDtm, ZkbKst, ZkbKtr, ZkbKrt, ZkbZkt, ZkbStd) VALUES
    ('1001', 3, '2024-05-01', 'K1', 'T1', 'L', 'UE25', 90),
    ('1001', 3, '2024-05-01', 'K2', 'T1', 'L', 'UE25', 30),
    ('1002', 3, '2024-05-01', 'K1', 'T1', 'L', 'UE25', 45);
)";

class PermanRunTest : public ProgramFixture {
 protected:
  void SetUp() override { SetUpProgram(kClient, "2024-04-01", "2024-06-30"); }
  std::string Staging() {
    return inst_.Query("MANDANT1", "SELECT Pm1Pnr, Pm1Lna, Pm1Kst, Pm1Val FROM Zta333Pm1 "
                                   "ORDER BY Pm1Pnr, Pm1Lna, Pm1Kst");
  }
  std::string File() { return FileWithRunDate(kFile, 12, "%d%m%y"); }
};

TEST_F(PermanRunTest, AkrSsl1ReplacesTheStagingRowsAndAkrSsl0AddsToThem) {
  const std::string header = "XM0060763001RUNDATEEVTIM1file JWIN102~\r\n";
  struct Case { int ssl; const char* staging; const char* k1; const char* k2; const char* u2; } cases[] = {
      {1, "1001|V120|K1|1.5\n1001|V120|K2|0.5\n80002|V120|K1|0.75\n",
       "V120000000150", "V120000000050", "V120000000075"},
      {0, "1001|V120|K1|3.0\n1001|V120|K2|1.0\n80002|V120|K1|1.5\n",
       "V120000000300", "V120000000100", "V120000000150"},
      {1, "1001|V120|K1|1.5\n1001|V120|K2|0.5\n80002|V120|K1|0.75\n",
       "V120000000150", "V120000000050", "V120000000075"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ssl);
    ASSERT_EQ(Run("240", c.ssl).exitCode, 1);
    EXPECT_EQ(Status(), "98\n");
    EXPECT_EQ(Staging(), c.staging);
    EXPECT_EQ(File(), header + Movement("0001001", "05", 1, c.k1) +
                          Movement("0001001", "05", 2, c.k2) +
                          Movement("0080002", "05", 3, c.u2) + Trailer("00003"));
  }
}

TEST_F(PermanRunTest, ARetroMonthHandsOverOnlyTheCurrentRecords) {
  ASSERT_EQ(Run("240").exitCode, 1);
  // May's overtime of 1001 on K1 grows by an hour; June recomputes May.
  ASSERT_TRUE(inst_.Exec("MANDANT1", R"(
    UPDATE Zta331Zkb SET ZkbStd = 150 WHERE ZkbPnr = '1001' AND ZkbKst = 'K1';
    UPDATE O1001AbrKreis SET AkrRrm = 1;
    INSERT INTO Zta331Zkb (ZkbPnr, ZkbZtr, ZkbDtm, ZkbKst, ZkbKtr, ZkbKrt, ZkbZkt, ZkbStd) VALUES
      ('1001', 3, '2024-06-01', 'K2', 'T1', 'L', 'UE25', 20);
  )"));
  ASSERT_EQ(Run("241").exitCode, 1);
  // The difference record of May exists in billing 241, but Perman takes
  // only the records of the period itself.
  EXPECT_EQ(inst_.Query("MANDANT1", "SELECT Zk1Bdt, Zk1Kst, Zk1Std FROM Zta331Zk1 "
                                    "WHERE Zk1Abr = 241 AND Zk1Rre = 2"),
            "2024-05-01|K1|60\n");
  EXPECT_EQ(Staging(), "1001|V120|K2|0.333333333333333\n");
  EXPECT_EQ(File(), "XM0060763001RUNDATEEVTIM1file JWIN102~\r\n" +
                        Movement("0001001", "06", 1, "V120000000033") + Trailer("00001"));
}

}  // namespace
