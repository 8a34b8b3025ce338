// The shared export pieces: date conversions, the dispatch rules, export
// files, staging writes and the shared reading loop, driven by a small
// exporter defined here that sums into the sage staging table Zta333Sag.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "db/db.h"
#include "export/export_common.h"
#include "export/export_fixture.h"
#include "tables/billing.h"
#include "base/run_log.h"

namespace {

namespace fs = std::filesystem;

TEST(DateToLong, TakesThePositionsWhateverTheSeparators) {
  struct Case { const char* text; int32_t value; } cases[] = {
      {"2024.03.05", 20240305}, {"2023-12-31", 20231231}, {"1999/01/09", 19990109},
      {"2024.03.05 12:00", 20240305}, {"", 0}};
  for (const Case& c : cases) EXPECT_EQ(DateToLong(c.text), c.value) << c.text;
}

// The style says how the text is laid out: 102 is year first with dots, 104 day first, 112 digits
// alone. A text too short for its style comes back unchanged, as "2024030" does, which has seven
// of the eight digits.
TEST(ExportLookupDate, GivesYyyyMmDdForEachDeliveredStyle) {
  struct Case { const char* text; int style; const char* date; } cases[] = {
      {"2024.03.05", 102, "2024.03.05"}, {"05.03.2024", 104, "2024.03.05"},
      {"20240305", 112, "2024.03.05"},   {"0503", 104, "0503"},
      {"2024030", 112, "2024030"}};
  for (const Case& c : cases)
    EXPECT_EQ(ExportLookupDate(c.text, c.style), c.date) << c.text << " " << c.style;
}

// The shift works on a running month number, so it may cross several years either way: March 2024
// less 27 months is December 2021. The day is cut only when the target month is shorter, and 1900
// against 2000 checks the century rule for leap years.
TEST(AddMonths, CarriesTheYearAndCutsTheDayToTheMonthsEnd) {
  struct Case { const char* date; int months; int year, month, day; } cases[] = {
      {"2024.01.31", 1, 2024, 2, 29},   {"2023.01.31", 1, 2023, 2, 28},
      {"1900.01.31", 1, 1900, 2, 28},   {"2000.01.31", 1, 2000, 2, 29},
      {"2024.03.31", -1, 2024, 2, 29},  {"2024.12.15", 1, 2025, 1, 15},
      {"2024.01.15", -2, 2023, 11, 15}, {"2024.03.01", 14, 2025, 5, 1},
      {"2024.03.01", -27, 2021, 12, 1}, {"2024.05.31", 0, 2024, 5, 31},
      // A text that is no date: month 0 is December of the year before.
      {"", 0, -1, 12, 0}};
  for (const Case& c : cases) {
    CalendarDate d = AddMonths(DateOf(c.date), c.months);
    EXPECT_EQ((std::vector<int>{d.year, d.month, d.day}),
              (std::vector<int>{c.year, c.month, c.day}))
        << c.date << " " << c.months;
  }
}

// The month is a number like 202401, so plain addition would break at the year's end: 202412 plus
// 1 has to be 202501, not 202413. The day count is taken from the moved month, with 2100 as a
// century year that has no 29 February.
TEST(AddMonthsYyyymm, MovesTheMonthAndCountsItsDays) {
  struct Case { int32_t month; int shift; int32_t moved; int days; } cases[] = {
      {202401, -1, 202312, 31}, {202412, 1, 202501, 31}, {202403, -27, 202112, 31},
      {202401, 1, 202402, 29},  {210001, 1, 210002, 28}, {202406, 0, 202406, 30}};
  for (const Case& c : cases) {
    EXPECT_EQ(AddMonthsYyyymm(c.month, c.shift), c.moved) << c.month << " " << c.shift;
    EXPECT_EQ(DaysInMonthYyyymm(c.moved), c.days) << c.moved;
  }
  // A month number outside 1 to 12 is no error here: 13 counts as a month of 31 days.
  EXPECT_EQ(DaysInMonthYyyymm(202413), 31);
}

TEST(RunDateYmd, TurnsTheRunTimestampAroundAndZerosATimestampTooShort) {
  struct Case { const char* timestamp; const char* date; } cases[] = {
      {"05.04.2024 10:11:12", "20240405"}, {"31.12.1999", "19991231"}, {"05.04.202", "00000000"},
      {"", "00000000"}};
  for (const Case& c : cases) {
    Billing billing;
    billing.timestamp = c.timestamp;
    EXPECT_EQ(RunDateYmd(billing), c.date) << c.timestamp;
  }
}

// Some rules compare a beginning, others the whole name: IBM12 and GOD12 are found, while sage1
// and Raet1 are not. Case counts and blanks are not trimmed, so "LOGA " and "datev" select
// nothing. LOGA2 has its own exporter although it begins like LOGA, so a change to the order or
// the kind of match can send a name to the wrong one.
TEST(FindExportRule, ChoosesByNameInDispatchOrder) {
  struct Case { const char* lgp; const char* exporter; } cases[] = {
      {"LOGA", "Loga400"},  {"LOGA4", "Loga400"},  {"LOGA2", "Loga2001"}, {"LOGA3", nullptr},
      {"LOGA ", nullptr},   {"IBM12", "Loga400"},  {"IBM", "Loga400"},     {"IB", nullptr},
      {"PAISY", "PAISY"},   {"PSYBR", "PAISY(Br)"}, {"DATEV", "DATEV"},    {"DATE", nullptr},
      {"ASR01", "Asring"},  {"XXL", "XXL-Exact"},  {"EMISX", "Emis"},      {"EMI", nullptr},
      {"SCHLP", "Schleupen"}, {"ProAL", "ProAL"},  {"PROAL", nullptr},     {"SAP01", "SAP"},
      {"SBS", "SBS"},       {"BAUMN", "Baumann"},  {"sage", "sage"},       {"SAGE", nullptr},
      {"sage1", nullptr},   {"sag", nullptr},      {"LODAS", "LODAS"},     {"Raet", "Raet"},
      {"RAET", nullptr},    {"Raet1", nullptr},    {"GOD", "GOD"},         {"GOD12", "GOD"},
      {"TOPAS", "TOPAS"},   {"PRMAN", "Perman"},   {"", nullptr},          {"datev", nullptr}};
  for (const Case& c : cases) {
    const ExportRule* rule = FindExportRule(c.lgp);
    if (c.exporter == nullptr) {
      EXPECT_EQ(rule, nullptr) << c.lgp << " selects " << (rule ? rule->exporter : "");
      // There is no rule to look into here, and going on would compare the exporter name with a
      // null pointer.
      continue;
    }
    // A missing rule must end the test at this point, because the next line dereferences it.
    ASSERT_NE(rule, nullptr) << c.lgp;
    EXPECT_STREQ(rule->exporter, c.exporter) << c.lgp;
  }
}

// An installation with the billing circle 01 of interface L1, billing 240
// of March 2024, connected in this process with inst_.billing set up for it.
class ExportTest : public ExportFixture {
 protected:
  void SetUp() override { SetUpExport("L1", "Fake"); }
};

// ---- Dispatch ------------------------------------------------------------------

TEST_F(ExportTest, DispatchOfANameWithoutRuleRunsNothingAndLogsNothing) {
  for (const char* lgp : {"SAGE", "PSYB", ""}) {
    inst_.billing.lug.lgp = lgp;
    HandOver(ExportDispatch);
    EXPECT_EQ(NewLogLines(), std::vector<std::string>{}) << lgp;
  }
}

// ---- Export files ----------------------------------------------------------------

TEST_F(ExportTest, ExportFileConvertsOwnTextsKeepsDatabaseBytesAndEndsLinesWithCrLf) {
  ASSERT_TRUE(inst_.Exec("MANDANT1", "INSERT INTO Zta331Zk1 (Zk1Abr, Zk1Stz, Zk1Bdt, Zk1Pnr, "
                                     "Zk1Von, Zk1Bis, Zk1Upn) VALUES (240, 'LS', '2024-03-01', "
                                     "'P1', '2024-03-01', '2024-03-31', CAST(X'C3BC4D' AS TEXT))"));
  std::string upn;
  ASSERT_EQ(dbSelectOne(
                "SQL_TestUpn",
                [](const Dialect& d) { return "SELECT Zk1Upn FROM " + d.tbl("Zta331Zk1"); }, {},
                {CText(&upn, 8)}),
            DB_OK);
  ASSERT_EQ(upn, "\xFC" "M");  // read in the system's code page
  {
    std::string path = std::string(kExportDir) + "/test.txt";
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs("an older and much longer content that must disappear\n", f);
    fclose(f);
  }
  ExportFile file;
  file.Open("test.txt", "Testdatei kann nicht geoeffnet werden !");
  file.Printf("Rückrechnung %s;%d\n", upn.c_str(), 7);
  file.Line("a\nb");
  file.Raw("c\r\n");
  const std::string longField(700, 'x');  // longer than a line usually is
  file.Printf("%s;%d\n", longField.c_str(), 8);
  file.Close();
  // Closed, the file waits for the run's end; the old one stays till then.
  EXPECT_EQ(ReadFile(std::string(kExportDir) + "/test.txt"),
            "an older and much longer content that must disappear\n");
  ASSERT_EQ(PlaceExportFiles(), 0);
  KeepPlacedExportFiles();
  EXPECT_EQ(ReadFile(std::string(kExportDir) + "/test.txt"),
            "R\xFC" "ckrechnung \xFC" "M;7\r\na\r\nb\r\nc\r\n" + longField + ";8\r\n");
}

TEST_F(ExportTest, AFileThatCannotBeWrittenStopsTheRunWithStatus60AndLeavesTheOldFile) {
  // Open, a write in the middle and the close fail in turn; none may leave
  // a half file under the real name or its temporary file behind.
  struct Case { const char* name; const char* fault; } cases[] = {
      {"open", "open"}, {"write", "write:2"}, {"close", "close"}};
  const std::string dir = kExportDir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(inst_.Exec("MANDANT1", "UPDATE O1001AbrKreis SET AkrAdt = 98"));
    std::string name = "t.txt";
    ASSERT_TRUE(PutFile(dir + "/" + name, "old\r\n"));
    auto write = [&] {
      if (c.fault != nullptr) setenv("LUG_FILE_FAIL", c.fault, 1);
      ExportFile file;
      file.Open(name, "Testdatei kann nicht geoeffnet werden !");
      file.Line("line 1");
      file.Line("line 2");
      file.Close();
      exit(0);
    };
    EXPECT_EXIT(write(), ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(NewLogLines(), (std::vector<std::string>{"Testdatei kann nicht geoeffnet werden !",
                                                       "Abbruch wegen Fehler, Status: 60"}));
    EXPECT_EQ(inst_.Query("MANDANT1", "SELECT AkrAdt FROM O1001AbrKreis"), "60\n");
    EXPECT_EQ(ReadFile(dir + "/" + name), "old\r\n");
    EXPECT_FALSE(FileExists(dir + "/" + name + ".tmp"));
  }
}

// The files of a run are put in place as one set: when one of them cannot
// be (a rename fails), every file of the folder is as before and no
// temporary file stays; a set whose end could not be committed is taken
// back the same way.
TEST_F(ExportTest, AFileSetIsPutInPlaceWholeOrNotAtAll) {
  const std::string dir = kExportDir;
  struct Case { const char* name; const char* fault; bool restore; } cases[] = {
      {"first old file cannot be moved aside", "place:1", false},
      {"third old file cannot be moved aside", "place:3", false},
      {"second new file cannot be renamed", "place:5", false},
      {"placed, end not committed", nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(PutFile(dir + "/a.txt", "old a\r\n"));
    ASSERT_TRUE(PutFile(dir + "/b.txt", "old b\r\n"));
    ASSERT_TRUE(PutFile(dir + "/gone.txt", "old gone\r\n"));
    if (c.fault != nullptr) setenv("LUG_FILE_FAIL", c.fault, 1);
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
      ExportFile file;
      file.Open(name, "Testdatei kann nicht geoeffnet werden !");
      file.Line(std::string("new ") + name);
      file.Close();
    }
    DeleteExportFile("gone.txt");
    if (c.restore) {
      ASSERT_EQ(PlaceExportFiles(), 0);
      EXPECT_EQ(ReadFile(dir + "/c.txt"), "new c.txt\r\n");
      RestoreExportFiles();
    } else {
      EXPECT_EQ(PlaceExportFiles(), -1);
    }
    unsetenv("LUG_FILE_FAIL");
    EXPECT_EQ(ReadFile(dir + "/a.txt"), "old a\r\n");
    EXPECT_EQ(ReadFile(dir + "/b.txt"), "old b\r\n");
    EXPECT_EQ(ReadFile(dir + "/gone.txt"), "old gone\r\n");
    EXPECT_FALSE(FileExists(dir + "/c.txt"));
    for (const auto& entry : fs::directory_iterator(dir))
      EXPECT_EQ(entry.path().extension(), ".txt") << entry.path();
  }
}

// A killed run leaves its temporary files, and an old file moved aside
// while its set was put in place; the next export clears the one and puts
// the other back.
TEST_F(ExportTest, TheNextExportClearsWhatAKilledRunLeftInTheFolder) {
  const std::string dir = kExportDir;
  ASSERT_TRUE(PutFile(dir + "/datev.csv.tmp", "half\r\n"));
  ASSERT_TRUE(PutFile(dir + "/a.txt.bak.tmp", "old a\r\n"));
  ASSERT_TRUE(PutFile(dir + "/b.txt", "new b\r\n"));
  ASSERT_TRUE(PutFile(dir + "/b.txt.bak.tmp", "old b\r\n"));
  BeginExportSet(inst_.billing);
  EXPECT_FALSE(FileExists(dir + "/datev.csv.tmp"));
  EXPECT_EQ(ReadFile(dir + "/a.txt"), "old a\r\n");
  EXPECT_EQ(ReadFile(dir + "/b.txt"), "new b\r\n");
  EXPECT_FALSE(FileExists(dir + "/a.txt.bak.tmp"));
  EXPECT_FALSE(FileExists(dir + "/b.txt.bak.tmp"));
}

// No write fails here; the run is aborted from outside the file while it is still open. Ending a
// process through exit runs no destructors of local objects, so the removal of the temporary file
// must not depend on the destructor of ExportFile.
TEST_F(ExportTest, AnAbortWhileAFileIsOpenLeavesNeitherTheFileNorItsTemporaryName) {
  auto write = [] {
    ExportFile file;
    file.Open("half.txt", "Testdatei kann nicht geoeffnet werden !");
    file.Line("line 1");
    AbortRun(60);
  };
  EXPECT_EXIT(write(), ::testing::ExitedWithCode(1), "");
  EXPECT_FALSE(FileExists(std::string(kExportDir) + "/half.txt"));
  EXPECT_FALSE(FileExists(std::string(kExportDir) + "/half.txt.tmp"));
}

TEST_F(ExportTest, OldTransferFileAndExportFilesAreRemovedMissingOnesAreNoError) {
  std::string oldDir = inst_.root + "/Transfer/Lohn- und Gehaltsübergabe";
  std::error_code ec;
  fs::create_directories(oldDir, ec);
  for (const std::string& path : {oldDir + "/x.txt", std::string(kExportDir) + "/y.txt"}) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    fclose(f);
  }
  DeleteOldTransferFile("x.txt");
  DeleteExportFile("y.txt");
  DeleteOldTransferFile("missing.txt");
  DeleteExportFile("missing.txt");
  EXPECT_TRUE(FileExists(std::string(kExportDir) + "/y.txt"));  // until the run's end
  ASSERT_EQ(PlaceExportFiles(), 0);
  KeepPlacedExportFiles();
  EXPECT_FALSE(FileExists(oldDir + "/x.txt"));
  EXPECT_FALSE(FileExists(std::string(kExportDir) + "/y.txt"));
  EXPECT_EQ(ExportPath("y.txt"), std::string(kExportDir) + "/y.txt");
}

