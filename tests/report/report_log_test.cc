// The run's messages for the report: which lines are errors, refusals and
// warnings, how they are grouped, and how a run's part of the log is found
// in the log and its generations.
#include "report/report_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/run_log.h"
#include "base/text_encoding.h"

namespace {

// Feeds log lines, as literals or as small log files, to the functions that turn a run's part of
// the log into report data. Lines are classified by severity, then grouped by text; a section
// search picks the lines of one run, by its start stamp while it is running or by billing number
// and time once it is stored. OutcomeScanner takes lines one at a time and gathers how the run
// ended and what it left out. Log text is Windows-1252, so literals with umlauts pass through
// ToCp1252 first.
TEST(ReportLogTest, LinesAreClassifiedByWhatTheySay) {
  // The number is the LogSeverity value: 0 error, 1 refusal, 2 warning. The word "Status" alone
  // does not decide: "Insert Zta331Zk2-Status: 19" is an error, while "PersNr-Lesen Status: 100"
  // is no message at all.
  const struct { const char* line; int severity; } cases[] = {  // -1: none
      {"     SQL_Zta331Zk1Insert1, ERROR: 547, constraint", 0},
      {"Abbruch wegen Fehler, Status: 60", 0},
      {"Fehler beim Lesen Zta171Lu1: 100", 0},
      {"Zta171Lug-Lesenfehler: -1", 0},
      {"DeleteFehler ZTA333Ld1, Sqlfhl: -1", 0},
      {"Datevdatei kann nicht geoeffnet werden !", 0},
      {"Insert Zta331Zk2-Status: 19, Pnrnr: 1001", 0},
      {"  Schreiben ZK1 INSERT-Satz(RR1), Status : 2627", 0},
      {"PersNr zu lang : 1234567", 1},
      {"Pnr 1001: Zeitwert zu groß (1000,00)", 1},
      {"Satzart nicht unterstützt: XY", 1},
      {"   ->Pnr 1001 : Überlauf Stundenwert !!!", 1},
      {"Zwischenabrechnung nicht möglich, da Endabrechnung bereits gelaufen !!", 1},
      {"Warnung Mehrfache Zuordnung: Zkt: UE25 -> Lna: 1200", 2},
      {"Schluessel der Konfigurationsdatei fehlt (Umgebungsvariable LUG_INI_KEY nicht gesetzt)", 2},
      {"Exportprogramm fuer LODAS ist in dieser Version nicht enthalten", 2},
      {"Keine Satzarten gefunden !", 2},
      {"Standortnummer kann nicht ermittelt werden! Error: 100", 2},
      {"Keine Stammkostenstelle für PNR 1001", 2},
      {"PersNr-Lesen Status: 100", -1},
      {"Rueckrechnungs-Lesenstatus: 100", -1},
      {"Pnr: 1001", -1},
      {"  - keine Daten ermittelt", -1},
      {"Differenzsatz schreiben(1), Pnr: 1001", -1},
      {"3 Datensätze aus Zta333Zk1 gelesen.", -1},
      // Bookings no line takes have a report section of their own.
      {"Nicht übertragen: Konto GLZ, 2 Buchungen, 2 Personen, 2.75 Std. (keine Zuordnungszeile "
       "der Schnittstelle DV1)", -1},
      {"Nicht übertragen: Konto SPT, 1 Buchung, 1 Person, 1.00 Std. (Zuordnungszeile der "
       "Schnittstelle DV1 nur für Satzart LB, die nicht unter den Satzarten von DATEV ist)", -1},
      {"Nicht übertragen: Konto NZL, 2 Buchungen, 1 Person, 2.00 Std. (Zuordnungszeile der "
       "Schnittstelle DV1 liest Monatswerte, gebucht sind Tageswerte)", -1},
      {"Nicht übertragen: Konto NEU, 1 Buchung, 1 Person, 0.50 Std. (Zuordnungszeile der "
       "Schnittstelle DV1 gilt nicht für den ganzen Zeitraum)", -1},
      {"Gebucht im Zeitraum: 3 Personen, 12 Buchungen, 42.50 Std.; davon nicht übertragen: 6 "
       "Buchungen, 6.25 Std.", -1},
  };
  for (const auto& c : cases) {
    LogSeverity s = LogSeverity::Warning;
    // The log holds Windows-1252; the test texts are UTF-8.
    bool classified = ClassifyLogLine(ToCp1252(c.line), &s);
    EXPECT_EQ(classified ? static_cast<int>(s) : -1, c.severity) << c.line;
  }
}

TEST(ReportLogTest, MessagesAreGroupedByTextWithTheirStatementAndOrderedBySeverity) {
  // Nine lines make four groups: the SQL error and the warning for 1001 occur twice, the refusal
  // and the warning for 1002 once, and "Pnr: 1002" is no message. The sqlStmt lines become details
  // instead of groups.
  std::vector<std::string> lines = {
      "Warnung Tageszeitkonto_Status: 100, Pnr: 1001",
      "     SQL_Open_CurFoo, ERROR: 1, no such table",
      "     sqlStmt : SELECT a FROM b",
      "Pnr: 1002",
      "Warnung Tageszeitkonto_Status: 100, Pnr: 1001",
      "     SQL_Open_CurFoo, ERROR: 1, no such table",
      "     sqlStmt : SELECT a FROM b WHERE c",
      ToCp1252("PersNr zu lang : 1234567"),
      "Warnung Tageszeitkonto_Status: 100, Pnr: 1002",
  };
  std::vector<LogMessageGroup> g = GroupLogMessages(lines);
  ASSERT_EQ(g.size(), 4u);
  EXPECT_EQ(g[0].severity, LogSeverity::Error);
  EXPECT_EQ(g[0].text, "SQL_Open_CurFoo, ERROR: 1, no such table");
  EXPECT_EQ(g[0].count, 2);
  // The two occurrences carry different statements; the group keeps the first.
  EXPECT_EQ(g[0].detail, "SELECT a FROM b");
  EXPECT_EQ(g[1].severity, LogSeverity::Refusal);
  EXPECT_EQ(g[1].text, "PersNr zu lang : 1234567");
  EXPECT_EQ(g[2].text, "Warnung Tageszeitkonto_Status: 100, Pnr: 1001");
  EXPECT_EQ(g[2].count, 2);
  // The person number is part of the text, so the same warning for another person is a group of
  // its own.
  EXPECT_EQ(g[3].text, "Warnung Tageszeitkonto_Status: 100, Pnr: 1002");
  EXPECT_EQ(g[3].count, 1);
}

TEST(ReportLogTest, TimesOfBothFormsSortAlike) {
  // Both accepted forms give year, month, day and time as 14 digits, so comparing the strings
  // compares the times. The other cases, such as a day without its leading zero or a time without
  // seconds, give an empty string.
  const struct { const char* in; const char* out; } cases[] = {
      {"05.06.2024 07:08:09", "20240605070809"}, {"2024-06-05 07:08:09", "20240605070809"},
      {"5.6.2024 07:08:09", ""},                 {"", ""},
      {"2024.06.05 07:08:09", ""},               {"05.06.2024 07:08", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(SortableTime(c.in), c.out) << c.in;
}

// log_ is the current log; older generations get their names from LogGeneration. The process id in
// the directory name keeps test processes running at the same time apart.
class RunSectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = "/tmp/lug-report-log-" + std::to_string(getpid());
    std::string cmd = "mkdir -p " + dir_;
    ASSERT_EQ(system(cmd.c_str()), 0);
    log_ = dir_ + "/log#lug.txt";
  }
  void TearDown() override {
    std::string cmd = "rm -rf " + dir_;
    if (system(cmd.c_str()) != 0) {
    }
  }
  // Each call replaces the file, so several runs for one file have to be joined before writing.
  // Binary mode leaves the CR LF ends as given. A failed ASSERT here leaves only this helper, not
  // the calling test.
  void Write(const std::string& path, const std::vector<std::string>& lines) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    for (const std::string& l : lines) fprintf(f, "%s\r\n", l.c_str());
    fclose(f);
  }
  // The lines of one run of billing abr of circle 01 started at start.
  static std::vector<std::string> Run(const std::string& start, int abr, const std::string& end,
                                      const std::string& body) {
    // The start line names circle and schema but no billing number; that stands only in the end
    // line. A run with an empty end therefore looks like one that is still going or was aborted,
    // and abr has no effect on it.
    std::vector<std::string> l = {"", "", "Protokollierung gestartet, V5.70",
                                  "LuG-Uebergabe Akr:01, Schema:MANDANT1 am " + start + " gestartet",
                                  body};
    if (!end.empty())
      l.push_back("LuG-Uebergabe Akr: 01, Abrnr: " + std::to_string(abr) + " am " + end + " beendet");
    return l;
  }
  static std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }
  std::string dir_, log_;
};

