// The transfer report end to end: the report every completed run leaves,
// its numbers against the stored rows, the differences of retro and
// interim runs, the run's messages, the handed-over files, what a failing
// report changes (nothing), and lug-report for stored billings.
#include "report/transfer_report.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "db/db.h"
#include "report/report_html.h"
#include "report/report_fixture.h"
#include "support/test_install.h"

namespace {

namespace fs = std::filesystem;
using report_fixture::Hours;
using report_fixture::Reports;

const char* const kConsole240 = "\nLohn und Gehaltuebergabe fuer Akr: 01 und Abrnr: 240 ist beendet\n";

// Output of a shell command.
std::string Shell(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// The run timestamp of the last start line of the circle in the log.
std::string LastStart(const std::vector<std::string>& lines) {
  const std::string prefix = "LuG-Uebergabe Akr:01, Schema:MANDANT1 am ";
  std::string stamp;
  for (const std::string& l : lines)
    if (l.compare(0, prefix.size(), prefix) == 0) stamp = l.substr(prefix.size(), 19);
  return stamp;
}

// The end time of billing abr's end line in the log.
std::string EndOf(const std::vector<std::string>& lines, int abr) {
  const std::string prefix = "LuG-Uebergabe Akr: 01, Abrnr: " + std::to_string(abr) + " am ";
  std::string stamp;
  for (const std::string& l : lines)
    if (l.compare(0, prefix.size(), prefix) == 0) stamp = l.substr(prefix.size(), 19);
  return stamp;
}

// The value of one summary item of a page ("<dt>label</dt><dd>value</dd>").
std::string SummaryItem(const std::string& html, const std::string& label) {
  std::string key = "<dt>" + label + "</dt><dd>";
  size_t at = html.find(key);
  if (at == std::string::npos) return "(missing " + label + ")";
  at += key.size();
  return html.substr(at, html.find("</dd>", at) - at);
}

class TransferReportTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(report_fixture::Create(&inst_)); }
  ProgramResult Run(const std::string& abr, const std::vector<std::string>& env = {}) {
    return inst_.Run({"lugtest", "MANDANT1", "01", abr, "0"}, env);
  }
  std::string Report(int abr, int lfn, size_t index = 0) {
    std::vector<std::string> names = Reports(inst_, abr, lfn);
    if (index >= names.size()) return std::string();
    return ReadFile(report_fixture::ReportDir(inst_) + "/" + names[index]);
  }
  // The second page beside report `index` of billing abr and run lfn.
  std::string Details(int abr, int lfn, size_t index = 0) {
    std::vector<std::string> names = Reports(inst_, abr, lfn);
    if (index >= names.size()) return std::string();
    return ReadFile(report_fixture::ReportDir(inst_) + "/" + report_fixture::DetailsName(names[index]));
  }
  std::string Status() { return inst_.Query("MANDANT1", "SELECT AkrAdt FROM O1001AbrKreis"); }
  TestInstall inst_;
};

TEST_F(TransferReportTest, AFinalBillingLeavesOneReportWithTheNumbersOfItsRows) {
  ProgramResult r = Run("240");
  ASSERT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.console, kConsole240);
  std::vector<std::string> names = Reports(inst_, 240, 0);
  ASSERT_EQ(names.size(), 1u);
  // Named by circle, billing, run and the run's timestamp.
  std::string stamp = LastStart(inst_.LogLines());
  ASSERT_EQ(stamp.size(), 19u);
  EXPECT_EQ(names[0], "Uebergabe_01_240_0_" + stamp.substr(6, 4) + stamp.substr(3, 2) +
                          stamp.substr(0, 2) + "_" + stamp.substr(11, 2) + stamp.substr(14, 2) +
                          stamp.substr(17, 2) + ".html");
  std::string html = Report(240, 0);

  report_fixture::Totals t = report_fixture::RunTotals(&inst_, 240, 0);
  ASSERT_EQ(t.records, 5);
  EXPECT_EQ(SummaryItem(html, "Personen"), "3 berechnet, " + std::to_string(t.persons) +
                                               " mit Transfersätzen");
  EXPECT_EQ(SummaryItem(html, "Transfersätze"), std::to_string(t.records) + ", davon 0 Differenzsätze");
  EXPECT_EQ(SummaryItem(html, "Stunden"), Hours(t.minutes));
  EXPECT_EQ(SummaryItem(html, "Meldungen"), "0 Fehler, 0 abgewiesen, 0 Warnungen");
  EXPECT_NE(html.find("<tr><th>Beginn</th><td>" + stamp + "</td></tr>"), std::string::npos);
  EXPECT_NE(html.find("<tr><th>Laufstatus</th><td>98 (abgeschlossen)</td></tr>"), std::string::npos);

  // One row per wage type with the stored records, persons and hours.
  std::string perType = inst_.Query(
      "MANDANT1", "SELECT Zk1Lna, COUNT(*), COUNT(DISTINCT Zk1Pnr), SUM(Zk1Std) FROM Zta331Zk1 "
                  "WHERE Zk1Abr = 240 AND Zk1Lfn = 0 GROUP BY Zk1Lna ORDER BY Zk1Lna");
  int types = 0;
  for (size_t pos = 0; pos < perType.size(); types++) {
    size_t end = perType.find('\n', pos);
    char lna[32];
    long records = 0, persons = 0, minutes = 0;
    ASSERT_EQ(sscanf(perType.substr(pos, end - pos).c_str(), "%31[^|]|%ld|%ld|%ld", lna, &records,
                     &persons, &minutes),
              4);
    std::string row = "<tr><td>" + std::string(lna) + "</td><td class=\"n\">" +
                      std::to_string(records) + "</td><td class=\"n\">" + std::to_string(persons) +
                      "</td><td class=\"n\">" + Hours(minutes) + "</td>";
    EXPECT_NE(html.find(row), std::string::npos) << row;
    pos = end + 1;
  }
  EXPECT_EQ(types, 2);
  // The cost centre from the database is text, not markup (on the second page).
  std::string details = Details(240, 0);
  EXPECT_NE(details.find("<td>&lt;b&gt;K&amp;2&lt;/b&gt;</td>"), std::string::npos);
  EXPECT_EQ(details.find("<b>K"), std::string::npos);
  EXPECT_EQ(html.find("<b>K"), std::string::npos);
  EXPECT_NE(html.find("Alles Berechnete wurde übergeben."), std::string::npos);

  // The export file with its size, lines and digest.
  std::string csvPath = inst_.root + "/Transfer/Lohn und Gehalt/Export/MANDANT1/datev.csv";
  std::string csv = ReadFile(csvPath);
  ASSERT_FALSE(csv.empty());
  std::string sha = Shell("sha256sum '" + csvPath + "'").substr(0, 64);
  long lines = static_cast<long>(std::count(csv.begin(), csv.end(), '\n'));
  EXPECT_NE(html.find("<tr><td>datev.csv</td><td class=\"n\">" + std::to_string(csv.size()) +
                      "</td><td class=\"n\">" + std::to_string(lines) + "</td>"),
            std::string::npos);
  EXPECT_NE(html.find("<td class=\"mono\">" + sha + "</td>"), std::string::npos) << sha;
  EXPECT_NE(html.find("Keine Fehler, Abweisungen oder Warnungen."), std::string::npos);
}

