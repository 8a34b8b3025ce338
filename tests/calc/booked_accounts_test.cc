// What becomes of an account's bookings: the verdict on the lines of the
// interface that name the account, and the reason the log line gives.
#include "calc/booked_accounts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A line of record type stz, monthly (ztr 0) or daily, valid gvo..gbi.
AccountLine Line(const char* stz, int16_t ztr, const char* gvo, const char* gbi = "",
                 int16_t flg = 0) {
  // Each line gets the same wage type 1200, so the cases differ only in record type, form,
  // validity and flg.
  AccountLine l;
  l.stz = stz;
  l.lna = "1200";
  l.ztr = ztr;
  l.gvo = gvo;
  l.gbi = gbi;
  l.flg = flg;
  return l;
}

// The array stands at namespace scope because May() hands on its address with the count 2, and the
// scope is used after May() has returned. LX is not among these types, and the record type cases
// rest on that.
const RecordType kTypes[] = {{"LA", 0, 0, 0}, {"LB", 0, 0, 0}};

LineScope May(bool daySumsOnly = false) {
  LineScope s;
  s.types = kTypes;
  s.typeCount = 2;
  // A line has to cover both of these days. One valid from 2024.05.10 misses the start and one
  // ended 2024.05.30 misses the last day, while 2024.05.01 and 2024.05.31 themselves still count
  // as covering.
  s.von = "2024.05.01";
  s.bis = "2024.05.31";
  // With this set, a monthly line (ztr 0) is judged as a reader of day values, so kDayValues alone
  // gives Taken where it otherwise gives OtherForm.
  s.daySumsOnly = daySumsOnly;
  return s;
}

TEST(BookedAccountsTest, EachAccountIsJudgedByTheLinesTheCalculationWalks) {
  const struct {
    const char* name;
    std::vector<AccountLine> lines;
    // A bit set of kDayValues and kMonthlyValues; with both bits set, a line of either form finds
    // a value to read.
    unsigned booked;
    bool daySumsOnly;
    AccountFate fate;
    const char* text;
  } cases[] = {
      {"no line", {}, kMonthlyValues, false, AccountFate::NoLine,
       "keine Zuordnungszeile der Schnittstelle DV1"},
      {"monthly line, monthly values", {Line("LA", 0, "2020.01.01")}, kMonthlyValues, false,
       AccountFate::Taken, ""},
      {"daily line, day values", {Line("LB", 1, "2020.01.01")}, kDayValues, false,
       AccountFate::Taken, ""},
      {"either form booked", {Line("LA", 1, "2020.01.01")}, kDayValues | kMonthlyValues, false,
       AccountFate::Taken, ""},
      {"daily line, monthly values only", {Line("LA", 1, "2020.01.01")}, kMonthlyValues, false,
       AccountFate::OtherForm,
       "Zuordnungszeile der Schnittstelle DV1 liest Tageswerte, gebucht sind Monatswerte"},
      {"monthly line, day values only", {Line("LA", 0, "2020.01.01")}, kDayValues, false,
       AccountFate::OtherForm,
       "Zuordnungszeile der Schnittstelle DV1 liest Monatswerte, gebucht sind Tageswerte"},
      {"a TOPAS partial month reads day values with every line", {Line("LA", 0, "2020.01.01")},
       kDayValues, true, AccountFate::Taken, ""},
      {"a follow-up line takes them for a later billing", {Line("LA", 0, "2020.01.01", "", 1)},
       kMonthlyValues, false, AccountFate::Taken, ""},
      {"valid from within the period", {Line("LA", 0, "2024.05.10")}, kMonthlyValues, false,
       AccountFate::NotValid, "Zuordnungszeile der Schnittstelle DV1 gilt nicht für den ganzen Zeitraum"},
      {"valid from the period start", {Line("LA", 0, "2024.05.01")}, kMonthlyValues, false,
       AccountFate::Taken, ""},
      {"ended within the period", {Line("LA", 0, "2020.01.01", "2024.05.30")}, kMonthlyValues,
       false, AccountFate::NotValid,
       "Zuordnungszeile der Schnittstelle DV1 gilt nicht für den ganzen Zeitraum"},
      {"ends at the period end", {Line("LA", 0, "2020.01.01", "2024.05.31")}, kMonthlyValues, false,
       AccountFate::Taken, ""},
      {"1900.01.01 is an open end", {Line("LA", 0, "2020.01.01", "1900.01.01")}, kMonthlyValues,
       false, AccountFate::Taken, ""},
      {"another record type", {Line("LX", 0, "2020.01.01")}, kMonthlyValues, false,
       AccountFate::OtherRecordType,
       "Zuordnungszeile der Schnittstelle DV1 nur für Satzart LX, die nicht unter den Satzarten "
       "von DATEV ist"},
      {"a valid line of another record type beside an invalid one of a walked type",
       {Line("LA", 0, "2024.05.10"), Line("LX", 0, "2020.01.01")}, kMonthlyValues, false,
       AccountFate::NotValid, "Zuordnungszeile der Schnittstelle DV1 gilt nicht für den ganzen Zeitraum"},
      {"one walked line of the right form among others",
       {Line("LA", 1, "2020.01.01"), Line("LB", 0, "2020.01.01"), Line("LX", 0, "2020.01.01")},
       kMonthlyValues, false, AccountFate::Taken, ""},
  };
  for (const auto& c : cases) {
    // FateText gets no lines, so what it says about them, such as the record type LX, has to come
    // out of the verdict.
    AccountVerdict v = JudgeAccount(c.lines, May(c.daySumsOnly), c.booked);
    EXPECT_EQ(static_cast<int>(v.fate), static_cast<int>(c.fate)) << c.name;
    EXPECT_EQ(FateText(v, "DV1", "DATEV", c.booked), c.text) << c.name;
  }
}

TEST(BookedAccountsTest, TheMonthlyValuesAreTheBookedValueWhenThereAreAny) {
  BookedAccount a;
  // The first argument is the period marker, 1 for day values and 3 for monthly values, followed
  // by the number of bookings and their minutes.
  a.Add(1, 4, 1920);
  EXPECT_EQ(a.Forms(), kDayValues);
  EXPECT_EQ(a.Bookings(), 4);
  EXPECT_EQ(a.Minutes(), 1920);
  // Day and monthly values state the same 1920 minutes. From here on only the monthly ones count:
  // Bookings() falls from 4 to 1, and Minutes() stays at 1920 instead of doubling to 3840.
  a.Add(3, 1, 1920);
  a.Add(2, 7, 99);  // a period marker the calculation never reads
  EXPECT_EQ(a.Forms(), kDayValues | kMonthlyValues);
  EXPECT_EQ(a.Bookings(), 1);
  EXPECT_EQ(a.Minutes(), 1920);
  // Monthly values add up among themselves: 1 + 1 bookings and 1920 + 60 = 1980 minutes.
  a.Add(3, 1, 60);
  EXPECT_EQ(a.Bookings(), 2);
  EXPECT_EQ(a.Minutes(), 1980);
}

}  // namespace
