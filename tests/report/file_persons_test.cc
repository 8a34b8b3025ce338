// The person field of every payroll program's export file, against the
// files the built program writes: the demo's May billing handed to each
// program of the demo, every line of every file it writes that is not a
// header, trailer or section line names exactly one of the persons whose
// records the run exported, and each of them is found in a file.
#include "report/file_persons.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/test_install.h"

namespace {

namespace fs = std::filesystem;

// The demo's programs that write files (the others hand over staging
// tables only), by their switch script under db/demo/exporters.
const char* const kScripts[] = {
    "",  // DATEV, the demo's own interface
    "04-paisy.sql",  "05-loga2001.sql", "08-xxl_exact.sql", "10-schleupen.sql", "11-proal.sql",
    "12-sap.sql",    "13-sbs.sql",      "14-baumann.sql",   "15-sage.sql",      "16-lodas.sql",
    "17-raet.sql",   "18-paisy_br.sql", "19-god.sql",       "20-topas.sql",     "21-perman.sql",
};

// What the hand-over test adjusts so that these programs take June's
// cost centres; May's are the same.
std::string Adjustment(const std::string& script) {
  if (script == "10-schleupen.sql" || script == "11-proal.sql")
    return "UPDATE Zta331Zkb SET ZkbKst = substr(ZkbKst, 4) WHERE ZkbKst LIKE 'KST%';";
  if (script == "15-sage.sql") return "UPDATE Zta331Zkb SET ZkbKst = replace(ZkbKst, 'KST', 'K');";
  return std::string();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  for (size_t pos = 0; pos < text.size();) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return out;
}

TEST(FilePersonsTest, EveryDataLineOfEveryProgramsFileNamesExactlyOneExportedPerson) {
  const std::string demo = std::string(LUG_SOURCE_DIR) + "/db/demo/";
  for (const char* script : kScripts) {
    SCOPED_TRACE(*script == '\0' ? "DATEV" : script);
    TestInstall inst;
    ASSERT_TRUE(inst.Create());
    ASSERT_TRUE(inst.Exec("ZTAZENTRAL", ReadFile(demo + "central_calendar.sql")));
    std::string client = "ATTACH DATABASE '" + inst.dbdir + "/ZTAZENTRAL.db' AS ZTAZENTRAL;" +
                         ReadFile(demo + "client_config.sql") +
                         ReadFile(demo + "client_persons.sql");
    if (*script != '\0') client += ReadFile(demo + "exporters/" + script) + Adjustment(script);
    ASSERT_TRUE(inst.Exec("MANDANT1", client));
    ASSERT_EQ(inst.Run({"lugtest", "MANDANT1", "01", "240", "0"}).exitCode, 1);
    ASSERT_EQ(inst.Query("MANDANT1", "SELECT AkrAdt FROM O1001AbrKreis WHERE AkrNum = '01'"),
              "98\n");

    std::map<std::string, PersonCodes> persons;
    for (const std::string& row : Lines(inst.Query(
             "MANDANT1", "SELECT DISTINCT Zk1Pnr, Zk1Upn FROM Zta331Zk1 WHERE Zk1Abr = 240"))) {
      size_t bar = row.find('|');
      PersonCodes& c = persons[row.substr(0, bar)];
      c.pnr = row.substr(0, bar);
      c.upns.push_back(row.substr(bar + 1));
    }
    ASSERT_GE(persons.size(), 5u);

    const std::string dir = inst.root + "/Transfer/Lohn und Gehalt/Export/MANDANT1";
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
      names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    ASSERT_FALSE(names.empty());
    std::map<std::string, int> found;
    for (const std::string& name : names) {
      EXPECT_TRUE(FileNamesPersons(name)) << name;
      std::vector<FileLine> lines;
      ASSERT_EQ(PersonFileDataLines(dir + "/" + name, name, &lines), 0) << name;
      EXPECT_FALSE(lines.empty()) << name;
      for (const FileLine& l : lines) {
        std::vector<std::string> whose;
        for (const auto& p : persons)
          if (LineIsPersons(name, l.text, p.second)) whose.push_back(p.first);
        EXPECT_EQ(whose.size(), 1u) << name << " line " << l.number << ": " << l.text;
        if (whose.size() == 1) found[whose[0]]++;
        // The search for that person gives the line.
        if (whose.size() == 1) {
          std::vector<FileLine> mine;
          ASSERT_EQ(PersonLinesOfFile(dir + "/" + name, name, persons[whose[0]], &mine), 0);
          EXPECT_TRUE(std::any_of(mine.begin(), mine.end(),
                                  [&](const FileLine& m) { return m.number == l.number; }))
              << name << " line " << l.number;
        }
      }
    }
    EXPECT_EQ(found.size(), persons.size());
  }
}

TEST(FilePersonsTest, AFileOfNoKnownFormatNamesNoPerson) {
  std::vector<FileLine> lines;
  EXPECT_FALSE(FileNamesPersons("README.TXT"));
  EXPECT_FALSE(FileNamesPersons("LodasSST-"));  // a name that only begins the names
  EXPECT_EQ(PersonFileDataLines("/nonexistent/README.TXT", "README.TXT", &lines), 100);
  EXPECT_EQ(PersonFileDataLines("/nonexistent/datev.csv", "datev.csv", &lines), -1);
  PersonCodes c;
  c.pnr = "1001";
  c.upns = {"1001"};
  // DATEV's first field; the firm's header line is no data line.
  EXPECT_TRUE(LineIsPersons("datev.csv", "1001;1;;1300;;;2,00;;;KST100;", c));
  EXPECT_FALSE(LineIsPersons("datev.csv", "10011;1;;1300;;;2,00;;;KST100;", c));
  EXPECT_FALSE(LineIsPersons("datev.csv", "", c));
}

}  // namespace
