// The DATEV export: datev.csv from the billing's transfer records, its
// header month, the field rules of the data lines, the cost switches of
// the mapping lines valid at the period start, the days it does not carry
// counted as left out, and the fatal paths.
#include <gtest/gtest.h>

#include <filesystem>

#include "export/export_common.h"
#include "export/export_fixture.h"
#include "tables/billing.h"

namespace {

namespace fs = std::filesystem;

const char* const kFile = "datev.csv";

class DatevTest : public ExportFixture {
 protected:
  void SetUp() override {
    LogHandOverSummary();  // forgets what earlier tests noted
    // LugFir carries a trailing blank: the header writes it as read.
    SetUpExport("L1", "DATEV", "UPDATE Zta171Lug SET LugMon = 0, LugFir = 'F1 ', LugAkr = '77'");
  }
  void TearDown() override {
    LogHandOverSummary();
    ExportFixture::TearDown();
  }

  std::string File() { return ExportFixture::File(kFile); }
  // The file's lines without their CR LF, in file order. False when a line
  // does not end with CR LF.
  bool Lines(std::string* header, std::vector<std::string>* data) {
    std::string bytes = File();
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < bytes.size()) {
      size_t end = bytes.find("\r\n", pos);
      if (end == std::string::npos || bytes.find('\n', pos) != end + 1) return false;
      lines.push_back(bytes.substr(pos, end - pos));
      pos = end + 2;
    }
    if (lines.empty()) return false;
    *header = lines[0];
    data->assign(lines.begin() + 1, lines.end());
    return true;
  }
};

TEST_F(DatevTest, WritesOneLinePerRecordWithMinutes) {
  // Z1/100 passes both costs; Z2/200 withholds the cost centre on the
  // period start (its newer line, valid from April, does not count yet);
  // Z3/300 withholds the cost unit; Z9/900 has no line at all. P2's days
  // without minutes and P3's days of a monthly account are left out and
  // counted; P10 carries nothing.
  ASSERT_TRUE(inst_.Exec(
      "MANDANT1",
      "INSERT INTO Zta171Lu1 (Lu1Num, Lu1Stz, Lu1Ztk, Lu1Lna, Lu1Gvo, Lu1Kst, Lu1Ktr) VALUES "
      "('L1', 'LS', 'Z1', '100', '2024-01-01', 1, 1), "
      "('L1', 'LS', 'Z2', '200', '2024-01-01', 0, 1), "
      "('L1', 'LS', 'Z2', '200', '2024-04-01', 1, 1), "
      "('L1', 'LS', 'Z3', '300', '2023-06-01', 1, 0);"
      "INSERT INTO Zta331Zk1 (Zk1Abr, Zk1Lfn, Zk1Stz, Zk1Bdt, Zk1Pnr, Zk1Zkt, Zk1Lna, Zk1Lgr, "
      "Zk1Kst, Zk1Ktr, Zk1Std, Zk1Tge, Zk1Sta, Zk1Von, Zk1Bis, Zk1Upn) VALUES "
      "(240, 0, 'LS', '2024-03-05', 'P1', 'Z1', '100', 'G1', 'K1', 'T1', 90, 10, 0, '2024-03-01', '2024-03-31', 'U1'), "
      "(240, 0, 'LS', '2024-03-05', 'P2', 'Z1', '100', 'G2', 'K2', 'T2', 0, 10, 0, '2024-03-01', '2024-03-31', 'U2'), "
      "(240, 0, 'LS', '2024-03-15', 'P3', 'Z1', '100', 'G3', 'K3', 'T3', 90, 10, 1, '2024-03-01', '2024-03-31', 'U3'), "
      "(240, 0, 'LS', '2024-03-05', 'P4', 'Z1', '100', 'G4', 'K4', 'T4', -30, 0, 0, '2024-03-01', '2024-03-31', 'U4'), "
      "(240, 0, 'LS', '2024-03-05', 'P5', 'Z2', '200', 'G5', 'K5', 'T5', 60, 0, 2, '2024-03-01', '2024-03-31', 'U5'), "
      "(240, 0, 'LS', '2024-03-05', 'P6', 'Z3', '300', '', 'K6', 'T6', 600000000, 0, 0, '2024-03-01', '2024-03-31', 'U6'), "
      "(240, 0, 'LS', '2024-03-31', 'P7', 'Z9', '900', 'G7', 'K7', 'T7', 60000000, 5, 0, '2024-03-01', '2024-03-31', 'U7'), "
      "(240, 0, 'LS', '2024-03-06', 'P2', 'Z1', '100', 'G2', 'K2', 'T2', 0, 5, 1, '2024-03-01', '2024-03-31', 'U2'), "
      "(240, 0, 'LS', '2024-03-05', 'P10', 'Z1', '100', 'G2', 'K2', 'T2', 0, 0, 0, '2024-03-01', '2024-03-31', 'U10'), "
      "(240, 3, 'LS', '2024-03-05', 'P8', 'Z1', '100', 'G8', 'K8', 'T8', 1, 0, 0, '2024-03-01', '2024-03-31', 'U8'), "
      "(241, 0, 'LS', '2024-03-05', 'P9', 'Z1', '100', 'G9', 'K9', 'T9', 60, 0, 0, '2024-03-01', '2024-03-31', 'U9')"));
  HandOver(ExportDatev);
  std::string header;
  std::vector<std::string> data;
  ASSERT_TRUE(Lines(&header, &data)) << File();
  EXPECT_EQ(header, "F1 ;77;03/2024");
  EXPECT_EQ(data, (std::vector<std::string>{
                      "U1;5;G1;100;1,50;10;;;;K1;T1",
                      "U3;15;;100;;;1,50;;;K3;T3",
                      "U4;5;G4;100;-0,50;;;;;K4;T4",
                      "U5;5;G5;200;1,00;;;;;;T5",
                      "U6;5;;300;10000000.00;;;;;K6;",
                      "U7;31;G7;900;1000000,00;5;;;;K7;T7",
                      "U8;5;G8;100;0,02;;;;;K8;T8",
                  }));
  // What the export left out is reported after its end line.
  LogHandOverSummary();
  std::vector<std::string> expected = Framed("Datev Lohnprogramm", {});
  expected.push_back("Nicht übergeben (Regel des Lohnprogramms): 2 Sätze nur mit Tagen, 0.00 Std.");
  expected.push_back(
      "Nicht übergeben (Regel des Lohnprogramms): 1 Tage von Monatskontensätzen, 0.00 Std.");
  EXPECT_EQ(inst_.LogLines(), expected);
}

