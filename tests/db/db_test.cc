// Statement patterns, result codes and dialect fragments against real
// SQLite files through the ODBC driver manager.
#include "db/db.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "db/config_tables.h"
#include "support/test_install.h"

#include <sqlite3.h>

namespace {

class DbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(inst_.Create());
    ASSERT_EQ(dbConnect("", "", "lugtest", "MANDANT1"), DB_OK);
    ASSERT_TRUE(inst_.Exec("MANDANT1",
                           "INSERT INTO O1001AbrKreis (AkrNum, AkrLug, AkrRrm, AkrSsl, AkrAzr) "
                           "VALUES ('01', 'L1', NULL, 0, 3)"));
  }
  size_t LogLineCount() { return inst_.LogLines().size(); }
  // The circles another connection sees.
  std::string CountFromOutside() {
    std::string out;
    sqlite3* db = nullptr;
    sqlite3_open((inst_.dbdir + "/MANDANT1.db").c_str(), &db);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM O1001AbrKreis", -1, &st, nullptr);
    if (sqlite3_step(st) == SQLITE_ROW) out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
  }
  TestInstall inst_;
};

int InsertCircle(const std::string& num, DbWrite mode) {
  return dbExecute(
      "SQL_TestInsert",
      [](const Dialect& d) {
        return "INSERT INTO " + d.tbl("O1001AbrKreis") + " (AkrNum, AkrLug) VALUES (?, ?)";
      },
      {PText(num), PText("L1")}, mode);
}

TEST_F(DbTest, ConnectSelectsSqliteDialectAndAttachesFiles) {
  EXPECT_EQ(dbDialect().kind, SqlDialect::Sqlite);
  // The presets of 9 differ from the stored 0 and 3, so a read that delivers nothing cannot pass.
  int32_t ssl = 9, azr = 9;
  EXPECT_EQ(SQL_GetAkrSslAzr("01", &ssl, &azr), DB_OK);
  EXPECT_EQ(ssl, 0);
  EXPECT_EQ(azr, 3);
}

TEST_F(DbTest, ConnectFailsForMissingSchemaFileWithoutCreatingIt) {
  EXPECT_EQ(dbConnect("", "", "lugtest", "NOSUCHSCHEMA"), DB_FAIL);
  // SQLite by default creates a missing database file when it is attached, so DB_FAIL alone would
  // not prove that none was left behind.
  EXPECT_FALSE(FileExists(inst_.dbdir + "/NOSUCHSCHEMA.db"));
  EXPECT_EQ(dbConnect("", "", "nosuchdsn", "MANDANT1"), DB_FAIL);
}

TEST_F(DbTest, DuplicateInsertReturns2627WithoutLogLine) {
  size_t before = LogLineCount();
  EXPECT_EQ(InsertCircle("01", DbWrite::LoggedButDuplicate), DB_DUPLICATE);
  EXPECT_EQ(LogLineCount(), before);
  // The handle given up after the failure is prepared again for the text.
  EXPECT_EQ(InsertCircle("02", DbWrite::LoggedButDuplicate), DB_OK);
  EXPECT_EQ(InsertCircle("02", DbWrite::LoggedButDuplicate), DB_DUPLICATE);
  EXPECT_EQ(InsertCircle("03", DbWrite::LoggedButDuplicate), DB_OK);
  EXPECT_EQ(inst_.Query("MANDANT1", "SELECT COUNT(*) FROM O1001AbrKreis"), "3\n");
}

TEST_F(DbTest, OtherFailedInsertLogsTwoLinesAndReturnsNativeCode) {
  size_t before = LogLineCount();
  // The unknown column makes the statement itself fail, so the exception for duplicates in this
  // mode does not apply and both lines are logged.
  int rc = dbExecute(
      "SQL_TestBadInsert",
      [](const Dialect& d) {
        return "INSERT INTO " + d.tbl("O1001AbrKreis") + " (NoSuchColumn) VALUES (?)";
      },
      {PText("x")}, DbWrite::LoggedButDuplicate);
  EXPECT_GT(rc, 0);
  EXPECT_NE(rc, DB_DUPLICATE);
  std::vector<std::string> lines = inst_.LogLines();
  ASSERT_EQ(lines.size(), before + 2);
  // rfind with position 0 matches at the start alone, so this tests for a prefix. The first line
  // carries the code that was returned, the second the statement with the schema name already
  // filled in.
  EXPECT_EQ(lines[before].rfind("     SQL_TestBadInsert, ERROR: " + std::to_string(rc) + ", ", 0), 0u);
  EXPECT_EQ(lines[before + 1].rfind("     sqlStmt : INSERT INTO MANDANT1.O1001AbrKreis", 0), 0u);
}

TEST_F(DbTest, UpdateMatchingNothingReturns100) {
  // An update without a matching row is no driver error, so this code is what tells the caller
  // that circle 99 does not exist.
  EXPECT_EQ(SQL_SetRunStatus("99", 60), DB_NO_ROW);
  EXPECT_EQ(SQL_SetRunStatus("01", 60), DB_OK);
  EXPECT_EQ(inst_.Query("MANDANT1", "SELECT AkrAdt FROM O1001AbrKreis WHERE AkrNum='01'"), "60\n");
}

TEST_F(DbTest, SingleRowReadLeavesDestinationOnNoRowAndReadsNullAsZero) {
  // The preset 7 keeps the two outcomes apart: with no row it stays, with a NULL column it becomes
  // 0.
  int32_t rrm = 7;
  EXPECT_EQ(SQL_GetAkrRrm("99", &rrm), DB_NO_ROW);
  EXPECT_EQ(rrm, 7);
  EXPECT_EQ(SQL_GetAkrRrm("01", &rrm), DB_OK);
  EXPECT_EQ(rrm, 0);
}

TEST_F(DbTest, CursorCloseTwiceIsHarmlessAndFetchAfterCloseFails) {
  ASSERT_TRUE(inst_.Exec("MANDANT1",
                         "INSERT INTO Zta171Lu1 (Lu1Num, Lu1Stz, Lu1Ztk, Lu1Lna, Lu1Gvo, Lu1Flg) VALUES "
                         "('L1','S1','Z1','W1','2020-01-01',2), ('L1','S1','Z2','W1','2020-01-01',1),"
                         "('L1','S1','Z3','W1','2020-01-01',2), ('L1','S1','Z4','W1','2020-01-01',0)"));
  // The flags are seeded as 2, 1, 2, 0 and the cursor gives 1 and 2: equal values come once, in
  // ascending order, and 0 is left out.
  ASSERT_EQ(SQL_Open_CurLu1Flg("L1"), DB_OK);
  int32_t flg = 0;
  EXPECT_EQ(SQL_Fetch_CurLu1Flg(&flg), DB_OK);
  EXPECT_EQ(flg, 1);
  EXPECT_EQ(SQL_Fetch_CurLu1Flg(&flg), DB_OK);
  EXPECT_EQ(flg, 2);
  EXPECT_EQ(SQL_Fetch_CurLu1Flg(&flg), DB_NO_ROW);
  EXPECT_EQ(flg, 2);
  EXPECT_EQ(SQL_Close_CurLu1Flg(), DB_OK);
  EXPECT_EQ(SQL_Close_CurLu1Flg(), DB_OK);
  // A closed slot answers DB_FAIL, so a fetch without an open cannot be taken for the regular end,
  // DB_NO_ROW.
  EXPECT_EQ(SQL_Fetch_CurLu1Flg(&flg), DB_FAIL);
}

