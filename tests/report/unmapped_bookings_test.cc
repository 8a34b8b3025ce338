// Every booked minute accounted for, through the built programs: bookings
// that no mapping line takes are logged per account with their reason and
// totals, the report shows them per account and per person beside the
// booked and transferred hours, lug-report shows the same section again
// (and says when the bookings changed since), and lug-report --person
// lists a person's chain from bookings to file lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/report_fixture.h"
#include "support/test_install.h"

namespace {

using report_fixture::Hours;
using report_fixture::Reports;

// Beside the fixture's mapped bookings: an account no line names (GLZ),
// one whose only line reads monthly values while day values are booked
// (NZL), one mapped only under a record type the payroll program lacks
// (SPT), one whose line starts within May (NEU). Bookings of 0 minutes, of
// April and of a person of another circle do not count.
const char* const kUnmapped = R"(
  INSERT INTO Zta171Lu1 (Lu1Num, Lu1Stz, Lu1Ztk, Lu1Lna, Lu1Lgr, Lu1Gvo, Lu1Sts, Lu1Ztr, Lu1Rre) VALUES
    ('DV1', 'LA', 'NZL', '1300', '', '2020-01-01', 1, 0, 0),
    ('DV1', 'LB', 'SPT', '1400', '', '2020-01-01', 1, 0, 0),
    ('DV1', 'LA', 'NEU', '1500', '', '2024-05-10', 1, 0, 0);
  INSERT INTO Zta310Bsv (BsvPnr, BsvAkr, BsvGvo) VALUES ('2001', '02', '2020-01-01');
  INSERT INTO Zta331Zkb (ZkbPnr, ZkbZtr, ZkbDtm, ZkbKst, ZkbKtr, ZkbKrt, ZkbZkt, ZkbStd) VALUES
    ('1001', 3, '2024-05-01', 'K1', 'T1', 'L', 'GLZ', 120),
    ('1002', 3, '2024-05-01', 'K2', 'T2', 'L', 'GLZ', 45),
    ('1003', 3, '2024-05-01', 'K3', 'T3', 'L', 'GLZ', 0),
    ('1003', 1, '2024-05-14', 'K3', 'T3', 'L', 'NZL', 90),
    ('1003', 1, '2024-05-15', 'K3', 'T3', 'L', 'NZL', 30),
    ('1001', 3, '2024-05-01', 'K1', 'T1', 'L', 'SPT', 60),
    ('1002', 3, '2024-05-01', 'K2', 'T2', 'L', 'NEU', 30),
    ('1001', 3, '2024-04-01', 'K1', 'T1', 'L', 'GLZ', 600),
    ('2001', 3, '2024-05-01', 'K1', 'T1', 'L', 'GLZ', 999);
)";

const char* const kLogLines[] = {
    "Nicht übertragen: Konto GLZ, 2 Buchungen, 2 Personen, 2.75 Std. (keine Zuordnungszeile der "
    "Schnittstelle DV1)",
    "Nicht übertragen: Konto NEU, 1 Buchung, 1 Person, 0.50 Std. (Zuordnungszeile der "
    "Schnittstelle DV1 gilt nicht für den ganzen Zeitraum)",
    "Nicht übertragen: Konto NZL, 2 Buchungen, 1 Person, 2.00 Std. (Zuordnungszeile der "
    "Schnittstelle DV1 liest Monatswerte, gebucht sind Tageswerte)",
    "Nicht übertragen: Konto SPT, 1 Buchung, 1 Person, 1.00 Std. (Zuordnungszeile der "
    "Schnittstelle DV1 nur für Satzart LB, die nicht unter den Satzarten von DATEV ist)",
    // The fixture's own bookings (UE25 of three persons, URL days of two)
    // count among the booked ones: 2550 minutes in all.
    "Gebucht im Zeitraum: 3 Personen, 12 Buchungen, 42.50 Std.; davon nicht übertragen: 6 "
    "Buchungen, 6.25 Std.",
};

