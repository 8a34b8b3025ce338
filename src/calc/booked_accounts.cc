// Every booked minute accounted for: the person's bookings of the period
// grouped by account and period marker, the lines of each booked account,
// and the verdict on each (see booked_accounts.h for what counts).
//
// Reads Zta331Zkb (bookings) and Zta171Lu1 (mapping lines); writes the run
// log.
#include "calc/booked_accounts.h"

#include <algorithm>
#include <cstdio>

#include "base/run_log.h"
#include "calc/person_page.h"
#include "db/db.h"
#include "tables/billing.h"

namespace {

// Both cursors are shared by every call in this file, so each read closes its cursor before it
// returns, also after a failed open or fetch.
DbCursor g_curBooked;
DbCursor g_curAccountLines;

const int16_t kDayMarker = 1;
const int16_t kMonthMarker = 3;
const int16_t kFollowUpAsZero = -9;
// A valid-to date with this value means no end. LineWalked treats it like an empty one; without
// that test it would sort before any current period and the line would count as expired.
const char* const kOpenEnd = "1900.01.01";

// Only exactly 1 takes the singular, so zero reads "0 Buchungen".
std::string Counted(long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Two decimals are kept: 90 minutes give "1.50", 100 give "1.67".
std::string Hours(double minutes) {
  char buf[48];
  snprintf(buf, sizeof buf, "%.2f", minutes / 60.0);
  return buf;
}

// Monthly values win when both bits are set. In the OtherForm text the two masks share no bit, so
// with an account that has bookings each mask holds exactly one form.
const char* FormName(unsigned forms) {
  return (forms & kMonthlyValues) != 0 ? "Monatswerte" : "Tageswerte";
}

}  // namespace

// Day and month sums stay apart because Bookings and Minutes choose between them only after all
// groups are in.
void BookedAccount::Add(int16_t ztr, int32_t bookings, double minutes) {
  if (ztr == kMonthMarker) {
    monthBookings += bookings;
    monthMinutes += minutes;
  } else if (ztr == kDayMarker) {
    dayBookings += bookings;
    dayMinutes += minutes;
  }
}

// Tests the number of bookings, not the minutes: +60 and -60 on one account sum to 0 but still
// leave it booked in that form.
unsigned BookedAccount::Forms() const {
  return (dayBookings > 0 ? kDayValues : 0u) | (monthBookings > 0 ? kMonthlyValues : 0u);
}

namespace {

// One group of the booking read: account (right-trimmed), period marker,
// number of bookings and their minutes.
struct BookedGroup {
  std::string zkt;
  int16_t ztr = 0;
  int32_t n = 0, minutes = 0;
};

PageRows<BookedGroup> g_pageBooked;

// Adds a group to accounts, which holds one entry per account in account
// order.
void AddGroup(const BookedGroup& g, std::vector<BookedAccount>* accounts) {
  // Only the last entry is compared, so groups must arrive sorted by account. Groups (A, 1), (A,
  // 3), (B, 1) become two entries, the first holding both forms.
  if (accounts->empty() || accounts->back().zkt != g.zkt) {
    accounts->emplace_back();
    accounts->back().zkt = g.zkt;
  }
  accounts->back().Add(g.ztr, g.n, g.minutes);
}

// ReadBookedAccounts for the person of cs and the call's period: the
// groups of every person of the page are read at the page's first need,
// person by person, each person's in the order of the person's own read.
int PageBookedAccounts(const CalcState& cs, std::vector<BookedAccount>* accounts) {
  // Needs a page that holds this person; AccountPersonBookings asks PageHolds first and otherwise
  // takes the single-person read.
  const PersonPage& page = *cs.page;
  DbParams p;
  // Taken while the list is still empty, so it is 0: the person numbers belong ahead of von and
  // bis, as their markers stand ahead of the date markers in the statement.
  const size_t persons = p.size();
  p.push_back(PText(page.von));
  p.push_back(PText(page.bis));
  const PageRows<BookedGroup>::Slices* rows = nullptr;
  int rc = ReadPageRows(
      &g_pageBooked, page, "", "SQL_Open_CurZkbBooked",
      [](const Dialect& d) {
        // The filter and grouping must stay the same as in ReadBookedAccounts, or a person's
        // result would depend on whether the page or the single read served it.
        return "SELECT ZkbPnr, ZkbZkt, ZkbZtr, COUNT(*), SUM(ZkbStd) FROM " + d.tbl("Zta331Zkb") +
               " WHERE ZkbPnr IN (" + PersonMarkers() +
               ") AND ZkbZtr IN (1, 3) AND ZkbStd <> 0 AND " + d.dayBetween("ZkbDtm") +
               " GROUP BY ZkbPnr, ZkbZkt, ZkbZtr ORDER BY ZkbPnr, ZkbZkt, ZkbZtr";
      },
      p, persons,
      [](DbCursor* cur, BookedGroup* g, std::string* pnr) {
        return dbCursorFetch(cur, "SQL_Fetch_CurZkbBooked",
                             {CText(pnr, 8, true), CText(&g->zkt, 5, true), CShort(&g->ztr),
                              CLong(&g->n), CLong(&g->minutes)},
                             true);
      },
      &rows);
  // Cleared before the status is checked, so a failed read leaves no accounts of the previous
  // person behind.
  accounts->clear();
  if (rc != DB_OK) return DB_FAIL;
  for (const BookedGroup& g : PageRows<BookedGroup>::Of(*rows, cs.emp.pnr)) AddGroup(g, accounts);
  return DB_OK;
}

}  // namespace

int ReadBookedAccounts(const std::string& pnr, const std::string& von, const std::string& bis,
                       std::vector<BookedAccount>* accounts) {
  accounts->clear();
  int rc = dbCursorOpen(
      &g_curBooked, "SQL_Open_CurZkbBooked",
      [](const Dialect& d) {
        return "SELECT ZkbZkt, ZkbZtr, COUNT(*), SUM(ZkbStd) FROM " + d.tbl("Zta331Zkb") +
               " WHERE ZkbPnr = ? AND ZkbZtr IN (1, 3) AND ZkbStd <> 0 AND " +
               d.dayBetween("ZkbDtm") + " GROUP BY ZkbZkt, ZkbZtr ORDER BY ZkbZkt, ZkbZtr";
      },
      {PText(pnr), PText(von), PText(bis)}, true);
  // A failed open skips the loop with its status intact, which the return below then reports as a
  // failure.
  while (rc == DB_OK) {
    BookedGroup g;
    rc = dbCursorFetch(&g_curBooked, "SQL_Fetch_CurZkbBooked",
                       {CText(&g.zkt, 5, true), CShort(&g.ztr), CLong(&g.n), CLong(&g.minutes)},
                       true);
    if (rc != DB_OK) break;
    AddGroup(g, accounts);
  }
  dbCursorClose(&g_curBooked);
  // Running out of rows is the normal end of the loop, so DB_NO_ROW counts as success, also when
  // the person has no bookings at all.
  return rc == DB_NO_ROW ? DB_OK : DB_FAIL;
}

int ReadAccountLines(const std::string& lug, const std::string& zkt,
                     std::vector<AccountLine>* lines, bool logFailure) {
  lines->clear();
  int rc = dbCursorOpenCached(
      &g_curAccountLines, "SQL_Open_CurLu1Account",
      [](const Dialect& d) {
        // The sort covers every selected column, so the list order is stable. JudgeAccount relies
        // on record type coming first when it names the first line's type.
        return "SELECT Lu1Stz, Lu1Lna, Lu1Lgr, " + d.date102("Lu1Gvo") + ", " +
               d.date102("Lu1Gbi") + ", Lu1Sts, Lu1Ztr, Lu1Flg, Lu1Tgw, Lu1Tge, Lu1Mog FROM " +
               d.tbl("Zta171Lu1") +
               " WHERE Lu1Num = ? AND Lu1Ztk = ? ORDER BY Lu1Stz, Lu1Lna, Lu1Gvo DESC, Lu1Lgr, "
               "Lu1Gbi, Lu1Sts, Lu1Ztr, Lu1Flg, Lu1Tgw, Lu1Tge, Lu1Mog";
      },
      {PText(lug), PText(zkt)}, logFailure);
  while (rc == DB_OK) {
    AccountLine l;
    rc = dbCursorFetch(&g_curAccountLines, "SQL_Fetch_CurLu1Account",
                       {CText(&l.stz, 5, true), CText(&l.lna, 20, true), CText(&l.lgr, 5, true),
                        CText(&l.gvo, 10), CText(&l.gbi, 10), CShort(&l.sts), CShort(&l.ztr),
                        CShort(&l.flg), CShort(&l.tgw), CShort(&l.tge), CDouble(&l.mog)},
                       logFailure);
    if (rc != DB_OK) break;
    if (l.flg == kFollowUpAsZero) l.flg = 0;
    lines->push_back(l);
  }
  dbCursorClose(&g_curAccountLines);
  return rc == DB_NO_ROW ? DB_OK : DB_FAIL;
}

// Both ends must cover the period. For 2024.03.01 to 2024.03.31, a line ending 2024.03.15 is not
// walked, though it covers the first half. A line without a valid-from date is never walked.
bool LineWalked(const AccountLine& line, const LineScope& scope) {
  bool typeWalked = false;
  for (int i = 0; i < scope.typeCount; i++) typeWalked = typeWalked || scope.types[i].stz == line.stz;
  // The validity of the line cursor, compared as its yyyy.mm.dd texts are.
  bool valid = !line.gvo.empty() && line.gvo <= scope.von &&
               (line.gbi.empty() || line.gbi == kOpenEnd || line.gbi >= scope.bis);
  return typeWalked && valid;
}

// The condition groups as (ztr set or day sums only), so either one alone selects the day values.
unsigned FormReadBy(const AccountLine& line, const LineScope& scope) {
  return line.ztr != 0 || scope.daySumsOnly ? kDayValues : kMonthlyValues;
}

// The tests run from the best outcome to the worst, and one walked line reading a booked form is
// enough for Taken. With day values booked (1) and only monthly lines walked (2), 1 & 2 is 0 but
// formsRead is not, which gives OtherForm.
AccountVerdict JudgeAccount(const std::vector<AccountLine>& lines, const LineScope& scope,
                            unsigned booked) {
  AccountVerdict v;
  bool ofWalkedType = false;
  for (const AccountLine& l : lines) {
    if (LineWalked(l, scope)) v.formsRead |= FormReadBy(l, scope);
    // Checked without regard to validity, which is what separates NotValid from OtherRecordType.
    for (int i = 0; i < scope.typeCount; i++) ofWalkedType = ofWalkedType || scope.types[i].stz == l.stz;
  }
  if ((v.formsRead & booked) != 0) v.fate = AccountFate::Taken;
  else if (v.formsRead != 0) v.fate = AccountFate::OtherForm;
  else if (ofWalkedType) v.fate = AccountFate::NotValid;
  else if (!lines.empty()) v.fate = AccountFate::OtherRecordType;
  // This fate is set only for a non-empty list, so front() has an element.
  if (v.fate == AccountFate::OtherRecordType) v.stz = lines.front().stz;
  return v;
}

std::string FateText(const AccountVerdict& v, const std::string& lug, const std::string& lgp,
                     unsigned booked) {
  const std::string line = "Zuordnungszeile der Schnittstelle " + lug;
  switch (v.fate) {
    case AccountFate::Taken:
      return std::string();
    case AccountFate::OtherForm:
      return line + " liest " + FormName(v.formsRead) + ", gebucht sind " + FormName(booked);
    case AccountFate::NotValid:
      return line + " gilt nicht für den ganzen Zeitraum";
    case AccountFate::OtherRecordType:
      return line + " nur für Satzart " + v.stz + ", die nicht unter den Satzarten von " + lgp +
             " ist";
    case AccountFate::NoLine:
      break;
  }
  // NoLine ends here; the other fates have returned their own text.
  return "keine " + line;
}

void AccountPersonBookings(const CalcState& cs, BookingLedger* ledger) {
  std::vector<BookedAccount> booked;
  int rc = PageHolds(cs) ? PageBookedAccounts(cs, &booked)
                         : ReadBookedAccounts(cs.emp.pnr, cs.curVon, cs.curBis, &booked);
  if (rc != DB_OK) AbortRun(60);
  // A person without counted bookings does not enter the ledger's person total.
  if (booked.empty()) return;
  LineScope scope;
  scope.types = cs.types;
  scope.typeCount = cs.typeCount;
  scope.von = cs.curVon;
  scope.bis = cs.curBis;
  // As the account cursor's summed form: a TOPAS partial month (run 2)
  // reads the day values with every line.
  scope.daySumsOnly = cs.run->topas && cs.run->lfn == 2;
  // This is the interface in force for the row, which can be another circle's, so it is part of
  // the key for lines and missed accounts.
  const std::string& lug = cs.lug.lug;
  ledger->persons++;
  for (const BookedAccount& b : booked) {
    // Totals are added before the verdict, so they include the missed bookings. An account with 20
    // day bookings and one monthly booking of 9600 minutes adds 1 booking and 160 hours.
    ledger->bookings += b.Bookings();
    ledger->minutes += b.Minutes();
    auto key = std::make_pair(lug, b.zkt);
    auto known = ledger->lines.find(key);
    // An empty list is stored as well, so an account without any line is queried once per
    // interface and not again for each person.
    if (known == ledger->lines.end()) {
      std::vector<AccountLine> lines;
      if (ReadAccountLines(lug, b.zkt, &lines) != DB_OK) AbortRun(60);
      known = ledger->lines.emplace(key, lines).first;
    }
    // Only the lines are cached; the verdict is made anew for each person, because the booked
    // forms differ between persons.
    AccountVerdict v = JudgeAccount(known->second, scope, b.Forms());
    if (v.fate == AccountFate::Taken) continue;
    auto m = std::find_if(ledger->missed.begin(), ledger->missed.end(),
                          [&](const BookingLedger::Missed& x) { return x.lug == lug && x.zkt == b.zkt; });
    // The reason is fixed by the first person missed on this interface and account; later persons
    // add only to the counts.
    if (m == ledger->missed.end()) {
      BookingLedger::Missed x;
      x.lug = lug;
      x.zkt = b.zkt;
      // The record types are the circle's, whichever interface the row uses.
      x.reason = FateText(v, lug, cs.run->lug.lgp, b.Forms());
      ledger->missed.push_back(x);
      // The iterator is taken again because push_back may have moved the elements.
      m = ledger->missed.end() - 1;
    }
    // booked holds one entry per account, so a person counts once here.
    m->persons++;
    m->bookings += b.Bookings();
    m->minutes += b.Minutes();
  }
}

void LogBookingLedger(const BookingLedger& ledger) {
  // The ledger is const and keeps its order of first appearance, so a copy is sorted.
  std::vector<BookingLedger::Missed> missed = ledger.missed;
  std::sort(missed.begin(), missed.end(),
            [](const BookingLedger::Missed& a, const BookingLedger::Missed& b) {
              return a.lug != b.lug ? a.lug < b.lug : a.zkt < b.zkt;
            });
  // Bookings and minutes are summed over the missed accounts, but persons are not: one person can
  // be missed on several accounts and would count more than once.
  long bookings = 0;
  double minutes = 0;
  for (const BookingLedger::Missed& m : missed) {
    // The interface appears only inside the reason text, which names it for every missed fate.
    LogF("Nicht übertragen: Konto %s, %s, %s, %s Std. (%s)", m.zkt.c_str(),
         Counted(m.bookings, "Buchung", "Buchungen").c_str(),
         Counted(m.persons, "Person", "Personen").c_str(), Hours(m.minutes).c_str(),
         m.reason.c_str());
    bookings += m.bookings;
    minutes += m.minutes;
  }
  // Logged even when nothing was missed; the second part then reads "0 Buchungen, 0.00 Std.".
  LogF("Gebucht im Zeitraum: %s, %s, %s Std.; davon nicht übertragen: %s, %s Std.",
       Counted(ledger.persons, "Person", "Personen").c_str(),
       Counted(ledger.bookings, "Buchung", "Buchungen").c_str(), Hours(ledger.minutes).c_str(),
       Counted(bookings, "Buchung", "Buchungen").c_str(), Hours(minutes).c_str());
}