TEST_F(DbTest, MarkerCountMismatchIsRefusedWithTwoLines) {
  size_t before = LogLineCount();
  std::string out;
  int rc = dbSelectOne(
      "SQL_TestMismatch",
      [](const Dialect& d) {
        return "SELECT AkrLug FROM " + d.tbl("O1001AbrKreis") + " WHERE AkrNum = ? AND AkrLug = ?";
      },
      {PText("01")}, {CText(&out, 5)});
  // The statement has two markers but one parameter. The refusal logs the same pair of lines as a
  // failed statement, with DB_FAIL in place of a native code.
  EXPECT_EQ(rc, DB_FAIL);
  std::vector<std::string> lines = inst_.LogLines();
  ASSERT_EQ(lines.size(), before + 2);
  EXPECT_NE(lines[before].find("SQL_TestMismatch, ERROR: -1"), std::string::npos);
  EXPECT_EQ(lines[before + 1].rfind("     sqlStmt : SELECT AkrLug", 0), 0u);
}

TEST_F(DbTest, FaultSwitchFailsTheNamedOperation) {
  int32_t rrm = 5;
  // Emptied first, so that the message and native code checked below come from the refused call.
  g_diag = DiagRecord{};
  // The value names the operation and which of its calls is to fail: the first passes, the second
  // fails, the third passes again.
  setenv("LUG_DB_FAIL", "SQL_GetAkrRrm:2", 1);
  EXPECT_EQ(SQL_GetAkrRrm("01", &rrm), DB_OK);
  EXPECT_EQ(SQL_GetAkrRrm("01", &rrm), DB_FAIL);
  // The driver's diagnostics of the refused statement.
  EXPECT_NE(g_diag.message[0], '\0');
  EXPECT_NE(g_diag.native, 0);
  EXPECT_EQ(SQL_GetAkrRrm("01", &rrm), DB_OK);
  // Another operation is not affected by the switch.
  int32_t ssl = 9, azr = 9;
  EXPECT_EQ(SQL_GetAkrSslAzr("01", &ssl, &azr), DB_OK);
  EXPECT_EQ(azr, 3);
  // The environment belongs to the whole process; left set, the switch could hit later tests.
  unsetenv("LUG_DB_FAIL");
}

// Evaluates a date expression of the dialect on the engine.
std::string Eval(const std::function<std::string(const Dialect&)>& expr, const DbParams& params) {
  std::string out;
  // A SELECT without a table lets the engine compute the expression by itself.
  int rc = dbSelectOne("SQL_TestEval", [&](const Dialect& d) { return "SELECT " + expr(d); },
                       params, {CText(&out, 40)});
  // A failure comes back as text too, so the comparison in the test prints its code.
  return rc == DB_OK ? out : "rc=" + std::to_string(rc);
}

TEST_F(DbTest, MonthArithmeticFollowsTheServerRule) {
  // A day the target month lacks becomes that month's last day, as with DATEADD: 31 January 2024
  // plus one month is 29 February. The plain month modifier of SQLite would run over into 2 March,
  // so addMonths has to do more than pass it on.
  struct Case { const char* date; int months; const char* expected; } cases[] = {
      {"2024.01.31", 1, "2024.02.29"}, {"2023.01.31", 1, "2023.02.28"},
      {"2024.03.31", -1, "2024.02.29"}, {"2024.05.06", 1, "2024.06.06"},
      {"2024.12.15", 1, "2025.01.15"}, {"2024.01.15", -1, "2023.12.15"},
      {"2024.08.31", 1, "2024.09.30"},
  };
  for (const Case& c : cases) {
    int n = c.months;
    EXPECT_EQ(Eval([n](const Dialect& d) { return d.date102(d.addMonths(d.toDate("?"), n)); },
                   {PText(c.date)}),
              c.expected)
        << c.date << " " << c.months;
  }
}

TEST_F(DbTest, DateFragmentsOnTheEmbeddedEngine) {
  EXPECT_EQ(Eval([](const Dialect& d) { return d.date102(d.addDays(d.toDate("?"), 1)); },
                 {PText("2024.02.29")}),
            "2024.03.01");
  EXPECT_EQ(Eval([](const Dialect& d) { return d.dayDiff(d.toDate("?"), d.toDate("?")); },
                 {PText("2024.05.03"), PText("2024.05.10")}),
            "7");
  EXPECT_EQ(Eval([](const Dialect& d) { return d.dayDiff(d.toDate("?"), d.toDate("?")); },
                 {PText("9999.01.01"), PText("2024.05.10")})
                .at(0),
            '-');
  EXPECT_EQ(Eval([](const Dialect& d) { return d.style(d.toDate("?"), 104); }, {PText("2024.05.03")}),
            "03.05.2024");
  EXPECT_EQ(Eval([](const Dialect& d) { return d.style("'2024-05-03 07:08:09'", 114); }, {}),
            "07:08:09");
  EXPECT_EQ(Eval([](const Dialect& d) { return d.date102("'2024-05-03 07:08:09'"); }, {}),
            "2024.05.03");
  EXPECT_EQ(Eval([](const Dialect& d) { return d.concat("?", d.padRight("?", 4)); },
                 {PText("a"), PText("b")}),
            "ab   ");
  // A date value is bound converted where the text turns it into a date;
  // other markers and literals keep their dots.
  EXPECT_EQ(Eval([](const Dialect& d) {
              return d.concat(d.concat(d.toDate("?"), "?"), "'replace(?, ''.'', ''-'')'");
            }, {PText("2024.05.03"), PText("a.b")}),
            "2024-05-03a.breplace(?, '.', '-')");
}

// A prepared statement keeps its value buffers between executions: a text
// longer than the buffer, a shorter one after it and a value of another
// kind must each reach the engine whole.
TEST_F(DbTest, EachExecutionBindsItsOwnValues) {
  auto echo = [](const DbParam& p) {
    std::string out;
    int rc = dbSelectOne("SQL_TestEcho", [](const Dialect&) { return std::string("SELECT ?"); },
                         {p}, {CText(&out, 400)});
    return rc == DB_OK ? out : "rc=" + std::to_string(rc);
  };
  const std::string texts[] = {"short", std::string(300, 'x') + "end", "", "ab"};
  for (const std::string& t : texts) EXPECT_EQ(echo(PText(t)), t);
  EXPECT_EQ(echo(PShort(7)), "7");
  EXPECT_EQ(echo(PLong(70000)), "70000");
  EXPECT_EQ(echo(PText("again")), "again");
}

// A day range compares the stored text; both stored forms of a date must
// land on the same side of each edge as their day does.
TEST_F(DbTest, DayRangeHoldsForDatesAndDatetimesAtItsEdges) {
  struct Case { const char* stored; bool inside; } cases[] = {
      {"2024-04-30", false}, {"2024-04-30 23:59:59", false}, {"2024-05-01", true},
      {"2024-05-01 00:00:00", true}, {"2024-05-31", true}, {"2024-05-31 23:59:59", true},
      {"2024-06-01", false}, {"2024-06-01 00:00:00", false},
  };
  for (const Case& c : cases) {
    // The range's markers come first in the text, the stored value last.
    EXPECT_EQ(Eval([](const Dialect& d) {
                     return "CASE WHEN " + d.dayBetween("s") +
                            " THEN 'in' ELSE 'out' END FROM (SELECT ? AS s)";
                   },
                   {PText("2024.05.01"), PText("2024.05.31"), PText(c.stored)}),
              c.inside ? "in" : "out")
        << c.stored;
  }
}

TEST(DialectTest, TsqlFragmentsUseServerForms) {
  Dialect t{SqlDialect::TSql, "M1", {}};
  EXPECT_EQ(t.tbl("Zta331Zk1"), "M1.Zta331Zk1");
  EXPECT_EQ(t.central("Zta133Bak"), "ZTAZENTRAL.Zta133Bak");
  EXPECT_EQ(t.addMonths(t.toDate("?"), 1), "DATEADD(month, 1, CONVERT(datetime, ?, 102))");
  EXPECT_EQ(t.style("x", 114), "CONVERT(char(8), x, 114)");
  EXPECT_EQ(t.dayBetween("x"), "CONVERT(char(10), x, 102) BETWEEN ? AND ?");
}

