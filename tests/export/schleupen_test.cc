// The Schleupen export: one Zta333Sli row per person and wage type with
// hours and days as digit strings and signs, exact sums when records are
// added, the refusal of numbers that do not fit their digits, the file
// LOXF-0001.csv, the fatal paths, and a run of the built program.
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

const char* const kZk1Columns =
    "INSERT INTO Zta331Zk1 (Zk1Abr, Zk1Lfn, Zk1Stz, Zk1Bdt, Zk1Pnr, Zk1Zkt, Zk1Lna, Zk1Kst, "
    "Zk1Std, Zk1Tge, Zk1Von, Zk1Bis, Zk1Upn) VALUES ";

// A transfer record of billing 240, run 0, in March 2024.
std::string Record(const std::string& pnr, const std::string& lna, const std::string& kst,
                   int minutes, int tenths) {
  return "(240, 0, 'LA', '2024-03-01', '" + pnr + "', 'Z1', '" + lna + "', '" + kst + "', " +
         std::to_string(minutes) + ", " + std::to_string(tenths) +
         ", '2024-03-01', '2024-03-31', 'U')";
}

class SchleupenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(inst_.Create());
    ASSERT_EQ(dbConnect("", "", "lugtest", "MANDANT1"), DB_OK);
    ASSERT_TRUE(inst_.Exec("MANDANT1",
                           "INSERT INTO O1001AbrKreis (AkrNum, AkrLug) VALUES ('01', 'L1');"
                           "INSERT INTO Zta171Lug (LugLug, LugLgp) VALUES ('L1', 'SCHLP')"));
    g_run = RunContext();
    g_run.schema = "MANDANT1";
    g_run.circle = "01";
    g_run.abrNum = 240;
    g_run.akrSsl = 1;
    g_run.lug.lug = "L1";
    g_run.lug.lgp = "SCHLP";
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

  bool Records(const std::vector<std::string>& records) {
    std::string sql = "DELETE FROM Zta331Zk1;";
    if (!records.empty()) {
      sql += kZk1Columns;
      for (size_t i = 0; i < records.size(); i++) sql += (i ? ", " : "") + records[i];
    }
    return inst_.Exec("MANDANT1", sql);
  }
  std::string File() { return ReadFile(std::string(kExportDir) + "/LOXF-0001.csv"); }
  std::string Staged() {
    return inst_.Query("MANDANT1", "SELECT SliPnr, SliLna, SliKst, SliVzs, SliStd, SliVzt, SliTge "
                                   "FROM Zta333Sli ORDER BY SliPnr, SliLna");
  }
  std::vector<std::string> NewLogLines() {
    std::vector<std::string> lines = inst_.LogLinesAfter(seen_);
    seen_ += lines.size();
    return lines;
  }

  TestInstall inst_;
  size_t seen_ = 0;
};

TEST_F(SchleupenTest, WritesOneLinePerPersonAndWageTypeWithDigitStrings) {
  // 123/45 gets a second record of 30 minutes on another cost centre: the
  // first record's cost centre stays. 'A12' is cost centre 0.
  ASSERT_TRUE(Records({Record("123", "45", "7", 90, 10), Record("123", "45", "8", 30, 0),
                       Record("124", "45", "A12", 20, 0), Record("124", "46", "7", -90, -5)}));
  struct Case { int azr; const char* amt; } cases[] = {{0, ""}, {31, "032024"}};
  for (const Case& c : cases) {
    g_run.akrSsl = 1;
    g_run.akrAzr = static_cast<int16_t>(c.azr);
    ExportSchleupen();
    std::string amt = c.amt;
    EXPECT_EQ(File(),
              ".\r\n"
              "LOAF;00123;00;;045;+;00000000;00007;;0;" + amt + ";;;+;00200;+;0100;+;00000;;;;;;;;;\r\n"
              "LOAF;00124;00;;045;+;00000000;00000;;0;" + amt + ";;;+;00033;+;0000;+;00000;;;;;;;;;\r\n"
              "LOAF;00124;00;;046;+;00000000;00007;;0;" + amt + ";;;-;00150;-;0050;+;00000;;;;;;;;;\r\n")
        << c.azr;
  }
  // No end line; an empty staging table to clear is no delete failure.
  EXPECT_EQ(NewLogLines(), (std::vector<std::string>{
                               "", "Schleupen Lohnprogramm Akr: 01, Abrnr: 240 gestartet", "",
                               "Schleupen Lohnprogramm Akr: 01, Abrnr: 240 gestartet"}));
}

