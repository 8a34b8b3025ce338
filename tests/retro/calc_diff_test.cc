// Difference steps: CalcDiffRR after the retro calculation and
// CalcDiffZwiAbr against earlier interim runs, run in-process on
// hand-written transfer records (Zta331Zk1) and recomputed rows (Zta331Zk3).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "calc/calc_state.h"
#include "tables/transfer_record.h"
#include "db/db.h"
#include "retro/retro.h"
#include "tables/billing.h"
#include "support/test_install.h"

namespace {

// Fixture rows in Zta331Zk3 carry this key, and ResetRun() hands the same text to the billing as
// its timestamp; that is how a run finds its own work rows. Images() repeats the text as a
// literal, so both must be changed together.
const char* const kKey = "01.06.2024 10:00:00";

// A fixture record; defaults: April 2024 (billing 239) of person P1.
struct Rec {
  // lfn is the run number within a billing: 0 for the final run, above 0 for interim runs.
  int abr = 239, lfn = 0;
  std::string zkt = "Z1", bdt = "2024-04-01", von = "2024-04-01", bis = "2024-04-30";
  std::string pnr = "P1", krt = "R1";
  // rre is the marker: 1 for a plain transfer, 2 for a difference, -1 for a masked record. rrn
  // names the earlier billing that a difference refers to. std and tge hold the values that get
  // subtracted.
  int std = 0, tge = 0, sts = 1, rre = 1, inf = 0, rrn = 0;
  double su1 = 0;
};

// Only billings 238 and 240 get dates of their own; another number, such as 200, keeps the April
// dates of the defaults.
Rec At(int abr, const std::string& zkt, int minutes) {
  Rec r;
  r.abr = abr;
  r.zkt = zkt;
  r.std = minutes;
  if (abr == 238) {
    r.bdt = r.von = "2024-03-01";
    r.bis = "2024-03-31";
  } else if (abr == 240) {
    r.bdt = r.von = "2024-05-01";
    r.bis = "2024-05-31";
  }
  return r;
}

// Yields the values from Stz to Inf in the column order that Zk1() and Zk3() both list, so a
// change here must be made in both column lists. Texts are quoted without escaping; a fixture
// value must not contain an apostrophe.
std::string Values(const Rec& r) {
  return "'S1', '" + r.bdt + "', '" + r.pnr + "', '" + r.zkt + "', 'W1', '     ', 'K1', 'T1', '" +
         r.krt + "', " + std::to_string(r.std) + ", " + std::to_string(r.tge) + ", '" + r.von +
         "', '" + r.bis + "', " + std::to_string(r.sts) + ", 'U1', " + std::to_string(r.inf);
}

std::string Zk1(const Rec& r) {
  return "INSERT INTO Zta331Zk1 (Zk1Abr, Zk1Lfn, Zk1Stz, Zk1Bdt, Zk1Pnr, Zk1Zkt, Zk1Lna, "
         "Zk1Lgr, Zk1Kst, Zk1Ktr, Zk1Krt, Zk1Std, Zk1Tge, Zk1Von, Zk1Bis, Zk1Sts, Zk1Upn, "
         "Zk1Inf, Zk1Rre, Zk1Rrn, Zk1Su1) VALUES (" +
         std::to_string(r.abr) + ", " + std::to_string(r.lfn) + ", " + Values(r) + ", " +
         std::to_string(r.rre) + ", " + std::to_string(r.rrn) + ", " + std::to_string(r.su1) +
         ");";
}

// Work rows have no columns for rre, rrn and su1, so setting these on a Rec meant for this table
// has no effect.
std::string Zk3(const Rec& r) {
  return "INSERT INTO Zta331Zk3 (Zk3Key, Zk3Abr, Zk3Lfn, Zk3Stz, Zk3Bdt, Zk3Pnr, Zk3Zkt, "
         "Zk3Lna, Zk3Lgr, Zk3Kst, Zk3Ktr, Zk3Krt, Zk3Std, Zk3Tge, Zk3Von, Zk3Bis, Zk3Sts, "
         "Zk3Upn, Zk3Inf) VALUES ('" +
         std::string(kKey) + "', " + std::to_string(r.abr) + ", " + std::to_string(r.lfn) +
         ", " + Values(r) + ");";
}

class CalcDiffTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(inst_.Create());
    ASSERT_EQ(dbConnect("", "", "lugtest", "MANDANT1"), DB_OK);
    // Z1 and ZP differ in Lu1Ztr. ZP with its 1 is the period line that is transferred even with
    // zero values; other codes used in the tests, such as ZX, have no line here at all.
    ASSERT_TRUE(inst_.Exec("MANDANT1", R"(
      INSERT INTO O1001AbrKreis (AkrNum, AkrLug) VALUES ('01', 'L1');
      INSERT INTO Zta171Lu1 (Lu1Num, Lu1Stz, Lu1Ztk, Lu1Lna, Lu1Gvo, Lu1Gbi, Lu1Ztr) VALUES
        ('L1', 'S1', 'Z1', 'W1', '2020-01-01', NULL, 0),
        ('L1', 'S1', 'ZP', 'W1', '2020-01-01', NULL, 1);
    )"));
    ResetRun();
  }
  // A failed ASSERT leaves a test before its own unsetenv, and the injected failure would then
  // reach the tests that follow.
  void TearDown() override { unsetenv("LUG_DB_FAIL"); }