// The section "Nicht übertragen" of a report page; empty when it has none.
std::string Section(const std::string& html) {
  size_t at = html.find("<section id=\"nicht-uebertragen\">");
  if (at == std::string::npos) return std::string();
  return html.substr(at, html.find("</section>", at) + 10 - at);
}

std::string Row(const std::string& zkt, const std::string& reason, int persons, int bookings,
                const std::string& hours) {
  return "<tr><td>" + zkt + "</td><td>" + reason + "</td><td class=\"n\">" +
         std::to_string(persons) + "</td><td class=\"n\">" + std::to_string(bookings) +
         "</td><td class=\"n\">" + hours + "</td></tr>";
}

class UnmappedBookingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(report_fixture::Create(&inst_));
    ASSERT_TRUE(inst_.Exec("MANDANT1", kUnmapped));
  }
  ProgramResult Run(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = {"lugtest", "MANDANT1", "01", "240", "0"};
    args.insert(args.end(), extra.begin(), extra.end());
    return inst_.Run(args);
  }
  std::string Page(size_t index) {
    std::vector<std::string> names = Reports(inst_, 240, 0);
    if (index >= names.size()) return std::string();
    return ReadFile(report_fixture::ReportDir(inst_) + "/" + names[index]);
  }
  ProgramResult Chain(const std::string& pnr, std::string* errors = nullptr) {
    return inst_.RunProgram(LUG_REPORT_PROGRAM, {"lugtest", "MANDANT1", "01", "240", "--person", pnr},
                            {}, errors);
  }
  TestInstall inst_;
};