TEST_F(DatevTest, RecordsComeInTheOrderOfTheirIdentityPersonFirst) {
  // Stored out of order: person, then run number, record type, booking
  // date and the rest of the identity decide the line order, so the file
  // is the same whatever order an engine stores or returns rows in. More
  // persons than one page of the read.
  std::string sql =
      "INSERT INTO Zta331Zk1 (Zk1Abr, Zk1Lfn, Zk1Stz, Zk1Bdt, Zk1Pnr, Zk1Zkt, Zk1Lna, Zk1Kst, "
      "Zk1Std, Zk1Von, Zk1Bis, Zk1Upn) VALUES "
      "(240, 3, 'LS', '2024-03-05', 'P2', 'Z1', '100', 'K1', 60, '2024-03-01', '2024-03-31', 'B'), "
      "(240, 0, 'LT', '2024-03-05', 'P2', 'Z1', '100', 'K1', 60, '2024-03-01', '2024-03-31', 'C'), "
      "(240, 0, 'LS', '2024-03-09', 'P2', 'Z1', '100', 'K1', 60, '2024-03-01', '2024-03-31', 'D'), "
      "(240, 0, 'LS', '2024-03-05', 'P2', 'Z1', '100', 'K2', 60, '2024-03-01', '2024-03-31', 'E'), "
      "(240, 0, 'LS', '2024-03-05', 'P2', 'Z1', '100', 'K1', 60, '2024-03-01', '2024-03-31', 'F'), "
      "(240, 0, 'LS', '2024-03-05', 'P1', 'Z1', '100', 'K1', 60, '2024-03-01', '2024-03-31', 'A');"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 70) "
      "INSERT INTO Zta331Zk1 (Zk1Abr, Zk1Lfn, Zk1Stz, Zk1Bdt, Zk1Pnr, Zk1Zkt, Zk1Lna, Zk1Std, "
      "Zk1Von, Zk1Bis, Zk1Upn) SELECT 240, 0, 'LS', '2024-03-05', printf('Q%02d', 70 - i), 'Z1', "
      "'100', 60, '2024-03-01', '2024-03-31', printf('Q%02d', 70 - i) FROM n";
  ASSERT_TRUE(inst_.Exec("MANDANT1", sql));
  HandOver(ExportDatev);
  std::string header;
  std::vector<std::string> data;
  ASSERT_TRUE(Lines(&header, &data)) << File();
  ASSERT_EQ(data.size(), 76u);
  EXPECT_EQ(std::vector<std::string>(data.begin(), data.begin() + 7),
            (std::vector<std::string>{
                "A;5;;100;1,00;;;;;K1;", "F;5;;100;1,00;;;;;K1;", "E;5;;100;1,00;;;;;K2;",
                "D;9;;100;1,00;;;;;K1;", "C;5;;100;1,00;;;;;K1;", "B;5;;100;1,00;;;;;K1;",
                "Q00;5;;100;1,00;;;;;;"}));
  EXPECT_EQ(data.back(), "Q69;5;;100;1,00;;;;;;");
}