// ---- Staging writes --------------------------------------------------------------

// One write of the sage staging table: insert, else add hours and amount.
int WriteSag(const char* mon, const char* pnr, double hours, double amount) {
  // The first statement is tried, and the second runs only when the insert reports a duplicate
  // key. Each parameter list follows the question marks of its own statement, which is why the add
  // takes the sums first and the key last. Wage type and cost fields are constant, so month and
  // person alone tell the rows apart.
  return StagingWrite(
      {"SQL_TestSag_Insert",
       [](const Dialect& d) {
         return "INSERT INTO " + d.tbl("Zta333Sag") +
                " (SagMon, SagPnr, SagLna, SagStd, SagBtr, SagKst, SagSkt, SagKtr) VALUES "
                "(?, ?, '1', ?, ?, '', '', '')";
       },
       {PText(mon), PText(pnr), PDouble(hours), PDouble(amount)}},
      {"SQL_TestSag_Add",
       [](const Dialect& d) {
         return "UPDATE " + d.tbl("Zta333Sag") +
                " SET SagStd = SagStd + ?, SagBtr = SagBtr + ? WHERE SagMon = ? AND SagPnr = ? "
                "AND SagLna = '1' AND SagKst = '' AND SagKtr = ''";
       },
       {PDouble(hours), PDouble(amount), PText(mon), PText(pnr)}},
      true);
}

