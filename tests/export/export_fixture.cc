// The exporter tests' installation and checks; see export_fixture.h.
#include "export/export_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "db/db.h"
#include "export/export_common.h"
#include "tables/billing.h"

// Prepares the exporter tests' database, drives an exporter and reads back what it left in the
// log, the export folder and the circle's status. ExportFixture works on a connection in this
// process: SetUpExport fills the tables and inst_.billing, which HandOver and ExpectStop then pass
// to the exporter, while seen_ marks how far the log has been read. ProgramFixture starts the
// built program instead and finds its files under inst_.root, not through the relative folder
// below.
const char* const kExportDir = "../Transfer/Lohn und Gehalt/Export/MANDANT1";

bool StartsWith(const std::string& s, const std::string& prefix) {
  // compare clamps the length to s, so a prefix longer than s gives false: "ab" does not start
  // with "abc".
  return s.compare(0, prefix.size(), prefix) == 0;
}

std::vector<std::string> Framed(const std::string& program, std::vector<std::string> between) {
  // Circle 01 and billing 240 are fixed here, so the frame fits only runs that keep SetUpExport's
  // default abr.
  between.insert(between.begin(), {"", program + " Akr: 01, Abrnr: 240 gestartet"});
  between.push_back(program + " beendet");
  return between;
}

std::string PassedLine(int n) { return std::to_string(n) + " Datensätze aus Zta333Zk1 übergeben."; }

std::string Today(const char* format) {
  // The formatted date must fit 32 bytes with its terminator; "%Y%m%d" takes 9.
  char buf[32];
  time_t now = time(nullptr);
  strftime(buf, sizeof buf, format, localtime(&now));
  return buf;
}

std::string OldTransferDir(const TestInstall& inst) {
  std::string dir = inst.root + "/Transfer/Lohn- und Gehaltsübergabe";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return dir;
}

bool PutFile(const std::string& path, const std::string& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first in the condition so that the file is closed even after a short write; its
  // result also covers bytes flushed only on closing.
  return fclose(f) == 0 && ok;
}

// ---- In this process -------------------------------------------------------------

void ExportFixture::Install(const std::string& sql) {
  ASSERT_TRUE(inst_.Create());
  ASSERT_EQ(dbConnect("", "", "lugtest", "MANDANT1"), DB_OK);
  ASSERT_TRUE(inst_.Exec("MANDANT1", sql));
}

void ExportFixture::SetUpExport(const std::string& lug, const std::string& lgp,
                                const std::string& sql, int32_t abr) {
  const std::string setup =
      "INSERT INTO O1001AbrKreis (AkrNum, AkrLug) VALUES ('01', '" + lug + "');" +
      "INSERT INTO Zta171Lug (LugLug, LugLgp) VALUES ('" + lug + "', '" + lgp + "');" +
      "INSERT INTO Zta330Abr (AbrAkr, AbrNum, AbrVon, AbrBis) VALUES ('01', " +
      std::to_string(abr) + ", '2024-03-01', '2024-03-31')";
  // A failed ASSERT leaves only Install; without this wrapper the setup would go on without a
  // usable database.
  ASSERT_NO_FATAL_FAILURE(Install(setup));
  // Runs after the base rows exist, so a test's sql may also update them, as with LugFir in
  // Zta171Lug.
  if (!sql.empty()) {
    ASSERT_TRUE(inst_.Exec("MANDANT1", sql));
  }
  // Resets the whole struct, so a test sets further fields such as timestamp after this call.
  inst_.billing = Billing();
  inst_.billing.schema = "MANDANT1";
  inst_.billing.circle = "01";
  inst_.billing.abrNum = abr;
  inst_.billing.lfn = 0;
  inst_.billing.akrSsl = 1;
  inst_.billing.lug.lug = lug;
  inst_.billing.lug.lgp = lgp;
  inst_.billing.von = "2024.03.01";
  inst_.billing.bis = "2024.03.31";
  inst_.billing.exportDir = kExportDir;
  std::error_code ec;
  std::filesystem::create_directories(kExportDir, ec);
}

void ExportFixture::TearDown() {
  // The environment belongs to the process, so a switch left set would reach the next test.
  unsetenv("LUG_DB_FAIL");
  unsetenv("LUG_FILE_FAIL");
}

bool ExportFixture::ReplaceRecords(const std::string& insert,
                                   const std::vector<std::string>& rows) {
  std::string sql = "DELETE FROM Zta331Zk1;";
  if (!rows.empty()) {
    sql += insert;
    // The rows are pasted in unchanged: "(1)" and "(2)" become "(1), (2)" behind insert.
    for (size_t i = 0; i < rows.size(); i++) sql += (i ? ", " : "") + rows[i];
  }
  return inst_.Exec("MANDANT1", sql);
}

