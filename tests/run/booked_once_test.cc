// Every booked value reaches payroll exactly once. The built program runs
// the final billing, interim billings and a retro month over the same
// bookings; what was transferred per person, account and cost centre
// (first transfer and corrections together) must equal what is booked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_install.h"

namespace {

// Circle 01 on a DATEV interface with one retro month, March to May 2024
// as billings 238 to 240, and one line per way of computing a value:
// TGW one row per booked day, CHK check days, MON the monthly value, URL
// absence days as runs (tenths), KRK a daily account in minutes.
const char* const kClient = R"(
  INSERT INTO O1001AbrKreis (AkrNum, AkrLug, AkrRrm, AkrSsl) VALUES ('01', 'DV1', 1, 0);
  INSERT INTO Zta171Lug (LugLug, LugLgp, LugFir, LugAkr) VALUES ('DV1', 'DATEV', '4711', '12');
  INSERT INTO Zta330Abr (AbrAkr, AbrNum, AbrVon, AbrBis) VALUES
    ('01', 238, '2024-03-01', '2024-03-31'), ('01', 239, '2024-04-01', '2024-04-30'),
    ('01', 240, '2024-05-01', '2024-05-31');
  INSERT INTO Zta170Lg1 (Lg1Num, Lg1Stz) VALUES ('DATEV', 'LA');
  INSERT INTO Zta171Lu1 (Lu1Num, Lu1Stz, Lu1Ztk, Lu1Lna, Lu1Gvo, Lu1Sts, Lu1Rre, Lu1Tgw, Lu1Tge,
                         Lu1Ztr) VALUES
    ('DV1', 'LA', 'TGW', '1100', '2020-01-01', 1, 1, 1, 0, 0),
    ('DV1', 'LA', 'CHK', '1200', '2020-01-01', 1, 1, 0, 1, 0),
    ('DV1', 'LA', 'MON', '1300', '2020-01-01', 1, 1, 0, 0, 0),
    ('DV1', 'LA', 'URL', '2000', '2020-01-01', 3, 1, 0, 1, 1),
    ('DV1', 'LA', 'KRK', '2100', '2020-01-01', 3, 1, 0, 0, 1);
)";

const char* const kOneEmployment =
    "INSERT INTO Zta310Bsv (BsvPnr, BsvAkr, BsvGvo) VALUES ('1001', '01', '2020-01-01');";

// A value of person 1001: ztr 1 a day value, 3 a monthly value.
std::string Booking(int ztr, const std::string& zkt, const std::string& day,
                    const std::string& kst, int minutes) {
  return "INSERT INTO Zta331Zkb (ZkbPnr, ZkbZtr, ZkbDtm, ZkbKst, ZkbZkt, ZkbStd) VALUES ('1001', " +
         std::to_string(ztr) + ", '" + day + "', '" + kst + "', '" + zkt + "', " +
         std::to_string(minutes) + ");";
}
std::string Day(const std::string& zkt, const std::string& day, const std::string& kst,
                int minutes = 480) {
  return Booking(1, zkt, "2024-04-" + day, kst, minutes);
}
std::string Month(const std::string& zkt, const std::string& kst, int minutes,
                  const std::string& day = "01") {
  return Booking(3, zkt, "2024-04-" + day, kst, minutes);
}
// Day records, which make booked days count as check days.
std::string DayRecords(const std::vector<std::string>& days) {
  std::string sql;
  for (const std::string& d : days)
    sql += "INSERT INTO Zta327Tag (TagPnr, TagTag) VALUES ('1001', '2024-04-" + d + "');";
  return sql;
}

// Bookings of April, a change of them after the first run, and what April
// books after the change: Zkt|Kst|minutes|tenths per account and cost
// centre. April 15th is a Monday.
struct Fixture {
  const char* name;
  std::string bookings;
  std::string change;
  std::string booked;
};