  // The run of a final billing 240 with the LOGA interface after the
  // recomputation of April (239) and March (238).
  void ResetRun() {
    // Replaces the whole billing, so interface, run number, filter and topas fall back as well. A
    // test must set these after Fresh(), not before.
    inst_.billing = Billing();
    inst_.billing.schema = "MANDANT1";
    inst_.billing.circle = "01";
    inst_.billing.abrNum = 240;
    inst_.billing.timestamp = kKey;
    inst_.billing.lug.lug = "L1";
    inst_.billing.lug.lgp = "LOGA";
    calcRun_ = CalcRunState();
    calcRun_.retroPeriods[0] = 239;
    calcRun_.retroPeriods[1] = 238;
    calcRun_.oldestRetroBdt = "2024.03.01";
  }
  // Empties the written tables and the log for the next case of a table.
  void Fresh() {
    // AkrAdt is put back to 0 because a stopped run leaves 60 in it, which would satisfy the next
    // case's check without a new failure.
    ASSERT_TRUE(inst_.Exec("MANDANT1",
                           "DELETE FROM Zta331Zk1; DELETE FROM Zta331Zk3; DELETE FROM Zta331Zk5; "
                           "UPDATE O1001AbrKreis SET AkrAdt = 0;"));
    // The log goes too, so that LogCount() sees the lines of one case only. The error code keeps a
    // missing log file from throwing.
    std::error_code ec;
    std::filesystem::remove(inst_.root + "/Vantesium_php/log/log#lug.txt", ec);
    ResetRun();
  }

  bool Seed(const std::vector<Rec>& zk1, const std::vector<Rec>& zk3) {
    std::string sql;
    for (const Rec& r : zk1) sql += Zk1(r);
    for (const Rec& r : zk3) sql += Zk3(r);
    return inst_.Exec("MANDANT1", sql);
  }
  // Rows the step wrote (billing 240, marker 2).
  std::string Diffs() {
    // The sort by person, code and date fixes the row order that the expected texts rely on.
    return inst_.Query("MANDANT1",
                       "SELECT Zk1Lfn, Zk1Pnr, Zk1Zkt, Zk1Bdt, Zk1Von, Zk1Bis, Zk1Std, Zk1Tge, "
                       "Zk1Inf, Zk1Rrn, Zk1Sta, Zk1Su1 FROM Zta331Zk1 WHERE Zk1Abr = 240 AND "
                       "Zk1Rre = 2 ORDER BY Zk1Pnr, Zk1Zkt, Zk1Bdt");
  }
  std::string Images() {
    // Zk5Rre tells the two kinds of image apart: 3 holds the recomputed values, 4 the earlier ones
    // to be deleted. Sorting by it last puts the new image before the delete image of the same
    // record.
    return inst_.Query("MANDANT1",
                       "SELECT Zk5Abr, Zk5Lfn, Zk5Zkt, Zk5Bdt, Zk5Std, Zk5Tge, Zk5Von, Zk5Bis, "
                       "Zk5Inf, Zk5Rre, Zk5Su1 FROM Zta331Zk5 WHERE Zk5Key = '01.06.2024 "
                       "10:00:00' ORDER BY Zk5Pnr, Zk5Zkt, Zk5Rre");
  }
  std::string Q(const std::string& sql) { return inst_.Query("MANDANT1", sql); }
  // Compares whole lines, so a line with a longer or different ending is not counted.
  // LogHasPrefix() serves for lines that end in a status the test does not fix.
  int LogCount(const std::string& line) {
    int n = 0;
    for (const std::string& l : inst_.LogLines()) n += l == line;
    return n;
  }
  bool LogHasPrefix(const std::string& prefix) {
    for (const std::string& l : inst_.LogLines())
      if (l.compare(0, prefix.size(), prefix) == 0) return true;
    return false;
  }

