// The client schema is the customer's: it has the tables and their unique
// keys, and whatever indexes its administrators chose. A run on a schema
// without any of the fixture's other indexes gives the same rows, files and
// status as one with them, and names the indexes that would make it faster.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_install.h"

namespace {

namespace fs = std::filesystem;

// Circle 01 on DATEV with one retro month: April (239) billed, then a
// booking of April changed; May (240) recomputes April, then two interim
// billings of June (241) follow.
const char* const kClient = R"(
  INSERT INTO O1001AbrKreis (AkrNum, AkrLug, AkrRrm, AkrSsl) VALUES ('01', 'DV1', 1, 1);
  INSERT INTO Zta171Lug (LugLug, LugLgp, LugFir, LugAkr) VALUES ('DV1', 'DATEV', '4711', '12');
  INSERT INTO Zta330Abr (AbrAkr, AbrNum, AbrVon, AbrBis) VALUES
    ('01', 239, '2024-04-01', '2024-04-30'), ('01', 240, '2024-05-01', '2024-05-31'),
    ('01', 241, '2024-06-01', '2024-06-30');
  INSERT INTO Zta170Lg1 (Lg1Num, Lg1Stz) VALUES ('DATEV', 'LA');
  INSERT INTO Zta171Lu1 (Lu1Num, Lu1Stz, Lu1Ztk, Lu1Lna, Lu1Gvo, Lu1Sts, Lu1Rre, Lu1Tge, Lu1Ztr)
  VALUES ('DV1', 'LA', 'MON', '1300', '2020-01-01', 1, 1, 0, 0),
         ('DV1', 'LA', 'URL', '2000', '2020-01-01', 3, 1, 1, 1);
  CREATE TEMP TABLE p AS
  WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < 20)
  SELECT i, printf('P%03d', i) AS pnr FROM s;
  INSERT INTO Zta310Bsv (BsvPnr, BsvAkr, BsvGvo) SELECT pnr, '01', '2020-01-01' FROM p;
  INSERT INTO Zta331Zkb (ZkbPnr, ZkbZtr, ZkbDtm, ZkbKst, ZkbZkt, ZkbStd)
  SELECT pnr, 3, m, 'K' || (i % 3), 'MON', 60 + i FROM p,
    (SELECT '2024-04-01' AS m UNION ALL SELECT '2024-05-01' UNION ALL SELECT '2024-06-01');
  INSERT INTO Zta331Zkb (ZkbPnr, ZkbZtr, ZkbDtm, ZkbKst, ZkbZkt, ZkbStd)
  SELECT pnr, 1, d, 'K1', 'URL', 480 FROM p,
    (SELECT '2024-04-15' AS d UNION ALL SELECT '2024-05-13' UNION ALL SELECT '2024-06-04')
  WHERE i % 2 = 0;
)";

const char* const kAprilChange =
    "UPDATE Zta331Zkb SET ZkbStd = ZkbStd + 30 WHERE ZkbZkt = 'MON' AND ZkbDtm = '2024-04-01' "
    "AND ZkbPnr <= 'P010';";
const char* const kJuneChange =
    "UPDATE Zta331Zkb SET ZkbStd = ZkbStd + 15 WHERE ZkbZkt = 'MON' AND ZkbDtm = '2024-06-01' "
    "AND ZkbPnr >= 'P015';";

const char* const kExportDir = "/Transfer/Lohn und Gehalt/Export/MANDANT1";
const char* const kHint = "Hinweis: Index ";

class CustomerSchemaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(inst_.Create());
    ASSERT_TRUE(inst_.Exec("MANDANT1", kClient));
    ASSERT_TRUE(inst_.FillCalendar("2024-03-01", "2024-07-31"));
  }

  ProgramResult Run(const std::string& abr, const char* interim) {
    return inst_.Run({"lugtest", "MANDANT1", "01", abr, interim});
  }

  // The billings in order; each run's exit code and export file joined to
  // the rows they leave (without the time of writing).
  std::string Billings() {
    std::string s;
    auto run = [&](const char* abr, const char* interim) {
      int exitCode = Run(abr, interim).exitCode;
      s += std::string(abr) + "/" + interim + ": " + std::to_string(exitCode) + "\n" +
           ReadFile(inst_.root + kExportDir + "/datev.csv");
    };
    run("239", "0");
    EXPECT_TRUE(inst_.Exec("MANDANT1", kAprilChange));
    run("240", "0");
    run("241", "1");
    EXPECT_TRUE(inst_.Exec("MANDANT1", kJuneChange));
    run("241", "1");
    s += inst_.Query(
        "MANDANT1",
        "SELECT Zk1Abr, Zk1Lfn, Zk1Stz, Zk1Bdt, Zk1Pnr, Zk1Zkt, Zk1Lna, Zk1Lgr, Zk1Kst, Zk1Ktr, "
        "Zk1Krt, Zk1Std, Zk1Tge, Zk1Stg, Zk1Von, Zk1Bis, Zk1Sts, Zk1Rre, Zk1Sta, Zk1Upn, Zk1Inf, "
        "Zk1Rrn, Zk1Su1 FROM Zta331Zk1 ORDER BY 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15, 16");
    s += inst_.Query("MANDANT1",
                     "SELECT 'status', AkrAdt, (SELECT COUNT(*) FROM Zta331Zk3), "
                     "(SELECT COUNT(*) FROM Zta331Zk5) FROM O1001AbrKreis");
    return s;
  }

  // The hint lines of every log generation; the generations are removed.
  std::vector<std::string> TakeHints() {
    std::vector<std::string> hints;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(inst_.root + "/Vantesium_php/log", ec)) {
      std::string bytes = ReadFile(e.path().string());
      for (size_t at = bytes.find(kHint); at != std::string::npos; at = bytes.find(kHint, at + 1))
        hints.push_back(bytes.substr(at, bytes.find('\r', at) - at));
      fs::remove(e.path(), ec);
    }
    return hints;
  }

  TestInstall inst_;
};

TEST_F(CustomerSchemaTest, WithoutTheFixtureIndexesTheRunsGiveTheSameResultAndNameWhatIsMissing) {
  const std::string saved = inst_.dbdir + "/MANDANT1.db.saved";
  std::error_code ec;
  fs::copy_file(inst_.dbdir + "/MANDANT1.db", saved, fs::copy_options::overwrite_existing, ec);
  ASSERT_FALSE(ec);

  const std::string withIndexes = Billings();
  EXPECT_EQ(TakeHints(), std::vector<std::string>{});
  EXPECT_NE(withIndexes.find("240/0: 1\n4711;12;05/2024"), std::string::npos) << withIndexes;

  // The same client on a schema with only its tables and unique keys.
  fs::remove_all(inst_.root + kExportDir, ec);
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(inst_.dbdir + "/MANDANT1.db" + suffix, ec);
  fs::copy_file(saved, inst_.dbdir + "/MANDANT1.db", ec);
  ASSERT_FALSE(ec);
  std::string drops = inst_.Query(
      "MANDANT1",
      "SELECT 'DROP INDEX ' || name || ';' FROM sqlite_master WHERE type = 'index' "
      "AND sql IS NOT NULL AND sql NOT LIKE 'CREATE UNIQUE%'");
  ASSERT_NE(drops.find("IX_Zta331Zk1_AbrPnr"), std::string::npos);
  ASSERT_TRUE(inst_.Exec("MANDANT1", drops));
  EXPECT_EQ(Billings(), withIndexes);
  std::vector<std::string> hints = TakeHints();
  for (const char* index : {"IX_Zta331Zk1_AbrPnr", "IX_Zta331Zk1_Pnr", "IX_Zta331Zk3_Match"}) {
    bool named = false;
    for (const std::string& line : hints) named = named || line.find(index) != std::string::npos;
    EXPECT_TRUE(named) << index;
  }
}

}  // namespace