// One cost centre, one monthly value per account, one employment row.
Fixture Ordinary() {
  return {"ordinary case",
          Month("TGW", "K1", 150) + Day("TGW", "10", "K1", 60) + Day("TGW", "11", "K1", 90) +
              Month("CHK", "K1", 960) + Day("CHK", "03", "K1") + Day("CHK", "04", "K1") +
              DayRecords({"03", "04"}) + Month("MON", "K1", 120) + Month("URL", "K1", 1440) +
              Day("URL", "15", "K1") + Day("URL", "16", "K1") + Day("URL", "17", "K1") +
              Month("KRK", "K1", 960) + Day("KRK", "22", "K1") + Day("KRK", "23", "K1"),
          "UPDATE Zta331Zkb SET ZkbStd = 150 WHERE ZkbZkt = 'MON';"
          "UPDATE Zta331Zkb SET ZkbStd = 1920 WHERE ZkbZkt = 'URL' AND ZkbZtr = 3;" +
              Day("URL", "18", "K1"),
          "CHK|K1|0|20\nKRK|K1|960|0\nMON|K1|150|0\nTGW|K1|150|0\nURL|K1|0|40\n"};
}

std::vector<Fixture> Fixtures() {
  return {
      Ordinary(),
      {"rows per day of an account with two monthly values",
       Month("TGW", "KSTA", 100) + Month("TGW", "KSTB", 50) + Day("TGW", "10", "KSTA", 60) +
           Day("TGW", "11", "KSTB", 90),
       "", "TGW|KSTA|60|0\nTGW|KSTB|90|0\n"},
      {"an absence that changes cost centre on its third day",
       Month("URL", "KSTA", 960) + Month("URL", "KSTB", 480) + Day("URL", "15", "KSTA") +
           Day("URL", "16", "KSTA") + Day("URL", "17", "KSTB"),
       "", "URL|KSTA|0|20\nURL|KSTB|0|10\n"},
      {"check days of two monthly values of one cost centre",
       Month("CHK", "KSTA", 700) + Month("CHK", "KSTA", 740, "30") + Day("CHK", "03", "KSTA") +
           Day("CHK", "04", "KSTA") + Day("CHK", "05", "KSTA") + DayRecords({"03", "04", "05"}),
       "", "CHK|KSTA|0|30\n"},
      {"days deleted after the billing, booked on the period end",
       "UPDATE Zta171Lug SET LugDtm = 2;" + Month("TGW", "KSTA", 960) + Day("TGW", "10", "KSTA") +
           Day("TGW", "11", "KSTA") + Month("URL", "KSTA", 1440) + Day("URL", "15", "KSTA") +
           Day("URL", "16", "KSTA") + Day("URL", "17", "KSTA"),
       "DELETE FROM Zta331Zkb WHERE ZkbZtr = 1 AND ZkbDtm IN ('2024-04-11', '2024-04-17');"
       "UPDATE Zta331Zkb SET ZkbStd = ZkbStd - 480 WHERE ZkbZtr = 3;",
       "TGW|KSTA|480|0\nURL|KSTA|0|20\n"},
      {"daily accounts booked where no monthly value is",
       Month("URL", "KSTA", 960) + Day("URL", "15", "KSTB") + Day("URL", "16", "KSTB") +
           Day("KRK", "22", "KSTA") + Day("KRK", "23", "KSTA"),
       "", "KRK|KSTA|960|0\nURL|KSTB|0|20\n"},
  };
}

enum class Mode { Final, Interim, Retro };
const struct {
  Mode mode;
  const char* name;
} kModes[] = {{Mode::Final, "final billing"},
              {Mode::Interim, "interim billings, then the final one"},
              {Mode::Retro, "final billing, then April recomputed in May"}};

