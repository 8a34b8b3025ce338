// The Schleupen export: one Zta333Sli row per person and wage type with
// hours and days as digit strings and signs, exact sums when records are
// added, numbers wider than their digits written whole, texts that are no
// number and rows of another billing month stopping the run, the file
// LOXF-0001.csv, the fatal paths, and a run of the built program.
#include <gtest/gtest.h>

#include "export/export_common.h"
#include "export/export_fixture.h"
#include "tables/billing.h"

namespace {

const char* const kFile = "LOXF-0001.csv";

// These thirteen columns pair by position with the thirteen values Record puts in its brackets. A
// column added or moved here needs the same change there.
const char* const kZk1Columns =
    "INSERT INTO Zta331Zk1 (Zk1Abr, Zk1Lfn, Zk1Stz, Zk1Bdt, Zk1Pnr, Zk1Zkt, Zk1Lna, Zk1Kst, "
    "Zk1Std, Zk1Tge, Zk1Von, Zk1Bis, Zk1Upn) VALUES ";

// A transfer record of billing 240, run 0, in March 2024.
std::string Record(const std::string& pnr, const std::string& lna, const std::string& kst,
                   int minutes, int tenths) {
  // The strings are pasted between quotes without escaping, so an argument holding an apostrophe
  // breaks the statement. Minutes go to Zk1Std and tenths of a day to Zk1Tge: 10 there is one day
  // and ends up as 0100 in the file.
  return "(240, 0, 'LA', '2024-03-01', '" + pnr + "', 'Z1', '" + lna + "', '" + kst + "', " +
         std::to_string(minutes) + ", " + std::to_string(tenths) +
         ", '2024-03-01', '2024-03-31', 'U')";
}

// The exporter and the summary of what it cut, as the dispatch runs them.
void RunSchleupen(const Billing& billing) {
  ExportSchleupen(billing);
  LogHandOverSummary();
}

class SchleupenTest : public ExportFixture {
 protected:
  void SetUp() override { SetUpExport("L1", "SCHLP"); }

  bool Records(const std::vector<std::string>& records) {
    return ReplaceRecords(kZk1Columns, records);
  }
  std::string File() { return ExportFixture::File(kFile); }
  std::string Staged() {
    return inst_.Query("MANDANT1", "SELECT SliPnr, SliLna, SliKst, SliVzs, SliStd, SliVzt, SliTge "
                                   "FROM Zta333Sli ORDER BY SliPnr, SliLna");
  }
  // "LOAF;<pnr>;00;;<lna>;+;00000000;<kst>;;0;;;;<vzs>;<std>;<vzt>;<tge>;+;00000;;;;;;;;;"
  static std::string Line(const std::string& pnr, const std::string& lna, const std::string& kst,
                          const std::string& values) {
    return "LOAF;" + pnr + ";00;;" + lna + ";+;00000000;" + kst + ";;0;;;;" + values +
           ";+;00000;;;;;;;;;\r\n";
  }
};

TEST_F(SchleupenTest, WritesOneLinePerPersonAndWageTypeWithDigitStrings) {
  // 123/45 gets a second record of 30 minutes on another cost centre: the
  // first record's cost centre stays. A blank cost centre is cost centre 0.
  ASSERT_TRUE(Records({Record("123", "45", "7", 90, 10), Record("123", "45", "8", 30, 0),
                       Record("124", "45", "", 20, 0), Record("124", "46", "7", -90, -5)}));
  struct Case { int azr; const char* amt; } cases[] = {{0, ""}, {31, "032024"}};
  for (const Case& c : cases) {
    inst_.billing.akrSsl = 1;
    inst_.billing.akrAzr = static_cast<int16_t>(c.azr);
    HandOver(RunSchleupen);
    std::string amt = c.amt;
    EXPECT_EQ(File(),
              ".\r\n"
              "LOAF;00123;00;;045;+;00000000;00007;;0;" + amt + ";;;+;00200;+;0100;+;00000;;;;;;;;;\r\n"
              "LOAF;00124;00;;045;+;00000000;00000;;0;" + amt + ";;;+;00033;+;0000;+;00000;;;;;;;;;\r\n"
              "LOAF;00124;00;;046;+;00000000;00007;;0;" + amt + ";;;-;00150;-;0050;+;00000;;;;;;;;;\r\n")
        << c.azr;
  }
  // No end line; an empty staging table to clear is no delete failure. The
  // filled wage types and cost centres are listed after the export.
  std::vector<std::string> run = {"", "Schleupen Lohnprogramm Akr: 01, Abrnr: 240 gestartet",
                                  "Gekürzt Lohnart: \"45\" -> \"045\" (3 Sätze)",
                                  "Gekürzt Lohnart: \"46\" -> \"046\" (1 Sätze)",
                                  "Gekürzt Kostenstelle: \"\" -> \"00000\" (1 Sätze)",
                                  "Gekürzt Kostenstelle: \"7\" -> \"00007\" (2 Sätze)",
                                  "Gekürzt Kostenstelle: \"8\" -> \"00008\" (1 Sätze)"};
  std::vector<std::string> both = run;
  both.insert(both.end(), run.begin(), run.end());
  EXPECT_EQ(NewLogLines(), both);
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
    HandOver(RunSchleupen);
    EXPECT_EQ(Staged(), c.staged) << ::testing::PrintToString(c.minutes);
  }
}

