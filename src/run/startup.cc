// Start-up of a transfer run: command line, configuration file, connection,
// location number, billing-circle settings, log rotation, run timestamp and
// export folder; the abort path shared by every step of the run.
//
// Reads ..\Files\vantesium.ini and the tables O1001AbrKreis and
// ZTAZENTRAL.ZTA112MND; writes the run log, AkrAdt of the circle (on abort)
// and the run's guard (run_guard.h), and creates
// ..\Transfer\Lohn und Gehalt\Export\<SCHEMA>.
//
// After the connection every failed statement stops the run (60); the
// refusals (arguments, connection, folder, another run of the circle)
// end with exit code 0 and leave the run status alone.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/abort.h"
#include "db/db.h"
#include "export/export_common.h"
#include "config/ini_file.h"
#include "tables/billing.h"
#include "run/run_guard.h"
#include "base/run_log.h"
#include "run/run_sequence.h"
#include "run/startup.h"
#include "base/text_encoding.h"
#include "report/transfer_report.h"

const char* const kVersion = "5.70";

namespace {

const char* const kIniPath = "..\\Files\\vantesium.ini";

// Longest accepted argument texts; they bound the run's fields.
const size_t kMaxDsn = 40;
const size_t kMaxSchema = 40;
const size_t kMaxCircle = 5;

}  // namespace

std::string CutAtBlank(const char* arg) {
  std::string s = arg;
  size_t blank = s.find(' ');
  if (blank != std::string::npos) s.erase(blank);
  return s;
}

std::string UpperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

namespace {

// A numeric argument: digits only (leading zeros allowed), 0 to
// 2147483647. False for anything else, which would otherwise run as
// another number (a sign, a trailing character, a value beyond 32 bits).
bool ParseNumber(const std::string& s, int32_t* out) {
  if (s.empty() || s.size() > 32) return false;
  int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
    if (v > INT32_MAX) return false;
  }
  *out = static_cast<int32_t>(v);
  return true;
}

// A value of the connect-failure line, unless it is the password (a
// configuration file whose PASS entry matches every lookup gives the user
// name and the data source the password's value).
std::string Shown(const std::string& value, const std::string& password) {
  return !password.empty() && value == password ? "(verborgen)" : value;
}

// The database layer's error lines go to the run log.
void LogDbLine(const std::string& line) { WriteLog(kLogPath, line); }

void LogStartLine() { LogF("\n\nProtokollierung gestartet, V%s", kVersion); }

// Creates one level of the export folder; an existing level counts.
bool MakeLevel(const std::string& windowsPath) {
  if (mkdir(HostPath(windowsPath).c_str(), 0777) == 0) return true;
  return errno == EEXIST;
}

}  // namespace

const char* ReadIniLogin(IniLogin* login) {
  *login = IniLogin();
  const char* key = IniKeyFromEnv();
  if (key == nullptr || *key == '\0')
    return "Schluessel der Konfigurationsdatei fehlt (Umgebungsvariable LUG_INI_KEY nicht gesetzt)";
  // A key of another form cannot be the installation's key; it is treated
  // as missing so that no value is deciphered with it.
  if (!IniKeyIsValid(key))
    return "Schluessel der Konfigurationsdatei ist ungueltig (LUG_INI_KEY: 7 ASCII-Zeichen erwartet)";
  std::string ini = HostPath(kIniPath);
  login->user = ReadIniValue("", "LOGIN", 0, ini, key);
  login->password = ReadIniValue("", "PASS", 0, ini, key);
  login->database = ReadIniValue("", "DATABASE", 0, ini, key);
  return nullptr;
}

std::string ChooseDsn(const std::string& dsnArg, const std::string& database) {
  return !database.empty() && database.size() <= kMaxDsn ? database : dsnArg;
}