  TestInstall inst_;
  CalcRunState calcRun_;  // the run's accumulators handed to each call
};

TEST_F(CalcDiffTest, ChangedRecordGivesDifferenceAndImagesForReplacingInterfaces) {
  struct Case {
    const char* lgp;
    bool images;
  };
  // LODA and IB are the beginnings of LODAS and IBM; they show that a name must match in full
  // before images are written.
  const Case cases[] = {{"LOGA", true},   {"LOGA4", true}, {"IBM", true}, {"LODAS", true},
                        {"DATEV", false}, {"LODA", false}, {"IB", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lgp);
    Fresh();
    inst_.billing.lug.lgp = c.lgp;
    // Z1 goes from 480 to 450, giving -30, while tge stays at 10 and gives 0. The difference takes
    // inf 1 from the recomputed row. Z2 is equal on both sides and must leave neither a difference
    // nor an image.
    Rec old = At(239, "Z1", 480);
    old.tge = 10;
    Rec now = old;
    now.std = 450;
    now.inf = 1;
    Rec same = At(239, "Z2", 60);
    ASSERT_TRUE(Seed({old, same}, {now, same}));

    EXPECT_EQ(CalcDiffRR(inst_.billing, &calcRun_), DB_NO_ROW);  // nothing was masked

    EXPECT_EQ(Diffs(), "0|P1|Z1|2024-04-01|2024-04-01|2024-04-30|-30|0|1|239|1|0.0\n");
    EXPECT_EQ(Images(), c.images ? "240|0|Z1|2024-04-01|450|10|2024-04-01|2024-04-30|1|3|0.0\n"
                                   "240|0|Z1|2024-04-01|480|10|2024-04-01|2024-04-30|0|4|0.0\n"
                                 : "");
    EXPECT_EQ(LogCount("Differenzen ermitteln:"), 1);
    EXPECT_EQ(LogCount("Differenzsatz schreiben(1), Pnr: P1"), 1);
    // The unchanged Z2 row must be gone as well, or it would later be taken for a new record.
    EXPECT_EQ(Q("SELECT COUNT(*) FROM Zta331Zk3"), "0\n");
  }
}

