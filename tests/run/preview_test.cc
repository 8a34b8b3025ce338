// Previews (/V) and reruns of a final billing (/F) through the built
// program. A preview computes the billing as the run would and hands over
// nothing: every table of every database file and the export and transfer
// folders are as before (bytes and times), its files and its report are in
// a folder of its own, and its files are those the run then writes. A
// preview that stops leaves no file of its set; one that is killed leaves
// nothing that keeps the next run waiting. It holds the circle as a run
// does and the schema alone. A final billing that a later final billing
// built on is rerun only with /F.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "db/db.h"
#include "run/run_guard.h"
#include "support/test_install.h"

namespace {

namespace fs = std::filesystem;

const char* const kExportDir = "/Transfer/Lohn und Gehalt/Export/MANDANT1";
const char* const kReportDir = "/Transfer/Lohn und Gehalt/Protokoll/MANDANT1";
const char* const kOldTransferDir = "/Transfer/Lohn- und Gehaltsübergabe";
const char* const kMark =
    "Vorschau: nichts wurde an das Lohnprogramm übergeben, die Datenbank ist unverändert.";

// A payroll program of the demo (see the hand-over tests): its interface
// script and what its mapping needs of June's bookings.
struct Program {
  const char* name;
  const char* script;  // under db/demo/exporters; empty: the demo's own DATEV interface
  const char* june;
};

const Program kPrograms[] = {
    {"DATEV", "", ""},
    {"Loga400", "01-loga400.sql", ""},
    {"PAISY", "04-paisy.sql", ""},
    {"Loga2001", "05-loga2001.sql", ""},
    {"Asring", "07-asring.sql", ""},
    {"XXL-Exact", "08-xxl_exact.sql", ""},
    {"Emis", "09-emis.sql", ""},
    {"Schleupen", "10-schleupen.sql",
     "UPDATE Zta331Zkb SET ZkbKst = substr(ZkbKst, 4) WHERE ZkbKst LIKE 'KST%';"},
    {"ProAL", "11-proal.sql",
     "UPDATE Zta331Zkb SET ZkbKst = substr(ZkbKst, 4) WHERE ZkbKst LIKE 'KST%';"},
    {"SAP", "12-sap.sql", ""},
    {"SBS", "13-sbs.sql", ""},
    {"Baumann", "14-baumann.sql", ""},
    {"sage", "15-sage.sql", "UPDATE Zta331Zkb SET ZkbKst = replace(ZkbKst, 'KST', 'K');"},
    {"LODAS", "16-lodas.sql", ""},
    {"Raet", "17-raet.sql", ""},
    {"PAISY(Br)", "18-paisy_br.sql", ""},
    {"GOD", "19-god.sql", ""},
    {"TOPAS", "20-topas.sql", ""},
    {"Perman", "21-perman.sql", ""},
};

const Program& ProgramNamed(const std::string& name) {
  for (const Program& p : kPrograms)
    if (name == p.name) return p;
  return kPrograms[0];
}

bool EndsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() &&
         s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool StartsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t a = 0;
  for (size_t e; (e = text.find('\n', a)) != std::string::npos; a = e + 1)
    lines.push_back(text.substr(a, e - a));
  return lines;
}

// A file's content with the times of day masked: the preview and the run
// that follows it write the same lines a few seconds apart.
std::string Masked(const std::string& content) {
  static const std::regex kTime("\\b[0-2][0-9]:[0-5][0-9]:[0-5][0-9]\\b");
  return std::regex_replace(content, kTime, "TIME");
}

class PreviewTest : public ::testing::Test {
 protected:
  void TearDown() override { dbDisconnect(); }