class BookedOnceTest : public ::testing::Test {
 protected:
  // A fresh installation with the fixture's bookings.
  void Install(const Fixture& f, const std::string& employment = kOneEmployment) {
    ASSERT_TRUE(inst_.Create());
    ASSERT_TRUE(inst_.Exec("MANDANT1", kClient));
    ASSERT_TRUE(inst_.Exec("MANDANT1", employment + f.bookings));
    ASSERT_TRUE(inst_.FillCalendar("2024-02-01", "2024-06-30"));
  }
  void Run(const std::string& abr, const std::string& interim) {
    ProgramResult r = inst_.Run({"lugtest", "MANDANT1", "01", abr, interim});
    EXPECT_EQ(r.exitCode, 1) << abr << " " << interim;
  }
  void Change(const Fixture& f) {
    if (!f.change.empty()) {
      ASSERT_TRUE(inst_.Exec("MANDANT1", f.change));
    }
  }
  // The mode's runs; the bookings change after the first one.
  void RunMode(Mode mode, const Fixture& f) {
    switch (mode) {
      case Mode::Final:
        Change(f);
        Run("239", "0");
        break;
      case Mode::Interim:
        Run("239", "1");
        Change(f);
        Run("239", "1");
        Run("239", "0");
        break;
      case Mode::Retro:
        Run("239", "0");
        Change(f);
        Run("240", "0");
        break;
    }
  }
  // What was transferred for April, by account and cost centre.
  std::string TransferredForApril() {
    return inst_.Query("MANDANT1",
                       "SELECT Zk1Zkt, Zk1Kst, SUM(Zk1Std), SUM(Zk1Tge) FROM Zta331Zk1 "
                       "WHERE Zk1Pnr = '1001' AND Zk1Von BETWEEN '2024-04-01' AND '2024-04-30' "
                       "GROUP BY Zk1Zkt, Zk1Kst HAVING SUM(Zk1Std) <> 0 OR SUM(Zk1Tge) <> 0 "
                       "ORDER BY Zk1Zkt, Zk1Kst");
  }
  TestInstall inst_;
};

TEST_F(BookedOnceTest, TransferredEqualsBookedInEveryKindOfRun) {
  for (const Fixture& f : Fixtures()) {
    for (const auto& m : kModes) {
      SCOPED_TRACE(std::string(f.name) + ", " + m.name);
      Install(f);
      RunMode(m.mode, f);
      EXPECT_EQ(TransferredForApril(), f.booked);
      EXPECT_EQ(inst_.Query("MANDANT1", "SELECT COUNT(*) FROM Zta331Zk3"), "0\n");
      // No day statistic of April changed: no summary row corrects it.
      EXPECT_EQ(inst_.Query("MANDANT1", "SELECT COUNT(*) FROM Zta331Zk2 WHERE Zk2Rre = 2 AND "
                                        "Zk2Bdt = '2024-04-01'"),
                "0\n");
    }
  }
}

