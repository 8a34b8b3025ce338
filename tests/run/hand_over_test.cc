// The hand-over through the built program, for every payroll program of the
// demo: a run that aborts in the middle of its export (a staging write or
// cursor, a file that cannot be opened or written, the set that cannot be
// put in place) leaves the staging tables and the export folder exactly as
// they were, with no temporary file and status 60 in the database and the
// report; a run killed there leaves the same once the next run has cleared
// it; and a rerun, emptying the interface or not, gives exactly the staging
// rows and files of a run that never stopped.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "run/run_guard.h"
#include "support/test_install.h"

namespace {

namespace fs = std::filesystem;

const char* const kExportDir = "/Transfer/Lohn und Gehalt/Export/MANDANT1";
const char* const kReportDir = "/Transfer/Lohn und Gehalt/Protokoll/MANDANT1";

// A payroll program of the demo and the faults its June billing meets.
// Faults are "NAME=value" environment entries; one ending in ":kill" ends
// the process there. The first fault of each program aborts the run.
struct Program {
  const char* name;
  const char* script;  // under db/demo/exporters; empty: the demo's own DATEV interface
  const char* june;    // what the program's mapping needs of June's bookings
  std::vector<const char*> faults;
  // The staging table holds one billing month: with AkrSsl 0 the rows a
  // month leaves refuse the next month's (they must never be added into
  // each other), so the next month stops the run and hands over nothing.
  bool oneMonth = false;
};

const Program kPrograms[] = {
    {"DATEV", "", "",
     {"LUG_DB_FAIL=SQL_Fetch_CurDatev:3", "LUG_DB_FAIL=SQL_Fetch_CurDatev:4:kill",
      "LUG_FILE_FAIL=write:3", "LUG_FILE_FAIL=place:2",
      // the end steps after the export, before the commit
      "LUG_DB_FAIL=SQL_DeleteRunWork:1:-1", "LUG_DB_FAIL=SQL_SetRunStatus:1:-1",
      "LUG_DB_FAIL=SQL_SetRunStatus:1:kill"}},
    {"Loga400", "01-loga400.sql", "",
     {"LUG_DB_FAIL=SQL_Zta333B06_Insert:3:-1", "LUG_DB_FAIL=SQL_Zta333B05_Insert:2:-1",
      "LUG_DB_FAIL=SQL_Fetch_CurZk1Loga:5:kill"},
     true},
    {"PAISY", "04-paisy.sql", "",
     {"LUG_DB_FAIL=SQLZta333Ps1Insert:3:-1", "LUG_DB_FAIL=SQL_Zta333Ps4_Insert:2:kill",
      "LUG_FILE_FAIL=open:2", "LUG_FILE_FAIL=place:4", "LUG_DB_FAIL=SQL_SetRunStatus:1:-1",
      // killed while the set is put in place: the old files aside, one new one placed
      "LUG_FILE_FAIL=place:5:kill"}},
    {"Loga2001", "05-loga2001.sql", "",
     {"LUG_DB_FAIL=SQL_Zta333Lpc_Insert:4:-1", "LUG_DB_FAIL=SQLZta333Lp2Insert:3:kill",
      "LUG_FILE_FAIL=open:2", "LUG_FILE_FAIL=place:3"}},
    {"Asring", "07-asring.sql", "",
     {"LUG_DB_FAIL=SQL_Zta333Asr_Insert:3:-1", "LUG_DB_FAIL=SQL_Fetch_CurAsrZk1:4:kill"}},
    {"XXL-Exact", "08-xxl_exact.sql", "",
     {"LUG_DB_FAIL=SQL_Zta333Xxl_Insert:3:-1", "LUG_DB_FAIL=SQL_Fetch_ExpXxl:3:kill",
      "LUG_FILE_FAIL=write:4", "LUG_FILE_FAIL=place:2"}},
    {"Emis", "09-emis.sql", "",
     {"LUG_DB_FAIL=SQL_Zta333Ems_Insert:3:-1", "LUG_DB_FAIL=SQL_Fetch_CurEmsZk1:5:kill"}},
    {"Schleupen", "10-schleupen.sql",
     "UPDATE Zta331Zkb SET ZkbKst = substr(ZkbKst, 4) WHERE ZkbKst LIKE 'KST%';",
     {"LUG_DB_FAIL=SQL_Zta333Sli_Insert:3:-1", "LUG_DB_FAIL=SQL_Fetch_CurSli:3:kill",
      "LUG_FILE_FAIL=write:4", "LUG_FILE_FAIL=place:2"},
     true},
    {"ProAL", "11-proal.sql",
     "UPDATE Zta331Zkb SET ZkbKst = substr(ZkbKst, 4) WHERE ZkbKst LIKE 'KST%';",
     {"LUG_DB_FAIL=SQL_Zta333Pro_Insert:3:-1", "LUG_DB_FAIL=SQL_Fetch_ExpPro:3:kill",
      "LUG_FILE_FAIL=write:3", "LUG_FILE_FAIL=place:2"}},
    {"SAP", "12-sap.sql", "",
     {"LUG_DB_FAIL=SQLWriteZta333S10 (Ins):3:-1", "LUG_DB_FAIL=SQL_Fetch_CurSapS10:4:kill",
      "LUG_FILE_FAIL=open:3", "LUG_FILE_FAIL=place:6"}},
    {"SBS", "13-sbs.sql", "",
     {"LUG_DB_FAIL=SQL_Zta333Sbs_Insert:3:-1", "LUG_DB_FAIL=SQL_Fetch_ExpSbs:4:kill",
      "LUG_FILE_FAIL=write:3", "LUG_FILE_FAIL=place:2"}},
    {"Baumann", "14-baumann.sql", "",
     {"LUG_DB_FAIL=SQL_Zta333Bmn_Insert:3:-1", "LUG_DB_FAIL=SQL_Fetch_ExpBmn:3:kill",
      "LUG_FILE_FAIL=write:3", "LUG_FILE_FAIL=place:2"}},
    {"sage", "15-sage.sql", "UPDATE Zta331Zkb SET ZkbKst = replace(ZkbKst, 'KST', 'K');",
     // June's file is a new name: its placing is the only one
     {"LUG_DB_FAIL=SQL_Fetch_CurZk1Sage:3", "LUG_DB_FAIL=SQL_Fetch_CurZk1Sage:4:kill",
      "LUG_FILE_FAIL=write:3", "LUG_FILE_FAIL=place:1"}},
    {"LODAS", "16-lodas.sql", "",
     {"LUG_DB_FAIL=SQL_Zta333Ld1_Write:4:-1", "LUG_DB_FAIL=SQL_Fetch_CurLd1File:5:kill",
      "LUG_FILE_FAIL=open:2", "LUG_FILE_FAIL=place:3"}},
    {"Raet", "17-raet.sql", "",
     {"LUG_DB_FAIL=SQL_Zta333Rat_Write:3:-1", "LUG_DB_FAIL=SQL_Fetch_ExpRaet:3:kill",
      "LUG_FILE_FAIL=write:3", "LUG_FILE_FAIL=place:2"}},
    {"PAISY(Br)", "18-paisy_br.sql", "",
     {"LUG_DB_FAIL=SQL_Zta333Ps1B_Insert:3:-1", "LUG_DB_FAIL=SQL_Zta333Ps4B_Insert:2:kill",
      "LUG_FILE_FAIL=open:2", "LUG_FILE_FAIL=place:4"}},
    {"GOD", "19-god.sql", "",
     {"LUG_DB_FAIL=SQL_Zta333God_Insert:3:-1", "LUG_DB_FAIL=SQL_Fetch_ExpGod:4:kill",
      "LUG_FILE_FAIL=write:3", "LUG_FILE_FAIL=place:2"}},
    {"TOPAS", "20-topas.sql", "",
     {"LUG_DB_FAIL=SQL_Zta333Tp1_Write:3:-1", "LUG_DB_FAIL=SQL_Fetch_ExpTopasTp1:3:kill",
      "LUG_FILE_FAIL=open:2", "LUG_FILE_FAIL=place:3"}},
    {"Perman", "21-perman.sql", "",
     {"LUG_DB_FAIL=SQL_Zta333Perman_Write:3:-1", "LUG_DB_FAIL=SQL_Fetch_ExpPerman:3:kill",
      "LUG_FILE_FAIL=write:3", "LUG_FILE_FAIL=place:2"}},
};

bool EndsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

class HandOverTest : public ::testing::Test {
 protected:
  // The demo installation switched to program p, May (240) transferred,
  // then June's changes: the state every June run starts from.
  void Install(const Program& p) {
    ASSERT_TRUE(inst_.Create());
    const std::string demo = std::string(LUG_SOURCE_DIR) + "/db/demo/";
    ASSERT_TRUE(inst_.FillCalendar("2023-01-01", "2025-12-31"));
    std::string client = "ATTACH DATABASE '" + inst_.dbdir + "/ZTAZENTRAL.db' AS ZTAZENTRAL;" +
                         ReadFile(demo + "client_config.sql") + ReadFile(demo + "client_persons.sql");
    if (*p.script != '\0') client += ReadFile(demo + "exporters/" + p.script);
    ASSERT_TRUE(inst_.Exec("MANDANT1", client));
    fs::create_directories(inst_.root + "/Transfer/Lohn- und Gehaltsübergabe");
    ASSERT_EQ(Run("240").exitCode, 1);
    ASSERT_EQ(Status(), "98\n");
    ASSERT_TRUE(inst_.Exec("MANDANT1", "ATTACH DATABASE '" + inst_.dbdir +
                                           "/ZTAZENTRAL.db' AS ZTAZENTRAL;" +
                                           ReadFile(demo + "later_june.sql") + p.june));
    Save("before");
  }