// The second write hits the key 03/U1 and gives 1.5 + 2.0 = 3.5 hours; the third has a new month
// and becomes a row of its own.
TEST_F(ExportTest, StagingWriteInsertsThenAddsToTheRowWithTheSameKey) {
  EXPECT_EQ(WriteSag("03", "U1", 1.5, 0), DB_OK);
  EXPECT_EQ(WriteSag("03", "U1", 2.0, 4.0), DB_OK);
  EXPECT_EQ(WriteSag("04", "U1", 1.0, 0), DB_OK);
  EXPECT_EQ(inst_.Query("MANDANT1", "SELECT SagMon, SagPnr, SagStd, SagBtr FROM Zta333Sag "
                                    "ORDER BY SagMon"),
            "03|U1|3.5|4.0\n04|U1|1.0|0.0\n");
  // A duplicate is the normal way to an add, so it must not leave an error in the log.
  EXPECT_EQ(NewLogLines(), std::vector<std::string>{});
}

TEST_F(ExportTest, StagingWriteReturnsTheFailureAndLogsItUnderTheFailingStatement) {
  // This row makes the later inserts real duplicates, without which the add, and the fault set on
  // it, would never be reached.
  ASSERT_EQ(WriteSag("03", "U1", 1.5, 0), DB_OK);
  struct Case { const char* fault; const char* op; } cases[] = {
      {"SQL_TestSag_Insert", "SQL_TestSag_Insert"},  // fails before any add
      {"SQL_TestSag_Add", "SQL_TestSag_Add"}};       // the duplicate's add fails
  for (const Case& c : cases) {
    setenv("LUG_DB_FAIL", c.fault, 1);
    int rc = WriteSag("03", "U1", 1.0, 0);
    // The fault is cleared right after the call, before a failing assertion can leave the test and
    // pass it on to the next one.
    unsetenv("LUG_DB_FAIL");
    EXPECT_NE(rc, DB_OK) << c.fault;
    // When the add fails, the caller must get the add's code and not the duplicate of the insert
    // that led to it.
    EXPECT_NE(rc, DB_DUPLICATE) << c.fault;
    std::vector<std::string> lines = NewLogLines();
    ASSERT_EQ(lines.size(), 2u) << c.fault;
    EXPECT_EQ(lines[0].rfind(std::string("     ") + c.op + ", ERROR: " + std::to_string(rc), 0),
              0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("     sqlStmt : ", 0), 0u) << lines[1];
  }
  // Neither failed write may have changed the hours.
  EXPECT_EQ(inst_.Query("MANDANT1", "SELECT SagStd FROM Zta333Sag"), "1.5\n");
}

