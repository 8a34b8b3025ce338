// Transfer record operations: accumulate on the same identity, group codes
// of five blanks, LOGA2 numbers, the deletes that open a run, minutes cut
// toward zero.
#include "tables/transfer_record.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "calc/mapping_lines.h"
#include "db/db.h"
#include "tables/billing.h"
#include "support/test_install.h"

namespace {

class TransferRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(inst_.Create());
    ASSERT_EQ(dbConnect("", "", "lugtest", "MANDANT1"), DB_OK);
    inst_.billing = Billing();
    inst_.billing.schema = "MANDANT1";
    inst_.billing.circle = "01";
  }

  static Zk1Row Row(const std::string& pnr = "1001") {
    Zk1Row r;
    r.abr = 240;
    r.stz = "S1";
    r.bdt = "2024.05.01";
    r.pnr = pnr;
    r.zkt = "Z1";
    r.lna = "W1";
    r.lgr = "     ";
    r.kst = "K1";
    r.ktr = "T1";
    r.krt = "A1";
    r.std = 60;
    r.von = "2024.05.01";
    r.bis = "2024.05.31";
    r.sts = 5;
    r.sta = 1;
    return r;
  }
  std::string Rows() {
    return inst_.Query("MANDANT1",
                       "SELECT Zk1Bdt, '[' || Zk1Lgr || ']', Zk1Krt, Zk1Std, Zk1Tge, Zk1Stg, "
                       "Zk1Sts FROM Zta331Zk1 ORDER BY Zk1Bdt");
  }
  TestInstall inst_;
};

TEST_F(TransferRecordTest, SameIdentityAccumulatesAndLastCostTypeWins) {
  Zk1Row a = Row();
  a.stg = 1;
  a.tge = 10;
  Zk1Row b = Row();
  b.krt = "A2";
  b.std = 30;
  b.stg = 2;
  b.tge = 5;
  b.sts = 9;  // not part of the identity; the first row's stays
  EXPECT_EQ(InsertOrAddZk1(a, nullptr, false, "Insert Zta331Zk1-Status %d"), DB_OK);
  EXPECT_EQ(InsertOrAddZk1(b, nullptr, false, "Insert Zta331Zk1-Status %d"), DB_OK);
  EXPECT_EQ(Rows(), "2024-05-01|[     ]|A2|90|15|3|5\n");
}

TEST_F(TransferRecordTest, EachIdentityColumnMakesARowOfItsOwn) {
  struct Case { const char* column; void (*change)(Zk1Row*); } cases[] = {
      {"abr", [](Zk1Row* r) { r->abr = 241; }},
      {"lfn", [](Zk1Row* r) { r->lfn = 2; }},
      {"stz", [](Zk1Row* r) { r->stz = "S2"; }},
      {"bdt", [](Zk1Row* r) { r->bdt = "2024.05.02"; }},
      {"pnr", [](Zk1Row* r) { r->pnr = "1002"; }},
      {"zkt", [](Zk1Row* r) { r->zkt = "Z2"; }},
      {"lna", [](Zk1Row* r) { r->lna = "W2"; }},
      {"lgr", [](Zk1Row* r) { r->lgr = "GR"; }},
      {"kst", [](Zk1Row* r) { r->kst = "K2"; }},
      {"ktr", [](Zk1Row* r) { r->ktr = "T2"; }},
      {"von", [](Zk1Row* r) { r->von = "2024.05.02"; }},
      {"bis", [](Zk1Row* r) { r->bis = "2024.05.30"; }},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(inst_.Exec("MANDANT1", "DELETE FROM Zta331Zk1"));
    Zk1Row other = Row();
    c.change(&other);
    EXPECT_EQ(InsertOrAddZk1(Row(), nullptr, false, "Insert Zta331Zk1-Status %d"), DB_OK) << c.column;
    EXPECT_EQ(InsertOrAddZk1(other, nullptr, false, "Insert Zta331Zk1-Status %d"), DB_OK) << c.column;
    EXPECT_EQ(inst_.Query("MANDANT1", "SELECT Zk1Std FROM Zta331Zk1"), "60\n60\n") << c.column;
  }
}