TEST_F(UnmappedBookingsTest, BookingsNoLineTakesAreLoggedAndReportedPerAccountAndPerson) {
  ASSERT_EQ(Run().exitCode, 1);
  std::vector<std::string> log = inst_.LogLines();
  for (const char* line : kLogLines) EXPECT_EQ(CountLines(log, line), 1u) << line;
  // In account order, after the calculation of the billing, before its export.
  size_t first = 0;
  while (first < log.size() && log[first] != kLogLines[0]) first++;
  ASSERT_LT(first + 4, log.size());
  for (size_t i = 0; i < 5; i++) EXPECT_EQ(log[first + i], kLogLines[i]);
  EXPECT_EQ(log[first - 1], "PersNr-Lesen Status: 100");

  std::string html = Page(0);
  std::string section = Section(html);
  ASSERT_FALSE(section.empty()) << html;
  report_fixture::Totals t = report_fixture::RunTotals(&inst_, 240, 0);
  EXPECT_NE(section.find("<tr><td class=\"n\">42,50</td><td class=\"n\">" + Hours(t.minutes) +
                         "</td><td class=\"n\">6,25</td></tr>"),
            std::string::npos)
      << section;
  EXPECT_NE(section.find(Row("GLZ", "keine Zuordnungszeile der Schnittstelle DV1", 2, 2, "2,75")),
            std::string::npos)
      << section;
  EXPECT_NE(section.find(Row("SPT",
                             "Zuordnungszeile der Schnittstelle DV1 nur für Satzart LB, die nicht "
                             "unter den Satzarten von DATEV ist",
                             1, 1, "1,00")),
            std::string::npos);
  // Per person and account, in that order; 1003's GLZ booking has no minutes.
  EXPECT_NE(section.find("<tr><td>1001<td>GLZ<td>1<td>2,00\n<tr><td>1001<td>SPT<td>1<td>1,00\n"
                         "<tr><td>1002<td>GLZ<td>1<td>0,75\n<tr><td>1002<td>NEU<td>1<td>0,50\n"
                         "<tr><td>1003<td>NZL<td>2<td>2,00\n</tbody>"),
            std::string::npos)
      << section;
  EXPECT_EQ(section.find("seit dem Lauf geändert"), std::string::npos);
  EXPECT_NE(html.find("<dt>Stunden gebucht / übertragen / nicht übertragen</dt><dd>42,50 / " +
                      Hours(t.minutes) + " / 6,25</dd>"),
            std::string::npos);
  EXPECT_NE(html.find("Gebuchte Zeit, die keine Zuordnungszeile übernimmt: 6,25 Std. (4 Konten)"),
            std::string::npos);
  // The run's summary carries the same figures for monitoring.
  std::vector<std::string> names = Reports(inst_, 240, 0);
  ASSERT_EQ(names.size(), 1u);
  std::string json = ReadFile(report_fixture::ReportDir(inst_) + "/" +
                              report_fixture::BesideName(names[0], ".json"));
  EXPECT_NE(json.find("\"booked\": 42.50,"), std::string::npos) << json;
  EXPECT_NE(json.find("\"notTransferred\": 6.25\n"), std::string::npos) << json;
  EXPECT_NE(json.find("{\"account\": \"GLZ\", \"bookings\": 2, \"persons\": 2, \"hours\": 2.75, "
                      "\"reason\": \"keine Zuordnungszeile der Schnittstelle DV1\"}"),
            std::string::npos)
      << json;
  // Not transferred is no warning of the run: its section says it.
  EXPECT_NE(html.find("<dt>Meldungen</dt><dd>0 Fehler, 0 abgewiesen, 0 Warnungen</dd>"),
            std::string::npos);

  // lug-report builds the same section from the run's log and the database.
  ProgramResult again = inst_.RunProgram(LUG_REPORT_PROGRAM, {"lugtest", "MANDANT1", "01", "240"});
  ASSERT_EQ(again.exitCode, 0);
  EXPECT_NE(again.console.find("  Stunden gebucht / übertragen / nicht übertragen: 42,50 / " +
                               Hours(t.minutes) + " / 6,25\n"),
            std::string::npos)
      << again.console;
  EXPECT_EQ(Section(Page(1)), section);

  // A booking changed since: the accounts keep the run's values, the
  // person lines show today's, and the page says which account changed.
  ASSERT_TRUE(inst_.Exec("MANDANT1", "UPDATE Zta331Zkb SET ZkbStd = 180 WHERE ZkbPnr = '1001' "
                                     "AND ZkbZkt = 'GLZ' AND ZkbDtm = '2024-05-01'"));
  ASSERT_EQ(inst_.RunProgram(LUG_REPORT_PROGRAM, {"lugtest", "MANDANT1", "01", "240"}).exitCode, 0);
  std::string changed = Section(Page(2));
  EXPECT_NE(changed.find(Row("GLZ", "keine Zuordnungszeile der Schnittstelle DV1", 2, 2, "2,75")),
            std::string::npos);
  EXPECT_NE(changed.find("<tr><td>1001<td>GLZ<td>1<td>3,00\n"), std::string::npos) << changed;
  EXPECT_NE(changed.find("Die Buchungen des Kontos GLZ haben sich seit dem Lauf geändert"),
            std::string::npos)
      << changed;
}

TEST_F(UnmappedBookingsTest, APersonFilterAccountsForThatPersonAlone) {
  ASSERT_EQ(Run({"/P1002"}).exitCode, 1);
  std::vector<std::string> log = inst_.LogLines();
  EXPECT_TRUE(HasLine(log, "Nicht übertragen: Konto GLZ, 1 Buchung, 1 Person, 0.75 Std. (keine "
                           "Zuordnungszeile der Schnittstelle DV1)"));
  EXPECT_TRUE(HasLine(log, "Gebucht im Zeitraum: 1 Person, 3 Buchungen, 2.00 Std.; davon nicht "
                           "übertragen: 2 Buchungen, 1.25 Std."));
  EXPECT_EQ(CountLines(log, kLogLines[0]), 0u);
  std::string section = Section(Page(0));
  EXPECT_NE(section.find("<tr><td>1002<td>GLZ<td>1<td>0,75\n<tr><td>1002<td>NEU<td>1<td>0,50\n"
                         "</tbody>"),
            std::string::npos)
      << section;
  EXPECT_EQ(section.find("<td>1001"), std::string::npos);
}

