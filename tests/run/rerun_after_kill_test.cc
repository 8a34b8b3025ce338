// Writes are committed in groups, so a run that is killed leaves the groups
// it committed and loses the one it had open; a run that aborts commits
// what it wrote and stores status 60. Either way the next run of the same
// billing gives exactly the rows and the export file of a run that never
// stopped.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "run/run_guard.h"
#include "support/test_install.h"

namespace {

namespace fs = std::filesystem;

// Circle 01 on DATEV with one retro month; April (239) was billed, then a
// booking of April changed, and May (240) is the billing under test. 90
// persons with a monthly value and two daily accounts, so the billing
// commits a good number of groups of writes (groups of 100 here).
const char* const kClient = R"(
  INSERT INTO O1001AbrKreis (AkrNum, AkrLug, AkrRrm, AkrSsl) VALUES ('01', 'DV1', 1, 1);
  INSERT INTO Zta171Lug (LugLug, LugLgp, LugFir, LugAkr) VALUES ('DV1', 'DATEV', '4711', '12');
  INSERT INTO Zta330Abr (AbrAkr, AbrNum, AbrVon, AbrBis) VALUES
    ('01', 239, '2024-04-01', '2024-04-30'), ('01', 240, '2024-05-01', '2024-05-31');
  INSERT INTO Zta170Lg1 (Lg1Num, Lg1Stz) VALUES ('DATEV', 'LA');
  INSERT INTO Zta171Lu1 (Lu1Num, Lu1Stz, Lu1Ztk, Lu1Lna, Lu1Gvo, Lu1Sts, Lu1Rre, Lu1Tge, Lu1Ztr)
  VALUES ('DV1', 'LA', 'MON', '1300', '2020-01-01', 1, 1, 0, 0),
         ('DV1', 'LA', 'URL', '2000', '2020-01-01', 3, 1, 1, 1),
         ('DV1', 'LA', 'KRK', '2100', '2020-01-01', 3, 1, 0, 1);
  CREATE TEMP TABLE p AS
  WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < 90)
  SELECT i, printf('P%03d', i) AS pnr FROM s;
  INSERT INTO Zta310Bsv (BsvPnr, BsvAkr, BsvGvo) SELECT pnr, '01', '2020-01-01' FROM p;
  INSERT INTO Zta331Zkb (ZkbPnr, ZkbZtr, ZkbDtm, ZkbKst, ZkbZkt, ZkbStd)
  SELECT pnr, 3, m, 'K' || (i % 3), 'MON', 60 + i FROM p, (SELECT '2024-04-01' AS m UNION ALL
                                                         SELECT '2024-05-01');
  INSERT INTO Zta331Zkb (ZkbPnr, ZkbZtr, ZkbDtm, ZkbKst, ZkbZkt, ZkbStd)
  SELECT pnr, 1, d, 'K1', z, 480 FROM p,
    (SELECT 'URL' AS z, '2024-04-15' AS d UNION ALL SELECT 'URL', '2024-04-16' UNION ALL
     SELECT 'URL', '2024-05-13' UNION ALL SELECT 'URL', '2024-05-14' UNION ALL
     SELECT 'KRK', '2024-04-22' UNION ALL SELECT 'KRK', '2024-05-21')
  WHERE i % 2 = 0 OR z = 'KRK';
)";

// What changed in April after its billing: the retro month writes
// corrections for these persons.
const char* const kAprilChange =
    "UPDATE Zta331Zkb SET ZkbStd = ZkbStd + 30 WHERE ZkbZkt = 'MON' AND ZkbDtm = '2024-04-01' "
    "AND ZkbPnr <= 'P040';";

const char* const kExportDir = "/Transfer/Lohn und Gehalt/Export/MANDANT1";

class RerunAfterKillTest : public ::testing::Test {
 protected:
  // April billed, April changed: the state every run of May starts from.
  void SetUp() override {
    ASSERT_TRUE(inst_.Create());
    ASSERT_TRUE(inst_.Exec("MANDANT1", kClient));
    ASSERT_TRUE(inst_.FillCalendar("2024-03-01", "2024-06-30"));
    ASSERT_EQ(Run("239").exitCode, 1);
    ASSERT_TRUE(inst_.Exec("MANDANT1", kAprilChange));
    // The database files as they are now, to start each run of May from.
    for (const char* suffix : {"", "-wal"}) {
      std::error_code ec;
      fs::copy_file(Db(suffix), Db(suffix) + ".saved", fs::copy_options::overwrite_existing, ec);
    }
  }
  void Restore() {
    for (const char* suffix : {"", "-wal"}) {
      std::error_code ec;
      fs::remove(Db(suffix), ec);
      if (fs::exists(Db(suffix) + ".saved")) fs::copy_file(Db(suffix) + ".saved", Db(suffix), ec);
    }
    std::error_code ec;
    fs::remove(Db("-shm"), ec);
    fs::remove_all(inst_.root + kExportDir, ec);
  }
  std::string Db(const char* suffix) { return inst_.dbdir + "/MANDANT1.db" + suffix; }

