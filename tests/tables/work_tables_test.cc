// Statements on the retro work tables (Zta331Zk3, Zta331Zk4, Zta331Zk5)
// and the retro columns of Zta331Zk1, run against the fixture schema.
#include "tables/work_tables.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "db/db.h"
#include "tables/billing.h"
#include "support/test_install.h"

namespace {

// Runs the statements on the work tables against a fixture database and compares what they leave
// behind, read back by plain SQL as text with "|" between columns. Rows get in either through the
// insert under test, mostly as variants of April(), or as raw SQL from Zk1Sql. The two run keys
// stand for two runs in one table, so a test can show that a statement keeps to its own run.
// Failures are forced by naming a statement in LUG_DB_FAIL; the tests then look at the return code
// and the log lines. The cursors have no handle: open, fetch and close work on state behind the
// functions, so each read follows that order.
const char* const kKey = "01.06.2024 10:00:00";
const char* const kOtherKey = "31.05.2024 09:00:00";

// A record of April 2024 (billing 239) of person P1.
Zk1Row April() {
  // Members not set here keep the defaults of Zk1Row; the run number then reads back as 0. Dates
  // are dotted in the row and come back from the tables with dashes.
  Zk1Row r;
  r.abr = 239;
  r.stz = "S1";
  r.bdt = "2024.04.01";
  r.pnr = "P1";
  r.zkt = "Z1";
  r.lna = "W1";
  // Five blanks are a value of their own: the match read finds no row when the probe has an empty
  // text instead, so the blanks must survive storing and fetching untrimmed.
  r.lgr = "     ";
  r.kst = "K1";
  r.ktr = "T1";
  r.krt = "R1";
  r.std = 480;
  r.tge = 10;
  r.stg = 2;
  r.von = "2024.04.01";
  r.bis = "2024.04.30";
  r.sts = 1;
  r.upn = "U1";
  return r;
}

// A transfer record as SQL, for fixtures; dates are ISO texts.
std::string Zk1Sql(int abr, int lfn, const std::string& bdt, const std::string& krt, int minutes,
                   int rre, int rrn = 0, double su1 = 0, const std::string& pnr = "P1") {
  // Each statement ends in a semicolon, so a test can join several and run them in one Exec. The
  // period runs from the booking date to the 28th of its month: "2024-03-01" keeps its first eight
  // characters, "2024-03-", and gets "28". A row meant to match such a record needs that end, not
  // the 30th of April().
  return "INSERT INTO Zta331Zk1 (Zk1Abr, Zk1Lfn, Zk1Stz, Zk1Bdt, Zk1Pnr, Zk1Zkt, Zk1Lna, "
         "Zk1Lgr, Zk1Kst, Zk1Ktr, Zk1Krt, Zk1Std, Zk1Tge, Zk1Von, Zk1Bis, Zk1Sts, Zk1Rre, "
         "Zk1Upn, Zk1Rrn, Zk1Su1) VALUES (" +
         std::to_string(abr) + ", " + std::to_string(lfn) + ", 'S1', '" + bdt + "', '" + pnr +
         "', 'Z1', 'W1', '     ', 'K1', 'T1', '" + krt + "', " + std::to_string(minutes) +
         ", 10, '" + bdt + "', '" + bdt.substr(0, 8) + "28', 1, " + std::to_string(rre) +
         ", 'U1', " + std::to_string(rrn) + ", " + std::to_string(su1) + ");";
}

// gtest builds a new fixture object for each test, so rows inserted by one test go into that
// test's own installation.
class WorkTablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The installation has to exist before the connect. Both steps are ASSERTs because a fatal
    // failure in SetUp makes gtest skip the test body.
    ASSERT_TRUE(inst_.Create());
    ASSERT_EQ(dbConnect("", "", "lugtest", "MANDANT1"), DB_OK);
  }
  // The variable belongs to the process, not to the test; left set, it would make the same
  // statement fail in a later test.
  void TearDown() override { unsetenv("LUG_DB_FAIL"); }

  std::string Q(const std::string& sql) { return inst_.Query("MANDANT1", sql); }
  bool LogHas(const std::string& prefix) {
    // True if some log line begins with the prefix. The match starts at column 0, so callers
    // include the five leading blanks; a line shorter than the prefix does not match.
    for (const std::string& l : inst_.LogLines())
      if (l.compare(0, prefix.size(), prefix) == 0) return true;
    return false;
  }

  TestInstall inst_;
};

