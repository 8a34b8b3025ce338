// The billing run sequence end to end: the built program runs in a
// temporary installation against SQLite files; plus the TOPAS date rule.
#include "run/run_sequence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tables/billing.h"
#include "support/test_install.h"

namespace {

// Index of the first line equal to text at or after from; -1 when none.
long LineIndex(const std::vector<std::string>& lines, const std::string& text, long from = 0) {
  // A from of -1, left by an earlier failed lookup, turns into the largest size_t, so the loop
  // ends at once and the miss passes on through a chain of lookups.
  for (size_t i = static_cast<size_t>(from); i < lines.size(); i++)
    if (lines[i] == text) return static_cast<long>(i);
  return -1;
}

// Circle 01 on a DATEV interface with periods January to June 2024, one
// record type, a monthly and a daily mapping line, and the calendar.
const char* const kClient = R"(
  INSERT INTO O1001AbrKreis (AkrNum, AkrLug, AkrRrm, AkrSsl) VALUES ('01', 'DV1', 0, 0);
  INSERT INTO Zta171Lug (LugLug, LugLgp, LugFir, LugAkr) VALUES ('DV1', 'DATEV', '4711', '12');
  INSERT INTO Zta330Abr (AbrAkr, AbrNum, AbrVon, AbrBis) VALUES
    ('01', 236, '2024-01-01', '2024-01-31'), ('01', 237, '2024-02-01', '2024-02-29'),
    ('01', 238, '2024-03-01', '2024-03-31'), ('01', 239, '2024-04-01', '2024-04-30'),
    ('01', 240, '2024-05-01', '2024-05-31'), ('01', 241, '2024-06-01', '2024-06-30');
  INSERT INTO Zta170Lg1 (Lg1Num, Lg1Stz) VALUES ('DATEV', 'LA');
  INSERT INTO Zta171Lu1 (Lu1Num, Lu1Stz, Lu1Ztk, Lu1Lna, Lu1Lgr, Lu1Gvo, Lu1Sts, Lu1Ztr, Lu1Rre) VALUES
    ('DV1', 'LA', 'UE25', '1200', 'ZUS', '2020-01-01', 1, 0, 1),
    ('DV1', 'LA', 'URL', '2000', '', '2020-01-01', 3, 1, 1);
  INSERT INTO Zta310Bsv (BsvPnr, BsvAkr, BsvGvo) VALUES ('1001', '01', '2020-01-01');
  INSERT INTO Zta331Zkb (ZkbPnr, ZkbZtr, ZkbDtm, ZkbKst, ZkbKtr, ZkbKrt, ZkbZkt, ZkbStd) VALUES
    ('1001', 3, '2024-05-01', 'K1', 'T1', 'L', 'UE25', 90),
    ('1001', 1, '2024-05-06', 'K1', 'T1', 'L', 'URL', 480),
    ('1001', 1, '2024-05-07', 'K1', 'T1', 'L', 'URL', 480);
)";

// Gives each test its own installation filled with kClient, so no test sees the rows, log lines or
// run status of another. Tests drive the program through Run and judge it by exit code, console
// text, log, tables and export files.
class RunSequenceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The installation has to exist before the client rows and the calendar can go in. An ASSERT
    // that fails here ends SetUp and gtest skips the test body, so no test runs on half-filled
    // data.
    ASSERT_TRUE(inst_.Create());
    ASSERT_TRUE(inst_.Exec("MANDANT1", kClient));
    // The calendar reaches a month beyond the billing periods on both sides, from December 2023 to
    // July 2024.
    ASSERT_TRUE(inst_.FillCalendar("2023-12-01", "2024-07-31"));
    std::error_code ec;
    // This is the folder where the first test looks for README.TXT; the data file goes to another
    // one, "Lohn und Gehalt". The error code overload keeps a failure from throwing, so it would
    // show up later as a missing README.
    std::filesystem::create_directories(inst_.root + "/Transfer/Lohn- und Gehaltsübergabe", ec);
  }
  // Data source, schema and circle are fixed; tests vary the billing number and the interim flag
  // ("1" interim, "0" final). env adds environment settings for this one run.
  ProgramResult Run(const std::string& abr, const std::string& interim,
                    const std::vector<std::string>& env = {}) {
    return inst_.Run({"lugtest", "MANDANT1", "01", abr, interim}, env);
  }
  // Returns the run status stored on the circle's row. Query ends each row with a newline and
  // separates columns with "|", hence expected values such as "98\n".
  std::string Status() {
    return inst_.Query("MANDANT1", "SELECT AkrAdt FROM O1001AbrKreis WHERE AkrNum = '01'");
  }
  TestInstall inst_;
};