// ---- Shared reading loop --------------------------------------------------------

// The small exporter of these tests: sums the run's records into Zta333Sag
// with the month of Zk1Von, hours (or, with the amount flag, minutes as an
// amount), times the mapping line's factor, and a blank cost centre when the
// line withholds it.
struct FakeRecord {
  std::string mon, pnr, lna, kst, ktr;
  double hours = 0, amount = 0;
} g_fake;

int MapFake(const Billing& /*billing*/, ExportRow* row, const Lu1Attr& attr, int lookup) {
  g_fake = FakeRecord();
  if (row->lna.size() > 3) {
    LogF("Pnr %s: Lohnart zu lang (%s)", row->pnr.c_str(), row->lna.c_str());
    return 1;
  }
  g_fake.mon = row->dt2.substr(4, 2);
  g_fake.pnr = row->upn;
  g_fake.lna = row->lna;
  g_fake.kst = lookup == DB_OK && attr.kst == 0 ? " " : row->kst;
  g_fake.ktr = row->ktr;
  double value = attr.bau == 1 ? row->std : row->std / 60.0;
  if (attr.mog != 0) value *= attr.mog;
  (attr.bau == 1 ? g_fake.amount : g_fake.hours) = value;
  return 0;
}

int WriteFake(const Billing& /*billing*/) {
  const FakeRecord& r = g_fake;
  return StagingWrite(
      {"SQL_Fake_Insert",
       [](const Dialect& d) {
         return "INSERT INTO " + d.tbl("Zta333Sag") +
                " (SagMon, SagPnr, SagLna, SagStd, SagBtr, SagKst, SagSkt, SagKtr) VALUES "
                "(?, ?, ?, ?, ?, ?, '', ?)";
       },
       {PText(r.mon), PText(r.pnr), PText(r.lna), PDouble(r.hours), PDouble(r.amount),
        PText(r.kst), PText(r.ktr)}},
      {"SQL_Fake_Add",
       [](const Dialect& d) {
         return "UPDATE " + d.tbl("Zta333Sag") +
                " SET SagStd = SagStd + ?, SagBtr = SagBtr + ? WHERE SagMon = ? AND SagPnr = ? "
                "AND SagLna = ? AND SagKst = ? AND SagKtr = ?";
       },
       {PDouble(r.hours), PDouble(r.amount), PText(r.mon), PText(r.pnr), PText(r.lna),
        PText(r.kst), PText(r.ktr)}},
      false);
}