TEST_F(WorkTablesTest, Zk3InsertAddAndNextMonth) {
  Zk1Row r = April();
  // The fraction is cut, not rounded: 59.9 and the later add of 1 end as 60, where rounding would
  // give 61.
  r.std = 59.9;
  ASSERT_EQ(SQL_Zta331Zk3Insert(kKey, r), DB_OK);
  EXPECT_EQ(SQL_Zta331Zk3Insert(kKey, r), DB_DUPLICATE);
  // The add still finds the row although its cost type is now R9 instead of R1, and it stores the
  // new one. Days go from 10 to 15 and the third amount from 2 to 5.
  r.krt = "R9";
  r.std = 1;
  r.tge = 5;
  r.stg = 3;
  ASSERT_EQ(SQL_AddZk3(kKey, r), DB_OK);
  // The next-month insert moves only the booking date, by the server's rule.
  Zk1Row m = April();
  // 31 January plus one month is cut to the last day of February, the 29th in 2024. Period start
  // and end stay in April.
  m.bdt = "2024.01.31";
  ASSERT_EQ(SQL_Zta331Zk3InsertNxtMonth(kKey, m), DB_OK);
  EXPECT_EQ(Q("SELECT Zk3Key, Zk3Abr, Zk3Lfn, Zk3Bdt, Zk3Lgr, Zk3Krt, Zk3Std, Zk3Tge, Zk3Stg, "
              "Zk3Von, Zk3Bis, Zk3Sts, Zk3Upn FROM Zta331Zk3 ORDER BY Zk3Bdt"),
            "01.06.2024 10:00:00|239|0|2024-02-29|     |R1|480|10|2|2024-04-01|2024-04-30|1|U1\n"
            "01.06.2024 10:00:00|239|0|2024-04-01|     |R9|60|15|5|2024-04-01|2024-04-30|1|U1\n");
  // The refused duplicate above must not have logged its statement. This has to be checked before
  // the forced failure below, which writes such a line.
  EXPECT_FALSE(LogHas("     sqlStmt"));
  // A failure other than a duplicate returns the native code and quotes the
  // statement.
  Zk1Row fresh = April();
  // An account not yet in the table, so the result cannot come from a duplicate and the count
  // below can single the row out.
  fresh.zkt = "Z9";
  setenv("LUG_DB_FAIL", "SQL_Zta331Zk3Insert:1:4711", 1);
  EXPECT_EQ(SQL_Zta331Zk3Insert(kKey, fresh), 4711);
  EXPECT_TRUE(LogHas("     sqlStmt : INSERT INTO MANDANT1.Zta331Zk3"));
  EXPECT_EQ(Q("SELECT COUNT(*) FROM Zta331Zk3 WHERE Zk3Zkt = 'Z9'"), "0\n");
}

TEST_F(WorkTablesTest, GetZk3MatchesOnTheTenValuesOfTheRunKeyOnly) {
  Zk1Row stored = April();
  // Billing and run number differ from those of the probe, so even the unchanged case shows that
  // they are not compared. The 238 expected in the result proves that it is taken from the stored
  // row, not from the probe.
  stored.abr = 238;
  stored.lfn = 3;
  stored.inf = 1;
  ASSERT_EQ(SQL_Zta331Zk3Insert(kKey, stored), DB_OK);
  // A case changes at most one value of a fresh probe, so a miss can be put down to that value
  // alone.
  struct Case {
    const char* what;
    std::function<void(Zk1Row&, std::string&)> change;
    int expected;
  };
  const std::vector<Case> cases = {
      {"same", [](Zk1Row&, std::string&) {}, DB_OK},
      {"billing number", [](Zk1Row& r, std::string&) { r.abr = 240; }, DB_OK},
      {"run number", [](Zk1Row& r, std::string&) { r.lfn = 0; }, DB_OK},
      {"cost type", [](Zk1Row& r, std::string&) { r.krt = "XX"; }, DB_OK},
      {"kind code", [](Zk1Row& r, std::string&) { r.sts = 7; }, DB_OK},
      {"run key", [](Zk1Row&, std::string& k) { k = kOtherKey; }, DB_NO_ROW},
      {"record type", [](Zk1Row& r, std::string&) { r.stz = "S2"; }, DB_NO_ROW},
      {"booking date", [](Zk1Row& r, std::string&) { r.bdt = "2024.04.02"; }, DB_NO_ROW},
      {"person", [](Zk1Row& r, std::string&) { r.pnr = "P2"; }, DB_NO_ROW},
      {"account", [](Zk1Row& r, std::string&) { r.zkt = "Z2"; }, DB_NO_ROW},
      {"wage type", [](Zk1Row& r, std::string&) { r.lna = "W2"; }, DB_NO_ROW},
      {"group code", [](Zk1Row& r, std::string&) { r.lgr = ""; }, DB_NO_ROW},
      {"cost centre", [](Zk1Row& r, std::string&) { r.kst = "K2"; }, DB_NO_ROW},
      {"cost unit", [](Zk1Row& r, std::string&) { r.ktr = "T2"; }, DB_NO_ROW},
      {"period start", [](Zk1Row& r, std::string&) { r.von = "2024.04.02"; }, DB_NO_ROW},
      {"period end", [](Zk1Row& r, std::string&) { r.bis = "2024.04.29"; }, DB_NO_ROW},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Zk1Row probe = April();
    std::string key = kKey;
    c.change(probe, key);
    Zk3Match m;
    // A value no stored row has, to show whether the call wrote to the output.
    m.std = -7;
    ASSERT_EQ(SQL_GetZk3(key, probe, &m), c.expected);
    if (c.expected == DB_OK) {
      EXPECT_EQ(m.std, 480);
      EXPECT_EQ(m.tge, 10);
      EXPECT_EQ(m.von, "2024.04.01");
      EXPECT_EQ(m.bis, "2024.04.30");
      EXPECT_EQ(m.inf, 1);
      EXPECT_EQ(m.abr, 238);
    } else {
      EXPECT_EQ(m.std, -7);  // untouched without a row
    }
  }
}