TEST_F(RunSequenceTest, TypicalFinalBillingRunsToTheEnd) {
  ProgramResult r = Run("240", "0");
  // Exit code 1 and status 98 do not prove success by themselves: an aborted run can leave the
  // same pair. The console text and the order of the log lines below tell the two apart.
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.console, "\nLohn und Gehaltuebergabe fuer Akr: 01 und Abrnr: 240 ist beendet\n");
  EXPECT_EQ(Status(), "98\n");
  std::vector<std::string> lines = inst_.LogLines();
  // Each search starts at the previous hit, so the four lines must appear in this order. If one is
  // missing, its -1 carries on to the later ones and the comparison below fails.
  long final = LineIndex(lines, "-- ENDABRECHNUNG !!!! --");
  long calc = LineIndex(lines, "AbrNum: 240, Von: 2024.05.01  bis: 2024.05.31", final);
  long datev = LineIndex(lines, "Datev Lohnprogramm Akr: 01, Abrnr: 240 gestartet", calc);
  long datevEnd = LineIndex(lines, "Datev Lohnprogramm beendet", datev);
  EXPECT_TRUE(final > 0 && calc > final && datev > calc && datevEnd > datev)
      << final << " " << calc << " " << datev << " " << datevEnd;
  ASSERT_FALSE(lines.empty());
  // rfind with position 0 is a prefix test; what follows "am " changes from run to run and is left
  // open.
  EXPECT_EQ(lines.back().rfind("LuG-Uebergabe Akr: 01, Abrnr: 240 am ", 0), 0u);
  // Monthly value and one run of two leave days, booked on the period start.
  EXPECT_EQ(inst_.Query("MANDANT1",
                        "SELECT Zk1Lfn, Zk1Zkt, Zk1Bdt, Zk1Std, Zk1Von, Zk1Bis, Zk1Sta FROM Zta331Zk1 "
                        "ORDER BY Zk1Zkt"),
            "0|UE25|2024-05-01|90|2024-05-01|2024-05-31|1\n"
            "0|URL|2024-05-06|960|2024-05-06|2024-05-07|2\n");
  // The monthly record carries its hours in field 7 (origin 1), the run of
  // days in field 5 with its group code of five blanks.
  std::string csv = ReadFile(inst_.root + "/Transfer/Lohn und Gehalt/Export/MANDANT1/datev.csv");
  // The header joins LugFir 4711, LugAkr 12 and the month of period 240; with its line end it is
  // 17 characters long.
  EXPECT_EQ(csv.substr(0, 17), "4711;12;05/2024\r\n");
  // The leading line break ties the match to the start of a record. Stored minutes come out as
  // hours with a decimal comma: 90 becomes 1,50, and the two leave days of 480 add up to 960, or
  // 16,00.
  EXPECT_NE(csv.find("\r\n1001;1;;1200;;;1,50;;;K1;T1\r\n"), std::string::npos) << csv;
  EXPECT_NE(csv.find("\r\n1001;6;     ;2000;16,00;;;;;K1;T1\r\n"), std::string::npos) << csv;
  // The two searches leave the order of the records open; the total size then rules out any
  // additional record.
  EXPECT_EQ(csv.size(), std::string("4711;12;05/2024\r\n1001;1;;1200;;;1,50;;;K1;T1\r\n"
                                     "1001;6;     ;2000;16,00;;;;;K1;T1\r\n").size())
      << csv;
  // \xDC is the capital U umlaut in Windows-1252. The literal is split after it because the
  // following b is a hex digit and would otherwise be read as part of the escape.
  EXPECT_EQ(ReadFile(inst_.root + "/Transfer/Lohn- und Gehaltsübergabe/README.TXT"),
            "\r\nDie aktuelle LuG-\xDC" "bergabedateien finden Sie im Ordner : \r\n\r\n"
            "     \"..\\Transfer\\Lohn und Gehalt\" \r\n \r\n"
            "und dort in dem Ihrem Schema (Firma) zugeordneten Unterverzeichnis !!!");
}

TEST_F(RunSequenceTest, SecondRunOfTheSameBillingReplacesItsRows) {
  ASSERT_EQ(Run("240", "0").exitCode, 1);
  ASSERT_EQ(Run("240", "0").exitCode, 1);
  // 90 monthly plus 960 leave minutes make 1050 in two rows. Had the second run added to the
  // first, the result would be 4|2100.
  EXPECT_EQ(inst_.Query("MANDANT1", "SELECT COUNT(*), SUM(Zk1Std) FROM Zta331Zk1"), "2|1050\n");
}