// The ordinary case keeps its records row for row: first transfers and
// corrections with their run numbers, periods and markers.
TEST_F(BookedOnceTest, OrdinaryCaseKeepsItsRecords) {
  const char* const expected[] = {
      // final billing
      "0|239|CHK|2024-04-01|K1|0|20|2024-04-01|2024-04-30|1\n"
      "0|239|KRK|2024-04-22|K1|960|0|2024-04-22|2024-04-23|1\n"
      "0|239|MON|2024-04-01|K1|150|0|2024-04-01|2024-04-30|1\n"
      "0|239|TGW|2024-04-10|K1|60|0|2024-04-01|2024-04-30|1\n"
      "0|239|TGW|2024-04-11|K1|90|0|2024-04-01|2024-04-30|1\n"
      "0|239|URL|2024-04-15|K1|0|40|2024-04-15|2024-04-18|1\n",
      // interim billings, then the final one: period lines from the
      // interim runs, their change in run 2
      "0|239|CHK|2024-04-01|K1|0|20|2024-04-01|2024-04-30|1\n"
      "0|239|MON|2024-04-01|K1|150|0|2024-04-01|2024-04-30|1\n"
      "0|239|TGW|2024-04-10|K1|60|0|2024-04-01|2024-04-30|1\n"
      "0|239|TGW|2024-04-11|K1|90|0|2024-04-01|2024-04-30|1\n"
      "1|239|KRK|2024-04-22|K1|960|0|2024-04-22|2024-04-23|1\n"
      "1|239|URL|2024-04-15|K1|0|30|2024-04-15|2024-04-17|1\n"
      "2|239|URL|2024-04-15|K1|0|-30|2024-04-15|2024-04-17|2\n"
      "2|239|URL|2024-04-15|K1|0|40|2024-04-15|2024-04-18|2\n",
      // final billing, then April recomputed in May: corrections in 240
      "0|239|CHK|2024-04-01|K1|0|20|2024-04-01|2024-04-30|1\n"
      "0|239|KRK|2024-04-22|K1|960|0|2024-04-22|2024-04-23|1\n"
      "0|239|MON|2024-04-01|K1|120|0|2024-04-01|2024-04-30|1\n"
      "0|239|TGW|2024-04-10|K1|60|0|2024-04-01|2024-04-30|1\n"
      "0|239|TGW|2024-04-11|K1|90|0|2024-04-01|2024-04-30|1\n"
      "0|239|URL|2024-04-15|K1|0|30|2024-04-15|2024-04-17|1\n"
      "0|240|MON|2024-04-01|K1|30|0|2024-04-01|2024-04-30|2\n"
      "0|240|URL|2024-04-15|K1|0|-30|2024-04-15|2024-04-17|2\n"
      "0|240|URL|2024-04-15|K1|0|40|2024-04-15|2024-04-18|2\n",
  };
  for (size_t i = 0; i < sizeof kModes / sizeof kModes[0]; i++) {
    SCOPED_TRACE(kModes[i].name);
    Install(Ordinary());
    RunMode(kModes[i].mode, Ordinary());
    EXPECT_EQ(inst_.Query("MANDANT1",
                          "SELECT Zk1Lfn, Zk1Abr, Zk1Zkt, Zk1Bdt, Zk1Kst, Zk1Std, Zk1Tge, Zk1Von, "
                          "Zk1Bis, Zk1Rre FROM Zta331Zk1 ORDER BY Zk1Abr, Zk1Lfn, Zk1Zkt, Zk1Bdt, "
                          "Zk1Bis, Zk1Rre"),
              expected[i]);
  }
}

// A person whose employment row changes in the middle of March: the retro
// summary of March compares the person's values with what the billing of
// March stored for the person, so nothing rebooked gives no summary row,
// and a real change gives one row with the values the billing would store.
TEST_F(BookedOnceTest, RetroSummaryOfAPersonWithTwoEmploymentRows) {
  Fixture none = {"", "", "", ""};
  Install(none,
          "INSERT INTO Zta310Bsv (BsvPnr, BsvAkr, BsvGvo, BsvGbi) VALUES "
          "('1001', '01', '2020-01-01', '2024-03-15'), ('1001', '01', '2024-03-16', NULL);"
          "INSERT INTO Zta320Tgb (TgbPnr, TgbZtr, TgbDtm, TgbSol) VALUES "
          "('1001', 1, '2024-03-04', 480), ('1001', 1, '2024-03-20', 480);");
  const std::string summary =
      "SELECT Zk2Abr, Zk2Bdt, Zk2Stt, Zk2Svt, Zk2Slt, Zk2Sln, Zk2Rre FROM Zta331Zk2 WHERE ";
  Run("238", "0");
  EXPECT_EQ(inst_.Query("MANDANT1", summary + "Zk2Abr = 238"),
            "238|2024-03-01|30.0|30.0|2.0|16.0|0\n");
  Run("239", "0");
  EXPECT_EQ(inst_.Query("MANDANT1", summary + "Zk2Rre = 2"), "");

  ASSERT_TRUE(inst_.Exec("MANDANT1",
                         "INSERT INTO Zta320Tgb (TgbPnr, TgbZtr, TgbDtm, TgbSol) VALUES "
                         "('1001', 1, '2024-03-21', 480);"));
  Run("239", "0");
  EXPECT_EQ(inst_.Query("MANDANT1", summary + "Zk2Rre = 2"),
            "239|2024-03-01|30.0|30.0|3.0|24.0|2\n");
  // March billed afresh stores the same values.
  Run("238", "0");
  EXPECT_EQ(inst_.Query("MANDANT1", summary + "Zk2Abr = 238"),
            "238|2024-03-01|30.0|30.0|3.0|24.0|0\n");
}

}  // namespace