TEST_F(SchleupenTest, WithAkrSsl0ASecondRunAddsToTheStagedRows) {
  ASSERT_TRUE(Records({Record("1", "1", "1", 20, 10)}));
  HandOver(RunSchleupen);
  inst_.billing.akrSsl = 0;
  HandOver(RunSchleupen);
  EXPECT_EQ(Staged(), "00001|001|00001|+|00066|+|0200\n");
  EXPECT_NE(File().find("\r\nLOAF;00001;00;;001;+;00000000;00001;;0;;;;+;00066;+;0200;"),
            std::string::npos);
}

TEST_F(SchleupenTest, NumbersWiderThanTheirDigitsAreWrittenWhole) {
  // The file separates its fields: nothing is refused or cut.
  struct Case {
    std::vector<std::string> records;
    const char* pnr; const char* lna; const char* kst; const char* values;
  } cases[] = {
      {{Record("123456", "1", "1", 60, 0)}, "123456", "001", "00001", "+|00100|+|0000"},
      {{Record("1", "1000", "1", 60, 0)}, "00001", "1000", "00001", "+|00100|+|0000"},
      {{Record("1", "1", "123456", 60, 0)}, "00001", "001", "123456", "+|00100|+|0000"},
      {{Record("1", "1", "1", 60000, 0)}, "00001", "001", "00001", "+|100000|+|0000"},
      {{Record("1", "1", "1", 0, -1000)}, "00001", "001", "00001", "+|00000|-|10000"},
      {{Record("1", "1", "1", 59999, 0), Record("1", "1", "2", 1, 0)},
       "00001", "001", "00001", "+|100000|+|0000"},
      // A sum beyond the 32 bits of a record's minutes: 66666666 hours, 40
      // minutes.
      {{Record("1", "1", "1", 2000000000, 0), Record("1", "1", "2", 2000000000, 0)},
       "00001", "001", "00001", "+|6666666666|+|0000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.records.back());
    ASSERT_TRUE(Records(c.records));
    HandOver(RunSchleupen);
    EXPECT_EQ(Staged(), std::string(c.pnr) + "|" + c.lna + "|" + c.kst + "|" + c.values + "\n");
    std::string values = c.values;
    for (char& ch : values) if (ch == '|') ch = ';';
    EXPECT_EQ(File(), ".\r\n" + Line(c.pnr, c.lna, c.kst, values));
  }
}

TEST_F(SchleupenTest, ATextThatIsNotItsNumberStopsTheRun) {
  // Each text would reach payroll as another number, and two texts of one
  // number would add into each other.
  struct Case { std::vector<std::string> records; const char* line; } cases[] = {
      {{Record("45A", "1", "1", 60, 0)},
       "Personalnummer: \"45A\" ist keine Zahl (45), Übergabe abgebrochen"},
      {{Record("ABC", "1", "1", 60, 0)},
       "Personalnummer: \"ABC\" ist keine Zahl (0), Übergabe abgebrochen"},
      {{Record("1", "A12", "1", 60, 0)},
       "Lohnart: \"A12\" ist keine Zahl (0), Übergabe abgebrochen"},
      {{Record("1", "1.5", "1", 60, 0)},
       "Lohnart: \"1.5\" ist keine Zahl (1), Übergabe abgebrochen"},
      {{Record("1", "1", "A12", 60, 0)},
       "Kostenstelle: \"A12\" ist keine Zahl (0), Übergabe abgebrochen"},
      {{Record("1", "1", "7 B", 60, 0)},
       "Kostenstelle: \"7 B\" ist keine Zahl (7), Übergabe abgebrochen"},
      {{Record("0123", "1", "1", 60, 0), Record("123", "1", "1", 60, 0)},
       "Personalnummer: \"0123\" und \"123\" werden beide zu \"00123\", Übergabe abgebrochen"},
      {{Record("1", "045", "1", 60, 0), Record("1", "45", "1", 60, 0)},
       "Lohnart: \"045\" und \"45\" werden beide zu \"045\", Übergabe abgebrochen"},
      {{Record("1", "1", "07", 60, 0), Record("2", "1", "7", 60, 0)},
       "Kostenstelle: \"07\" und \"7\" werden beide zu \"00007\", Übergabe abgebrochen"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.records.back());
    ASSERT_TRUE(Records(c.records));
    EXPECT_EQ(BeforeLast(ExpectStop(RunSchleupen)), c.line);
    EXPECT_FALSE(FileThere(kFile));
  }
}

TEST_F(SchleupenTest, RowsOfAnotherBillingMonthAreNeverAddedTo) {
  // March is staged (its month in SliTxt); a second run with AkrSsl 0 adds
  // to it only when it bills March too. A record of another person or wage
  // type meets no staged row and is staged beside it.
  struct Case { const char* von; int azr; const char* stop; } cases[] = {
      {"2024.03.01", 0, nullptr},
      {"2024.03.16", 0, nullptr},
      {"2024.03.01", 31, nullptr},
      {"2024.04.01", 0, "bereitgestellt für: 032024, Abrechnungsmonat: 042024"},
      {"2025.03.01", 31, "bereitgestellt für: 032024, Abrechnungsmonat: 032025"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.von);
    ASSERT_TRUE(Records({Record("1", "1", "1", 20, 10), Record("2", "1", "1", 60, 0)}));
    inst_.billing.akrSsl = 1;
    inst_.billing.von = "2024.03.01";
    inst_.billing.akrAzr = static_cast<int16_t>(c.azr);
    HandOver(RunSchleupen);
    ASSERT_TRUE(Records({Record("1", "1", "1", 20, 10), Record("3", "1", "1", 60, 0)}));
    inst_.billing.akrSsl = 0;
    inst_.billing.von = c.von;
    const std::string before = inst_.Query("MANDANT1", "SELECT * FROM Zta333Sli ORDER BY SliPnr");
    if (c.stop != nullptr) {
      EXPECT_EQ(BeforeLast(ExpectStop(RunSchleupen)),
                std::string("Zta333Sli-MonatFehler, Pnr: 1, Lna: 1, ") + c.stop);
      EXPECT_EQ(inst_.Query("MANDANT1", "SELECT * FROM Zta333Sli ORDER BY SliPnr"), before);
      continue;
    }
    HandOver(RunSchleupen);
    EXPECT_EQ(inst_.Query("MANDANT1", "SELECT SliPnr, SliStd, SliTge, SliTxt FROM Zta333Sli "
                                      "ORDER BY SliPnr"),
              "00001|00066|0200|032024\n00002|00100|0000|032024\n00003|00100|0000|032024\n");
  }
  // A row staged without its month (by an earlier version) is not known to
  // be this month's.
  inst_.billing.von = "2024.03.01";
  ASSERT_TRUE(inst_.Exec("MANDANT1", "UPDATE Zta333Sli SET SliTxt = ' '"));
  EXPECT_EQ(BeforeLast(ExpectStop(RunSchleupen)),
            "Zta333Sli-MonatFehler, Pnr: 1, Lna: 1, bereitgestellt für: , Abrechnungsmonat: 032024");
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
    EXPECT_EQ(BeforeLast(ExpectStop(RunSchleupen, "LUG_DB_FAIL", c.fault)), c.line);
  }
  EXPECT_EQ(ExpectStop(RunSchleupen, "LUG_FILE_FAIL", "open"),
            (std::vector<std::string>{"", "Schleupen Lohnprogramm Akr: 01, Abrnr: 240 gestartet",
                                      "Exportdatei LOXF-0001 kann nicht geoeffnet werden !",
                                      "Abbruch wegen Fehler, Status: 60"}));
  EXPECT_FALSE(FileThere(kFile));
}