TEST_F(UnmappedBookingsTest, ABillingWhoseBookingsAllReachALineSaysSo) {
  ASSERT_TRUE(inst_.Exec("MANDANT1",
                         "DELETE FROM Zta331Zkb WHERE ZkbZkt IN ('GLZ', 'NZL', 'SPT', 'NEU')"));
  ASSERT_EQ(Run().exitCode, 1);
  EXPECT_TRUE(HasLine(inst_.LogLines(), "Gebucht im Zeitraum: 3 Personen, 6 Buchungen, 36.25 Std.; "
                                        "davon nicht übertragen: 0 Buchungen, 0.00 Std."));
  std::string html = Page(0);
  EXPECT_NE(Section(html).find("Jede gebuchte Minute der 3 Personen mit Buchungen übernimmt eine "
                               "Zuordnungszeile der Schnittstelle."),
            std::string::npos)
      << Section(html);
  EXPECT_EQ(html.find("Gebuchte Zeit, die keine Zuordnungszeile"), std::string::npos);
}

TEST_F(UnmappedBookingsTest, PersonListsAPersonsChainFromBookingsToFileLines) {
  ASSERT_EQ(Run().exitCode, 1);
  size_t reports = Reports(inst_, 240, 0).size();
  std::string errors;
  ProgramResult r = Chain("1003", &errors);
  ASSERT_EQ(r.exitCode, 0) << errors;
  const std::string& c = r.console;
  const char* const expected[] = {
      "Person 1003, Abrechnung 240 (01.05.2024 – 31.05.2024), Abrechnungskreis 01, Endabrechnung "
      "(Lauf 0)\nSchnittstelle DV1, Lohnprogramm DATEV, Satzarten LA\nLohn-PersNr 1003\n",
      "\nKonto NZL: 2 Buchungen, 2,00 Std. (Tageswerte)\n"
      "  Buchung 14.05.2024, Tageswert, Kostenstelle K3/T3: 1,50 Std.\n"
      "  Buchung 15.05.2024, Tageswert, Kostenstelle K3/T3: 0,50 Std.\n"
      "  Zuordnungszeile Satzart LA, Lohnart 1300, Faktor 1, Art 1, Monatskonto, gültig ab "
      "01.01.2020: liest Monatswerte, gebucht sind Tageswerte\n"
      "  Nicht übertragen: Zuordnungszeile der Schnittstelle DV1 liest Monatswerte, gebucht sind "
      "Tageswerte\n"
      "  Laut Protokoll des Laufs nicht übertragen: Zuordnungszeile der Schnittstelle DV1 liest "
      "Monatswerte, gebucht sind Tageswerte\n"
      "  Keine Transfersätze des Kontos in diesem Lauf\n",
      "\nKonto UE25: 1 Buchung, 10,00 Std. (Monatswerte)\n"
      "  Buchung 01.05.2024, Monatswert, Kostenstelle K3/T3: 10,00 Std.\n"
      "  Zuordnungszeile Satzart LA, Lohnart 1200, Faktor 1, Gruppe ZUS, Art 1, Monatskonto, "
      "gültig ab 01.01.2020: nimmt die Monatswerte\n"
      "  Transfersatz Satzart LA, Lohnart 1200, Gruppe ZUS, 01.05.2024, Kostenstelle K3/T3, "
      "01.05.2024 – 31.05.2024: 10,00 Std.\n",
      "\nKonto URL: 1 Buchung, 8,00 Std. (Tageswerte)\n"
      "  Buchung 13.05.2024, Tageswert, Kostenstelle K3/T3: 8,00 Std.\n"
      "  Zuordnungszeile Satzart LA, Lohnart 2000, Faktor 1, Art 3, Tageskonto, gültig ab "
      "01.01.2020: nimmt die Tageswerte\n",
  };
  for (const char* part : expected) EXPECT_NE(c.find(part), std::string::npos) << part << "\n---\n" << c;
  // The 0-minute booking of GLZ carries nothing: no account of its own.
  EXPECT_EQ(c.find("Konto GLZ"), std::string::npos) << c;

  // Every line of the export file whose person field is 1003, and no other.
  std::string csv = Cp1252ToUtf8(
      ReadFile(inst_.root + "/Transfer/Lohn und Gehalt/Export/MANDANT1/datev.csv"));
  std::string fileLines;
  long number = 0;
  for (size_t pos = 0; pos < csv.size(); number++) {
    size_t end = csv.find("\r\n", pos);
    std::string line = csv.substr(pos, end - pos);
    if (number > 0 && line.compare(0, 5, "1003;") == 0)
      fileLines += "  datev.csv Zeile " + std::to_string(number + 1) + ": " + line + "\n";
    pos = end + 2;
  }
  ASSERT_FALSE(fileLines.empty());
  EXPECT_NE(c.find("\nDateizeilen der Person im Exportordner ../Transfer/Lohn und "
                   "Gehalt/Export/MANDANT1:\n" + fileLines),
            std::string::npos)
      << c;
  EXPECT_EQ(c.find("datev.csv Zeile 1:"), std::string::npos);
  EXPECT_EQ(c.find(": 1001;"), std::string::npos);
  // --person writes no report.
  EXPECT_EQ(Reports(inst_, 240, 0).size(), reports);
}