  // The demo installation switched to program p, May (240) transferred,
  // then June's changes: June (241) is the billing to preview.
  void Install(const Program& p) {
    dbDisconnect();
    ASSERT_TRUE(inst_.Create());
    const std::string demo = std::string(LUG_SOURCE_DIR) + "/db/demo/";
    ASSERT_TRUE(inst_.Exec("ZTAZENTRAL", ReadFile(demo + "central_calendar.sql")));
    std::string client = "ATTACH DATABASE '" + inst_.dbdir + "/ZTAZENTRAL.db' AS ZTAZENTRAL;" +
                         ReadFile(demo + "client_config.sql") +
                         ReadFile(demo + "client_persons.sql");
    if (*p.script != '\0') client += ReadFile(demo + "exporters/" + p.script);
    ASSERT_TRUE(inst_.Exec("MANDANT1", client));
    fs::create_directories(inst_.root + kOldTransferDir);
    ASSERT_EQ(Run("240").exitCode, 1);
    ASSERT_EQ(Status(), "98\n");
    ASSERT_TRUE(inst_.Exec("MANDANT1", "ATTACH DATABASE '" + inst_.dbdir +
                                           "/ZTAZENTRAL.db' AS ZTAZENTRAL;" +
                                           ReadFile(demo + "later_june.sql") + p.june));
  }
  // July's first changes (after June's transfer), for an interim billing.
  void July(const Program& p) {
    ASSERT_TRUE(inst_.Exec(
        "MANDANT1", ReadFile(std::string(LUG_SOURCE_DIR) + "/db/demo/later_july_1.sql") + p.june));
  }

  ProgramResult Run(const std::string& abr, const std::vector<std::string>& options = {},
                    const std::vector<std::string>& env = {}, const char* interim = "0",
                    const char* circle = "01") {
    std::vector<std::string> args = {"lugtest", "MANDANT1", circle, abr, interim};
    args.insert(args.end(), options.begin(), options.end());
    return inst_.Run(args, env);
  }
  std::string Status(const char* circle = "01") {
    return inst_.Query(
        "MANDANT1",
        std::string("SELECT AkrAdt FROM O1001AbrKreis WHERE AkrNum = '") + circle + "'");
  }
  // The log as it is before a run, and the lines the run wrote after it:
  // the whole log when the run rotated it (a circle that empties its
  // interface), else what follows.
  struct LogMark {
    std::string bytes;
    size_t lines = 0;
  };
  LogMark Mark() { return LogMark{inst_.LogBytes(), inst_.LogLines().size()}; }
  std::vector<std::string> RunLines(const LogMark& mark) {
    return inst_.LogBytes().compare(0, mark.bytes.size(), mark.bytes) == 0
               ? inst_.LogLinesAfter(mark.lines)
               : inst_.LogLines();
  }
  std::string LastLines() {
    std::vector<std::string> lines = inst_.LogLines();
    std::string out;
    for (size_t i = lines.size() > 8 ? lines.size() - 8 : 0; i < lines.size(); i++)
      out += lines[i] + "\n";
    return out;
  }