TEST_F(TransferReportTest, EveryRunWritesAReportOfItsOwnAndNoneIsReplaced) {
  ASSERT_EQ(Run("240").exitCode, 1);
  std::string first = Report(240, 0);
  ASSERT_FALSE(first.empty());
  ASSERT_EQ(Run("240").exitCode, 1);
  ASSERT_EQ(Run("240").exitCode, 1);
  std::vector<std::string> names = Reports(inst_, 240, 0);
  EXPECT_EQ(names.size(), 3u);
  EXPECT_EQ(Report(240, 0, 0), first);
  // Nothing but the reports, their second pages, their runs' log files and
  // summaries is left in the folder.
  std::vector<std::string> expected, found;
  for (const std::string& name : names)
    for (const char* ext : {".html", "_Personen.html", ".log", ".json"})
      expected.push_back(report_fixture::BesideName(name, ext));
  std::error_code ec;
  for (fs::directory_iterator it(report_fixture::ReportDir(inst_), ec), end; !ec && it != end;
       it.increment(ec))
    found.push_back(it->path().filename().string());
  std::sort(expected.begin(), expected.end());
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, expected);
}

TEST_F(TransferReportTest, ARetroDifferenceShowsTheValueBeforeTheNewValueAndTheDifference) {
  ASSERT_EQ(Run("240").exitCode, 1);
  ASSERT_TRUE(inst_.Exec("MANDANT1", report_fixture::kLaterJune));
  ASSERT_EQ(Run("241").exitCode, 1);
  std::string html = Report(241, 0);
  EXPECT_NE(html.find("<h3>Rückrechnung der Abrechnung 240 (01.05.2024 – 31.05.2024)</h3>"),
            std::string::npos);
  // 1001's overtime: 1:30 transferred with May, 2:30 now; per wage type
  // on the report, per person on its second page.
  EXPECT_NE(html.find("<tr><td>1200<td>1<td>1,50<td>2,50<td>1,00"), std::string::npos);
  std::string details = Details(241, 0);
  EXPECT_NE(details.find("<tr><td>1001</td><td>1200</td><td class=\"n\">1,50</td><td class=\"n\">"
                      "2,50</td><td class=\"n\">1,00</td>"),
            std::string::npos)
      << html;
  EXPECT_EQ(SummaryItem(html, "Transfersätze"), "2, davon 1 Differenzsatz");
}

// A run whose report fails: the reason is logged right after the run's end
// line, and status, exit code and console are those of any completed run.
// errorLines: the failed statement's lines between the end line and the
// reason.
void ExpectFailedReport(TestInstall* inst, const std::vector<std::string>& env,
                                           const char* reason, size_t errorLines = 0) {
  ProgramResult r = inst->Run({"lugtest", "MANDANT1", "01", "240", "0"}, env);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.console, kConsole240);
  EXPECT_EQ(inst->Query("MANDANT1", "SELECT AkrAdt FROM O1001AbrKreis"), "98\n");
  EXPECT_TRUE(Reports(*inst, 240, 0).empty());
  std::vector<std::string> lines = inst->LogLines();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines.back().rfind(reason, 0), 0u) << lines.back();
  EXPECT_EQ(lines[lines.size() - 2 - errorLines].rfind("LuG-Uebergabe Akr: 01, Abrnr: 240 am ", 0),
            0u);
}

TEST_F(TransferReportTest, AReportFolderThatCannotBeMadeChangesNothingElse) {
  std::error_code ec;
  fs::create_directories(inst_.root + "/Transfer/Lohn und Gehalt", ec);
  FILE* f = fopen((inst_.root + "/Transfer/Lohn und Gehalt/Protokoll").c_str(), "w");
  ASSERT_NE(f, nullptr);
  fclose(f);
  ExpectFailedReport(&inst_, {}, "Übergabebericht kann nicht geschrieben werden: ");
}

