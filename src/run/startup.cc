// Start-up of a transfer run: command line, configuration file, connection,
// location number, billing-circle settings, log rotation, run timestamp and
// export folder; the abort path shared by every step of the run.
//
// Reads ..\Files\vantesium.ini and the tables O1001AbrKreis and
// ZTAZENTRAL.ZTA112MND; writes the run log, AkrAdt of the circle (on abort;
// a preview's never) and the run's guard (run_guard.h), and creates
// ..\Transfer\Lohn und Gehalt\Export\<SCHEMA> (a preview does not).
//
// After the connection every failed statement stops the run (60); the
// refusals (installation, arguments, key, connection, folder, another run
// of the circle) end as a refused start and leave the run status alone.
//
// The lines of start-up up to the log's rotation are held back and written
// after it, so that they are in the run's own generation of the log.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/abort.h"
#include "base/exit_code.h"
#include "db/db.h"
#include "export/export_common.h"
#include "config/ini_file.h"
#include "tables/billing.h"
#include "run/run_guard.h"
#include "base/run_log.h"
#include "run/run_sequence.h"
#include "run/startup.h"
#include "base/text_encoding.h"
#include "report/report_log.h"
#include "report/transfer_report.h"

const char* const kVersion = LUG_VERSION;

namespace {

const char* const kIniPath = "..\\Files\\vantesium.ini";
const char* const kLogFolder = "..\\Vantesium_php\\log";

const char* const kUsage =
    "usage: lug-transfer DSN SCHEMA AKR ABRNUM INTERIM [/Pnnn] [/V] [/F]   (lug-transfer --help)";

const char* const kHelp =
    "usage: lug-transfer DSN SCHEMA AKR ABRNUM INTERIM [/Pnnn] [/V] [/F]\n"
    "       lug-transfer --help | -h | --version\n"
    "\n"
    "Runs the payroll transfer of billing ABRNUM of billing circle AKR and hands it\n"
    "to the payroll program of the circle's interface. Start it in the working\n"
    "folder, one level below the installation root (../Files/vantesium.ini,\n"
    "../Vantesium_php/log, ../Transfer).\n"
    "\n"
    "  DSN      ODBC data source; the DATABASE entry of the configuration file\n"
    "           replaces it\n"
    "  SCHEMA   client schema: letters, digits, _ (at most 40; upper-cased)\n"
    "  AKR      billing circle (at most 5 characters)\n"
    "  ABRNUM   billing number, 0 to 2147483647\n"
    "  INTERIM  1 = interim billing, any other number = final billing\n"
    "  /Pnnn    compute and transfer person nnn only (at most 8 characters)\n"
    "  /V       preview: compute everything, hand nothing over, roll the database\n"
    "           back; files and report go to a folder Vorschau_AKR_ABRNUM_<time>\n"
    "           in ../Transfer/Lohn und Gehalt/Protokoll/SCHEMA\n"
    "  /F       rerun a final billing after a later final billing of the circle\n"
    "           (refused without it)\n"
    "The options follow INTERIM in any order, each at most once.\n"
    "\n"
    "Environment: LUG_INI_KEY (key of the configuration file), ODBCINI,\n"
    "LUG_EXIT_CODES=conventional.\n"
    "Exit codes: 1 run completed or aborted, 0 start refused; with\n"
    "LUG_EXIT_CODES=conventional 0 completed, 3 aborted, 2 refused.\n"
    "The run log is ../Vantesium_php/log/log#lug.txt. See lug-transfer(1).\n";

// The command line: program name, five arguments and at most three options.
const int kMaxArgs = 9;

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

// The absolute form of a path relative to the working folder, "." and ".."
// resolved by name (the working folder's own path has no links in it); the
// relative path when the working folder is unknown.
std::string AbsolutePath(const std::string& relative) {
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd) == nullptr) return relative;
  std::vector<std::string> parts;
  std::string whole = std::string(cwd) + "/" + relative;
  size_t start = 0;
  while (start <= whole.size()) {
    size_t end = whole.find('/', start);
    if (end == std::string::npos) end = whole.size();
    std::string part = whole.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string out;
  for (const std::string& part : parts) out += "/" + part;
  return out.empty() ? "/" : out;
}

