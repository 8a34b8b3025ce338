// Start-up: command line, configuration, connection, folders, refusals and
// the abort path; in-process where inst_.billing is inspected, through the built
// program where exit codes and console texts matter.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "db/db.h"
#include "config/ini_file.h"
#include "tables/billing.h"
#include "run/startup.h"
#include "run/run_guard.h"
#include "support/test_install.h"

namespace {

// False both for a missing path and for a file of that name.
bool IsDir(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

class StartUpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(inst_.Create());
    ASSERT_TRUE(inst_.Exec("MANDANT1",
                           "INSERT INTO O1001AbrKreis (AkrNum, AkrLug, AkrSsl, AkrAzr) VALUES "
                           "('01', 'L1', 0, 4), ('02', 'L1', 1, 0)"));
    ASSERT_TRUE(inst_.Exec("ZTAZENTRAL", "INSERT INTO ZTA112MND (MNDSCH, MNDSTO) VALUES ('Mandant1', '02111')"));
  }
  // Runs start-up in this process with the given arguments after the
  // program name.
  // A run that got through start-up gives its guard back at once, so that
  // the next start-up of the circle is not refused.
  int StartUpWith(std::vector<std::string> args, int* exitCode = nullptr) {
    std::vector<char*> argv{const_cast<char*>("lug-transfer")};
    for (std::string& a : args) argv.push_back(&a[0]);
    inst_.billing = Billing();
    int code = -1;
    int rc = StartUp(static_cast<int>(argv.size()), argv.data(), &inst_.billing, &code);
    if (exitCode != nullptr) *exitCode = code;
    if (inst_.billing.guarded) EndRunGuard(true);
    return rc;
  }
  std::string ExportDir(const std::string& schema) {
    return inst_.root + "/Transfer/Lohn und Gehalt/Export/" + schema;
  }
  TestInstall inst_;
};

TEST_F(StartUpTest, TooFewArgumentsAreRefused) {
  ProgramResult r = inst_.Run({"lugtest", "MANDANT1", "01", "240"});
  EXPECT_EQ(r.exitCode, 0);
  // The program name counts too: four arguments make 5.
  EXPECT_EQ(r.console, "Fehler, Anzahl Parameter: 5");
  EXPECT_EQ(inst_.LogLines(),
            (std::vector<std::string>{"", "", "Protokollierung gestartet, V5.70",
                                      "Fehler beim Aufruf, Anzahl Parameter: 5"}));
}

// Billing number and interim flag are digits only, 0 to 2147483647, after
// the cut at the first blank; anything else is refused before the
// connection, naming the argument: nothing is written but the log.
TEST_F(StartUpTest, NumericArgumentsAreDigitsWithinRangeOrRefused) {
  struct Case {
    const char* abr;
    const char* interim;
    int refused;  // position of the refused argument, 0 = accepted
    int32_t abrNum = 0;
    bool isInterim = false;
  };
  const Case cases[] = {
      {"240", "1", 0, 240, true},         {"0240", "01", 0, 240, true},
      {"240 9", "0", 0, 240, false},      {"240", "1 0", 0, 240, true},
      {"2147483647", "2", 0, 2147483647, false},
      {"240x", "0", 4},   {" 240", "0", 4},        {"-3", "0", 4},        {"+7", "0", 4},
      {"", "0", 4},       {"4294967536", "0", 4},  {"2147483648", "0", 4},
      {"240", "x", 5},    {"240", "", 5},          {"240", "-1", 5},      {"240", "4294967297", 5},
  };
  const char* const names[] = {"", "", "", "", "Abrechnungsnummer", "Zwischenabrechnung"};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.abr) + " / " + c.interim);
    std::string log = inst_.root + "/Vantesium_php/log/log#lug.txt";
    remove(log.c_str());
    std::string runRows = inst_.Query("MANDANT1", "SELECT COUNT(*) FROM Zta331Zk3");
    int exitCode = -1;
    int rc = StartUpWith({"lugtest", "mandant1 extra", "01", c.abr, c.interim}, &exitCode);
    if (c.refused == 0) {
      ASSERT_EQ(rc, 0);
      EXPECT_EQ(inst_.billing.abrNum, c.abrNum);
      EXPECT_EQ(inst_.billing.interim, c.isInterim);
      EXPECT_EQ(inst_.billing.schema, "MANDANT1");
      EXPECT_EQ(inst_.billing.location, "02111");
      EXPECT_EQ(inst_.billing.akrSsl, 0);
      EXPECT_EQ(inst_.billing.akrAzr, 4);
      EXPECT_EQ(inst_.billing.timestamp.size(), 19u);
      EXPECT_TRUE(IsDir(ExportDir("MANDANT1")));
      continue;
    }
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(inst_.LogLines(),
              (std::vector<std::string>{
                  "", "", "Protokollierung gestartet, V5.70",
                  "Fehler beim Aufruf, Parameter " + std::to_string(c.refused) + " (" +
                      names[c.refused] + ") ist keine Zahl von 0 bis 2147483647"}));
    EXPECT_EQ(inst_.Query("MANDANT1", "SELECT COUNT(*) FROM Zta331Zk3"), runRows);
  }
}

