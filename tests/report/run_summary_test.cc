// Beside every run's report: its part of the run log (.log, UTF-8) and its
// summary (.json), for a completed run, an aborted one and one whose report
// could not read its rows; the log files outlast the log's generations.
// The summary is read with a small JSON reader, which also proves it well
// formed.
#include "report/run_summary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "report/report_fixture.h"
#include "report/sha256.h"
#include "support/test_install.h"

namespace {

using report_fixture::Reports;

// A JSON text as its scalars by path ("billing.number", "files[0].name");
// strings unescaped, other values as written ("null", "true", "12.50").
// False on anything that is not one well-formed JSON value.
class JsonReader {
 public:
  bool Read(const std::string& text, std::map<std::string, std::string>* out) {
    t_ = text;
    i_ = 0;
    out_ = out;
    out->clear();
    if (!Value("")) return false;
    Blank();
    return i_ == t_.size();
  }

 private:
  void Blank() {
    while (i_ < t_.size() && (t_[i_] == ' ' || t_[i_] == '\n' || t_[i_] == '\r' || t_[i_] == '\t'))
      i_++;
  }
  bool String(std::string* s) {
    if (i_ >= t_.size() || t_[i_] != '"') return false;
    for (i_++; i_ < t_.size() && t_[i_] != '"'; i_++) {
      unsigned char c = static_cast<unsigned char>(t_[i_]);
      if (c < 0x20) return false;
      if (c != '\\') {
        *s += static_cast<char>(c);
        continue;
      }
      if (++i_ >= t_.size()) return false;
      char e = t_[i_];
      if (e == 'u') {
        if (i_ + 4 >= t_.size()) return false;
        unsigned long cp = strtoul(t_.substr(i_ + 1, 4).c_str(), nullptr, 16);
        if (cp >= 0x80) return false;  // the writer escapes control characters only
        *s += static_cast<char>(cp);
        i_ += 4;
      } else if (e == '"' || e == '\\' || e == '/') {
        *s += e;
      } else if (e == 'n') {
        *s += '\n';
      } else {
        return false;
      }
    }
    if (i_ >= t_.size()) return false;
    i_++;
    return true;
  }
  bool Value(const std::string& path) {
    Blank();
    if (i_ >= t_.size()) return false;
    char c = t_[i_];
    if (c == '{' || c == '[') {
      bool object = c == '{';
      i_++;
      Blank();
      if (i_ < t_.size() && t_[i_] == (object ? '}' : ']')) {
        i_++;
        (*out_)[path] = object ? "{}" : "[]";
        return true;
      }
      for (int n = 0;; n++) {
        std::string sub;
        if (object) {
          Blank();
          std::string key;
          if (!String(&key)) return false;
          Blank();
          if (i_ >= t_.size() || t_[i_++] != ':') return false;
          sub = path.empty() ? key : path + "." + key;
        } else {
          sub = path + "[" + std::to_string(n) + "]";
        }
        if (!Value(sub)) return false;
        Blank();
        if (i_ >= t_.size()) return false;
        if (t_[i_] == ',') {
          i_++;
          continue;
        }
        if (t_[i_++] != (object ? '}' : ']')) return false;
        return true;
      }
    }
    if (c == '"') {
      std::string s;
      if (!String(&s)) return false;
      (*out_)[path] = s;
      return true;
    }
    size_t start = i_;
    while (i_ < t_.size() && (isalnum(static_cast<unsigned char>(t_[i_])) || t_[i_] == '-' ||
                              t_[i_] == '.' || t_[i_] == '+'))
      i_++;
    std::string word = t_.substr(start, i_ - start);
    if (word.empty()) return false;
    bool number = word.find_first_not_of("-0123456789.") == std::string::npos;
    if (!number && word != "null" && word != "true" && word != "false") return false;
    (*out_)[path] = word;
    return true;
  }

  std::string t_;
  size_t i_ = 0;
  std::map<std::string, std::string>* out_ = nullptr;
};

std::string Sha256Of(const std::string& bytes) {
  Sha256 s;
  Sha256Init(&s);
  Sha256Update(&s, bytes.data(), bytes.size());
  return Sha256Hex(&s);
}

// The file's lines without their CR LF ends; false when one is missing.
bool CrLfLines(const std::string& text, std::vector<std::string>* lines) {
  lines->clear();
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find("\r\n", at);
    if (end == std::string::npos) return false;
    lines->push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return true;
}

class RunSummaryTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(report_fixture::Create(&inst_)); }
  ProgramResult Run(const std::string& abr, const std::vector<std::string>& env = {}) {
    return inst_.Run({"lugtest", "MANDANT1", "01", abr, "0"}, env);
  }
  // The newest report of billing abr and the files beside it.
  std::string Newest(int abr) {
    std::vector<std::string> names = Reports(inst_, abr, 0);
    return names.empty() ? std::string() : names.back();
  }
  std::map<std::string, std::string> Summary(const std::string& name) {
    std::map<std::string, std::string> fields;
    std::string path = report_fixture::ReportDir(inst_) + "/" + report_fixture::BesideName(name, ".json");
    std::string text = ReadFile(path);
    EXPECT_TRUE(JsonReader().Read(text, &fields)) << path << "\n" << text;
    return fields;
  }
  std::string Beside(const std::string& name, const char* ext) {
    return ReadFile(report_fixture::ReportDir(inst_) + "/" + report_fixture::BesideName(name, ext));
  }
  TestInstall inst_;
};