TEST_F(WorkTablesTest, Zk3DeletesAndCursorKeepToTheRunKey) {
  Zk1Row a = April();
  Zk1Row b = April();
  // The account sets the two rows of the run apart; with the same one the second insert would be a
  // duplicate. Row a goes in again under the other run key, which is accepted because the run key
  // is part of what makes a row unique.
  b.zkt = "Z2";
  b.sts = 112;
  ASSERT_EQ(SQL_Zta331Zk3Insert(kKey, a), DB_OK);
  ASSERT_EQ(SQL_Zta331Zk3Insert(kKey, b), DB_OK);
  ASSERT_EQ(SQL_Zta331Zk3Insert(kOtherKey, a), DB_OK);

  ASSERT_EQ(SQL_Open_CurZk3(kKey), DB_OK);
  std::vector<Zk1Row> rows;
  Zk1Row r;
  int rc;
  while ((rc = SQL_Fetch_CurZk3(&r)) == DB_OK) rows.push_back(r);
  // The loop ends on any code but DB_OK, so this tells the regular end of the rows from a failed
  // fetch.
  EXPECT_EQ(rc, DB_NO_ROW);
  SQL_Close_CurZk3();
  // Must stop the test on a mismatch, as the next line indexes both rows. That line also picks the
  // row by account, so no fetch order is assumed.
  ASSERT_EQ(rows.size(), 2u);
  const Zk1Row& z2 = rows[0].zkt == "Z2" ? rows[0] : rows[1];
  EXPECT_EQ(z2.abr, 239);
  EXPECT_EQ(z2.bdt, "2024.04.01");
  EXPECT_EQ(z2.lgr, "     ");
  EXPECT_EQ(z2.krt, "R1");
  EXPECT_EQ(z2.std, 480);
  EXPECT_EQ(z2.tge, 10);
  EXPECT_EQ(z2.bis, "2024.04.30");
  EXPECT_EQ(z2.sts, 112);
  EXPECT_EQ(z2.upn, "U1");

  // Removes one row of one run: Z2 of the same run and Z1 of the other run stay. A second call
  // reports that nothing was left to delete.
  EXPECT_EQ(SQL_DeleteZk3Row(kKey, a), DB_OK);
  EXPECT_EQ(SQL_DeleteZk3Row(kKey, a), DB_NO_ROW);
  EXPECT_EQ(Q("SELECT Zk3Key, Zk3Zkt FROM Zta331Zk3 ORDER BY Zk3Key"),
            "01.06.2024 10:00:00|Z2\n31.05.2024 09:00:00|Z1\n");
  EXPECT_EQ(SQL_DeleteZk3(kKey), DB_OK);
  EXPECT_EQ(SQL_DeleteZk3(kKey), DB_NO_ROW);
  EXPECT_EQ(Q("SELECT Zk3Key FROM Zta331Zk3"), "31.05.2024 09:00:00\n");
}

// The difference pass's deletes of matched rows are held back and run many
// to a statement: meanwhile the match read finds no row for a match held
// for deletion and still finds the others; a read of the cursor, a commit
// write them first.
TEST_F(WorkTablesTest, HeldDeletesOfMatchedRowsAreSeenByTheMatchReadAtOnce) {
  std::vector<Zk1Row> rows;
  for (int i = 0; i < 5; i++) {
    Zk1Row r = April();
    r.pnr = "P" + std::to_string(i);
    rows.push_back(r);
    ASSERT_EQ(SQL_Zta331Zk3Insert(kKey, r), DB_OK);
  }
  ASSERT_EQ(SQL_Zta331Zk3Insert(kOtherKey, rows[0]), DB_OK);
  // Differences to this count show which calls reached the database.
  long before = dbStatementCount();
  for (int i = 0; i < 4; i++) DeleteMatchedZk3(kKey, rows[i]);
  DeleteMatchedZk3(kKey, rows[0]);  // twice: one delete
  EXPECT_EQ(dbStatementCount(), before);  // held
  Zk3Match m;
  // Answered from the held deletes without a statement. The same person's row under the other run
  // key is still found below, so a held delete counts for its own run key only.
  EXPECT_EQ(SQL_GetZk3(kKey, rows[1], &m), DB_NO_ROW);
  EXPECT_EQ(SQL_GetZk3(kKey, rows[4], &m), DB_OK);
  EXPECT_EQ(SQL_GetZk3(kOtherKey, rows[0], &m), DB_OK);
  EXPECT_EQ(dbStatementCount() - before, 2);  // the two reads of rows not held
  // The open and the fetches must not show the four held rows, so the deletes have to be written
  // before the cursor reads.
  ASSERT_EQ(SQL_Open_CurZk3(kKey), DB_OK);
  Zk1Row r;
  std::string left;
  while (SQL_Fetch_CurZk3(&r) == DB_OK) left += r.pnr + " ";
  SQL_Close_CurZk3();
  EXPECT_EQ(left, "P4 ");
  // The four deletes in one statement, with its count of changed rows.
  EXPECT_LE(dbStatementCount() - before, 2 + 2 + 2);
  // Run keys sort as text, not as dates: "01.06.2024" comes before "31.05.2024", hence P4 before
  // P0.
  EXPECT_EQ(Q("SELECT Zk3Pnr FROM Zta331Zk3 ORDER BY Zk3Key, Zk3Pnr"), "P4\nP0\n");
}

