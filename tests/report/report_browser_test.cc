// The transfer report in a real browser: headless Chromium loads the page
// a run wrote, and the text it renders must show the run's totals and
// whether all of it was handed over, a billing with differences must show
// them, an aborted run and a preview must be marked at the top, and texts
// from the database must stay text.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "report/report_fixture.h"
#include "support/test_install.h"

namespace {

using report_fixture::Hours;

// chromium on PATH; empty when there is none.
std::string FindChromium() {
  const char* path = getenv("PATH");
  std::string dirs = path ? path : "";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/chromium";
    if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return std::string();
}

// The DOM Chromium builds from the file, serialised.
std::string DumpDom(const std::string& chromium, const std::string& file, const std::string& profile) {
  std::string cmd = "timeout 120 '" + chromium +
                    "' --headless --disable-gpu --disable-quic --no-first-run "
                    "--disable-background-networking --disable-component-update --disable-sync "
                    "--user-data-dir='" + profile + "' " +
                    (geteuid() == 0 ? "--no-sandbox " : "") + "--dump-dom 'file://" + file +
                    "' 2>/dev/null";
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return out;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// The text of a DOM: elements dropped, the references a serialiser writes
// turned back into characters, white space folded.
std::string TextOf(const std::string& dom) {
  std::string text;
  bool tag = false;
  for (size_t i = 0; i < dom.size(); i++) {
    char c = dom[i];
    if (c == '<') { tag = true; text += ' '; continue; }
    if (c == '>' && tag) { tag = false; continue; }
    if (tag) continue;
    if (c == '&') {
      const struct { const char* ref; const char* ch; } refs[] = {
          {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&nbsp;", " "}};
      bool done = false;
      for (const auto& r : refs) {
        if (dom.compare(i, strlen(r.ref), r.ref) == 0) {
          text += r.ch;
          i += strlen(r.ref) - 1;
          done = true;
          break;
        }
      }
      if (done) continue;
    }
    text += (c == '\n' || c == '\t' || c == '\r') ? ' ' : c;
  }
  std::string folded;
  for (char c : text)
    if (c != ' ' || (!folded.empty() && folded.back() != ' ')) folded += c;
  return folded;
}

class ReportBrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    chromium_ = FindChromium();
    ASSERT_FALSE(chromium_.empty()) << "chromium is not on PATH (scripts/install-deps.sh installs it)";
    ASSERT_TRUE(report_fixture::Create(&inst_));
  }
  // The rendered text of the report of billing abr, or of its second page.
  std::string Rendered(int abr, bool details = false) {
    std::vector<std::string> names = report_fixture::Reports(inst_, abr, 0);
    if (names.size() != 1) return "(" + std::to_string(names.size()) + " reports)";
    std::string name = details ? report_fixture::DetailsName(names[0]) : names[0];
    dom_ = DumpDom(chromium_, report_fixture::ReportDir(inst_) + "/" + name,
                   inst_.root + "/chromium-profile-" + std::to_string(abr) + (details ? "d" : ""));
    return TextOf(dom_);
  }
  std::string chromium_, dom_;
  TestInstall inst_;
};

TEST_F(ReportBrowserTest, TheRenderedReportShowsTheTotalsAndTheDifferences) {
  ASSERT_EQ(inst_.Run({"lugtest", "MANDANT1", "01", "240", "0"}).exitCode, 1);
  report_fixture::Totals may = report_fixture::RunTotals(&inst_, 240, 0);
  std::string text = Rendered(240);
  ASSERT_NE(text.find("Übergabebericht Lohn und Gehalt"), std::string::npos) << text;
  EXPECT_NE(text.find("Abrechnungskreis 01 · Abrechnung 240 · 01.05.2024 – 31.05.2024 · Endabrechnung"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Personen 3 berechnet, " + std::to_string(may.persons) + " mit Transfersätzen"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Transfersätze " + std::to_string(may.records) + ", davon 0 Differenzsätze"),
            std::string::npos);
  EXPECT_NE(text.find("Stunden " + Hours(may.minutes) + " Tage"), std::string::npos) << text;
  EXPECT_NE(text.find("Summe " + std::to_string(may.records) + " " + std::to_string(may.persons) +
                      " " + Hours(may.minutes)),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Alles Berechnete wurde übergeben."), std::string::npos) << text;
  EXPECT_NE(dom_.find("<svg"), std::string::npos);
  EXPECT_EQ(dom_.find("<script"), std::string::npos);
  // The cost centre with markup is shown as it is stored, and made no element.
  text = Rendered(240, true);
  EXPECT_NE(text.find("1002 1002 1200 <b>K&2</b> 1 0,75"), std::string::npos) << text;
  EXPECT_EQ(dom_.find("<b>K"), std::string::npos);

  ASSERT_TRUE(inst_.Exec("MANDANT1", report_fixture::kLaterJune));
  ASSERT_EQ(inst_.Run({"lugtest", "MANDANT1", "01", "241", "0"}).exitCode, 1);
  text = Rendered(241);
  EXPECT_NE(text.find("Transfersätze 2, davon 1 Differenzsatz"), std::string::npos) << text;
  EXPECT_NE(text.find("Rückrechnung der Abrechnung 240 (01.05.2024 – 31.05.2024) Lohnart Personen "
                      "Stunden bisher Stunden neu Differenz Tage bisher Tage neu Differenz "
                      "1200 1 1,50 2,50 1,00"),
            std::string::npos)
      << text;
  text = Rendered(241, true);
  EXPECT_NE(text.find("Rückrechnung der Abrechnung 240 (01.05.2024 – 31.05.2024) Person Lohnart "
                      "Stunden bisher Stunden neu Differenz Tage bisher Tage neu Differenz "
                      "1001 1200 1,50 2,50 1,00 0,0 0,0 0,0"),
            std::string::npos)
      << text;
}

}  // namespace

namespace {

// Booked time that no mapping line takes: the rendered page names it at
// the top and shows the section "Nicht übertragen" with the booked,
// transferred and not transferred hours side by side, the account with
// its reason and the person's line.
TEST_F(ReportBrowserTest, TheRenderedReportShowsWhatWasNotTransferred) {
  ASSERT_TRUE(inst_.Exec("MANDANT1",
                         "INSERT INTO Zta331Zkb (ZkbPnr, ZkbZtr, ZkbDtm, ZkbKst, ZkbKtr, ZkbKrt, "
                         "ZkbZkt, ZkbStd) VALUES ('1003', 3, '2024-05-01', 'K3', 'T3', 'L', 'GLZ', 120)"));
  ASSERT_EQ(inst_.Run({"lugtest", "MANDANT1", "01", "240", "0"}).exitCode, 1);
  report_fixture::Totals may = report_fixture::RunTotals(&inst_, 240, 0);
  std::string text = Rendered(240);
  EXPECT_NE(text.find("Alles Berechnete wurde übergeben. Gebuchte Zeit, die keine Zuordnungszeile "
                      "übernimmt: 2,00 Std. (1 Konto), siehe Nicht übertragen ."),
            std::string::npos)
      << text;
  // The fixture's bookings (2175 minutes) and the unmapped 120.
  EXPECT_NE(text.find("Stunden gebucht / übertragen / nicht übertragen 38,25 / " +
                      Hours(may.minutes) + " / 2,00"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(" Nicht übertragen Gebucht ist, was die berechneten Personen"), std::string::npos)
      << text;
  EXPECT_NE(text.find("Stunden gebucht Stunden übertragen Stunden nicht übertragen 38,25 " +
                      Hours(may.minutes) + " 2,00 Je Konto Konto Grund Personen Buchungen Stunden "
                      "GLZ keine Zuordnungszeile der Schnittstelle DV1 1 1 2,00 Summe 1 2,00 "
                      "Je Person und Konto Person Konto Buchungen Stunden 1003 GLZ 1 2,00 "),
            std::string::npos)
      << text;
  EXPECT_NE(dom_.find("<a href=\"#nicht-uebertragen\">"), std::string::npos);
  EXPECT_NE(dom_.find("<section id=\"nicht-uebertragen\">"), std::string::npos);
}

// A run aborted in the export: the top of the rendered page says so and
// names the line that stopped it, and nothing claims a hand-over. (An
// abort before the run has read its interface and period, such as an
// interface name longer than its column, leaves no report: there is no
// billing to report on.)
TEST_F(ReportBrowserTest, AnAbortedRunIsMarkedAtTheTop) {
  inst_.Run({"lugtest", "MANDANT1", "01", "240", "0"}, {"LUG_FILE_FAIL=open"});
  ASSERT_EQ(inst_.Query("MANDANT1", "SELECT AkrAdt FROM O1001AbrKreis"), "60\n");
  std::string text = Rendered(240);
  EXPECT_NE(text.find("Übergabebericht Lohn und Gehalt Abrechnungskreis 01 · Abrechnung 240 · "
                      "01.05.2024 – 31.05.2024 · Endabrechnung Lauf abgebrochen (Status 60): "
                      "nichts wurde an das Lohnprogramm übergeben. Abgebrochen wegen: Datevdatei "
                      "kann nicht geoeffnet werden !"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Laufstatus 60 (abgebrochen)"), std::string::npos) << text;
  EXPECT_NE(text.find("Übergeben nichts (Lauf abgebrochen)"), std::string::npos) << text;
  EXPECT_EQ(text.find("Alles Berechnete"), std::string::npos) << text;
  EXPECT_NE(dom_.find("class=\"verdict abort\""), std::string::npos);
  text = Rendered(240, true);
  EXPECT_NE(text.find("Lauf abgebrochen (Status 60): nichts wurde an das Lohnprogramm übergeben."),
            std::string::npos)
      << text;
}

}  // namespace

namespace {

// A preview: the top of both rendered pages says that nothing was handed
// over and the database is unchanged, before the outcome, which says what
// would be handed over.
TEST_F(ReportBrowserTest, APreviewIsMarkedAtTheTop) {
  ASSERT_EQ(inst_.Run({"lugtest", "MANDANT1", "01", "240", "0", "/V"}).exitCode, 1);
  EXPECT_TRUE(report_fixture::Reports(inst_, 240, 0).empty());
  std::string folder, main, details;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(report_fixture::ReportDir(inst_), ec))
    if (e.path().filename().string().rfind("Vorschau_01_240_", 0) == 0) folder = e.path().string();
  ASSERT_FALSE(folder.empty());
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    std::string name = e.path().filename().string();
    const std::string html = ".html";
    if (name.rfind("Uebergabe_01_240_0_", 0) != 0 || name.size() < html.size() ||
        name.compare(name.size() - html.size(), html.size(), html) != 0)
      continue;
    (name.find("_Personen.html") != std::string::npos ? details : main) = e.path().string();
  }
  ASSERT_FALSE(main.empty());
  ASSERT_FALSE(details.empty());
  const std::string mark =
      "Vorschau: nichts wurde an das Lohnprogramm übergeben, die Datenbank ist unverändert.";
  std::string text = TextOf(dom_ = DumpDom(chromium_, main, inst_.root + "/chromium-profile-v"));
  EXPECT_NE(text.find("Übergabebericht Lohn und Gehalt Abrechnungskreis 01 · Abrechnung 240 · "
                      "01.05.2024 – 31.05.2024 · Endabrechnung " + mark),
            std::string::npos)
      << text;
  EXPECT_LT(text.find(mark), text.find("Alles Berechnete würde übergeben."));
  EXPECT_NE(text.find("Übergeben nichts (Vorschau)"), std::string::npos) << text;
  EXPECT_NE(text.find("In der Vorschau erzeugt (nicht übergeben)"), std::string::npos) << text;
  EXPECT_NE(text.find("datev.csv"), std::string::npos) << text;
  EXPECT_EQ(text.find("wurde übergeben."), std::string::npos) << text;
  EXPECT_NE(dom_.find("class=\"mark\""), std::string::npos);
  text = TextOf(DumpDom(chromium_, details, inst_.root + "/chromium-profile-vd"));
  EXPECT_NE(text.find("Personen und Differenzen Abrechnungskreis 01 · Abrechnung 240 · "
                      "01.05.2024 – 31.05.2024 · Endabrechnung " + mark),
            std::string::npos)
      << text;
}

}  // namespace