TEST_F(RunSummaryTest, ACompletedRunsSummaryHoldsItsKeyCountsHoursFilesAndNoProblem) {
  ASSERT_EQ(Run("240").exitCode, 1);
  std::string name = Newest(240);
  ASSERT_FALSE(name.empty());
  std::map<std::string, std::string> j = Summary(name);
  report_fixture::Totals t = report_fixture::RunTotals(&inst_, 240, 0);
  std::string csv = ReadFile(inst_.root + "/Transfer/Lohn und Gehalt/Export/MANDANT1/datev.csv");
  ASSERT_FALSE(csv.empty());
  char hours[32];
  snprintf(hours, sizeof hours, "%.2f", t.minutes / 60.0);
  // The run key is the stamp of the run's start line.
  std::string start;
  // The booked hours are the run's own count, as its log line gives them.
  std::string booked, missed;
  for (const std::string& l : inst_.LogLines()) {
    if (l.rfind("LuG-Uebergabe Akr:01, Schema:MANDANT1 am ", 0) == 0) start = l.substr(41, 19);
    int persons = 0, bookings = 0, missedBookings = 0;
    double h = 0, m = -1;
    if (sscanf(l.c_str(), "Gebucht im Zeitraum: %d Personen, %d Buchungen, %lf Std.; davon nicht "
                          "übertragen: %d Buchungen, %lf Std.",
               &persons, &bookings, &h, &missedBookings, &m) == 5) {
      char buf[64];
      snprintf(buf, sizeof buf, "%.2f", h);
      booked = buf;
      snprintf(buf, sizeof buf, "%.2f", m);
      missed = buf;
    }
  }
  ASSERT_FALSE(booked.empty());
  const std::map<std::string, std::string> expected = {
      {"format", "1"},
      {"runKey", start},
      {"schema", "MANDANT1"},
      {"circle", "01"},
      {"billing.number", "240"},
      {"billing.from", "2024-05-01"},
      {"billing.to", "2024-05-31"},
      {"billing.interim", "false"},
      {"run", "0"},
      {"payrollProgram", "DATEV"},
      {"exporter", "DATEV"},
      {"status", "98"},
      {"outcome", "completed"},
      {"abortReason", "null"},
      {"counts.personsComputed", "3"},
      {"counts.personsWithRecords", std::to_string(t.persons)},
      {"counts.records", std::to_string(t.records)},
      {"counts.differenceRecords", "0"},
      {"counts.leftOutRecords", "0"},
      {"counts.errors", "0"},
      {"hours.handedOver", hours},
      {"hours.differences", "0.00"},
      {"hours.booked", booked},
      {"hours.notTransferred", missed},
      {"files[0].name", "datev.csv"},
      {"files[0].bytes", std::to_string(csv.size())},
      {"files[0].sha256", Sha256Of(csv)},
      {"staging", "[]"},
      {"problems", "[]"},
      {"report", name},
      {"log", report_fixture::BesideName(name, ".log")},
  };
  for (const auto& e : expected) {
    auto it = j.find(e.first);
    ASSERT_NE(it, j.end()) << e.first;
    EXPECT_EQ(it->second, e.second) << e.first;
  }
  EXPECT_EQ(j.count("files[1].name"), 0u);
  EXPECT_EQ(j["started"].substr(0, 4), start.substr(6, 4));
}

