// A failed run never looks like a completed one. The built program runs a
// final billing with a retro month and an interim billing; each database
// operation that a clean run executes is made to fail once in turn. Every
// such run either aborts with status 60 or completes with exactly the rows
// and the file of the clean run, and a clean rerun afterwards leaves
// exactly what the clean run left, with no work rows behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/test_install.h"

namespace {

namespace fs = std::filesystem;

// Circle 01 on a DATEV interface with one retro month and a follow-up
// month, March to June 2024 as billings 238 to 241: a monthly line, a
// daily line in runs of days, check days, a line transferred one period
// late, a balance line and the interruption line, for two persons.
const char* const kClient = R"(
  INSERT INTO O1001AbrKreis (AkrNum, AkrLug, AkrRrm, AkrSsl) VALUES ('01', 'DV1', 1, 0);
  INSERT INTO Zta171Lug (LugLug, LugLgp, LugFir, LugAkr) VALUES ('DV1', 'DATEV', '4711', '12');
  INSERT INTO Zta330Abr (AbrAkr, AbrNum, AbrVon, AbrBis) VALUES
    ('01', 238, '2024-03-01', '2024-03-31'), ('01', 239, '2024-04-01', '2024-04-30'),
    ('01', 240, '2024-05-01', '2024-05-31'), ('01', 241, '2024-06-01', '2024-06-30');
  INSERT INTO Zta170Lg1 (Lg1Num, Lg1Stz) VALUES ('DATEV', 'LA');
  INSERT INTO Zta171Lu1 (Lu1Num, Lu1Stz, Lu1Ztk, Lu1Lna, Lu1Lgr, Lu1Gvo, Lu1Sts, Lu1Rre, Lu1Tge,
                         Lu1Ztr, Lu1Flg) VALUES
    ('DV1', 'LA', 'MON', '1300', 'ZUS', '2020-01-01', 1, 1, 0, 0, 0),
    ('DV1', 'LA', 'CHK', '1200', '', '2020-01-01', 1, 1, 1, 0, 0),
    ('DV1', 'LA', 'URL', '2000', '', '2020-01-01', 3, 1, 1, 1, 0),
    ('DV1', 'LA', 'SPT', '1400', '', '2020-01-01', 1, 0, 0, 0, 1),
    ('DV1', 'LA', 'SAL', '3000', 'RUL', '2020-01-01', 0, 0, 0, 0, 0),
    ('DV1', 'LA', 'UNB', '1500', '', '2020-01-01', 112, 0, 0, 0, 0);
  INSERT INTO Zta310Bsv (BsvPnr, BsvAkr, BsvGvo, BsvLug) VALUES
    ('1001', '01', '2020-01-01', NULL), ('1002', '01', '2020-01-01', 'L1002');
  INSERT INTO Zta311Zuo (ZuoPnr, ZuoGvo, ZuoKst, ZuoKtr, ZuoKrt) VALUES
    ('1001', '2020-01-01', 'K1', 'T1', 'L');
  INSERT INTO Zta332Utg (UtgPnr, UtgDtm, UtgRtg, UtgVtg) VALUES ('1001', '2024-03-31', 12, 0);
  INSERT INTO Zta331Zkb (ZkbPnr, ZkbZtr, ZkbDtm, ZkbKst, ZkbKtr, ZkbKrt, ZkbZkt, ZkbStd) VALUES
    ('1001', 3, '2024-04-01', 'K1', 'T1', 'L', 'MON', 120),
    ('1001', 3, '2024-04-01', 'K1', 'T1', 'L', 'CHK', 960),
    ('1001', 1, '2024-04-03', 'K1', 'T1', 'L', 'CHK', 480),
    ('1001', 1, '2024-04-15', 'K1', 'T1', 'L', 'URL', 480),
    ('1001', 1, '2024-04-16', 'K1', 'T1', 'L', 'URL', 480),
    ('1001', 3, '2024-04-01', 'K1', 'T1', 'L', 'SPT', 45),
    ('1002', 3, '2024-04-01', 'K2', 'T2', 'L', 'MON', 30),
    ('1001', 3, '2024-05-01', 'K1', 'T1', 'L', 'MON', 90),
    ('1001', 1, '2024-05-06', 'K1', 'T1', 'L', 'URL', 480),
    ('1001', 1, '2024-05-07', 'K1', 'T1', 'L', 'URL', 480),
    ('1002', 3, '2024-05-01', 'K2', 'T2', 'L', 'MON', 60),
    ('1002', 1, '2024-05-13', 'K2', 'T2', 'L', 'URL', 480);
  INSERT INTO Zta327Tag (TagPnr, TagTag) VALUES ('1001', '2024-04-03');
)";

