// Runs beside other users of the database: two starts of one circle at the
// same moment, a run that meets another connection's write lock, and a run
// whose guard is held by a live process with a stale heartbeat. No case
// times anything but bounds that only a hang exceeds.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "db/db.h"
#include "tables/billing.h"
#include "run/run_guard.h"
#include "support/test_install.h"

namespace {

// Circle 01 on DATEV, 60 persons with a monthly value, billing 240 of May.
const char* const kClient = R"(
  INSERT INTO O1001AbrKreis (AkrNum, AkrLug, AkrSsl, AkrAdt) VALUES ('01', 'DV1', 1, 0);
  INSERT INTO Zta171Lug (LugLug, LugLgp, LugFir, LugAkr) VALUES ('DV1', 'DATEV', '4711', '12');
  INSERT INTO Zta330Abr (AbrAkr, AbrNum, AbrVon, AbrBis) VALUES ('01', 240, '2024-05-01', '2024-05-31');
  INSERT INTO Zta170Lg1 (Lg1Num, Lg1Stz) VALUES ('DATEV', 'LA');
  INSERT INTO Zta171Lu1 (Lu1Num, Lu1Stz, Lu1Ztk, Lu1Lna, Lu1Gvo, Lu1Sts)
  VALUES ('DV1', 'LA', 'MON', '1300', '2020-01-01', 1);
  CREATE TEMP TABLE p AS
  WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < 60)
  SELECT i, printf('P%03d', i) AS pnr FROM s;
  INSERT INTO Zta310Bsv (BsvPnr, BsvAkr, BsvGvo) SELECT pnr, '01', '2020-01-01' FROM p;
  INSERT INTO Zta331Zkb (ZkbPnr, ZkbZtr, ZkbDtm, ZkbKst, ZkbZkt, ZkbStd)
  SELECT pnr, 3, '2024-05-01', 'K1', 'MON', 60 + i FROM p;
)";

const char* const kRefused = "LuG-Uebergabe Akr: 01 läuft bereits (Lauf vom ";

class ConcurrentRunsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(inst_.Create());
    ASSERT_TRUE(inst_.Exec("MANDANT1", kClient));
    ASSERT_TRUE(inst_.FillCalendar("2024-04-01", "2024-06-30"));
  }
  ProgramResult Run(const std::vector<std::string>& env = {}) {
    return inst_.Run({"lugtest", "MANDANT1", "01", "240", "0"}, env);
  }
  std::string Q(const std::string& sql) { return inst_.Query("MANDANT1", sql); }
  size_t Refusals() {
    size_t n = 0;
    for (const std::string& l : inst_.LogLines()) n += l.rfind(kRefused, 0) == 0 ? 1 : 0;
    return n;
  }
  TestInstall inst_;
};

// Of two starts at the same moment exactly one runs, or both are refused
// and nothing is written; never do both go on. Another connection holds
// the write lock for a moment, so that both runs are under way together.
TEST_F(ConcurrentRunsTest, OfTwoSimultaneousStartsAtMostOneRuns) {
  for (int round = 0; round < 3; round++) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(inst_.Exec("MANDANT1", "DELETE FROM Zta331Zk1; UPDATE O1001AbrKreis SET AkrAdt = 0"));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((inst_.dbdir + "/MANDANT1.db").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    ProgramResult a, b;
    std::thread one([&] { a = Run(); });
    std::thread other([&] { b = Run(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    one.join();
    other.join();
    std::vector<int> codes = {a.exitCode, b.exitCode};
    std::sort(codes.begin(), codes.end());
    if (codes[1] == 1) {
      EXPECT_EQ(codes[0], 0);
      EXPECT_EQ(Q("SELECT AkrAdt, COUNT(*), SUM(Zk1Std) FROM O1001AbrKreis, Zta331Zk1"),
                "98|60|5430\n");
    } else {
      EXPECT_EQ(codes, (std::vector<int>{0, 0}));
      EXPECT_EQ(Q("SELECT AkrAdt, COUNT(*) FROM O1001AbrKreis, Zta331Zk1"), "0|0\n");
    }
    EXPECT_EQ(Q("SELECT COUNT(*) FROM Zta331Zk3"), "0\n");
  }
}

// Another connection holds the write lock at the start: a short hold is
// waited out and the run completes; one longer than the lock wait stops
// the run with a line that names the wait, and its status is stored once
// the lock is free.
TEST_F(ConcurrentRunsTest, AnotherConnectionsWriteLockIsWaitedOutOrStopsTheRunWithItsStatus) {
  struct Case {
    const char* name;
    const char* wait;  // LUG_DB_LOCK_WAIT_MS of the run
    int exitCode;
    const char* status;
  } cases[] = {
      {"held 3 s, waited up to 10 s", "10000", 1, "98\n"},
      {"held 3 s, waited up to 1 s", "1000", 1, "60\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(inst_.Exec("MANDANT1", "DELETE FROM Zta331Zk1; UPDATE O1001AbrKreis SET AkrAdt = 0"));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((inst_.dbdir + "/MANDANT1.db").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    ProgramResult r;
    std::thread run([&] { r = Run({std::string("LUG_DB_LOCK_WAIT_MS=") + c.wait}); });
    std::this_thread::sleep_for(std::chrono::seconds(3));
    ASSERT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    run.join();
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(Q("SELECT AkrAdt FROM O1001AbrKreis"), c.status);
    EXPECT_EQ(Q("SELECT COUNT(*) FROM Zta331Zk3"), "0\n");
    if (c.exitCode == 1 && std::string(c.status) == "60\n") {
      std::vector<std::string> lines = inst_.LogLines();
      bool named = false;
      for (const std::string& l : lines)
        named = named || l.find(" wartete 1 s auf eine Sperre, die eine andere Verbindung der "
                                "Datenbank hält") != std::string::npos;
      EXPECT_TRUE(named);
      EXPECT_EQ(lines.back(), "Abbruch wegen Fehler, Status: 60");
    }
  }
}

// A live run whose heartbeat went stale (a stopped machine, a long wait)
// still holds its circle: the next start is refused instead of taking it
// for dead, and the first run goes on to its end.
TEST_F(ConcurrentRunsTest, ALiveRunWithAStaleHeartbeatIsNotTakenOver) {
  ASSERT_EQ(dbConnect("", "", "lugtest", "MANDANT1"), DB_OK);
  inst_.billing = Billing();
  inst_.billing.schema = "MANDANT1";
  inst_.billing.circle = "01";
  inst_.billing.abrNum = 240;
  ASSERT_EQ(SQL_GetTimestamp(&inst_.billing.timestamp), DB_OK);
  ASSERT_TRUE(TakeRunGuard(&inst_.billing));
  dbSetKeepAlive(nullptr, 0);
  ASSERT_TRUE(inst_.Exec("MANDANT1", "UPDATE Zta331Zk3 SET Zk3Std = Zk3Std - " +
                                         std::to_string(kStaleMinutes + 5)));
  EXPECT_EQ(Run().exitCode, 0);
  EXPECT_EQ(Refusals(), 1u);
  EXPECT_EQ(Q("SELECT COUNT(*) FROM Zta331Zk1"), "0\n");
  // The first run resumes: its heartbeat finds its row, and it ends.
  TouchRunGuard();
  EXPECT_EQ(EndRunGuard(true), DB_OK);
  EXPECT_EQ(Run().exitCode, 1);
  EXPECT_EQ(Q("SELECT AkrAdt FROM O1001AbrKreis"), "98\n");
  dbDisconnect();
}

}  // namespace