// A sixth argument that is no person filter (longer than 8, "-P4711") is
// refused (command_line_test.cc); an empty one is none.
TEST_F(StartUpTest, PersonFilterArgument) {
  struct Case { const char* arg; const char* filter; bool logged; } cases[] = {
      {"/p4711", "4711", true}, {"/P", "", true}, {"/P12345678", "12345678", true},
      {"", "", false}, {"/pab c", "AB", true},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(StartUpWith({"lugtest", "MANDANT1", "01", "240", "0", c.arg}), 0);
    EXPECT_EQ(inst_.billing.filter, c.filter) << c.arg;
    std::vector<std::string> lines = inst_.LogLines();
    if (c.logged) {
      EXPECT_EQ(CountLines(lines, std::string("     FILTER AUF PNR: ") + c.filter + " GESETZT !!"), 1u)
          << c.arg;
    } else {
      EXPECT_TRUE(std::none_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.rfind("     FILTER AUF PNR", 0) == 0;
      })) << c.arg;
    }
    remove((inst_.root + "/Vantesium_php/log/log#lug.txt").c_str());
  }
}

// /Pnnn, /V and /F follow the five arguments in any order, each once. A
// preview leaves the export folder alone: it is not even made.
TEST_F(StartUpTest, OptionsInAnyOrderSetFilterPreviewAndForce) {
  const struct {
    std::vector<std::string> options;
    const char* filter;
    bool preview, force;
  } cases[] = {
      {{}, "", false, false},
      {{"/V"}, "", true, false},
      {{"/f"}, "", false, true},
      {{"/P4711", "/V"}, "4711", true, false},
      {{"/v", "/p4711"}, "4711", true, false},
      {{"/F", "/V", "/P12"}, "12", true, true},
      {{"", "/F"}, "", false, true},
      {{"/V extra", "/F"}, "", true, true},
  };
  for (const auto& c : cases) {
    std::string trace;
    for (const std::string& o : c.options) trace += "[" + o + "]";
    SCOPED_TRACE(trace);
    remove((inst_.root + "/Vantesium_php/log/log#lug.txt").c_str());
    std::error_code ec;
    std::filesystem::remove_all(inst_.root + "/Transfer/Lohn und Gehalt", ec);
    std::vector<std::string> args = {"lugtest", "MANDANT1", "01", "240", "0"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    ASSERT_EQ(StartUpWith(args), 0);
    EXPECT_EQ(inst_.billing.filter, c.filter);
    EXPECT_EQ(inst_.billing.preview, c.preview);
    EXPECT_EQ(inst_.billing.force, c.force);
    EXPECT_EQ(CountLines(inst_.LogLines(), std::string("     FILTER AUF PNR: ") + c.filter +
                                               " GESETZT !!"),
              *c.filter != '\0' ? 1u : 0u);
    EXPECT_EQ(IsDir(ExportDir("MANDANT1")), !c.preview);
    EXPECT_EQ(HasLine(inst_.LogLines(), "Vorschau Akr: 01, Abrnr: 240: nichts wird an das "
                                        "Lohnprogramm übergeben, die Datenbank bleibt unverändert"),
              c.preview);
  }
}

TEST_F(StartUpTest, DatabaseEntryOverridesFirstArgumentUnlessTooLong) {
  // A first argument too long for a data source does not matter when the
  // configuration names one; without that it stops start-up.
  struct Case { std::string arg, database; int status; std::string dsn; } cases[] = {
      {"otherdsn", "lugtest", 0, "lugtest"},
      {"lugtest", std::string(41, 'd'), 0, "lugtest"},
      {"lugtest", "", 0, "lugtest"},
      {std::string(41, 'x'), "lugtest", 0, "lugtest"},
      {std::string(41, 'x'), "", -1, std::string(41, 'x')},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(inst_.WriteIni("lug", "pw", c.database));
    remove((inst_.root + "/Vantesium_php/log/log#lug.txt").c_str());
    EXPECT_EQ(StartUpWith({c.arg, "MANDANT1", "01", "240", "0"}), c.status) << c.arg << " / " << c.database;
    EXPECT_EQ(inst_.billing.dsn, c.dsn) << c.arg << " / " << c.database;
    // The log says when the configuration's data source replaced argument 1.
    std::vector<std::string> lines = inst_.LogLines();
    const std::string replaced = "DSN aus der Konfigurationsdatei: " + c.dsn + " (Argument " +
                                 c.arg + " nicht verwendet)";
    EXPECT_EQ(CountLines(lines, replaced), c.dsn != c.arg ? 1u : 0u) << c.arg << " / " << c.database;
    EXPECT_TRUE(std::none_of(lines.begin(), lines.end(), [](const std::string& l) {
      return l.rfind("DSN aus der Konfigurationsdatei: ", 0) == 0;
    }) || c.dsn != c.arg) << c.arg << " / " << c.database;
  }
}

TEST_F(StartUpTest, DataSourceFolderMayHoldUriCharacters) {
  // In an SQLite URI "?" starts the parameters, "#" ends the path and %20 stands for a blank. Used
  // unescaped, this folder would lead to a different file.
  std::string dir = inst_.root + "/db #1?x%20";
  // The quotes keep the shell from splitting the folder name; *.db stays outside them so that it
  // is still expanded.
  ASSERT_EQ(system(("mkdir -p '" + dir + "' && cp " + inst_.dbdir + "/*.db '" + dir + "/'").c_str()), 0);
  // Points the data source lugtest at the copies, so a successful connection proves that the odd
  // path was opened.
  FILE* f = fopen((inst_.root + "/odbc.ini").c_str(), "w");
  ASSERT_NE(f, nullptr);
  fprintf(f, "[lugtest]\nDriver=SQLite3\nDatabase=%s/main.db\n", dir.c_str());
  fclose(f);
  ProgramResult r = inst_.Run({"lugtest", "MANDANT1", "01", "240", "0"});
  EXPECT_EQ(r.console.find("dbConnect_Status"), std::string::npos) << r.console;
  EXPECT_TRUE(IsDir(ExportDir("MANDANT1")));
}

TEST_F(StartUpTest, ConnectFailureKeepsThePasswordSecret) {
  ASSERT_TRUE(inst_.WriteIni("lugadmin", "S3cretPw", "nosuchdsn"));
  ProgramResult r = inst_.Run({"lugtest", "MANDANT1", "01", "240", "0"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.console, "dbConnect_Status: -1\n");
  std::vector<std::string> lines = inst_.LogLines();
  EXPECT_TRUE(HasLine(lines, "dbConnect-Fehler: -1"));
  EXPECT_TRUE(HasLine(lines, "Benutzer: lugadmin,  Net8: nosuchdsn,  Schema: MANDANT1"));
  EXPECT_EQ(inst_.LogBytes().find("S3cretPw"), std::string::npos);
  EXPECT_EQ(r.console.find("S3cretPw"), std::string::npos);
  EXPECT_FALSE(IsDir(inst_.root + "/Transfer/Lohn und Gehalt"));
}

// A PASS entry that matches every lookup (empty section label, number 0 or
// no number) makes LOGIN and DATABASE the password too: the connect line
// then names neither, and no line anywhere carries the password.
TEST_F(StartUpTest, APasswordThatEveryLookupFindsStaysOutOfTheLog) {
  struct Case { const char* first; const char* second; } cases[] = {
      {"1;;Eintrag", "1;PASS;"}, {"0;LUG;Eintrag", "0;PASS;"}, {"x;LUG;Eintrag", "x;PASS;"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.second);
    // The file is built by hand because the first two fields of each line have to be free to
    // choose. The password is stored enciphered, so a plain S3cretPw in the log could only come
    // from the program itself.
    std::string text = std::string(c.first) + "\r\n" + c.second +
                       EncryptIniValue("S3cretPw", kTestIniKey) + "\r\n";
    FILE* f = fopen((inst_.root + "/Files/vantesium.ini").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
    remove((inst_.root + "/Vantesium_php/log/log#lug.txt").c_str());
    ProgramResult r = inst_.Run({"lugtest", "MANDANT1", "01", "240", "0"});
    EXPECT_EQ(r.exitCode, 0);
    std::vector<std::string> lines = inst_.LogLines();
    EXPECT_TRUE(HasLine(lines, "dbConnect-Fehler: -1"));
    EXPECT_TRUE(HasLine(lines, "Benutzer: (verborgen),  Net8: (verborgen),  Schema: MANDANT1"));
    EXPECT_EQ(inst_.LogBytes().find("S3cretPw"), std::string::npos);
    EXPECT_EQ(r.console.find("S3cretPw"), std::string::npos);
  }
}

TEST_F(StartUpTest, MissingOrMalformedKeySettingIsLoggedAndLoginStaysEmpty) {
  // The configuration names another data source; without a usable key it
  // is not deciphered, so argument 1 stays in force.
  ASSERT_TRUE(inst_.WriteIni("lug", "pw", "nosuchdsn"));
  const char* keys[] = {"LUG_INI_KEY=", "LUG_INI_KEY=short", "LUG_INI_KEY=T3stKeyX"};
  for (const char* key : keys) {
    remove((inst_.root + "/Vantesium_php/log/log#lug.txt").c_str());
    std::error_code ec;
    std::filesystem::remove_all(inst_.root + "/Transfer/Lohn und Gehalt", ec);
    ASSERT_FALSE(ec) << ec.message();
    inst_.Run({"lugtest", "MANDANT1", "01", "240", "0"}, {key});
    std::vector<std::string> lines = inst_.LogLines();
    ASSERT_GE(lines.size(), 4u) << key;
    EXPECT_NE(lines[3].find("LUG_INI_KEY"), std::string::npos) << key;
    EXPECT_FALSE(HasLine(lines, "dbConnect-Fehler: -1")) << key;
    EXPECT_EQ(inst_.LogBytes().find(kTestIniKey), std::string::npos) << key;
    // The SQLite data source needs no login: start-up reaches the folder.
    EXPECT_TRUE(IsDir(ExportDir("MANDANT1"))) << key;
  }
}

TEST_F(StartUpTest, SchemaThatIsNoPlainIdentifierStopsBeforeConnecting) {
  const char* bad[] = {"MAND-1", "1MANDANT", "X.Y", "A;B"};
  for (const char* schema : bad) {
    remove((inst_.root + "/Vantesium_php/log/log#lug.txt").c_str());
    ProgramResult r = inst_.Run({"lugtest", schema, "01", "240", "0"});
    EXPECT_EQ(r.exitCode, 0) << schema;
    EXPECT_EQ(r.console, "") << schema;
    std::vector<std::string> lines = inst_.LogLines();
    ASSERT_EQ(lines.size(), 4u) << schema;
    EXPECT_EQ(lines[2], "Protokollierung gestartet, V5.70") << schema;
    EXPECT_NE(lines[3].find("Schema ist kein gueltiger Name"), std::string::npos) << schema;
    EXPECT_FALSE(IsDir(inst_.root + "/Transfer/Lohn und Gehalt")) << schema;
  }
}

TEST_F(StartUpTest, ExistingExportFolderIsAcceptedAndBlockedOneIsRefused) {
  ASSERT_EQ(StartUpWith({"lugtest", "MANDANT1", "01", "240", "0"}), 0);
  ASSERT_EQ(StartUpWith({"lugtest", "MANDANT1", "01", "240", "0"}), 0);
  EXPECT_EQ(inst_.billing.exportDir, "../Transfer/Lohn und Gehalt/Export/MANDANT1");
  // A file where a level should be blocks the folder.
  std::string exportLevel = inst_.root + "/Transfer/Lohn und Gehalt/Export";
  ASSERT_EQ(system(("rm -rf '" + exportLevel + "' && touch '" + exportLevel + "'").c_str()), 0);
  size_t mark = inst_.LogLines().size();
  ProgramResult r = inst_.Run({"lugtest", "MANDANT1", "01", "240", "0"});
  EXPECT_EQ(r.exitCode, 0);
  std::vector<std::string> lines = inst_.LogLinesAfter(mark);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "Übergabeverzeichnis kann nicht erstellt werden!");
}

TEST_F(StartUpTest, ClearedInterfaceRotatesTheLog) {
  ASSERT_EQ(StartUpWith({"lugtest", "MANDANT1", "01", "240", "0"}), 0);
  std::string gen1 = inst_.root + "/Vantesium_php/log/log#lug_1.txt";
  EXPECT_FALSE(FileExists(gen1));
  ASSERT_EQ(StartUpWith({"lugtest", "MANDANT1", "02", "240", "0", "/P77"}), 0);
  EXPECT_TRUE(FileExists(gen1));
  std::vector<std::string> lines = inst_.LogLines();
  ASSERT_GE(lines.size(), 8u);
  EXPECT_EQ(lines[2], "Protokollierung gestartet, V5.70");
  EXPECT_EQ(lines[3], "Schnittstelle leeren");
  EXPECT_EQ(lines[5], "     FILTER AUF PNR: 77 GESETZT !!");
  EXPECT_EQ(lines[7].rfind("LuG-Uebergabe Akr:02, Schema:MANDANT1 am ", 0), 0u);
  // A circle without a row counts as "clear the interface" too: the log
  // rotates again and starts afresh.
  ASSERT_EQ(StartUpWith({"lugtest", "MANDANT1", "77", "240", "0"}), 0);
  EXPECT_EQ(inst_.billing.akrSsl, 1);
  EXPECT_TRUE(FileExists(inst_.root + "/Vantesium_php/log/log#lug_2.txt"));
  lines = inst_.LogLines();
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[3], "Schnittstelle leeren");
  EXPECT_EQ(lines[4].rfind("LuG-Uebergabe Akr:77, Schema:MANDANT1 am ", 0), 0u);
}

// What start-up has to say before the log is rotated (missing key, missing
// location number, the data source taken from the configuration) belongs
// to the run: it goes into the new generation, after the run's start
// lines; the previous generation gets only the start line of the call.
TEST_F(StartUpTest, StartUpLinesGoIntoTheRunsOwnGeneration) {
  ASSERT_TRUE(inst_.Exec("ZTAZENTRAL", "DELETE FROM ZTA112MND"));
  const std::string log = inst_.root + "/Vantesium_php/log/log#lug.txt";
  const std::string gen1 = inst_.root + "/Vantesium_php/log/log#lug_1.txt";
  const std::string noKey =
      "Schluessel der Konfigurationsdatei fehlt (Umgebungsvariable LUG_INI_KEY nicht gesetzt)";
  const std::string noLocation = "Standortnummer kann nicht ermittelt werden! Error: 100";
  const std::string dsnLine =
      "DSN aus der Konfigurationsdatei: lugtest (Argument otherdsn nicht verwendet)";
  const struct {
    const char* circle;  // 02 clears the interface (rotates), 01 does not
    const char* dsn;
    const char* env;
    bool rotated;
    std::vector<std::string> heldLines;
  } cases[] = {
      {"02", "lugtest", "LUG_INI_KEY=", true, {noKey, noLocation}},
      {"02", "otherdsn", "LUG_FOR_NOTHING=1", true, {dsnLine, noLocation}},
      {"01", "otherdsn", "LUG_FOR_NOTHING=1", false, {dsnLine, noLocation}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.circle) + " " + c.dsn + " " + c.env);
    remove(gen1.c_str());
    FILE* f = fopen(log.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs("earlier run\r\n", f);
    fclose(f);
    inst_.Run({c.dsn, "MANDANT1", c.circle, "240", "0"}, {c.env});
    std::vector<std::string> lines = inst_.LogLines();
    size_t first = c.rotated ? 0 : 1;  // the earlier run's line stays when not rotated
    std::vector<std::string> head = {"", "", "Protokollierung gestartet, V5.70"};
    if (c.rotated) head.push_back("Schnittstelle leeren");
    head.insert(head.end(), c.heldLines.begin(), c.heldLines.end());
    ASSERT_GT(lines.size(), first + head.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin() + first, lines.begin() + first + head.size()),
              head);
    EXPECT_EQ(lines[first + head.size()].rfind(std::string("LuG-Uebergabe Akr:") + c.circle +
                                                   ", Schema:MANDANT1 am ",
                                               0),
              0u);
    if (c.rotated)
      EXPECT_EQ(Cp1252ToUtf8(ReadFile(gen1)),
                "earlier run\r\n\r\n\r\nProtokollierung gestartet, V5.70\r\n");
    else
      EXPECT_FALSE(FileExists(gen1));
  }
}