// April changes after its billing: the retro month corrects it.
const char* const kAprilChange = R"(
  UPDATE Zta331Zkb SET ZkbStd = 150 WHERE ZkbPnr = '1001' AND ZkbZkt = 'MON' AND ZkbDtm = '2024-04-01';
  INSERT INTO Zta331Zkb (ZkbPnr, ZkbZtr, ZkbDtm, ZkbKst, ZkbKtr, ZkbKrt, ZkbZkt, ZkbStd) VALUES
    ('1001', 1, '2024-04-17', 'K1', 'T1', 'L', 'URL', 480);
)";

// May gains a day after the first interim run.
const char* const kMayChange = R"(
  INSERT INTO Zta331Zkb (ZkbPnr, ZkbZtr, ZkbDtm, ZkbKst, ZkbKtr, ZkbKrt, ZkbZkt, ZkbStd) VALUES
    ('1001', 1, '2024-05-08', 'K1', 'T1', 'L', 'URL', 480);
)";

const char* const kFiles[] = {"MANDANT1", "ZTAZENTRAL", "main"};

class FailureSweepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(inst_.Create());
    ASSERT_TRUE(inst_.Exec("MANDANT1", kClient));
    ASSERT_TRUE(inst_.FillCalendar("2024-01-01", "2024-07-31"));
  }

  ProgramResult Run(const std::string& abr, const std::string& interim,
                    const std::vector<std::string>& env = {}) {
    return inst_.Run({"lugtest", "MANDANT1", "01", abr, interim}, env);
  }

  // The database files as they are now, and back to them.
  void Save() {
    for (const char* f : kFiles) inst_.Query(f, "SELECT 1");  // folds the write-ahead log in
    std::error_code ec;
    fs::create_directories(inst_.root + "/saved", ec);
    for (const char* f : kFiles)
      fs::copy_file(inst_.dbdir + "/" + f + ".db", inst_.root + "/saved/" + f + ".db",
                    fs::copy_options::overwrite_existing, ec);
    ASSERT_FALSE(ec) << ec.message();
  }
  void Restore() {
    std::error_code ec;
    for (const char* f : kFiles) {
      for (const char* tail : {"-wal", "-shm"}) fs::remove(inst_.dbdir + "/" + f + ".db" + tail, ec);
      fs::copy_file(inst_.root + "/saved/" + f + ".db", inst_.dbdir + "/" + f + ".db",
                    fs::copy_options::overwrite_existing, ec);
      ASSERT_FALSE(ec) << ec.message();
    }
    fs::remove(DatevPath(), ec);
  }

  std::string DatevPath() const {
    return inst_.root + "/Transfer/Lohn und Gehalt/Export/MANDANT1/datev.csv";
  }

  // Everything a run leaves for payroll and for the next run: transfer
  // records (without their insert time), summary rows, work rows and
  // images (without run keys), the run status and the export file.
  std::string State() {
    std::string s;
    s += inst_.Query("MANDANT1",
                     "SELECT Zk1Abr, Zk1Lfn, Zk1Stz, Zk1Bdt, Zk1Pnr, Zk1Zkt, Zk1Lna, Zk1Lgr, "
                     "Zk1Kst, Zk1Ktr, Zk1Krt, Zk1Std, Zk1Tge, Zk1Stg, Zk1Von, Zk1Bis, Zk1Sts, "
                     "Zk1Rre, Zk1Sta, Zk1Upn, Zk1Inf, Zk1Rrn, Zk1Su1 FROM Zta331Zk1 "
                     "ORDER BY 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15, 16");
    s += "--\n" + inst_.Query("MANDANT1", "SELECT * FROM Zta331Zk2 ORDER BY 1, 2, 3, 13");
    s += "--\n" + inst_.Query("MANDANT1",
                              "SELECT Zk3Abr, Zk3Lfn, Zk3Stz, Zk3Pnr FROM Zta331Zk3 "
                              "WHERE Zk3Stz <> '#LAUF'");
    s += "--\n" + inst_.Query("MANDANT1",
                              "SELECT Zk5Abr, Zk5Lfn, Zk5Stz, Zk5Pnr, Zk5Std, Zk5Rre FROM "
                              "Zta331Zk5 ORDER BY 1, 2, 3, 4, 5, 6");
    s += "--\n" + inst_.Query("MANDANT1", "SELECT Zk1Rre FROM Zta331Zk1 WHERE Zk1Rre < 0");
    s += "--\n" + inst_.Query("MANDANT1", "SELECT AkrAdt FROM O1001AbrKreis");
    s += "--\n" + ReadFile(DatevPath());
    return s;
  }
  // The run rows left: none once every run has ended.
  std::string RunRows() {
    return inst_.Query("MANDANT1", "SELECT Zk3Stg, COUNT(*) FROM Zta331Zk3 WHERE Zk3Stz = '#LAUF' "
                                   "GROUP BY Zk3Stg");
  }

  // The operations a clean run executes, in the order first met.
  std::vector<std::string> Operations(const std::string& abr, const std::string& interim) {
    std::string trace = inst_.root + "/trace.txt";
    std::error_code ec;
    fs::remove(trace, ec);
    EXPECT_EQ(Run(abr, interim, {"LUG_DB_TRACE=" + trace}).exitCode, 1);
    std::vector<std::string> ops;
    std::set<std::string> seen;
    std::string text = ReadFile(trace);
    size_t pos = 0;
    while (pos < text.size()) {
      size_t end = text.find('\n', pos);
      std::string op = text.substr(pos, end - pos);
      if (seen.insert(op).second) ops.push_back(op);
      pos = end + 1;
    }
    return ops;
  }

  // The sweep over the operations of one billing from the saved state.
  void Sweep(const std::string& abr, const std::string& interim) {
    Restore();
    std::vector<std::string> ops = Operations(abr, interim);
    ASSERT_GT(ops.size(), 40u);
    std::string clean = State();
    ASSERT_NE(clean.find("--\n98\n--\n"), std::string::npos) << clean;
    for (const std::string& op : ops) {
      SCOPED_TRACE(op);
      Restore();
      size_t mark = inst_.LogLines().size();
      ProgramResult r = Run(abr, interim, {"LUG_DB_FAIL=" + op});
      EXPECT_EQ(r.exitCode, 1);
      std::vector<std::string> lines = inst_.LogLinesAfter(mark);
      ASSERT_FALSE(lines.empty());
      std::string state = State();
      if (lines.back() == "Abbruch wegen Fehler, Status: 60") {
        EXPECT_NE(state.find("--\n60\n--\n"), std::string::npos);
        EXPECT_EQ(r.console, "");
      } else {
        // The failure changed nothing that reaches payroll.
        EXPECT_EQ(state, clean);
      }
      ASSERT_EQ(Run(abr, interim).exitCode, 1);
      EXPECT_EQ(State(), clean);
      EXPECT_EQ(RunRows(), "");
    }
  }

  TestInstall inst_;
};