TEST_F(DatevTest, HeaderMonthIsThePeriodMonthMovedByLugMon) {
  struct Case { const char* von; int mon; const char* header; } cases[] = {
      {"2024-03-01", 0, "F1 ;77;03/2024"},  {"2024-12-01", 1, "F1 ;77;01/2025"},
      {"2024-01-01", -1, "F1 ;77;12/2023"}, {"2024-01-01", -2, "F1 ;77;11/2023"},
      {"2024-03-01", 14, "F1 ;77;05/2025"}, {"2024-03-01", -15, "F1 ;77;12/2022"},
      {"2024-11-15", 2, "F1 ;77;01/2025"}};
  for (const Case& c : cases) {
    ASSERT_TRUE(inst_.Exec("MANDANT1", "UPDATE Zta330Abr SET AbrVon = '" + std::string(c.von) +
                                           "'; UPDATE Zta171Lug SET LugMon = " +
                                           std::to_string(c.mon)));
    HandOver(ExportDatev);
    EXPECT_EQ(File(), std::string(c.header) + "\r\n") << c.von << " " << c.mon;
  }
}

TEST_F(DatevTest, DispatchRunsItAndTheFilesAreReplaced) {
  std::string oldDir = OldTransferDir(inst_);
  for (const std::string& path : {oldDir + "/datev.csv", std::string(kExportDir) + "/datev.csv"})
    ASSERT_TRUE(PutFile(path, "left over from an earlier run, longer than the new file\n")) << path;
  inst_.billing.lug.lgp = "DATEV";
  HandOver(ExportDispatch);
  EXPECT_FALSE(FileExists(oldDir + "/datev.csv"));
  EXPECT_EQ(File(), "F1 ;77;03/2024\r\n");
}

TEST_F(DatevTest, AFileThatCannotBeWrittenStopsTheRunWithStatus60) {
  EXPECT_EQ(ExpectStop(ExportDatev, "LUG_FILE_FAIL", "open"), (std::vector<std::string>{
                                         "", "Datev Lohnprogramm Akr: 01, Abrnr: 240 gestartet",
                                         "Datevdatei kann nicht geoeffnet werden !",
                                         "Abbruch wegen Fehler, Status: 60"}));
}

// Period start and interface values were read by the run already: a read
// that fails or finds nothing now, a failed cursor and a failed lookup of a
// mapping line stop the run, and no datev.csv is left to be taken for this
// billing's.
TEST_F(DatevTest, AFailedReadStopsTheRunWithStatus60AndLeavesNoFile) {
  ASSERT_TRUE(inst_.Exec(
      "MANDANT1",
      "INSERT INTO Zta331Zk1 (Zk1Abr, Zk1Lfn, Zk1Stz, Zk1Bdt, Zk1Pnr, Zk1Zkt, Zk1Lna, Zk1Lgr, "
      "Zk1Kst, Zk1Ktr, Zk1Std, Zk1Von, Zk1Bis, Zk1Upn) VALUES (240, 0, 'LS', '2024-03-01', "
      "'1001', 'Z1', '100', '', 'K1', 'T1', 90, '2024-03-01', '2024-03-31', '1001')"));
  struct Case { const char* fault; const char* lug; const char* line; } cases[] = {
      {"", "XX", "Datev: Fehler Lesen Zta171Lug: 100"},
      {"SQL_GetLugMonFir", "L1", "Datev: Fehler Lesen Zta171Lug: -1"},
      {"SQL_GetAbrVon", "L1", "Datev: Fehler Lesen Zta330Abr: -1"},
      {"SQL_Open_CurDatev", "L1", nullptr},
      {"SQL_Open_CurLu1Attr", "L1", "Fehler beim Lesen Zta171Lu1: -1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    ASSERT_TRUE(inst_.Exec("MANDANT1",
                           std::string("UPDATE O1001AbrKreis SET AkrLug = '") + c.lug + "'"));
    std::vector<std::string> lines = ExpectStop(ExportDatev, "LUG_DB_FAIL", c.fault);
    if (c.line != nullptr) {
      EXPECT_EQ(BeforeLast(lines), c.line);
    }
    EXPECT_FALSE(FileThere(kFile));
    EXPECT_FALSE(FileThere("datev.csv.tmp"));
  }
}

}  // namespace
