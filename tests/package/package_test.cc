// The Debian package: its contents and dependencies, its manual pages, and
// the unpacked programs running against a demo-like installation.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "run/report_fixture.h"
#include "support/test_install.h"

namespace {

// Output of a shell command and its exit status.
std::string Shell(const std::string& command, int* status = nullptr) {
  // If popen fails, the result is empty and *status is left untouched. That is why callers start
  // their status at -1, which cannot pass for success.
  std::string out;
  // The redirection binds to the last command of the line, so in "zcat | groff" it is groff's
  // messages that are captured.
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  // pclose waits for the shell, whose status is that of the last command in a pipeline. An end by
  // a signal has no exit code and is reported as -1.
  int rc = pclose(p);
  if (status != nullptr) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

// Each test gets the package freshly unpacked into its own directory. Nothing is installed, so
// neither root rights nor the package's dependencies are needed for unpacking.
class PackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp skips the test body, so a missing package shows up as this message
    // and not as a series of later errors.
    ASSERT_EQ(access(LUG_PACKAGE_FILE, R_OK), 0) << LUG_PACKAGE_FILE << " was not built";
    // The process id separates test programs running at the same time. Tests within one process
    // share the path, hence the rm before unpacking.
    unpacked_ = "/tmp/lug-package-" + std::to_string(getpid());
    int status = -1;
    // LUG_PACKAGE_FILE must be a string literal, because it is joined with its neighbours at
    // compile time.
    std::string out = Shell("rm -rf '" + unpacked_ + "' && dpkg-deb -x '" LUG_PACKAGE_FILE "' '" +
                                unpacked_ + "'",
                            &status);
    ASSERT_EQ(status, 0) << out;
  }
  // GoogleTest calls this even after a failed SetUp, so a partly unpacked directory is removed as
  // well.
  void TearDown() override { Shell("rm -rf '" + unpacked_ + "'"); }
  std::string unpacked_;
};

TEST_F(PackageTest, ItHoldsTheProgramsTheirManualPagesAndTheDocumentation) {
  // The listing has one line per entry with the path at its end. Searching for the path between a
  // blank and a line end stops a longer path from passing for a shorter one.
  std::string list = Shell("dpkg-deb -c '" LUG_PACKAGE_FILE "'");
  for (const char* path :
       {"./usr/bin/lug-transfer", "./usr/bin/lug-ini", "./usr/bin/lug-report",
        "./usr/share/man/man1/lug-transfer.1.gz", "./usr/share/man/man1/lug-ini.1.gz",
        "./usr/share/man/man1/lug-report.1.gz", "./usr/share/doc/lug-transfer/README.md",
        "./usr/share/doc/lug-transfer/db/README.md",
        "./usr/share/doc/lug-transfer/db/sqlite/client.sql",
        "./usr/share/doc/lug-transfer/db/sqlite/central.sql",
        "./usr/share/doc/lug-transfer/db/mssql/client.sql",
        "./usr/share/doc/lug-transfer/db/mssql/central.sql"})
    EXPECT_NE(list.find(std::string(" ") + path + "\n"), std::string::npos) << path << "\n" << list;
  // Installed as root's files.
  EXPECT_EQ(list.find(" root/root ") != std::string::npos, true) << list;
  EXPECT_NE(Shell("dpkg-deb -f '" LUG_PACKAGE_FILE "' Package"), "");
  std::string depends = Shell("dpkg-deb -f '" LUG_PACKAGE_FILE "' Depends");
  // A part of the name is enough, so a package name with a suffix or a version bound still
  // matches. The SQLite driver is looked for in Recommends, not here.
  EXPECT_NE(depends.find("libodbc"), std::string::npos) << depends;
  EXPECT_NE(Shell("dpkg-deb -f '" LUG_PACKAGE_FILE "' Recommends").find("libsqliteodbc"),
            std::string::npos);
}

TEST_F(PackageTest, EveryManualPageIsWellFormedAndComplete) {
  for (const char* page : {"lug-transfer", "lug-ini", "lug-report"}) {
    std::string gz = unpacked_ + "/usr/share/man/man1/" + page + ".1.gz";
    int status = -1;
    // -z suppresses the formatted page and -ww turns on all warnings, so whatever is returned is a
    // complaint. The status alone would not do, since groff can warn and still end with 0.
    std::string warnings = Shell("zcat '" + gz + "' | groff -man -Tutf8 -ww -z", &status);
    EXPECT_EQ(status, 0) << page;
    EXPECT_EQ(warnings, "") << page;
    std::string source = Shell("zcat '" + gz + "'");
    for (const char* section : {".SH NAME", ".SH SYNOPSIS", ".SH EXIT STATUS", ".SH FILES",
                                ".SH ENVIRONMENT", ".SH EXAMPLES"})
      EXPECT_NE(source.find(std::string("\n") + section + "\n"), std::string::npos) << page << section;
    // rfind with position 0 tests the start of the text: the title line must come first, which
    // also puts a line end before each section heading searched above.
    EXPECT_EQ(source.rfind(".TH ", 0), 0u) << page;
  }
}

TEST_F(PackageTest, TheUnpackedProgramsRunAgainstADemoInstallation) {
  TestInstall inst;
  ASSERT_TRUE(report_fixture::Create(&inst));
  ProgramResult r = inst.RunProgram(unpacked_ + "/usr/bin/lug-transfer",
                                    {"lugtest", "MANDANT1", "01", "240", "0"});
  // The transfer ends with 1 here although it ran to its closing message; the report program below
  // ends with 0. The database and file checks that follow show the work was done.
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.console, "\nLohn und Gehaltuebergabe fuer Akr: 01 und Abrnr: 240 ist beendet");
  EXPECT_EQ(inst.Query("MANDANT1", "SELECT AkrAdt FROM O1001AbrKreis"), "98\n");
  // 17 characters are exactly the first line with its CR LF, so later lines of the file are not
  // compared.
  EXPECT_EQ(ReadFile(inst.root + "/Transfer/Lohn und Gehalt/Export/MANDANT1/datev.csv").substr(0, 17),
            "4711;12;05/2024\r\n");
  EXPECT_EQ(report_fixture::Reports(inst, 240, 0).size(), 1u);
  r = inst.RunProgram(unpacked_ + "/usr/bin/lug-report", {"lugtest", "MANDANT1", "01", "240"});
  EXPECT_EQ(r.exitCode, 0);
  // The transfer already left one report for billing 240; the separate program adds a second one
  // and does not replace the first.
  EXPECT_EQ(report_fixture::Reports(inst, 240, 0).size(), 2u);
}

}  // namespace