  ProgramResult Run(const std::string& abr, const std::vector<std::string>& env = {},
                    const char* interim = "0") {
    return inst_.Run({"lugtest", "MANDANT1", "01", abr, interim}, env);
  }
  void SetSsl(int ssl) {
    ASSERT_TRUE(inst_.Exec("MANDANT1", "UPDATE O1001AbrKreis SET AkrSsl = " +
                                           std::to_string(ssl) + " WHERE AkrNum = '01'"));
  }
  // The last lines of the log, to say why a run stopped.
  std::string LastLines() {
    std::vector<std::string> lines = inst_.LogLines();
    std::string out;
    for (size_t i = lines.size() > 6 ? lines.size() - 6 : 0; i < lines.size(); i++)
      out += lines[i] + "\n";
    return out;
  }
  std::string Status() {
    return inst_.Query("MANDANT1", "SELECT AkrAdt FROM O1001AbrKreis WHERE AkrNum = '01'");
  }

  // The databases and the transfer folders as they are now, kept under tag
  // and brought back by Restore.
  void Save(const std::string& tag) {
    std::error_code ec;
    fs::remove_all(Saved(tag), ec);
    fs::create_directories(Saved(tag));
    fs::copy(inst_.dbdir, Saved(tag) + "/db", fs::copy_options::recursive);
    fs::copy(inst_.root + "/Transfer", Saved(tag) + "/Transfer", fs::copy_options::recursive);
  }
  void Restore(const std::string& tag) {
    std::error_code ec;
    fs::remove_all(inst_.dbdir, ec);
    fs::remove_all(inst_.root + "/Transfer", ec);
    fs::copy(Saved(tag) + "/db", inst_.dbdir, fs::copy_options::recursive);
    fs::copy(Saved(tag) + "/Transfer", inst_.root + "/Transfer", fs::copy_options::recursive);
  }
  std::string Saved(const std::string& tag) { return inst_.root + "/saved-" + tag; }

