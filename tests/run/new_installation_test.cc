// scripts/new-installation.sh: the client it builds passes the check and a
// final billing on it completes; a second client joins the installation;
// its SQL Server script holds T-SQL.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/test_install.h"

namespace {

// Output (standard output and error) of a shell command and its exit status.
std::string Shell(const std::string& command, int* status) {
  std::string out;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int rc = pclose(p);
  *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

const char* const kKey = "NeuKey7";

class NewInstallationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = "/tmp/lug-newinst-" + std::to_string(getpid());
    int status = -1;
    Shell("rm -rf '" + root_ + "'", &status);
  }
  void TearDown() override {
    int status = -1;
    if (getenv("LUG_KEEP_TEST_DIRS") == nullptr) Shell("rm -rf '" + root_ + "'", &status);
  }

  // The script with these options for root_.
  std::string Script(const std::string& options, int* status) {
    return Shell(std::string("LUG_INI_KEY=") + kKey + " LUG_INI='" LUG_INI_PROGRAM "' bash '" +
                     LUG_SOURCE_DIR "/scripts/new-installation.sh' " + options + " '" + root_ + "'",
                 status);
  }
  // lug-transfer in the working folder with the installation's data source and key.
  std::string Program(const std::string& args, int* status) {
    return Shell("cd '" + root_ + "/work' && ODBCINI='" + root_ + "/odbc.ini' LUG_INI_KEY=" + kKey +
                     " '" LUG_PROGRAM "' " + args,
                 status);
  }
  std::string Sql(const std::string& file, const std::string& sql) {
    int status = -1;
    return Shell("sqlite3 '" + root_ + "/db/" + file + ".db' \"" + sql + "\"", &status);
  }

  std::string root_;
};