TEST_F(RunSectionTest, TheRunningRunIsFoundByItsRunKey) {
  // Both runs share circle and billing, so only the start stamp tells them apart; the second has
  // no end line.
  Write(log_, Join(Run("01.06.2024 10:00:00", 240, "01.06.2024 10:05:00", "first"),
                   Run("02.06.2024 10:00:00", 240, "", "second")));
  RunLogSection s;
  ASSERT_TRUE(FindRunSection(log_, "01", "MANDANT1", "02.06.2024 10:00:00", &s));
  EXPECT_EQ(s.file, log_);
  EXPECT_EQ(s.started, "02.06.2024 10:00:00");
  // Start block, start line and body: the two empty lines before the block are not part of the
  // section.
  ASSERT_EQ(s.lines.size(), 3u);
  EXPECT_EQ(s.lines[0], "Protokollierung gestartet, V5.70");
  EXPECT_EQ(s.lines[2], "second");
  EXPECT_FALSE(FindRunSection(log_, "02", "MANDANT1", "02.06.2024 10:00:00", &s));
  EXPECT_FALSE(FindRunSection(log_, "01", "MANDANT1", "03.06.2024 10:00:00", &s));
}

TEST_F(RunSectionTest, OnlyItsMessagesAreKeptOfARunAsLongAsItsBilling) {
  // A statement line belongs to the error right before it, not to one
  // that other lines follow; the kept lines group as all lines do.
  std::vector<std::string> body = {"Pnr: 1001", "     SQL_A, ERROR: 1, x", "     sqlStmt : SELECT 1",
                                   "Pnr: 1002", "Pnr: 1003", "     SQL_B, ERROR: 2, y",
                                   "Pnr: 1004", "     sqlStmt : SELECT 2",
                                   "Warnung Mehrfache Zuordnung: Zkt: Z1 -> Lna: W1"};
  std::vector<std::string> run = Run("02.06.2024 10:00:00", 240, "", "Pnr: 1000");
  run.insert(run.end(), body.begin(), body.end());
  Write(log_, Join(Run("01.06.2024 10:00:00", 240, "01.06.2024 10:05:00", "first"), run));
  RunLogSection all, messages;
  ASSERT_TRUE(FindRunSection(log_, "01", "MANDANT1", "02.06.2024 10:00:00", &all));
  // The last argument keeps just the lines that grouping needs; lineCount still counts the whole
  // section.
  ASSERT_TRUE(FindRunSection(log_, "01", "MANDANT1", "02.06.2024 10:00:00", &messages, true));
  EXPECT_EQ(all.lineCount, all.lines.size());
  EXPECT_EQ(messages.lineCount, all.lineCount);
  EXPECT_LT(messages.lines.size(), all.lines.size());
  std::vector<LogMessageGroup> a = GroupLogMessages(all.lines), m = GroupLogMessages(messages.lines);
  ASSERT_EQ(m.size(), a.size());
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(a[0].detail, "SELECT 1");
  // "SELECT 2" comes after "Pnr: 1004" and so belongs to no error. The reduced section has to
  // preserve that break, or its SQL_B group would gain a detail that the full one lacks.
  EXPECT_EQ(a[1].detail, "");
  for (size_t i = 0; i < a.size(); i++) {
    EXPECT_EQ(m[i].text, a[i].text);
    EXPECT_EQ(m[i].detail, a[i].detail);
    EXPECT_EQ(m[i].count, a[i].count);
  }
}