namespace {

// The billing of the run whose abort path is installed (InstallRunAbort):
// AbortRun reaches the handler from any depth without the billing, which
// the handler needs to store the circle's status, end the guard and write
// the report. nullptr (lug-report): none of these is the handler's.
Billing* g_abortBilling = nullptr;

[[noreturn]] void AbortTheRun(int16_t status) {
  // An abort on the way out (a step of the abort itself failed) only ends
  // the process: the first abort has stored what it could.
  static bool aborting = false;
  if (aborting) {
    fflush(stdout);
    exit(1);
  }
  aborting = true;
  // No heartbeat on the way out: its failure would abort again.
  dbSetKeepAlive(nullptr, 0);
  // Nothing of the hand-over reaches payroll: the staging writes of the
  // export (and the end steps, when they were under way) are rolled back,
  // and no file of the set is put in place.
  dbEndHold(false);
  DiscardExportFiles();
  const Billing* billing = g_abortBilling;
  StoreAbortStatus(billing != nullptr ? billing->circle : std::string(), status);
  // What the run wrote that never reached payroll goes with it (else the
  // next run of the circle removes it); the result is of no further use.
  if (billing != nullptr && billing->guarded) EndRunGuard(false);
  LogF("Abbruch wegen Fehler, Status: %d", status);
  if (billing != nullptr && billing->billingKnown) WriteRunReport(*billing, status);
  fflush(stdout);
  exit(1);
}

}  // namespace

void InstallRunAbort(Billing* billing) {
  g_abortBilling = billing;
  SetAbortHandler(AbortTheRun);
}

namespace {

// The command line into the billing. 0, or -1 after the refusal's line.
int ParseArguments(int argc, char** argv, Billing* billing) {
  if (argc < 6) {
    printf("Fehler, Anzahl Parameter: %d", argc);
    fflush(stdout);
    LogF("Fehler beim Aufruf, Anzahl Parameter: %d", argc);
    return -1;
  }
  billing->dsn = CutAtBlank(argv[1]);
  billing->schema = CutAtBlank(argv[2]);
  billing->circle = CutAtBlank(argv[3]);
  int32_t interim = 0;
  if (!ParseNumber(CutAtBlank(argv[4]), &billing->abrNum)) {
    LogF("Fehler beim Aufruf, Parameter 4 (Abrechnungsnummer) ist keine Zahl von 0 bis %d",
         INT32_MAX);
    return -1;
  }
  if (!ParseNumber(CutAtBlank(argv[5]), &interim)) {
    LogF("Fehler beim Aufruf, Parameter 5 (Zwischenabrechnung) ist keine Zahl von 0 bis %d",
         INT32_MAX);
    return -1;
  }
  billing->interim = interim == 1;
  if (billing->schema.size() > kMaxSchema || billing->circle.size() > kMaxCircle) {
    LogF("Fehler beim Aufruf, Parameter zu lang (Datenquelle max. %zu, Schema max. %zu, "
         "AbrKreis max. %zu Zeichen)",
         kMaxDsn, kMaxSchema, kMaxCircle);
    return -1;
  }
  billing->filter.clear();
  if (argc > 6) {
    std::string sixth = UpperAscii(CutAtBlank(argv[6]));
    if (!sixth.empty() && sixth.compare(0, 2, "/P") == 0 && sixth.size() <= 10) {
      billing->filter = sixth.substr(2);
      LogF("     FILTER AUF PNR: %s GESETZT !!", billing->filter.c_str());
    }
  }
  return 0;
}

// The login of the configuration file, the data source and the schema
// checked, then the connection. 0, or -1 after the refusal's lines. The
// password is wiped once it was used; it is never shown.
int ConnectToBilling(Billing* billing) {
  IniLogin login;
  const char* keyProblem = ReadIniLogin(&login);
  if (keyProblem != nullptr) LogF("%s", keyProblem);
  const std::string& user = login.user;
  std::string& password = login.password;
  billing->dsn = ChooseDsn(billing->dsn, login.database);
  if (billing->dsn.size() > kMaxDsn) {
    LogF("Fehler beim Aufruf, Parameter zu lang (Datenquelle max. %zu, Schema max. %zu, "
         "AbrKreis max. %zu Zeichen)",
         kMaxDsn, kMaxSchema, kMaxCircle);
    return -1;
  }

  billing->schema = UpperAscii(billing->schema);
  // The schema is spliced into every statement and names a folder: only a
  // plain identifier may go on.
  if (!IsPlainIdentifier(billing->schema)) {
    LogF("Fehler beim Aufruf, Schema ist kein gueltiger Name (Buchstaben, Ziffern, "
         "Unterstrich; nicht mit Ziffer beginnend; max. 40 Zeichen)");
    return -1;
  }

  dbSetLogSink(LogDbLine);
  int rc = dbConnect(user, password, billing->dsn, billing->schema);
  std::string shownUser = Shown(user, password);
  std::string shownDsn = Shown(billing->dsn, password);
  std::string shownSchema = Shown(billing->schema, password);
  password.assign(password.size(), '\0');
  if (rc != DB_OK) {
    printf("dbConnect_Status: %d\n", rc);
    fflush(stdout);
    LogF("dbConnect-Fehler: %d", rc);
    LogF("Benutzer: %s,  Net8: %s,  Schema: %s", shownUser.c_str(), shownDsn.c_str(),
         shownSchema.c_str());
    return -1;
  }
  return 0;
}

// The location number of the schema, the circle's interface settings and
// the run key (the server time). A failed read stops the run (60); a
// missing location number leaves it empty.
void ReadRunSettings(Billing* billing) {
  // A location number that is missing (100) leaves it empty; a failed read
  // would change what the steps that depend on it do.
  std::string location;
  int rc = SQL_GetStandortnummer(billing->schema, &location);
  if (rc != DB_OK) {
    if (rc == DB_FAIL) dbLogError("SQL_GetStandortnummer");
    LogF("Standortnummer kann nicht ermittelt werden! Error: %d", rc);
    if (rc == DB_FAIL) AbortRun(60);
    location.clear();
  }
  billing->location = location;

  int32_t ssl = 1, azr = 0;
  rc = SQL_GetAkrSslAzr(billing->circle, &ssl, &azr);
  if (rc == DB_FAIL) {
    dbLogError("SQL_GetAkrSslAzr");
    AbortRun(60);
  }
  billing->akrSsl = static_cast<int16_t>(ssl);
  billing->akrAzr = static_cast<int16_t>(azr);

  billing->timestamp.clear();
  rc = SQL_GetTimestamp(&billing->timestamp);
  if (rc != DB_OK) {
    dbLogError("SQL_GetTimestamp");
    AbortRun(60);
  }
}

// The export folder ..\Transfer\Lohn und Gehalt\Export\<SCHEMA>, made level
// by level. 0, or -1 after its line (the guard is given back).
int MakeExportFolder(Billing* billing) {
  std::string level = kExportBase[0];
  bool made = MakeLevel(level);
  for (int i = 1; made && i < 3; i++) {
    level += kExportBase[i];
    made = MakeLevel(level);
  }
  if (made) {
    level += "\\" + billing->schema;
    made = MakeLevel(level);
  }
  if (!made) {
    LogF("Übergabeverzeichnis kann nicht erstellt werden!");
    if (EndRunGuard(true) != DB_OK) AbortRun(60);
    return -1;
  }
  billing->exportDir = HostPath(level);
  return 0;
}

}  // namespace

