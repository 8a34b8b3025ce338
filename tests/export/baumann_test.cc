// The Baumann export: the staging table Zta333Bmn summed per person, month
// and wage type with the hour formula; the 80-character lines of
// BMNLUG.txt; the firm cut to five; the stop at a value too long; values
// beyond their fields; the failures that stop the run; and whole runs of
// the built program with AkrSsl 1 and 0.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "db/db.h"
#include "export/export_common.h"
#include "run/run_context.h"
#include "support/test_install.h"

namespace {

namespace fs = std::filesystem;

const char* const kExportDir = "../Transfer/Lohn und Gehalt/Export/MANDANT1";

std::string Pad(const std::string& s, size_t n) { return s + std::string(n - s.size(), ' '); }

// One line of the file: firm, person, cost centre, month, wage type and
// the hours field (8) as written; the empty and zero fields between.
std::string Line(const std::string& fir, const std::string& pnr, const std::string& kst,
                 const std::string& abm, const std::string& lna, const std::string& hours8) {
  return "83" + Pad(fir, 5) + "   " + Pad(pnr, 4) + Pad(kst, 6) + "  " + abm + Pad(lna, 3) +
         hours8 + "0" + "    0,00" + "    0,00" + std::string(18, ' ') + " 0,00" + " 0,00" +
         "\r\n";
}

class BaumannTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(inst_.Create());
    ASSERT_EQ(dbConnect("", "", "lugtest", "MANDANT1"), DB_OK);
    ASSERT_TRUE(inst_.Exec("MANDANT1",
                           "INSERT INTO O1001AbrKreis (AkrNum, AkrLug) VALUES ('01', 'BM1');"
                           "INSERT INTO Zta171Lug (LugLug, LugLgp, LugFir) VALUES ('BM1', 'BAUMN', 'F1')"));
    g_run = RunContext();
    g_run.schema = "MANDANT1";
    g_run.circle = "01";
    g_run.abrNum = 240;
    g_run.lfn = 0;
    g_run.akrSsl = 1;
    g_run.lug.lug = "BM1";
    g_run.lug.lgp = "BAUMN";
    g_run.lug.fir = "F1";
    g_run.von = "2024.03.01";
    g_run.bis = "2024.03.31";
    g_run.exportDir = kExportDir;
    std::error_code ec;
    fs::create_directories(kExportDir, ec);
  }
  void TearDown() override {
    unsetenv("LUG_DB_FAIL");
    unsetenv("LUG_FILE_FAIL");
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
  std::string File() { return ReadFile(std::string(kExportDir) + "/BMNLUG.txt"); }
  std::string Status() { return inst_.Query("MANDANT1", "SELECT AkrAdt FROM O1001AbrKreis"); }
  std::vector<std::string> Framed(std::vector<std::string> inner, int count) {
    inner.insert(inner.begin(), {"", "Baumann-Lohnprogramm Akr: 01, Abrnr: 240 gestartet"});
    inner.push_back(std::to_string(count) + " Datensätze aus Zta333Zk1 übergeben.");
    inner.push_back("Baumann-Lohnprogramm beendet");
    return inner;
  }

  TestInstall inst_;
};

TEST_F(BaumannTest, SumsPerPersonMonthAndWageTypeWithTheHourFormula) {
  // 4711's wage type 100 on K2 and K1 is one row with the cost centre K1
  // (the first in the order of the records); 20 minutes are 0.33 hours.
  ASSERT_TRUE(Records("(0, '4711', 'Z1', '100', 'K2', 20), (0, '4711', 'Z2', '100', 'K1', 90), "
                      "(0, '4711', 'Z1', '200', 'K1', -90), (0, '12', 'Z1', '1', '', 60), "
                      "(1, '12', 'Z1', '1', '', 60)"));
  ExportBaumann();
  EXPECT_EQ(File(), Line("F1", "12", "", "03", "1", "    1,00") +
                        Line("F1", "4711", "K1", "03", "100", "    1,83") +
                        Line("F1", "4711", "K1", "03", "200", "   -1,50"));
  EXPECT_EQ(inst_.Query("MANDANT1", "SELECT BmnStz, BmnFir, BmnPnr, BmnKst, BmnAbm, BmnLna, BmnStd "
                                    "FROM Zta333Bmn ORDER BY BmnPnr, BmnLna"),
            "83|F1|12||03|1|1.0\n83|F1|4711|K1|03|100|1.83\n83|F1|4711|K1|03|200|-1.5\n");
  EXPECT_EQ(inst_.LogLines(), Framed({}, 4));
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
    size_t mark = inst_.LogLines().size();
    ASSERT_TRUE(inst_.Exec("MANDANT1", "DELETE FROM Zta331Zk1"));
    ASSERT_TRUE(Records("(0, '1000', 'Z1', '100', 'K1', 60), (0, '" + std::string(c.upn) + "', 'Z1', '" +
                        c.lna + "', '" + c.kst + "', 60), (0, '9999', 'Z1', '100', 'K1', 60)"));
    EXPECT_EXIT(ExportBaumann(), ::testing::ExitedWithCode(1), "");
    std::vector<std::string> lines = inst_.LogLinesAfter(mark);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], c.line);
    EXPECT_EQ(lines.back(), "Abbruch wegen Fehler, Status: 60");
    EXPECT_EQ(inst_.Query("MANDANT1", "SELECT AkrAdt FROM O1001AbrKreis"), "60\n");
    EXPECT_EQ(File(), "");
  }
}