TEST_F(TransferReportTest, AFailedReportReadIsLoggedAndChangesNothingElse) {
  ExpectFailedReport(&inst_, {"LUG_DB_FAIL=SQL_GetReportTotals"},
                                        "Übergabebericht kann nicht erstellt werden (Lesefehler -1)", 2);
  std::vector<std::string> lines = inst_.LogLines();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[lines.size() - 3].rfind("     SQL_GetReportTotals, ERROR: ", 0), 0u);
  EXPECT_EQ(lines[lines.size() - 2].rfind("     sqlStmt : SELECT COUNT(DISTINCT Zk1Pnr) FROM", 0),
            0u);
}

TEST_F(TransferReportTest, TheMessagesOfTheRunItselfAreGroupedAndCounted) {
  // A second line for the same account and wage type is warned about for
  // every person; a missing key once.
  ASSERT_TRUE(inst_.Exec("MANDANT1",
                         "INSERT INTO Zta171Lu1 (Lu1Num, Lu1Stz, Lu1Ztk, Lu1Lna, Lu1Lgr, Lu1Gvo, "
                         "Lu1Sts, Lu1Rre) VALUES ('DV1', 'LA', 'UE25', '1200', 'ZUS', '2019-01-01', 1, 1)"));
  ASSERT_EQ(Run("240", {"LUG_INI_KEY="}).exitCode, 1);
  const std::string warning = "Warnung Mehrfache Zuordnung: Zkt: UE25 -> Lna: 1200";
  size_t n = CountLines(inst_.LogLines(), warning);
  ASSERT_GT(n, 1u);
  std::string html = Report(240, 0);
  EXPECT_NE(html.find("<tr><td class=\"n\">" + std::to_string(n) +
                      "</td><td>Warnung Mehrfache Zuordnung: Zkt: UE25 -&gt; Lna: 1200</td></tr>"),
            std::string::npos)
      << html;
  EXPECT_NE(html.find("<tr><td class=\"n\">1</td><td>Schluessel der Konfigurationsdatei fehlt"),
            std::string::npos);
  EXPECT_EQ(SummaryItem(html, "Meldungen"),
            "0 Fehler, 0 abgewiesen, " + std::to_string(n + 1) + " Warnungen");

  // The next run's report holds only what that run logged.
  ASSERT_TRUE(inst_.Exec("MANDANT1", "DELETE FROM Zta171Lu1 WHERE Lu1Gvo = '2019-01-01'"));
  ASSERT_EQ(Run("240").exitCode, 1);
  EXPECT_EQ(SummaryItem(Report(240, 0, 1), "Meldungen"), "0 Fehler, 0 abgewiesen, 0 Warnungen");
}

TEST_F(TransferReportTest, LugReportWritesTheReportOfAStoredBillingAgain) {
  ASSERT_EQ(Run("240").exitCode, 1);
  std::string own = Report(240, 0);
  ASSERT_TRUE(inst_.Exec("MANDANT1", report_fixture::kLaterJune));
  ASSERT_EQ(Run("241").exitCode, 1);
  std::string logBefore = inst_.LogBytes();
  std::string statusBefore = Status();

  std::string errors;
  ProgramResult r = inst_.RunProgram(LUG_REPORT_PROGRAM, {"lugtest", "mandant1", "01", "240"}, {},
                                     &errors);
  EXPECT_EQ(r.exitCode, 0) << errors;
  std::vector<std::string> names = Reports(inst_, 240, 0);
  ASSERT_EQ(names.size(), 2u);
  std::string again;
  for (const std::string& name : names) {
    std::string html = ReadFile(report_fixture::ReportDir(inst_) + "/" + name);
    if (html != own) again = html;
  }
  ASSERT_FALSE(again.empty());
  EXPECT_NE(r.console.find("Übergabebericht: ../Transfer/Lohn und Gehalt/Protokoll/MANDANT1/Uebergabe_01_240_0_"),
            std::string::npos)
      << r.console;
  EXPECT_NE(r.console.find("\n  Stunden: " + SummaryItem(own, "Stunden") + "\n"), std::string::npos)
      << r.console;
  for (const char* item : {"Lauf", "Personen", "Transfersätze", "Stunden", "Tage"})
    EXPECT_EQ(SummaryItem(again, item), SummaryItem(own, item)) << item;
  // The run's time span comes from its part of the log.
  std::vector<std::string> lines = inst_.LogLines();
  EXPECT_NE(again.find("<tr><th>Ende</th><td>" + EndOf(lines, 240) + "</td></tr>"), std::string::npos);
  EXPECT_NE(again.find("nachträglich mit lug-report"), std::string::npos);
  // lug-report leaves the log and the database as they were.
  EXPECT_EQ(inst_.LogBytes(), logBefore);
  EXPECT_EQ(Status(), statusBefore);

  // The latest billing's file is still the one its run wrote.
  r = inst_.RunProgram(LUG_REPORT_PROGRAM, {"lugtest", "MANDANT1", "01", "241", "0"});
  EXPECT_EQ(r.exitCode, 0);
  std::string csvPath = inst_.root + "/Transfer/Lohn und Gehalt/Export/MANDANT1/datev.csv";
  std::string sha = Shell("sha256sum '" + csvPath + "'").substr(0, 64);
  std::vector<std::string> june = Reports(inst_, 241, 0);
  ASSERT_EQ(june.size(), 2u);
  for (const std::string& name : june)
    EXPECT_NE(ReadFile(report_fixture::ReportDir(inst_) + "/" + name).find(sha), std::string::npos)
        << name;

  // A file replaced after the run is no file of the run any more.
  struct timespec later[2] = {{time(nullptr) + 3600, 0}, {time(nullptr) + 3600, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, csvPath.c_str(), later, 0), 0);
  r = inst_.RunProgram(LUG_REPORT_PROGRAM, {"lugtest", "MANDANT1", "01", "240"});
  EXPECT_EQ(r.exitCode, 0);
  names = Reports(inst_, 240, 0);
  ASSERT_EQ(names.size(), 3u);
  bool replaced = false;
  for (const std::string& name : names)
    replaced = replaced || ReadFile(report_fixture::ReportDir(inst_) + "/" + name)
                               .find("Keine Exportdatei dieses Laufs liegt mehr unverändert im Ordner.") !=
                               std::string::npos;
  EXPECT_TRUE(replaced);
}

