// A temporary installation for tests: working folder, configuration file,
// log folder, ODBC data source and SQLite files built from the fixtures.
#ifndef LUG_TESTS_SUPPORT_TEST_INSTALL_H_
#define LUG_TESTS_SUPPORT_TEST_INSTALL_H_

#include <string>
#include <vector>

#include "base/code_page.h"  // Cp1252ToUtf8 for asserts on the program's files
#include "tables/billing.h"

extern const char* const kTestIniKey;  // the key the tests encipher with

struct ProgramResult {
  int exitCode = -1;
  std::string console;
};

class TestInstall {
 public:
  // Creates (afresh) root/{work,Files,Vantesium_php/log,Transfer,db}, the databases of the
  // schema and ZTAZENTRAL from the fixtures, odbc.ini with the data source
  // "lugtest" (exported through ODBCINI), a configuration file naming it,
  // and sets LUG_INI_KEY. Returns false on any failure.
  bool Create(const std::string& schema = "MANDANT1");
  ~TestInstall();

  // Runs SQL on <db>/<file>.db ("MANDANT1", "ZTAZENTRAL"); false on error.
  bool Exec(const std::string& file, const std::string& sql);
  // Rows of a query, columns joined by '|', rows ended by '\n'; an SQL error
  // is reported as a test failure.
  std::string Query(const std::string& file, const std::string& sql);

  // Fills the system calendar (ZTAZENTRAL.Zta133Bak) with the days from..to
  // ('YYYY-MM-DD'), with their weekday (1 = Monday).
  bool FillCalendar(const std::string& from, const std::string& to);

  // Writes the configuration file with these values (enciphered).
  bool WriteIni(const std::string& login, const std::string& pass,
                const std::string& database);

  // Runs the built program in the working folder with extra environment
  // entries ("NAME=value"); console output is captured.
  ProgramResult Run(const std::vector<std::string>& args,
                    const std::vector<std::string>& env = {});
  // The same for another program (lug-report, an unpacked lug-transfer);
  // with errors set, its standard error is captured there as well.
  ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                           const std::vector<std::string>& env = {},
                           std::string* errors = nullptr);

  // The run log as bytes (Windows-1252, CR LF), and as UTF-8 lines.
  std::string LogBytes() const;
  std::vector<std::string> LogLines() const;
  // The log lines after the first `count` (those written since a saved
  // LogLines().size()).
  std::vector<std::string> LogLinesAfter(size_t count) const;

  std::string root, work, dbdir, schema;
  // The billing that steps called in this process play; Create resets it
  // and installs the abort path for it.
  Billing billing;

 private:
  std::string oldCwd_;
};

// Whether the log lines hold this line, and how often.
bool HasLine(const std::vector<std::string>& lines, const std::string& line);
size_t CountLines(const std::vector<std::string>& lines, const std::string& line);

// Reads a whole file; empty when missing.
std::string ReadFile(const std::string& path);
// The first line in which two texts (snapshots, dumps) differ, with its
// counterpart; empty when they are equal.
std::string FirstDifference(const std::string& got, const std::string& want);
bool FileExists(const std::string& path);

#endif  // LUG_TESTS_SUPPORT_TEST_INSTALL_H_
