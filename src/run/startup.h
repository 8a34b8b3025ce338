// Start-up of a transfer run and the run's abort path; the pieces of
// start-up that lug-report shares.
#ifndef LUG_RUN_STARTUP_H_
#define LUG_RUN_STARTUP_H_

#include <cstdint>
#include <string>

#include "tables/billing.h"

// The program's version (the build's LUG_VERSION); the start line shows it.
extern const char* const kVersion;

// Installs the run's abort path as the handler of AbortRun (base/abort.h):
// rolls back the writes of the hand-over and discards its files, stores
// the run status in the circle's row (result ignored), removes the run's
// work through its guard, logs "Abbruch wegen Fehler, Status: %d", writes
// the run's report once its billing is known, and ends the process as
// aborted (base/exit_code.h; on a terminal's standard error one line names
// the status and what the run logged last). The handler keeps billing (the
// run's, which must live until the process ends; nullptr for lug-report,
// which has no run and ends with its own exit code 1). StartUp installs it;
// so do lug-report and steps that tests call in-process.
void InstallRunAbort(Billing* billing);

// Runs start-up from the command line; returns the process exit code when
// start-up stops (a refused start), and otherwise hands over to the billing
// run sequence, which ends the process itself. A first argument that is
// one of the program's own options (--help, -h, --version) is answered on
// standard output with exit code 0; one that begins with "-" and is none
// is refused with the usage; neither touches anything.
int RunMain(int argc, char** argv);

// Start-up steps up to and including the export folder. Returns 0 when the
// run may go on, else -1 with *exitCode the code to end with (a refused
// start; the refusal is logged, or, when the installation is not there,
// told on standard error with nothing touched). Fills *billing from the
// arguments, the configuration and the database.
//
// Arguments 6 to 8 are options, each at most once and in any order: /Pnnn
// (the person filter), /V (billing->preview) and /F (billing->force);
// anything else there, and more arguments, refuse the start with the usage
// on standard error. An empty argument is none.
int StartUp(int argc, char** argv, Billing* billing, int* exitCode);

// ---- Start-up pieces that lug-report shares ----------------------------------
// An argument cut at its first blank.
std::string CutAtBlank(const char* arg);
// ASCII letters a-z upper-cased.
std::string UpperAscii(std::string s);

// What of the installation around the working folder is missing: the
// configuration file ..\Files\vantesium.ini, the log folder
// ..\Vantesium_php\log and the transfer folder ..\Transfer, which a
// program started from another folder would not find (or would create in
// the wrong place). Empty when all are there; else one line that names each
// missing piece with the absolute path where it was looked for. Reads only.
std::string MissingInstallation();

// The database login of the configuration file ..\Files\vantesium.ini.
struct IniLogin {
  std::string user, password, database;
  // The key deciphers the file into noise: it is not the file's key.
  bool keyMismatch = false;
};
// Reads LOGIN, PASS and DATABASE, deciphered with the key of LUG_INI_KEY
// (a value that is missing stays empty). Returns nullptr when the key was
// usable; otherwise the line that says why it was not (it holds no secret)
// and leaves the values empty. A value that does not decipher into text
// sets keyMismatch (the line: "Schluessel passt nicht zur
// Konfigurationsdatei"); a run must not go on with such a login.
const char* ReadIniLogin(IniLogin* login);
// The data source to connect to: the configuration's DATABASE when it has 1
// to 40 characters, else the data source of the command line.
std::string ChooseDsn(const std::string& dsnArg, const std::string& database);

#endif  // LUG_RUN_STARTUP_H_
