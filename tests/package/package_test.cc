// The Debian package: its contents and dependencies, its manual pages, its
// copyright file and changelog, lintian's verdict, the unpacked programs
// running against a demo-like installation, and the shipped example script
// setting up a new one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "report/report_fixture.h"
#include "support/test_install.h"

namespace {

// Output of a shell command and its exit status.
std::string Shell(const std::string& command, int* status = nullptr) {
  std::string out;
  // The redirection is appended to the end of the command text, so in a pipeline or an && chain it
  // covers the last command only: in "zcat x | groff y" the messages of groff are captured, those
  // of zcat are not.
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  // On this path *status is left as it was. Callers therefore start it at -1, so that a shell that
  // could not be started fails their check for 0.
  if (p == nullptr) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int rc = pclose(p);
  // A command ended by a signal gives -1, which no exit status can equal. The shell's own 127 for
  // a command not found comes through unchanged.
  if (status != nullptr) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

// Each test gets a freshly unpacked tree: the framework runs SetUp before and TearDown after every
// test, and a failed ASSERT in SetUp skips the test's body.
class PackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(access(LUG_PACKAGE_FILE, R_OK), 0) << LUG_PACKAGE_FILE << " was not built";
    // The process id keeps test processes running at the same time out of each other's directory.
    unpacked_ = "/tmp/lug-package-" + std::to_string(getpid());
    int status = -1;
    // Extraction only copies the files out; nothing is installed and no maintainer script runs.
    // The removal comes first so that files left under a reused process id cannot stand in for
    // missing ones.
    std::string out = Shell("rm -rf '" + unpacked_ + "' && dpkg-deb -x '" LUG_PACKAGE_FILE "' '" +
                                unpacked_ + "'",
                            &status);
    ASSERT_EQ(status, 0) << out;
  }
  // This also removes what a test creates below the directory, such as the installation of the
  // last test.
  void TearDown() override { Shell("rm -rf '" + unpacked_ + "'"); }
  std::string unpacked_;
};

TEST_F(PackageTest, ItHoldsTheProgramsTheirManualPagesAndTheDocumentation) {
  // The listing ends each line with the path. Searching for it between a space and a newline
  // matches the whole path, and a symbolic link would not match, because its target follows the
  // name.
  std::string list = Shell("dpkg-deb -c '" LUG_PACKAGE_FILE "'");
  for (const char* path :
       {"./usr/bin/lug-transfer", "./usr/bin/lug-ini", "./usr/bin/lug-report",
        "./usr/share/man/man1/lug-transfer.1.gz", "./usr/share/man/man1/lug-ini.1.gz",
        "./usr/share/man/man1/lug-report.1.gz", "./usr/share/doc/lug-transfer/README.md",
        "./usr/share/doc/lug-transfer/copyright", "./usr/share/doc/lug-transfer/changelog.Debian.gz",
        "./usr/share/doc/lug-transfer/db/README.md",
        "./usr/share/doc/lug-transfer/db/sqlite/client.sql",
        "./usr/share/doc/lug-transfer/db/sqlite/central.sql",
        "./usr/share/doc/lug-transfer/db/mssql/client.sql",
        "./usr/share/doc/lug-transfer/db/mssql/central.sql",
        "./usr/share/doc/lug-transfer/examples/new-installation.sh",
        "./usr/share/doc/lug-transfer/examples/installation.sh",
        "./usr/share/doc/lug-transfer/examples/demo/client_config.sql",
        "./usr/share/doc/lug-transfer/examples/demo/client_persons.sql",
        "./usr/share/doc/lug-transfer/examples/demo/exporters/21-perman.sql"})
    EXPECT_NE(list.find(std::string(" ") + path + "\n"), std::string::npos) << path << "\n" << list;
  // Installed as root's files.
  EXPECT_EQ(list.find(" root/root ") != std::string::npos, true) << list;
  EXPECT_NE(Shell("dpkg-deb -f '" LUG_PACKAGE_FILE "' Package"), "");
  // Only the start of a library's name is looked for, so a package name with a version suffix
  // matches too.
  std::string depends = Shell("dpkg-deb -f '" LUG_PACKAGE_FILE "' Depends");
  EXPECT_NE(depends.find("libodbc"), std::string::npos) << depends;
  EXPECT_NE(depends.find("libnettle"), std::string::npos) << depends;
  EXPECT_NE(Shell("dpkg-deb -f '" LUG_PACKAGE_FILE "' Recommends").find("libsqliteodbc"),
            std::string::npos);
}