int StartUp(int argc, char** argv, Billing* run, int* exitCode) {
  InstallRunAbort(run);
  *exitCode = 0;
  LogStartLine();
  if (ParseArguments(argc, argv, run) != 0) return -1;
  if (ConnectToBilling(run) != 0) return -1;
  ReadRunSettings(run);
  // The run key and the guard come before the log is rotated: a run that is
  // refused because another one of the circle is going on must not rotate
  // that run's log.
  if (!TakeRunGuard(run)) return -1;
  if (run->akrSsl == 1) {
    RotateLog(kLogPath);
    LogStartLine();
    LogF("Schnittstelle leeren");
    if (!run->filter.empty()) LogF("\n     FILTER AUF PNR: %s GESETZT !!\n", run->filter.c_str());
  }
  LogF("LuG-Uebergabe Akr:%s, Schema:%s am %s gestartet", run->circle.c_str(),
       run->schema.c_str(), run->timestamp.c_str());
  return MakeExportFolder(run);
}

int RunMain(int argc, char** argv) {
  // The run's billing: created here, handed down, alive until the process
  // ends (an abort ends it from below without returning).
  Billing billing;
  int exitCode = 0;
  if (StartUp(argc, argv, &billing, &exitCode) != 0) return exitCode;
  RunTransfer(&billing);
  return 1;
}