TEST_F(RunSequenceTest, InterimRunsAreNumberedAndRefusedAfterTheFinalBilling) {
  ProgramResult r = Run("240", "1");
  EXPECT_EQ(r.exitCode, 1);
  // An interim run transfers only the daily (period) lines.
  EXPECT_EQ(inst_.Query("MANDANT1", "SELECT Zk1Lfn, Zk1Zkt FROM Zta331Zk1"), "1|URL\n");
  EXPECT_TRUE(HasLine(inst_.LogLines(), "-- ZWISCHENABRECHNUNG !!!! --"));
  // 7 is a marker that no run in these tests stores, so finding it again later shows that a
  // refused run leaves the status alone.
  ASSERT_TRUE(inst_.Exec("MANDANT1", "UPDATE O1001AbrKreis SET AkrAdt = 7"));
  // Run number 0 stands for the final billing, so renumbering the interim row makes the table look
  // as if that billing had already run.
  ASSERT_TRUE(inst_.Exec("MANDANT1", "UPDATE Zta331Zk1 SET Zk1Lfn = 0"));
  // The log grows across runs; the mark limits the check to lines written by the next one.
  size_t mark = inst_.LogLines().size();
  r = Run("240", "1");
  // A refusal ends with exit code 0 and an unchanged status, unlike an abort, which ends with 1
  // and stores its status.
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.console, "");
  std::vector<std::string> lines = inst_.LogLinesAfter(mark);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "Zwischenabrechnung nicht möglich, da Endabrechnung bereits gelaufen !!");
  EXPECT_EQ(Status(), "7\n");
  // With 0 gone from the table the first refusal no longer applies, and the stored number 999
  // triggers the limit on interim runs instead.
  ASSERT_TRUE(inst_.Exec("MANDANT1", "UPDATE Zta331Zk1 SET Zk1Lfn = 999"));
  mark = inst_.LogLines().size();
  r = Run("240", "1");
  EXPECT_EQ(r.exitCode, 0);
  lines = inst_.LogLinesAfter(mark);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "max. Anzahl Zwischenabrechnungen überschritten!!");
  EXPECT_EQ(Status(), "7\n");
}

TEST_F(RunSequenceTest, MissingInterfaceOrPeriodAbortsWithStatus98) {
  size_t mark = inst_.LogLines().size();
  // The client has periods 236 to 241, so reading 299 finds no row; 100 is the SQL code for no
  // data.
  ProgramResult r = Run("299", "0");
  EXPECT_EQ(r.exitCode, 1);
  std::vector<std::string> lines = inst_.LogLinesAfter(mark);
  // The size has to be asserted first, as size() - 2 would wrap round on a shorter log.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "Fehler Lesen Zta330Abr (1): 100");
  EXPECT_EQ(lines.back(), "Abbruch wegen Fehler, Status: 98");
  EXPECT_EQ(Status(), "98\n");
  // Clearing AkrAdt along with the interface makes sure that the 98 checked at the end comes from
  // the second run.
  ASSERT_TRUE(inst_.Exec("MANDANT1", "UPDATE O1001AbrKreis SET AkrLug = 'NONE', AkrAdt = 0"));
  mark = inst_.LogLines().size();
  r = Run("240", "0");
  EXPECT_EQ(r.exitCode, 1);
  lines = inst_.LogLinesAfter(mark);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[lines.size() - 3], "Zta171Lug-Lesenfehler: 100");
  EXPECT_EQ(lines[lines.size() - 2], "Schnittstelle für diesen AbrKreis nicht gefunden!");
  EXPECT_EQ(lines.back(), "Abbruch wegen Fehler, Status: 98");
  EXPECT_EQ(Status(), "98\n");
}

TEST_F(RunSequenceTest, DatabaseFailureAbortsWithStatus60) {
  // LUG_DB_FAIL names the one statement that is to fail. The status update is a different
  // statement, so 60 still reaches the circle's row.
  ProgramResult r = Run("240", "0", {"LUG_DB_FAIL=SQL_DeleteZk1"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.console, "");
  std::vector<std::string> lines = inst_.LogLines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "Fehler beim Loeschen der 331Zk1 -1, Abr: 240");
  EXPECT_EQ(lines.back(), "Abbruch wegen Fehler, Status: 60");
  EXPECT_EQ(Status(), "60\n");
}