TEST_F(PackageTest, EveryManualPageIsWellFormedAndComplete) {
  for (const char* page : {"lug-transfer", "lug-ini", "lug-report"}) {
    std::string gz = unpacked_ + "/usr/share/man/man1/" + page + ".1.gz";
    int status = -1;
    // With -z groff formats the page but prints no result, and -ww turns on all warnings, so any
    // output at all is a complaint. The status is that of groff, the last command of the pipe.
    std::string warnings = Shell("zcat '" + gz + "' | groff -man -Tutf8 -ww -z", &status);
    EXPECT_EQ(status, 0) << page;
    EXPECT_EQ(warnings, "") << page;
    std::string source = Shell("zcat '" + gz + "'");
    for (const char* section : {".SH NAME", ".SH SYNOPSIS", ".SH EXIT STATUS", ".SH FILES",
                                ".SH ENVIRONMENT", ".SH EXAMPLES"})
      EXPECT_NE(source.find(std::string("\n") + section + "\n"), std::string::npos) << page << section;
    // rfind with position 0 can match only at the very start, so the title macro must be the first
    // thing in the page, before any comment line.
    EXPECT_EQ(source.rfind(".TH ", 0), 0u) << page;
  }
}

// Machine-readable copyright file; the product is proprietary, so its one
// License stanza says so in its text.
TEST_F(PackageTest, TheCopyrightFileIsMachineReadableAndSaysProprietary) {
  std::string copyright = ReadFile(unpacked_ + "/usr/share/doc/lug-transfer/copyright");
  EXPECT_EQ(copyright.rfind("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n", 0), 0u)
      << copyright;
  for (const char* line : {"\nUpstream-Name: lug-transfer\n", "\nFiles: *\n", "\nLicense: other\n",
                           "\n Proprietary, all rights reserved.\n"})
    EXPECT_NE(copyright.find(line), std::string::npos) << line << "\n" << copyright;
  EXPECT_EQ(copyright.find("localhost"), std::string::npos) << copyright;
}

// The changelog's first entry is of the package's own version, compressed
// without name or time stamp (gzip -9 -n).
TEST_F(PackageTest, TheChangelogIsOfThePackagesVersion) {
  std::string gz = unpacked_ + "/usr/share/doc/lug-transfer/changelog.Debian.gz";
  // dpkg-deb ends the value with a newline, which would otherwise land inside the parentheses of
  // the heading compared below.
  std::string version = Shell("dpkg-deb -f '" LUG_PACKAGE_FILE "' Version");
  while (!version.empty() && version.back() == '\n') version.pop_back();
  ASSERT_NE(version, "");
  std::string changelog = Shell("zcat '" + gz + "'");
  EXPECT_EQ(changelog.rfind("lug-transfer (" + version + ") ", 0), 0u) << changelog;
  EXPECT_NE(changelog.find("\n -- "), std::string::npos) << changelog;
  // The gzip header: no original name (flag bit 3) and a zero time stamp.
  std::string head = ReadFile(gz).substr(0, 8);
  // The byte accesses below need all eight bytes, so a shorter file must stop the test here.
  ASSERT_EQ(head.size(), 8u);
  EXPECT_EQ(head[3] & 0x08, 0) << "file name stored";
  EXPECT_EQ(head.substr(4, 4), std::string(4, '\0')) << "time stamp stored";
}

