// Start-up of a transfer run and the run's abort path; the pieces of
// start-up that lug-report shares.
#ifndef LUG_RUN_STARTUP_H_
#define LUG_RUN_STARTUP_H_

#include <cstdint>
#include <string>

#include "tables/billing.h"

extern const char* const kVersion;

// Installs the run's abort path as the handler of AbortRun (base/abort.h):
// rolls back the writes of the hand-over and discards its files, stores
// the run status in the circle's row (result ignored), removes the run's
// work through its guard, logs "Abbruch wegen Fehler, Status: %d", writes
// the run's report once its billing is known, and ends the process with
// exit code 1. The handler keeps billing (the run's, which must live until
// the process ends; nullptr for lug-report, which has no run). StartUp
// installs it; so do lug-report and steps that tests call in-process.
void InstallRunAbort(Billing* billing);

// Runs start-up from the command line; returns the process exit code when
// start-up stops (0), and otherwise hands over to the billing run sequence,
// which ends the process itself.
int RunMain(int argc, char** argv);

// Start-up steps up to and including the export folder. Returns 0 when the
// run may go on, else the exit code to end with (the refusal is logged).
// Fills *billing from the arguments, the configuration and the database.
int StartUp(int argc, char** argv, Billing* billing, int* exitCode);

// ---- Start-up pieces that lug-report shares ----------------------------------
// An argument cut at its first blank.
std::string CutAtBlank(const char* arg);
// ASCII letters a-z upper-cased.
std::string UpperAscii(std::string s);

// The database login of the configuration file ..\Files\vantesium.ini.
struct IniLogin {
  std::string user, password, database;
};
// Reads LOGIN, PASS and DATABASE, deciphered with the key of LUG_INI_KEY
// (a value that is missing stays empty). Returns nullptr when the key was
// usable; otherwise the line that says why it was not (it holds no secret)
// and leaves the values empty.
const char* ReadIniLogin(IniLogin* login);
// The data source to connect to: the configuration's DATABASE when it has 1
// to 40 characters, else the data source of the command line.
std::string ChooseDsn(const std::string& dsnArg, const std::string& database);

#endif  // LUG_RUN_STARTUP_H_