  // What reaches payroll: the rows of every staging table and the files of
  // the export folder (temporary ones included; with tmp false they are
  // left out, as a killed run leaves them to the next run), times of day
  // masked.
  std::string Snapshot(bool tmp = true) {
    std::string s;
    for (const std::string& table : Lines(inst_.Query(
             "MANDANT1",
             "SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE 'Zta333%' "
             "ORDER BY name"))) {
      int columns = atoi(
          inst_.Query("MANDANT1", "SELECT COUNT(*) FROM pragma_table_info('" + table + "')")
              .c_str());
      std::string order;
      for (int i = 1; i <= columns; i++) order += (i > 1 ? ", " : "") + std::to_string(i);
      std::string rows = inst_.Query("MANDANT1", "SELECT * FROM " + table + " ORDER BY " + order);
      if (!rows.empty()) s += "table " + table + ":\n" + rows;
    }
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(inst_.root + kExportDir, ec))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) {
      if (EndsWith(n, ".tmp") && !tmp) continue;
      s += "file " + n + ":\n" + ReadFile(inst_.root + kExportDir + "/" + n) + "\n";
    }
    // The time of the run, as staging rows carry it (Asring).
    static const std::regex kTime("\\b[0-2][0-9]:[0-5][0-9]:[0-5][0-9]\\b");
    return std::regex_replace(s, kTime, "TIME");
  }
  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t a = 0;
    for (size_t e; (e = text.find('\n', a)) != std::string::npos; a = e + 1)
      lines.push_back(text.substr(a, e - a));
    return lines;
  }

  // The newest report of billing abr names the stored status.
  void ExpectReportStatus(int status, const std::string& abr = "241") {
    const std::string prefix = "Uebergabe_01_" + abr + "_";
    std::string newest;
    fs::file_time_type when{};
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(inst_.root + kReportDir, ec)) {
      std::string n = e.path().filename().string();
      // The main page only: beside it are its second page, the run's log
      // file and its summary.
      const std::string page = ".html", second = "_Personen.html";
      if (n.compare(0, prefix.size(), prefix) != 0 || n.size() <= second.size() ||
          n.compare(n.size() - page.size(), page.size(), page) != 0 ||
          n.compare(n.size() - second.size(), second.size(), second) == 0)
        continue;
      if (newest.empty() || e.last_write_time() >= when) {
        newest = e.path().string();
        when = e.last_write_time();
      }
    }
    ASSERT_FALSE(newest.empty()) << "no report of billing " << abr;
    std::string report = ReadFile(newest);
    EXPECT_NE(report.find(std::to_string(status) + " ("), std::string::npos) << newest;
    EXPECT_EQ(report.find(std::to_string(status == 60 ? 98 : 60) + " ("), std::string::npos)
        << newest;
  }

  TestInstall inst_;
};

