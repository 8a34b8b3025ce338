// What the exporter tests share: an installation with billing circle 01 on
// one interface and billing 240 of March 2024, connected in this process
// with the test installation's billing set up for it; reads of the log, the export files and the run
// status; the checks of an exporter that stops the run; and whole runs of
// the built program.
#ifndef LUG_TESTS_EXPORT_EXPORT_FIXTURE_H_
#define LUG_TESTS_EXPORT_EXPORT_FIXTURE_H_

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "support/test_install.h"
#include "tables/billing.h"

// The export folder as the exporters see it from the working folder.
extern const char* const kExportDir;

// Whether s begins with prefix (for EXPECT_PRED2, which prints both).
bool StartsWith(const std::string& s, const std::string& prefix);

// The log lines of an exporter's whole run: the empty line, "<program> Akr:
// 01, Abrnr: 240 gestartet", the lines between, "<program> beendet".
std::vector<std::string> Framed(const std::string& program, std::vector<std::string> between);
// "<n> Datensätze aus Zta333Zk1 übergeben."
std::string PassedLine(int n);

// Today's date in the strftime format.
std::string Today(const char* format);

// The old transfer folder "..\Transfer\Lohn- und Gehaltsübergabe" of the
// installation, created when missing.
std::string OldTransferDir(const TestInstall& inst);
// Writes a file with these bytes; false when it cannot.
bool PutFile(const std::string& path, const std::string& bytes);

// An exporter called in this process.
class ExportFixture : public ::testing::Test {
 protected:
  // Creates the installation, connects to it in this process and runs sql.
  void Install(const std::string& sql);
  // Runs exporter in this process on the installation's billing and puts
  // its files in place as the end of a completed run does.
  void HandOver(void (*exporter)(const Billing& billing));
  // HandOver, then what the exporter left out and cut logged (and
  // forgotten, so that no run sees another's), as the dispatch does.
  void ExportAsDispatched(void (*exporter)(const Billing& billing));
  // Creates the installation and connects to it; inserts circle 01 on
  // interface lug (O1001AbrKreis), the interface header lug with LugLgp
  // lgp (Zta171Lug) and billing abr from 2024-03-01 to 2024-03-31
  // (Zta330Abr), then runs sql (the test's interface values and mapping
  // lines). Sets the installation's billing afresh: schema MANDANT1, circle 01, billing abr, run
  // 0, AkrSsl 1, interface lug and lgp, period 2024.03.01 to 2024.03.31 and
  // the export folder, which is created.
  void SetUpExport(const std::string& lug, const std::string& lgp, const std::string& sql = "",
                   int32_t abr = 240);
  // Clears the fault switches LUG_DB_FAIL and LUG_FILE_FAIL.
  void TearDown() override;

  // Replaces the transfer records (Zta331Zk1) by rows, each "(...)" in the
  // columns of insert ("INSERT INTO Zta331Zk1 (...) VALUES "); without rows
  // the table is left empty.
  bool ReplaceRecords(const std::string& insert, const std::vector<std::string>& rows);

  // Log lines written since the last call.
  std::vector<std::string> NewLogLines();
  // A file of the export folder; empty when it is missing.
  std::string File(const std::string& name) const;
  bool FileThere(const std::string& name) const;
  // The run status AkrAdt of circle 01 as Query gives it ("60\n").
  std::string Status();

  // Runs exporter in a child process, with the fault switch env=fault set
  // there when env is given, and expects the run to stop: exit code 1, at
  // least three log lines (the start, a message, the abort line), the last
  // "Abbruch wegen Fehler, Status: 60", circle 01 at status 60 (98 before).
  // Returns the log lines the run wrote.
  std::vector<std::string> ExpectStop(void (*exporter)(const Billing& billing), const char* env = nullptr,
                                      const char* fault = nullptr);
  // The line before the last one; empty when there is none.
  static std::string BeforeLast(const std::vector<std::string>& lines);

  TestInstall inst_;
  size_t seen_ = 0;
};

// Whole runs of the built program.
class ProgramFixture : public ::testing::Test {
 protected:
  // Creates the installation, runs client (the circle, its interface,
  // persons and bookings) and fills the system calendar from..to.
  void SetUpProgram(const char* client, const char* from, const char* to);
  // The billing abr of circle 01 with AkrSsl ssl (-1 = as it is).
  ProgramResult Run(const std::string& abr, int ssl = -1);
  // A file of the installation's export folder; empty when it is missing.
  std::string File(const std::string& name) const;
  bool FileThere(const std::string& name) const;
  // The file with the run date at pos (in the strftime format) replaced by
  // "RUNDATE", after checking that the date is the day the test started or
  // today.
  std::string FileWithRunDate(const std::string& name, size_t pos, const char* format) const;
  // The run status AkrAdt of circle 01 as Query gives it ("98\n").
  std::string Status();

  TestInstall inst_;
  time_t started_ = time(nullptr);
};

#endif  // LUG_TESTS_EXPORT_EXPORT_FIXTURE_H_