TEST_F(SchleupenTest, AddedRecordsSumTheExactMinutes) {
  // Each list is one person's records of one wage type (on cost centres
  // 1, 2, ...), added in that order.
  struct Case { std::vector<int> minutes; std::vector<int> tenths; const char* staged; } cases[] = {
      {{20, 20, 20}, {0, 0, 0}, "00001|001|00001|+|00100|+|0000\n"},
      {{1, 1, 1}, {0, 0, 0}, "00001|001|00001|+|00005|+|0000\n"},
      {{59, 1}, {0, 0}, "00001|001|00001|+|00100|+|0000\n"},
      {{50, 50, 50, 50, 50, 50}, {0, 0, 0, 0, 0, 0}, "00001|001|00001|+|00500|+|0000\n"},
      {{-90, 30}, {-5, 10}, "00001|001|00001|-|00100|+|0050\n"},
      {{-20, 20}, {5, -5}, "00001|001|00001|+|00000|+|0000\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> records;
    for (size_t i = 0; i < c.minutes.size(); i++)
      records.push_back(Record("1", "1", std::to_string(i + 1), c.minutes[i], c.tenths[i]));
    ASSERT_TRUE(Records(records));
    ExportSchleupen();
    EXPECT_EQ(Staged(), c.staged) << ::testing::PrintToString(c.minutes);
  }
}

TEST_F(SchleupenTest, WithAkrSsl0ASecondRunAddsToTheStagedRows) {
  ASSERT_TRUE(Records({Record("1", "1", "1", 20, 10)}));
  ExportSchleupen();
  g_run.akrSsl = 0;
  ExportSchleupen();
  EXPECT_EQ(Staged(), "00001|001|00001|+|00066|+|0200\n");
  EXPECT_NE(File().find("\r\nLOAF;00001;00;;001;+;00000000;00001;;0;;;;+;00066;+;0200;"),
            std::string::npos);
}

TEST_F(SchleupenTest, NumbersThatDoNotFitTheirDigitsAreRefused) {
  struct Case { std::vector<std::string> records; const char* staged; const char* why; } cases[] = {
      {{Record("123456", "1", "1", 60, 0)}, "", "Pnr, Lna und Kst müssen Zahlen mit höchstens 5, 3 und 5 Stellen sein"},
      {{Record("ABC", "1", "1", 60, 0)}, "", "Pnr, Lna und Kst müssen Zahlen mit höchstens 5, 3 und 5 Stellen sein"},
      {{Record("1", "1000", "1", 60, 0)}, "", "Pnr, Lna und Kst müssen Zahlen mit höchstens 5, 3 und 5 Stellen sein"},
      {{Record("1", "1", "123456", 60, 0)}, "", "Pnr, Lna und Kst müssen Zahlen mit höchstens 5, 3 und 5 Stellen sein"},
      {{Record("1", "1", "1", 60000, 0)}, "", "Wert zu groß f.Übergabe"},
      {{Record("1", "1", "1", 0, -1000)}, "", "Wert zu groß f.Übergabe"},
      {{Record("1", "1", "1", 59999, 0), Record("1", "1", "2", 1, 0)},
       "00001|001|00001|+|99998|+|0000\n", "Summe zu groß f.Übergabe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.records.back());
    std::vector<std::string> records = c.records;
    records.push_back(Record("2", "1", "1", 60, 0));  // always transferred
    ASSERT_TRUE(Records(records));
    NewLogLines();
    ExportSchleupen();
    EXPECT_EQ(Staged(), std::string(c.staged) + "00002|001|00001|+|00100|+|0000\n");
    std::vector<std::string> lines = NewLogLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2].rfind("Zta333Sli: Satz nicht übergeben, Pnr: ", 0), 0u) << lines[2];
    EXPECT_NE(lines[2].find(std::string("(") + c.why + ")"), std::string::npos) << lines[2];
  }
}