void PrepareFake(const Billing& /*billing*/) { LogF("prepare"); }
void WriteFakeFiles(const Billing& /*billing*/) { LogF("files"); }

SharedExport FakeExport() {
  ExportPass pass;
  pass.openOp = "SQL_Open_CurFake";
  // The columns and the field list below must agree in number and order, since each value goes to
  // the field at the same position. Zk1Von, for example, is ninth and arrives as Dt2.
  pass.columns = [](const Dialect& d) {
    return "Zk1Pnr, Zk1Lna, Zk1Kst, Zk1Ktr, Zk1Stz, Zk1Zkt, Zk1Std, Zk1Tge, " +
           d.style("Zk1Von", 112) + ", " + d.style("Zk1Bdt", 112) + ", Zk1Upn";
  };
  pass.fields = {ExportField::Pnr, ExportField::Lna, ExportField::Kst, ExportField::Ktr,
                 ExportField::Stz, ExportField::Zkt, ExportField::Std, ExportField::Tge,
                 ExportField::Dt2, ExportField::Bdt, ExportField::Upn};
  // The text is appended to a condition the loop builds itself, so it begins with AND. Its one
  // question mark takes the value 2 from tailParams, which keeps out P4 with Zk1Rre 2.
  pass.tail = [](const Dialect&) { return std::string(" AND Zk1Rre < ? ORDER BY Zk1Pnr"); };
  pass.tailParams = {PShort(2)};
  // This must name the style used for the dates in the column list, because the loop needs to know
  // their layout to look up the mapping line valid on that day.
  pass.dateStyle = 112;
  // These flags are reset when a row has no mapping line. The factor is not among them and keeps
  // its last value, which the expected sums of U3 rely on.
  pass.clearFlags = kClearBau | kClearKst;
  pass.map = MapFake;
  pass.write = WriteFake;
  pass.writeFailMsg = "Zta333Sag Insert-/UpdateFehler, Sqlfhl: %d";
  SharedExport x;
  x.startLine = "\nFake-Lohnprogramm Akr: %s, Abrnr: %d gestartet";
  x.staging = {{"Zta333Sag", "DeleteFehler ZTA333SAG, Sqlfhl: %d"}};
  x.prepare = PrepareFake;
  x.passes = {pass};
  x.countLine = ExportCount::Read;
  x.writeFiles = WriteFakeFiles;
  x.endLine = "Fake-Lohnprogramm beendet";
  return x;
}