TEST_F(RunSectionTest, AStoredRunIsFoundInTheGenerationWhoseSpanHoldsItsRecords) {
  // Higher generations are older. Generation 2 is not written, so the search must get past the gap
  // to reach 3.
  Write(LogGeneration(log_, 3), Run("01.05.2024 09:00:00", 239, "01.05.2024 09:10:00", "april"));
  // An aborted run of the same billing has no end line and never matches.
  Write(LogGeneration(log_, 1),
        Join(Join(Run("01.06.2024 08:00:00", 240, "", "aborted"),
                  Run("01.06.2024 10:00:00", 240, "01.06.2024 10:05:00", "may")),
             Run("01.06.2024 11:00:00", 241, "01.06.2024 11:05:00", "june")));
  Write(log_, Run("02.06.2024 10:00:00", 240, "02.06.2024 10:01:00", "again"));
  // The schema's next run after each: in the same file, in a newer
  // generation, or none.
  const struct { int abr; const char* within; const char* body; const char* file; const char* next; } cases[] = {
      {240, "2024-06-01 10:02:00", "may", "_1", "01.06.2024 11:00:00"},
      {240, "2024-06-01 10:05:00", "may", "_1", "01.06.2024 11:00:00"},
      {240, "2024-06-02 10:00:30", "again", "", ""},
      {239, "2024-05-01 09:00:00", "april", "_3", "01.06.2024 08:00:00"},
      {241, "2024-06-01 11:01:00", "june", "_1", "02.06.2024 10:00:00"},
      {240, "2024-06-01 08:01:00", nullptr, nullptr, nullptr},
      {240, "2024-06-01 11:01:00", nullptr, nullptr, nullptr},
      {240, "", nullptr, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    RunLogSection s;
    // A match needs the billing number in the end line and a time between start and end, both
    // included: 10:05:00 still matches the run that ended then, and 09:00:00 the one that began
    // then. 08:01:00 lies in the aborted run and 11:01:00 in the run of billing 241, so neither
    // finds a run for 240.
    bool found = FindStoredRunSection(log_, "01", "MANDANT1", c.abr, c.within, &s);
    EXPECT_EQ(found, c.body != nullptr) << c.abr << " " << c.within;
    if (!found || c.body == nullptr) continue;
    ASSERT_EQ(s.lines.size(), 4u) << c.within;
    EXPECT_EQ(s.lines[2], c.body) << c.within;
    EXPECT_EQ(s.lines.back().rfind("LuG-Uebergabe Akr: 01, Abrnr: ", 0), 0u);
    // The character after the underscore is the generation number, so "_1" gives 1; an empty text
    // means the current log.
    EXPECT_EQ(s.file, *c.file ? LogGeneration(log_, c.file[1] - '0') : log_) << c.within;
    // The next run may be an aborted one: after billing 239 it is the start at 08:00:00, found
    // across the gap in generation 1.
    EXPECT_EQ(s.nextStarted, c.next) << c.within;
  }
}

}  // namespace

