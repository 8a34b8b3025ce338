// Every booked minute accounted for: for each person a billing computes,
// the accounts booked in the period (Zta331Zkb) and whether a mapping line
// of the person's interface takes them; at the end of the calculation one
// log line per interface and account whose bookings no line takes, and
// one line with the totals. The transfer report and lug-report read these
// lines back.
//
// What counts:
// - The booked value of a person and account is its monthly values
//   (ZkbZtr 3) of the period when it has any, else its day values (ZkbZtr
//   1): the product books the month's total of a daily account beside its
//   days, and both together would count the minutes twice. Other period
//   markers are never read by the calculation; bookings of 0 minutes carry
//   nothing that could go missing. Neither is counted.
// - Only the persons the billing computes, once each, in the billing's own
//   calculation. Follow-up months and recomputed earlier periods read
//   bookings that their own billing accounted for. Persons the selection
//   leaves out (the person filter, the interface's payroll-number rule, a
//   move to another circle, an employment that starts after the period)
//   are no part of the billing.
// - A line takes an account's bookings when it names the account, belongs
//   to the interface in force for the person (the circle's, or the other
//   circle's for a row computed for it) and to a record type the
//   calculation walks (the payroll program's first five), is valid over
//   the whole period, and reads a form the account is booked in: a daily
//   line (Lu1Ztr) and every line of a TOPAS partial month read the day
//   values, the other lines the monthly values. A line computed later (a
//   follow-up month, Lu1Flg; a monthly line of an interim run, left to
//   the final billing) takes them as well: they are on their way, not lost.
//
// Reads Zta331Zkb and Zta171Lu1; writes the run log.
#ifndef LUG_CALC_BOOKED_ACCOUNTS_H_
#define LUG_CALC_BOOKED_ACCOUNTS_H_

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "calc/calc_state.h"

// The forms in which an account is booked or read.
enum : unsigned {
  kDayValues = 1u,      // ZkbZtr 1
  kMonthlyValues = 2u,  // ZkbZtr 3
};

// The bookings of one person on one account in a period, by form.
struct BookedAccount {
  std::string zkt;
  int32_t dayBookings = 0, monthBookings = 0;
  double dayMinutes = 0, monthMinutes = 0;

  // Adds a group of bookings of period marker ztr (1 or 3; others are
  // ignored).
  void Add(int16_t ztr, int32_t bookings, double minutes);
  unsigned Forms() const;
  // The booked value: the monthly values when there are any, else the day
  // values.
  int32_t Bookings() const { return monthBookings > 0 ? monthBookings : dayBookings; }
  double Minutes() const { return monthBookings > 0 ? monthMinutes : dayMinutes; }
};

// The bookings of person pnr in von..bis (yyyy.mm.dd) with minutes, per
// account in account order. 0, or -1 (the two error lines logged).
int ReadBookedAccounts(const std::string& pnr, const std::string& von, const std::string& bis,
                       std::vector<BookedAccount>* accounts);

// A mapping line of an account, as far as the accounting and the person's
// chain show it. Dates yyyy.mm.dd (gbi empty when open); Lu1Flg -9 read as 0.
struct AccountLine {
  std::string stz, lna, lgr, gvo, gbi;
  int16_t sts = 0, ztr = 0, flg = 0, tgw = 0, tge = 0;
  double mog = 0;
};

// Every line of interface lug for account zkt, of every record type and
// validity, ordered by record type, wage type and valid-from (newest
// first). 0, or -1 (the two error lines logged when logFailure is set).
int ReadAccountLines(const std::string& lug, const std::string& zkt,
                     std::vector<AccountLine>* lines, bool logFailure = true);

// Where the calculation looks for lines: the record types it walks, the
// period, and whether every line reads the day values (TOPAS partial
// month, run number 2).
struct LineScope {
  const RecordType* types = nullptr;
  int typeCount = 0;
  std::string von, bis;
  bool daySumsOnly = false;
};

// Whether the calculation walks the line: its record type is one of the
// scope's and it is valid over the whole period.
bool LineWalked(const AccountLine& line, const LineScope& scope);
// The form a line reads (kDayValues or kMonthlyValues).
unsigned FormReadBy(const AccountLine& line, const LineScope& scope);

enum class AccountFate {
  Taken,            // a walked line reads a booked form
  OtherForm,        // walked lines read only forms the account is not booked in
  NotValid,         // lines of the record types, none valid over the whole period
  OtherRecordType,  // lines only of record types the calculation does not walk
  NoLine,           // no line of the interface names the account
};

struct AccountVerdict {
  AccountFate fate = AccountFate::NoLine;
  unsigned formsRead = 0;  // forms the walked lines read
  std::string stz;         // OtherRecordType: the first record type of the lines
};

// What becomes of the bookings of the forms `booked` of an account with
// these lines.
AccountVerdict JudgeAccount(const std::vector<AccountLine>& lines, const LineScope& scope,
                            unsigned booked);

// Why the bookings do not reach payroll, for the log line and the
// person's chain: "keine Zuordnungszeile der Schnittstelle <lug>" and its
// siblings (lgp names the payroll program). Empty for Taken.
std::string FateText(const AccountVerdict& v, const std::string& lug, const std::string& lgp,
                     unsigned booked);

// What a billing's calculation found, gathered over its persons. Owned by
// the run; the calculation fills it when CalcRunState::ledger points to it.
struct BookingLedger {
  struct Missed {
    std::string lug, zkt, reason;
    int32_t persons = 0, bookings = 0;
    double minutes = 0;
  };
  int32_t persons = 0, bookings = 0;  // persons with bookings; every booking counted
  double minutes = 0;
  std::vector<Missed> missed;  // in order of first appearance
  // Lines read so far, per interface and account (configuration: read once).
  std::map<std::pair<std::string, std::string>, std::vector<AccountLine>> lines;
};

// After the mapping lines of the person of cs (the first employment row, in
// the billing's own call): reads the person's bookings of cs.curVon ..
// curBis and accounts for each with the lines of cs.lug, the record types
// of cs and the run's TOPAS partial month. A failed read stops the run (60).
void AccountPersonBookings(const CalcState& cs, BookingLedger* ledger);

// Logs one line per interface and account whose bookings no line takes,
// "Nicht übertragen: Konto <zkt>, <n> Buchungen, <p> Personen, <h> Std.
// (<reason>)", in order of interface and account, then "Gebucht im
// Zeitraum: <p> Personen, <n> Buchungen, <h> Std.; davon nicht übertragen:
// <n> Buchungen, <h> Std." (hours with a decimal point, as the exporters'
// summary lines).
void LogBookingLedger(const BookingLedger& ledger);

#endif  // LUG_CALC_BOOKED_ACCOUNTS_H_