TEST_F(TransferReportTest, LugReportRefusesWhatIsNotThere) {
  ASSERT_EQ(Run("240").exitCode, 1);
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* error;  // part of standard error
  } cases[] = {
      {{"lugtest", "MANDANT1", "01", "250"}, 1, "Abrechnung 250 des Abrechnungskreises 01 nicht gefunden"},
      {{"lugtest", "MANDANT1", "01", "241"}, 1, "Keine gespeicherte Übergabe für Abrechnung 241, Lauf 0"},
      {{"lugtest", "MANDANT1", "01", "240", "3"}, 1, "Keine gespeicherte Übergabe für Abrechnung 240, Lauf 3"},
      {{"lugtest", "MANDANT1", "01"}, 2, "usage: lug-report"},
      {{"lugtest", "MAN-DANT1", "01", "240"}, 2, "usage: lug-report"},
      {{"lugtest", "MANDANT1", "01", "240", "1000"}, 2, "usage: lug-report"},
      {{"lugtest", "MANDANT1", "01", "24x"}, 2, "usage: lug-report"},
  };
  for (const Case& c : cases) {
    std::string errors;
    ProgramResult r = inst_.RunProgram(LUG_REPORT_PROGRAM, c.args, {}, &errors);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args.back();
    EXPECT_NE(errors.find(c.error), std::string::npos) << c.args.back() << ": " << errors;
    EXPECT_EQ(r.console, "") << c.args.back();
  }
  EXPECT_EQ(Reports(inst_, 240, 0).size(), 1u);
  EXPECT_TRUE(Reports(inst_, 241, 0).empty());
}

// Differences read from rows written directly: interim runs 1 to 3 and the
// final run of billing 242, retro corrections of May (240) in 241 and 242,
// and a correction of a later billing that must not count as "before".
class ReportDiffTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(report_fixture::Create(&inst_));
    ASSERT_TRUE(inst_.Exec("MANDANT1", R"(
      INSERT INTO Zta330Abr (AbrAkr, AbrNum, AbrVon, AbrBis) VALUES ('01', 242, '2024-07-01', '2024-07-31');
      INSERT INTO Zta331Zk1 (Zk1Abr, Zk1Lfn, Zk1Stz, Zk1Bdt, Zk1Pnr, Zk1Zkt, Zk1Lna, Zk1Lgr, Zk1Kst,
                             Zk1Ktr, Zk1Std, Zk1Tge, Zk1Von, Zk1Bis, Zk1Rre, Zk1Rrn, Zk1Dat) VALUES
        (242, 1, 'LA', '2024-07-01', 'P1', 'URL', '2000', '     ', 'K1', 'T1', 600, 10, '2024-07-01', '2024-07-31', 1, 0, '2024-07-10 10:00:00'),
        (242, 2, 'LA', '2024-07-01', 'P1', 'URL', '2000', '     ', 'K1', 'T1', -120, 0, '2024-07-01', '2024-07-31', 2, 242, '2024-07-20 10:00:00'),
        (242, 3, 'LA', '2024-07-01', 'P1', 'URL', '2000', '     ', 'K1', 'T1', -80, -5, '2024-07-01', '2024-07-31', 2, 242, '2024-07-25 10:00:00'),
        (242, 0, 'LA', '2024-07-01', 'P1', 'URL', '2000', '     ', 'K1', 'T1', 100, 0, '2024-07-01', '2024-07-31', 2, 242, '2024-08-02 10:00:00'),
        (239, 0, 'LA', '2024-05-01', 'P1', 'UE25', '1200', 'ZUS', 'K1', 'T1', 999, 0, '2024-05-01', '2024-05-31', 0, 0, '2024-05-02 10:00:00'),
        (240, 0, 'LA', '2024-05-01', 'P1', 'UE25', '1200', 'ZUS', 'K1', 'T1', 90, 0, '2024-05-01', '2024-05-31', 1, 0, '2024-06-02 10:00:00'),
        (241, 0, 'LA', '2024-05-01', 'P1', 'UE25', '1200', 'ZUS', 'K1', 'T1', 30, 0, '2024-05-01', '2024-05-31', 2, 240, '2024-07-02 10:00:00'),
        (242, 0, 'LA', '2024-05-01', 'P1', 'UE25', '1200', 'ZUS', 'K1', 'T1', 15, 0, '2024-05-01', '2024-05-31', 2, 240, '2024-08-02 10:00:00'),
        (243, 0, 'LA', '2024-05-01', 'P1', 'UE25', '1200', 'ZUS', 'K1', 'T1', 5, 0, '2024-05-01', '2024-05-31', 2, 240, '2024-09-02 10:00:00');
    )"));
    ASSERT_EQ(dbConnect("", "", "lugtest", "MANDANT1"), DB_OK);
  }
  std::vector<DiffLine> Diffs(int16_t lfn) {
    ReportRequest q;
    q.schema = "MANDANT1";
    q.circle = "01";
    q.abr = 242;
    q.lfn = lfn;
    TransferReport r;
    const char* op = "";
    EXPECT_EQ(CollectTransferReport(q, &r, &op), DB_OK) << op;
    return r.diffs;
  }
  TestInstall inst_;
};