TEST_F(RunSequenceTest, FollowUpMonthsAreTheNthEarlierPeriods) {
  // Follow-up values 1 and 3 (five earlier periods exist), and 9 (too few).
  ASSERT_TRUE(inst_.Exec("MANDANT1", R"(
    INSERT INTO Zta171Lu1 (Lu1Num, Lu1Stz, Lu1Ztk, Lu1Lna, Lu1Gvo, Lu1Flg, Lu1Sts) VALUES
      ('DV1', 'LA', 'SO', '1310', '2020-01-01', 1, 1), ('DV1', 'LA', 'SO3', '1330', '2020-01-01', 3, 1),
      ('DV1', 'LA', 'SO9', '1390', '2020-01-01', 9, 1);
    INSERT INTO Zta331Zkb (ZkbPnr, ZkbZtr, ZkbDtm, ZkbKst, ZkbKtr, ZkbKrt, ZkbZkt, ZkbStd) VALUES
      ('1001', 3, '2024-04-01', 'K1', 'T1', 'L', 'SO', 60), ('1001', 3, '2024-02-01', 'K1', 'T1', 'L', 'SO3', 30),
      ('1001', 3, '2024-04-01', 'K1', 'T1', 'L', 'SO3', 45);
  )"));
  ASSERT_EQ(Run("240", "0").exitCode, 1);
  std::vector<std::string> lines = inst_.LogLines();
  long first = LineIndex(lines, ">>>>>Folgemonatsberechnung gestartet");
  // Lu1Flg counts periods back from the billed one: 240 - 1 = 239 for SO and 240 - 3 = 237 for
  // SO3. If the start line is missing, first is -1 and both comparisons fail.
  EXPECT_GT(LineIndex(lines, "AbrNum: 239, Von: 2024.04.01  bis: 2024.04.30", first), first);
  EXPECT_GT(LineIndex(lines, "AbrNum: 237, Von: 2024.02.01  bis: 2024.02.29", first), first);
  // No account looks four periods back, and the value 9, which has no matching period, must not
  // fall back on the oldest one. The query below also shows that SO3 takes its 30 minutes from
  // February and leaves its 45 from April out.
  EXPECT_EQ(LineIndex(lines, "AbrNum: 236, Von: 2024.01.01  bis: 2024.01.31"), -1);
  // Rows of the follow-up months belong to billing 240 with its booking date.
  EXPECT_EQ(inst_.Query("MANDANT1",
                        "SELECT Zk1Abr, Zk1Zkt, Zk1Bdt, Zk1Std, Zk1Von FROM Zta331Zk1 "
                        "WHERE Zk1Zkt LIKE 'SO%' ORDER BY Zk1Zkt"),
            "240|SO|2024-05-01|60|2024-04-01\n240|SO3|2024-05-01|30|2024-02-01\n");
  // The current period's dates are read again for what follows.
  EXPECT_NE(LineIndex(lines, "Datev Lohnprogramm Akr: 01, Abrnr: 240 gestartet"), -1);
}

TEST_F(RunSequenceTest, FinalBillingAfterInterimRunsTransfersOnlyTheChanges) {
  ASSERT_EQ(Run("240", "1").exitCode, 1);
  // One more leave day becomes known; the final billing adds the monthly
  // value and, for the period line, only its change against run 1.
  ASSERT_TRUE(inst_.Exec("MANDANT1",
                         "INSERT INTO Zta331Zkb (ZkbPnr, ZkbZtr, ZkbDtm, ZkbKst, ZkbKtr, ZkbKrt, ZkbZkt, "
                         "ZkbStd) VALUES ('1001', 1, '2024-05-08', 'K1', 'T1', 'L', 'URL', 480)"));
  ASSERT_EQ(Run("240", "0").exitCode, 1);
  // The changed period line is written as a reversal and a new value: -960 cancels run 1 and 1440
  // covers all three days, a net 480 for the added day. Both carry Zk1Rre 2, while the unchanged
  // row of run 1 keeps 1.
  EXPECT_EQ(inst_.Query("MANDANT1",
                        "SELECT Zk1Lfn, Zk1Zkt, Zk1Von, Zk1Bis, Zk1Std, Zk1Rre FROM Zta331Zk1 "
                        "ORDER BY Zk1Lfn, Zk1Zkt, Zk1Bis"),
            "0|UE25|2024-05-01|2024-05-31|90|1\n"
            "0|URL|2024-05-06|2024-05-07|-960|2\n"
            "0|URL|2024-05-06|2024-05-08|1440|2\n"
            "1|URL|2024-05-06|2024-05-07|960|1\n");
  EXPECT_TRUE(HasLine(inst_.LogLines(), "Zwischenabrechnung : Differenzen ermitteln:"));
  EXPECT_EQ(inst_.Query("MANDANT1", "SELECT COUNT(*) FROM Zta331Zk3"), "0\n");
}

TEST_F(RunSequenceTest, FollowUpMonthsAfterInterimRunsAreTransferredDirectly) {
  // A daily account transferred one period late: no interim run computed
  // it, so the final billing writes it as an ordinary transfer record.
  ASSERT_TRUE(inst_.Exec("MANDANT1", R"(
    INSERT INTO Zta171Lu1 (Lu1Num, Lu1Stz, Lu1Ztk, Lu1Lna, Lu1Gvo, Lu1Flg, Lu1Sts, Lu1Ztr, Lu1Rre)
      VALUES ('DV1', 'LA', 'KRK', '2100', '2020-01-01', 1, 3, 1, 1);
    INSERT INTO Zta331Zkb (ZkbPnr, ZkbZtr, ZkbDtm, ZkbKst, ZkbKtr, ZkbKrt, ZkbZkt, ZkbStd)
      VALUES ('1001', 1, '2024-04-15', 'K1', 'T1', 'L', 'KRK', 480);
  )"));
  ASSERT_EQ(Run("240", "1").exitCode, 1);
  ASSERT_EQ(Run("240", "0").exitCode, 1);
  // The query does not filter by run number, so the single row with 0 also proves that the interim
  // run wrote nothing for KRK. The value stays dated 15 April but is booked on the same day of the
  // billed month, 15 May.
  EXPECT_EQ(inst_.Query("MANDANT1",
                        "SELECT Zk1Lfn, Zk1Bdt, Zk1Von, Zk1Bis, Zk1Std, Zk1Rre FROM Zta331Zk1 "
                        "WHERE Zk1Zkt = 'KRK'"),
            "0|2024-05-15|2024-04-15|2024-04-15|480|1\n");
  EXPECT_EQ(inst_.Query("MANDANT1", "SELECT COUNT(*) FROM Zta331Zk3"), "0\n");
}

// The reference date is the day before the stamp, except on the first of a month, which stays as
// it is: 2 January gives 1 January, and 1 June stays 1 June. The time of day plays no part.
TEST(TopasRuleTest, ReferenceDate) {
  struct Case { const char* stamp; const char* ref; } cases[] = {
      {"15.05.2024 10:00:00", "2024.05.14"}, {"01.06.2024 08:00:00", "2024.06.01"},
      {"31.05.2024 23:59:59", "2024.05.30"}, {"02.01.2025 00:00:01", "2025.01.01"},
  };
  for (const Case& c : cases) EXPECT_EQ(TopasReferenceDate(c.stamp), c.ref) << c.stamp;
}

// A reference date from von up to the day before bis makes it interim run 2 and cuts bis to that
// date; one after bis makes it the final billing, number 0, with bis kept. The stamp of 1 May
// counts as inside because the first of a month is not moved back to 30 April.
TEST(TopasRuleTest, InsideThePeriodAnInterimRun2AfterItTheFinalBilling) {
  // Before the period, and on its last day (the reference date is then no
  // earlier than bis, and not later either), the run stays as it is.
  struct Case {
    const char* stamp; const char* von; const char* bisIn; int16_t lfn; bool interim; const char* bis;
  } cases[] = {
      {"15.05.2024 10:00:00", "2024.05.01", "2024.05.31", 2, true, "2024.05.14"},
      {"31.05.2024 10:00:00", "2024.05.01", "2024.05.31", 2, true, "2024.05.30"},
      {"01.06.2024 10:00:00", "2024.05.01", "2024.05.31", 0, false, "2024.05.31"},
      {"01.05.2024 10:00:00", "2024.05.01", "2024.05.31", 2, true, "2024.05.01"},
      {"10.04.2024 10:00:00", "2024.05.01", "2024.05.31", 5, true, "2024.05.31"},
      {"15.05.2024 10:00:00", "2024.05.01", "2024.05.14", 5, true, "2024.05.14"},
  };
  for (const Case& c : cases) {
    Billing billing;
    billing.timestamp = c.stamp;
    billing.von = c.von;
    billing.bis = c.bisIn;
    // 5 is neither of the numbers the rule assigns, 2 and 0, so a run left as it is can be told
    // from one that was set.
    billing.lfn = 5;
    billing.interim = true;
    ApplyTopasRule(&billing);
    EXPECT_EQ(billing.lfn, c.lfn) << c.stamp;
    EXPECT_EQ(billing.bis, c.bis) << c.stamp;
    EXPECT_EQ(billing.interim, c.interim) << c.stamp;
  }
}

}  // namespace