class SharedLoopTest : public ExportTest {
 protected:
  void SetUp() override {
    // The base set-up comes first because the inserts below need its installation. Of the seven
    // records four reach the mapping: P4 falls to the condition on Zk1Rre, and the two of P5
    // belong to another run number and another billing.
    ExportTest::SetUp();
    // Z1/100 withholds the cost centre on 2024.03.01; its newer line does
    // not yet apply. Z2/200 books amounts with factor 2. Z9/900 has no line.
    ASSERT_TRUE(inst_.Exec(
        "MANDANT1",
        "INSERT INTO Zta171Lu1 (Lu1Num, Lu1Stz, Lu1Ztk, Lu1Lna, Lu1Gvo, Lu1Kst, Lu1Bau, Lu1Mog) "
        "VALUES ('L1', 'LS', 'Z1', '100', '2024-01-01', 0, 0, 0), "
        "('L1', 'LS', 'Z1', '100', '2024-04-01', 1, 0, 0), "
        "('L1', 'LS', 'Z2', '200', '2024-01-01', 1, 1, 2);"
        "INSERT INTO Zta331Zk1 (Zk1Abr, Zk1Lfn, Zk1Stz, Zk1Bdt, Zk1Pnr, Zk1Zkt, Zk1Lna, Zk1Kst, "
        "Zk1Std, Zk1Von, Zk1Bis, Zk1Rre, Zk1Upn) VALUES "
        "(240, 0, 'LS', '2024-03-01', 'P1', 'Z1', '100', 'K1', 90, '2024-03-01', '2024-03-31', 0, 'U1'), "
        "(240, 0, 'LS', '2024-03-01', 'P2', 'Z2', '200', 'K2', 30, '2024-03-01', '2024-03-31', 0, 'U2'), "
        "(240, 0, 'LS', '2024-03-01', 'P3', 'Z9', '900', 'K3', 60, '2024-03-01', '2024-03-31', 1, 'U3'), "
        "(240, 0, 'LS', '2024-03-01', 'P4', 'Z1', '100', 'K4', 60, '2024-03-01', '2024-03-31', 2, 'U4'), "
        "(240, 1, 'LS', '2024-03-01', 'P5', 'Z1', '100', 'K5', 60, '2024-03-01', '2024-03-31', 0, 'U5'), "
        "(241, 0, 'LS', '2024-03-01', 'P5', 'Z1', '100', 'K5', 60, '2024-03-01', '2024-03-31', 0, 'U5'), "
        "(240, 0, 'LS', '2024-03-01', 'P6', 'Z1', 'TOOLONG', 'K6', 60, '2024-03-01', '2024-03-31', 0, 'U6')"));
  }
  std::string Staging() {
    return inst_.Query("MANDANT1", "SELECT SagMon, SagPnr, SagLna, SagStd, SagBtr, SagKst "
                                   "FROM Zta333Sag ORDER BY SagPnr");
  }
};

