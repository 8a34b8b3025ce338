// Temporary installations for the tests; see test_install.h.
#include "support/test_install.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "db/db.h"
#include "config/ini_file.h"
#include "base/run_log.h"
#include "run/startup.h"

const char* const kTestIniKey = "T3stKey";

namespace fs = std::filesystem;

std::string FirstDifference(const std::string& got, const std::string& want) {
  size_t a = 0, b = 0;
  while (a < got.size() || b < want.size()) {
    size_t ea = got.find('\n', a), eb = want.find('\n', b);
    std::string la = a < got.size() ? got.substr(a, ea == std::string::npos ? ea : ea - a) : "";
    std::string lb = b < want.size() ? want.substr(b, eb == std::string::npos ? eb : eb - b) : "";
    if (la != lb) return "got:  " + la + "\nwant: " + lb;
    if (ea == std::string::npos || eb == std::string::npos) break;
    a = ea + 1;
    b = eb + 1;
  }
  return got == want ? "" : "lengths differ";
}

std::string ReadFile(const std::string& path) {
  std::string out;
  FILE* f = fopen(path.c_str(), "rb");
  if (f == nullptr) return out;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  fclose(f);
  return out;
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
  return CountLines(lines, line) > 0;
}

size_t CountLines(const std::vector<std::string>& lines, const std::string& line) {
  size_t n = 0;
  for (const std::string& l : lines)
    if (l == line) n++;
  return n;
}

namespace {

bool RunSqlFile(const std::string& dbPath, const std::string& sqlPath) {
  std::string sql = ReadFile(sqlPath);
  if (sql.empty()) return false;
  sqlite3* db = nullptr;
  if (sqlite3_open(dbPath.c_str(), &db) != SQLITE_OK) return false;
  char* err = nullptr;
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
  if (rc != SQLITE_OK) fprintf(stderr, "fixture %s: %s\n", sqlPath.c_str(), err ? err : "?");
  sqlite3_free(err);
  sqlite3_close(db);
  return rc == SQLITE_OK;
}

}  // namespace

bool TestInstall::Create(const std::string& schemaName) {
  schema = schemaName;
  // Steps that tests call in-process write the database layer's error
  // lines to the run log, as start-up arranges it for the program.
  dbSetLogSink([](const std::string& line) { WriteLog(kLogPath, line); });
  // Their aborts take the run's abort path, as start-up installs it, for
  // the billing they play.
  billing = Billing();
  InstallRunAbort(&billing);
  // One root per process: the driver manager caches odbc.ini, so the data
  // source must keep pointing at the same folder for the whole process.
  root = "/tmp/lugtest-" + std::to_string(getpid());
  work = root + "/work";
  dbdir = root + "/db";
  // A connection that an earlier test left open must not outlive its
  // files: SQLite would take the rebuilt files (which may reuse the old
  // inodes) for the ones it still holds and fail with an I/O error.
  dbDisconnect();
  std::error_code ec;
  fs::remove_all(root, ec);
  for (const std::string& dir :
       {work, root + "/Files", root + "/Vantesium_php/log", root + "/Transfer", dbdir}) {
    fs::create_directories(dir, ec);
    if (ec) return false;
  }
  std::string src = LUG_SOURCE_DIR;
  if (!RunSqlFile(dbdir + "/" + schema + ".db", src + "/db/sqlite/client.sql")) return false;
  if (!RunSqlFile(dbdir + "/ZTAZENTRAL.db", src + "/db/sqlite/central.sql")) return false;
  if (!RunSqlFile(dbdir + "/main.db", src + "/db/sqlite/main.sql")) return false;
  std::string odbcIni = root + "/odbc.ini";
  FILE* f = fopen(odbcIni.c_str(), "w");
  if (f == nullptr) return false;
  fprintf(f, "[lugtest]\nDriver=SQLite3\nDatabase=%s/main.db\nTimeout=5000\n", dbdir.c_str());
  fclose(f);
  setenv("ODBCINI", odbcIni.c_str(), 1);
  setenv("LUG_INI_KEY", kTestIniKey, 1);
  if (!WriteIni("lug", "geheim", "lugtest")) return false;
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd) != nullptr) oldCwd_ = cwd;
  return chdir(work.c_str()) == 0;
}