// lintian finds no error in the package; its warnings are allowed.
TEST_F(PackageTest, LintianFindsNoError) {
  int status = -1;
  // A limit of 0 lifts the cap on how often one tag is shown, so no error is left out of the
  // output.
  std::string out = Shell("lintian --tag-display-limit 0 '" LUG_PACKAGE_FILE "'", &status);
  ASSERT_NE(status, 127) << "lintian is not installed\n" << out;
  std::string errors;
  size_t at = 0;
  while (at < out.size()) {
    size_t end = out.find('\n', at);
    if (end == std::string::npos) end = out.size();
    std::string line = out.substr(at, end - at);
    if (line.rfind("E: ", 0) == 0) errors += line + "\n";
    // After a last line without a newline, end is the size of the output, and this step past it
    // ends the loop.
    at = end + 1;
  }
  EXPECT_EQ(errors, "") << out;
  // Without errors lintian must also have run to its end.
  if (errors.empty()) {
    EXPECT_EQ(status, 0) << out;
  }
}

TEST_F(PackageTest, TheUnpackedProgramsRunAgainstADemoInstallation) {
  TestInstall inst;
  ASSERT_TRUE(report_fixture::Create(&inst));
  ProgramResult r = inst.RunProgram(unpacked_ + "/usr/bin/lug-transfer",
                                    {"lugtest", "MANDANT1", "01", "240", "0"});
  // A billing that runs to its end exits with 1, not 0; the closing message and the status 98 read
  // below confirm it.
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.console, "\nLohn und Gehaltuebergabe fuer Akr: 01 und Abrnr: 240 ist beendet\n");
  EXPECT_EQ(inst.Query("MANDANT1", "SELECT AkrAdt FROM O1001AbrKreis"), "98\n");
  // The header line is 15 characters plus CR and LF, hence 17. Its parts are the fixture's firm
  // 4711 and circle 12, and the month of billing 240.
  EXPECT_EQ(ReadFile(inst.root + "/Transfer/Lohn und Gehalt/Export/MANDANT1/datev.csv").substr(0, 17),
            "4711;12;05/2024\r\n");
  EXPECT_EQ(report_fixture::Reports(inst, 240, 0).size(), 1u);
  r = inst.RunProgram(unpacked_ + "/usr/bin/lug-report", {"lugtest", "MANDANT1", "01", "240"});
  EXPECT_EQ(r.exitCode, 0);
  // lug-report adds a report beside the one the transfer wrote instead of replacing it, so the
  // count goes from one to two.
  EXPECT_EQ(report_fixture::Reports(inst, 240, 0).size(), 2u);
}

// The example script as shipped, with the shipped table scripts and the
// unpacked programs: the client it builds passes the check, and its first
// billing completes.
TEST_F(PackageTest, TheShippedNewInstallationScriptBuildsAClientThatBills) {
  std::string root = unpacked_ + "/installation";
  // The script and the programs must get the same settings, so both commands below are built from
  // this one prefix.
  std::string env = "LUG_INI_KEY=Pkg1234 ODBCINI='" + root + "/odbc.ini' ";
  int status = -1;
  std::string out = Shell(env + "LUG_INI='" + unpacked_ + "/usr/bin/lug-ini' bash '" + unpacked_ +
                              "/usr/share/doc/lug-transfer/examples/new-installation.sh' --year 2024 '" +
                              root + "'",
                          &status);
  ASSERT_EQ(status, 0) << out;
  // The assignments stand after the && because they hold only for the command they precede; before
  // cd they would not reach the program.
  std::string program = "cd '" + root + "/work' && " + env + "'" + unpacked_ + "/usr/bin/lug-transfer' ";
  // Unlike a billing, a successful check exits with 0.
  out = Shell(program + "--check lug MANDANT1 01", &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(out, "Prüfung Schema MANDANT1, Abrechnungskreis 01: vollständig\n");
  out = Shell(program + "lug MANDANT1 01 1 0", &status);
  EXPECT_EQ(status, 1) << out;
  EXPECT_EQ(out, "\nLohn und Gehaltuebergabe fuer Akr: 01 und Abrnr: 1 ist beendet\n");
  EXPECT_EQ(ReadFile(root + "/Transfer/Lohn und Gehalt/Export/MANDANT1/datev.csv").substr(0, 17),
            "1000;01;01/2024\r\n");
}

}  // namespace