namespace {

// What the report reads from a run's lines: how it ended, the line that
// stopped it, what was left out and what was cut.
TEST(ReportLogTest, TheOutcomeIsReadFromTheRunsLines) {
  struct Case {
    std::vector<std::string> lines;
    bool ended, aborted;
    // The number after "Status:" in the abort line; 0 when the run ended normally.
    int status;
    // The line that explains the abort: in the third case the empty line and the sqlStmt line
    // before the abort are skipped and the SQL error is given.
    const char* stopLine;
  } cases[] = {
      {{"LuG-Uebergabe Akr: 01, Abrnr: 240 am 01.06.2024 10:00:00 beendet"}, true, false, 0, ""},
      {{"Pnr 1001: Satz passt nicht in die Datei (Lohnart 1200, Std. 1.50)",
        "Abbruch wegen Fehler, Status: 60"},
       false, true, 60, "Pnr 1001: Satz passt nicht in die Datei (Lohnart 1200, Std. 1.50)"},
      {{"SQL_X, ERROR: 1, kaputt", "     sqlStmt : SELECT 1", "", "Abbruch wegen Fehler, Status: 98"},
       false, true, 98, "SQL_X, ERROR: 1, kaputt"},
  };
  for (const Case& c : cases) {
    OutcomeScanner scan;
    for (const std::string& l : c.lines) scan.Add(ToCp1252(l));
    EXPECT_EQ(scan.outcome().ended, c.ended) << c.lines[0];
    EXPECT_EQ(scan.outcome().aborted, c.aborted) << c.lines[0];
    EXPECT_EQ(scan.outcome().status, c.status) << c.lines[0];
    EXPECT_EQ(scan.outcome().stopLine, c.stopLine) << c.lines[0];
  }
  OutcomeScanner scan;
  // Log hours are written with a decimal point, unlike the report's; the label between the count
  // and the comma becomes what.
  scan.Add(ToCp1252("Nicht übergeben (Regel des Lohnprogramms): 3 Differenzsätze, 4.50 Std."));
  scan.Add(ToCp1252("Gekürzt Kostenstelle: \"K12345\" -> \"K123\" (7 Sätze)"));
  ASSERT_EQ(scan.outcome().leftOut.size(), 1u);
  EXPECT_EQ(scan.outcome().leftOut[0].what, "Differenzsätze");
  EXPECT_EQ(scan.outcome().leftOut[0].records, 3);
  EXPECT_DOUBLE_EQ(scan.outcome().leftOut[0].hours, 4.5);
  ASSERT_EQ(scan.outcome().cuts.size(), 1u);
  EXPECT_EQ(scan.outcome().cuts[0].field, "Kostenstelle");
  EXPECT_EQ(scan.outcome().cuts[0].from, "K12345");
  EXPECT_EQ(scan.outcome().cuts[0].to, "K123");
  EXPECT_EQ(scan.outcome().cuts[0].records, 7);
  // The lines that stop a run are errors.
  for (const char* stop : {"Pnr 1001: Satz passt nicht in die Datei (Lohnart 1200, Std. 1.50)",
                           "Pnr 1001: Lohnart zu lang (12345)",
                           "Pnr 1, Lohnart 2: Std. 999 passt nicht in das Feld, Übergabe abgebrochen"}) {
    // Starting as Warning means that a call that left s unset would fail the check for Error.
    LogSeverity s = LogSeverity::Warning;
    EXPECT_TRUE(ClassifyLogLine(ToCp1252(stop), &s)) << stop;
    EXPECT_EQ(s, LogSeverity::Error) << stop;
  }
}

}  // namespace

