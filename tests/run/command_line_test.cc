// The command line of the built programs: an installation that is not
// there, the program's own options, arguments that are refused, the exit
// codes (today's and the conventional ones) and the abort line on a
// terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "support/test_install.h"

namespace fs = std::filesystem;

namespace {

const char* const kUsage =
    "usage: lug-transfer DSN SCHEMA AKR ABRNUM INTERIM [/Pnnn] [/V] [/F]   (lug-transfer --help)\n";
const char* const kStartLine = "Protokollierung gestartet, V5.70";

// Circle 01 on a DATEV interface with one period (May 2024), one mapping
// line and one person with one booking.
const char* const kClient = R"(
  INSERT INTO O1001AbrKreis (AkrNum, AkrLug, AkrRrm, AkrSsl) VALUES ('01', 'DV1', 0, 0);
  INSERT INTO Zta171Lug (LugLug, LugLgp, LugFir, LugAkr) VALUES ('DV1', 'DATEV', '4711', '12');
  INSERT INTO Zta330Abr (AbrAkr, AbrNum, AbrVon, AbrBis) VALUES ('01', 240, '2024-05-01', '2024-05-31');
  INSERT INTO Zta170Lg1 (Lg1Num, Lg1Stz) VALUES ('DATEV', 'LA');
  INSERT INTO Zta171Lu1 (Lu1Num, Lu1Stz, Lu1Ztk, Lu1Lna, Lu1Lgr, Lu1Gvo, Lu1Sts, Lu1Ztr, Lu1Rre) VALUES
    ('DV1', 'LA', 'UE25', '1200', 'ZUS', '2020-01-01', 1, 0, 1);
  INSERT INTO Zta310Bsv (BsvPnr, BsvAkr, BsvGvo) VALUES ('1001', '01', '2020-01-01');
  INSERT INTO Zta331Zkb (ZkbPnr, ZkbZtr, ZkbDtm, ZkbKst, ZkbKtr, ZkbKrt, ZkbZkt, ZkbStd) VALUES
    ('1001', 3, '2024-05-01', 'K1', 'T1', 'L', 'UE25', 90);
)";

// Every file and folder below a root with its content: what a refused
// start must leave exactly as it was.
std::map<std::string, std::string> Tree(const std::string& root) {
  std::map<std::string, std::string> tree;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    std::string rel = it->path().string().substr(root.size());
    tree[rel] = it->is_directory() ? "(folder)" : ReadFile(it->path().string());
  }
  return tree;
}

class CommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(inst_.Create());
    ASSERT_TRUE(inst_.Exec("MANDANT1", kClient));
    ASSERT_TRUE(inst_.FillCalendar("2024-04-01", "2024-06-30"));
    std::error_code ec;
    fs::create_directories(inst_.root + "/Transfer/Lohn- und Gehaltsübergabe", ec);
    log_ = inst_.root + "/Vantesium_php/log/log#lug.txt";
  }
  // lug-transfer with these arguments and environment entries; standard
  // error in *errors.
  ProgramResult Run(const std::vector<std::string>& args, std::string* errors,
                    const std::vector<std::string>& env = {}) {
    return inst_.RunProgram(LUG_PROGRAM, args, env, errors);
  }
  TestInstall inst_;
  std::string log_;
};