// Texts matched in memory compare as the engine's "=": SQL Server pads the
// shorter with blanks and, under a collation that ignores case, folds the
// code page's letters; the embedded engine compares every character.
TEST(DialectTest, SameTextFollowsTheEnginesComparison) {
  Dialect t{SqlDialect::TSql, "M1", {}};
  Dialect ci{SqlDialect::TSql, "M1", {}};
  ci.ignoreCase = true;
  Dialect s{SqlDialect::Sqlite, "M1", {}};
  struct Case {
    const char* a;
    const char* b;
    bool tsql, tsqlIgnoringCase, sqlite;
  } cases[] = {
      {"K1", "K1", true, true, true},          {"K1", "K1   ", true, true, false},
      {"", "     ", true, true, false},        {"K1", "K2", false, false, false},
      {"K1", " K1", false, false, false},      {"K1\t", "K1", false, false, false},
      {"k1", "K1", false, true, false},        {"K1 X", "K1", false, false, false},
      {"", "", true, true, true},              {"m\xFCller ", "M\xDCLLER", false, true, false},
      {"\x9A\xFF", "\x8A\x9F", false, true, false}, {"\xF7", "\xD7", false, false, false},
      {"a[", "A{", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("'") + c.a + "' '" + c.b + "'");
    EXPECT_EQ(t.sameText(c.a, c.b), c.tsql);
    EXPECT_EQ(t.sameText(c.b, c.a), c.tsql);
    EXPECT_EQ(ci.sameText(c.a, c.b), c.tsqlIgnoringCase);
    EXPECT_EQ(ci.sameText(c.b, c.a), c.tsqlIgnoringCase);
    EXPECT_EQ(ci.textKey(c.a) == ci.textKey(c.b), c.tsqlIgnoringCase);
    EXPECT_EQ(s.sameText(c.a, c.b), c.sqlite);
  }
}

TEST(IdentifierTest, PlainIdentifiers) {
  // A schema name becomes part of the statement text and cannot be bound like a value, so its
  // characters matter. The last two cases mark the length limit: 41 characters fail, 40 pass.
  struct Case { const char* name; bool ok; } cases[] = {
      {"MANDANT1", true}, {"_X", true}, {"A_1", true}, {"1ABC", false}, {"", false},
      {"A-B", false}, {"A B", false}, {"A;DROP", false}, {"Ä", false},
      {"A2345678901234567890123456789012345678901", false},
      {"A234567890123456789012345678901234567890", true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsPlainIdentifier(c.name), c.ok) << c.name;
}

}  // namespace

namespace {

// Circle names (AkrBez) through the layer: bound and read in Windows-1252,
// stored as UTF-8 by the embedded engine.
int InsertNamedCircle(const std::string& num, const std::string& name) {
  return dbExecute(
      "SQL_TestInsertNamed",
      [](const Dialect& d) {
        return "INSERT INTO " + d.tbl("O1001AbrKreis") + " (AkrNum, AkrBez) VALUES (?, ?)";
      },
      {PText(num), PText(name)}, DbWrite::Logged);
}

DbCursor g_curTest;

// Sorting by AkrNum fixes the sequence that a test can compare.
int OpenCircles() {
  return dbCursorOpen(&g_curTest, "SQL_Open_CurTest", [](const Dialect& d) {
    return "SELECT AkrNum, AkrBez FROM " + d.tbl("O1001AbrKreis") + " ORDER BY AkrNum";
  }, {});
}

}  // namespace

// The literals are split after the escapes because a hex escape takes in all hex digits that
// follow, and the c of "che" and the final a of the other name would be among them.
TEST_F(DbTest, TextsAreWindows1252InTheProgramAndUtf8InTheEmbeddedEngine) {
  // "Küche" is five characters and five bytes for every width check; a
  // character the code page lacks arrives as '?'.
  ASSERT_EQ(InsertNamedCircle("02", "K\xFC" "che"), DB_OK);
  // This text goes in through inst_ as UTF-8. The bytes C5 82 are one character, so a single
  // question mark comes back for them.
  ASSERT_TRUE(inst_.Exec("MANDANT1", "INSERT INTO O1001AbrKreis (AkrNum, AkrBez) "
                                     "VALUES ('03', 'Pi\xC5\x82" "a')"));
  EXPECT_EQ(inst_.Query("MANDANT1", "SELECT hex(AkrBez) FROM O1001AbrKreis WHERE AkrNum = '02'"),
            "4BC3BC636865\n");
  std::string name;
  // The match shows that the parameter is converted on its way in. The name takes six bytes in the
  // file and still fits the field of 5.
  ASSERT_EQ(dbSelectOne("SQL_TestName", [](const Dialect& d) {
              return "SELECT AkrBez FROM " + d.tbl("O1001AbrKreis") + " WHERE AkrBez = ?";
            }, {PText("K\xFC" "che")}, {CText(&name, 5)}), DB_OK);
  EXPECT_EQ(name, "K\xFC" "che");
  ASSERT_EQ(dbSelectOne("SQL_TestName", [](const Dialect& d) {
              return "SELECT AkrBez FROM " + d.tbl("O1001AbrKreis") + " WHERE AkrNum = ?";
            }, {PText("03")}, {CText(&name, 5)}), DB_OK);
  EXPECT_EQ(name, "Pi?a");
}

// Result columns are bound where the driver allows it, else every value is
// asked for on its own: both read the same values, a text longer than a
// bound buffer, NULLs and the code page's characters included.
TEST_F(DbTest, BoundAndUnboundResultColumnsReadTheSameValues) {
  const std::string longText = "L" + std::string(600, 'x') + "\xFC";
  for (const char* bind : {"1", "0"}) {
    SCOPED_TRACE(bind);
    setenv("LUG_DB_BIND_RESULTS", bind, 1);
    ASSERT_EQ(dbConnect("", "", "lugtest", "MANDANT1"), DB_OK);
    unsetenv("LUG_DB_BIND_RESULTS");
    DbCursor cur;
    ASSERT_EQ(dbCursorOpen(&cur, "SQL_TestValues", [](const Dialect&) {
                return std::string("SELECT ?, 7, 2.5, NULL, 'K\xC3\xBC" "che' UNION ALL "
                                   "SELECT 'short', NULL, NULL, 'x', NULL");
              }, {PText(longText)}), DB_OK);
    std::string text, other = "-", name;
    int32_t whole = -1;
    double real = -1;
    ASSERT_EQ(dbCursorFetch(&cur, "SQL_TestValues", {CText(&text, 700), CLong(&whole),
                                                      CDouble(&real), CText(&other, 5),
                                                      CText(&name, 5)}), DB_OK);
    EXPECT_EQ(text, longText);
    EXPECT_EQ(whole, 7);
    EXPECT_EQ(real, 2.5);
    EXPECT_EQ(other, "");
    EXPECT_EQ(name, "K\xFC" "che");
    ASSERT_EQ(dbCursorFetch(&cur, "SQL_TestValues", {CText(&text, 700), CLong(&whole),
                                                      CDouble(&real), CText(&other, 5)}), DB_OK);
    EXPECT_EQ(text, "short");
    EXPECT_EQ(whole, 0);
    EXPECT_EQ(real, 0);
    EXPECT_EQ(other, "x");
    EXPECT_EQ(dbCursorFetch(&cur, "SQL_TestValues", {CText(&text, 700)}), DB_NO_ROW);
    dbCursorClose(&cur);
  }
}

