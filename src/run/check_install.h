// lug-transfer --check: whether a client holds what a billing of one circle
// needs, read without writing anything (database, run log, folders).
#ifndef LUG_RUN_CHECK_INSTALL_H_
#define LUG_RUN_CHECK_INSTALL_H_

#include <string>
#include <vector>

// The command line that asks for the check: its first argument is --check.
bool IsCheckCall(int argc, char** argv);

// The pieces a billing of circle needs that the connected schema lacks, one
// text each (UTF-8), in a fixed order: location row, circle, interface,
// payroll program's exporter, record types, mapping lines, record types of
// the mapping lines, periods, calendar days of each period. 0 with
// *missing (empty when nothing is missing); -1 when a read failed, with
// *failedOp naming it (g_diag describes it).
int FindMissingPieces(const std::string& schema, const std::string& circle,
                      std::vector<std::string>* missing, const char** failedOp);

// lug-transfer --check DSN SCHEMA AKR: connects as a run would (login of
// the configuration file, its DATABASE in place of DSN), prints each
// missing piece as one line "Fehlt: ..." and a closing line to standard
// output. Returns the exit code: 0 nothing missing, 1 something missing,
// 2 the check could not be made (arguments, connection, a failed read;
// the reason on standard error).
int RunCheckInstall(int argc, char** argv);

#endif  // LUG_RUN_CHECK_INSTALL_H_