TEST_F(SharedLoopTest, SumsTheRunsRecordsAndEmptiesTheStagingOnlyWithAkrSsl1) {
  // U1: line withholds the cost centre. U2: amount 30 x 2. U3: no line, so
  // the amount flag is cleared but the factor 2 of the line before stays.
  const std::string once =
      "03|U1|100|1.5|0.0| \n03|U2|200|0.0|60.0|K2\n03|U3|900|2.0|0.0|K3\n";
  const std::string twice =
      "03|U1|100|3.0|0.0| \n03|U2|200|0.0|120.0|K2\n03|U3|900|4.0|0.0|K3\n";
  const std::vector<std::string> lines = {"",
                                          "Fake-Lohnprogramm Akr: 01, Abrnr: 240 gestartet",
                                          "prepare",
                                          "Fehler beim Lesen Zta171Lu1: 100",  // P3
                                          "Fehler beim Lesen Zta171Lu1: 100",  // P6
                                          "Pnr P6: Lohnart zu lang (TOOLONG)",
                                          "3 Datensätze aus Zta333Zk1 gelesen.",
                                          "files",
                                          "Fake-Lohnprogramm beendet"};
  struct Case { int16_t akrSsl; const std::string& staging; } cases[] = {
      {1, once}, {0, twice}, {1, once}};
  for (const Case& c : cases) {
    inst_.billing.akrSsl = c.akrSsl;
    RunSharedExport(inst_.billing, FakeExport());
    EXPECT_EQ(Staging(), c.staging) << "AkrSsl " << c.akrSsl;
    EXPECT_EQ(NewLogLines(), lines) << "AkrSsl " << c.akrSsl;
  }
}

// A pass whose order begins with the person and covers the record identity
// is read person by person in pages, in the order of one read; any other
// pass is read at once. 70 more persons make two pages.
std::vector<std::string> g_mapped;
int MapNote(const Billing& billing, ExportRow* row, const Lu1Attr& attr, int lookup) {
  g_mapped.push_back(row->pnr + "|" + row->kst);
  return MapFake(billing, row, attr, lookup);
}