TEST_F(SchleupenTest, AFailureStopsTheRunWithStatus60) {
  ASSERT_TRUE(Records({Record("1", "1", "1", 60, 0), Record("1", "1", "2", 60, 0)}));
  struct Case { const char* fault; const char* line; } cases[] = {
      {"SQL_Zta333Sli_Insert:1:-1", "Zta333Sli-InsertFehler, Pnr: 1, Lna: 1, Sqlfhl: -1"},
      {"SQL_Zta333Sli_Get", "Zta333Sli-ReadFehler, Pnr: 1, Sqlfhl: -1"},
      {"SQL_Zta333Sli_Update:1:-1", "Zta333Sli-UpdateFehler, Pnr: 1, Sql-Fehler: -1"},
      {"SQL_Delete_Zta333Sli", "DeleteFehler ZTA333Sli, Sqlfhl: -1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    ASSERT_TRUE(inst_.Exec("MANDANT1", "UPDATE O1001AbrKreis SET AkrAdt = 98"));
    NewLogLines();
    EXPECT_EXIT((setenv("LUG_DB_FAIL", c.fault, 1), ExportSchleupen()),
                ::testing::ExitedWithCode(1), "");
    std::vector<std::string> lines = NewLogLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], c.line);
    EXPECT_EQ(lines.back(), "Abbruch wegen Fehler, Status: 60");
    EXPECT_EQ(inst_.Query("MANDANT1", "SELECT AkrAdt FROM O1001AbrKreis"), "60\n");
  }
  NewLogLines();
  EXPECT_EXIT((setenv("LUG_FILE_FAIL", "open", 1), ExportSchleupen()),
              ::testing::ExitedWithCode(1), "");
  EXPECT_EQ(NewLogLines(), (std::vector<std::string>{
                               "", "Schleupen Lohnprogramm Akr: 01, Abrnr: 240 gestartet",
                               "Exportdatei LOXF-0001 kann nicht geoeffnet werden !",
                               "Abbruch wegen Fehler, Status: 60"}));
  EXPECT_FALSE(FileExists(std::string(kExportDir) + "/LOXF-0001.csv"));
}

// The built program on a Schleupen interface: May's overtime of 1:20 hours
// and two days of leave (a line that transfers days only), with the month
// in the file (AkrAzr 31).
TEST(SchleupenRunTest, AFinalBillingWritesTheFileAndRemovesTheOldCopy) {
  TestInstall inst;
  ASSERT_TRUE(inst.Create());
  ASSERT_TRUE(inst.FillCalendar("2024-04-01", "2024-06-30"));
  ASSERT_TRUE(inst.Exec("MANDANT1", R"(
    INSERT INTO O1001AbrKreis (AkrNum, AkrLug, AkrSsl, AkrAzr) VALUES ('01', 'SL1', 1, 31);
    INSERT INTO Zta171Lug (LugLug, LugLgp) VALUES ('SL1', 'SCHLP');
    INSERT INTO Zta330Abr (AbrAkr, AbrNum, AbrVon, AbrBis) VALUES ('01', 240, '2024-05-01', '2024-05-31');
    INSERT INTO Zta170Lg1 (Lg1Num, Lg1Stz) VALUES ('SCHLP', 'LA');
    INSERT INTO Zta171Lu1 (Lu1Num, Lu1Stz, Lu1Ztk, Lu1Lna, Lu1Gvo, Lu1Sts, Lu1Ztr, Lu1Tge) VALUES
      ('SL1', 'LA', 'UE25', '120', '2020-01-01', 1, 0, 0),
      ('SL1', 'LA', 'URL', '200', '2020-01-01', 3, 1, 1);
    INSERT INTO Zta310Bsv (BsvPnr, BsvAkr, BsvGvo) VALUES ('1001', '01', '2020-01-01');
    INSERT INTO Zta331Zkb (ZkbPnr, ZkbZtr, ZkbDtm, ZkbKst, ZkbKtr, ZkbKrt, ZkbZkt, ZkbStd) VALUES
      ('1001', 3, '2024-05-01', '100', 'T1', 'L', 'UE25', 80),
      ('1001', 1, '2024-05-06', '100', 'T1', 'L', 'URL', 480),
      ('1001', 1, '2024-05-07', '100', 'T1', 'L', 'URL', 480);
  )"));
  std::string oldDir = inst.root + "/Transfer/Lohn- und Gehaltsübergabe";
  std::error_code ec;
  fs::create_directories(oldDir, ec);
  FILE* f = fopen((oldDir + "/LOXF-0001.csv").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fclose(f);
  ProgramResult r = inst.Run({"lugtest", "MANDANT1", "01", "240", "0"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(inst.Query("MANDANT1", "SELECT AkrAdt FROM O1001AbrKreis"), "98\n");
  EXPECT_FALSE(FileExists(oldDir + "/LOXF-0001.csv"));
  EXPECT_EQ(ReadFile(inst.root + "/Transfer/Lohn und Gehalt/Export/MANDANT1/LOXF-0001.csv"),
            ".\r\n"
            "LOAF;01001;00;;120;+;00000000;00100;;0;052024;;;+;00133;+;0000;+;00000;;;;;;;;;\r\n"
            "LOAF;01001;00;;200;+;00000000;00100;;0;052024;;;+;00000;+;0200;+;00000;;;;;;;;;\r\n");
}

}  // namespace