TEST_F(FailureSweepTest, FinalBillingWithARetroMonth) {
  ASSERT_EQ(Run("239", "0").exitCode, 1);
  ASSERT_TRUE(inst_.Exec("MANDANT1", kAprilChange));
  Save();
  Sweep("240", "0");
}

TEST_F(FailureSweepTest, InterimBillingAfterAnEarlierInterimRun) {
  ASSERT_EQ(Run("240", "1").exitCode, 1);
  ASSERT_TRUE(inst_.Exec("MANDANT1", kMayChange));
  Save();
  Sweep("240", "1");
}

// An aborted run takes its work rows with it. When that failed, its run
// row keeps its key; a rerun started in the same second then gets a key of
// its own, as it does next to a run of another circle, and nothing written
// under those keys reaches its result.
TEST_F(FailureSweepTest, ARerunInTheSameSecondAsAnAbortedRunHasAKeyOfItsOwn) {
  ASSERT_EQ(Run("239", "0").exitCode, 1);
  ASSERT_TRUE(inst_.Exec("MANDANT1", kAprilChange));
  Save();
  ASSERT_EQ(Run("240", "0").exitCode, 1);
  std::string clean = State();
  Restore();
  ASSERT_EQ(Run("240", "0", {"LUG_DB_FAIL=SQL_Open_CurZk3"}).exitCode, 1);
  EXPECT_EQ(inst_.Query("MANDANT1", "SELECT COUNT(*) FROM Zta331Zk3"), "0\n");
  // The ten seconds before and after this one are held: the even ones by
  // runs of this circle that aborted without their clean-up, the odd ones
  // by runs of another circle going on; each key with a record that would
  // be taken for a recomputed one.
  std::string sql;
  for (int i = -10; i <= 10; i++) {
    bool ours = i % 2 == 0;
    std::string key = "strftime('%d.%m.%Y %H:%M:%S', 'now', 'localtime', '" + std::to_string(i) +
                      " seconds')";
    sql += "INSERT INTO Zta331Zk3 (Zk3Key, Zk3Abr, Zk3Lfn, Zk3Stz, Zk3Bdt, Zk3Pnr, Zk3Von, Zk3Bis, "
           "Zk3Std, Zk3Stg, Zk3Upn) SELECT " + key + ", 0, 0, '#LAUF', '1900-01-01', '', "
           "'1900-01-01', '1900-01-01', 99999999, " + (ours ? "2, '01'" : "1, '02'") + ";"
           "INSERT INTO Zta331Zk3 (Zk3Key, Zk3Abr, Zk3Lfn, Zk3Stz, Zk3Bdt, Zk3Pnr, Zk3Zkt, Zk3Lna, "
           "Zk3Lgr, Zk3Kst, Zk3Ktr, Zk3Std, Zk3Von, Zk3Bis) SELECT " + key + ", 239, 0, 'LA', "
           "'2024-04-01', '1001', 'MON', '1300', 'ZUS', 'K1', 'T1', " + (ours ? "5000" : "7000") +
           ", '2024-04-01', '2024-04-30';";
  }
  ASSERT_TRUE(inst_.Exec("MANDANT1", sql));
  std::string held = inst_.Query("MANDANT1", "SELECT Zk3Key FROM Zta331Zk3 WHERE Zk3Stz = '#LAUF'");
  size_t mark = inst_.LogLines().size();
  ASSERT_EQ(Run("240", "0").exitCode, 1);
  std::string key;
  for (const std::string& l : inst_.LogLinesAfter(mark)) {
    const std::string prefix = "LuG-Uebergabe Akr:01, Schema:MANDANT1 am ";
    if (l.rfind(prefix, 0) == 0) key = l.substr(prefix.size(), 19);
  }
  ASSERT_EQ(key.size(), 19u);
  EXPECT_EQ(held.find(key), std::string::npos) << key;
  // The runs of this circle are cleaned up after, the other circle's rows
  // are untouched.
  EXPECT_EQ(inst_.Query("MANDANT1", "SELECT COUNT(*) FROM Zta331Zk3 WHERE Zk3Std = 5000"), "0\n");
  EXPECT_EQ(inst_.Query("MANDANT1", "SELECT COUNT(*) FROM Zta331Zk3 WHERE Zk3Std = 7000"), "10\n");
  ASSERT_TRUE(inst_.Exec("MANDANT1", "DELETE FROM Zta331Zk3 WHERE Zk3Upn = '02' OR Zk3Std = 7000"));
  EXPECT_EQ(State(), clean);
  EXPECT_EQ(RunRows(), "");
}