// A result column that is the day of a date column in style 102 is read
// as the column and put into the style by the layer; where the style
// decides which rows come (DISTINCT), the engine keeps doing it.
TEST_F(DbTest, DaysOfDateColumnsReadInStyle102) {
  ASSERT_TRUE(inst_.Exec("MANDANT1", "INSERT INTO O1001AbrKreis (AkrNum, AkrBez) VALUES "
                                     "('02', '2024-05-03 07:08:09'), ('03', '2024-05-03'), "
                                     "('04', NULL)"));
  DbCursor cur;
  ASSERT_EQ(dbCursorOpen(&cur, "SQL_TestDays", [](const Dialect& d) {
              return "SELECT AkrNum, " + d.date102("AkrBez") + " FROM " + d.tbl("O1001AbrKreis") +
                     " WHERE AkrNum > ? ORDER BY AkrNum";
            }, {PText("01")}), DB_OK);
  std::string num, day = "-";
  std::vector<std::string> days;
  while (dbCursorFetch(&cur, "SQL_TestDays", {CText(&num, 2), CText(&day, 10)}) == DB_OK)
    days.push_back(day);
  dbCursorClose(&cur);
  EXPECT_EQ(days, (std::vector<std::string>{"2024.05.03", "2024.05.03", ""}));
  ASSERT_EQ(dbCursorOpen(&cur, "SQL_TestDistinctDays", [](const Dialect& d) {
              return "SELECT DISTINCT " + d.date102("AkrBez") + " FROM " + d.tbl("O1001AbrKreis") +
                     " WHERE AkrNum IN (?, ?)";
            }, {PText("02"), PText("03")}), DB_OK);
  days.clear();
  while (dbCursorFetch(&cur, "SQL_TestDistinctDays", {CText(&day, 10)}) == DB_OK)
    days.push_back(day);
  dbCursorClose(&cur);
  EXPECT_EQ(days, (std::vector<std::string>{"2024.05.03"}));
}

TEST_F(DbTest, WritesThatAffectNoRowGive100OnEveryKindOfWrite) {
  EXPECT_EQ(dbExecute("SQL_TestCopy", [](const Dialect& d) {
              return "INSERT INTO " + d.tbl("O1001AbrKreis") + " (AkrNum) SELECT " +
                     d.concat("AkrNum", "'x'") + " FROM " + d.tbl("O1001AbrKreis") +
                     " WHERE AkrNum = ?";
            }, {PText("99")}, DbWrite::Logged), DB_NO_ROW);
  EXPECT_EQ(dbExecute("SQL_TestCopy", [](const Dialect& d) {
              return "INSERT INTO " + d.tbl("O1001AbrKreis") + " (AkrNum) SELECT " +
                     d.concat("AkrNum", "'x'") + " FROM " + d.tbl("O1001AbrKreis") +
                     " WHERE AkrNum = ?";
            }, {PText("01")}, DbWrite::Logged), DB_OK);
  // The same prepared delete: its count is that of each execution.
  auto deleteCircle = [](const char* num) {
    return dbExecute("SQL_TestDelete", [](const Dialect& d) {
      return "DELETE FROM " + d.tbl("O1001AbrKreis") + " WHERE AkrNum = ?";
    }, {PText(num)}, DbWrite::Delete);
  };
  EXPECT_EQ(deleteCircle("99"), DB_NO_ROW);
  EXPECT_EQ(deleteCircle("01"), DB_OK);
  EXPECT_EQ(deleteCircle("01"), DB_NO_ROW);
  EXPECT_EQ(inst_.Query("MANDANT1", "SELECT COUNT(*) FROM O1001AbrKreis WHERE AkrNum = '01'"),
            "0\n");
}

TEST_F(DbTest, StatementsRunBetweenTheFetchesOfAnOpenCursor) {
  // The connection never has two active result sets: the cursor's rows are
  // taken at its open, so reads and writes between its fetches neither
  // disturb it nor are refused, and the cursor sees the rows as they were.
  ASSERT_EQ(InsertNamedCircle("02", "B"), DB_OK);
  ASSERT_EQ(OpenCircles(), DB_OK);
  std::vector<std::string> seen;
  std::string num, name;
  int rc;
  while ((rc = dbCursorFetch(&g_curTest, "SQL_Fetch_CurTest",
                             {CText(&num, 5, true), CText(&name, 20, true)})) == DB_OK) {
    seen.push_back(num);
    int32_t rrm = 0;
    EXPECT_EQ(SQL_GetAkrRrm(num, &rrm), DB_OK) << num;
    // 01n sorts between 01 and 02, so a cursor still reading from the table could meet it; the
    // check of seen shows that it does not.
    EXPECT_EQ(InsertNamedCircle(num + "n", "new"), DB_OK) << num;
  }
  EXPECT_EQ(rc, DB_NO_ROW);
  EXPECT_EQ(seen, (std::vector<std::string>{"01", "02"}));
  dbCursorClose(&g_curTest);
  // Circles 01 and 02 plus one insert for each of them.
  EXPECT_EQ(inst_.Query("MANDANT1", "SELECT COUNT(*) FROM O1001AbrKreis"), "4\n");
}

TEST_F(DbTest, CachedReadsRunOncePerTextAndValuesUnlessTheFaultSwitchNamesThem) {
  auto read = [](const std::string& circle, int32_t* rrm) {
    return dbSelectOneCached("SQL_TestCached", [](const Dialect& d) {
      return "SELECT AkrRrm FROM " + d.tbl("O1001AbrKreis") + " WHERE AkrNum = ?";
    }, {PText(circle)}, {CLong(rrm)});
  };
  ASSERT_TRUE(inst_.Exec("MANDANT1", "UPDATE O1001AbrKreis SET AkrRrm = 2"));
  int32_t rrm = 0;
  long before = dbStatementCount();
  EXPECT_EQ(read("01", &rrm), DB_OK);
  EXPECT_EQ(read("01", &rrm), DB_OK);
  EXPECT_EQ(rrm, 2);
  // The missing row is remembered too: the second read of 99 runs no statement.
  EXPECT_EQ(read("99", &rrm), DB_NO_ROW);
  EXPECT_EQ(read("99", &rrm), DB_NO_ROW);
  EXPECT_EQ(dbStatementCount() - before, 2);  // once per distinct value
  // The result for 01 is already cached, yet the read fails, so an operation named by the switch
  // is not answered from the cache.
  setenv("LUG_DB_FAIL", "SQL_TestCached", 1);
  EXPECT_EQ(read("01", &rrm), DB_FAIL);
  unsetenv("LUG_DB_FAIL");
}

// A round trip is what goes to the server: each statement execution (a
// cursor read whole at its open is one, its fetches none), each commit; a
// read the cache answers and the embedded engine's own count of changed
// rows are none.
TEST_F(DbTest, RoundTripsCountExecutionsAndCommitsButNotFetchesOrCachedReads) {
  auto cached = [](int32_t* rrm) {
    return dbSelectOneCached("SQL_TestCached", [](const Dialect& d) {
      return "SELECT AkrRrm FROM " + d.tbl("O1001AbrKreis") + " WHERE AkrNum = ?";
    }, {PText("01")}, {CLong(rrm)});
  };
  static DbCursor cur;
  int32_t rrm = 0;
  std::string num;
  struct Case {
    const char* what;
    std::function<void()> step;
    long trips;
  } cases[] = {
      {"insert", [] { ASSERT_EQ(InsertCircle("02", DbWrite::Logged), DB_OK); }, 1},
      {"update with its count", [] { ASSERT_EQ(SQL_SetRunStatus("02", 60), DB_OK); }, 1},
      {"commit", [] { ASSERT_EQ(dbCommit(), DB_OK); }, 1},
      {"cursor and its fetches", [&] {
         ASSERT_EQ(dbCursorOpen(&cur, "SQL_TestCur", [](const Dialect& d) {
           return "SELECT AkrNum FROM " + d.tbl("O1001AbrKreis") + " ORDER BY AkrNum";
         }, {}), DB_OK);
         while (dbCursorFetch(&cur, "SQL_TestCur", {CText(&num, 2)}) == DB_OK) {
         }
         dbCursorClose(&cur);
       }, 1},
      {"cached read, first", [&] { ASSERT_EQ(cached(&rrm), DB_OK); }, 1},
      {"cached read, again", [&] { ASSERT_EQ(cached(&rrm), DB_OK); }, 0},
  };
  for (const Case& c : cases) {
    long before = dbRoundTripCount();
    c.step();
    EXPECT_EQ(dbRoundTripCount() - before, c.trips) << c.what;
  }
}

