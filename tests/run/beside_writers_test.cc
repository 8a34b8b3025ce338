// A run beside the product's other users: while a client of 1,000 persons
// is billed, another connection books time for a person of another circle
// every 20 ms, as the product's booking terminals do. The run's result is
// that of a run alone, and no booking waits for the run until it gives up.
// The writer's longest wait is printed and recorded as a property (the
// measure the run's commit pacing is tuned by); the test bounds it only
// where a hang would exceed it.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/test_install.h"

namespace {

namespace fs = std::filesystem;

const int kPersons = 1000;
const char* const kExportDir = "/Transfer/Lohn und Gehalt/Export/MANDANT1";

// The booking another user makes: circle 02's person, whom the run of
// circle 01 never reads.
const char* const kBooking =
    "INSERT INTO Zta331Zkb (ZkbPnr, ZkbZtr, ZkbDtm, ZkbKst, ZkbZkt, ZkbStd) "
    "VALUES ('Q0000001', 1, '2024-05-02', 'K1', 'URL', ?)";

// What the writer saw.
struct Writes {
  int count = 0;
  int failed = 0;  // an insert that gave up (busy timeout) or failed
  double longestMs = 0;
  std::string firstError;
};

// Inserts a booking every 20 ms on a connection of its own (busy timeout
// 5 s, autocommit) until stop is set; each insert's wall time is taken.
void Book(const std::string& dbFile, const std::atomic<bool>& stop, Writes* out) {
  sqlite3* db = nullptr;
  if (sqlite3_open(dbFile.c_str(), &db) != SQLITE_OK) {
    out->failed++;
    out->firstError = sqlite3_errmsg(db);
    sqlite3_close(db);
    return;
  }
  sqlite3_busy_timeout(db, 5000);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, kBooking, -1, &st, nullptr);
  while (!stop.load()) {
    sqlite3_bind_int(st, 1, out->count + 1);
    auto start = std::chrono::steady_clock::now();
    int rc = sqlite3_step(st);
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
    sqlite3_reset(st);
    out->count++;
    out->longestMs = std::max(out->longestMs, ms);
    if (rc != SQLITE_DONE) {
      if (out->failed++ == 0) out->firstError = sqlite3_errmsg(db);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
}

class BesideWritersTest : public ::testing::Test {
 protected:
  // The benchmark's synthetic client (circle 01 on DATEV, one retro month
  // never transferred), and circle 02 with the writer's person.
  void SetUp() override {
    ASSERT_TRUE(inst_.Create());
    ASSERT_TRUE(inst_.FillCalendar("2024-01-01", "2024-06-30"));
    std::ifstream in(std::string(LUG_SOURCE_DIR) + "/scripts/bench_client.sql");
    std::stringstream text;
    text << in.rdbuf();
    std::string client = text.str();
    for (auto [from, to] : {std::pair<std::string, std::string>{"@PERSONS@", std::to_string(kPersons)},
                            {"@RETRO@", "1"}})
      for (size_t at; (at = client.find(from)) != std::string::npos;) client.replace(at, from.size(), to);
    ASSERT_TRUE(inst_.Exec("MANDANT1", "ATTACH '" + inst_.dbdir + "/ZTAZENTRAL.db' AS ZTAZENTRAL;\n" +
                                           client +
                                           "INSERT INTO O1001AbrKreis (AkrNum, AkrLug, AkrRrm, AkrSsl) "
                                           "VALUES ('02', 'DV1', 1, 1);"
                                           "INSERT INTO Zta310Bsv (BsvPnr, BsvAkr, BsvGvo) "
                                           "VALUES ('Q0000001', '02', '2020-01-01');"));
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

  ProgramResult Run() { return inst_.Run({"lugtest", "MANDANT1", "01", "240", "0"}); }

  // What the run leaves: its records (without the time of writing and the
  // run key), work rows, status and export files.
  std::string State() {
    std::string s = inst_.Query(
        "MANDANT1",
        "SELECT Zk1Abr, Zk1Lfn, Zk1Stz, Zk1Bdt, Zk1Pnr, Zk1Zkt, Zk1Lna, Zk1Lgr, Zk1Kst, Zk1Ktr, "
        "Zk1Krt, Zk1Std, Zk1Tge, Zk1Stg, Zk1Von, Zk1Bis, Zk1Sts, Zk1Rre, Zk1Sta, Zk1Upn, Zk1Inf, "
        "Zk1Rrn, Zk1Su1 FROM Zta331Zk1 ORDER BY 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15, 16");
    s += inst_.Query("MANDANT1", "SELECT * FROM Zta331Zk2 ORDER BY 1, 2, 3, 13");
    s += inst_.Query("MANDANT1",
                     "SELECT 'work rows', (SELECT COUNT(*) FROM Zta331Zk3), "
                     "(SELECT COUNT(*) FROM Zta331Zk5), 'status', AkrNum, AkrAdt "
                     "FROM O1001AbrKreis ORDER BY AkrNum");
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(inst_.root + kExportDir, ec))
      s += e.path().filename().string() + ":\n" + ReadFile(e.path().string());
    return s;
  }
  TestInstall inst_;
};

TEST_F(BesideWritersTest, BookingsOfAnotherCircleGoOnWhileARunBillsAndChangeNothingOfIt) {
  ASSERT_EQ(Run().exitCode, 1);
  const std::string alone = State();
  ASSERT_NE(alone.find("status|01|98"), std::string::npos) << alone.substr(alone.size() - 300);
  ASSERT_NE(alone.find("datev.csv:\n4711;12;05/2024\r\n"), std::string::npos);

  Restore();
  std::atomic<bool> stop{false};
  Writes w;
  std::thread writer(Book, Db(""), std::cref(stop), &w);
  // The writer is under way before the run starts.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  auto start = std::chrono::steady_clock::now();
  ProgramResult r = Run();
  double runSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  stop = true;
  writer.join();

  EXPECT_EQ(r.exitCode, 1) << r.console;
  const std::string beside = State();
  EXPECT_TRUE(beside == alone) << "the run's result differs from that of a run alone";
  EXPECT_EQ(w.failed, 0) << w.firstError;
  EXPECT_GT(w.count, 5);
  EXPECT_EQ(inst_.Query("MANDANT1", "SELECT COUNT(*) FROM Zta331Zkb WHERE ZkbPnr = 'Q0000001'"),
            std::to_string(w.count - w.failed) + "\n");
  // Only a hang (a wait up to the writer's own timeout and beyond) exceeds
  // this; the figure itself is reported, not judged.
  EXPECT_LT(w.longestMs, 8000.0);
  RecordProperty("writer_inserts", w.count);
  RecordProperty("writer_longest_wait_ms", static_cast<int>(w.longestMs));
  printf("run of %d persons: %.2f s; writer: %d inserts, longest wait %.0f ms\n", kPersons,
         runSeconds, w.count, w.longestMs);
}

}  // namespace