TEST_F(WorkTablesTest, Zk5ImageCarriesKindRunNumberAndSixDecimals) {
  Zk1Row img = April();
  img.abr = 240;
  img.lfn = 3;
  // Reads back as 4 in Zk5Rre.
  img.rre = kImageDelete;
  // The amount is rounded to six decimals, 42.12345678 to 42.123457. The row's stg of 2 is not
  // taken over: Zk5Stg reads 0.
  ASSERT_EQ(SQL_Zta331Zk5Insert(kKey, img, 42.12345678), DB_OK);
  ASSERT_EQ(SQL_Zta331Zk5Insert(kOtherKey, img, 0), DB_OK);
  EXPECT_EQ(Q("SELECT Zk5Abr, Zk5Stz, Zk5Bdt, Zk5Lgr, Zk5Krt, Zk5Std, Zk5Tge, Zk5Von, Zk5Bis, "
              "Zk5Sts, Zk5Rre, Zk5Upn, Zk5Su1, Zk5Stg, Zk5Sta, Zk5Lfn FROM Zta331Zk5 "
              "WHERE Zk5Key = '01.06.2024 10:00:00'"),
            "240|S1|2024-04-01|     |R1|480|10|2024-04-01|2024-04-30|1|4|U1|42.123457|0|0|3\n");
  EXPECT_EQ(SQL_DeleteZk5(kKey), DB_OK);
  EXPECT_EQ(Q("SELECT Zk5Key FROM Zta331Zk5"), "31.05.2024 09:00:00\n");
}

TEST_F(WorkTablesTest, Zk4CopyTakesTheRunsPeriodRecordsAndDeleteKeepsCarriedOnes) {
  Zk1Row zr = April();
  // The copy picks records by this type. The second row keeps S1 and must not turn up in
  // Zta331Zk4.
  zr.stz = "ZR";
  Zk1Row other = April();
  ASSERT_EQ(SQL_Zta331Zk3Insert(kKey, zr), DB_OK);
  ASSERT_EQ(SQL_Zta331Zk3Insert(kKey, other), DB_OK);
  zr.pnr = "P2";
  // Another run's period record is not this run's to copy.
  ASSERT_EQ(SQL_Zta331Zk3Insert(kOtherKey, zr), DB_OK);
  // A carried record of the Loga export, and a leftover copy of a run before.
  Zk1Row carried = April();
  carried.stz = "ZR*E";
  carried.abr = 240;
  // Unlike the next-month insert into Zta331Zk3, this one moves the period as well as the booking
  // date. The end goes from 30 April to 30 May, not to the last day of May.
  ASSERT_EQ(SQL_Zta331Zk4InsertNxtMonth(kKey, carried), DB_OK);
  ASSERT_TRUE(inst_.Exec("MANDANT1",
                       "INSERT INTO Zta331Zk4 (Zk4Key, Zk4Abr, Zk4Stz, Zk4Bdt, Zk4Pnr, Zk4Von, "
                       "Zk4Bis) VALUES ('x', 1, 'ZR', '2023-01-01', 'P9', '2023-01-01', "
                       "'2023-01-31')"));

  // Takes no run key: it clears the leftover ZR row of key 'x' and keeps the ZR*E row. It runs
  // ahead of the copy so that the table then holds just the fresh copy and the carried record.
  EXPECT_EQ(SQL_DeleteZk4(), DB_OK);
  EXPECT_EQ(SQL_CopyZk3toZk4(kKey), DB_OK);
  EXPECT_EQ(Q("SELECT Zk4Key, Zk4Abr, Zk4Stz, Zk4Bdt, Zk4Pnr, Zk4Lgr, Zk4Std, Zk4Tge, Zk4Stg, "
              "Zk4Von, Zk4Bis, Zk4Upn FROM Zta331Zk4 ORDER BY Zk4Stz, Zk4Pnr"),
            "01.06.2024 10:00:00|239|ZR|2024-04-01|P1|     |480|10|2|2024-04-01|2024-04-30|U1\n"
            "01.06.2024 10:00:00|240|ZR*E|2024-05-01|P1|     |480|10|2|2024-05-01|2024-05-30|U1\n");

  // Selects by person and billing, so the carried record of the same person under billing 240 is
  // not returned.
  ASSERT_EQ(SQL_Open_CurZk4("P1", 239), DB_OK);
  Zk1Row r;
  ASSERT_EQ(SQL_Fetch_CurZk4(&r), DB_OK);
  EXPECT_EQ(r.stz, "ZR");
  EXPECT_EQ(r.pnr, "P1");
  EXPECT_EQ(r.von, "2024.04.01");
  EXPECT_EQ(SQL_Fetch_CurZk4(&r), DB_NO_ROW);
  SQL_Close_CurZk4();
  // Reads the carried records of a billing, for which no person is given.
  ASSERT_EQ(SQL_Open_CurZk4Ekz(240), DB_OK);
  ASSERT_EQ(SQL_Fetch_CurZk4Ekz(&r), DB_OK);
  EXPECT_EQ(r.stz, "ZR*E");
  EXPECT_EQ(r.bdt, "2024.05.01");
  EXPECT_EQ(SQL_Fetch_CurZk4Ekz(&r), DB_NO_ROW);
  SQL_Close_CurZk4Ekz();

  // Removes the carried record that SQL_DeleteZk4 left in place.
  EXPECT_EQ(SQL_DeleteZk4Abr(240), DB_OK);
  EXPECT_EQ(SQL_DeleteZk4Abr(240), DB_NO_ROW);
  EXPECT_EQ(Q("SELECT COUNT(*) FROM Zta331Zk4 WHERE Zk4Stz = 'ZR*E'"), "0\n");
}