TEST_F(UnmappedBookingsTest, PersonNamesAPersonTheBillingDidNotCompute) {
  ASSERT_EQ(Run({"/P1002"}).exitCode, 1);
  ProgramResult r = Chain("1001");
  ASSERT_EQ(r.exitCode, 0);
  // 1001 was left out of the filtered run: no summary row, and the last
  // run of the billing wrote none of its records.
  EXPECT_NE(r.console.find("Die Abrechnung hat die Person nicht berechnet"), std::string::npos)
      << r.console;
  r = Chain("4711");
  ASSERT_EQ(r.exitCode, 0);
  EXPECT_NE(r.console.find("Keine Buchungen im Zeitraum und keine Transfersätze.\n"),
            std::string::npos)
      << r.console;
  EXPECT_NE(r.console.find("  datev.csv: keine Zeile der Person\n"), std::string::npos) << r.console;
}

TEST_F(UnmappedBookingsTest, PersonArgumentsFollowTheUsage) {
  ASSERT_EQ(Run().exitCode, 1);
  const struct {
    std::vector<std::string> args;
    int exitCode;
    const char* console;  // part of standard output
  } cases[] = {
      {{"lugtest", "MANDANT1", "01", "240", "0", "--person", "1003"}, 0, "Person 1003, Abrechnung 240"},
      {{"--person=1003", "lugtest", "MANDANT1", "01", "240"}, 0, "Person 1003, Abrechnung 240"},
      {{"lugtest", "MANDANT1", "01", "240", "--person"}, 2, ""},
      {{"lugtest", "MANDANT1", "01", "240", "--person="}, 2, ""},
      {{"lugtest", "MANDANT1", "01", "240", "--person", "123456789"}, 2, ""},
      {{"lugtest", "MANDANT1", "01", "240", "--person", "1", "--person", "2"}, 2, ""},
      {{"lugtest", "MANDANT1", "01", "240", "--persons", "1003"}, 2, ""},
      {{"lugtest", "MANDANT1", "01", "--person", "1003"}, 2, ""},
  };
  for (const auto& c : cases) {
    std::string errors;
    ProgramResult r = inst_.RunProgram(LUG_REPORT_PROGRAM, c.args, {}, &errors);
    std::string name = c.args.back();
    EXPECT_EQ(r.exitCode, c.exitCode) << name << ": " << errors;
    EXPECT_NE(r.console.find(c.console), std::string::npos) << name;
    if (c.exitCode == 2) {
      EXPECT_EQ(r.console, "") << name;
      EXPECT_NE(errors.find("usage: lug-report DSN SCHEMA AKR ABRNUM [RUN] [--person PNR]"),
                std::string::npos)
          << name;
    }
  }
}

}  // namespace
