// Circles of one schema beside each other: they share the export folder,
// the staging tables, the transfer records and the run log. Their export
// steps run one after the other, a billing number with another circle's
// records is refused, lug-report waits for no run but refuses during one,
// and each run's section of the log stays in one file. No case times
// anything but bounds that only a hang exceeds.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "db/db.h"
#include "tables/billing.h"
#include "run/run_guard.h"
#include "base/run_log.h"
#include "support/test_install.h"

namespace {

// Circles 01 (P001..P040, billing 240) and 02 (Q001..Q040, billing 241),
// both May, both on DATEV with AkrSsl 1; billing number 240 also exists in
// circle 02 (for the case of a shared number).
const char* const kClient = R"(
  INSERT INTO O1001AbrKreis (AkrNum, AkrLug, AkrSsl, AkrAdt) VALUES ('01', 'DV1', 1, 0);
  INSERT INTO O1001AbrKreis (AkrNum, AkrLug, AkrSsl, AkrAdt) VALUES ('02', 'DV1', 1, 0);
  INSERT INTO Zta171Lug (LugLug, LugLgp, LugFir, LugAkr) VALUES ('DV1', 'DATEV', '4711', '12');
  INSERT INTO Zta330Abr (AbrAkr, AbrNum, AbrVon, AbrBis) VALUES ('01', 240, '2024-05-01', '2024-05-31');
  INSERT INTO Zta330Abr (AbrAkr, AbrNum, AbrVon, AbrBis) VALUES ('02', 241, '2024-05-01', '2024-05-31');
  INSERT INTO Zta330Abr (AbrAkr, AbrNum, AbrVon, AbrBis) VALUES ('02', 240, '2024-04-01', '2024-04-30');
  INSERT INTO Zta170Lg1 (Lg1Num, Lg1Stz) VALUES ('DATEV', 'LA');
  INSERT INTO Zta171Lu1 (Lu1Num, Lu1Stz, Lu1Ztk, Lu1Lna, Lu1Gvo, Lu1Sts)
  VALUES ('DV1', 'LA', 'MON', '1300', '2020-01-01', 1);
  CREATE TEMP TABLE p AS
  WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < 40)
  SELECT i, printf('P%03d', i) AS pnr, '01' AS akr FROM s
  UNION ALL SELECT i, printf('Q%03d', i), '02' FROM s;
  INSERT INTO Zta310Bsv (BsvPnr, BsvAkr, BsvGvo) SELECT pnr, akr, '2020-01-01' FROM p;
  INSERT INTO Zta331Zkb (ZkbPnr, ZkbZtr, ZkbDtm, ZkbKst, ZkbZkt, ZkbStd)
  SELECT pnr, 3, '2024-05-01', 'K1', 'MON', 60 + i FROM p;
)";

// Generous bound for a wait that only a hang exceeds.
const auto kHang = std::chrono::seconds(180);