  // Every row of every table of every database file of the installation,
  // and the tables' definitions.
  std::string Database() {
    std::string dump;
    for (const char* file : {"main", "MANDANT1", "ZTAZENTRAL"}) {
      dump += "file " + std::string(file) + ":\n" +
              inst_.Query(file, "SELECT type, name, sql FROM sqlite_master ORDER BY type, name");
      for (const std::string& table : Lines(inst_.Query(
               file, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"))) {
        int columns = atoi(
            inst_.Query(file, "SELECT COUNT(*) FROM pragma_table_info('" + table + "')").c_str());
        std::string order;
        for (int i = 1; i <= columns; i++) order += (i > 1 ? ", " : "") + std::to_string(i);
        dump += "table " + table + ":\n" +
                inst_.Query(file, "SELECT * FROM \"" + table + "\" ORDER BY " + order);
      }
    }
    return dump;
  }
  // Every file below a folder: name, size, time of the last change and
  // bytes; "(none)" when the folder is missing.
  std::string Folder(const std::string& dir) {
    std::error_code ec;
    if (!fs::exists(dir, ec)) return "(none)\n";
    std::vector<std::string> entries;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      std::string e = fs::relative(it->path(), dir).string();
      if (it->is_regular_file()) {
        e += " " + std::to_string(it->file_size()) + " " +
             std::to_string(it->last_write_time().time_since_epoch().count()) + "\n" +
             ReadFile(it->path().string());
      }
      entries.push_back(e + "\n");
    }
    std::sort(entries.begin(), entries.end());
    std::string out;
    for (const std::string& e : entries) out += e;
    return out;
  }
  // What a preview must leave as it was: the databases, the export folder
  // and the old transfer folder.
  std::string Untouched() {
    return Database() + "export:\n" + Folder(inst_.root + kExportDir) + "old transfer folder:\n" +
           Folder(inst_.root + kOldTransferDir);
  }

  // The log's older generations (a run of a circle with AkrSsl 1 starts a
  // new one).
  std::string Generations() {
    std::string out;
    for (int g = 1; g <= 9; g++) {
      std::string path = inst_.root + "/Vantesium_php/log/log#lug_" + std::to_string(g) + ".txt";
      out += std::to_string(g) + ":" + ReadFile(path) + "\n";
    }
    return out;
  }

  // The preview folders in the report folder, sorted.
  std::vector<std::string> Previews() {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(inst_.root + kReportDir, ec))
      if (e.is_directory() && StartsWith(e.path().filename().string(), "Vorschau_"))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string PreviewPath(const std::string& name) { return inst_.root + kReportDir + "/" + name; }
  // The files of a folder by name, times masked; the report pages (and the
  // log file and summary beside them) apart.
  std::map<std::string, std::string> Files(const std::string& dir,
                                           std::vector<std::string>* reports = nullptr) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
      std::string name = e.path().filename().string();
      if (StartsWith(name, "Uebergabe_")) {
        if (reports != nullptr && EndsWith(name, ".html")) reports->push_back(name);
        continue;
      }
      files[name] = Masked(ReadFile(e.path().string()));
    }
    if (reports != nullptr) std::sort(reports->begin(), reports->end());
    return files;
  }
  // The files of the export folder that are new or changed since `before`
  // (Folder form), times masked.
  std::map<std::string, std::string> WrittenSince(const std::string& before) {
    std::map<std::string, std::string> written;
    std::error_code ec;
    const std::string dir = inst_.root + kExportDir;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
      std::string name = e.path().filename().string();
      std::string stamp = name + " " + std::to_string(e.file_size()) + " " +
                          std::to_string(e.last_write_time().time_since_epoch().count()) + "\n";
      if (before.find(stamp) == std::string::npos)
        written[name] = Masked(ReadFile(e.path().string()));
    }
    return written;
  }
  // The main page of the newest report of billing abr in the report folder
  // (its path into *path).
  std::string NewestReport(const std::string& abr, std::string* path = nullptr) {
    std::string newest;
    fs::file_time_type when{};
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(inst_.root + kReportDir, ec)) {
      std::string n = e.path().filename().string();
      if (!StartsWith(n, "Uebergabe_01_" + abr + "_") || !EndsWith(n, ".html") ||
          EndsWith(n, "_Personen.html"))
        continue;
      if (newest.empty() || e.last_write_time() >= when) {
        newest = e.path().string();
        when = e.last_write_time();
      }
    }
    if (path != nullptr) *path = newest;
    return newest.empty() ? std::string() : ReadFile(newest);
  }
  void Connect() { ASSERT_EQ(dbConnect("", "", "lugtest", "MANDANT1"), DB_OK); }

  TestInstall inst_;
};