// ---- Rows many per statement -------------------------------------------------

std::string InsertCircleText(const Dialect& d) {
  return "INSERT INTO " + d.tbl("O1001AbrKreis") + " (AkrNum, AkrLug) VALUES (?, ?)";
}

// Rows of circles R000 .. R<n-1>; the row at dup is circle 01, which the
// fixture holds already.
std::vector<DbParams> CircleRows(int n, int dup = -1) {
  std::vector<DbParams> rows;
  for (int i = 0; i < n; i++) {
    char num[8];
    snprintf(num, sizeof num, "R%03d", i);
    rows.push_back({PText(i == dup ? "01" : num), PText("L1")});
  }
  return rows;
}

// A statement carries many rows; one that fails is run again row by row,
// so that the row that fails is reported as its single insert would be:
// the rows before it are in, those after it were not tried.
TEST_F(DbTest, InsertRowsWritesManyPerStatementAndReportsTheRowThatFails) {
  struct Case {
    const char* what;
    int dup;           // index of the row that fails, -1 none
    const char* fault; // LUG_DB_FAIL, or nullptr
    DbWrite mode;
    int rc;
    size_t failed;
    long mostStatements;
    size_t logLines;
  } cases[] = {
      {"all new", -1, nullptr, DbWrite::Logged, DB_OK, 150, 8, 0},
      {"a duplicate, silent", 100, nullptr, DbWrite::LoggedButDuplicate, DB_DUPLICATE, 100, 150, 0},
      {"a duplicate, logged", 100, nullptr, DbWrite::Logged, DB_DUPLICATE, 100, 150, 2},
      // The switch counts rows: the third row is the third execution.
      {"fault switch", -1, "SQL_TestRows:3:4711", DbWrite::Logged, 4711, 2, 3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(inst_.Exec("MANDANT1", "DELETE FROM O1001AbrKreis WHERE AkrNum <> '01'"));
    if (c.fault != nullptr) setenv("LUG_DB_FAIL", c.fault, 1);
    size_t lines = LogLineCount();
    long before = dbStatementCount();
    size_t failed = 0;
    int rc = dbInsertRows("SQL_TestRows", InsertCircleText, CircleRows(150, c.dup), 0, c.mode,
                          &failed);
    long statements = dbStatementCount() - before;
    unsetenv("LUG_DB_FAIL");
    EXPECT_EQ(rc, c.rc);
    EXPECT_EQ(failed, c.failed);
    EXPECT_LE(statements, c.mostStatements);
    std::vector<std::string> log = inst_.LogLines();
    ASSERT_EQ(log.size(), lines + c.logLines);
    if (c.logLines == 2)
      EXPECT_EQ(log[lines + 1],
                "     sqlStmt : INSERT INTO MANDANT1.O1001AbrKreis (AkrNum, AkrLug) VALUES (?, ?)");
    // The rows before the one that failed are in, the others not.
    EXPECT_EQ(inst_.Query("MANDANT1", "SELECT COUNT(*) FROM O1001AbrKreis WHERE AkrNum <> '01'"),
              std::to_string(c.failed) + "\n");
  }
  // From a later row on, as a caller goes on after handling a failure.
  ASSERT_TRUE(inst_.Exec("MANDANT1", "DELETE FROM O1001AbrKreis WHERE AkrNum <> '01'"));
  size_t failed = 0;
  EXPECT_EQ(dbInsertRows("SQL_TestRows", InsertCircleText, CircleRows(150, 100), 101,
                         DbWrite::Logged, &failed),
            DB_OK);
  EXPECT_EQ(inst_.Query("MANDANT1", "SELECT COUNT(*) FROM O1001AbrKreis"), "50\n");
}

std::vector<DbParams> g_testHeld;
void FlushTestHeld();
void DropTestHeld() { g_testHeld.clear(); }
DbHeldRows g_testRows = {"O1001AbrKreis", FlushTestHeld, DropTestHeld, false, "SQL_TestAnswered"};
void FlushTestHeld() {
  std::vector<DbParams> rows;
  rows.swap(g_testHeld);
  size_t failed = 0;
  ASSERT_EQ(dbInsertRows("SQL_TestRows", InsertCircleText, rows, 0, DbWrite::Logged, &failed),
            DB_OK);
}

// Rows held back are written before a statement that names their table
// (so that it sees them) and before a commit, and dropped by a rollback.
TEST_F(DbTest, HeldRowsGoBeforeAStatementNamingTheirTableAndBeforeCommits) {
  auto count = [](const char* op) {
    int32_t n = -1;
    EXPECT_EQ(dbSelectOne(op, [](const Dialect& d) {
      return "SELECT COUNT(*) FROM " + d.tbl("O1001AbrKreis");
    }, {}, {CLong(&n)}), DB_OK);
    return n;
  };
  int32_t one = 0;
  enum Fate { Kept, Written, Dropped };
  struct Case {
    const char* what;
    std::function<void()> step;
    Fate fate;  // of the held rows
  } cases[] = {
      {"a read of another table", [&] {
         ASSERT_EQ(dbSelectOne("SQL_TestOther", [](const Dialect& d) {
           return "SELECT COUNT(*) FROM " + d.tbl("Zta330Abr");
         }, {}, {CLong(&one)}), DB_OK);
       }, Kept},
      {"the name inside a longer word", [&] {
         std::string t;
         ASSERT_EQ(dbSelectOne("SQL_TestOther", [](const Dialect&) {
           return std::string("SELECT 'O1001AbrKreisX'");
         }, {}, {CText(&t, 20)}), DB_OK);
       }, Kept},
      {"the operation that answers for the rows", [&] { count("SQL_TestAnswered"); }, Kept},
      {"a read of the table", [&] { EXPECT_EQ(count("SQL_TestCount"), 3); }, Written},
      {"a commit", [] { ASSERT_EQ(dbCommit(), DB_OK); }, Written},
      {"a rollback", [] { dbEndHold(false); }, Dropped},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(inst_.Exec("MANDANT1", "DELETE FROM O1001AbrKreis WHERE AkrNum <> '01'"));
    g_testHeld = CircleRows(2);
    dbHoldRows(&g_testRows);
    c.step();
    EXPECT_EQ(g_testRows.held, c.fate == Kept);
    EXPECT_EQ(g_testHeld.size(), c.fate == Kept ? 2u : 0u);
    dbEndHold(false);  // whatever is still held goes
    EXPECT_EQ(inst_.Query("MANDANT1", "SELECT COUNT(*) FROM O1001AbrKreis"),
              c.fate == Written ? "3\n" : "1\n");
  }
}

#ifndef NDEBUG
TEST_F(DbTest, ATextTakenAsFixedThatChangesStopsADebugBuild) {
  // A lambda without captures is built once per connection; one that reads
  // state all the same would run a stale text, which debug builds refuse.
  static int variant = 0;
  auto read = [] {
    int32_t v = 0;
    return dbSelectOne("SQL_TestFixed", [](const Dialect&) {
      return std::string(variant == 0 ? "SELECT 1" : "SELECT 2");
    }, {}, {CLong(&v)});
  };
  ASSERT_EQ(read(), DB_OK);
  variant = 1;
  EXPECT_DEATH(read(), "SQL_TestFixed: statement text changed");
  variant = 0;
}
#endif

TEST_F(DbTest, WritesBecomeVisibleToOthersAtTheCommitAndAtTheProcessEnd) {
  // Other connections see nothing of an open group; dbCommit and the end
  // of the process (exit, as every way out of a run ends) commit it.
  auto countFromOutside = [this] { return CountFromOutside(); };
  ASSERT_EQ(InsertNamedCircle("02", "B"), DB_OK);
  EXPECT_EQ(countFromOutside(), "1");
  ASSERT_EQ(dbCommit(), DB_OK);
  EXPECT_EQ(countFromOutside(), "2");
  EXPECT_EXIT(
      {
        InsertNamedCircle("03", "C");
        exit(1);
      },
      ::testing::ExitedWithCode(1), "");
  EXPECT_EQ(countFromOutside(), "3");
}

TEST_F(DbTest, AConnectionHeldUntilRollbackCommitsNothing) {
  // What was written before the hold is not the hold's to keep: it goes.
  ASSERT_EQ(InsertNamedCircle("02", "B"), DB_OK);
  ASSERT_EQ(dbHoldUntilRollback(), DB_OK);
  EXPECT_TRUE(dbHolding());
  EXPECT_EQ(CountFromOutside(), "1");
  // Every way to commit commits nothing; the connection reads its own writes.
  ASSERT_EQ(InsertNamedCircle("03", "C"), DB_OK);
  EXPECT_EQ(dbCommit(), DB_OK);
  EXPECT_EQ(dbBeginHold(), DB_OK);
  int32_t circles = 0;
  ASSERT_EQ(dbSelectOne(
                "SQL_TestCount",
                [](const Dialect& d) { return "SELECT COUNT(*) FROM " + d.tbl("O1001AbrKreis"); },
                {}, {CLong(&circles)}),
            DB_OK);
  EXPECT_EQ(circles, 2);
  EXPECT_EQ(dbEndHold(true), DB_FAIL);
  EXPECT_EQ(CountFromOutside(), "1");
  // After a rollback the hold goes on for what follows.
  EXPECT_TRUE(dbHolding());
  ASSERT_EQ(InsertNamedCircle("04", "D"), DB_OK);
  EXPECT_EQ(dbRollback(), DB_OK);
  EXPECT_TRUE(dbHolding());
  EXPECT_EXIT(
      {
        InsertNamedCircle("05", "E");
        dbCommit();
        exit(1);
      },
      ::testing::ExitedWithCode(1), "");
  EXPECT_EQ(CountFromOutside(), "1");
  ASSERT_EQ(InsertNamedCircle("06", "F"), DB_OK);
  dbDisconnect();
  EXPECT_EQ(CountFromOutside(), "1");
  // A new connection commits again.
  ASSERT_EQ(dbConnect("", "", "lugtest", "MANDANT1"), DB_OK);
  EXPECT_FALSE(dbHolding());
  ASSERT_EQ(InsertNamedCircle("07", "G"), DB_OK);
  ASSERT_EQ(dbCommit(), DB_OK);
  EXPECT_EQ(CountFromOutside(), "2");
}

namespace {

// A slot apart from g_curTest, so that the plain and the paged read of the same rows do not share
// state.
DbCursor g_curPaged;

// The employment rows of circle 01, person by person, newest first: as one
// read, or as a read in pages of persons.
DbPagedRead PersonsRead() {
  // The statement is given in parts, from which the layer builds two kinds of statement: a key
  // read that finds the persons of a page and a page read that fetches their rows.
  DbPagedRead read;
  read.select = [](const Dialect& d) { return "SELECT BsvPnr, " + d.date102("BsvGvo"); };
  read.from = [](const Dialect& d) { return " FROM " + d.tbl("Zta310Bsv"); };
  read.where = [](const Dialect&) { return std::string("BsvAkr = ?"); };
  // Pages are cut by this key, so the rows of one person stay together. The order below applies
  // within a person, which gives the same sequence as ORDER BY BsvPnr, BsvGvo DESC.
  read.key = "BsvPnr";
  read.order = "BsvGvo DESC";
  return read;
}

std::vector<std::string> FetchAll(DbCursor* cur, const char* op, int* rc) {
  std::vector<std::string> rows;
  std::string pnr, gvo;
  // Ends at the first code other than DB_OK and hands it out through rc, so the caller can tell
  // the end from a failure. The cursor is not closed here.
  while ((*rc = dbCursorFetch(cur, op, {CText(&pnr, 8), CText(&gvo, 10)})) == DB_OK)
    rows.push_back(pnr + "|" + gvo);
  return rows;
}

}  // namespace

TEST_F(DbTest, PagedCursorDeliversTheRowsOfOneReadInPagesOfKeys) {
  // 150 persons with two rows each, some of them with a person number the
  // code page carries as one byte and the engine as two: three pages.
  ASSERT_TRUE(inst_.Exec(
      "MANDANT1",
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 150) "
      "INSERT INTO Zta310Bsv (BsvPnr, BsvAkr, BsvGvo) "
      "SELECT CASE WHEN i % 3 = 0 THEN '\xC3\x9C' || printf('%03d', i) ELSE printf('%04d', i) END, "
      "'01', g FROM n, (SELECT '2023-01-01' AS g UNION ALL SELECT '2024-02-01')"));
  // Person 0001 also gets a newer row in circle 02, which would come first if a read lost its
  // condition on BsvAkr.
  ASSERT_TRUE(inst_.Exec("MANDANT1", "INSERT INTO Zta310Bsv (BsvPnr, BsvAkr, BsvGvo) "
                                     "VALUES ('0001', '02', '2024-03-01')"));
  int rc = DB_OK;
  ASSERT_EQ(dbCursorOpen(&g_curTest, "SQL_Open_CurTest", [](const Dialect& d) {
              return "SELECT BsvPnr, " + d.date102("BsvGvo") + " FROM " + d.tbl("Zta310Bsv") +
                     " WHERE BsvAkr = ? ORDER BY BsvPnr, BsvGvo DESC";
            }, {PText("01")}), DB_OK);
  std::vector<std::string> whole = FetchAll(&g_curTest, "SQL_Fetch_CurTest", &rc);
  // 150 persons with two rows give 300. Every third number begins with Ü, which sorts behind the
  // digits, so 0001 comes first and Ü150 last, with the newer row of a person before the older.
  ASSERT_EQ(whole.size(), 300u);
  EXPECT_EQ(whole[0], "0001|2024.02.01");
  EXPECT_EQ(whole[299], "\xDC" "150|2023.01.01");

  // Taken after the plain read, so the difference covers the paged read and the insert alone.
  long before = dbStatementCount();
  ASSERT_EQ(dbCursorOpenPaged(&g_curPaged, "SQL_Open_CurTestPaged", PersonsRead(), {PText("01")}),
            DB_OK);
  std::vector<std::string> paged;
  std::string pnr, gvo;
  while ((rc = dbCursorFetch(&g_curPaged, "SQL_Fetch_CurTestPaged",
                             {CText(&pnr, 8), CText(&gvo, 10)})) == DB_OK) {
    paged.push_back(pnr + "|" + gvo);
    // Nothing is pending between fetches: other statements run.
    if (paged.size() == 70) {
      // Row 70 lies within the first page of 128 rows, so this insert runs while rows of that page
      // are still to be delivered.
      ASSERT_EQ(InsertNamedCircle("09", "x"), DB_OK);
    }
  }
  EXPECT_EQ(rc, DB_NO_ROW);
  // Equal sequences show that no row is lost or doubled where pages meet. 100 persons have plain
  // numbers, so the border after person 128 falls among those with Ü and tests the conversion of
  // the key as well.
  EXPECT_EQ(paged, whole);
  // 150 persons in pages of 64: three key reads and three page reads, and
  // the insert.
  EXPECT_EQ(dbStatementCount() - before, 7);
  dbCursorClose(&g_curPaged);

  // A page that cannot be read is a failed fetch; the slot is emptied. The
  // read's statements run under the open's name: the open runs two, the
  // third is the key read at the end of the first page.
  setenv("LUG_DB_FAIL", "SQL_Open_CurTestPaged:3", 1);
  ASSERT_EQ(dbCursorOpenPaged(&g_curPaged, "SQL_Open_CurTestPaged", PersonsRead(), {PText("01")}),
            DB_OK);
  // The fetches deliver the rows already read and fail where the second page would begin.
  paged = FetchAll(&g_curPaged, "SQL_Fetch_CurTestPaged", &rc);
  unsetenv("LUG_DB_FAIL");
  EXPECT_EQ(rc, DB_FAIL);
  EXPECT_EQ(paged.size(), 128u);  // the first page: 64 persons
  EXPECT_EQ(g_curPaged.handle, nullptr);
  // An emptied slot goes on failing and does not report DB_NO_ROW, so a broken read cannot pass
  // for a finished one.
  EXPECT_EQ(dbCursorFetch(&g_curPaged, "SQL_Fetch_CurTestPaged", {CText(&pnr, 8)}), DB_FAIL);
}