std::vector<std::string> SplitLines(const std::string& bytes) {
  std::string text = Cp1252ToUtf8(bytes);
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// Index of the first line that begins with prefix, or -1.
long Find(const std::vector<std::string>& lines, const std::string& prefix) {
  for (size_t i = 0; i < lines.size(); i++)
    if (lines[i].rfind(prefix, 0) == 0) return static_cast<long>(i);
  return -1;
}

std::string StartLine(const char* circle) {
  return std::string("LuG-Uebergabe Akr:") + circle + ", Schema:MANDANT1 am ";
}
std::string EndLine(const char* circle, const char* abr) {
  return std::string("LuG-Uebergabe Akr: ") + circle + ", Abrnr: " + abr + " am ";
}
std::string BeginsLine(const char* circle) {
  return std::string("Übergabe Akr: ") + circle + " beginnt";
}
std::string WaitsLine(const char* circle) {
  return std::string("Übergabe Akr: ") + circle +
         " wartet auf die Übergabe eines anderen Abrechnungskreises des Schemas";
}

class CirclesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(inst_.Create());
    ASSERT_TRUE(inst_.Exec("MANDANT1", kClient));
    ASSERT_TRUE(inst_.FillCalendar("2024-04-01", "2024-06-30"));
  }
  void TearDown() override { dbDisconnect(); }
  ProgramResult Run(const char* circle, const char* abr, const std::vector<std::string>& env = {}) {
    return inst_.Run({"lugtest", "MANDANT1", circle, abr, "0"}, env);
  }
  std::string Q(const std::string& sql) { return inst_.Query("MANDANT1", sql); }
  std::string LogPath(int generation) const {
    std::string path = inst_.root + "/Vantesium_php/log/log#lug.txt";
    return generation == 0 ? path : LogGeneration(path, generation);
  }
  // Connects in-process, as another program of the schema would.
  void Connect() { ASSERT_EQ(dbConnect("", "", "lugtest", "MANDANT1"), DB_OK); }
  // Waits (bounded by a hang) until the log holds every one of lines.
  bool AwaitLines(const std::vector<std::string>& lines) {
    auto until = std::chrono::steady_clock::now() + kHang;
    while (std::chrono::steady_clock::now() < until) {
      std::vector<std::string> log = inst_.LogLines();
      bool all = true;
      for (const std::string& l : lines) all = all && HasLine(log, l);
      if (all) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  TestInstall inst_;
};

// Two circles that finish their computation while another program holds
// the schema's hand-over both wait for it, writing nothing of their export;
// once it is free, one circle's export runs wholly before the other's
// begins, and both complete with all their records.
TEST_F(CirclesTest, ExportStepsOfTwoCirclesRunOneAfterTheOther) {
  Connect();
  ASSERT_EQ(dbTakeLock("export", 0), DB_OK);
  ProgramResult a, b;
  std::thread one([&] { a = Run("01", "240"); });
  std::thread other([&] { b = Run("02", "241"); });
  bool waited = AwaitLines({WaitsLine("01"), WaitsLine("02")});
  std::vector<std::string> held = inst_.LogLines();
  dbReleaseLock("export");
  one.join();
  other.join();
  EXPECT_TRUE(waited);
  EXPECT_EQ(Find(held, BeginsLine("01")), -1);
  EXPECT_EQ(Find(held, BeginsLine("02")), -1);
  EXPECT_EQ(a.exitCode, 1);
  EXPECT_EQ(b.exitCode, 1);
  EXPECT_EQ(Q("SELECT AkrNum, AkrAdt FROM O1001AbrKreis ORDER BY AkrNum"), "01|98\n02|98\n");
  EXPECT_EQ(Q("SELECT Zk1Abr, COUNT(*) FROM Zta331Zk1 GROUP BY Zk1Abr"), "240|40\n241|40\n");

  std::vector<std::string> log = inst_.LogLines();
  long begins01 = Find(log, BeginsLine("01")), ends01 = Find(log, EndLine("01", "240"));
  long begins02 = Find(log, BeginsLine("02")), ends02 = Find(log, EndLine("02", "241"));
  ASSERT_GE(begins01, 0);
  ASSERT_GE(begins02, 0);
  ASSERT_GT(ends01, begins01);
  ASSERT_GT(ends02, begins02);
  EXPECT_TRUE(ends01 < begins02 || ends02 < begins01)
      << "01: " << begins01 << ".." << ends01 << ", 02: " << begins02 << ".." << ends02;
}

// A wait for another circle's hand-over that runs out stops the run with
// 60 after a line that says so; nothing of its export is written.
TEST_F(CirclesTest, AnExportWaitThatRunsOutStopsTheRun) {
  Connect();
  ASSERT_EQ(dbTakeLock("export", 0), DB_OK);
  ProgramResult r = Run("01", "240", {"LUG_EXPORT_LOCK_WAIT_MS=1000"});
  dbReleaseLock("export");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(Q("SELECT AkrAdt FROM O1001AbrKreis WHERE AkrNum = '01'"), "60\n");
  std::vector<std::string> log = inst_.LogLines();
  long ranOut = Find(log,
                     "Übergabe Akr: 01 wartete 1 s vergeblich auf die Übergabe eines anderen "
                     "Abrechnungskreises des Schemas");
  ASSERT_GE(ranOut, 0);
  EXPECT_EQ(Find(log, BeginsLine("01")), -1);
  EXPECT_EQ(log.back(), "Abbruch wegen Fehler, Status: 60");
  // Free again, the circle completes.
  EXPECT_EQ(Run("01", "240").exitCode, 1);
  EXPECT_EQ(Q("SELECT AkrAdt FROM O1001AbrKreis WHERE AkrNum = '01'"), "98\n");
}

// A billing number whose records belong to another circle is refused at
// start-up with exit code 0, before anything is written; the circle's own
// billing numbers (also a rerun of one) go on.
TEST_F(CirclesTest, ABillingNumberWithAnotherCirclesRecordsIsRefused) {
  // No rotation: the lines of each case follow those before it.
  ASSERT_TRUE(inst_.Exec("MANDANT1", "UPDATE O1001AbrKreis SET AkrSsl = 0"));
  ASSERT_EQ(Run("01", "240").exitCode, 1);
  ASSERT_EQ(Q("SELECT COUNT(*), SUM(Zk1Std) FROM Zta331Zk1"), "40|3220\n");
  const std::string refused =
      "Abrechnung 240 hat Übergabesätze des Abrechnungskreises 01 (Pnr: P0";
  struct Case {
    const char* name;
    const char* circle;
    const char* abr;
    int exitCode;
    bool refused;
    const char* records;  // per billing number afterwards
  } cases[] = {
      {"another circle's number", "02", "240", 0, true, "240|40|3220\n"},
      {"the circle's own number again", "01", "240", 1, false, "240|40|3220\n"},
      {"the other circle's own number", "02", "241", 1, false, "240|40|3220\n241|40|3220\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    size_t before = inst_.LogLines().size();
    std::string status = Q("SELECT AkrAdt FROM O1001AbrKreis WHERE AkrNum = '" +
                           std::string(c.circle) + "'");
    ProgramResult r = Run(c.circle, c.abr);
    EXPECT_EQ(r.exitCode, c.exitCode);
    std::vector<std::string> lines = inst_.LogLinesAfter(before);
    long at = Find(lines, refused);
    EXPECT_EQ(at >= 0, c.refused);
    if (c.refused) {
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ(lines.back().rfind(refused, 0), 0u);
      EXPECT_EQ(Q("SELECT AkrAdt FROM O1001AbrKreis WHERE AkrNum = '" + std::string(c.circle) +
                  "'"),
                status);
    } else {
      EXPECT_EQ(Q("SELECT AkrAdt FROM O1001AbrKreis WHERE AkrNum = '" + std::string(c.circle) +
                  "'"),
                "98\n");
    }
    EXPECT_EQ(Q("SELECT Zk1Abr, COUNT(*), SUM(Zk1Std) FROM Zta331Zk1 GROUP BY Zk1Abr"),
              c.records);
    EXPECT_EQ(Q("SELECT COUNT(*) FROM Zta331Zk3"), "0\n");
  }
}

// While a live run holds the circle, lug-report refuses with a message on
// standard error and exit code 3; once the run has ended it writes the
// report. Another circle's run does not stop it.
TEST_F(CirclesTest, LugReportRefusesWhileARunOfTheCircleIsUnderWay) {
  ASSERT_EQ(Run("01", "240").exitCode, 1);
  Connect();
  inst_.billing = Billing();
  inst_.billing.schema = "MANDANT1";
  inst_.billing.circle = "02";
  inst_.billing.abrNum = 241;
  ASSERT_EQ(SQL_GetTimestamp(&inst_.billing.timestamp), DB_OK);
  ASSERT_TRUE(TakeRunGuard(&inst_.billing));
  dbSetKeepAlive(nullptr, 0);
  std::string errors;
  EXPECT_EQ(inst_.RunProgram(LUG_REPORT_PROGRAM, {"lugtest", "MANDANT1", "01", "240"}, {},
                             &errors).exitCode,
            0)
      << errors;
  EXPECT_EQ(EndRunGuard(true), DB_OK);

  inst_.billing.circle = "01";
  inst_.billing.abrNum = 240;
  ASSERT_EQ(SQL_GetTimestamp(&inst_.billing.timestamp), DB_OK);
  ASSERT_TRUE(TakeRunGuard(&inst_.billing));
  dbSetKeepAlive(nullptr, 0);
  errors.clear();
  ProgramResult r =
      inst_.RunProgram(LUG_REPORT_PROGRAM, {"lugtest", "MANDANT1", "01", "240"}, {}, &errors);
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_NE(errors.find("Übergabebericht nicht geschrieben: ein Lauf des Abrechnungskreises 01 "
                        "ist im Gange (Lauf vom " + inst_.billing.timestamp + ")"),
            std::string::npos)
      << errors;
  EXPECT_EQ(EndRunGuard(true), DB_OK);
  errors.clear();
  EXPECT_EQ(inst_.RunProgram(LUG_REPORT_PROGRAM, {"lugtest", "MANDANT1", "01", "240"}, {},
                             &errors).exitCode,
            0)
      << errors;
}

// Runs of two circles started together, each rotating the log at its
// start: every run's section, from its start line to its end line, lies in
// one file.
TEST_F(CirclesTest, RotationUnderTwoConcurrentRunsKeepsEachSectionWhole) {
  for (int round = 0; round < 3; round++) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(inst_.Exec("MANDANT1", "DELETE FROM Zta331Zk1; UPDATE O1001AbrKreis SET AkrAdt = 0"));
    for (int g = 0; g <= 9; g++) remove(LogPath(g).c_str());
    ProgramResult a, b;
    std::thread one([&] { a = Run("01", "240"); });
    std::thread other([&] { b = Run("02", "241"); });
    one.join();
    other.join();
    EXPECT_EQ(a.exitCode, 1);
    EXPECT_EQ(b.exitCode, 1);
    struct Section {
      const char* circle;
      const char* abr;
    } sections[] = {{"01", "240"}, {"02", "241"}};
    for (const Section& s : sections) {
      SCOPED_TRACE(s.circle);
      int whole = 0;
      for (int g = 0; g <= 2; g++) {
        std::vector<std::string> lines = SplitLines(ReadFile(LogPath(g)));
        long start = Find(lines, StartLine(s.circle));
        long end = Find(lines, EndLine(s.circle, s.abr));
        // Only one file holds the section at all, and holds it whole.
        EXPECT_EQ(start >= 0, end >= 0) << "generation " << g;
        if (start >= 0 && end > start) whole++;
      }
      EXPECT_EQ(whole, 1);
    }
  }
}

// A start that would rotate the log while another run writes its section
// leaves the rotation out (logged), so that run's lines before and after
// stay in one file; a start without company rotates.
TEST_F(CirclesTest, ARotationWhileAnotherRunWritesItsSectionIsLeftOut) {
  Connect();
  inst_.billing = Billing();
  inst_.billing.schema = "MANDANT1";
  inst_.billing.circle = "01";
  inst_.billing.abrNum = 240;
  ASSERT_EQ(SQL_GetTimestamp(&inst_.billing.timestamp), DB_OK);
  ASSERT_TRUE(TakeRunGuard(&inst_.billing));
  dbSetKeepAlive(nullptr, 0);
  LogF("Lauf 01: vor dem Start von 02");
  ASSERT_EQ(Run("02", "241").exitCode, 1);
  LogF("Lauf 01: nach dem Ende von 02");
  EXPECT_EQ(EndRunGuard(true), DB_OK);
  EndLogSection();
  std::vector<std::string> log = inst_.LogLines();
  long before = Find(log, "Lauf 01: vor dem Start von 02");
  long skipped = Find(log, "Protokoll nicht gewechselt: ein anderer Lauf schreibt hinein");
  long after = Find(log, "Lauf 01: nach dem Ende von 02");
  EXPECT_GE(before, 0);
  EXPECT_GT(skipped, before);
  EXPECT_GT(after, skipped);
  EXPECT_EQ(Find(SplitLines(ReadFile(LogPath(1))), "Lauf 01: vor dem Start von 02"), -1);
  // Alone again, a start rotates.
  ASSERT_EQ(Run("02", "241").exitCode, 1);
  EXPECT_GE(Find(SplitLines(ReadFile(LogPath(1))), "Lauf 01: nach dem Ende von 02"), 0);
  EXPECT_EQ(Find(inst_.LogLines(), "Lauf 01: nach dem Ende von 02"), -1);
}

}  // namespace