TEST_F(CalcDiffTest, VanishedRecordsAreNegatedWithTheirEarlierBilling) {
  inst_.billing.lug.lgp = "LODAS";
  // su1 is 7 here to show that the delete image keeps the number of the earlier record, while the
  // difference record itself gets 0.
  Rec march = At(238, "Z1", 120);
  march.tge = 10;
  march.su1 = 7;
  // A group of a transfer and a correction: no row carries its sum.
  Rec first = At(238, "Z3", 100);
  // The correction was made in billing 239 but points to 238 and has March dates, so it joins the
  // group of the first transfer: 100 + 20 = 120, negated to -120 with 238 as earlier billing.
  Rec correction = At(239, "Z3", 20);
  correction.bdt = correction.von = first.bdt;
  correction.bis = first.bis;
  correction.rre = 2;
  correction.rrn = 238;
  // Two groups that differ only in cost type fall on one difference record.
  Rec r1 = At(238, "Z5", 40);
  // The second group is added to the record the first one wrote, -40 - 5 = -45, but each keeps its
  // own delete image of 40 and 5.
  Rec r2 = At(238, "Z5", 5);
  r2.lfn = 1;
  r2.krt = "R2";
  // A correction for a period older than the recomputed ones, and a group
  // without values.
  Rec older = At(239, "Z6", 30);
  // February lies before oldestRetroBdt, March 2024, so this record was not recomputed and its
  // absence from the work table must not count as vanished.
  older.bdt = older.von = "2024-02-01";
  older.bis = "2024-02-29";
  older.rre = 2;
  Rec empty = At(239, "Z7", 0);
  ASSERT_TRUE(Seed({march, first, correction, r1, r2, older, empty}, {}));

  EXPECT_EQ(CalcDiffRR(inst_.billing, &calcRun_), DB_NO_ROW);  // nothing was masked

  EXPECT_EQ(Diffs(),
            "0|P1|Z1|2024-03-01|2024-03-01|2024-03-31|-120|-10|0|238|1|0.0\n"
            "0|P1|Z3|2024-03-01|2024-03-01|2024-03-31|-120|0|0|238|1|0.0\n"
            "0|P1|Z5|2024-03-01|2024-03-01|2024-03-31|-45|0|0|238|1|0.0\n");
  // LODAS gets the delete images only, each with its group's values.
  EXPECT_EQ(Q("SELECT Zk5Zkt, Zk5Std, Zk5Tge, Zk5Rre, Zk5Su1 FROM Zta331Zk5 "
              "ORDER BY Zk5Zkt, Zk5Std"),
            "Z1|120|10|4|7.0\nZ3|120|0|4|0.0\nZ5|5|0|4|0.0\nZ5|40|0|4|0.0\n");
  // Four lines for three records, since Z5 is logged once per group.
  EXPECT_EQ(LogCount("Differenzsatz schreiben(Del), Pnr: P1"), 4);
}

TEST_F(CalcDiffTest, NewRecordsAreWrittenWhenTheyCarryValuesOrArePeriodLines) {
  // The four rows try the rule for new records: Z1 with 60 is written, ZP with 0 is written as a
  // period line, and the zero rows of Z1 and ZX are dropped. The empty Z1 row has another day so
  // that it cannot merge with the first.
  Rec plain = At(239, "Z1", 60);
  Rec periodLine = At(239, "ZP", 0);
  Rec emptyPlain = At(239, "Z1", 0);
  emptyPlain.bdt = "2024-04-02";
  Rec noLine = At(239, "ZX", 0);
  // A follow-up row of March booked into April meets April's own row.
  Rec april = At(239, "Z5", 30);
  // Both rows have the same April dates, so they end in one difference of 30 + 15 = 45 but in two
  // images.
  Rec fromMarch = At(238, "Z5", 15);
  fromMarch.bdt = fromMarch.von = april.bdt;
  fromMarch.bis = april.bis;
  ASSERT_TRUE(Seed({}, {plain, periodLine, emptyPlain, noLine, april, fromMarch}));

  EXPECT_EQ(CalcDiffRR(inst_.billing, &calcRun_), DB_NO_ROW);  // nothing was masked

  EXPECT_EQ(Q("SELECT Zk1Zkt, Zk1Std, Zk1Rrn FROM Zta331Zk1 WHERE Zk1Zkt <> 'Z5' "
              "ORDER BY Zk1Zkt"),
            "Z1|60|239\nZP|0|239\n");
  EXPECT_EQ(Q("SELECT Zk1Std, Zk1Rre, Zk1Sta FROM Zta331Zk1 WHERE Zk1Zkt = 'Z5'"), "45|2|1\n");
  EXPECT_EQ(Q("SELECT Zk5Zkt, Zk5Std, Zk5Rre FROM Zta331Zk5 ORDER BY Zk5Zkt, Zk5Std"),
            "Z1|60|3\nZ5|15|3\nZ5|30|3\nZP|0|3\n");
  EXPECT_EQ(LogCount("Differenzsatz schreiben(Ins), Pnr: P1"), 4);
  // Rows dropped for having no values are removed from the work table too.
  EXPECT_EQ(Q("SELECT COUNT(*) FROM Zta331Zk3"), "0\n");
}