  ProgramResult Run(const std::string& abr, std::vector<std::string> env = {}) {
    env.push_back("LUG_DB_WRITES_PER_COMMIT=100");
    return inst_.Run({"lugtest", "MANDANT1", "01", abr, "0"}, env);
  }

  // Everything a run of May leaves: rows (without the time of writing and
  // the run key), the export folder and the run status.
  std::string State() {
    std::string s = inst_.Query(
        "MANDANT1",
        "SELECT Zk1Abr, Zk1Lfn, Zk1Stz, Zk1Bdt, Zk1Pnr, Zk1Zkt, Zk1Lna, Zk1Lgr, Zk1Kst, Zk1Ktr, "
        "Zk1Krt, Zk1Std, Zk1Tge, Zk1Stg, Zk1Von, Zk1Bis, Zk1Sts, Zk1Rre, Zk1Sta, Zk1Upn, Zk1Inf, "
        "Zk1Rrn, Zk1Su1 FROM Zta331Zk1 ORDER BY 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15, 16");
    s += inst_.Query("MANDANT1", "SELECT * FROM Zta331Zk2 ORDER BY 1, 2, 3, 13");
    s += inst_.Query("MANDANT1",
                     "SELECT 'work rows', (SELECT COUNT(*) FROM Zta331Zk3), "
                     "(SELECT COUNT(*) FROM Zta331Zk5), 'status', AkrAdt FROM O1001AbrKreis");
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(inst_.root + kExportDir, ec))
      s += e.path().filename().string() + ":\n" + ReadFile(e.path().string());
    return s;
  }
  int Count(const std::string& sql) {
    return atoi(inst_.Query("MANDANT1", "SELECT COUNT(*) FROM " + sql).c_str());
  }
  TestInstall inst_;
};

TEST_F(RerunAfterKillTest, ARerunAfterAKillOrAnAbortGivesTheRowsAndFileOfACleanRun) {
  ASSERT_EQ(Run("240").exitCode, 1);
  const std::string clean = State();
  ASSERT_GT(Count("Zta331Zk1 WHERE Zk1Abr = 240"), 250);
  ASSERT_NE(clean.find("datev.csv:\n4711;12;05/2024\r\nP001;"), std::string::npos) << clean;

  struct Case {
    const char* fault;
    const char* moment;
    int exitCode;  // -1: killed
  } cases[] = {
      {"SQL_Zta331Zk1Insert1:200:kill", "in the middle of the billing's records", -1},
      {"SQL_Zta331Zk3Insert:150:kill", "in the middle of the retro month", -1},
      {"SQL_Zta331Zk1InsertRR:30:kill", "in the middle of the differences", -1},
      {"SQL_Fetch_CurDatev:1:kill", "while the export file is written", -1},
      {"SQL_SetRunStatus:1:kill", "just before the run status", -1},
      {"SQL_Zta331Zk3Insert:150:-1", "aborted in the middle of the retro month", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.moment);
    Restore();
    ProgramResult stopped = Run("240", {std::string("LUG_DB_FAIL=") + c.fault});
    EXPECT_EQ(stopped.exitCode, c.exitCode);
    // What the stopped run committed stays.
    EXPECT_GT(Count("Zta331Zk1 WHERE Zk1Abr = 240"), 0);
    if (c.exitCode == -1) {
      // A run killed before its end still holds the circle: the rerun comes
      // once its heartbeat is stale.
      ASSERT_TRUE(inst_.Exec("MANDANT1", "UPDATE Zta331Zk3 SET Zk3Std = Zk3Std - " +
                                             std::to_string(kStaleMinutes + 1) +
                                             " WHERE Zk3Stz = '#LAUF'"));
    }
    EXPECT_EQ(Run("240").exitCode, 1);
    EXPECT_EQ(FirstDifference(State(), clean), "");
  }
}

}  // namespace