TEST_F(BaumannTest, AFirmLongerThanFiveIsCutAndAMissingHeaderLeavesTheOneReadBefore) {
  ASSERT_TRUE(Records("(0, '12', 'Z1', '1', 'K1', 60)"));
  ASSERT_TRUE(inst_.Exec("MANDANT1", "UPDATE Zta171Lug SET LugFir = '1234567'"));
  ExportBaumann();
  EXPECT_EQ(File(), Line("12345", "12", "K1", "03", "1", "    1,00"));
  EXPECT_EQ(inst_.LogLines(), Framed({"Firma zu lang : 1234567"}, 1));
  size_t mark = inst_.LogLines().size();
  ASSERT_TRUE(inst_.Exec("MANDANT1", "UPDATE O1001AbrKreis SET AkrLug = 'XX'"));
  g_run.lug.fir = "F9";
  ExportBaumann();
  EXPECT_EQ(File(), Line("F9", "12", "K1", "03", "1", "    1,00"));
  std::vector<std::string> lines = inst_.LogLinesAfter(mark);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[2], "Zta171Lug-Lesenfehler: 100");
}

TEST_F(BaumannTest, ALineWhoseHoursDoNotFitIsRefused) {
  // Rows of earlier runs stay with AkrSsl 0.
  g_run.akrSsl = 0;
  ASSERT_TRUE(inst_.Exec("MANDANT1", "INSERT INTO Zta333Bmn (BmnStz, BmnPnr, BmnAbm, BmnLna, BmnStd) "
                                     "VALUES ('83', '1', '03', '100', 99999.99), "
                                     "('83', '2', '03', '100', 100000), ('83', '3', '03', '100', -10000)"));
  ExportBaumann();
  EXPECT_EQ(File(), Line("", "1", "", "03", "100", "99999,99"));
  EXPECT_EQ(inst_.LogLines(), Framed({"Pnr 2: Satz passt nicht in die Datei (Lohnart 100, Std. 100000.00)",
                                      "Pnr 3: Satz passt nicht in die Datei (Lohnart 100, Std. -10000.00)"},
                                     0));
}

TEST_F(BaumannTest, AFailedStatementOrFileStopsTheRunWithStatus60AndNoFile) {
  // Two records of one key: the second insert meets the first row and adds.
  // A write failing with the driver's own code stops the run as -1 does.
  ASSERT_TRUE(Records("(0, '12', 'Z1', '1', 'K1', 60), (0, '12', 'Z2', '1', 'K2', 30)"));
  struct Case { const char* db; const char* file; const char* beforeAbort; } cases[] = {
      {"SQL_Delete_Zta333Bmn", nullptr, "DeleteFehler Zta333Bmn, Sqlfhl: -1"},
      {"SQL_GetLug", nullptr, "Zta171Lug-Lesenfehler: -1"},
      {"SQL_Open_CurBmn", nullptr, "     sqlStmt : "},
      {"SQL_Zta333Bmn_Insert", nullptr, "Zta333Bmn Insert-/UpdateFehler, Sqlfhl: 1"},
      {"SQL_Zta333Bmn_Update", nullptr, "Zta333Bmn Insert-/UpdateFehler, Sqlfhl: 1"},
      {"SQL_Open_ExpBmn", nullptr, "     sqlStmt : "},
      {nullptr, "open", " BMN-Exportdatei kann nicht geoeffnet werden !"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.db != nullptr ? c.db : c.file);
    ASSERT_TRUE(inst_.Exec("MANDANT1", "UPDATE O1001AbrKreis SET AkrAdt = 98"));
    std::error_code ec;
    fs::remove(std::string(kExportDir) + "/BMNLUG.txt", ec);
    size_t mark = inst_.LogLines().size();
    if (c.db != nullptr) setenv("LUG_DB_FAIL", c.db, 1);
    if (c.file != nullptr) setenv("LUG_FILE_FAIL", c.file, 1);
    EXPECT_EXIT(ExportBaumann(), ::testing::ExitedWithCode(1), "");
    unsetenv("LUG_DB_FAIL");
    unsetenv("LUG_FILE_FAIL");
    std::vector<std::string> lines = inst_.LogLinesAfter(mark);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2].rfind(c.beforeAbort, 0), 0u) << lines[lines.size() - 2];
    EXPECT_EQ(lines.back(), "Abbruch wegen Fehler, Status: 60");
    EXPECT_EQ(Status(), "60\n");
    EXPECT_FALSE(FileExists(std::string(kExportDir) + "/BMNLUG.txt"));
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

TEST(BaumannRunTest, AkrSsl1ReplacesTheStagingRowsAndAkrSsl0AddsToThem) {
  TestInstall inst;
  ASSERT_TRUE(inst.Create());
  ASSERT_TRUE(inst.Exec("MANDANT1", kClient));
  ASSERT_TRUE(inst.FillCalendar("2024-04-01", "2024-05-31"));
  struct Case { int ssl; const char* hours; const char* staged; } cases[] = {
      {1, "    2,00", "2.0"}, {0, "    4,00", "4.0"}, {1, "    2,00", "2.0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ssl);
    ASSERT_TRUE(inst.Exec("MANDANT1", "UPDATE O1001AbrKreis SET AkrSsl = " + std::to_string(c.ssl)));
    ASSERT_EQ(inst.Run({"lugtest", "MANDANT1", "01", "240", "0"}).exitCode, 1);
    EXPECT_EQ(inst.Query("MANDANT1", "SELECT AkrAdt FROM O1001AbrKreis"), "98\n");
    EXPECT_EQ(inst.Query("MANDANT1", "SELECT BmnPnr, BmnKst, BmnAbm, BmnLna, BmnStd FROM Zta333Bmn"),
              std::string("1001|K1|05|120|") + c.staged + "\n");
    EXPECT_EQ(ReadFile(inst.root + "/Transfer/Lohn und Gehalt/Export/MANDANT1/BMNLUG.txt"),
              Line("77", "1001", "K1", "05", "120", c.hours));
  }
}

}  // namespace