TEST_F(HandOverTest, AnAbortedOrKilledExportLeavesNothingAndTheRerunGivesTheCleanRun) {
  for (const Program& p : kPrograms) {
    SCOPED_TRACE(p.name);
    ASSERT_NO_FATAL_FAILURE(Install(p));
    const std::string before = Snapshot();
    // The clean runs of June, emptying the interface (1) or not (0).
    std::string clean[2];
    const std::vector<int> ssls = p.oneMonth ? std::vector<int>{1} : std::vector<int>{0, 1};
    if (p.oneMonth) {
      Restore("before");
      SetSsl(0);
      ASSERT_EQ(Run("241").exitCode, 1);
      EXPECT_EQ(Status(), "60\n");
      EXPECT_EQ(FirstDifference(Snapshot(), before), "");
    }
    for (int ssl : ssls) {
      Restore("before");
      SetSsl(ssl);
      ASSERT_EQ(Run("241").exitCode, 1) << ssl;
      ASSERT_EQ(Status(), "98\n") << ssl << ": " << LastLines();
      clean[ssl] = Snapshot();
      ASSERT_NE(clean[ssl], before);
    }
    ExpectReportStatus(98);

    for (size_t i = 0; i < p.faults.size(); i++) {
      const char* fault = p.faults[i];
      SCOPED_TRACE(fault);
      const bool kill = EndsWith(fault, ":kill");
      Restore("before");
      // The stopped run empties the interface or adds to it in turn.
      SetSsl(p.oneMonth || i % 2 == 0 ? 1 : 0);
      ProgramResult stopped = Run("241", {fault});
      if (kill) {
        ASSERT_EQ(stopped.exitCode, -1);
        // A killed run still holds the circle: the next run comes once its
        // heartbeat is stale, and clears what the killed one left in the
        // export folder before it stops itself (the program's first fault).
        ASSERT_TRUE(inst_.Exec("MANDANT1", "UPDATE Zta331Zk3 SET Zk3Std = Zk3Std - " +
                                               std::to_string(kStaleMinutes + 1) +
                                               " WHERE Zk3Stz = '#LAUF'"));
        ASSERT_FALSE(EndsWith(p.faults[0], ":kill"));
        ASSERT_EQ(Run("241", {p.faults[0]}).exitCode, 1);
        EXPECT_EQ(Status(), "60\n");
        EXPECT_EQ(FirstDifference(Snapshot(), before), "");
      } else {
        ASSERT_EQ(stopped.exitCode, 1);
        EXPECT_EQ(Status(), "60\n");
        EXPECT_EQ(FirstDifference(Snapshot(), before), "");
        ExpectReportStatus(60);
      }
      Save("stopped");
      for (int ssl : ssls) {
        SCOPED_TRACE(ssl ? "rerun emptying the interface" : "rerun adding to the interface");
        Restore("stopped");
        SetSsl(ssl);
        EXPECT_EQ(Run("241").exitCode, 1);
        EXPECT_EQ(Status(), "98\n");
        EXPECT_EQ(FirstDifference(Snapshot(), clean[ssl]), "");
      }
    }
  }
}