TEST_F(CalcDiffTest, MaskedPersonIsLeftOutAndUnmaskedAfterwards) {
  Rec masked = At(239, "Z1", 480);
  masked.pnr = "P2";
  // P2 has no recomputed row, so without mask and filter its 480 would be negated. The marker must
  // return to 1 afterwards even though the filter names P1.
  masked.rre = -1;
  Rec other = At(239, "Z1", 60);
  other.pnr = "P3";  // outside the person filter
  Rec otherNew = At(239, "Z9", 10);
  otherNew.pnr = "P3";  // new rows take no filter
  Rec own = At(239, "Z1", 90);
  ASSERT_TRUE(Seed({masked, other, own}, {otherNew}));
  inst_.billing.filter = "P1";

  EXPECT_EQ(CalcDiffRR(inst_.billing, &calcRun_), DB_OK);

  EXPECT_EQ(Q("SELECT Zk1Pnr, Zk1Zkt, Zk1Std FROM Zta331Zk1 WHERE Zk1Abr = 240 "
              "ORDER BY Zk1Pnr"),
            "P1|Z1|-90\nP3|Z9|10\n");
  EXPECT_EQ(Q("SELECT Zk1Rre FROM Zta331Zk1 WHERE Zk1Pnr = 'P2'"), "1\n");
}

// Run 2 holds 100 for Z1 and so does the recomputed row. Normally they cancel out; with topas the
// run 2 record is not read, so the recomputed 100 looks new and is written in full. Z2 from run 0
// is negated either way.
TEST_F(CalcDiffTest, TopasLeavesRunTwoOutOfTheComparison) {
  for (bool topas : {false, true}) {
    SCOPED_TRACE(topas);
    Fresh();
    inst_.billing.topas = topas;
    Rec interim = At(239, "Z1", 100);
    interim.lfn = 2;
    Rec final0 = At(239, "Z2", 50);
    ASSERT_TRUE(Seed({interim, final0}, {At(239, "Z1", 100)}));

    EXPECT_EQ(CalcDiffRR(inst_.billing, &calcRun_), DB_NO_ROW);  // nothing was masked

    EXPECT_EQ(Q("SELECT Zk1Zkt, Zk1Std FROM Zta331Zk1 WHERE Zk1Abr = 240 ORDER BY Zk1Zkt"),
              topas ? "Z1|100\nZ2|-50\n" : "Z2|-50\n");
  }
}

TEST_F(CalcDiffTest, Loga2SequenceNumbersOnRecordsAndImages) {
  inst_.billing.lug.lgp = "LOGA2";
  // Billing 200 is not among the recomputed periods, so this record gives no difference. It only
  // supplies the highest number in use, 41, from which the new ones continue: 42 for Z1 and 43 for
  // Z2.
  Rec elsewhere = At(200, "Z0", 1);
  elsewhere.su1 = 41;
  Rec old = At(239, "Z1", 480);
  old.su1 = 7;
  Rec now = At(239, "Z1", 450);
  Rec fresh = At(239, "Z2", 60);
  Rec kindZero = At(239, "Z3", 60);
  // A record with sts 0 takes no number: Z3 is written with 0.0 in both tables.
  kindZero.sts = 0;
  ASSERT_TRUE(Seed({elsewhere, old}, {now, fresh, kindZero}));
  // Called after Seed(), so that the stored 41 is already in the table when numbering starts.
  Loga2Init(&calcRun_.loga2, true);

  EXPECT_EQ(CalcDiffRR(inst_.billing, &calcRun_), DB_NO_ROW);  // nothing was masked

  EXPECT_EQ(Q("SELECT Zk1Zkt, Zk1Std, Zk1Su1 FROM Zta331Zk1 WHERE Zk1Abr = 240 "
              "ORDER BY Zk1Zkt"),
            "Z1|-30|42.0\nZ2|60|43.0\nZ3|60|0.0\n");
  EXPECT_EQ(Q("SELECT Zk5Zkt, Zk5Std, Zk5Rre, Zk5Su1 FROM Zta331Zk5 ORDER BY Zk5Zkt, Zk5Rre"),
            "Z1|450|3|42.0\nZ1|480|4|7.0\nZ2|60|3|43.0\nZ3|60|3|0.0\n");
}

