// The calculation's progress line: its text, the person count of a walk,
// and a whole run with standard error on a terminal and on a pipe.
#include "calc/calc_progress.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "db/db.h"
#include "support/test_install.h"

namespace {

// Checks the progress line at three levels: the text built from given values, the person count
// that supplies its total, and the output of a real program run. The count and run tests share a
// fixture that sets up a new install with the client rows and a calendar for April to June. The
// count is queried inside the test process, while the run tests start the program as a child
// through RunWithStderr and compare its exit code and both output streams.
TEST(CalcProgressTest, TheLineNamesWalkPeriodPersonsAndTime) {
  EXPECT_EQ(FormatCalcProgress("Abrechnung", 240, "2024.05.01", "2024.05.31", 3, 12, 75),
            "Abrechnung 240 2024.05.01-2024.05.31: Person 3 von 12, 1:15");
  // A total of 0 drops the "von" part, and 5 seconds are padded to 0:05.
  EXPECT_EQ(FormatCalcProgress("Rueckrechnung", 239, "2024.04.01", "2024.04.30", 1, 0, 5),
            "Rueckrechnung 239 2024.04.01-2024.04.30: Person 1, 0:05");
}

// Circle 01 on a DATEV interface with three persons in May; 1002 has two
// employment rows.
const char* const kClient = R"(
  INSERT INTO O1001AbrKreis (AkrNum, AkrLug, AkrRrm, AkrSsl) VALUES ('01', 'DV1', 0, 0);
  INSERT INTO Zta171Lug (LugLug, LugLgp) VALUES ('DV1', 'DATEV');
  INSERT INTO Zta330Abr (AbrAkr, AbrNum, AbrVon, AbrBis) VALUES ('01', 240, '2024-05-01', '2024-05-31');
  INSERT INTO Zta170Lg1 (Lg1Num, Lg1Stz) VALUES ('DATEV', 'LA');
  INSERT INTO Zta171Lu1 (Lu1Num, Lu1Stz, Lu1Ztk, Lu1Lna, Lu1Gvo, Lu1Sts, Lu1Rre) VALUES
    ('DV1', 'LA', 'UE25', '1200', '2020-01-01', 1, 1);
  INSERT INTO Zta310Bsv (BsvPnr, BsvAkr, BsvGvo, BsvGbi, BsvLug) VALUES
    ('1001', '01', '2020-01-01', NULL, '7001'),
    ('1002', '01', '2020-01-01', '2024-05-10', NULL),
    ('1002', '01', '2024-05-11', NULL, NULL),
    ('1003', '01', '2024-03-01', NULL, '7003'),
    ('1004', '01', '2020-01-01', '2024-04-30', NULL),
    ('1005', '01', '2024-06-01', NULL, NULL),
    ('1006', '02', '2020-01-01', NULL, NULL),
    ('1007', '01', '2020-01-01', '1900-01-01', NULL);
  INSERT INTO Zta331Zkb (ZkbPnr, ZkbZtr, ZkbDtm, ZkbZkt, ZkbStd) VALUES
    ('1001', 3, '2024-05-01', 'UE25', 60), ('1002', 3, '2024-05-01', 'UE25', 30);
)";

class CalcProgressRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(inst_.Create());
    ASSERT_TRUE(inst_.Exec("MANDANT1", kClient));
    ASSERT_TRUE(inst_.FillCalendar("2024-04-01", "2024-06-30"));
  }
  TestInstall inst_;
};

TEST_F(CalcProgressRunTest, TheWalkCountsEachPersonOnce) {
  ASSERT_EQ(dbConnect("", "", "lugtest", "MANDANT1"), DB_OK);
  // Left out in every case are 1004, whose row ends the day before the period, 1005, who starts
  // the day after it, and 1006, who belongs to circle 02.
  const struct { bool lugOnly, openEnd; int32_t persons; } cases[] = {
      {false, false, 3},  // 1001, 1002 (two rows), 1003
      {true, false, 2},   // with a payroll number: 1001, 1003
      {false, true, 4},   // the stored open end keeps 1007
  };
  for (const auto& c : cases) {
    int32_t n = -1;
    // The period's end is passed before its start.
    ASSERT_EQ(SQL_CountCalcPersons("01", "2024.05.31", "2024.05.01", c.lugOnly, c.openEnd, &n), DB_OK);
    EXPECT_EQ(n, c.persons) << c.lugOnly << c.openEnd;
  }
}

