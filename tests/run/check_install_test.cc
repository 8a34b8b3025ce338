// lug-transfer --check: a complete client, each missing piece of a broken
// one named on its own line, the exit codes, and that the check writes
// nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/report_fixture.h"
#include "support/test_install.h"

namespace {

// The whole console output of a check that finds nothing missing; the tests compare it for
// equality, so one extra line fails them.
const char* const kComplete = "Prüfung Schema MANDANT1, Abrechnungskreis 01: vollständig\n";

class CheckInstallTest : public ::testing::Test {
 protected:
  // Each test starts from a newly created client. A failed creation ends the test before its body
  // runs, so no check is judged against half an installation.
  void SetUp() override { ASSERT_TRUE(report_fixture::Create(&inst_)); }

  // Puts --check in front of the arguments and runs the built program with no additional
  // environment settings. A caller that passes no errors pointer doesn't see standard error, which
  // then lands in a local string.
  ProgramResult Check(const std::vector<std::string>& args, std::string* errors = nullptr) {
    std::vector<std::string> all = {"--check"};
    all.insert(all.end(), args.begin(), args.end());
    std::string ignored;
    return inst_.RunProgram(LUG_PROGRAM, all, {}, errors != nullptr ? errors : &ignored);
  }

  TestInstall inst_;
};

TEST_F(CheckInstallTest, ACompleteClientHasNothingMissingAndNothingIsWritten) {
  // Taken before the check, because the status can only be shown to be untouched by comparing it
  // with its earlier value.
  std::string before = inst_.Query("MANDANT1", "SELECT AkrAdt FROM O1001AbrKreis");
  std::string errors;
  ProgramResult r = Check({"lugtest", "MANDANT1", "01"}, &errors);
  EXPECT_EQ(r.exitCode, 0) << errors;
  EXPECT_EQ(r.console, kComplete);
  EXPECT_EQ(errors, "");
  // No run log, no export folder, no run status.
  EXPECT_FALSE(FileExists(inst_.root + "/Vantesium_php/log/log#lug.txt"));
  EXPECT_FALSE(FileExists(inst_.root + "/Transfer/Lohn und Gehalt"));
  EXPECT_EQ(inst_.Query("MANDANT1", "SELECT AkrAdt FROM O1001AbrKreis"), before);
  EXPECT_EQ(inst_.Query("MANDANT1", "SELECT COUNT(*) FROM Zta331Zk3"), "0\n");
  // The schema is upper-cased as for a run.
  EXPECT_EQ(Check({"lugtest", "mandant1", "01"}).console, kComplete);
}

// Each broken client names exactly its missing pieces, then how many.
struct BrokenCase {
  const char* name;
  const char* file;  // "MANDANT1" or "ZTAZENTRAL"
  const char* sql;
  // The circle handed to the check, which need not exist: the case for 07 leaves the data alone
  // (SELECT 1) and asks for a circle the client lacks.
  const char* circle;
  // Expected lines in the order of output, without line ends; their number also gives the count in
  // the closing line.
  std::vector<std::string> lines;
};

TEST_F(CheckInstallTest, EachMissingPieceOfABrokenClientIsNamedOnItsOwnLine) {
  // One statement can cost several pieces: deleting the calendar before 2 May leaves April 0 of 30
  // days and May 30 of 31, hence two lines. A piece that is absent altogether doesn't draw lines
  // about what hangs on it: without the interface row its mapping lines are not reported, and
  // without any record types the mapping lines' own types are not.
  const std::vector<BrokenCase> cases = {
      {"location row", "ZTAZENTRAL", "DELETE FROM ZTA112MND", "01",
       {"Fehlt: Standortnummer des Schemas MANDANT1 (ZTAZENTRAL.ZTA112MND)"}},
      {"empty location number", "ZTAZENTRAL", "UPDATE ZTA112MND SET MNDSTO = '   '", "01",
       {"Fehlt: Standortnummer des Schemas MANDANT1 (ZTAZENTRAL.ZTA112MND)"}},
      {"calendar of a period", "ZTAZENTRAL", "DELETE FROM Zta133Bak WHERE BakDtm >= '2024-06-21'",
       "01",
       {"Fehlt: Kalendertage der Abrechnung 241 (2024.06.01-2024.06.30): 20 von 30 im "
        "Systemkalender (ZTAZENTRAL.Zta133Bak)"}},
      {"calendar of two periods", "ZTAZENTRAL", "DELETE FROM Zta133Bak WHERE BakDtm < '2024-05-02'",
       "01",
       {"Fehlt: Kalendertage der Abrechnung 239 (2024.04.01-2024.04.30): 0 von 30 im "
        "Systemkalender (ZTAZENTRAL.Zta133Bak)",
        "Fehlt: Kalendertage der Abrechnung 240 (2024.05.01-2024.05.31): 30 von 31 im "
        "Systemkalender (ZTAZENTRAL.Zta133Bak)"}},
      {"circle", "MANDANT1", "SELECT 1", "07",
       {"Fehlt: Abrechnungskreis 07 (O1001AbrKreis)",
        "Fehlt: Abrechnungszeiträume des Abrechnungskreises 07 (Zta330Abr)"}},
      {"interface of the circle", "MANDANT1", "UPDATE O1001AbrKreis SET AkrLug = ''", "01",
       {"Fehlt: Schnittstelle des Abrechnungskreises 01 (O1001AbrKreis.AkrLug ist leer)"}},
      {"interface row", "MANDANT1", "DELETE FROM Zta171Lug", "01",
       {"Fehlt: Schnittstelle DV1 des Abrechnungskreises 01 (Zta171Lug)"}},
      {"exporter and record types", "MANDANT1", "UPDATE Zta171Lug SET LugLgp = 'XYZ'", "01",
       {"Fehlt: Exporter für das Lohnprogramm XYZ der Schnittstelle DV1 (Zta171Lug.LugLgp)",
        "Fehlt: Satzarten des Lohnprogramms XYZ (Zta170Lg1)"}},
      {"record types", "MANDANT1", "DELETE FROM Zta170Lg1", "01",
       {"Fehlt: Satzarten des Lohnprogramms DATEV (Zta170Lg1)"}},
      {"mapping lines", "MANDANT1", "DELETE FROM Zta171Lu1", "01",
       {"Fehlt: Zuordnungszeilen der Schnittstelle DV1 (Zta171Lu1)"}},
      {"record type of mapping lines", "MANDANT1",
       "UPDATE Zta171Lu1 SET Lu1Stz = 'XX' WHERE Lu1Ztk = 'URL'", "01",
       {"Fehlt: Satzart XX des Lohnprogramms DATEV, die Zuordnungszeilen der Schnittstelle DV1 "
        "nennen (Zta170Lg1)"}},
      {"periods", "MANDANT1", "DELETE FROM Zta330Abr", "01",
       {"Fehlt: Abrechnungszeiträume des Abrechnungskreises 01 (Zta330Abr)"}},
  };
  for (const BrokenCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Created again for each case, since the damage done by the previous statement would otherwise
    // add its own lines to this one's output.
    ASSERT_TRUE(report_fixture::Create(&inst_));
    ASSERT_TRUE(inst_.Exec(c.file, c.sql));
    std::string errors;
    ProgramResult r = Check({"lugtest", "MANDANT1", c.circle}, &errors);
    std::string expected;
    for (const std::string& line : c.lines) expected += line + "\n";
    // The closing line counts the pieces and switches between singular and plural: the XYZ case
    // has two lines and ends in "01: 2 Teile fehlen", a case with one line ends in "1 Teil fehlt".
    expected += std::string("Prüfung Schema MANDANT1, Abrechnungskreis ") + c.circle + ": " +
                std::to_string(c.lines.size()) +
                (c.lines.size() == 1 ? " Teil fehlt\n" : " Teile fehlen\n");
    EXPECT_EQ(r.console, expected);
    // Missing pieces are a result of the check, not a failure of it: they go to the console with
    // exit code 1, and standard error stays empty.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(errors, "");
  }
}

// A check that cannot be made says why on standard error and exits with 2.
TEST_F(CheckInstallTest, ACheckThatCannotBeMadeExitsWithTwo) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> env;
    // Entries that end in a line break fix the whole first line; the others stop before text the
    // test leaves open.
    const char* error;  // start of standard error
  };
  // The first two rows sit on either side of the three arguments required, and 123456 is one
  // character over the circle's limit of 5. In the last row LUG_DB_FAIL names the read that is to
  // fail, and the message starts with that same name.
  const std::vector<Case> cases = {
      {"too few arguments", {"lugtest", "MANDANT1"}, {}, "Aufruf: lug-transfer --check DSN SCHEMA AKR\n"},
      {"too many arguments", {"lugtest", "MANDANT1", "01", "240"}, {},
       "Aufruf: lug-transfer --check DSN SCHEMA AKR\n"},
      {"schema", {"lugtest", "1X", "01"}, {}, "Prüfung nicht möglich: Schema ist kein gültiger Name"},
      {"circle", {"lugtest", "MANDANT1", "123456"}, {},
       "Prüfung nicht möglich: Abrechnungskreis leer oder länger als 5 Zeichen\n"},
      {"no schema file", {"lugtest", "MANDANT2", "01"}, {},
       "Prüfung nicht möglich: dbConnect-Fehler: -1 (Datenquelle lugtest, Schema MANDANT2)"},
      {"failed read", {"lugtest", "MANDANT1", "01"}, {"LUG_DB_FAIL=SQL_Open_CurCheckAbr"},
       "     SQL_Open_CurCheckAbr, ERROR: "},
  };
  // The installation from SetUp serves all rows, as they vary only the arguments and the
  // environment.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> all = {"--check"};
    all.insert(all.end(), c.args.begin(), c.args.end());
    std::string errors;
    ProgramResult r = inst_.RunProgram(LUG_PROGRAM, all, c.env, &errors);
    EXPECT_EQ(r.exitCode, 2);
    // Nothing may reach the console here, so a check that broke off can't be taken for one with
    // findings.
    EXPECT_EQ(r.console, "");
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(errors.rfind(c.error, 0), 0u) << errors;
  }
  // The failed read's closing line names it.
  std::string errors;
  // Run once more because the table looks only at the start of standard error, while the statement
  // text and the closing line come further down.
  inst_.RunProgram(LUG_PROGRAM, {"--check", "lugtest", "MANDANT1", "01"},
                   {"LUG_DB_FAIL=SQL_Open_CurCheckAbr"}, &errors);
  EXPECT_NE(errors.find("\n     sqlStmt : SELECT a.AbrNum, "), std::string::npos) << errors;
  EXPECT_NE(errors.find("\nPrüfung nicht möglich: Lesefehler in SQL_Open_CurCheckAbr\n"),
            std::string::npos)
      << errors;
  EXPECT_FALSE(FileExists(inst_.root + "/Vantesium_php/log/log#lug.txt"));
}

}  // namespace