namespace {

// The accounts a run logged as not transferred and its booked totals; a
// line of another shape is not taken for one.
TEST(ReportLogTest, TheUnmappedAccountsAndTheBookedTotalsAreReadFromTheRunsLines) {
  const struct {
    const char* line;
    bool taken;
    const char* zkt;
    int bookings, persons;
    double hours;
    // Runs from the parenthesis after the hours to the closing one at the end, so "(x)" inside
    // stays whole.
    const char* reason;
  } cases[] = {
      {"Nicht übertragen: Konto GLZ, 2 Buchungen, 3 Personen, 2.75 Std. (keine Zuordnungszeile "
       "der Schnittstelle DV1)",
       true, "GLZ", 2, 3, 2.75, "keine Zuordnungszeile der Schnittstelle DV1"},
      {"Nicht übertragen: Konto A B, 1 Buchung, 1 Person, -0.50 Std. (Zuordnungszeile (x) gilt "
       "nicht)",
       true, "A B", 1, 1, -0.5, "Zuordnungszeile (x) gilt nicht"},
      {"Nicht übertragen: Konto GLZ, 2 Buchungen, 2.75 Std. (ohne Personen)", false, "", 0, 0, 0, ""},
      {"Nicht übertragen: Konto GLZ, zwei Buchungen, 1 Person, 2.75 Std. (x)", false, "", 0, 0, 0, ""},
      {"Nicht übertragen: Konto GLZ, 2 Buchungen, 1 Person, 2.75 Std.", false, "", 0, 0, 0, ""},
  };
  for (const auto& c : cases) {
    OutcomeScanner scan;
    scan.Add(ToCp1252(c.line));
    const std::vector<UnmappedLine>& u = scan.outcome().unmapped;
    // The refused lines lack the persons, have a word for a number or lack the reason; none of
    // them leaves even a partial entry.
    ASSERT_EQ(u.size(), c.taken ? 1u : 0u) << c.line;
    if (!c.taken) continue;
    EXPECT_EQ(u[0].zkt, c.zkt) << c.line;
    EXPECT_EQ(u[0].bookings, c.bookings) << c.line;
    EXPECT_EQ(u[0].persons, c.persons) << c.line;
    EXPECT_DOUBLE_EQ(u[0].hours, c.hours) << c.line;
    EXPECT_EQ(u[0].reason, c.reason) << c.line;
  }

  OutcomeScanner scan;
  // known tells a log without a totals line from one whose totals are zero.
  EXPECT_FALSE(scan.outcome().booked.known);
  scan.Add(ToCp1252("Gebucht im Zeitraum: 1 Person, 12 Buchungen, 42.50 Std.; davon nicht "
                    "übertragen: 0 Buchungen, 0.00 Std."));
  const BookedTotals& b = scan.outcome().booked;
  ASSERT_TRUE(b.known);
  EXPECT_EQ(b.persons, 1);
  EXPECT_EQ(b.bookings, 12);
  EXPECT_DOUBLE_EQ(b.hours, 42.5);
  EXPECT_EQ(b.missedBookings, 0);
  EXPECT_DOUBLE_EQ(b.missedHours, 0);
  // Without the part about what was not transferred the line is not taken, although its first
  // three numbers are readable.
  OutcomeScanner cut;
  cut.Add(ToCp1252("Gebucht im Zeitraum: 1 Person, 12 Buchungen, 42.50 Std."));
  EXPECT_FALSE(cut.outcome().booked.known);
}

}  // namespace