// An interim billing of July after June's transfer: a run stopped in its
// export leaves no file and no staging row of its own, its run number stays
// free, and the rerun is the interim run that never stopped.
TEST_F(HandOverTest, AnAbortedInterimRunLeavesNoFileOfItsNumber) {
  struct Case {
    const char* program;
    const char* fault;
  } cases[] = {
      {"DATEV", "LUG_FILE_FAIL=write:2"},
      {"PAISY", "LUG_FILE_FAIL=open:3"},
      {"LODAS", "LUG_FILE_FAIL=place:2"},
      {"SAP", "LUG_DB_FAIL=SQLWriteZta333S01 (Ins):2:-1"},
      {"Schleupen", "LUG_DB_FAIL=SQL_Fetch_CurSchleupen:2:kill"},
  };
  const std::string july =
      ReadFile(std::string(LUG_SOURCE_DIR) + "/db/demo/later_july_1.sql");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    const Program* p = nullptr;
    for (const Program& q : kPrograms)
      if (std::string(q.name) == c.program) p = &q;
    ASSERT_NE(p, nullptr);
    ASSERT_NO_FATAL_FAILURE(Install(*p));
    ASSERT_EQ(Run("241").exitCode, 1);
    ASSERT_TRUE(inst_.Exec("MANDANT1", july + p->june));
    Save("july");
    const std::string before = Snapshot();
    ASSERT_EQ(Run("242", {}, "1").exitCode, 1);
    ASSERT_EQ(Status(), "98\n");
    const std::string interim = Snapshot();
    const std::string runs = inst_.Query(
        "MANDANT1", "SELECT DISTINCT Zk1Lfn FROM Zta331Zk1 WHERE Zk1Abr = 242 ORDER BY 1");
    ASSERT_EQ(runs, "1\n");
    ASSERT_NE(interim, before);

    Restore("july");
    const bool kill = EndsWith(c.fault, ":kill");
    ProgramResult stopped = Run("242", {c.fault}, "1");
    if (kill) {
      ASSERT_EQ(stopped.exitCode, -1);
      EXPECT_EQ(FirstDifference(Snapshot(false), before), "");
      ASSERT_TRUE(inst_.Exec("MANDANT1", "UPDATE Zta331Zk3 SET Zk3Std = Zk3Std - " +
                                             std::to_string(kStaleMinutes + 1) +
                                             " WHERE Zk3Stz = '#LAUF'"));
    } else {
      ASSERT_EQ(stopped.exitCode, 1);
      EXPECT_EQ(Status(), "60\n");
      EXPECT_EQ(FirstDifference(Snapshot(), before), "");
      ExpectReportStatus(60, "242");
    }
    EXPECT_EQ(Run("242", {}, "1").exitCode, 1);
    EXPECT_EQ(Status(), "98\n");
    EXPECT_EQ(FirstDifference(Snapshot(), interim), "");
    EXPECT_EQ(inst_.Query("MANDANT1",
                          "SELECT DISTINCT Zk1Lfn FROM Zta331Zk1 WHERE Zk1Abr = 242 ORDER BY 1"),
              runs);
  }
}

// A run killed after its end was committed but before it removed the old
// files it had put aside: the next run keeps the new files and drops the
// old ones (their run's guard row is gone).
TEST_F(HandOverTest, ASetWhoseEndWasCommittedStaysAfterAKill) {
  ASSERT_NO_FATAL_FAILURE(Install(kPrograms[0]));
  const std::string dir = inst_.root + kExportDir;
  const std::string old = ReadFile(dir + "/datev.csv");
  ASSERT_EQ(Run("241").exitCode, 1);
  const std::string done = Snapshot();
  ASSERT_NE(ReadFile(dir + "/datev.csv"), old);
  FILE* f = fopen((dir + "/datev.csv.bak.tmp").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(old.data(), 1, old.size(), f);
  fclose(f);
  f = fopen((dir + "/placing.tmp").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fputs("20240601120000000\nN datev.csv\n", f);
  fclose(f);
  ASSERT_EQ(Run("241", {kPrograms[0].faults[0]}).exitCode, 1);
  EXPECT_EQ(FirstDifference(Snapshot(), done), "");
}

}  // namespace