TEST_F(ReportDiffTest, AnInterimRunComparesWithTheEarlierInterimRuns) {
  // 600 in run 1 and -120 in run 2 make 480; run 3 computes 400.
  std::vector<DiffLine> d = Diffs(3);
  ASSERT_EQ(d.size(), 1u);
  EXPECT_TRUE(d[0].ofInterim);
  EXPECT_EQ(d[0].of, 242);
  EXPECT_EQ(d[0].pnr, "P1");
  EXPECT_EQ(d[0].lna, "2000");
  EXPECT_EQ(d[0].oldMinutes, 480);
  EXPECT_EQ(d[0].newMinutes, 400);
  EXPECT_EQ(d[0].diffMinutes, -80);
  EXPECT_EQ(d[0].oldTenths, 10);
  EXPECT_EQ(d[0].newTenths, 5);
}

TEST_F(ReportDiffTest, TheFinalRunComparesWithEveryInterimRunAndEarlierBillings) {
  std::vector<DiffLine> d = Diffs(0);
  ASSERT_EQ(d.size(), 2u);
  // May: 90 with billing 240 and +30 with 241 were transferred before;
  // the marker-0 row and billing 243's later correction were not.
  EXPECT_FALSE(d[0].ofInterim);
  EXPECT_EQ(d[0].of, 240);
  EXPECT_EQ(d[0].ofVon, "2024.05.01");
  EXPECT_EQ(d[0].ofBis, "2024.05.31");
  EXPECT_EQ(d[0].oldMinutes, 120);
  EXPECT_EQ(d[0].newMinutes, 135);
  EXPECT_EQ(d[0].diffMinutes, 15);
  // July: runs 1 to 3 transferred 400 in all.
  EXPECT_TRUE(d[1].ofInterim);
  EXPECT_EQ(d[1].oldMinutes, 400);
  EXPECT_EQ(d[1].newMinutes, 500);
  EXPECT_EQ(d[1].diffMinutes, 100);
}

TEST_F(ReportDiffTest, TheStagingTablesOfThePayrollProgramAreCounted) {
  ASSERT_TRUE(inst_.Exec("MANDANT1",
                         "INSERT INTO Zta333Ld1 (Ld1Art, Ld1Pnr, Ld1Azr, Ld1Key, Ld1Lna) VALUES "
                         "('11', 'P1', '2024-07-01', '01', '2000'), ('11', 'P2', '2024-07-01', '01', '2000')"));
  const struct { const char* lgp; const char* exporter; std::vector<std::string> tables; } cases[] = {
      {"LODAS", "LODAS", {"Zta333Ld1"}},
      {"PAISY", "PAISY", {"Zta333Ps1", "Zta333Ps3", "Zta333Ps4"}},
      {"DATEV", "DATEV", {}},
      {"LOGA3", "", {}},
  };
  for (const auto& c : cases) {
    ReportRequest q;
    q.schema = "MANDANT1";
    q.circle = "01";
    q.abr = 242;
    q.lgp = c.lgp;
    TransferReport r;
    const char* op = "";
    ASSERT_EQ(CollectTransferReport(q, &r, &op), DB_OK) << op;
    EXPECT_EQ(r.exporter, c.exporter) << c.lgp;
    ASSERT_EQ(r.staging.size(), c.tables.size()) << c.lgp;
    for (size_t i = 0; i < c.tables.size(); i++) {
      EXPECT_EQ(r.staging[i].table, c.tables[i]) << c.lgp;
      EXPECT_TRUE(r.staging[i].readable) << c.lgp;
      EXPECT_EQ(r.staging[i].rows, i == 0 && c.tables[0] == "Zta333Ld1" ? 2 : 0) << c.lgp;
    }
  }
}

// The report of a run writes its person and difference lines while it
// reads them, page by page: the page is the one the lines read at once
// give. 70 persons with records of May (240) and corrections in 242.
TEST_F(ReportDiffTest, ALongReportIsTheSameWhetherItsLinesAreReadAtOnceOrWhileWriting) {
  ASSERT_TRUE(inst_.Exec("MANDANT1", R"(
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 70)
    INSERT INTO Zta331Zk1 (Zk1Abr, Zk1Lfn, Zk1Stz, Zk1Bdt, Zk1Pnr, Zk1Zkt, Zk1Lna, Zk1Lgr, Zk1Kst,
                           Zk1Ktr, Zk1Std, Zk1Tge, Zk1Von, Zk1Bis, Zk1Rre, Zk1Rrn, Zk1Dat)
    SELECT a, 0, 'LA', '2024-05-01', printf('Q%02d', i), 'UE25', w, 'ZUS', k, 'T1', 60 + i, 0,
           '2024-05-01', '2024-05-31', r, n, '2024-08-02 10:00:00'
    FROM n, (SELECT 240 AS a, '1200' AS w, 'K1' AS k, 1 AS r, 0 AS n
             UNION ALL SELECT 242, '1200', 'K1', 2, 240 UNION ALL SELECT 242, '1300', 'K1', 2, 240
             UNION ALL SELECT 242, '1300', 'K2', 2, 242);
  )"));
  std::string pages[2];
  for (bool whileWriting : {false, true}) {
    ReportRequest q;
    q.schema = "MANDANT1";
    q.circle = "01";
    q.abr = 242;
    q.rowsWhileWriting = whileWriting;
    TransferReport r;
    const char* op = "";
    ASSERT_EQ(CollectTransferReport(q, &r, &op), DB_OK) << op;
    EXPECT_EQ(r.persons.empty(), whileWriting);
    std::string& page = pages[whileWriting ? 1 : 0];
    ASSERT_EQ(WriteReportHtml(
                  r, [&page](const std::string& piece) { page += piece; return true; }, &op),
              0)
        << op;
    ASSERT_EQ(WriteReportDetailsHtml(
                  r, [&page](const std::string& piece) { page += piece; return true; }, &op),
              0)
        << op;
  }
  EXPECT_EQ(pages[1], pages[0]);
  EXPECT_NE(pages[0].find("<tr class=\"sum\"><td>Summe Q69</td>"), std::string::npos);
  EXPECT_NE(pages[0].find("<td>Q69</td><td>1300</td>"), std::string::npos);
}