TEST_F(WorkTablesTest, Zk4FailuresAreLogged) {
  // Without a code in the setting the test cannot know the number in advance, so it builds the
  // expected log line from the code returned.
  setenv("LUG_DB_FAIL", "SQL_CopyZk3toZk4", 1);
  int rc = SQL_CopyZk3toZk4(kKey);
  EXPECT_NE(rc, DB_OK);
  EXPECT_TRUE(LogHas("     SQL_CopyZk3toZk4, ERROR: " + std::to_string(rc) + ", "));
  EXPECT_TRUE(LogHas("     sqlStmt : INSERT INTO MANDANT1.Zta331Zk4"));
  setenv("LUG_DB_FAIL", "SQL_Open_CurZk4", 1);
  // An open reports DB_FAIL, not the native code that the copy returns.
  EXPECT_EQ(SQL_Open_CurZk4("P1", 239), DB_FAIL);
  EXPECT_TRUE(LogHas("     SQL_Open_CurZk4, ERROR: "));
  Zk1Row r;
  // A fetch after a failed open must not answer DB_NO_ROW, or a fetch loop would take the failure
  // for an empty result.
  EXPECT_EQ(SQL_Fetch_CurZk4(&r), DB_FAIL);
}

TEST_F(WorkTablesTest, MaskingNegatesOtherBillingsAndUnmaskingRestoresAll) {
  // The rows cover what masking must leave alone: a marker of 0, the billing passed in (240) and
  // another person.
  ASSERT_TRUE(inst_.Exec("MANDANT1", Zk1Sql(238, 0, "2024-03-01", "R1", 100, 1) +
                                         Zk1Sql(239, 0, "2024-04-01", "R1", 100, 2) +
                                         Zk1Sql(239, 1, "2024-04-01", "R1", 100, 0) +
                                         Zk1Sql(240, 0, "2024-05-01", "R1", 100, 1) +
                                         Zk1Sql(238, 0, "2024-03-01", "R1", 100, 1, 0, 0, "P2")));
  const std::string markers =
      "SELECT Zk1Pnr, Zk1Abr, Zk1Lfn, Zk1Rre FROM Zta331Zk1 ORDER BY Zk1Pnr, Zk1Abr, Zk1Lfn";
  EXPECT_EQ(SQL_MaskZk1("P1", 240), DB_OK);
  EXPECT_EQ(Q(markers), "P1|238|0|-1\nP1|239|0|-2\nP1|239|1|0\nP1|240|0|1\nP2|238|0|1\n");
  // Markers already negative are not touched again; negating them a second time would turn them
  // back to positive.
  EXPECT_EQ(SQL_MaskZk1("P1", 240), DB_NO_ROW);
  // Takes neither person nor billing: it turns back whatever is masked in the table.
  EXPECT_EQ(SQL_UnmaskZk1(), DB_OK);
  EXPECT_EQ(Q(markers), "P1|238|0|1\nP1|239|0|2\nP1|239|1|0\nP1|240|0|1\nP2|238|0|1\n");
  EXPECT_EQ(SQL_UnmaskZk1(), DB_NO_ROW);
}