// For every payroll program: the preview of June hands over nothing (and
// starts no log generation), its files and report are in its folder,
// marked, and the run that follows writes exactly the preview's files into
// the export folder.
TEST_F(PreviewTest, APreviewChangesNothingAndItsFilesAreTheRunsFiles) {
  const std::regex folderName("Vorschau_01_241_[0-9]{8}_[0-9]{6}");
  for (const Program& p : kPrograms) {
    SCOPED_TRACE(p.name);
    ASSERT_NO_FATAL_FAILURE(Install(p));
    const std::string before = Untouched();
    const std::string generations = Generations();
    const LogMark logBefore = Mark();
    ProgramResult preview = Run("241", {"/V"});
    ASSERT_EQ(preview.exitCode, 1) << LastLines();
    EXPECT_EQ(FirstDifference(Untouched(), before), "");
    EXPECT_EQ(Generations(), generations);
    EXPECT_EQ(inst_.LogBytes().compare(0, logBefore.bytes.size(), logBefore.bytes), 0);
    std::vector<std::string> previews = Previews();
    ASSERT_EQ(previews.size(), 1u);
    EXPECT_TRUE(std::regex_match(previews[0], folderName)) << previews[0];
    const std::string dir = PreviewPath(previews[0]);
    EXPECT_NE(preview.console.find("Vorschau fuer Akr: 01 und Abrnr: 241 ist beendet, nichts "
                                   "wurde uebergeben: "),
              std::string::npos)
        << preview.console;
    EXPECT_NE(preview.console.find(previews[0]), std::string::npos) << preview.console;

    std::vector<std::string> reports;
    std::map<std::string, std::string> files = Files(dir, &reports);
    for (const auto& f : files) EXPECT_FALSE(EndsWith(f.first, ".tmp")) << f.first;
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_TRUE(StartsWith(reports[0], "Uebergabe_01_241_0_")) << reports[0];
    std::string report = ReadFile(dir + "/" + reports[0]);
    size_t mark = report.find(kMark);
    EXPECT_NE(mark, std::string::npos);
    EXPECT_LT(mark, report.find("id=\"ergebnis\""));
    EXPECT_NE(report.find("Berechnete würde übergeben"), std::string::npos);
    EXPECT_EQ(report.find("wurde übergeben"), std::string::npos);
    EXPECT_NE(ReadFile(dir + "/" + reports[1]).find(kMark), std::string::npos);
    const std::string stem = reports[0].substr(0, reports[0].size() - 5);
    EXPECT_NE(ReadFile(dir + "/" + stem + ".json").find("\"preview\": true,"), std::string::npos);
    EXPECT_NE(ReadFile(dir + "/" + stem + ".log").find("Vorschau Akr: 01, Abrnr: 241: "),
              std::string::npos);
    // No report of June beside the real runs' reports.
    EXPECT_EQ(NewestReport("241"), "");

    std::vector<std::string> log = RunLines(logBefore);
    EXPECT_TRUE(HasLine(log,
                        "Vorschau Akr: 01, Abrnr: 241: nichts wird an das Lohnprogramm "
                        "übergeben, die Datenbank bleibt unverändert"));
    ASSERT_FALSE(log.empty());
    EXPECT_TRUE(StartsWith(log.back(), "Vorschau Akr: 01, Abrnr: 241 am "));
    EXPECT_TRUE(EndsWith(log.back(),
                         " beendet: nichts wurde an das Lohnprogramm übergeben, die "
                         "Datenbank ist unverändert (Dateien und Bericht: " +
                             std::string("../Transfer/Lohn und Gehalt/Protokoll/"
                                         "MANDANT1/") +
                             previews[0] + ")"))
        << log.back();

    const std::string exportBefore = Folder(inst_.root + kExportDir);
    ASSERT_EQ(Run("241").exitCode, 1);
    ASSERT_EQ(Status(), "98\n") << LastLines();
    std::map<std::string, std::string> written = WrittenSince(exportBefore);
    EXPECT_EQ(written.size(), files.size());
    for (const auto& f : files) {
      SCOPED_TRACE(f.first);
      auto w = written.find(f.first);
      ASSERT_NE(w, written.end());
      EXPECT_EQ(FirstDifference(f.second, w->second), "");
    }
    // The run's report is unmarked; the preview's folder is as it was.
    std::string real = NewestReport("241");
    EXPECT_NE(real.find("Berechnete wurde übergeben"), std::string::npos);
    EXPECT_EQ(real.find("Vorschau"), std::string::npos);
    EXPECT_EQ(Files(dir), files);
  }
}