// A key that deciphers the configuration into noise is not the file's: the
// run stops before it connects, saying so instead of showing a garbled
// user name, and creates nothing. lug-report refuses the same way.
TEST_F(StartUpTest, AKeyThatDoesNotFitStopsStartUp) {
  const std::string wrongKey = "LUG_INI_KEY=Fa1sch!";
  const std::string line = "Schluessel passt nicht zur Konfigurationsdatei";
  for (const char* exitCodes : {"", "conventional"}) {
    SCOPED_TRACE(exitCodes);
    remove((inst_.root + "/Vantesium_php/log/log#lug.txt").c_str());
    std::string errors;
    ProgramResult r = inst_.RunProgram(LUG_PROGRAM, {"lugtest", "MANDANT1", "01", "240", "0"},
                                       {wrongKey, std::string("LUG_EXIT_CODES=") + exitCodes},
                                       &errors);
    EXPECT_EQ(r.exitCode, *exitCodes != '\0' ? 2 : 0);
    EXPECT_EQ(r.console, "");
    EXPECT_EQ(errors, "lug-transfer: " + line + " " + inst_.root + "/Files/vantesium.ini\n");
    EXPECT_EQ(inst_.LogLines(),
              (std::vector<std::string>{"", "", "Protokollierung gestartet, V5.70", line}));
    EXPECT_FALSE(IsDir(inst_.root + "/Transfer/Lohn und Gehalt"));
  }
  std::string errors;
  ProgramResult r = inst_.RunProgram(LUG_REPORT_PROGRAM, {"lugtest", "MANDANT1", "01", "240"},
                                     {wrongKey}, &errors);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(errors, line + "\n");
  EXPECT_FALSE(IsDir(inst_.root + "/Transfer/Lohn und Gehalt"));
}