// ---- Outcomes through the built program ------------------------------------------
// What the report says of a run's end, read from runs of the program and
// from lug-report afterwards: aborted runs, runs of other billings since,
// reruns for one person, and what Raet, Perman and sage take.

// Moves every run so far one hour into the past: the stamps of the log
// and the write times of the stored records. Runs of one test follow each
// other within a second; a run that comes after this is apart from them
// as runs of a real installation are.
void MoveRunsBack(TestInstall* inst) {
  std::string path = inst->root + "/Vantesium_php/log/log#lug.txt";
  std::string log = ReadFile(path);
  auto digits = [&log](size_t at, size_t n) {
    for (size_t i = at; i < at + n; i++)
      if (i >= log.size() || log[i] < '0' || log[i] > '9') return false;
    return true;
  };
  for (size_t i = 0; i + 19 <= log.size(); i++) {
    // dd.mm.yyyy hh:mi:ss
    if (!digits(i, 2) || log[i + 2] != '.' || !digits(i + 3, 2) || log[i + 5] != '.' ||
        !digits(i + 6, 4) || log[i + 10] != ' ' || !digits(i + 11, 2) || log[i + 13] != ':' ||
        !digits(i + 14, 2) || log[i + 16] != ':' || !digits(i + 17, 2))
      continue;
    struct tm tm {};
    tm.tm_mday = atoi(log.substr(i, 2).c_str());
    tm.tm_mon = atoi(log.substr(i + 3, 2).c_str()) - 1;
    tm.tm_year = atoi(log.substr(i + 6, 4).c_str()) - 1900;
    tm.tm_hour = atoi(log.substr(i + 11, 2).c_str());
    tm.tm_min = atoi(log.substr(i + 14, 2).c_str());
    tm.tm_sec = atoi(log.substr(i + 17, 2).c_str());
    tm.tm_isdst = -1;
    time_t t = mktime(&tm) - 3600;
    struct tm back {};
    localtime_r(&t, &back);
    char buf[32];
    strftime(buf, sizeof buf, "%d.%m.%Y %H:%M:%S", &back);
    log.replace(i, 19, buf);
    i += 18;
  }
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(log.data(), 1, log.size(), f);
  fclose(f);
  ASSERT_TRUE(inst->Exec("MANDANT1", "UPDATE Zta331Zk1 SET Zk1Dat = datetime(Zk1Dat, '-1 hour')"));
}

// The report lug-report writes for billing abr (run 0): the one file of
// the billing that was not there before.
std::string LugReport(TestInstall* inst, int abr) {
  std::vector<std::string> before = Reports(*inst, abr, 0);
  std::string errors;
  ProgramResult r = inst->RunProgram(LUG_REPORT_PROGRAM,
                                     {"lugtest", "MANDANT1", "01", std::to_string(abr)}, {}, &errors);
  EXPECT_EQ(r.exitCode, 0) << errors;
  for (const std::string& name : Reports(*inst, abr, 0))
    if (std::find(before.begin(), before.end(), name) == before.end())
      return ReadFile(report_fixture::ReportDir(*inst) + "/" + name);
  return "(no new report)";
}

const char* const kAbortMark =
    "Lauf abgebrochen (Status 60): nichts wurde an das Lohnprogramm übergeben.";
const char* const kAllHanded = "<p><strong>Alles Berechnete wurde übergeben.</strong></p>";

// A June booking for 1002, so that billing 241 has a record to hand over.
const char* const kJuneBooking =
    "INSERT INTO Zta331Zkb (ZkbPnr, ZkbZtr, ZkbDtm, ZkbKst, ZkbKtr, ZkbKrt, ZkbZkt, ZkbStd) "
    "VALUES ('1002', 3, '2024-06-01', 'K2', 'T2', 'L', 'UE25', 30)";

// An abort in the export: the run's own report is marked at the top with
// the line that stopped it and shows the status the run stored; the files
// it discarded are none of its hand-over; lug-report of the billing later
// reads the same outcome from the run's part of the log.
TEST_F(TransferReportTest, ARunAbortedInTheExportIsReportedAsAborted) {
  const struct {
    const char* env;
    const char* stopLine;  // as the log has it, without its leading blanks
  } cases[] = {
      {"LUG_DB_FAIL=SQL_Open_CurDatev",
       "SQL_Open_CurDatev, ERROR: 1, [SQLite]no such table: injected_fault_table (1)"},
      {"LUG_FILE_FAIL=open", "Datevdatei kann nicht geoeffnet werden !"},
      // After the completed status was stored inside the hand-over.
      {"LUG_FILE_FAIL=place", "Übergabedateien können nicht bereitgestellt werden"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.env);
    ASSERT_TRUE(report_fixture::Create(&inst_));
    ProgramResult r = Run("240", {c.env});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.console, "");
    ASSERT_EQ(Status(), "60\n");
    ASSERT_EQ(Reports(inst_, 240, 0).size(), 1u);
    std::string stop = "<p>Abgebrochen wegen: <span class=\"mono\">" + HtmlText(c.stopLine) +
                       "</span></p>";
    std::string own = Report(240, 0);
    EXPECT_NE(own.find("<section id=\"ergebnis\" class=\"verdict abort\">\n<p><strong>" +
                       std::string(kAbortMark) + "</strong></p>\n" + stop),
              std::string::npos)
        << own;
    EXPECT_NE(own.find("<tr><th>Laufstatus</th><td>60 (abgebrochen)</td></tr>"), std::string::npos);
    EXPECT_EQ(SummaryItem(own, "Übergeben"), "nichts (Lauf abgebrochen)");
    EXPECT_EQ(SummaryItem(own, "Exportdateien"), "keine");
    EXPECT_EQ(own.find("Alles Berechnete"), std::string::npos);
    EXPECT_NE(Details(240, 0).find(kAbortMark), std::string::npos);

    std::string later = LugReport(&inst_, 240);
    EXPECT_NE(later.find(std::string(kAbortMark) + "</strong></p>\n" + stop), std::string::npos)
        << later;
    EXPECT_NE(later.find("<tr><th>Laufstatus</th><td>60 (abgebrochen), laut Protokollabschnitt "
                         "dieses Laufs</td></tr>"),
              std::string::npos)
        << later;
    for (const char* item : {"Personen", "Transfersätze", "Stunden", "Übergeben"})
      EXPECT_EQ(SummaryItem(later, item), SummaryItem(own, item)) << item;
  }
}