TEST_F(WorkTablesTest, SetZk1AbrRekeysThePersonsRowsOfTheOtherCirclesBilling) {
  ASSERT_TRUE(inst_.Exec("MANDANT1",
                         "INSERT INTO Zta330Abr (AbrAkr, AbrNum, AbrVon, AbrBis) VALUES "
                         "('02', 120, '2024-04-01', '2024-04-30'), "
                         "('02', 121, '2024-05-01', '2024-05-31');" +
                             Zk1Sql(120, 0, "2024-04-01", "R1", 100, 1) +
                             Zk1Sql(121, 0, "2024-05-01", "R1", 100, 1) +
                             Zk1Sql(120, 0, "2024-04-01", "R1", 100, 1, 0, 0, "P2")));
  // The period leads to billing 120 of circle 02. P1's row of 120 moves to 239 and keeps the old
  // number in Zk1Rrn; P1's row of 121 and P2's row of 120 stay as they are.
  EXPECT_EQ(SQL_SetZk1Abr("P1", 239, "02", "2024.04.01", "2024.04.30"), DB_OK);
  EXPECT_EQ(Q("SELECT Zk1Pnr, Zk1Abr, Zk1Rrn FROM Zta331Zk1 ORDER BY Zk1Pnr, Zk1Abr"),
            "P1|121|0\nP1|239|120\nP2|120|0\n");
  // No billing of that circle and period; a person without rows there.
  EXPECT_EQ(SQL_SetZk1Abr("P2", 239, "03", "2024.04.01", "2024.04.30"), DB_NO_ROW);
  EXPECT_EQ(SQL_SetZk1Abr("P3", 239, "02", "2024.04.01", "2024.04.30"), DB_NO_ROW);
  EXPECT_EQ(Q("SELECT COUNT(*) FROM Zta331Zk1 WHERE Zk1Abr = 120"), "1\n");

  // The call below would find P2's row of billing 120, so an error can only come from the forced
  // failure. It must differ from DB_NO_ROW, which the function uses for nothing to rekey.
  setenv("LUG_DB_FAIL", "SQL_SetZk1Abr(SQL1)", 1);
  int rc = SQL_SetZk1Abr("P2", 239, "02", "2024.04.01", "2024.04.30");
  EXPECT_NE(rc, DB_OK);
  EXPECT_NE(rc, DB_NO_ROW);
  EXPECT_TRUE(LogHas("     SQL_SetZk1Abr(SQL1), ERROR: "));
  EXPECT_TRUE(LogHas("     sqlStmt : "));
}

TEST_F(WorkTablesTest, InsertRRWritesDifferenceRecordWithSequenceNumber) {
  Zk1Row d = April();
  d.abr = 240;
  d.rre = 2;
  // The second argument is stored in Zk1Rrn and the third in Zk1Su1. The row's stg of 2 is not
  // written: Zk1Stg reads 0.
  ASSERT_EQ(SQL_Zta331Zk1InsertRR(d, 239, 42), DB_OK);
  Zk1Row zero = d;
  zero.zkt = "Z0";
  zero.sts = 0;
  ASSERT_EQ(SQL_Zta331Zk1InsertRR(zero, 239, 0), DB_OK);
  // A duplicate: no log line.
  EXPECT_EQ(SQL_Zta331Zk1InsertRR(d, 239, 43), DB_DUPLICATE);
  EXPECT_FALSE(LogHas("     SQL_Zta331Zk1InsertRR"));
  // The content of Zk1Dat is not compared, only that it is filled.
  EXPECT_EQ(Q("SELECT Zk1Abr, Zk1Lfn, Zk1Zkt, Zk1Std, Zk1Tge, Zk1Stg, Zk1Sts, Zk1Rre, Zk1Sta, "
              "Zk1Rrn, Zk1Su1, Zk1Bdt, Zk1Von, Zk1Bis, Zk1Dat <> '' FROM Zta331Zk1 "
              "WHERE Zk1Abr = 240 ORDER BY Zk1Zkt"),
            "240|0|Z0|480|10|0|0|2|1|239|0.0|2024-04-01|2024-04-01|2024-04-30|1\n"
            "240|0|Z1|480|10|0|1|2|1|239|42.0|2024-04-01|2024-04-01|2024-04-30|1\n");
  Zk1Row fresh = d;
  fresh.zkt = "Z9";
  setenv("LUG_DB_FAIL", "SQL_Zta331Zk1InsertRR:1:4711", 1);
  EXPECT_EQ(SQL_Zta331Zk1InsertRR(fresh, 239, 44), 4711);
  EXPECT_TRUE(LogHas("     SQL_Zta331Zk1InsertRR, ERROR: "));
  EXPECT_TRUE(LogHas("     sqlStmt : INSERT INTO MANDANT1.Zta331Zk1"));
}