// Started where the installation is not (or is not whole), each program
// names on standard error, in one line, what is missing and where it
// looked, and stops: no log line, no folder, no database file touched.
TEST_F(CommandLineTest, ABrokenInstallationIsRefusedAndNothingIsTouched) {
  const std::string cfg = "Konfigurationsdatei " + inst_.root + "/Files/vantesium.ini fehlt";
  const std::string logs = "Protokollordner " + inst_.root + "/Vantesium_php/log fehlt";
  const std::string transfer = "Transferordner " + inst_.root + "/Transfer fehlt";
  const struct {
    const char* name;
    std::string remove;   // below root
    std::string workDir;  // below root
    std::vector<std::string> missing;
  } cases[] = {
      {"no configuration file", "/Files/vantesium.ini", "/work", {cfg}},
      {"no log folder", "/Vantesium_php/log", "/work", {logs}},
      {"no transfer folder", "/Transfer", "/work", {transfer}},
      {"started one level too deep", "", "/work/sub",
       {"Konfigurationsdatei " + inst_.root + "/work/Files/vantesium.ini fehlt",
        "Protokollordner " + inst_.root + "/work/Vantesium_php/log fehlt",
        "Transferordner " + inst_.root + "/work/Transfer fehlt"}},
  };
  const std::string work = inst_.work;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(inst_.Create());
    ASSERT_TRUE(inst_.Exec("MANDANT1", kClient));
    std::error_code ec;
    if (!c.remove.empty()) fs::remove_all(inst_.root + c.remove, ec);
    fs::create_directories(inst_.root + c.workDir, ec);
    inst_.work = inst_.root + c.workDir;
    std::string head = "Installation nicht vollständig (Arbeitsordner " + inst_.work + "): ";
    std::string expected;
    for (const std::string& m : c.missing) expected += (expected.empty() ? "" : "; ") + m;
    const auto before = Tree(inst_.root);

    const struct {
      std::string program;
      std::vector<std::string> args, env;
      int exitCode;
    } calls[] = {
        {LUG_PROGRAM, {"lugtest", "MANDANT1", "01", "240", "0"}, {}, 0},
        {LUG_PROGRAM, {"lugtest", "MANDANT1", "01", "240", "0"}, {"LUG_EXIT_CODES=conventional"}, 2},
        // The installation comes before the arguments, which the log would take.
        {LUG_PROGRAM, {"lugtest", "MANDANT1", "01"}, {}, 0},
        {LUG_REPORT_PROGRAM, {"lugtest", "MANDANT1", "01", "240"}, {}, 1},
    };
    for (const auto& call : calls) {
      std::string name = fs::path(call.program).filename().string();
      SCOPED_TRACE(name + " " + std::to_string(call.args.size()) + " arguments");
      std::string errors;
      ProgramResult r = inst_.RunProgram(call.program, call.args, call.env, &errors);
      EXPECT_EQ(r.exitCode, call.exitCode);
      EXPECT_EQ(r.console, "");
      EXPECT_EQ(errors, name + ": " + head + expected + "\n");
      EXPECT_TRUE(Tree(inst_.root) == before);
    }
    inst_.work = work;
  }
}

// The program's own options answer on standard output with exit code 0,
// whatever the installation, and touch nothing.
TEST_F(CommandLineTest, HelpAndVersionAnswerOnStandardOutput) {
  std::error_code ec;
  fs::remove_all(inst_.root + "/Files", ec);  // not needed for these
  const auto before = Tree(inst_.root);
  const struct {
    std::vector<std::string> args;
    const char* start;  // of standard output
  } cases[] = {
      {{"--help"}, "usage: lug-transfer DSN SCHEMA AKR ABRNUM INTERIM [/Pnnn] [/V] [/F]\n"},
      {{"-h"}, "usage: lug-transfer DSN SCHEMA AKR ABRNUM INTERIM [/Pnnn] [/V] [/F]\n"},
      {{"--help", "lugtest", "MANDANT1", "01", "240", "0"}, "usage: lug-transfer "},
      {{"--version"}, "lug-transfer 5.70\n"},
  };
  for (const auto& c : cases) {
    for (const char* exitCodes : {"", "conventional"}) {
      SCOPED_TRACE(c.args[0] + " " + std::to_string(c.args.size()) + " " + exitCodes);
      std::string errors;
      ProgramResult r = Run(c.args, &errors, {std::string("LUG_EXIT_CODES=") + exitCodes});
      EXPECT_EQ(r.exitCode, 0);
      EXPECT_EQ(r.console.rfind(c.start, 0), 0u) << r.console;
      EXPECT_EQ(errors, "");
      EXPECT_TRUE(Tree(inst_.root) == before);
    }
  }
  // The help names every option and the opt-in exit codes; the version is
  // all of its line.
  std::string errors;
  std::string help = Run({"--help"}, &errors).console;
  for (const char* item : {"/Pnnn", "/V", "/F", "--version", "LUG_EXIT_CODES=conventional",
                           "LUG_INI_KEY", "lug-transfer(1)"})
    EXPECT_NE(help.find(item), std::string::npos) << item;
  EXPECT_EQ(help.back(), '\n');
  EXPECT_EQ(Run({"--version"}, &errors).console, "lug-transfer 5.70\n");
}