TEST_F(StartUpTest, UnreadableLocationNumberIsLogged) {
  ASSERT_TRUE(inst_.Exec("ZTAZENTRAL", "DELETE FROM ZTA112MND"));
  ASSERT_EQ(StartUpWith({"lugtest", "MANDANT1", "01", "240", "0"}), 0);
  EXPECT_EQ(inst_.billing.location, "");
  EXPECT_TRUE(HasLine(inst_.LogLines(), "Standortnummer kann nicht ermittelt werden! Error: 100"));
}

TEST_F(StartUpTest, AbortStoresTheRunStatus) {
  ASSERT_EQ(StartUpWith({"lugtest", "MANDANT1", "01", "240", "0"}), 0);
  size_t mark = inst_.LogLines().size();
  // AbortRun ends its process, so it runs in a child that takes over g_run as start-up left it.
  // The stored status and the log line are on disk and can be checked from here.
  EXPECT_EXIT(AbortRun(60), ::testing::ExitedWithCode(1), "");
  EXPECT_EQ(inst_.Query("MANDANT1", "SELECT AkrAdt FROM O1001AbrKreis WHERE AkrNum = '01'"), "60\n");
  EXPECT_EQ(inst_.LogLinesAfter(mark), std::vector<std::string>{"Abbruch wegen Fehler, Status: 60"});
}

TEST_F(StartUpTest, AbortStillEndsWhenTheStatusUpdateFails) {
  ASSERT_EQ(StartUpWith({"lugtest", "MANDANT1", "01", "240", "0"}), 0);
  size_t mark = inst_.LogLines().size();
  // The child of EXPECT_EXIT inherits the setting. It is taken back right afterwards, as it would
  // make the same statement fail in later tests of this process.
  setenv("LUG_DB_FAIL", "SQL_SetRunStatus", 1);
  EXPECT_EXIT(AbortRun(60), ::testing::ExitedWithCode(1), "");
  unsetenv("LUG_DB_FAIL");
  std::vector<std::string> lines = inst_.LogLinesAfter(mark);
  // The failed update logs its error and its statement, and the abort goes on to its own line and
  // to exit code 1. A failing status update must not start another abort, which would add further
  // lines.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].rfind("     SQL_SetRunStatus, ERROR: ", 0), 0u);
  EXPECT_EQ(lines[1].rfind("     sqlStmt : UPDATE MANDANT1.O1001AbrKreis", 0), 0u);
  EXPECT_EQ(lines[2], "Abbruch wegen Fehler, Status: 60");
}

}  // namespace