// The add goes to the record whose duplicate refused the insert: the
// records of the billing's other runs were handed over already.
TEST_F(WorkTablesTest, AddZk1RRAddsToTheRecordOfItsRunNumberOnly) {
  ASSERT_TRUE(inst_.Exec("MANDANT1", Zk1Sql(240, 0, "2024-04-01", "R1", 100, 2) +
                                         Zk1Sql(240, 2, "2024-04-01", "R2", 50, 2) +
                                         Zk1Sql(239, 0, "2024-04-01", "R1", 100, 1)));
  Zk1Row add = April();
  add.abr = 240;
  add.lfn = 2;
  // Zk1Sql ends its periods on the 28th, while April() ends on the 30th.
  add.bis = "2024.04.28";
  add.std = -30;
  add.tge = -5;
  // Negative amounts are added as they are: 50 - 30 = 20 and 10 - 5 = 5. The record is found
  // although its cost type is R2 and the row passed in has R1.
  EXPECT_EQ(SQL_AddZk1RR(add), DB_OK);
  EXPECT_EQ(Q("SELECT Zk1Abr, Zk1Lfn, Zk1Std, Zk1Tge FROM Zta331Zk1 ORDER BY Zk1Abr, Zk1Lfn"),
            "239|0|100|10\n240|0|100|10\n240|2|20|5\n");
  // With no record of that run number the add reports DB_NO_ROW and does not fall back on runs 0
  // or 2.
  add.lfn = 7;
  EXPECT_EQ(SQL_AddZk1RR(add), DB_NO_ROW);
}

TEST_F(WorkTablesTest, BillingOfAGroupByItsSumsOrByItsRows) {
  // Group R1: transfer 100 in March plus a correction 20 written in April.
  // Group R2: corrections only, first computed for billing 237.
  ASSERT_TRUE(inst_.Exec("MANDANT1", Zk1Sql(238, 0, "2024-03-01", "R1", 100, 1) +
                                         Zk1Sql(239, 0, "2024-03-01", "R1", 20, 2, 238) +
                                         Zk1Sql(238, 1, "2024-03-01", "R2", 40, 2, 237) +
                                         Zk1Sql(239, 1, "2024-03-01", "R2", 40, 2, 238)));
  Zk1Row g = April();
  g.bdt = g.von = "2024.03.01";
  g.bis = "2024.03.28";
  // Looks for a single record with these minutes: the correction of 20 in billing 239 fits. The
  // group's sum, 100 + 20 = 120, fits no record, so the second call finds nothing.
  g.std = 20;
  int32_t abr = 0;
  int16_t rre = 0;
  ASSERT_EQ(SQL_GetZk1Rre(g, &abr, &rre), DB_OK);
  EXPECT_EQ(abr, 239);
  EXPECT_EQ(rre, 2);
  g.std = 120;
  EXPECT_EQ(SQL_GetZk1Rre(g, &abr, &rre), DB_NO_ROW);

  // The list has twelve places; those not given are 0.
  const int32_t periods[12] = {239, 238};
  // The group has a transfer of billing 238 itself, and that is the result. R2 has corrections
  // only, so the answer comes from their Zk1Rrn: 237 is the lower of 237 and 238. With 239 alone
  // in the list just the second correction counts, giving 238. Minutes play no part: g.std is
  // still 120 while the R2 rows sum to 80.
  ASSERT_EQ(SQL_GetZk1RrnOfGroup(periods, false, g, &abr), DB_OK);
  EXPECT_EQ(abr, 238);
  g.krt = "R2";
  ASSERT_EQ(SQL_GetZk1RrnOfGroup(periods, false, g, &abr), DB_OK);
  EXPECT_EQ(abr, 237);
  const int32_t only239[12] = {239};
  ASSERT_EQ(SQL_GetZk1RrnOfGroup(only239, false, g, &abr), DB_OK);
  EXPECT_EQ(abr, 238);
  // Run 2 is not compared with the TOPAS interface; a group without rows
  // leaves the output alone.
  ASSERT_TRUE(inst_.Exec("MANDANT1", Zk1Sql(238, 2, "2024-03-01", "R3", 40, 1)));
  g.krt = "R3";
  g.std = 0;
  ASSERT_EQ(SQL_GetZk1RrnOfGroup(periods, false, g, &abr), DB_OK);
  EXPECT_EQ(abr, 238);
  // A number no billing has, to show that the output is not written.
  abr = -5;
  EXPECT_EQ(SQL_GetZk1RrnOfGroup(periods, true, g, &abr), DB_NO_ROW);
  EXPECT_EQ(abr, -5);
}