// Previews of other runs: one adding to the staging tables, one with a
// person filter (the options in any order), an interim billing: each
// leaves everything as it was and writes the files its run then writes.
TEST_F(PreviewTest, PreviewsOfOtherRunsWriteTheirRunsFiles) {
  struct Case {
    const char* name;
    const char* program;
    int ssl;
    std::vector<std::string> options;
    bool interimOfJuly;  // an interim billing of July (242) after June's transfer
  } cases[] = {
      {"adding to the staging tables", "PAISY", 0, {"/V"}, false},
      {"person filter after the option", "LODAS", 1, {"/v", "/P1001"}, false},
      {"person filter before the option", "DATEV", 1, {"/P1002", "/V"}, false},
      {"interim billing", "DATEV", 1, {"/V"}, true},
      {"interim billing with staging", "SAP", 0, {"/V"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Program& p = ProgramNamed(c.program);
    ASSERT_NO_FATAL_FAILURE(Install(p));
    ASSERT_TRUE(inst_.Exec("MANDANT1", "UPDATE O1001AbrKreis SET AkrSsl = " +
                                           std::to_string(c.ssl) + " WHERE AkrNum = '01'"));
    std::string abr = "241";
    const char* interim = "0";
    if (c.interimOfJuly) {
      ASSERT_EQ(Run("241").exitCode, 1);
      ASSERT_NO_FATAL_FAILURE(July(p));
      abr = "242";
      interim = "1";
    }
    std::vector<std::string> runOptions;
    for (const std::string& o : c.options)
      if (o != "/V" && o != "/v") runOptions.push_back(o);
    const std::string before = Untouched();
    ASSERT_EQ(Run(abr, c.options, {}, interim).exitCode, 1) << LastLines();
    EXPECT_EQ(FirstDifference(Untouched(), before), "");
    std::vector<std::string> previews = Previews();
    ASSERT_EQ(previews.size(), 1u);
    std::vector<std::string> reports;
    std::map<std::string, std::string> files = Files(PreviewPath(previews[0]), &reports);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_TRUE(StartsWith(reports[0], "Uebergabe_01_" + abr + "_" + (c.interimOfJuly ? "1" : "0")))
        << reports[0];

    const std::string exportBefore = Folder(inst_.root + kExportDir);
    ASSERT_EQ(Run(abr, runOptions, {}, interim).exitCode, 1);
    ASSERT_EQ(Status(), "98\n") << LastLines();
    EXPECT_FALSE(files.empty());
    EXPECT_EQ(WrittenSince(exportBefore), files);
  }
}

// A preview that stops leaves no file of its set and its report says so;
// one that is killed leaves the database as it was and nothing that makes
// the next run wait, and what it left in its folder goes with the next
// preview.
TEST_F(PreviewTest, AStoppedOrKilledPreviewLeavesNothing) {
  ASSERT_NO_FATAL_FAILURE(Install(kPrograms[0]));
  const std::string before = Untouched();
  ASSERT_EQ(Run("241", {"/V"}, {"LUG_FILE_FAIL=write:2"}).exitCode, 1);
  EXPECT_EQ(FirstDifference(Untouched(), before), "");
  std::vector<std::string> previews = Previews();
  ASSERT_EQ(previews.size(), 1u);
  std::vector<std::string> reports;
  EXPECT_TRUE(Files(PreviewPath(previews[0]), &reports).empty());
  ASSERT_EQ(reports.size(), 2u);
  std::string report = ReadFile(PreviewPath(previews[0]) + "/" + reports[0]);
  EXPECT_NE(report.find(kMark), std::string::npos);
  EXPECT_NE(
      report.find("Lauf abgebrochen (Status 60): nichts wurde an das Lohnprogramm übergeben."),
      std::string::npos);
  std::vector<std::string> log = inst_.LogLines();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], "Abbruch wegen Fehler, Status: 60");
  EXPECT_EQ(log.back(),
            "Vorschau Akr: 01, Abrnr: 241 abgebrochen: nichts wurde an das "
            "Lohnprogramm übergeben, die Datenbank ist unverändert");
  fs::remove_all(PreviewPath(previews[0]));

  ProgramResult killed = Run("241", {"/V"}, {"LUG_DB_FAIL=SQL_Fetch_CurDatev:3:kill"});
  ASSERT_EQ(killed.exitCode, -1);
  EXPECT_EQ(FirstDifference(Untouched(), before), "");
  previews = Previews();
  ASSERT_EQ(previews.size(), 1u);
  const std::string killedFolder = PreviewPath(previews[0]);
  ASSERT_TRUE(fs::exists(killedFolder + "/datev.csv.tmp"));
  // The next run goes at once and finds nothing of the preview to remove.
  const LogMark logBefore = Mark();
  ASSERT_EQ(Run("241").exitCode, 1);
  EXPECT_EQ(Status(), "98\n");
  for (const std::string& l : RunLines(logBefore)) {
    EXPECT_EQ(l.find("läuft bereits"), std::string::npos) << l;
    EXPECT_EQ(l.find("nicht beendet"), std::string::npos) << l;
  }
  EXPECT_TRUE(fs::exists(killedFolder + "/datev.csv.tmp"));
  // The next preview clears the killed one's folder (its own may have the
  // same name, when it began in the same second).
  ASSERT_EQ(Run("241", {"/V"}).exitCode, 1);
  previews = Previews();
  ASSERT_EQ(previews.size(), 1u);
  EXPECT_FALSE(fs::exists(PreviewPath(previews[0]) + "/datev.csv.tmp"));
  EXPECT_TRUE(fs::exists(PreviewPath(previews[0]) + "/datev.csv"));
}