// An argument in the place of an option that is none, a repeated option, a
// person number too long for one and too many arguments are refused before
// anything is read: the reason goes into the log and, with the usage, onto
// standard error; the exit is that of a refused start. The count lines are
// those of too few arguments.
TEST_F(CommandLineTest, ArgumentsThatAreNoOptionsAreRefusedWithTheUsage) {
  const std::vector<std::string> five = {"lugtest", "MANDANT1", "01", "240", "0"};
  auto with = [&five](std::vector<std::string> more) {
    std::vector<std::string> args = five;
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  const struct {
    std::vector<std::string> args;
    std::string line;     // the log's refusal line; empty: no log at all
    std::string console;  // standard output
    std::string errors;   // standard error; empty: the line and the usage
  } cases[] = {
      {with({"P501"}), "Fehler beim Aufruf, Parameter 6 ist keine Option (/Pnnn, /V oder /F): P501", "", ""},
      {with({"/X"}), "Fehler beim Aufruf, Parameter 6 ist keine Option (/Pnnn, /V oder /F): /X", "", ""},
      {with({"-P4711"}), "Fehler beim Aufruf, Parameter 6 ist keine Option (/Pnnn, /V oder /F): -P4711", "", ""},
      {with({"/V", "4711"}), "Fehler beim Aufruf, Parameter 7 ist keine Option (/Pnnn, /V oder /F): 4711", "", ""},
      {with({"/VF"}), "Fehler beim Aufruf, Parameter 6 ist keine Option (/Pnnn, /V oder /F): /VF", "", ""},
      {with({"/P123456789"}),
       "Fehler beim Aufruf, Parameter 6: Personalnummer laenger als 8 Zeichen: /P123456789", "", ""},
      {with({"/V", "/v"}), "Fehler beim Aufruf, Parameter 7 wiederholt eine Option: /v", "", ""},
      {with({"/P1", "/F", "/p2"}), "Fehler beim Aufruf, Parameter 8 wiederholt eine Option: /p2", "", ""},
      {with({"/P1", "/V", "/F", "x"}), "Fehler beim Aufruf, Anzahl Parameter: 10",
       "Fehler, Anzahl Parameter: 10", ""},
      {{"lugtest", "MANDANT1", "01", "240"}, "Fehler beim Aufruf, Anzahl Parameter: 5",
       "Fehler, Anzahl Parameter: 5", ""},
      {with({"240x"}), "Fehler beim Aufruf, Parameter 6 ist keine Option (/Pnnn, /V oder /F): 240x", "", ""},
      // Not a run at all: nothing is written.
      {{"--bogus"}, "", "", std::string("lug-transfer: unbekannte Option: --bogus\n") + kUsage},
      {{"-x", "MANDANT1", "01", "240", "0"}, "", "", std::string("lug-transfer: unbekannte Option: -x\n") + kUsage},
  };
  for (const auto& c : cases) {
    std::string trace;
    for (const std::string& a : c.args) trace += "[" + a + "]";
    for (const char* exitCodes : {"", "conventional"}) {
      SCOPED_TRACE(trace + " " + exitCodes);
      remove(log_.c_str());
      std::string errors;
      ProgramResult r = Run(c.args, &errors, {std::string("LUG_EXIT_CODES=") + exitCodes});
      EXPECT_EQ(r.exitCode, *exitCodes != '\0' ? 2 : 0);
      EXPECT_EQ(r.console, c.console);
      EXPECT_EQ(errors, c.errors.empty() ? "lug-transfer: " + c.line + "\n" + kUsage : c.errors);
      if (c.line.empty())
        EXPECT_FALSE(FileExists(log_));
      else
        EXPECT_EQ(inst_.LogLines(), (std::vector<std::string>{"", "", kStartLine, c.line}));
      EXPECT_FALSE(FileExists(inst_.root + "/Transfer/Lohn und Gehalt"));
    }
  }
}

// Today's exit codes stay unless LUG_EXIT_CODES=conventional asks for the
// codes a scheduler tells apart; any other value is today's.
TEST_F(CommandLineTest, ExitCodesAreTodaysUnlessConventionalOnesAreAskedFor) {
  const std::vector<std::string> final240 = {"lugtest", "MANDANT1", "01", "240", "0"};
  const std::vector<std::string> interim240 = {"lugtest", "MANDANT1", "01", "240", "1"};
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> env;
    int today, conventional;
  } cases[] = {
      {"completed", final240, {}, 1, 0},
      // After the final billing 240 completed, its interim billing is refused.
      {"interim refused", interim240, {}, 0, 2},
      {"aborted in the export", final240, {"LUG_DB_FAIL=SQL_Open_CurDatev"}, 1, 3},
      {"aborted in start-up", final240, {"LUG_DB_FAIL=SQL_GetTimestamp"}, 1, 3},
      {"too few arguments", {"lugtest", "MANDANT1", "01"}, {}, 0, 2},
      {"connection failed", {"lugtest", "NOSUCHSCHEMA", "01", "240", "0"}, {}, 0, 2},
  };
  for (const auto& c : cases) {
    for (const char* exitCodes : {"", "conventional", "Conventional", "1"}) {
      SCOPED_TRACE(std::string(c.name) + " / " + exitCodes);
      std::vector<std::string> env = c.env;
      env.push_back(std::string("LUG_EXIT_CODES=") + exitCodes);
      std::string errors;
      ProgramResult r = Run(c.args, &errors, env);
      EXPECT_EQ(r.exitCode, std::string(exitCodes) == "conventional" ? c.conventional : c.today);
      EXPECT_EQ(r.console.find("ist beendet") != std::string::npos, c.today == 1 && c.env.empty());
      if (std::string(c.name) == "interim refused") {
        EXPECT_EQ(inst_.LogLines().back(),
                  "Zwischenabrechnung nicht möglich, da Endabrechnung bereits gelaufen !!");
      }
    }
  }
}