TEST_F(NewInstallationTest, TheClientItBuildsPassesTheCheckAndAFinalBillingCompletes) {
  int status = -1;
  std::string out =
      Script("--year 2024 --first-billing 240 --schema kunde --circle 05 --location 04711", &status);
  ASSERT_EQ(status, 0) << out;
  for (const char* path : {"/work", "/Files/vantesium.ini", "/Vantesium_php/log", "/db/main.db",
                           "/db/KUNDE.db", "/db/ZTAZENTRAL.db", "/odbc.ini",
                           "/Transfer/Lohn- und Gehaltsübergabe"})
    EXPECT_TRUE(FileExists(root_ + path)) << path;
  EXPECT_EQ(Sql("ZTAZENTRAL", "SELECT MNDSCH, MNDSTO FROM ZTA112MND"), "KUNDE|04711\n");
  EXPECT_EQ(Sql("ZTAZENTRAL", "SELECT COUNT(*), MIN(BakDtm), MAX(BakDtm) FROM Zta133Bak"),
            "366|2024-01-01|2024-12-31\n");
  EXPECT_EQ(Sql("KUNDE", "SELECT COUNT(*), MIN(AbrNum), MAX(AbrNum), MAX(AbrBis) FROM Zta330Abr"),
            "12|240|251|2024-12-31\n");

  out = Program("--check lug KUNDE 05", &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(out, "Prüfung Schema KUNDE, Abrechnungskreis 05: vollständig\n");

  out = Program("lug KUNDE 05 240 0", &status);
  EXPECT_EQ(status, 1) << out;
  EXPECT_EQ(out, "\nLohn und Gehaltuebergabe fuer Akr: 05 und Abrnr: 240 ist beendet\n");
  EXPECT_EQ(Sql("KUNDE", "SELECT AkrAdt FROM O1001AbrKreis"), "98\n");
  // The example person's overtime and the two leave days of January.
  EXPECT_EQ(ReadFile(root_ + "/Transfer/Lohn und Gehalt/Export/KUNDE/datev.csv"),
            "1000;05;01/2024\r\n"
            "1;1;;1200;;;4,50;;;KST1;KT1\r\n"
            "1;2;     ;2000;16,00;;;;;KST1;KT1\r\n");
  EXPECT_EQ(Sql("KUNDE", "SELECT Zk1Lna, Zk1Std, Zk1Von, Zk1Bis FROM Zta331Zk1 ORDER BY Zk1Lna"),
            "1200|270|2024-01-01|2024-01-31\n2000|960|2024-01-02|2024-01-03\n");

  // The same client again is refused; another one joins the installation.
  out = Script("--year 2024 --schema KUNDE --circle 05", &status);
  EXPECT_EQ(status, 2) << out;
  EXPECT_NE(out.find("KUNDE.db exists: the client is there already"), std::string::npos) << out;
  out = Script("--year 2024 --schema KUNDE2 --no-person", &status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_EQ(Sql("ZTAZENTRAL", "SELECT COUNT(*) FROM Zta133Bak"), "366\n");
  EXPECT_EQ(Sql("KUNDE2", "SELECT COUNT(*) FROM Zta310Bsv"), "0\n");
  out = Program("--check lug KUNDE2 01", &status);
  EXPECT_EQ(status, 0) << out;
  out = Program("lug KUNDE2 01 1 0", &status);
  EXPECT_EQ(status, 1) << out;
  EXPECT_EQ(Sql("KUNDE2", "SELECT AkrAdt FROM O1001AbrKreis"), "98\n");
}

TEST_F(NewInstallationTest, ValuesThatWouldChangeItsSqlAreRefused) {
  for (const char* options : {"--schema 'A;B'", "--circle \"0'1\"", "--year 24", "--location 123456",
                              "--payroll 'DAT EV'", "--dsn 'a=b'"}) {
    int status = -1;
    std::string out = Script(options, &status);
    EXPECT_EQ(status, 2) << options << "\n" << out;
    EXPECT_FALSE(FileExists(root_ + "/db")) << options;
  }
}

// The script for SQL Server: the calendar in T-SQL first, then the
// client's rows, every table named with its schema. The rows go to the
// suite's T-SQL check (LUG_TSQL_LOG); the checker's grammar knows neither
// SET DATEFORMAT nor a common table expression before INSERT, so those two
// are checked here by their text.
TEST_F(NewInstallationTest, ItsSqlServerScriptHoldsTSql) {
  int status = -1;
  std::string out =
      Shell("bash '" LUG_SOURCE_DIR "/scripts/new-installation.sh' --print-sql --year 2024", &status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_FALSE(FileExists(root_));
  std::string text;
  size_t at = 0;
  while (at < out.size()) {
    size_t end = out.find('\n', at);
    if (end == std::string::npos) end = out.size();
    std::string line = out.substr(at, end - at);
    size_t comment = line.find("--");
    if (comment != std::string::npos) line.erase(comment);
    text += line + " ";
    at = end + 1;
  }
  std::vector<std::string> statements;
  at = 0;
  while (at < text.size()) {
    size_t end = text.find(';', at);
    if (end == std::string::npos) end = text.size();
    std::string s = text.substr(at, end - at);
    std::string squeezed;
    for (char c : s)
      if (!(c == ' ' && (squeezed.empty() || squeezed.back() == ' '))) squeezed += c;
    while (!squeezed.empty() && squeezed.back() == ' ') squeezed.pop_back();
    if (!squeezed.empty()) statements.push_back(squeezed);
    at = end + 1;
  }
  ASSERT_EQ(statements.size(), 15u) << out;
  EXPECT_EQ(statements[0], "SET DATEFORMAT ymd");
  EXPECT_EQ(statements[1].rfind("WITH d(x) AS (SELECT CAST('2024-01-01' AS datetime) UNION ALL "
                                "SELECT DATEADD(day, 1, x) FROM d",
                                0),
            0u)
      << statements[1];
  EXPECT_NE(statements[1].find(" OPTION (MAXRECURSION 366)"), std::string::npos);
  const char* log = getenv("LUG_TSQL_LOG");
  std::ofstream tsql;
  if (log != nullptr) tsql.open(log, std::ios::app);
  for (size_t i = 2; i < statements.size(); i++) {
    EXPECT_EQ(statements[i].rfind("INSERT INTO ", 0), 0u) << statements[i];
    EXPECT_TRUE(statements[i].rfind("INSERT INTO MANDANT1.", 0) == 0 ||
                statements[i].rfind("INSERT INTO ZTAZENTRAL.", 0) == 0)
        << statements[i];
    if (tsql.is_open()) tsql << statements[i] << "\n";
  }
}

}  // namespace