// The guard treats a preview as a run of the circle, and a preview holds
// the schema alone: refused at once beside a run of the schema, and a run
// beside a preview waits for it (a wait that runs out refuses the run).
// Another process of the schema holds the locks here.
TEST_F(PreviewTest, APreviewIsARunOfTheCircleAndHoldsTheSchemaAlone) {
  struct Case {
    const char* name;
    std::string lock;
    bool shared;
    std::vector<std::string> options;
    std::vector<std::string> lines;
  } cases[] = {
      {"the circle is running",
       CircleLock("01"),
       false,
       {"/V"},
       {"LuG-Uebergabe Akr: 01 läuft bereits (Lauf vom ?), dieser Aufruf wird abgelehnt"}},
      {"another circle's run",
       kPreviewLock,
       true,
       {"/V"},
       {"Vorschau Akr: 01 nicht möglich, solange ein anderer Lauf des Schemas läuft, dieser "
        "Aufruf wird abgelehnt"}},
      {"another circle's preview",
       kPreviewLock,
       false,
       {},
       {"LuG-Uebergabe Akr: 01 wartet auf die Vorschau eines anderen Abrechnungskreises des "
        "Schemas",
        "LuG-Uebergabe Akr: 01 wartete 0 s vergeblich auf die Vorschau eines anderen "
        "Abrechnungskreises des Schemas, dieser Aufruf wird abgelehnt"}},
  };
  ASSERT_NO_FATAL_FAILURE(Install(kPrograms[0]));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Connect();
    ASSERT_EQ(dbTakeLock(c.lock, 0, c.shared), DB_OK);
    const std::string before = Untouched();
    const LogMark logBefore = Mark();
    ProgramResult r = Run("241", c.options, {"LUG_EXPORT_LOCK_WAIT_MS=0"});
    dbDisconnect();
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(FirstDifference(Untouched(), before), "");
    EXPECT_TRUE(Previews().empty());
    std::vector<std::string> log = RunLines(logBefore);
    for (const std::string& line : c.lines) EXPECT_TRUE(HasLine(log, line)) << line;
    EXPECT_EQ(log.back(), c.lines.back());
  }

  // A run that waits for a preview goes on once the preview has ended.
  Connect();
  ASSERT_EQ(dbTakeLock(kPreviewLock, 0), DB_OK);
  ProgramResult waited;
  std::thread run([&] { waited = Run("540", {}, {}, "0", "02"); });
  const std::string waits =
      "LuG-Uebergabe Akr: 02 wartet auf die Vorschau eines anderen Abrechnungskreises des Schemas";
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(180);
  while (!HasLine(inst_.LogLines(), waits) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  bool sawWait = HasLine(inst_.LogLines(), waits);
  dbReleaseLock(kPreviewLock);
  run.join();
  EXPECT_TRUE(sawWait);
  EXPECT_EQ(waited.exitCode, 1);
  EXPECT_EQ(Status("02"), "98\n");
}