// A caller that reads rows of its own for the keys of a page learns the
// page's keys and that a new page began from the cursor.
TEST_F(DbTest, PagedCursorTellsTheKeysOfThePageItServes) {
  ASSERT_TRUE(inst_.Exec(
      "MANDANT1",
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 70) "
      "INSERT INTO Zta310Bsv (BsvPnr, BsvAkr, BsvGvo) "
      "SELECT CASE WHEN i = 2 THEN '\xC3\x9C' || '002' ELSE printf('%04d', i) END, '01', "
      "'2024-01-01' FROM n"));
  long page = 0;
  std::vector<std::string> keys;
  EXPECT_EQ(dbCursorPageKeys(&g_curPaged, &page, &keys), DB_FAIL);  // empty slot
  ASSERT_EQ(
      dbCursorOpen(&g_curTest, "SQL_Open_CurTest",
                   [](const Dialect& d) { return "SELECT BsvPnr FROM " + d.tbl("Zta310Bsv"); }, {}),
      DB_OK);
  EXPECT_EQ(dbCursorPageKeys(&g_curTest, &page, &keys), DB_FAIL);  // not read in pages
  dbCursorClose(&g_curTest);

  ASSERT_EQ(dbCursorOpenPaged(&g_curPaged, "SQL_Open_CurTestPaged", PersonsRead(), {PText("01")}),
            DB_OK);
  std::vector<std::string> served;
  std::vector<long> pages;
  std::vector<std::vector<std::string>> pageKeys;
  std::string pnr, gvo;
  while (dbCursorFetch(&g_curPaged, "SQL_Fetch_CurTestPaged", {CText(&pnr, 8), CText(&gvo, 10)}) ==
         DB_OK) {
    served.push_back(pnr);
    ASSERT_EQ(dbCursorPageKeys(&g_curPaged, &page, &keys), DB_OK);
    if (pages.empty() || pages.back() != page) {
      pages.push_back(page);
      pageKeys.push_back(keys);
    }
    // The person served is one of the page's keys.
    EXPECT_NE(std::find(keys.begin(), keys.end(), pnr), keys.end()) << pnr;
  }
  dbCursorClose(&g_curPaged);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_NE(pages[0], pages[1]);
  ASSERT_EQ(pageKeys[0].size(), 64u);
  ASSERT_EQ(pageKeys[1].size(), 6u);
  // Key order, texts in the program's code page.
  EXPECT_EQ(pageKeys[0].front(), "0001");
  EXPECT_EQ(pageKeys[0].back(), "0065");
  EXPECT_EQ(pageKeys[1].back(), std::string("\xDC") + "002");
  std::vector<std::string> all = pageKeys[0];
  all.insert(all.end(), pageKeys[1].begin(), pageKeys[1].end());
  EXPECT_EQ(all, served);

  // Another cursor's pages have numbers of their own.
  ASSERT_EQ(dbCursorOpenPaged(&g_curPaged, "SQL_Open_CurTestPaged", PersonsRead(), {PText("01")}),
            DB_OK);
  ASSERT_EQ(dbCursorPageKeys(&g_curPaged, &page, &keys), DB_OK);
  EXPECT_NE(page, pages[0]);
  EXPECT_NE(page, pages[1]);
  dbCursorClose(&g_curPaged);
}