TEST_F(TransferRecordTest, SecondInsertOfARowAddsToIt) {
  // An empty group code is written as five blanks and found again; a
  // next-month row is found again on its moved date.
  struct Case { const char* name; bool nextMonth; const char* bdt; const char* rows; } cases[] = {
      {"empty group code", false, "2024.05.01", "2024-05-01|[     ]|A1|120|0|0|5\n"},
      {"next month", true, "2024.01.31", "2024-02-29|[     ]|A1|120|0|0|5\n"},
  };
  MappingLine line;
  line.lgr = "";
  for (const Case& c : cases) {
    ASSERT_TRUE(inst_.Exec("MANDANT1", "DELETE FROM Zta331Zk1"));
    Zk1Row r = Row();
    r.bdt = c.bdt;
    r.lgr = GroupCode(line);
    EXPECT_EQ(InsertOrAddZk1(r, nullptr, c.nextMonth, "Insert Zta331Zk1-Status %d"), DB_OK) << c.name;
    EXPECT_EQ(InsertOrAddZk1(r, nullptr, c.nextMonth, "Insert Zta331Zk1-Status %d"), DB_OK) << c.name;
    EXPECT_EQ(Rows(), c.rows) << c.name;
  }
  line.lgr = "GR";
  EXPECT_EQ(GroupCode(line), "GR");
}

// Records are held back and inserted many per statement, the add of a
// duplicate decided on the held records: every sequence of writes gives
// the rows that inserting and adding record by record gives (the fault
// switch naming both inserts, at a count no run reaches, keeps them
// single), whether the identity is in the table already or not, for
// records that add and for those written again as the same row.
TEST_F(TransferRecordTest, HeldRecordsGiveTheRowsOfSingleInserts) {
  enum Kind { Add, Keep, AddNextMonth };
  struct Write {
    Kind kind;
    const char* krt;
    int std;
  };
  struct Case {
    const char* what;
    bool inTable;  // the identity is in the table before (minutes 5)
    std::vector<Write> writes;
    const char* rows;  // as Rows() reads them, besides the LOGA2 numbers
  } cases[] = {
      {"adds", false, {{Add, "A1", 60}, {Add, "A2", 30}, {Add, "A3", 1}},
       "2024-05-01|[     ]|A3|91|0|0|5\n"},
      {"adds to a row in the table", true, {{Add, "A1", 60}, {Add, "A2", 30}},
       "2024-05-01|[     ]|A2|95|0|0|5\n"},
      {"kept, then kept again", false, {{Keep, "A1", 60}, {Keep, "A2", 30}},
       "2024-05-01|[     ]|A1|60|0|0|5\n"},
      {"kept, then added", false, {{Keep, "A1", 60}, {Add, "A2", 30}},
       "2024-05-01|[     ]|A2|90|0|0|5\n"},
      {"kept on a row in the table, then added", true, {{Keep, "A1", 60}, {Add, "A2", 30}},
       "2024-05-01|[     ]|A2|35|0|0|5\n"},
      {"added, then kept", false, {{Add, "A1", 60}, {Keep, "A2", 30}},
       "2024-05-01|[     ]|A1|60|0|0|5\n"},
      // 2024.04.01 one month on is the plain record's date.
      {"next month meets the plain form", false, {{AddNextMonth, "A1", 60}, {Add, "A2", 30}},
       "2024-05-01|[     ]|A2|90|0|0|5\n"},
  };
  for (const Case& c : cases) {
    std::string rows[2], su1[2];
    for (int single = 0; single < 2; single++) {
      SCOPED_TRACE(std::string(c.what) + (single ? ", single" : ", held"));
      ASSERT_TRUE(inst_.Exec("MANDANT1", "DELETE FROM Zta331Zk1"));
      if (c.inTable) {
        Zk1Row r = Row();
        r.std = 5;
        ASSERT_EQ(SQL_Zta331Zk1Insert1(r, nullptr), DB_OK);
      }
      Loga2Sequence seq;
      Loga2Init(&seq, true);
      if (single)
        setenv("LUG_DB_FAIL", "SQL_Zta331Zk1Insert1:1000000", 1);
      for (const Write& w : c.writes) {
        // Several persons between them: many records of a statement.
        for (int p = 0; p < 3; p++) {
          Zk1Row r = Row(p == 0 ? "1001" : "200" + std::to_string(p));
          r.krt = w.krt;
          r.std = w.std;
          if (w.kind == AddNextMonth) r.bdt = "2024.04.01";
          if (w.kind == Keep) InsertOrKeepZk1(r, &seq, "Insert 331Zk1_Status %d");
          else EXPECT_EQ(InsertOrAddZk1(r, &seq, w.kind == AddNextMonth, "Insert 331Zk1-Status %d"),
                         DB_OK);
        }
      }
      unsetenv("LUG_DB_FAIL");
      rows[single] = inst_.Query("MANDANT1",
                                 "SELECT Zk1Bdt, '[' || Zk1Lgr || ']', Zk1Krt, Zk1Std, Zk1Tge, "
                                 "Zk1Stg, Zk1Sts FROM Zta331Zk1 WHERE Zk1Pnr = '1001'");
      su1[single] = inst_.Query("MANDANT1", "SELECT Zk1Pnr, Zk1Su1 FROM Zta331Zk1 ORDER BY 1");
      EXPECT_EQ(rows[single], c.rows);
    }
    EXPECT_EQ(su1[0], su1[1]) << c.what;
  }
}