// lug-report of a billing after the circle's next billing ran: the report
// shows the outcome of the billing's own run, whichever the circle's
// status is now.
TEST_F(TransferReportTest, LugReportShowsTheBillingsOwnOutcomeAfterALaterBilling) {
  const struct {
    const char* name;
    std::vector<std::string> mayEnv, juneEnv;
    const char* statusNow;  // of the circle, after June
    bool mayAborted;
  } cases[] = {
      {"aborted May, completed June", {"LUG_FILE_FAIL=open"}, {}, "98\n", true},
      {"completed May, aborted June", {}, {"LUG_FILE_FAIL=open"}, "60\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(report_fixture::Create(&inst_));
    Run("240", c.mayEnv);
    ASSERT_TRUE(inst_.Exec("MANDANT1", kJuneBooking));
    Run("241", c.juneEnv);
    ASSERT_EQ(Status(), c.statusNow);
    std::string html = LugReport(&inst_, 240);
    if (c.mayAborted) {
      EXPECT_NE(html.find(kAbortMark), std::string::npos) << html;
      EXPECT_NE(html.find("<tr><th>Laufstatus</th><td>60 (abgebrochen), laut"), std::string::npos);
      EXPECT_EQ(html.find("Alles Berechnete"), std::string::npos);
    } else {
      EXPECT_NE(html.find(kAllHanded), std::string::npos) << html;
      EXPECT_NE(html.find("<tr><th>Laufstatus</th><td>98 (abgeschlossen), laut"), std::string::npos)
          << html;
      EXPECT_EQ(html.find("abgebrochen"), std::string::npos);
      EXPECT_EQ(html.find("<tr><th>Ende</th><td>" + EndOf(inst_.LogLines(), 240) + "</td></tr>"),
                html.find("<tr><th>Ende</th>"));
    }
  }
}

// A rerun for one person (/P) rewrites that person's records of the
// billing: lug-report names both runs with the records each left, and
// reports on the last.
TEST_F(TransferReportTest, LugReportNamesEveryRunThatWroteTheBillingsRecords) {
  ASSERT_EQ(Run("240").exitCode, 1);
  MoveRunsBack(&inst_);
  std::string first = LastStart(inst_.LogLines()), firstEnd = EndOf(inst_.LogLines(), 240);
  ASSERT_EQ(inst_.Run({"lugtest", "MANDANT1", "01", "240", "0", "/P1001"}).exitCode, 1);
  std::vector<std::string> lines = inst_.LogLines();
  std::string second = LastStart(lines), secondEnd = EndOf(lines, 240);
  ASSERT_NE(first, second);
  std::string html = LugReport(&inst_, 240);
  EXPECT_NE(html.find("<li>Lauf vom " + first + " bis " + firstEnd + " (Status 98): 3 Sätze</li>\n"
                      "<li>Lauf vom " + second + " bis " + secondEnd +
                      " (Status 98), Filter auf Pnr 1001: 2 Sätze</li>"),
            std::string::npos)
      << html;
  EXPECT_NE(html.find("Dieser Bericht zeigt den letzten dieser Läufe."), std::string::npos);
  EXPECT_NE(html.find("<tr><th>Beginn</th><td>" + second + "</td></tr>"), std::string::npos);
  // The billing's records are all five, whichever run wrote them.
  EXPECT_EQ(SummaryItem(html, "Transfersätze"), "5, davon 0 Differenzsätze");
}

// Hours of a staging query's one value (hours as the payroll program takes them).
std::string StagedHours(TestInstall* inst, const std::string& sql) {
  std::string v = inst->Query("MANDANT1", sql);
  return Hours(std::lround(atof(v.c_str()) * 60.0));
}

// Raet and Perman take no difference records and weight each wage type
// with its factor: the report shows the difference of a retro month as
// not handed over, and the hours as staged.
TEST_F(TransferReportTest, RaetAndPermanShowDifferencesAsNotHandedOverAndTheFactorApplied) {
  const struct {
    const char* lgp;
    const char* exporter;
    const char* staging;
    const char* staged1200;  // the staged value of wage type 1200
  } cases[] = {
      {"Raet", "Raet", "Zta333Rat", "SELECT SUM(RatVal) FROM Zta333Rat WHERE RatLna = '1200'"},
      {"PRMAN", "Perman", "Zta333Pm1", "SELECT SUM(Pm1Val) FROM Zta333Pm1 WHERE Pm1Lna = '1200'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lgp);
    ASSERT_TRUE(report_fixture::Create(&inst_));
    std::string lgp = c.lgp;
    ASSERT_TRUE(inst_.Exec("MANDANT1", "UPDATE Zta171Lug SET LugLgp = '" + lgp +
                                           "'; UPDATE Zta170Lg1 SET Lg1Num = '" + lgp +
                                           "'; UPDATE Zta171Lu1 SET Lu1Mog = 1.5 WHERE Lu1Ztk = 'UE25'"));
    ASSERT_EQ(Run("240").exitCode, 1);
    ASSERT_TRUE(inst_.Exec("MANDANT1", report_fixture::kLaterJune));
    ASSERT_TRUE(inst_.Exec("MANDANT1", "DELETE FROM " + std::string(c.staging)));
    ASSERT_EQ(Run("241").exitCode, 1);
    ASSERT_EQ(Status(), "98\n");
    std::string html = Report(241, 0);
    // 1001's May overtime went from 1:30 to 2:30: one difference record of an hour.
    EXPECT_NE(html.find("<p><strong>Nicht alles Berechnete wurde übergeben: 1 Satz (1,00 Std.) hat "
                        "das Lohnprogramm nach seiner Regel nicht übernommen.</strong></p>"),
              std::string::npos)
        << html;
    EXPECT_NE(html.find("<tr><td>Differenzsätze</td><td class=\"n\">1</td><td class=\"n\">1,00</td></tr>"),
              std::string::npos);
    EXPECT_EQ(SummaryItem(html, "Transfersätze"),
              "1, dazu 1 Differenzsatz (von " + std::string(c.exporter) + " nicht übergeben)");
    EXPECT_EQ(SummaryItem(html, "Übergeben"),
              "nicht alles Berechnete: 1 Differenzsätze (1,00 Std.) nicht übergeben");
    EXPECT_NE(html.find("die Differenz wird von " + std::string(c.exporter) + " nicht übergeben"),
              std::string::npos);
    EXPECT_EQ(html.find(kAllHanded), std::string::npos);
    // 1002's half hour of June, times 1.5, as staged.
    std::string staged = StagedHours(&inst_, c.staged1200);
    EXPECT_EQ(staged, "0,75");
    EXPECT_NE(html.find("<tr><td>1200</td><td class=\"n\">1</td><td class=\"n\">1</td><td "
                        "class=\"n\">" + staged + "</td><td class=\"n\">0,0</td><td "
                        "class=\"n\">1,5</td></tr>"),
              std::string::npos)
        << html;
    EXPECT_EQ(SummaryItem(html, "Stunden"), staged);
    // 1001 has only the difference record: no person of the hand-over.
    std::string persons = SummaryItem(html, "Personen");
    EXPECT_EQ(persons.substr(persons.find(", ")), ", 1 mit Transfersätzen");
  }
}

// sage takes the minutes of a wage type marked as amount (Lu1Bau 1) as an
// amount: the report shows them as the amount, not as hours.
TEST_F(TransferReportTest, SageShowsAnAmountAsAnAmount) {
  // sage's fields: three places for the wage type, five for the cost centre.
  ASSERT_TRUE(inst_.Exec("MANDANT1", R"(
    UPDATE Zta171Lug SET LugLgp = 'sage'; UPDATE Zta170Lg1 SET Lg1Num = 'sage';
    UPDATE Zta171Lu1 SET Lu1Lna = '120', Lu1Bau = 1 WHERE Lu1Ztk = 'UE25';
    UPDATE Zta171Lu1 SET Lu1Lna = '200' WHERE Lu1Ztk = 'URL';
    UPDATE Zta331Zkb SET ZkbKst = 'K2' WHERE ZkbPnr = '1002';
  )"));
  ASSERT_EQ(Run("240").exitCode, 1);
  ASSERT_EQ(Status(), "98\n");
  std::string html = Report(240, 0);
  // 90 + 45 + 600 minutes of overtime are the amount 735.
  std::string amount = inst_.Query("MANDANT1", "SELECT printf('%.2f', SUM(SagBtr)) FROM Zta333Sag WHERE SagLna = '120'");
  ASSERT_EQ(amount, "735.00\n");
  std::string hours = StagedHours(&inst_, "SELECT SUM(SagStd) FROM Zta333Sag WHERE SagLna = '200'");
  EXPECT_EQ(hours, "24,00");
  EXPECT_NE(html.find("<tr><td>120</td><td class=\"n\">3</td><td class=\"n\">3</td><td "
                      "class=\"n\">0,00</td><td class=\"n\">0,0</td><td class=\"n\">735,00</td></tr>"),
            std::string::npos)
      << html;
  EXPECT_NE(html.find("<tr><td>200</td><td class=\"n\">2</td><td class=\"n\">2</td><td "
                      "class=\"n\">" + hours + "</td><td class=\"n\">0,0</td><td class=\"n\">0,00</td></tr>"),
            std::string::npos);
  EXPECT_EQ(SummaryItem(html, "Betrag"), "735,00");
  EXPECT_EQ(SummaryItem(html, "Stunden"), hours);
  EXPECT_NE(html.find(kAllHanded), std::string::npos);
  // Per person: 1003's ten hours of overtime are the amount 600.
  EXPECT_NE(html.find("<tr><td>1003<td>1003<td>2<td>8,00<td>0,0<td>600,00\n"), std::string::npos);
  EXPECT_NE(Details(240, 0).find("<tr><td>1003</td><td>1003</td><td>120</td><td>K3</td><td "
                                 "class=\"n\">1</td><td class=\"n\">0,00</td><td class=\"n\">0,0</td><td "
                                 "class=\"n\">600,00</td></tr>"),
            std::string::npos);
}

}  // namespace