// Runs the final billing with standard error on a pseudo terminal (or a
// pipe) and returns what reached it; *console gets standard output.
std::string RunWithStderr(TestInstall* inst, bool terminal, std::string* console, int* exitCode) {
  int err = -1, errWrite = -1;
  if (terminal) {
    // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test process.
    err = posix_openpt(O_RDWR | O_NOCTTY);
    // An early return leaves *exitCode at the caller's -1, so the test fails and shows this text.
    if (err < 0 || grantpt(err) != 0 || unlockpt(err) != 0) return "(no pty)";
    errWrite = open(ptsname(err), O_RDWR | O_NOCTTY);
  } else {
    int p[2];
    if (pipe(p) != 0) return "(no pipe)";
    err = p[0];
    errWrite = p[1];
  }
  int out[2];
  if (errWrite < 0 || pipe(out) != 0) return "(no pipe)";
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(errWrite, 2);
    close(out[0]);
    close(out[1]);
    close(err);
    close(errWrite);
    // 127 marks a failed start and differs from the expected code 1. _exit also keeps the child
    // from flushing output buffers copied from the test process.
    if (chdir(inst->work.c_str()) != 0) _exit(127);
    execl(LUG_PROGRAM, LUG_PROGRAM, "lugtest", "MANDANT1", "01", "240", "0", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  // The parent's write ends must be closed, or the read loops would never see the end. A finished
  // pipe reads as 0, a Linux terminal whose other side is closed as -1; both stop the loops.
  close(errWrite);
  console->clear();
  char buf[4096];
  // Standard error is read only after the child has ended, so its output must fit the buffer of
  // the pipe or terminal.
  ssize_t n;
  while ((n = read(out[0], buf, sizeof buf)) > 0) console->append(buf, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // The child has ended: what it wrote is buffered, then the end shows.
  std::string text;
  while ((n = read(err, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  close(err);
  return text;
}

TEST_F(CalcProgressRunTest, ATerminalShowsTheLineAndEndsWithItCleared) {
  std::string console;
  int exitCode = -1;
  std::string shown = RunWithStderr(&inst_, true, &console, &exitCode);
  EXPECT_EQ(exitCode, 1);
  EXPECT_EQ(console, "\nLohn und Gehaltuebergabe fuer Akr: 01 und Abrnr: 240 ist beendet\n");
  // rfind from position 0 is a prefix test. The last digit of the seconds is left open, so any
  // start within ten seconds matches.
  EXPECT_EQ(shown.rfind("\rAbrechnung 240 2024.05.01-2024.05.31: Person 1 von 3, 0:0", 0), 0u)
      << shown;
  EXPECT_NE(shown.find(": Person 3 von 3, "), std::string::npos) << shown;
  // With fewer than four characters the subtraction below would wrap around and substr would
  // throw.
  ASSERT_GE(shown.size(), 4u);
  // Carriage return, then the terminal sequence that erases to the end of the line.
  EXPECT_EQ(shown.substr(shown.size() - 4), "\r\033[K") << shown;
}

TEST_F(CalcProgressRunTest, WithoutATerminalNothingReachesStandardError) {
  std::string console;
  int exitCode = -1;
  std::string shown = RunWithStderr(&inst_, false, &console, &exitCode);
  EXPECT_EQ(exitCode, 1);
  EXPECT_EQ(console, "\nLohn und Gehaltuebergabe fuer Akr: 01 und Abrnr: 240 ist beendet\n");
  EXPECT_EQ(shown, "");
}

}  // namespace