bool IsKind(const std::string& path, mode_t kind) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == kind;
}

}  // namespace

std::string MissingInstallation() {
  const struct {
    const char* what;
    const char* path;
    mode_t kind;
  } pieces[] = {
      {"Konfigurationsdatei", kIniPath, S_IFREG},
      {"Protokollordner", kLogFolder, S_IFDIR},
      {"Transferordner", kExportBase[0], S_IFDIR},
  };
  std::string missing;
  for (const auto& piece : pieces) {
    std::string path = HostPath(piece.path);
    if (IsKind(path, piece.kind)) continue;
    if (!missing.empty()) missing += "; ";
    missing += std::string(piece.what) + " " + AbsolutePath(path) + " fehlt";
  }
  if (missing.empty()) return missing;
  return "Installation nicht vollständig (Arbeitsordner " + AbsolutePath(".") + "): " + missing;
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
  if (!IniValueIsText(login->user) || !IniValueIsText(login->password) ||
      !IniValueIsText(login->database)) {
    login->password.assign(login->password.size(), '\0');
    *login = IniLogin();
    login->keyMismatch = true;
    return "Schluessel passt nicht zur Konfigurationsdatei";
  }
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

// What the run logged last before its abort, as one line for the terminal:
// the error line of a failed statement rather than its statement text.
std::string AbortReason() {
  std::string text = RecentLogText(0);
  if (text.rfind("     sqlStmt : ", 0) == 0) text = RecentLogText(1);
  std::string line;
  for (char c : ToUtf8(text)) {
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
    if (c == ' ' && (line.empty() || line.back() == ' ')) continue;
    line += c;
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

// A preview that stops stores nothing, not even its status: its temporary
// files go, its report is read from its writes (the folder is made for it
// when the export had not begun), then everything it wrote is rolled back.
[[noreturn]] void AbortThePreview(Billing* billing, int16_t status, int exitCode,
                                   const std::string& reason) {
  DiscardExportFiles();
  LogF("Abbruch wegen Fehler, Status: %d", status);
  if (billing->billingKnown && MakePreviewFolder(billing) == 0) WriteRunReport(*billing, status);
  if (billing->guarded) {
    if (EndRunGuard(false) != DB_OK) dbLogError("dbRollback");
  } else {
    dbEndHold(false);
  }
  LogF("%s%s, Abrnr: %ld abgebrochen: nichts wurde an das Lohnprogramm übergeben, die "
       "Datenbank ist unverändert",
       kPreviewLinePrefix, billing->circle.c_str(), static_cast<long>(billing->abrNum));
  fflush(stdout);
  char head[64];
  snprintf(head, sizeof head, "Abbruch wegen Fehler, Status: %d", status);
  TellTerminal(std::string(head) + (reason.empty() ? "" : ": " + reason) + " (Protokoll: " +
               kLogPath + ")");
  EndProcess(exitCode);
}

[[noreturn]] void AbortTheRun(int16_t status) {
  const Billing* billing = g_abortBilling;
  // lug-report ends with its own code for "no report".
  int exitCode = billing != nullptr ? ExitCodeFor(RunEnd::kAborted) : 1;
  // An abort on the way out (a step of the abort itself failed) only ends
  // the process: the first abort has stored what it could.
  static bool aborting = false;
  if (aborting) {
    fflush(stdout);
    EndProcess(exitCode);
  }
  aborting = true;
  // Start-up lines held back so far go first: they led here.
  FlushDeferredLog();
  std::string reason = AbortReason();
  // No heartbeat on the way out: its failure would abort again.
  dbSetKeepAlive(nullptr, 0);
  if (g_abortBilling != nullptr && g_abortBilling->preview)
    AbortThePreview(g_abortBilling, status, exitCode, reason);
  // Nothing of the hand-over reaches payroll: the staging writes of the
  // export (and the end steps, when they were under way) are rolled back,
  // and no file of the set is put in place.
  dbEndHold(false);
  DiscardExportFiles();
  StoreAbortStatus(billing != nullptr ? billing->circle : std::string(), status);
  // What the run wrote that never reached payroll goes with it (else the
  // next run of the circle removes it); the result is of no further use.
  if (billing != nullptr && billing->guarded) EndRunGuard(false);
  LogF("Abbruch wegen Fehler, Status: %d", status);
  if (billing != nullptr && billing->billingKnown) WriteRunReport(*billing, status);
  fflush(stdout);
  char head[64];
  snprintf(head, sizeof head, "Abbruch wegen Fehler, Status: %d", status);
  TellTerminal(std::string(head) + (reason.empty() ? "" : ": " + reason) + " (Protokoll: " +
               kLogPath + ")");
  EndProcess(exitCode);
}

}  // namespace

void InstallRunAbort(Billing* billing) {
  g_abortBilling = billing;
  SetAbortHandler(AbortTheRun);
}

namespace {

// A call refused for its arguments: the line into the log and, with the
// usage, onto standard error. -1.
int RefuseCall(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
int RefuseCall(const char* fmt, ...) {
  char line[512];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  WriteLog(kLogPath, line);
  fprintf(stderr, "lug-transfer: %s\n%s\n", line, kUsage);
  return -1;
}

// The options after the five arguments into the billing: each of /Pnnn,
// /V and /F at most once, in any order. 0, or -1 after the refusal.
int ParseOptions(int argc, char** argv, Billing* billing) {
  bool filter = false;
  billing->filter.clear();
  billing->preview = false;
  billing->force = false;
  for (int i = 6; i < argc; i++) {
    std::string arg = CutAtBlank(argv[i]);
    // An empty argument (a caller's unset variable) is no option.
    if (arg.empty()) continue;
    std::string opt = UpperAscii(arg);
    bool* seen = opt.compare(0, 2, "/P") == 0 ? &filter
                 : opt == "/V"                ? &billing->preview
                 : opt == "/F"                ? &billing->force
                                              : nullptr;
    if (seen == nullptr)
      return RefuseCall("Fehler beim Aufruf, Parameter %d ist keine Option (/Pnnn, /V oder /F): %s",
                        i, arg.c_str());
    if (*seen)
      return RefuseCall("Fehler beim Aufruf, Parameter %d wiederholt eine Option: %s", i,
                        arg.c_str());
    *seen = true;
    if (seen != &filter) continue;
    // A longer number is no person's: the run would compute all of them.
    if (opt.size() > 10)
      return RefuseCall("Fehler beim Aufruf, Parameter %d: Personalnummer laenger als 8 Zeichen: %s",
                        i, arg.c_str());
    billing->filter = opt.substr(2);
  }
  if (filter) LogF("     FILTER AUF PNR: %s GESETZT !!", billing->filter.c_str());
  return 0;
}

// The command line into the billing. 0, or -1 after the refusal's line.
int ParseArguments(int argc, char** argv, Billing* billing) {
  if (argc < 6 || argc > kMaxArgs) {
    printf("Fehler, Anzahl Parameter: %d", argc);
    fflush(stdout);
    return RefuseCall("Fehler beim Aufruf, Anzahl Parameter: %d", argc);
  }
  billing->dsn = CutAtBlank(argv[1]);
  billing->schema = CutAtBlank(argv[2]);
  billing->circle = CutAtBlank(argv[3]);
  int32_t interim = 0;
  if (!ParseNumber(CutAtBlank(argv[4]), &billing->abrNum))
    return RefuseCall(
        "Fehler beim Aufruf, Parameter 4 (Abrechnungsnummer) ist keine Zahl von 0 bis %d",
        INT32_MAX);
  if (!ParseNumber(CutAtBlank(argv[5]), &interim))
    return RefuseCall(
        "Fehler beim Aufruf, Parameter 5 (Zwischenabrechnung) ist keine Zahl von 0 bis %d",
        INT32_MAX);
  billing->interim = interim == 1;
  if (billing->schema.size() > kMaxSchema || billing->circle.size() > kMaxCircle)
    return RefuseCall("Fehler beim Aufruf, Parameter zu lang (Datenquelle max. %zu, Schema max. "
                      "%zu, AbrKreis max. %zu Zeichen)",
                      kMaxDsn, kMaxSchema, kMaxCircle);
  return ParseOptions(argc, argv, billing);
}

// The login of the configuration file, the data source and the schema
// checked, then the connection. 0, or -1 after the refusal's lines. The
// password is wiped once it was used; it is never shown.
int ConnectToBilling(Billing* billing) {
  IniLogin login;
  const char* keyProblem = ReadIniLogin(&login);
  if (keyProblem != nullptr) LogF("%s", keyProblem);
  if (login.keyMismatch) {
    fprintf(stderr, "lug-transfer: %s %s\n", keyProblem, AbsolutePath(HostPath(kIniPath)).c_str());
    return -1;
  }
  const std::string& user = login.user;
  std::string& password = login.password;
  const std::string dsnArg = billing->dsn;
  billing->dsn = ChooseDsn(dsnArg, login.database);
  if (billing->dsn != dsnArg)
    LogF("DSN aus der Konfigurationsdatei: %s (Argument %s nicht verwendet)",
         Shown(billing->dsn, password).c_str(), Shown(dsnArg, password).c_str());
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
  *exitCode = ExitCodeFor(RunEnd::kRefused);
  // Started from another folder the program would find nothing of the
  // installation and create its folders in the wrong place: it stops
  // before it writes anything, the log included.
  std::string missing = MissingInstallation();
  if (!missing.empty()) {
    fprintf(stderr, "lug-transfer: %s\n", missing.c_str());
    return -1;
  }
  LogStartLine();
  if (ParseArguments(argc, argv, run) != 0) return -1;
  // Whether the run starts a new generation of the log is known only once
  // the circle's settings are read: the lines up to there wait, and go
  // into the run's own generation.
  DeferLogLines();
  bool goOn = ConnectToBilling(run) == 0;
  if (goOn) {
    ReadRunSettings(run);
    // The run key and the guard come before the log is rotated: a run that
    // is refused because another one of the circle is going on must not
    // rotate that run's log.
    goOn = TakeRunGuard(run);
  }
  std::vector<HeldLogLine> held = EndLogDeferral();
  // A preview empties no interface and starts no log generation of its
  // own: the generations stay the runs' history.
  if (goOn && run->akrSsl == 1 && !run->preview) {
    RotateLog(kLogPath);
    LogStartLine();
    LogF("Schnittstelle leeren");
    if (!run->filter.empty()) LogF("\n     FILTER AUF PNR: %s GESETZT !!\n", run->filter.c_str());
  }
  WriteHeldLogLines(held);
  if (!goOn) return -1;
  LogF("LuG-Uebergabe Akr:%s, Schema:%s am %s gestartet", run->circle.c_str(),
       run->schema.c_str(), run->timestamp.c_str());
  // A preview leaves the export folder as it is (it may not even exist);
  // its files go into a folder of its own (MakePreviewFolder).
  if (run->preview) {
    LogF("%s%s, Abrnr: %ld: nichts wird an das Lohnprogramm übergeben, die Datenbank bleibt "
         "unverändert",
         kPreviewLinePrefix, run->circle.c_str(), static_cast<long>(run->abrNum));
    return 0;
  }
  return MakeExportFolder(run);
}

namespace {

// The program's own options, given as the first argument: true when
// argv[1] is one (or begins with "-", which no data source name does),
// with the exit code in *exitCode. Nothing is read or written.
bool AnswerOwnOption(int argc, char** argv, int* exitCode) {
  if (argc < 2 || argv[1][0] != '-') return false;
  const std::string opt = argv[1];
  if (opt == "--help" || opt == "-h") {
    fputs(kHelp, stdout);
    *exitCode = 0;
  } else if (opt == "--version") {
    printf("lug-transfer %s\n", kVersion);
    *exitCode = 0;
  } else {
    fprintf(stderr, "lug-transfer: unbekannte Option: %s\n%s\n", opt.c_str(), kUsage);
    *exitCode = ExitCodeFor(RunEnd::kRefused);
  }
  fflush(stdout);
  return true;
}

}  // namespace

int RunMain(int argc, char** argv) {
  // The run's billing: created here, handed down, alive until the process
  // ends (an abort ends it from below without returning).
  Billing billing;
  int exitCode = 0;
  if (AnswerOwnOption(argc, argv, &exitCode)) return exitCode;
  if (StartUp(argc, argv, &billing, &exitCode) != 0) return exitCode;
  RunTransfer(&billing);
  return ExitCodeFor(RunEnd::kCompleted);
}