TEST_F(CalcDiffTest, FailedReadsStopTheRunWithStatus60) {
  const char* const ops[] = {"SQL_GetZk3", "SQL_Open_CurRRZk1", "SQL_Open_CurZk3"};
  for (const char* op : ops) {
    SCOPED_TRACE(op);
    Fresh();
    // Z1 needs a lookup of its recomputed row and Z2 is left over as new, so the data gives each
    // of the three reads something to do.
    ASSERT_TRUE(Seed({At(239, "Z1", 480)}, {At(239, "Z1", 450), At(239, "Z2", 5)}));
    setenv("LUG_DB_FAIL", op, 1);
    // The call ends the process, so it runs in a child that inherits LUG_DB_FAIL. What it wrote to
    // log and database remains, and the parent checks it below.
    EXPECT_EXIT(CalcDiffRR(inst_.billing, &calcRun_), ::testing::ExitedWithCode(1), "");
    unsetenv("LUG_DB_FAIL");
    EXPECT_EQ(LogCount("Abbruch wegen Fehler, Status: 60"), 1);
    EXPECT_EQ(Q("SELECT AkrAdt FROM O1001AbrKreis"), "60\n");
  }
}

// A difference record or image that is not written is a correction the
// payroll never gets: every failed write stops the run after its line.
TEST_F(CalcDiffTest, FailedWritesStopTheRunWithStatus60) {
  struct Case {
    bool interim;
    const char* op;
    const char* line;
  };
  // Where the injected failure names 4711, the log line must show that status; the other two lines
  // are checked only up to the status.
  const Case cases[] = {
      {false, "SQL_Zta331Zk5Insert:1:4711", "  Schreiben ZK5 DELETE-Satz, Status : 4711"},
      {false, "SQL_Zta331Zk1InsertRR", "  Schreiben ZK1 INSERT-Satz(RR2), Status : "},
      {true, "SQL_Zta331Zk5Insert", "  ZK5 DELETE-Satz ZwiAbr, Status : "},
      {true, "SQL_Zta331Zk1InsertRR:1:4711", "  ZK1 INSERT-Satz(2) ZwiAbr, Status : 4711"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.op) + (c.interim ? " interim" : " retro"));
    Fresh();
    // A record without a recomputed row needs both a delete image and a difference record, so one
    // fixture reaches either write. For the interim step it belongs to run 1 while run 2 is being
    // calculated.
    Rec gone = c.interim ? At(240, "Z1", 480) : At(239, "Z1", 480);
    gone.lfn = c.interim ? 1 : 0;
    inst_.billing.lfn = c.interim ? 2 : 0;
    ASSERT_TRUE(Seed({gone}, {}));
    setenv("LUG_DB_FAIL", c.op, 1);
    EXPECT_EXIT(c.interim ? CalcDiffZwiAbr(inst_.billing, &calcRun_.loga2) : CalcDiffRR(inst_.billing, &calcRun_), ::testing::ExitedWithCode(1), "");
    unsetenv("LUG_DB_FAIL");
    EXPECT_TRUE(LogHasPrefix(c.line));
    EXPECT_EQ(LogCount("Abbruch wegen Fehler, Status: 60"), 1);
    EXPECT_EQ(Q("SELECT AkrAdt FROM O1001AbrKreis"), "60\n");
  }
}

