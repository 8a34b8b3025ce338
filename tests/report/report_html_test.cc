// The report page: texts from outside are text, the page needs nothing
// from outside, numbers read the German way, the chart has a bar per wage
// type, and report names stay plain file names.
#include "report/report_html.h"

#include <gtest/gtest.h>

#include <string>

#include "report/transfer_report.h"

namespace {

// Compares the report's text helpers, its two pages, its summary lines and its file names with
// exact expected strings. The escaping and number tests call one helper at a time; the page, chart
// and summary tests start from Sample(), which returns a fresh report, so a test may change its
// copy without touching another. The expected sums and bar widths follow from the minutes in
// Sample(), so a changed value there changes the strings looked for below.
TEST(ReportHtmlTest, TextsFromOutsideAreEscapedAndMadeUtf8) {
  // The input is a std::string so that a case can give its length in bytes, as the one with 5
  // does. That case keeps the tab while 0x01 and 0x7F become U+FFFD. Valid UTF-8 is not converted
  // a second time, but "&lt;" is escaped again, because input counts as text and not as markup.
  const struct { std::string in; const char* out; } cases[] = {
      {"<script>alert('x')</script>", "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;"},
      {"A & \"B\"", "A &amp; &quot;B&quot;"},
      {"K\xE4se \x80", "K\xC3\xA4se \xE2\x82\xAC"},          // Windows-1252 bytes
      {"K\xC3\xA4se", "K\xC3\xA4se"},                        // already UTF-8
      {"a\x81z", "a\xEF\xBF\xBDz"},                          // unassigned byte
      {std::string("a\x01\tb\x7F", 5), "a\xEF\xBF\xBD\tb\xEF\xBF\xBD"},
      {"&lt;", "&amp;lt;"},
  };
  for (const auto& c : cases) EXPECT_EQ(HtmlText(c.in), c.out) << c.in;
}

TEST(ReportHtmlTest, NumbersUseGermanSeparators) {
  // The argument is in minutes: 90 / 60 gives 1,50, and 1 / 60 = 0.0167 rounds to 0,02.
  EXPECT_EQ(FormatHours(90), "1,50");
  EXPECT_EQ(FormatHours(1), "0,02");
  EXPECT_EQ(FormatHours(-30), "-0,50");
  EXPECT_EQ(FormatHours(0), "0,00");
  EXPECT_EQ(FormatHours(74070), "1.234,50");
  EXPECT_EQ(FormatHours(600000000.0 * 10), "100.000.000,00");
  // Days come in tenths, so 125 stands for 12,5.
  EXPECT_EQ(FormatDays(125), "12,5");
  EXPECT_EQ(FormatDays(-5), "-0,5");
  EXPECT_EQ(FormatCount(0), "0");
  EXPECT_EQ(FormatCount(999), "999");
  EXPECT_EQ(FormatCount(1000), "1.000");
  EXPECT_EQ(FormatCount(-1234567), "-1.234.567");
}

// The totals agree with the rows: 180 - 30 in the wage types and 90 - 30 + 90 in the persons both
// give the 150 minutes, and 2 + 1 records give 3.
TransferReport Sample() {
  TransferReport r;
  r.schema = "MANDANT1";
  r.circle = "0<1>";
  r.abr = 240;
  r.von = "2024.05.01";
  r.bis = "2024.05.31";
  r.lgp = "DATEV";
  r.exporter = "DATEV";
  r.atRunEnd = true;
  r.records = 3;
  r.personsWithRecords = 2;
  r.minutes = 150;
  r.wageTypes = {{"<1200>", 2, 2, 180, 0}, {"2000", 1, 1, -30, 5}};
  r.persons = {{"1001", "U1", "<1200>", "K&1", 1, 90, 0},
               {"1001", "U1", "2000", "K1", 1, -30, 5},
               {"1002", "U2", "<1200>", "K2", 1, 90, 0}};
  DiffLine d;
  d.of = 239;
  d.ofVon = "2024.04.01";
  d.ofBis = "2024.04.30";
  d.pnr = "1001";
  d.lna = "\"2000\"";
  d.oldMinutes = 90;
  d.newMinutes = 60;
  d.diffMinutes = -30;
  r.diffs = {d};
  r.log.found = true;
  r.log.file = "../log/log#lug.txt";
  LogMessageGroup g;
  g.severity = LogSeverity::Error;
  g.text = "SQL_X, ERROR: 1, <bad>";
  g.detail = "SELECT '<x>'";
  g.count = 2;
  r.messages = {g};
  r.filesKnown = true;
  r.files = {{"a&b.csv", 10, 2, "00ff", "01.06.2024 10:00:00"}};
  // The last value tells whether the table could be read; with false the page shows "nicht lesbar"
  // instead of the 0.
  r.staging = {{"Zta333Ld1", 4, true}, {"Zta333Xx", 0, false}};
  return r;
}

TEST(ReportHtmlTest, ThePageCarriesEveryTextAsTextAndNeedsNothingFromOutside) {
  std::string html = RenderReportHtml(Sample());
  for (const char* outside : {"<script", "src=", "href=", "url(", "@import", "<link", "http",
                              "<1200>", "<bad>", "<x>", "<1>"})
    EXPECT_EQ(html.find(outside), std::string::npos) << outside;
  // The same texts must turn up escaped, so a page that merely dropped them would pass the loop
  // above but fail here.
  for (const char* text : {"&lt;1200&gt;", "&quot;2000&quot;", "SQL_X, ERROR: 1, &lt;bad&gt;",
                           "SELECT &#39;&lt;x&gt;&#39;", "a&amp;b.csv", "Abrechnungskreis 0&lt;1&gt;"})
    EXPECT_NE(html.find(text), std::string::npos) << text;
  EXPECT_EQ(html.rfind("<!DOCTYPE html>\n<html lang=\"de\">\n<head>\n<meta charset=\"utf-8\">", 0), 0u);
  // Sections in reading order.
  size_t last = 0;
  for (const char* id : {"lauf", "zusammenfassung", "lohnarten", "personen", "differenzen",
                         "meldungen", "uebergabe"}) {
    size_t at = html.find(std::string("<section id=\"") + id + "\">");
    EXPECT_NE(at, std::string::npos) << id;
    EXPECT_GT(at, last) << id;
    last = at;
  }
  // The lines of each person and difference are on the second page.
  std::string details;
  const char* failedOp = nullptr;
  // The page arrives in pieces through the callback; joining them first lets a searched text span
  // two pieces.
  ASSERT_EQ(WriteReportDetailsHtml(Sample(), [&details](const std::string& p) { details += p; return true; },
                                   &failedOp),
            0);
  EXPECT_NE(details.find("K&amp;1"), std::string::npos);
  EXPECT_EQ(details.find("<script"), std::string::npos);
  // Person 1001 has two rows: 1 + 1 records, 90 - 30 = 60 minutes as 1,00 and 0 + 5 tenths of a
  // day as 0,5.
  EXPECT_NE(details.find("<tr class=\"sum\"><td>Summe 1001</td><td></td><td></td><td></td>"
                      "<td class=\"n\">2</td><td class=\"n\">1,00</td><td class=\"n\">0,5</td></tr>"),
            std::string::npos);
  EXPECT_NE(details.find("<h3>Rückrechnung der Abrechnung 239 (01.04.2024 – 30.04.2024)</h3>"),
            std::string::npos);
  EXPECT_NE(details.find("<td class=\"n\">1,50</td><td class=\"n\">1,00</td><td class=\"n\">-0,50</td>"),
            std::string::npos);
  EXPECT_NE(html.find("<td>Zta333Xx</td><td class=\"n\">nicht lesbar</td>"), std::string::npos);
}

TEST(ReportHtmlTest, TheChartHasOneBarPerWageTypeScaledToTheLargest) {
  std::string html = RenderReportHtml(Sample());
  size_t svg = html.find("<svg ");
  ASSERT_NE(svg, std::string::npos);
  // Only the chart's own markup is searched, so a wage type in a table elsewhere cannot satisfy
  // the checks.
  std::string chart = html.substr(svg, html.find("</svg>", svg) - svg);
  // 180 minutes is the largest amount and takes the full 430; 30 of 180 gives 71.67, rounded to
  // 72, for the next bar.
  EXPECT_NE(chart.find("<rect class=\"pos\" x=\"150\" y=\"5\" width=\"430\" height=\"14\"/>"),
            std::string::npos)
      << chart;
  // -0,50 hours against 3,00: a sixth of the width, marked negative.
  EXPECT_NE(chart.find("<rect class=\"neg\" x=\"150\" y=\"25\" width=\"72\" height=\"14\"/>"),
            std::string::npos)
      << chart;
  EXPECT_NE(chart.find(">&lt;1200&gt;</text>"), std::string::npos);
  EXPECT_NE(chart.find(">-0,50 h</text>"), std::string::npos);
}

TEST(ReportHtmlTest, TheSummaryNamesTheRunAndItsNumbers) {
  TransferReport r = Sample();
  r.lfn = 2;
  r.personsComputed = 5;
  r.diffRecords = 1;
  r.excludedRecords = 1;
  // Summary values are plain text: "0<1>" and "a&b.csv" come back unescaped, unlike on the page.
  auto s = ReportSummary(r);
  ASSERT_GE(s.size(), 7u);
  EXPECT_EQ(s[0].second, "Abrechnungskreis 0<1>, Abrechnung 240 (01.05.2024 – 31.05.2024), "
                         "Zwischenabrechnung Nr. 2");
  EXPECT_EQ(s[1].second, "5 berechnet, 2 mit Transfersätzen");
  EXPECT_EQ(s[2].second, "3, davon 1 Differenzsatz, 1 von der Übergabe ausgeschlossen");
  EXPECT_EQ(s[3].second, "2,50");
  // The groups' count fields are added up, so the single error group with count 2 gives 2 errors.
  EXPECT_EQ(s[5].second, "2 Fehler, 0 abgewiesen, 0 Warnungen");
  EXPECT_EQ(s[6].second, "a&b.csv (2 Zeilen)");
  r.files[0].lines = 1;
  r.diffRecords = 2;
  LogMessageGroup w;
  // The severity is left at its default, which the summary counts as a warning.
  w.count = 1;
  r.messages.push_back(w);
  s = ReportSummary(r);
  EXPECT_EQ(s[2].second, "3, davon 2 Differenzsätze, 1 von der Übergabe ausgeschlossen");
  EXPECT_EQ(s[5].second, "2 Fehler, 0 abgewiesen, 1 Warnung");
  EXPECT_EQ(s[6].second, "a&b.csv (1 Zeile)");
  EXPECT_EQ(s.back().second, "Zta333Ld1 (4), Zta333Xx (nicht lesbar)");
}

TEST(ReportHtmlTest, ReportNamesStayOnePlainFileName) {
  const struct { const char* circle; const char* stamp; const char* name; } cases[] = {
      {"01", "05.06.2024 07:08:09", "Uebergabe_01_240_3_20240605_070809.html"},
      {"A-b9", "05.06.2024 07:08:09", "Uebergabe_A-b9_240_3_20240605_070809.html"},
      {"../x", "05.06.2024 07:08:09", "Uebergabe_%2E%2E%2Fx_240_3_20240605_070809.html"},
      {"a b\\", "05.06.2024 07:08:09", "Uebergabe_a%20b%5C_240_3_20240605_070809.html"},
  };
  for (const auto& c : cases) EXPECT_EQ(ReportFileName(c.circle, 240, 3, c.stamp), c.name) << c.circle;
  // Without a timestamp the local time names the file.
  std::string name = ReportFileName("01", 240, 0, "");
  // The clock decides the digits, so only the length is compared.
  EXPECT_EQ(name.size(), std::string("Uebergabe_01_240_0_20240605_070809.html").size()) << name;
}

}  // namespace