// A killed run leaves its run row running, but the lock it held died with
// it: the next run of the circle takes over at once, removes what the
// killed interim run wrote, its transfer records included, and gets the
// killed run's number.
TEST_F(FailureSweepTest, AKilledRunIsTakenOverAtOnce) {
  ASSERT_EQ(Run("240", "1").exitCode, 1);
  ASSERT_TRUE(inst_.Exec("MANDANT1", kMayChange));
  Save();
  ASSERT_EQ(Run("240", "1").exitCode, 1);
  std::string clean = State();
  Restore();
  ProgramResult killed = Run("240", "1", {"LUG_DB_FAIL=SQL_Open_CurDatev:1:kill"});
  EXPECT_EQ(killed.exitCode, -1);
  ASSERT_NE(inst_.Query("MANDANT1", "SELECT COUNT(*) FROM Zta331Zk1 WHERE Zk1Lfn = 2"), "0\n");
  // Its heartbeat is fresh: only the lock tells that it is gone.
  ASSERT_EQ(inst_.Query("MANDANT1", "SELECT COUNT(*) FROM Zta331Zk3 WHERE Zk3Stz = '#LAUF' AND "
                                    "Zk3Stg = 1"),
            "1\n");

  size_t mark = inst_.LogLines().size();
  ASSERT_EQ(Run("240", "1").exitCode, 1);
  std::vector<std::string> lines = inst_.LogLinesAfter(mark);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) {
                            return l.rfind("Lauf vom ", 0) == 0 &&
                                   l.find(" nicht beendet: seine Arbeitsdaten werden entfernt") !=
                                       std::string::npos;
                          }),
            1);
  EXPECT_EQ(State(), clean);
  EXPECT_EQ(RunRows(), "");
}