TestInstall::~TestInstall() {
  if (!oldCwd_.empty() && chdir(oldCwd_.c_str()) != 0) {
  }
  if (!root.empty() && getenv("LUG_KEEP_TEST_DIRS") == nullptr) {
    dbDisconnect();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
}

bool TestInstall::WriteIni(const std::string& login, const std::string& pass,
                           const std::string& database) {
  std::string text;
  const std::string keys[3] = {"LOGIN", "PASS", "DATABASE"};
  const std::string values[3] = {login, pass, database};
  for (int i = 0; i < 3; i++) {
    text += std::to_string(i + 1) + ";LUG;Eintrag\r\n";
    text += std::to_string(i + 1) + ";" + keys[i] + ";" +
            EncryptIniValue(values[i], kTestIniKey) + "\r\n";
  }
  FILE* f = fopen((root + "/Files/vantesium.ini").c_str(), "wb");
  if (f == nullptr) return false;
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
  return true;
}

bool TestInstall::FillCalendar(const std::string& from, const std::string& to) {
  return Exec("ZTAZENTRAL",
              "WITH RECURSIVE d(x) AS (SELECT '" + from +
                  "' UNION ALL SELECT date(x, '+1 day') FROM d WHERE x < '" + to +
                  "') INSERT INTO Zta133Bak (BakDtm, BakWtg) "
                  "SELECT x, (CAST(strftime('%w', x) AS INTEGER) + 6) % 7 + 1 FROM d");
}

bool TestInstall::Exec(const std::string& file, const std::string& sql) {
  // The program's connection (of in-process steps) commits its writes in
  // groups: end its transaction, so this write neither waits for it nor
  // stays unseen by the next step.
  dbCommit();
  dbForgetCachedReads();
  sqlite3* db = nullptr;
  if (sqlite3_open((dbdir + "/" + file + ".db").c_str(), &db) != SQLITE_OK) return false;
  sqlite3_busy_timeout(db, 5000);
  char* err = nullptr;
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
  if (rc != SQLITE_OK) fprintf(stderr, "Exec: %s\n  in: %s\n", err ? err : "?", sql.c_str());
  sqlite3_free(err);
  sqlite3_close(db);
  return rc == SQLITE_OK;
}

std::string TestInstall::Query(const std::string& file, const std::string& sql) {
  dbCommit();  // what in-process steps wrote, as a run's end would commit it
  std::string out;
  sqlite3* db = nullptr;
  if (sqlite3_open((dbdir + "/" + file + ".db").c_str(), &db) != SQLITE_OK) {
    ADD_FAILURE() << "Query: cannot open " << file << ": " << sqlite3_errmsg(db);
    sqlite3_close(db);
    return out;
  }
  sqlite3_busy_timeout(db, 5000);
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      int n = sqlite3_column_count(st);
      for (int i = 0; i < n; i++) {
        if (i > 0) out += '|';
        const unsigned char* t = sqlite3_column_text(st, i);
        if (t != nullptr) out += reinterpret_cast<const char*>(t);
      }
      out += '\n';
    }
    // A step error would otherwise pass for the end of the rows.
    if (rc != SQLITE_DONE) ADD_FAILURE() << "Query: " << sqlite3_errmsg(db) << "\n  in: " << sql;
  } else {
    ADD_FAILURE() << "Query: " << sqlite3_errmsg(db) << "\n  in: " << sql;
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return out;
}

ProgramResult TestInstall::Run(const std::vector<std::string>& args,
                               const std::vector<std::string>& env) {
  return RunProgram(LUG_PROGRAM, args, env);
}

ProgramResult TestInstall::RunProgram(const std::string& program,
                                      const std::vector<std::string>& args,
                                      const std::vector<std::string>& env, std::string* errors) {
  // What in-process steps wrote is committed first, as a run's end would
  // commit it: the program sees it, and no open transaction holds it up.
  dbCommit();
  ProgramResult result;
  int pipefd[2];
  if (pipe(pipefd) != 0) return result;
  std::string errFile = root + "/stderr-" + std::to_string(getpid()) + ".txt";
  pid_t pid = fork();
  if (pid == 0) {
    dup2(pipefd[1], 1);
    close(pipefd[0]);
    close(pipefd[1]);
    if (errors != nullptr && freopen(errFile.c_str(), "w", stderr) == nullptr) _exit(127);
    if (chdir(work.c_str()) != 0) _exit(127);
    for (const std::string& e : env) putenv(strdup(e.c_str()));
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(pipefd[1]);
  char buf[4096];
  ssize_t n;
  while ((n = read(pipefd[0], buf, sizeof buf)) > 0) result.console.append(buf, static_cast<size_t>(n));
  close(pipefd[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (errors != nullptr) {
    *errors = ReadFile(errFile);
    remove(errFile.c_str());
  }
  return result;
}

std::string TestInstall::LogBytes() const {
  return ReadFile(root + "/Vantesium_php/log/log#lug.txt");
}

std::vector<std::string> TestInstall::LogLines() const {
  std::vector<std::string> lines;
  std::string text = Cp1252ToUtf8(LogBytes());
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

std::vector<std::string> TestInstall::LogLinesAfter(size_t count) const {
  std::vector<std::string> lines = LogLines();
  if (count >= lines.size()) return {};
  return std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(count), lines.end());
}