// A final billing whose circle has a later final billing transferred is
// refused (exit code 0, nothing written, no report) unless /F is given; a
// forced rerun says so in the log and at the top of its report. Records of
// a later billing number that are another circle's, or of interim runs
// only, build on nothing of this one.
TEST_F(PreviewTest, ARerunUnderALaterFinalBillingNeedsIntent) {
  ASSERT_NO_FATAL_FAILURE(Install(kPrograms[0]));
  ASSERT_EQ(Run("241").exitCode, 1);
  const std::string refused =
      "Endabrechnung 240 nicht wiederholt: die spätere Endabrechnung 241 des Abrechnungskreises "
      "01 ist bereits übergeben, dieser Aufruf wird abgelehnt (erzwingen mit /F)";
  const std::string forced =
      "Wiederholung erzwungen (/F): die spätere Endabrechnung 241 des Abrechnungskreises 01 ist "
      "bereits übergeben";
  // Person 2001 is employed in circle 02 only.
  ASSERT_TRUE(inst_.Exec("MANDANT1",
                         "INSERT INTO Zta310Bsv (BsvPnr, BsvAkr, BsvGvo) VALUES "
                         "('2001', '02', '2020-01-01')"));
  struct Case {
    const char* name;
    const char* setup;  // SQL run first (after the saved state is back)
    const char* abr;
    std::vector<std::string> options;
    int exitCode;
    const char* line;  // "" none of the two lines
  } cases[] = {
      {"the earlier billing", "", "240", {}, 0, "refused"},
      {"its preview", "", "240", {"/V"}, 0, "refused"},
      {"forced", "", "240", {"/F"}, 1, "forced"},
      {"forced preview", "", "240", {"/V", "/F"}, 1, "forced"},
      {"the latest billing", "", "241", {}, 1, ""},
      {"a later number with interim records only",
       "UPDATE Zta331Zk1 SET Zk1Lfn = 1 WHERE Zk1Abr = 241",
       "240",
       {},
       1,
       ""},
      {"a later number with another circle's records",
       "DELETE FROM Zta331Zk1 WHERE Zk1Abr = 241 AND Zk1Pnr <> (SELECT MIN(Zk1Pnr) FROM "
       "Zta331Zk1 WHERE Zk1Abr = 241); UPDATE Zta331Zk1 SET Zk1Pnr = '2001' WHERE Zk1Abr = 241",
       "240",
       {},
       1,
       ""},
  };
  const std::string saved = inst_.root + "/saved";
  fs::copy(inst_.dbdir, saved, fs::copy_options::recursive);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(inst_.dbdir);
    fs::copy(saved, inst_.dbdir, fs::copy_options::recursive);
    if (*c.setup != '\0') {
      ASSERT_TRUE(inst_.Exec("MANDANT1", c.setup));
    }
    const std::string before = Untouched();
    const std::string report = NewestReport(c.abr);
    const LogMark logBefore = Mark();
    ProgramResult r = Run(c.abr, c.options);
    EXPECT_EQ(r.exitCode, c.exitCode) << LastLines();
    std::vector<std::string> log = RunLines(logBefore);
    EXPECT_EQ(HasLine(log, refused), std::string(c.line) == "refused");
    EXPECT_EQ(HasLine(log, forced), std::string(c.line) == "forced");
    if (c.exitCode == 0) {
      EXPECT_EQ(log.back(), refused);
      EXPECT_EQ(FirstDifference(Untouched(), before), "");
      EXPECT_EQ(NewestReport(c.abr), report);
      continue;
    }
    std::string path;
    std::string written = NewestReport(c.abr, &path);
    if (std::find(c.options.begin(), c.options.end(), "/V") != c.options.end()) {
      std::vector<std::string> previews = Previews();
      ASSERT_FALSE(previews.empty());
      std::vector<std::string> reports;
      Files(PreviewPath(previews.back()), &reports);
      ASSERT_FALSE(reports.empty());
      path = PreviewPath(previews.back()) + "/" + reports[0];
      written = ReadFile(path);
      EXPECT_NE(written.find(kMark), std::string::npos);
    } else {
      EXPECT_EQ(Status(), "98\n");
    }
    const std::string forcedMark =
        "Erzwungene Wiederholung (/F): die spätere Endabrechnung 241 des Abrechnungskreises 01 "
        "war bereits übergeben, als diese Abrechnung neu berechnet wurde.";
    std::string summary = ReadFile(path.substr(0, path.size() - 5) + ".json");
    EXPECT_NE(summary.find(std::string("\"forcedOver\": ") +
                           (std::string(c.line) == "forced" ? "241," : "null,")),
              std::string::npos)
        << summary;
    size_t mark = written.find(forcedMark);
    EXPECT_EQ(mark != std::string::npos, std::string(c.line) == "forced");
    if (mark != std::string::npos) {
      EXPECT_LT(mark, written.find("id=\"ergebnis\""));
    }
    // A report written again later reads the forced rerun from the run's log.
    if (std::string(c.line) == "forced" && path.find("Vorschau_") == std::string::npos) {
      ASSERT_EQ(inst_.RunProgram(LUG_REPORT_PROGRAM, {"lugtest", "MANDANT1", "01", c.abr}).exitCode,
                0);
      EXPECT_NE(NewestReport(c.abr).find(forcedMark), std::string::npos);
    }
    for (const std::string& p : Previews()) fs::remove_all(PreviewPath(p));
  }
}

