// The run-wide state of one transfer run, start-up, and the abort path.
#ifndef LUG_RUN_RUN_CONTEXT_H_
#define LUG_RUN_RUN_CONTEXT_H_

#include <cstdint>
#include <string>

#include "db/config_tables.h"

extern const char* const kVersion;

struct RunContext {
  std::string dsn;       // data source (argument 1 or DATABASE)
  std::string schema;    // upper case, plain identifier
  std::string circle;    // AkrNum; switched by the retro walk
  int32_t abrNum = 0;    // billing number; switched by the retro walk
  bool interim = false;  // true = interim billing
  int16_t lfn = 0;       // run number: 0 final, 1..999 interim
  int32_t highestLfn = 0;  // highest earlier run number below 1000
  std::string filter;    // person filter, upper case, at most 8
  std::string location;  // MNDSTO of the schema
  int16_t akrSsl = 1;    // 1 = clear the interface before writing it
  int16_t akrAzr = 0;
  std::string timestamp; // dd.mm.yyyy hh:mi:ss, server time; the run key (unique)
  LugHeader lug;         // interface header of the circle
  bool topas = false;    // LugLgp begins with "TOPAS"
  std::string von;       // current period start, yyyy.mm.dd
  std::string bis;       // current period end
  std::string exportDir; // host path of the export folder
  bool guarded = false;  // the run holds its run row (run_guard.h)
  bool ownRecords = false;  // its transfer records of abrNum and lfn are its alone
  bool billingKnown = false;  // interface and period read: an abort writes a report
};

extern RunContext g_run;

// Rolls back the writes of the hand-over and discards its files, stores
// the run status in the circle's row (result ignored), removes the run's
// work through its guard, logs "Abbruch wegen Fehler, Status: %d", writes
// the run's report once its billing is known, and ends the process with
// exit code 1.
[[noreturn]] void AbortRun(int16_t status);

// The failure rule for a statement whose other results are all normal ones
// (0 and 100): a failure (-1, whose error lines the operation has logged)
// stops the run through AbortRun(60); every other result is returned.
int StopOnFailure(int rc);

// Runs start-up from the command line; returns the process exit code when
// start-up stops (0), and otherwise hands over to the billing run sequence,
// which ends the process itself.
int RunMain(int argc, char** argv);

// Start-up steps up to and including the export folder. Returns 0 when the
// run may go on, else the exit code to end with (the refusal is logged).
int StartUp(int argc, char** argv, int* exitCode);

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
// Host path of the export folder ..\Transfer\Lohn und Gehalt\Export\<schema>.
std::string ExportFolderFor(const std::string& schema);

#endif  // LUG_RUN_RUN_CONTEXT_H_