// Runs lug-transfer with standard error on a pseudo terminal; what reached
// it in *shown.
int RunOnTerminal(TestInstall* inst, const std::vector<std::string>& args,
                  const std::vector<std::string>& env, std::string* shown) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return -2;
  int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  if (slave < 0) return -2;
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(slave, 2);
    close(master);
    if (chdir(inst->work.c_str()) != 0) _exit(127);
    for (const std::string& e : env) putenv(strdup(e.c_str()));
    std::vector<char*> argv{const_cast<char*>(LUG_PROGRAM)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(LUG_PROGRAM, argv.data());
    _exit(127);
  }
  close(slave);
  int status = 0;
  waitpid(pid, &status, 0);
  // The child has ended: what it wrote is buffered in the terminal.
  shown->clear();
  fcntl(master, F_SETFL, O_NONBLOCK);
  char buf[4096];
  ssize_t n;
  while ((n = read(master, buf, sizeof buf)) > 0) shown->append(buf, static_cast<size_t>(n));
  close(master);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A person at the terminal sees why a run was aborted: one line with the
// status, what the run logged last (the failed statement's error, not its
// text) and where the log is. Without a terminal nothing of it is written.
TEST_F(CommandLineTest, AnAbortedRunTellsItsReasonOnATerminal) {
  const std::vector<std::string> args = {"lugtest", "MANDANT1", "01", "240", "0"};
  const char* const ops[] = {"SQL_GetTimestamp", "SQL_Open_CurDatev"};
  for (const char* op : ops) {
    SCOPED_TRACE(op);
    std::string shown;
    ASSERT_EQ(RunOnTerminal(&inst_, args, {std::string("LUG_DB_FAIL=") + op}, &shown), 1);
    // The calculation's progress line may come first; the abort line
    // clears it and stands alone.
    const std::string head =
        std::string("\r\033[Klug-transfer: Abbruch wegen Fehler, Status: 60: ") + op + ", ERROR: ";
    size_t at = shown.find(head);
    ASSERT_NE(at, std::string::npos) << shown;
    // The terminal shows a line end as CR LF.
    size_t end = shown.find("\r\n", at);
    ASSERT_NE(end, std::string::npos) << shown;
    std::string line = shown.substr(at + 4, end - at - 4);
    EXPECT_NE(line.find("injected_fault_table"), std::string::npos) << line;
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
    const std::string tail = " (Protokoll: ../Vantesium_php/log/log#lug.txt)";
    ASSERT_GE(line.size(), tail.size());
    EXPECT_EQ(line.substr(line.size() - tail.size()), tail) << line;
    // The log tells the same, in its own order.
    std::vector<std::string> lines = inst_.LogLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Abbruch wegen Fehler, Status: 60");

    std::string errors;
    ProgramResult r = Run(args, &errors, {std::string("LUG_DB_FAIL=") + op});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(errors.find("Abbruch"), std::string::npos) << errors;
  }
}

}  // namespace