// A run that ends at once after its guard was taken, without a step that
// stores a status (here the log overflows in the middle), stores 60.
TEST_F(FailureSweepTest, ALogOverflowInTheMiddleOfTheRunStoresStatus60) {
  Save();
  ASSERT_EQ(Run("240", "0").exitCode, 1);
  std::string clean = State();
  size_t runBytes = inst_.LogBytes().size();
  Restore();
  std::string log = inst_.root + "/Vantesium_php/log/log#lug.txt";
  {
    std::string fill(10485760 - runBytes / 2, 'x');
    FILE* f = fopen(log.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(fill.data(), 1, fill.size(), f);
    fclose(f);
  }
  ProgramResult r = Run("240", "0");
  EXPECT_EQ(r.exitCode, 1);
  std::string bytes = inst_.LogBytes();
  std::string over = "Abbruch wegen LogFile-\xDC" "berlaufs !!";
  ASSERT_GE(bytes.size(), over.size());
  EXPECT_EQ(bytes.substr(bytes.size() - over.size()), over);
  EXPECT_EQ(inst_.Query("MANDANT1", "SELECT AkrAdt FROM O1001AbrKreis"), "60\n");
  EXPECT_EQ(RunRows(), "");
  remove(log.c_str());
  ASSERT_EQ(Run("240", "0").exitCode, 1);
  EXPECT_EQ(State(), clean);
}

// Values that do not fit the field they are read into are never
// transferred cut or wrapped: the run stops with a line naming table,
// column and person, and no export file is written.
TEST_F(FailureSweepTest, ValuesThatDoNotFitStopTheRunNamingTableColumnAndPerson) {
  Save();
  struct Case { const char* data; const char* line; } cases[] = {
      {"INSERT INTO Zta310Bsv (BsvPnr, BsvAkr, BsvGvo) VALUES ('123456789', '01', '2020-01-01')",
       "Wert zu lang (SQLSTATE 01004): Tabelle Zta310Bsv, Spalte BsvPnr, Pnr: 123456789, "
       "max. 8 Zeichen: 123456789"},
      {"UPDATE Zta331Zkb SET ZkbStd = 2147483648 WHERE ZkbPnr = '1002' AND ZkbZkt = 'MON' "
       "AND ZkbDtm = '2024-05-01'",
       "Zahl ausserhalb des Wertebereichs (SQLSTATE 22003): Tabelle Zta331Zkb, Spalte ZkbStd, "
       "Pnr: 1002, Wert: 2147483648"},
      {"UPDATE Zta171Lu1 SET Lu1Flg = 65537 WHERE Lu1Ztk = 'SPT'",
       "Zahl ausserhalb des Wertebereichs (SQLSTATE 22003): Tabelle Zta171Lu1, Spalte Lu1Flg, "
       "Pnr: -, Wert: 65537"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    Restore();
    ASSERT_TRUE(inst_.Exec("MANDANT1", c.data));
    size_t mark = inst_.LogLines().size();
    EXPECT_EQ(Run("240", "0").exitCode, 1);
    std::vector<std::string> lines = inst_.LogLinesAfter(mark);
    EXPECT_TRUE(HasLine(lines, c.line));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Abbruch wegen Fehler, Status: 60");
    EXPECT_EQ(inst_.Query("MANDANT1", "SELECT AkrAdt FROM O1001AbrKreis"), "60\n");
    EXPECT_FALSE(FileExists(DatevPath()));
  }
}

}  // namespace