// A held record whose insert fails (not as a duplicate) is found among
// the records of its statement and logged as its single insert was: the
// two error lines of the insert, then the caller's line with the status.
TEST_F(TransferRecordTest, AFailingHeldRecordIsLoggedAsItsSingleInsert) {
  ASSERT_TRUE(inst_.Exec("MANDANT1",
                         "CREATE TRIGGER refuse BEFORE INSERT ON Zta331Zk1 "
                         "WHEN NEW.Zk1Pnr = '2005' BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
  auto run = [this] {
    for (int p = 0; p < 10; p++)
      InsertOrAddZk1(Row(std::to_string(2000 + p)), nullptr, false, "Insert 331Zk1-Status %d");
    dbCommit();
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(1), "");
  std::vector<std::string> log = inst_.LogLines();
  size_t at = 0;
  while (at < log.size() && log[at].rfind("Insert 331Zk1-Status ", 0) != 0) at++;
  ASSERT_LT(at, log.size());
  ASSERT_GE(at, 2u);
  EXPECT_EQ(log[at - 2].rfind("     SQL_Zta331Zk1Insert1, ERROR: ", 0), 0u);
  EXPECT_EQ(log[at - 1].rfind("     sqlStmt : INSERT INTO MANDANT1.Zta331Zk1 (", 0), 0u);
  EXPECT_EQ(log[at - 1].find("), ("), std::string::npos);  // the single insert
  // The records before it went in (and were committed at the process's
  // end), the one that failed and those after it not.
  EXPECT_EQ(inst_.Query("MANDANT1", "SELECT Zk1Pnr FROM Zta331Zk1 ORDER BY 1"),
            "2000\n2001\n2002\n2003\n2004\n");
}

TEST_F(TransferRecordTest, Loga2NumbersOnlyPositiveKindsAndWraps) {
  // The counter starts at the largest stored number (none: 0; the largest
  // possible one: 0); an increment reaching 999999999999 gives 1 instead.
  struct Case { const char* stored; std::vector<int16_t> kinds; const char* numbers; } cases[] = {
      {"41", {5, 0, 5, -1, 7}, "42.0\n0.0\n43.0\n0.0\n44.0\n"},
      {nullptr, {1, 1}, "1.0\n2.0\n"},
      {"999999999999", {1}, "1.0\n"},
      {"999999999998", {1, 1}, "1.0\n2.0\n"},
      {"999999999997", {3, -1, 3, 3}, "999999999998.0\n0.0\n1.0\n2.0\n"},
  };
  for (const Case& c : cases) {
    std::string label = c.stored ? c.stored : "none";
    ASSERT_TRUE(inst_.Exec("MANDANT1", "DELETE FROM Zta331Zk1"));
    if (c.stored != nullptr) {
      ASSERT_TRUE(inst_.Exec("MANDANT1",
                             std::string("INSERT INTO Zta331Zk1 (Zk1Abr, Zk1Stz, Zk1Bdt, Zk1Pnr, "
                                         "Zk1Von, Zk1Bis, Zk1Su1) VALUES (239, 'S1', '2024-04-01', "
                                         "'9', '2024-04-01', '2024-04-30', ") +
                                 c.stored + ")"));
    }
    Loga2Sequence seq;
    Loga2Init(&seq, true);
    for (size_t i = 0; i < c.kinds.size(); i++) {
      Zk1Row r = Row();
      r.zkt = "Z" + std::to_string(i);
      r.sts = c.kinds[i];
      ASSERT_EQ(SQL_Zta331Zk1Insert1(r, &seq), DB_OK) << label;
    }
    EXPECT_EQ(inst_.Query("MANDANT1", "SELECT Zk1Su1 FROM Zta331Zk1 WHERE Zk1Abr = 240 ORDER BY Zk1Zkt"),
              c.numbers)
        << label;
  }
  // Another interface numbers nothing, and neither does an insert without
  // a sequence.
  Loga2Sequence other;
  Loga2Init(&other, false);
  EXPECT_EQ(Loga2Next(&other, 5), 0);
  EXPECT_EQ(Loga2Next(nullptr, 5), 0);
}

struct DeleteCase {
  const char* name;
  int16_t lfn;
  const char* filter;
  const char* zk1Left;  // Zk1Pnr|Zk1Lfn of the rows that stay
  const char* zk2Left;  // Zk2Abr|Zk2Pnr
};

TEST_F(TransferRecordTest, DeletesOpeningARun) {
  const DeleteCase cases[] = {
      {"interim run 3 keeps other runs but no summary", 3, "",
       "A|0\nA|2\nB|0\nB|2\n", "239|A\n"},
      {"with a filter only the person's rows", 3, "A",
       "A|0\nA|2\nB|0\nB|2\nB|3\n", "239|A\n240|B\n"},
      {"final run", 0, "", "A|2\nA|3\nB|2\nB|3\n", "239|A\n"},
  };
  for (const DeleteCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string seed = "DELETE FROM Zta331Zk1; DELETE FROM Zta331Zk2;";
    for (const char* pnr : {"A", "B"}) {
      for (int lfn : {0, 2, 3})
        seed += "INSERT INTO Zta331Zk1 (Zk1Abr, Zk1Lfn, Zk1Stz, Zk1Bdt, Zk1Pnr, Zk1Von, Zk1Bis) "
                "VALUES (240, " + std::to_string(lfn) + ", 'S1', '2024-05-01', '" + pnr +
                "', '2024-05-01', '2024-05-31');";
      seed += "INSERT INTO Zta331Zk2 (Zk2Abr, Zk2Pnr, Zk2Bdt) VALUES (240, '" + std::string(pnr) +
              "', '2024-05-01');";
    }
    seed += "INSERT INTO Zta331Zk2 (Zk2Abr, Zk2Pnr, Zk2Bdt) VALUES (239, 'A', '2024-04-01');";
    ASSERT_TRUE(inst_.Exec("MANDANT1", seed));
    EXPECT_EQ(SQL_DeleteZk1(240, c.lfn, c.filter), DB_OK);
    EXPECT_EQ(SQL_DeleteZk2(240, c.filter), DB_OK);
    EXPECT_EQ(inst_.Query("MANDANT1",
                          "SELECT Zk1Pnr, Zk1Lfn FROM Zta331Zk1 ORDER BY Zk1Pnr, Zk1Lfn"),
              c.zk1Left);
    EXPECT_EQ(inst_.Query("MANDANT1", "SELECT Zk2Abr, Zk2Pnr FROM Zta331Zk2 ORDER BY 1, 2"),
              c.zk2Left);
    EXPECT_EQ(SQL_DeleteZk1(240, c.lfn, c.filter), DB_NO_ROW);
  }
}

TEST_F(TransferRecordTest, FractionalMinutesAreCutTowardZero) {
  Zk1Row r = Row();
  r.std = 59.9;
  ASSERT_EQ(SQL_Zta331Zk1Insert1(r, nullptr), DB_OK);
  Zk1Row n = Row();
  n.zkt = "Z2";
  n.std = -59.9;
  ASSERT_EQ(SQL_Zta331Zk1Insert1(n, nullptr), DB_OK);
  n.std = 0.9;
  ASSERT_EQ(SQL_AddZk1(n), DB_OK);
  EXPECT_EQ(inst_.Query("MANDANT1", "SELECT Zk1Zkt, Zk1Std FROM Zta331Zk1 ORDER BY Zk1Zkt"),
            "Z1|59\nZ2|-59\n");
}

}  // namespace