namespace {

// A value is delivered whole or not at all: a text longer than its field
// (unless only blank padding follows) and an integer beyond its 16 or 32
// bits fail the read with a line naming table, column and person.
TEST_F(DbTest, AFieldWidthCountsTheCharactersOfTheCodePage) {
  // "Küche" is five characters (six bytes as the embedded engine stores
  // it) and fits a field of five; "Küchen" does not, in a cached read too.
  ASSERT_TRUE(inst_.Exec("MANDANT1",
                         "INSERT INTO Zta331Zkb (ZkbPnr, ZkbZtr, ZkbDtm, ZkbKst, ZkbZkt) VALUES "
                         "('P1', 3, '2024-05-01', 'K\xC3\xBC" "che', 'Z'), "
                         "('P2', 3, '2024-05-02', 'K\xC3\xBC" "chen', 'Z')"));
  std::string pnr;
  auto read = [&pnr](const char* day, std::string* kst) {
    return dbSelectOneCached(
        "SQL_TestRead",
        [](const Dialect& d) {
          return "SELECT ZkbPnr, ZkbKst FROM " + d.tbl("Zta331Zkb") + " WHERE ZkbDtm = ?";
        },
        {PText(day)}, {CText(&pnr, 8), CText(kst, 5)});
  };
  std::string kst;
  EXPECT_EQ(read("2024-05-01", &kst), DB_OK);
  EXPECT_EQ(kst, "K\xFC" "che");
  size_t before = LogLineCount();
  // The same read twice: each round fails, leaves kst as it was and adds one log line, so a
  // refusal is repeated in full and not answered with a stored value.
  for (int i = 0; i < 2; i++) {
    kst = "-";
    EXPECT_EQ(read("2024-05-02", &kst), DB_FAIL);
    EXPECT_EQ(kst, "-");
  }
  std::vector<std::string> lines = inst_.LogLines();
  ASSERT_EQ(lines.size(), before + 2);
  // The log line carries the value in UTF-8, although the program holds its texts in Windows-1252.
  EXPECT_EQ(lines.back(),
            "Wert zu lang (SQLSTATE 01004): Tabelle Zta331Zkb, Spalte ZkbKst, Pnr: P2, "
            "max. 5 Zeichen: K\xC3\xBC" "chen");
}

TEST_F(DbTest, ValuesThatDoNotFitAreRefusedNamingTableColumnAndPerson) {
  // The rows lie on both sides of the limits: nine characters for a field of eight, 2147483648 one
  // above the 32-bit maximum, 32768 one above the 16-bit maximum. P3 also holds the smallest
  // 32-bit number, which fits, so its log line names ZkbStg. P4 has the largest numbers that fit
  // and a text whose excess is blanks.
  ASSERT_TRUE(inst_.Exec("MANDANT1",
                         "INSERT INTO Zta331Zkb (ZkbPnr, ZkbZtr, ZkbDtm, ZkbKst, ZkbZkt, ZkbStd, ZkbStg) "
                         "VALUES ('123456789', 3, '2024-05-01', 'K1', 'Z', 1, 1), "
                         "('P2', 3, '2024-05-02', 'K1', 'Z', 2147483648, 1), "
                         "('P3', 3, '2024-05-03', 'K1', 'Z', -2147483648, 32768), "
                         "('P4', 3, '2024-05-04', 'K1       ', 'Z', 2147483647, 32767)"));
  // state and line are null for the case that has to succeed, and kst is compared in that case
  // alone.
  struct Case { const char* day; const char* state; const char* line; std::string kst; } cases[] = {
      {"2024-05-01", "01004",
       "Wert zu lang (SQLSTATE 01004): Tabelle Zta331Zkb, Spalte ZkbPnr, Pnr: 123456789, "
       "max. 8 Zeichen: 123456789", ""},
      {"2024-05-02", "22003",
       "Zahl ausserhalb des Wertebereichs (SQLSTATE 22003): Tabelle Zta331Zkb, Spalte ZkbStd, "
       "Pnr: P2, Wert: 2147483648", ""},
      {"2024-05-03", "22003",
       "Zahl ausserhalb des Wertebereichs (SQLSTATE 22003): Tabelle Zta331Zkb, Spalte ZkbStg, "
       "Pnr: P3, Wert: 32768", ""},
      {"2024-05-04", nullptr, nullptr, "K1   "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.day);
    size_t before = LogLineCount();
    std::string pnr = "-", kst = "-";
    int32_t std = -7;
    int16_t stg = -7;
    int rc = dbSelectOne(
        "SQL_TestRead",
        [](const Dialect& d) {
          return "SELECT ZkbPnr, ZkbKst, ZkbStd, ZkbStg FROM " + d.tbl("Zta331Zkb") +
                 " WHERE ZkbDtm = ?";
        },
        {PText(c.day)}, {CText(&pnr, 8), CText(&kst, 5), CLong(&std), CShort(&stg)});
    std::vector<std::string> lines = inst_.LogLines();
    if (c.line == nullptr) {
      EXPECT_EQ(rc, DB_OK);
      // Of the nine stored characters the first five are delivered, since the rest are blanks.
      EXPECT_EQ(kst, c.kst);
      EXPECT_EQ(std, 2147483647);
      EXPECT_EQ(stg, 32767);
      EXPECT_EQ(lines.size(), before);
      continue;
    }
    EXPECT_EQ(rc, DB_FAIL);
    EXPECT_STREQ(g_diag.sqlstate, c.state);
    // For P2 and P3 the person number fits and stands in an earlier column than the misfit, yet it
    // is held back too.
    EXPECT_EQ(pnr, "-");  // nothing delivered
    ASSERT_EQ(lines.size(), before + 1);
    EXPECT_EQ(lines.back(), c.line);
  }
  // In a cursor the misfit ends the cursor like a failed fetch.
  DbCursor cur;
  ASSERT_EQ(dbCursorOpen(&cur, "SQL_TestCursor",
                         [](const Dialect& d) {
                           return "SELECT ZkbStd FROM " + d.tbl("Zta331Zkb") + " ORDER BY ZkbDtm";
                         },
                         {}),
            DB_OK);
  int32_t std = 0;
  // The first row holds 1. The second is the 2147483648 of P2 and ends the cursor, so the row of
  // P3 is not reached although its ZkbStd would fit.
  EXPECT_EQ(dbCursorFetch(&cur, "SQL_TestFetch", {CLong(&std)}), DB_OK);
  EXPECT_EQ(dbCursorFetch(&cur, "SQL_TestFetch", {CLong(&std)}), DB_FAIL);
  EXPECT_EQ(cur.handle, nullptr);
  EXPECT_EQ(dbCursorFetch(&cur, "SQL_TestFetch", {CLong(&std)}), DB_FAIL);
}

TEST_F(DbTest, FaultSwitchFailsTheNamedFetch) {
  ASSERT_TRUE(inst_.Exec("MANDANT1",
                         "INSERT INTO Zta171Lu1 (Lu1Num, Lu1Stz, Lu1Ztk, Lu1Lna, Lu1Gvo, Lu1Flg) VALUES "
                         "('L1','S1','Z1','W1','2020-01-01',1), ('L1','S1','Z2','W1','2020-01-01',2)"));
  // The third part is the native code that the refused fetch leaves in g_diag.
  setenv("LUG_DB_FAIL", "SQL_Fetch_CurLu1Flg:2:4711", 1);
  ASSERT_EQ(SQL_Open_CurLu1Flg("L1"), DB_OK);
  int32_t flg = 0;
  EXPECT_EQ(SQL_Fetch_CurLu1Flg(&flg), DB_OK);
  EXPECT_EQ(SQL_Fetch_CurLu1Flg(&flg), DB_FAIL);
  EXPECT_EQ(g_diag.native, 4711);
  EXPECT_EQ(flg, 1);
  // The cursor is gone, as after any failed fetch.
  EXPECT_EQ(SQL_Fetch_CurLu1Flg(&flg), DB_FAIL);
  unsetenv("LUG_DB_FAIL");
  // The failed fetch has already ended the cursor; closing it once more does no harm.
  SQL_Close_CurLu1Flg();
}

int g_keepAliveCalls = 0;
// Runs as part of a statement of the program. At an interval of 0 its own read would call it again
// without end if the layer did not prevent that.
void CountingKeepAlive() {
  g_keepAliveCalls++;
  int32_t rrm = 0;
  SQL_GetAkrRrm("01", &rrm);  // a statement of its own does not call it again
}

TEST_F(DbTest, KeepAliveRunsOnceItsIntervalHasPassed) {
  g_keepAliveCalls = 0;
  int32_t rrm = 0;
  // An interval of 3600 has not run out by the next read, so nothing is called. With 0 it has run
  // out at once, and the two reads that follow give two calls.
  dbSetKeepAlive(CountingKeepAlive, 3600);
  EXPECT_EQ(SQL_GetAkrRrm("01", &rrm), DB_OK);
  EXPECT_EQ(g_keepAliveCalls, 0);
  dbSetKeepAlive(CountingKeepAlive, 0);
  EXPECT_EQ(SQL_GetAkrRrm("01", &rrm), DB_OK);
  EXPECT_EQ(SQL_GetAkrRrm("01", &rrm), DB_OK);
  EXPECT_EQ(g_keepAliveCalls, 2);
  // Takes the callback out again; it would otherwise stay registered for the tests that follow.
  dbSetKeepAlive(nullptr, 0);
  EXPECT_EQ(SQL_GetAkrRrm("01", &rrm), DB_OK);
  EXPECT_EQ(g_keepAliveCalls, 2);
}

// Whatever step of the connect fails (no data source, a schema file that
// is missing), the handles it allocated are given back.
TEST_F(DbTest, AFailedConnectFreesWhatItAllocated) {
  // The cases fail for different reasons: an unknown data source, a schema without a file, and a
  // name that begins with a digit and so is no plain identifier.
  const struct { const char* dsn; const char* schema; } cases[] = {
      {"nosuchdsn", "MANDANT1"}, {"lugtest", "NOSUCHSCHEMA"}, {"lugtest", "1BAD"}};
  for (const auto& c : cases) {
    // Connects anew for each case, so that dbConnected goes from true to false: a failed connect
    // also gives up the connection that was open before.
    ASSERT_EQ(dbConnect("", "", "lugtest", "MANDANT1"), DB_OK);
    EXPECT_TRUE(dbConnected());
    EXPECT_EQ(dbConnect("", "", c.dsn, c.schema), DB_FAIL) << c.dsn << " " << c.schema;
    EXPECT_FALSE(dbConnected()) << c.dsn << " " << c.schema;
  }
}

}  // namespace