TEST_F(SharedLoopTest, APassOrderedByPersonAndIdentityIsReadInPagesInTheSameOrder) {
  ASSERT_TRUE(inst_.Exec(
      "MANDANT1",
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 70) "
      "INSERT INTO Zta331Zk1 (Zk1Abr, Zk1Lfn, Zk1Stz, Zk1Bdt, Zk1Pnr, Zk1Zkt, Zk1Lna, Zk1Kst, "
      "Zk1Std, Zk1Von, Zk1Bis, Zk1Rre, Zk1Upn) SELECT 240, 0, 'LS', '2024-03-01', "
      "printf('Q%02d', 70 - i), 'Z2', '200', k, 30, '2024-03-01', '2024-03-31', 0, 'UQ' "
      "FROM n, (SELECT 'KB' AS k UNION ALL SELECT 'KA')"));
  // The identity without its period leaves ties: that pass is read at once.
  const std::string tails[2] = {
      " AND Zk1Rre < ? ORDER BY Zk1Pnr, Zk1Stz, Zk1Bdt, Zk1Zkt, Zk1Lna, Zk1Lgr, Zk1Kst, Zk1Ktr",
      " AND Zk1Rre < ? ORDER BY Zk1Pnr, Zk1Stz, Zk1Bdt, Zk1Zkt, Zk1Lna, Zk1Lgr, Zk1Kst, Zk1Ktr, "
      "Zk1Von, Zk1Bis"};
  std::vector<std::string> seen[2];
  long statements[2] = {0, 0};
  for (int paged = 0; paged < 2; paged++) {
    SharedExport x = FakeExport();
    x.passes[0].map = MapNote;
    const std::string tail = tails[paged];
    x.passes[0].tail = [tail](const Dialect&) { return tail; };
    g_mapped.clear();
    dbForgetCachedReads();
    long before = dbStatementCount();
    RunSharedExport(inst_.billing, x);
    statements[paged] = dbStatementCount() - before;
    seen[paged] = g_mapped;
  }
  ASSERT_EQ(seen[0].size(), 144u);
  EXPECT_EQ(seen[1], seen[0]);
  EXPECT_EQ(seen[0][4], "Q00|KA");
  EXPECT_EQ(seen[0][5], "Q00|KB");
  // Two pages: two key reads and two page reads instead of one read.
  EXPECT_EQ(statements[1] - statements[0], 3);
}

TEST_F(SharedLoopTest, CountsEveryRowReadWhenAsked) {
  SharedExport x = FakeExport();
  x.countLine = ExportCount::Passed;
  x.countAll = true;
  x.endLine = nullptr;
  RunSharedExport(inst_.billing, x);
  std::vector<std::string> lines = NewLogLines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "4 Datensätze aus Zta333Zk1 übergeben.");
  EXPECT_EQ(lines.back(), "files");
}

// A failed staging delete, lookup, cursor or write (a native code and an
// add that finds no row included) stops the run after its line; only a
// missing mapping line lets the row go on with cleared flags.
TEST_F(SharedLoopTest, EveryFailureOfTheSharedStepsStopsTheRunWithStatus60) {
  struct Case { const char* fault; const char* line; } cases[] = {
      {"SQL_Delete_Zta333Sag", "DeleteFehler ZTA333SAG, Sqlfhl: -1"},
      {"SQL_Open_CurLu1Attr", "Fehler beim Lesen Zta171Lu1: -1"},
      {"SQL_Fetch_CurLu1Attr:2", "Fehler beim Lesen Zta171Lu1: -1"},
      {"SQL_Open_CurFake", nullptr},
      // The pass names its fetch after its open: the open, then fetches.
      {"SQL_Open_CurFake:3", nullptr},
      {"SQL_Fake_Insert", "Zta333Sag Insert-/UpdateFehler, Sqlfhl: "},
      {"SQL_Fake_Insert:2:4711", "Zta333Sag Insert-/UpdateFehler, Sqlfhl: 4711"},
      {"SQL_Fake_Insert:1:2627", "Zta333Sag Insert-/UpdateFehler, Sqlfhl: 100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    ASSERT_TRUE(inst_.Exec("MANDANT1", "UPDATE O1001AbrKreis SET AkrAdt = 98"));
    NewLogLines();
    setenv("LUG_DB_FAIL", c.fault, 1);
    EXPECT_EXIT(RunSharedExport(inst_.billing, FakeExport()), ::testing::ExitedWithCode(1), "");
    unsetenv("LUG_DB_FAIL");
    std::vector<std::string> lines = NewLogLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.back(), "Abbruch wegen Fehler, Status: 60");
    if (c.line != nullptr) {
      EXPECT_EQ(lines[lines.size() - 2].rfind(c.line, 0), 0u) << lines[lines.size() - 2];
    }
    EXPECT_FALSE(HasLine(lines, "Fake-Lohnprogramm beendet"));
    EXPECT_EQ(inst_.Query("MANDANT1", "SELECT AkrAdt FROM O1001AbrKreis"), "60\n");
  }
  // The record whose line is gone (Z9) is the missing-line case.
  RunSharedExport(inst_.billing, FakeExport());
  std::vector<std::string> lines = NewLogLines();
  EXPECT_TRUE(HasLine(lines, "Fehler beim Lesen Zta171Lu1: 100"));
  EXPECT_EQ(lines.back(), "Fake-Lohnprogramm beendet");
}

}  // namespace
