// Reads of the billing configuration tables.
#include "db/config_tables.h"

#include <gtest/gtest.h>

#include "db/db.h"
#include "support/test_install.h"

namespace {

// Runs the readers against the rows seeded in SetUp, so the expected values in the tests can be
// traced to that seed.
class ConfigTablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(inst_.Create());
    ASSERT_EQ(dbConnect("", "", "lugtest", "MANDANT1"), DB_OK);
    // The tests depend on details of these rows: period 238 has status 8, the three Zta171Lu1
    // lines differ in start date and attributes, and LugFir is padded to ten characters.
    ASSERT_TRUE(inst_.Exec("MANDANT1", R"(
      INSERT INTO O1001AbrKreis (AkrNum, AkrLug, AkrRrm) VALUES ('01', 'L1', 2), ('02', 'NONE', 0);
      INSERT INTO Zta171Lug (LugLug, LugLgp, LugAnz, LugDtm, LugMon, LugUnt, LugFir, LugAkr, LugPnr, LugSta)
        VALUES ('L1', 'DATEV', 1, 2, -1, 0, '4711      ', '12', 1, 0);
      INSERT INTO Zta330Abr (AbrAkr, AbrNum, AbrVon, AbrBis, AbrSts) VALUES
        ('01', 236, '2024-01-01', '2024-01-31', 0),
        ('01', 237, '2024-02-01', '2024-02-29', 0),
        ('01', 238, '2024-03-01', '2024-03-31', 8),
        ('01', 239, '2024-04-01', '2024-04-30', 0),
        ('01', 240, '2024-05-01', '2024-05-31', 0);
      INSERT INTO Zta171Lu1 (Lu1Num, Lu1Stz, Lu1Ztk, Lu1Lna, Lu1Gvo, Lu1Kst, Lu1Ktr, Lu1Mog) VALUES
        ('L1', 'S1', 'Z1', 'W1', '2020-01-01', 1, 1, 1.5),
        ('L1', 'S1', 'Z1', 'W1', '2024-04-01', 0, 1, 2.5),
        ('L1', 'S1', 'Z1', 'W1', '2024-06-01', 1, 0, 3.5);
    )"));
    // MNDSCH is stored in mixed case, so a lookup with MANDANT1 finds the row just when the case
    // is levelled.
    ASSERT_TRUE(inst_.Exec("ZTAZENTRAL", "INSERT INTO ZTA112MND (MNDSCH, MNDSTO) VALUES ('Mandant1', '02111')"));
  }
  TestInstall inst_;
};

TEST_F(ConfigTablesTest, InterfaceHeaderOfTheCircle) {
  LugHeader h;
  ASSERT_EQ(SQL_GetLug("01", &h), DB_OK);
  EXPECT_EQ(h.lug, "L1");
  EXPECT_EQ(h.lgp, "DATEV");
  EXPECT_EQ(h.dtm, 2);
  EXPECT_EQ(h.mon, -1);
  EXPECT_EQ(h.fir, "4711      ");
  EXPECT_EQ(h.pnr, 1);
  LugHeader none;
  // Circle 02 names the interface NONE, which has no row in Zta171Lug.
  EXPECT_EQ(SQL_GetLug("02", &none), DB_NO_ROW);
  std::string lug, fir;
  ASSERT_EQ(SQL_GetLugFir("01", &lug, &fir), DB_OK);
  // SQL_GetLug returns the padded text as stored, while SQL_GetLugFir drops the trailing blanks.
  EXPECT_EQ(fir, "4711");
}

TEST_F(ConfigTablesTest, LocationNumberMatchesSchemaInUpperCase) {
  std::string sto;
  ASSERT_EQ(SQL_GetStandortnummer("MANDANT1", &sto), DB_OK);
  EXPECT_EQ(sto, "02111");
}

TEST_F(ConfigTablesTest, PeriodDatesAsStyle102Texts) {
  std::string von, bis;
  ASSERT_EQ(SQL_GetAbrDates("01", 240, &von, &bis), DB_OK);
  EXPECT_EQ(von, "2024.05.01");
  EXPECT_EQ(bis, "2024.05.31");
  EXPECT_EQ(SQL_GetAbrDates("01", 999, &von, &bis), DB_NO_ROW);
  // A read without a row leaves the texts of the previous call in place, so a caller has to check
  // the code before using them.
  EXPECT_EQ(von, "2024.05.01");
}

TEST_F(ConfigTablesTest, EarlierPeriodsNewestFirstWithoutStatus8) {
  // The retro walk reads the same periods on a slot of its own.
  struct Cursor {
    const char* name;
    int (*open)(const std::string&, int32_t);
    int (*fetch)(std::string*, int32_t*);
    int (*close)();
  } cursors[] = {
      {"CurPrevAbr", SQL_Open_CurPrevAbr, SQL_Fetch_CurPrevAbr, SQL_Close_CurPrevAbr},
      {"CurRRAbr", SQL_Open_CurRRAbr, SQL_Fetch_CurRRAbr, SQL_Close_CurRRAbr},
  };
  // From 240 the walk gives 239, passes over 238 for its status 8 and goes on to 237 and 236; from
  // 236 nothing earlier is left.
  struct Case { int32_t abr; std::vector<int32_t> earlier; } cases[] = {
      {240, {239, 237, 236}},
      {236, {}},
  };
  for (const Cursor& cur : cursors) {
    for (const Case& c : cases) {
      ASSERT_EQ(cur.open("01", c.abr), DB_OK) << cur.name << " " << c.abr;
      std::string akr;
      int32_t abr = 0;
      std::vector<int32_t> got;
      int rc;
      // rc keeps the code that ended the loop, so the check below can tell the end of the rows
      // from a failed fetch.
      while ((rc = cur.fetch(&akr, &abr)) == DB_OK) {
        got.push_back(abr);
        EXPECT_EQ(akr, "01") << cur.name;
      }
      EXPECT_EQ(rc, DB_NO_ROW) << cur.name << " " << c.abr;
      EXPECT_EQ(cur.close(), DB_OK) << cur.name;
      EXPECT_EQ(got, c.earlier) << cur.name << " " << c.abr;
    }
  }
}

TEST_F(ConfigTablesTest, MappingAttributesOfTheNewestValidLine) {
  Lu1Attr a;
  ASSERT_EQ(SQL_Open_CurLu1Attr("L1", "S1", "Z1", "W1", "2024.05.01"), DB_OK);
  // On 2024.05.01 the line from 2024-06-01 is not yet valid, and of the other two the one from
  // 2024-04-01 is newer, so the first fetch gives kst 0 and mog 2.5.
  ASSERT_EQ(SQL_Fetch_CurLu1Attr(&a), DB_OK);
  SQL_Close_CurLu1Attr();
  EXPECT_EQ(a.kst, 0);
  EXPECT_DOUBLE_EQ(a.mog, 2.5);
  Lu1Attr b;
  ASSERT_EQ(SQL_Open_CurLu1Attr("L1", "S1", "Z1", "W9", "2024.05.01"), DB_OK);
  EXPECT_EQ(SQL_Fetch_CurLu1Attr(&b), DB_NO_ROW);
  SQL_Close_CurLu1Attr();
}

}  // namespace
