// lug-report: writes the transfer report of a billing stored in the
// database again, so that what a run handed over can be looked up long
// after it. Runs in the working folder of the batch, with its configuration
// file and login (..\Files\vantesium.ini, key from LUG_INI_KEY); reads the
// run's rows, its part of the run log and the export folder; writes one new
// report file into ..\Transfer\Lohn und Gehalt\Protokoll\<SCHEMA> and its
// summary to standard output. Writes nothing to the database or the run log.
//
//   lug-report DSN SCHEMA AKR ABRNUM [RUN] [--person PNR]
//
// RUN is the run number: 0 (the default) the final billing, 1 to 999 an
// interim run. With --person (also --person=PNR, anywhere after the
// program name) no report is written: the chain of person PNR in the run
// (bookings, mapping lines, transfer records, file lines) goes to standard
// output instead. Exit codes: 0 report written (chain shown), 1 no report
// (installation not found from the working folder, a key that does not
// fit, connection, billing not stored, read or write failure; the reason
// on standard error), 2 usage, 3 a run of the circle is under way (its rows and files
// are half written; the report is written after its end).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "db/db.h"
#include "tables/work_tables.h"
#include "report/person_chain.h"
#include "report/report_html.h"
#include "tables/billing.h"
#include "run/startup.h"
#include "run/run_guard.h"
#include "base/text_encoding.h"
#include "report/transfer_report.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitRunning = 3;

const size_t kMaxCircle = 5;
const size_t kMaxPerson = 8;
const char* const kPersonOption = "--person";

// Whether a live run holds the circle: its lock, tried with no wait and
// let go at once (the report must not refuse a run that starts meanwhile).
// Where the lock cannot be had at all, the run rows' heartbeat decides, as
// it does for the run. The run key of the holder, when known, in *key.
bool CircleIsRunning(const std::string& circle, std::string* key) {
  const std::string lock = CircleLock(circle);
  int rc = dbTakeLock(lock, 0);
  if (rc == DB_OK) {
    dbReleaseLock(lock);
    return false;
  }
  int found = SQL_GetLiveRunRow(circle, std::string(), kStaleMinutes, key);
  if (rc == DB_NO_ROW) return true;
  return found == DB_OK;
}

void PrintUsage() {
  fprintf(stderr,
          "usage: lug-report DSN SCHEMA AKR ABRNUM [RUN] [--person PNR]\n"
          "Writes the transfer report of run RUN (0 = final billing, the default;\n"
          "1..999 = interim run) of billing ABRNUM of circle AKR into\n"
          "../Transfer/Lohn und Gehalt/Protokoll/SCHEMA. Run it in the batch's working folder.\n"
          "With --person PNR it writes no report and shows, for person PNR of that run,\n"
          "each account's bookings, the mapping lines that took them, the transfer\n"
          "records they became and the lines of the export files they reached.\n");
}

// A whole decimal number in [low, high]; false otherwise.
bool ParseNumber(const std::string& s, long low, long high, long* value) {
  if (s.empty()) return false;
  char* end = nullptr;
  long v = strtol(s.c_str(), &end, 10);
  if (end == nullptr || *end != '\0' || v < low || v > high) return false;
  *value = v;
  return true;
}

// Splits the arguments into the positional ones and the person of
// --person PNR (or --person=PNR). False for another option, a --person
// without a value or given twice.
bool SplitArguments(int argc, char** argv, std::vector<const char*>* positional,
                    std::string* person, bool* hasPerson) {
  const std::string option = kPersonOption;
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    const char* value = nullptr;
    if (a == option) {
      if (i + 1 >= argc) return false;
      value = argv[++i];
    } else if (a.compare(0, option.size() + 1, option + "=") == 0) {
      value = argv[i] + option.size() + 1;
    } else if (a.compare(0, 2, "--") == 0) {
      return false;
    } else {
      positional->push_back(argv[i]);
      continue;
    }
    if (*hasPerson) return false;
    *hasPerson = true;
    // Taken as the transfer's person filter takes it.
    *person = UpperAscii(CutAtBlank(value));
    if (person->empty() || person->size() > kMaxPerson) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  InstallRunAbort(nullptr);
  std::vector<const char*> args;
  std::string person;
  bool hasPerson = false;
  if (!SplitArguments(argc, argv, &args, &person, &hasPerson) || args.size() < 4 ||
      args.size() > 5) {
    PrintUsage();
    return kExitUsage;
  }
  std::string dsn = CutAtBlank(args[0]);
  std::string schema = UpperAscii(CutAtBlank(args[1]));
  std::string circle = CutAtBlank(args[2]);
  long abr = 0, run = 0;
  if (!IsPlainIdentifier(schema) || circle.empty() || circle.size() > kMaxCircle ||
      !ParseNumber(CutAtBlank(args[3]), INT32_MIN, INT32_MAX, &abr) ||
      (args.size() == 5 && !ParseNumber(CutAtBlank(args[4]), 0, 999, &run))) {
    PrintUsage();
    return kExitUsage;
  }

  // Started from another folder it would write the report into a
  // ../Transfer of its own making.
  std::string missing = MissingInstallation();
  if (!missing.empty()) {
    fprintf(stderr, "lug-report: %s\n", missing.c_str());
    return kExitFailed;
  }
  IniLogin login;
  const char* keyProblem = ReadIniLogin(&login);
  if (keyProblem != nullptr) fprintf(stderr, "%s\n", keyProblem);
  if (login.keyMismatch) return kExitFailed;
  dsn = ChooseDsn(dsn, login.database);
  int rc = dbConnect(login.user, login.password, dsn, schema);
  login.password.assign(login.password.size(), '\0');
  if (rc != DB_OK) {
    fprintf(stderr, "dbConnect-Fehler: %d\nBenutzer: %s,  Net8: %s,  Schema: %s\n", rc,
            login.user.c_str(), dsn.c_str(), schema.c_str());
    return kExitFailed;
  }

  std::string running;
  if (CircleIsRunning(circle, &running)) {
    fprintf(stderr,
            "Übergabebericht nicht geschrieben: ein Lauf des Abrechnungskreises %s ist im "
            "Gange (Lauf vom %s); den Bericht nach seinem Ende erneut anfordern\n",
            circle.c_str(), running.empty() ? "?" : running.c_str());
    return kExitRunning;
  }

  TransferReport report;
  std::string path, error;
  if (hasPerson) {
    LugHeader lug;
    std::string text;
    if (CollectStoredReport(schema, circle, static_cast<int32_t>(abr), static_cast<int16_t>(run),
                            &report, &lug, &error) != DB_OK ||
        PersonChainText(report, lug, person, &text, &error) != DB_OK) {
      fprintf(stderr, "Personenkette nicht ermittelt: %s\n", error.c_str());
      return kExitFailed;
    }
    fputs(text.c_str(), stdout);
    return kExitOk;
  }
  if (WriteStoredReport(schema, circle, static_cast<int32_t>(abr), static_cast<int16_t>(run),
                        &report, &path, &error) != DB_OK) {
    fprintf(stderr, "Übergabebericht nicht geschrieben: %s\n", error.c_str());
    return kExitFailed;
  }
  printf("Übergabebericht: %s\n", path.c_str());
  for (const auto& item : ReportSummary(report))
    printf("  %s: %s\n", item.first.c_str(), ToUtf8(item.second).c_str());
  return kExitOk;
}