// lug-report never takes a preview for a run of the billing: after a
// preview the stored billing's report is the run's, and a billing that was
// only previewed has no stored hand-over.
TEST_F(PreviewTest, LugReportNeverReportsAPreview) {
  ASSERT_NO_FATAL_FAILURE(Install(kPrograms[0]));
  ASSERT_EQ(Run("241", {"/V"}).exitCode, 1);
  std::string errors;
  ProgramResult r =
      inst_.RunProgram(LUG_REPORT_PROGRAM, {"lugtest", "MANDANT1", "01", "241"}, {}, &errors);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(errors.find("Keine gespeicherte Übergabe für Abrechnung 241"), std::string::npos)
      << errors;

  ASSERT_EQ(Run("241").exitCode, 1);
  ASSERT_EQ(Run("241", {"/V"}).exitCode, 1);
  r = inst_.RunProgram(LUG_REPORT_PROGRAM, {"lugtest", "MANDANT1", "01", "241"}, {}, &errors);
  ASSERT_EQ(r.exitCode, 0) << errors;
  std::string report = NewestReport("241");
  EXPECT_NE(report.find("Alles Berechnete wurde übergeben."), std::string::npos);
  EXPECT_NE(report.find("Laufstatus</th><td>98 (abgeschlossen), laut Protokollabschnitt"),
            std::string::npos);
  EXPECT_EQ(report.find("Vorschau"), std::string::npos);
  EXPECT_NE(report.find("datev.csv"), std::string::npos);
}

}  // namespace