// The built program on a Schleupen interface: May's overtime of 1:20 hours
// and two days of leave (a line that transfers days only), with the month
// in the file (AkrAzr 31).
class SchleupenRunTest : public ProgramFixture {};

TEST_F(SchleupenRunTest, AFinalBillingWritesTheFileAndRemovesTheOldCopy) {
  // A fatal failure inside SetUpProgram would only leave that function; the wrapper ends the test
  // too.
  ASSERT_NO_FATAL_FAILURE(SetUpProgram(R"(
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
  )", "2024-04-01", "2024-06-30"));
  std::string oldDir = OldTransferDir(inst_);
  // The copy has to be in the old folder before the run, or its absence afterwards would prove
  // nothing.
  ASSERT_TRUE(PutFile(oldDir + "/" + kFile, ""));
  // Exit code 1 together with status 98 is the outcome expected of a run that has written its
  // file, so 1 is no error here.
  EXPECT_EQ(Run("240").exitCode, 1);
  EXPECT_EQ(Status(), "98\n");
  EXPECT_FALSE(FileExists(oldDir + "/" + kFile));
  // 80 minutes are 1.33 hours. The two leave days give 0200 in the days field and leave the hours
  // at zero despite their 960 minutes.
  EXPECT_EQ(File(kFile),
            ".\r\n"
            "LOAF;01001;00;;120;+;00000000;00100;;0;052024;;;+;00133;+;0000;+;00000;;;;;;;;;\r\n"
            "LOAF;01001;00;;200;+;00000000;00100;;0;052024;;;+;00000;+;0200;+;00000;;;;;;;;;\r\n");
}

}  // namespace