TEST_F(CalcDiffTest, ThirdInterimRunTransfersTheChangeAgainstRunsOneAndTwo) {
  inst_.billing.lug.lgp = "LODAS";
  inst_.billing.lfn = 3;
  // Runs 1 and 2 together handed over 600 - 120 = 480. Against the new 400 the difference is -80,
  // and the delete image shows the sum 480 rather than either single record.
  Rec run1 = At(240, "Z1", 600);
  run1.lfn = 1;
  Rec run2 = At(240, "Z1", -120);
  run2.lfn = 2;
  run2.rre = 2;
  run2.rrn = 240;
  Rec gone = At(240, "Z2", 90);
  gone.lfn = 1;
  Rec masked = At(240, "Z9", 30);  // the marker plays no part here
  masked.lfn = 1;
  masked.rre = -1;
  Rec elsewhere = At(239, "Z1", 10);
  elsewhere.rre = -1;
  // Two groups differing in cost type: both vanish into one difference.
  Rec k1 = At(240, "Z4", 40);
  k1.lfn = 1;
  Rec k2 = At(240, "Z4", 10);
  k2.lfn = 2;
  k2.krt = "R2";
  Rec now = At(240, "Z1", 400);
  now.lfn = 3;
  Rec fresh = At(240, "Z3", 50);
  fresh.lfn = 3;
  ASSERT_TRUE(Seed({run1, run2, gone, masked, elsewhere, k1, k2}, {now, fresh}));

  // Z3 has no earlier record, so a work row is still left after the comparison; the result is
  // DB_OK here, unlike the final run below where nothing remains.
  EXPECT_EQ(CalcDiffZwiAbr(inst_.billing, &calcRun_.loga2), DB_OK);

  EXPECT_EQ(Q("SELECT Zk1Lfn, Zk1Zkt, Zk1Std, Zk1Rre, Zk1Rrn, Zk1Sta FROM Zta331Zk1 "
              "WHERE Zk1Lfn = 3 AND Zk1Zkt <> 'Z4' ORDER BY Zk1Zkt"),
            "3|Z1|-80|2|240|1\n3|Z2|-90|2|240|1\n3|Z3|50|2|240|1\n3|Z9|-30|2|240|1\n");
  EXPECT_EQ(Q("SELECT Zk1Std FROM Zta331Zk1 WHERE Zk1Lfn = 3 AND Zk1Zkt = 'Z4'"), "-50\n");
  // The records of runs 1 and 2 stay as they were handed over.
  EXPECT_EQ(Q("SELECT Zk1Lfn, Zk1Std FROM Zta331Zk1 WHERE Zk1Lfn < 3 AND Zk1Zkt = 'Z4' "
              "ORDER BY Zk1Lfn"),
            "1|40\n2|10\n");
  EXPECT_FALSE(LogHasPrefix("  ZK1 INSERT-Satz(2) ZwiAbr, Status :"));
  EXPECT_EQ(Q("SELECT Zk5Lfn, Zk5Zkt, Zk5Std, Zk5Rre FROM Zta331Zk5 "
              "WHERE Zk5Zkt <> 'Z4' ORDER BY Zk5Zkt, Zk5Rre"),
            "3|Z1|400|3\n3|Z1|480|4\n3|Z2|90|4\n3|Z3|50|3\n3|Z9|30|4\n");
  EXPECT_EQ(Q("SELECT Zk1Rre FROM Zta331Zk1 WHERE Zk1Abr = 239"), "-1\n");  // no unmasking
  EXPECT_EQ(Q("SELECT COUNT(*) FROM Zta331Zk3"), "0\n");
  EXPECT_EQ(LogCount("Zwischenabrechnung : Differenzen ermitteln:"), 1);
  EXPECT_EQ(LogCount("Diff.satz schreiben(1) ZwiAbr, Pnr: P1"), 1);
  // Z2 and Z9 give one line each and Z4 two, one per cost type.
  EXPECT_EQ(LogCount("Diff.satz schreiben(Del) ZwiAbr, Pnr: P1"), 4);
  EXPECT_EQ(LogCount("Diff.satz schreiben(Ins) ZwiAbr, Pnr: P1"), 1);
}

TEST_F(CalcDiffTest, FinalRunAfterInterimRunsStoresDifferencesUnderRunZero) {
  Rec run1 = At(240, "Z1", 600);
  run1.lfn = 1;
  Rec run2 = At(240, "Z1", -120);
  run2.lfn = 2;
  run2.rre = 2;
  // Run 0 is the run being calculated, so its record is no earlier transfer: it is not negated
  // although it has no recomputed row. Z1 gives 500 - (600 - 120) = 20.
  Rec ownLine = At(240, "Z2", 70);  // written by the final run itself
  Rec now = At(240, "Z1", 500);
  ASSERT_TRUE(Seed({run1, run2, ownLine}, {now}));

  EXPECT_EQ(CalcDiffZwiAbr(inst_.billing, &calcRun_.loga2), DB_NO_ROW);  // every work row was consumed

  EXPECT_EQ(Q("SELECT Zk1Lfn, Zk1Zkt, Zk1Std, Zk1Rre FROM Zta331Zk1 WHERE Zk1Lfn = 0 "
              "ORDER BY Zk1Zkt"),
            "0|Z1|20|2\n0|Z2|70|1\n");
}