// Aborted in the export: outcome, status and reason; its files were
// discarded, so none is listed. A report that cannot read its rows still
// leaves the log file and a summary whose totals are unknown.
TEST_F(RunSummaryTest, AnAbortedRunAndAFailedReportLeaveASummaryToo) {
  ASSERT_EQ(Run("240", {"LUG_FILE_FAIL=open"}).exitCode, 1);
  std::string name = Newest(240);
  ASSERT_FALSE(name.empty());
  std::map<std::string, std::string> j = Summary(name);
  EXPECT_EQ(j["status"], "60");
  EXPECT_EQ(j["outcome"], "aborted");
  EXPECT_EQ(j["abortReason"], "Datevdatei kann nicht geoeffnet werden !");
  EXPECT_EQ(j["files"], "[]");
  EXPECT_EQ(j["problems[0].severity"], "error");
  EXPECT_EQ(j["problems[0].text"], "Datevdatei kann nicht geoeffnet werden !");
  EXPECT_EQ(j["problems[0].count"], "1");
  EXPECT_EQ(j["report"], name);

  ASSERT_TRUE(report_fixture::Create(&inst_));
  ASSERT_EQ(Run("240", {"LUG_DB_FAIL=SQL_GetReportTotals"}).exitCode, 1);
  ASSERT_TRUE(Reports(inst_, 240, 0).empty());
  std::vector<std::string> found;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(report_fixture::ReportDir(inst_), ec), end;
       !ec && it != end; it.increment(ec))
    found.push_back(it->path().filename().string());
  ASSERT_EQ(found.size(), 2u);
  std::string json = found[0].find(".json") != std::string::npos ? found[0] : found[1];
  std::string stem = json.substr(0, json.size() - 5);
  std::map<std::string, std::string> f = Summary(stem + ".html");
  EXPECT_EQ(f["status"], "98");
  EXPECT_EQ(f["outcome"], "completed");
  EXPECT_EQ(f["counts"], "null");
  EXPECT_EQ(f["hours"], "null");
  EXPECT_EQ(f["files[0].name"], "datev.csv");
  EXPECT_EQ(f["report"], "null");
  EXPECT_EQ(f["log"], stem + ".log");
  EXPECT_EQ(f["problems[0].severity"], "error");
  EXPECT_EQ(f["problems[0].text"].rfind("SQL_GetReportTotals, ERROR: ", 0), 0u)
      << f["problems[0].text"];
  EXPECT_NE(Beside(stem + ".html", ".log").find("Übergabebericht kann nicht erstellt werden"),
            std::string::npos);
}

// The log file beside a report is the run's own part of the run log, from
// its start block on, in UTF-8 with CR LF: no line of the run before it.
TEST_F(RunSummaryTest, TheLogFileIsTheRunsOwnPartOfTheLogInUtf8) {
  ASSERT_EQ(Run("240").exitCode, 1);
  size_t before = inst_.LogLines().size();
  ASSERT_EQ(Run("240").exitCode, 1);  // the circle keeps its log (AkrSsl 0)
  std::vector<std::string> run = inst_.LogLinesAfter(before);
  // The two empty lines before the start block end the run before.
  ASSERT_GE(run.size(), 3u);
  run.erase(run.begin(), run.begin() + 2);
  ASSERT_EQ(run[0], "Protokollierung gestartet, V5.70");
  std::vector<std::string> lines;
  std::string text = Beside(Newest(240), ".log");
  ASSERT_TRUE(CrLfLines(text, &lines)) << text;
  EXPECT_EQ(lines, run);
  EXPECT_NE(text.find("Übergabe Akr: 01 beginnt\r\n"), std::string::npos);
  EXPECT_EQ(text.find('\xdc'), std::string::npos);  // no Windows-1252 byte
}

// A circle that rotates its log at every start keeps ten generations: the
// first of eleven runs (the one for one person) is gone from them, not
// from its own log file.
TEST_F(RunSummaryTest, TheLogFilesOutlastTheLogsGenerations) {
  ASSERT_TRUE(inst_.Exec("MANDANT1", "UPDATE O1001AbrKreis SET AkrSsl = 1"));
  ASSERT_EQ(inst_.Run({"lugtest", "MANDANT1", "01", "240", "0", "/P1001"}).exitCode, 1);
  for (int i = 0; i < 10; i++) ASSERT_EQ(Run("240").exitCode, 1) << i;
  std::vector<std::string> names = Reports(inst_, 240, 0);
  ASSERT_EQ(names.size(), 11u);
  const std::string filter = "     FILTER AUF PNR: 1001 GESETZT !!";
  std::string logs;
  for (int g = 0; g <= 9; g++) {
    std::string path = inst_.root + "/Vantesium_php/log/log#lug" +
                       (g == 0 ? std::string() : "_" + std::to_string(g)) + ".txt";
    logs += ReadFile(path);
  }
  ASSERT_NE(logs.find("Protokollierung gestartet"), std::string::npos);
  EXPECT_EQ(logs.find(filter), std::string::npos) << "still in a generation";
  std::vector<std::string> lines;
  ASSERT_TRUE(CrLfLines(Beside(names[0], ".log"), &lines));
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Protokollierung gestartet, V5.70");
  EXPECT_EQ(std::count(lines.begin(), lines.end(), filter), 1);
  EXPECT_EQ(Summary(names[0])["counts.personsWithRecords"], "1");
}

TEST(JsonStringTest, TextsAreEscapedAndMadeUtf8) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"plain", "\"plain\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"tab\there\nline", "\"tab\\u0009here\\u000aline\""},
      {"\xdc" "bergabe", "\"\xc3\x9c" "bergabe\""},  // Windows-1252 from the log or database
      {"\xc3\x9c" "bergabe", "\"\xc3\x9c" "bergabe\""},  // the program's own UTF-8
  };
  for (const auto& c : cases) EXPECT_EQ(JsonString(c.in), c.out) << c.in;
}

}  // namespace