TEST_F(WorkTablesTest, DifferenceCursorsSumTheirGroups) {
  ASSERT_TRUE(inst_.Exec("MANDANT1",
                         Zk1Sql(238, 0, "2024-03-01", "R1", 100, 1, 0, 5) +
                             Zk1Sql(239, 0, "2024-03-01", "R1", 20, 2, 238, 9) +
                             Zk1Sql(239, 2, "2024-03-01", "R1", 7, 1) +       // TOPAS run 2
                             Zk1Sql(239, 1, "2024-03-01", "R1", 1000, 0) +    // no retro line
                             Zk1Sql(237, 0, "2024-03-01", "R1", 3000, -1) +   // masked
                             Zk1Sql(236, 0, "2024-03-01", "R1", 5000, 1)));   // not compared
  struct Case {
    bool topas;
    int32_t sum;
  };
  // Without the interface the sum is 100 + 20 + 7 = 127 over three records of 10 days each. With
  // it run 2 drops out, leaving 120 and 20 days.
  for (const Case& c : {Case{false, 127}, Case{true, 120}}) {
    SCOPED_TRACE(c.topas);
    // 237 is listed, so its record is kept out by the negative marker alone; 236 is kept out by
    // not being listed.
    const int32_t periods[12] = {239, 238, 237};
    ASSERT_EQ(SQL_Open_CurRRZk1(periods, c.topas), DB_OK);
    DiffOldRecord old;
    ASSERT_EQ(SQL_Fetch_CurRRZk1(&old), DB_OK);
    EXPECT_EQ(old.rec.std, c.sum);
    EXPECT_EQ(old.rec.tge, c.topas ? 20 : 30);
    // Not summed like the minutes: the records hold 5 and 9, and 9 comes back, not 14.
    EXPECT_EQ(old.su1, 9);
    EXPECT_EQ(old.rec.bdt, "2024.03.01");
    EXPECT_EQ(old.rec.bis, "2024.03.28");
    EXPECT_EQ(old.rec.lgr, "     ");
    EXPECT_EQ(old.rec.krt, "R1");
    EXPECT_EQ(old.rec.upn, "U1");
    EXPECT_EQ(old.rec.sts, 1);
    EXPECT_EQ(SQL_Fetch_CurRRZk1(&old), DB_NO_ROW);
    SQL_Close_CurRRZk1();
  }
  // Interim runs 1..999 of one billing, whatever the marker.
  ASSERT_EQ(SQL_Open_ZwiAbrCur(239), DB_OK);
  DiffOldRecord old;
  ASSERT_EQ(SQL_Fetch_ZwiAbrCur(&old), DB_OK);
  EXPECT_EQ(old.rec.std, 1007);
  EXPECT_EQ(old.su1, 0);
  EXPECT_EQ(SQL_Fetch_ZwiAbrCur(&old), DB_NO_ROW);
  SQL_Close_ZwiAbrCur();

  setenv("LUG_DB_FAIL", "SQL_Open_ZwiAbrCur", 1);
  EXPECT_EQ(SQL_Open_ZwiAbrCur(239), DB_FAIL);
  EXPECT_TRUE(LogHas("     SQL_Open_ZwiAbrCur, ERROR: "));
  // The first statement of a paged read is the read of its first keys.
  EXPECT_TRUE(LogHas("     sqlStmt : SELECT DISTINCT Zk1Pnr FROM MANDANT1.Zta331Zk1 "));
  // As with the Zta331Zk4 cursor, the failed open is still reported by the fetch.
  EXPECT_EQ(SQL_Fetch_ZwiAbrCur(&old), DB_FAIL);
}

TEST_F(WorkTablesTest, PeriodLineFlagOfTheLineValidOverThePeriod) {
  // An end of NULL or 1900-01-01 counts as open. Z3 ends on the last day of the period and is
  // valid; Z4 ends one day too early and Z5 starts one day too late.
  ASSERT_TRUE(inst_.Exec("MANDANT1",
                         "INSERT INTO Zta171Lu1 (Lu1Num, Lu1Stz, Lu1Ztk, Lu1Lna, Lu1Gvo, Lu1Gbi, "
                         "Lu1Ztr) VALUES "
                         "('L1', 'S1', 'Z1', 'W1', '2024-01-01', NULL, 1), "
                         "('L1', 'S1', 'Z2', 'W1', '2024-01-01', '1900-01-01', 2), "
                         "('L1', 'S1', 'Z3', 'W1', '2024-01-01', '2024-04-30', 3), "
                         "('L1', 'S1', 'Z4', 'W1', '2024-01-01', '2024-04-29', 4), "
                         "('L1', 'S1', 'Z5', 'W1', '2024-04-02', NULL, 5), "
                         "('L1', 'S1', 'Z6', 'W1', '2024-01-01', NULL, 0)"));
  // Z6 stores a flag of 0 and returns DB_OK, so only the return code tells it from a line that was
  // not found.
  struct Case {
    const char* zkt;
    const char* lug;
    int rc;
    int16_t ztr;
  };
  const Case cases[] = {{"Z1", "L1", DB_OK, 1},    {"Z2", "L1", DB_OK, 2},    {"Z3", "L1", DB_OK, 3},
                        {"Z6", "L1", DB_OK, 0},    {"Z4", "L1", DB_NO_ROW, 0}, {"Z5", "L1", DB_NO_ROW, 0},
                        {"Z1", "L2", DB_NO_ROW, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lug) + " " + c.zkt);
    // Without a valid line the output is set to 0, so the 99 must be gone in every case.
    int16_t ztr = 99;
    EXPECT_EQ(SQL_GetLu1Ztr(c.lug, "S1", c.zkt, "W1", "2024.04.01", "2024.04.30", &ztr), c.rc);
    EXPECT_EQ(ztr, c.ztr);
  }
}

}  // namespace