// 150 persons are three pages of the difference cursor: every person's
// records find their recomputed rows in the rows read for its page, also
// at the pages' borders. Per person i: Z1 changes when i % 3 is 0; Z2
// vanished when i % 5 is 0; Z3 is new when i % 7 is 0; when i % 11 is 0
// two groups of Z4 that differ in cost type (and run number) meet one
// recomputed row, which the first consumes, so the second becomes a
// delete difference.
TEST_F(CalcDiffTest, RecordsOfThreePagesOfPersonsFindTheirRecomputedRows) {
  for (bool interim : {false, true}) {
    SCOPED_TRACE(interim ? "interim" : "retro");
    Fresh();
    inst_.billing.lug.lgp = "LODAS";
    inst_.billing.lfn = interim ? 2 : 0;
    const int abr = interim ? 240 : 239;
    std::vector<Rec> zk1, zk3;
    std::string expected;
    for (int i = 0; i < 150; i++) {
      char pnr[16];
      // Leading zeros make the text order of the persons equal to the loop order, which the
      // comparison with the sorted Diffs() needs.
      snprintf(pnr, sizeof pnr, "P%03d", i);
      auto rec = [&](const char* zkt, int minutes) {
        Rec r = At(abr, zkt, minutes);
        r.pnr = pnr;
        r.lfn = interim ? 1 : 0;
        return r;
      };
      // Appends the expected row in the format of Diffs(). Calls must come in ascending order of
      // code within a person. The record is built only for its dates; the run number is that of
      // the billing, even where the work row carries another one.
      auto diff = [&](const char* zkt, int minutes) {
        Rec r = At(abr, zkt, 0);
        expected += std::to_string(inst_.billing.lfn) + "|" + pnr + "|" + zkt + "|" + r.bdt + "|" +
                    r.von + "|" + r.bis + "|" + std::to_string(minutes) + "|0|0|" +
                    std::to_string(interim ? 240 : 239) + "|1|0.0\n";
      };
      Rec now = rec("Z1", i % 3 == 0 ? 450 : 480);
      now.lfn = inst_.billing.lfn;
      zk1.push_back(rec("Z1", 480));
      zk3.push_back(now);
      if (i % 3 == 0) diff("Z1", -30);
      if (i % 5 == 0) {
        zk1.push_back(rec("Z2", 60));
        diff("Z2", -60);
      }
      if (i % 7 == 0) {
        zk3.push_back(rec("Z3", 60));
        diff("Z3", 60);
      }
      // The first group cancels the recomputed 100 and leaves no difference; the second finds
      // nothing and gives -100. Which of the two comes first does not matter, as both hold 100.
      if (i % 11 == 0) {
        Rec second = rec("Z4", 100);
        second.krt = "R2";
        second.lfn = interim ? 3 : 1;
        zk1.push_back(rec("Z4", 100));
        zk1.push_back(second);
        zk3.push_back(rec("Z4", 100));
        diff("Z4", -100);
      }
    }
    ASSERT_TRUE(Seed(zk1, zk3));
    if (interim) {
      EXPECT_EQ(CalcDiffZwiAbr(inst_.billing, &calcRun_.loga2), DB_OK);
    } else {
      EXPECT_EQ(CalcDiffRR(inst_.billing, &calcRun_), DB_NO_ROW);
    }
    // Each pass expects 116 rows: 50 for Z1, 30 for Z2, 22 for Z3 and 14 for Z4. Person P000 meets
    // all four conditions at once.
    EXPECT_EQ(Diffs(), expected);
    EXPECT_EQ(Q("SELECT COUNT(*) FROM Zta331Zk3"), "0\n");
  }
}

}  // namespace