std::vector<std::string> ExportFixture::NewLogLines() {
  std::vector<std::string> lines = inst_.LogLinesAfter(seen_);
  seen_ += lines.size();
  return lines;
}

std::string ExportFixture::File(const std::string& name) const {
  return ReadFile(std::string(kExportDir) + "/" + name);
}

bool ExportFixture::FileThere(const std::string& name) const {
  return FileExists(std::string(kExportDir) + "/" + name);
}

std::string ExportFixture::Status() {
  return inst_.Query("MANDANT1", "SELECT AkrAdt FROM O1001AbrKreis WHERE AkrNum = '01'");
}

void ExportFixture::HandOver(void (*exporter)(const Billing& billing)) {
  BeginExportSet(inst_.billing);
  exporter(inst_.billing);
  ASSERT_EQ(PlaceExportFiles(), 0);
  KeepPlacedExportFiles();
}

void ExportFixture::ExportAsDispatched(void (*exporter)(const Billing& billing)) {
  // A failed ASSERT in HandOver returns only to here, so the summary is still logged and its notes
  // cleared.
  HandOver(exporter);
  LogHandOverSummary();
}

std::vector<std::string> ExportFixture::ExpectStop(void (*exporter)(const Billing& billing), const char* env,
                                                   const char* fault) {
  // Starting from 98 proves that the 60 checked below was written by this run.
  EXPECT_TRUE(inst_.Exec("MANDANT1", "UPDATE O1001AbrKreis SET AkrAdt = 98 WHERE AkrNum = '01'"));
  NewLogLines();
  auto run = [&] {
    // Runs in the child only, so the switch never reaches this process.
    if (env != nullptr) setenv(env, fault, 1);
    BeginExportSet(inst_.billing);
    exporter(inst_.billing);
  };
  // Memory the child changes is lost here; the checks below therefore rely on the log, the
  // database and the folder.
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(1), "");
  std::vector<std::string> lines = NewLogLines();
  EXPECT_GE(lines.size(), 3u);
  // EXPECT_GE does not end the function, so back() needs its own guard against an empty log.
  EXPECT_EQ(lines.empty() ? std::string() : lines.back(), "Abbruch wegen Fehler, Status: 60");
  EXPECT_EQ(Status(), "60\n");
  // Nothing of the set that the stop cut short stays behind.
  std::error_code ec;
  for (std::filesystem::directory_iterator it(kExportDir, ec), end; !ec && it != end;
       it.increment(ec))
    EXPECT_NE(it->path().extension(), ".tmp") << it->path();
  return lines;
}

std::string ExportFixture::BeforeLast(const std::vector<std::string>& lines) {
  // The size check also keeps the unsigned subtraction from wrapping with fewer than two lines.
  return lines.size() >= 2 ? lines[lines.size() - 2] : std::string();
}

// ---- Whole runs ------------------------------------------------------------------

void ProgramFixture::SetUpProgram(const char* client, const char* from, const char* to) {
  ASSERT_TRUE(inst_.Create());
  ASSERT_TRUE(inst_.Exec("MANDANT1", client));
  ASSERT_TRUE(inst_.FillCalendar(from, to));
}

ProgramResult ProgramFixture::Run(const std::string& abr, int ssl) {
  // 0 is a real AkrSsl value, hence the negative marker; an update stays in the database for later
  // runs.
  if (ssl >= 0) {
    EXPECT_TRUE(inst_.Exec("MANDANT1", "UPDATE O1001AbrKreis SET AkrSsl = " + std::to_string(ssl) +
                                           " WHERE AkrNum = '01'"));
  }
  return inst_.Run({"lugtest", "MANDANT1", "01", abr, "0"});
}

std::string ProgramFixture::File(const std::string& name) const {
  return ReadFile(inst_.root + "/Transfer/Lohn und Gehalt/Export/MANDANT1/" + name);
}

bool ProgramFixture::FileThere(const std::string& name) const {
  return FileExists(inst_.root + "/Transfer/Lohn und Gehalt/Export/MANDANT1/" + name);
}

std::string ProgramFixture::FileWithRunDate(const std::string& name, size_t pos,
                                            const char* format) const {
  std::string f = File(name);
  const std::string today = Today(format);
  char started[32];
  strftime(started, sizeof started, format, localtime(&started_));
  // A missing or short file comes back unchanged, so the caller's comparison shows what was there.
  if (f.size() < pos + today.size()) return f;
  std::string runDate = f.substr(pos, today.size());
  // Two dates are accepted because a test may run past midnight.
  EXPECT_TRUE(runDate == today || runDate == started) << runDate;
  // With "%Y%m%d" at 33, the 8 characters 33 to 40 become 7, so the text behind them moves one
  // place left.
  return f.replace(pos, today.size(), "RUNDATE");
}

std::string ProgramFixture::Status() {
  return inst_.Query("MANDANT1", "SELECT AkrAdt FROM O1001AbrKreis WHERE AkrNum = '01'");
}
