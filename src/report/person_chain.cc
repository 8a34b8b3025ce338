// The chain of one person's bookings through a stored billing: bookings,
// mapping lines, transfer records, file lines. The accounts are those the
// person booked in the period and those of the person's transfer records
// of the run (balances, follow-up months and differences have records
// without bookings of the period), in account order. What a line makes of
// the bookings is judged as the calculation walks the lines
// (calc/booked_accounts.h); what the run itself logged as not transferred
// is quoted beside it.
#include "report/person_chain.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <vector>

#include "calc/booked_accounts.h"
#include "calc/calc_abr.h"
#include "base/text_encoding.h"
#include "db/db.h"
#include "report/file_persons.h"
#include "report/report_html.h"

namespace {

namespace fs = std::filesystem;

// Each reader opens and closes its own cursor within one call: ReadBookings uses this one,
// ReadRecords the one below. Both live at file level, so two chains built at the same time would
// share them; one after the other they don't meet.
DbCursor g_curChainZkb;
DbCursor g_curChainZk1;

// The embedded engine's index that seeks a person's records of a billing.
const char* const kPersonRecordsIndex = "IX_Zta331Zk1_Pnr";

// A row of ReadBookings. ztr 3 marks a monthly value and 1 a daily one, the two kinds the query
// lets through; std is in minutes, as FormatHours expects.
struct Booking {
  std::string zkt, dtm, kst, ktr;
  int16_t ztr = 0;
  int32_t std = 0;
};

// A row of ReadRecords. std counts minutes and tge tenths of a day, the units FormatHours and
// FormatDays take. rre 2 makes it a difference to the billing in rrn, and sta 8 marks a record
// excluded from the hand-over; RecordText words both.
struct Record {
  std::string zkt, stz, bdt, lna, lgr, kst, ktr, von, bis, upn;
  int32_t std = 0, tge = 0, rrn = 0;
  int16_t rre = 0, sta = 0;
};

// Takes the driver's number and message from g_diag as they stand at the moment of the call, so
// call it before another database operation. It returns DB_FAIL, which lets a caller fill *error
// and leave in one statement.
int Failed(const char* op, std::string* error) {
  *error = std::string(op) + ", ERROR: " + std::to_string(g_diag.native) + ", " + g_diag.message;
  return DB_FAIL;
}

// Whether the billing computed the person: its summary row.
int SQL_GetChainPerson(int32_t abr, const std::string& pnr, int32_t* rows) {
  // A COUNT without grouping yields one row even when nothing matches, so a person the billing
  // left out arrives as DB_OK with 0 rows, and anything but DB_OK is a failed read.
  return dbSelectOne(
      "SQL_GetChainPerson",
      [](const Dialect& d) {
        return "SELECT COUNT(*) FROM " + d.tbl("Zta331Zk2") +
               " WHERE Zk2Abr = ? AND Zk2Rre = 0 AND Zk2Pnr = ?";
      },
      {PLong(abr), PText(pnr)}, {CLong(rows)});
}

// The person's bookings of von..bis that count (booked_accounts.h), by
// account, monthly values first, by day.
int ReadBookings(const std::string& pnr, const std::string& von, const std::string& bis,
                 std::vector<Booking>* out) {
  int rc = dbCursorOpen(
      &g_curChainZkb, "SQL_Open_CurChainZkb",
      [](const Dialect& d) {
        // The day is read in the yyyy.mm.dd form that Day turns around. Sorting ZkbZtr downwards
        // puts the monthly values (3) before the daily ones (1) of an account. The column order
        // here and the targets of the fetch below must be changed together.
        return "SELECT ZkbZkt, ZkbZtr, " + d.date102("ZkbDtm") + ", ZkbKst, ZkbKtr, ZkbStd FROM " +
               d.tbl("Zta331Zkb") + " WHERE ZkbPnr = ? AND ZkbZtr IN (1, 3) AND ZkbStd <> 0 AND " +
               d.dayBetween("ZkbDtm") +
               " ORDER BY ZkbZkt, ZkbZtr DESC, ZkbDtm, ZkbKst, ZkbKtr, ZkbStd";
      },
      {PText(pnr), PText(von), PText(bis)});
  // A failed open skips the loop and keeps its code in rc. Otherwise the loop runs until a fetch
  // returns something other than DB_OK, and only a row that was really fetched is appended.
  while (rc == DB_OK) {
    Booking b;
    rc = dbCursorFetch(&g_curChainZkb, "SQL_Fetch_CurChainZkb",
                       {CText(&b.zkt, 5, true), CShort(&b.ztr), CText(&b.dtm, 10),
                        CText(&b.kst, 30, true), CText(&b.ktr, 6, true), CLong(&b.std)});
    if (rc == DB_OK) out->push_back(b);
  }
  dbCursorClose(&g_curChainZkb);
  // Running out of rows is the normal end, so DB_NO_ROW becomes DB_OK; a person without bookings
  // gives success with an empty vector. Other codes, from the open or from a fetch, become
  // DB_FAIL.
  return rc == DB_NO_ROW ? DB_OK : DB_FAIL;
}

// The person's transfer records of the run, by account.
int ReadRecords(int32_t abr, int16_t lfn, const std::string& pnr, std::vector<Record>* out) {
  int rc = dbCursorOpen(
      &g_curChainZk1, "SQL_Open_CurChainZk1",
      [](const Dialect& d) {
        // The fifteen columns are bound by position in the fetch below: a column added or moved
        // here needs the same change there. The long ORDER BY gives the records of an account a
        // stable order from one call to the next.
        return "SELECT Zk1Zkt, Zk1Stz, " + d.date102("Zk1Bdt") + ", Zk1Lna, Zk1Lgr, Zk1Kst, "
               "Zk1Ktr, Zk1Std, Zk1Tge, " + d.date102("Zk1Von") + ", " + d.date102("Zk1Bis") +
               ", Zk1Rre, Zk1Rrn, Zk1Sta, Zk1Upn FROM " +
               d.tblVia("Zta331Zk1", kPersonRecordsIndex) +
               " WHERE Zk1Pnr = ? AND Zk1Abr = ? AND Zk1Lfn = ? ORDER BY Zk1Zkt, Zk1Stz, Zk1Bdt, "
               "Zk1Lna, Zk1Lgr, Zk1Kst, Zk1Ktr, Zk1Von, Zk1Bis, Zk1Rre, Zk1Rrn";
      },
      {PText(pnr), PLong(abr), PShort(lfn)});
  while (rc == DB_OK) {
    Record r;
    rc = dbCursorFetch(&g_curChainZk1, "SQL_Fetch_CurChainZk1",
                       {CText(&r.zkt, 5, true), CText(&r.stz, 5, true), CText(&r.bdt, 10),
                        CText(&r.lna, 20, true), CText(&r.lgr, 5, true), CText(&r.kst, 30, true),
                        CText(&r.ktr, 6, true), CLong(&r.std), CLong(&r.tge), CText(&r.von, 10),
                        CText(&r.bis, 10), CShort(&r.rre), CLong(&r.rrn), CShort(&r.sta),
                        CText(&r.upn, 8, true)});
    if (rc == DB_OK) out->push_back(r);
  }
  dbCursorClose(&g_curChainZk1);
  // As in ReadBookings, the end of the rows counts as success and an empty result is not an error.
  return rc == DB_NO_ROW ? DB_OK : DB_FAIL;
}

// yyyy.mm.dd as dd.mm.yyyy; other texts as they are.
std::string Day(const std::string& d) {
  if (d.size() == 10 && d[4] == '.' && d[7] == '.')
    return d.substr(8, 2) + "." + d.substr(5, 2) + "." + d.substr(0, 4);
  return d;
}

std::string Counted(long n, const char* one, const char* many) {
  return FormatCount(n) + " " + (n == 1 ? one : many);
}

// Only when both parts are empty is there no cost centre to name. With one of them missing a dash
// holds its place: kst 4711 without ktr gives "Kostenstelle 4711/-".
std::string Cost(const std::string& kst, const std::string& ktr) {
  if (kst.empty() && ktr.empty()) return "ohne Kostenstelle";
  return "Kostenstelle " + (kst.empty() ? std::string("-") : kst) + "/" +
         (ktr.empty() ? std::string("-") : ktr);
}

// Monthly wins when both bits are set, which fits the rule that daily values beside a monthly one
// are not counted.
const char* FormWord(unsigned form) {
  return (form & kMonthlyValues) != 0 ? "Monatswerte" : "Tageswerte";
}

// What the calculation makes of the account's bookings with this line.
std::string LineFate(const AccountLine& l, const LineScope& scope, unsigned booked,
                     bool covered, const std::string& lgp, bool interim, bool topas) {
  // The reasons are tried in a fixed order and the first that applies is returned. The record type
  // is tested before LineWalked so that a line of a foreign type is told by its type, and a
  // refusal by LineWalked after that is worded as one of the period.
  bool typeWalked = false;
  for (int i = 0; i < scope.typeCount; i++) typeWalked = typeWalked || scope.types[i].stz == l.stz;
  if (!typeWalked) return "Satzart nicht unter den Satzarten von " + lgp;
  if (!LineWalked(l, scope)) return "gilt nicht für den ganzen Zeitraum";
  if (covered) return "überdeckt von der neueren Zeile derselben Lohnart";
  // The form is asked for only here, once the line is known to be walked and not covered. Both
  // values are bit sets: booked 0 means nothing to read, no common bit means the line reads the
  // form that was not booked, and a common bit means it takes the values.
  unsigned form = FormReadBy(l, scope);
  std::string fate;
  if (booked == 0) fate = std::string("liest ") + FormWord(form) + ", keine gebucht";
  else if ((form & booked) == 0)
    fate = std::string("liest ") + FormWord(form) + ", gebucht sind " + FormWord(booked);
  else fate = std::string("nimmt die ") + FormWord(form);
  // Such a line transfers the values of a period the given number of
  // periods later, and in this billing those of as many periods before.
  if (l.flg > 0)
    fate += "; Folgemonat " + std::to_string(l.flg) + ": übertragen " +
            (l.flg == 1 ? std::string("einen Zeitraum") : std::to_string(l.flg) + " Zeiträume") +
            " später";
  // For an interim run, a line with ztr 0 gets this addition unless the payroll program is TOPAS.
  // It is added to the fate and doesn't replace it, so the form the line reads stays visible.
  if (interim && l.ztr == 0 && !topas) fate += "; in Zwischenabrechnungen nicht berechnet, übertragen mit der Endabrechnung";
  return fate;
}

// Describes the line by its own fields alone; what becomes of it is LineFate's part. A stored
// factor of 0 is shown as 1.
std::string LineText(const AccountLine& l) {
  std::string t = "Zuordnungszeile Satzart " + l.stz + ", Lohnart " + l.lna + ", Faktor " +
                  FormatFactor(l.mog != 0 ? l.mog : 1);
  if (!l.lgr.empty()) t += ", Gruppe " + l.lgr;
  t += ", Art " + std::to_string(l.sts) + (l.ztr != 0 ? ", Tageskonto" : ", Monatskonto");
  if (l.tge != 0) t += ", Tage";
  t += ", gültig ab " + Day(l.gvo);
  // An empty end date and 1900.01.01 both mean that no end is given, so the line then shows just
  // the day it begins.
  if (!l.gbi.empty() && l.gbi != "1900.01.01") t += " bis " + Day(l.gbi);
  return t;
}

// Days, difference and exclusion are appended only when the record has them, so an ordinary record
// ends with its hours. With tge 15, for instance, ", 1,5 Tage" follows.
std::string RecordText(const Record& r) {
  std::string t = "Transfersatz Satzart " + r.stz + ", Lohnart " + r.lna;
  if (!r.lgr.empty()) t += ", Gruppe " + r.lgr;
  t += ", " + Day(r.bdt) + ", " + Cost(r.kst, r.ktr) + ", " + Day(r.von) + " – " + Day(r.bis) +
       ": " + FormatHours(r.std) + " Std.";
  if (r.tge != 0) t += ", " + FormatDays(r.tge) + " Tage";
  if (r.rre == 2) t += ", Differenz zur Abrechnung " + std::to_string(r.rrn);
  if (r.sta == 8) t += ", von der Übergabe ausgeschlossen";
  return t;
}

// The regular files of the export folder, but temporary ones, by name.
std::vector<std::string> FolderFiles(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  // The error_code forms don't throw. A folder that cannot be opened gives an empty list, and an
  // error on the way ends the loop with the names gathered so far.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".tmp") == 0) continue;
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file is listed, while folders and
    // entries that cannot be examined are left out.
    if (stat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.push_back(name);
  }
  // The order in which a directory yields its entries is unspecified; sorting makes the output
  // repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// All text gathers in the local t, and *text is assigned once at the end, so a failed read leaves
// the caller's *text untouched and fills *error instead. The three person reads and the record
// types come first because the account loop needs them together.
int PersonChainText(const TransferReport& report, const LugHeader& lug, const std::string& pnr,
                    std::string* text, std::string* error) {
  int32_t computed = 0;
  std::vector<Booking> bookings;
  std::vector<Record> records;
  RecordType types[kMaxRecordTypes];
  int typeCount = 0;
  if (SQL_GetChainPerson(report.abr, pnr, &computed) != DB_OK)
    return Failed("SQL_GetChainPerson", error);
  if (ReadBookings(pnr, report.von, report.bis, &bookings) != DB_OK)
    return Failed("SQL_Open_CurChainZkb", error);
  if (ReadRecords(report.abr, report.lfn, pnr, &records) != DB_OK)
    return Failed("SQL_Open_CurChainZk1", error);
  if (ReadRecordTypeList(lug.lgp, types, &typeCount) != DB_OK)
    return Failed("SQL_Open_CurLg1", error);

  const bool interim = report.lfn != 0;
  // Compares the first five characters, so a longer program name that begins with TOPAS counts
  // too.
  const bool topas = lug.lgp.compare(0, 5, "TOPAS") == 0;
  LineScope scope;
  // The scope points into the local array types and doesn't own it; the array has to outlive each
  // use of scope.
  scope.types = types;
  scope.typeCount = typeCount;
  scope.von = report.von;
  scope.bis = report.bis;
  scope.daySumsOnly = topas && report.lfn == 2;

  std::string t;
  t += "Person " + pnr + ", Abrechnung " + std::to_string(report.abr) + " (" + Day(report.von) +
       " – " + Day(report.bis) + "), Abrechnungskreis " + report.circle + ", " +
       (interim ? "Zwischenabrechnung Nr. " + std::to_string(report.lfn) : std::string("Endabrechnung")) +
       " (Lauf " + std::to_string(report.lfn) + ")\n";
  std::string typeList;
  for (int i = 0; i < typeCount; i++) typeList += (i > 0 ? ", " : "") + types[i].stz;
  t += "Schnittstelle " + lug.lug + ", Lohnprogramm " + lug.lgp + ", Satzarten " +
       (typeList.empty() ? std::string("keine") : typeList) + "\n";
  // Collects the codes by which the files name the person: the distinct payroll numbers in the
  // order of the records. A person without one is searched under the person number, as otherwise
  // files that carry payroll numbers could not match at all.
  PersonCodes codes;
  codes.pnr = pnr;
  for (const Record& r : records)
    if (!r.upn.empty() && std::find(codes.upns.begin(), codes.upns.end(), r.upn) == codes.upns.end())
      codes.upns.push_back(r.upn);
  if (codes.upns.empty()) codes.upns.push_back(pnr);
  std::string upns;
  for (const std::string& u : codes.upns) upns += (upns.empty() ? "" : ", ") + u;
  t += "Lohn-PersNr " + upns + "\n";
  if (computed == 0)
    t += "Die Abrechnung hat die Person nicht berechnet (keine Summenzeile): ihre Buchungen "
         "gehören zu keinem Lauf dieser Abrechnung.\n";
  if (bookings.empty() && records.empty()) t += "Keine Buchungen im Zeitraum und keine Transfersätze.\n";

  // The set merges both sources, so an account that is booked and has records is told once, and an
  // account known from records alone still gets its section.
  std::set<std::string> accounts;
  for (const Booking& b : bookings) accounts.insert(b.zkt);
  for (const Record& r : records) accounts.insert(r.zkt);
  for (const std::string& zkt : accounts) {
    BookedAccount booked;
    booked.zkt = zkt;
    // Adds the account's bookings one by one (count 1 each). The forms, the count and the minutes
    // used below all come from booked, so it must be complete before any of them is asked for.
    for (const Booking& b : bookings)
      if (b.zkt == zkt) booked.Add(b.ztr, 1, b.std);
    t += "\nKonto " + zkt + ": ";
    if (booked.Bookings() == 0) {
      t += "keine Buchungen im Zeitraum\n";
    } else {
      t += Counted(booked.Bookings(), "Buchung", "Buchungen") + ", " +
           FormatHours(booked.Minutes()) + " Std. (" + FormWord(booked.Forms()) + ")\n";
      for (const Booking& b : bookings) {
        if (b.zkt != zkt) continue;
        bool month = b.ztr == 3;
        // The remark on a daily value depends on the account having a monthly booking at all, not
        // on where it stands in the list. With one monthly and two daily values, both daily lines
        // carry it.
        t += "  Buchung " + Day(b.dtm) + ", " + (month ? "Monatswert" : "Tageswert") + ", " +
             Cost(b.kst, b.ktr) + ": " + FormatHours(b.std) + " Std." +
             (!month && booked.monthBookings > 0 ? " (neben dem Monatswert nicht gezählt)" : "") + "\n";
      }
    }
    std::vector<AccountLine> lines;
    if (ReadAccountLines(lug.lug, zkt, &lines, false) != DB_OK)
      return Failed("SQL_Open_CurLu1Account", error);
    if (lines.empty()) t += "  Keine Zuordnungszeile der Schnittstelle " + lug.lug + "\n";
    std::set<std::pair<std::string, std::string>> taken;  // record type and wage type
    // The first walked line of a record type and wage type takes the pair; a later walked one
    // finds it taken and is covered. This needs ReadAccountLines to deliver the newer line first.
    // The test of walked stands before the insert so that a line that doesn't apply cannot take
    // the pair from one that does.
    for (const AccountLine& l : lines) {
      bool walked = LineWalked(l, scope);
      bool covered = walked && !taken.insert(std::make_pair(l.stz, l.lna)).second;
      t += "  " + LineText(l) + ": " +
           LineFate(l, scope, booked.Forms(), covered, lug.lgp, interim, topas) + "\n";
    }
    if (booked.Bookings() > 0) {
      // The verdict covers all lines of the account together, and is asked for only where
      // something was booked, since without bookings nothing can be missed.
      AccountVerdict v = JudgeAccount(lines, scope, booked.Forms());
      if (v.fate != AccountFate::Taken)
        t += "  Nicht übertragen: " + FateText(v, lug.lug, lug.lgp, booked.Forms()) + "\n";
    }
    // The log's texts are compared and converted as UTF-8, while zkt is as the database gave it:
    // the account is converted for the comparison and the reason converted back, because the whole
    // text goes through ToUtf8 at the end.
    for (const UnmappedLine& u : report.log.outcome.unmapped)
      if (u.zkt == ToUtf8(zkt)) t += "  Laut Protokoll des Laufs nicht übertragen: " + ToCp1252(u.reason) + "\n";
    bool any = false;
    for (const Record& r : records) {
      if (r.zkt != zkt) continue;
      t += "  " + RecordText(r) + "\n";
      any = true;
    }
    if (!any) t += "  Keine Transfersätze des Kontos in diesem Lauf\n";
  }

  t += "\nDateizeilen der Person im Exportordner " + report.exportDir;
  std::vector<std::string> names;
  // The run's own file list is used where it is known. Otherwise all files of the folder are
  // searched, and the heading says so, since lines of other runs may then appear.
  if (report.filesKnown) {
    for (const ExportFileInfo& f : report.files) names.push_back(f.name);
    t += ":\n";
  } else {
    names = FolderFiles(report.exportDir);
    t += " (die Dateien dieses Laufs sind nicht bestimmbar: alle Dateien des Ordners):\n";
  }
  if (names.empty()) t += "  Keine Exportdatei dieses Laufs\n";
  for (const std::string& name : names) {
    std::vector<FileLine> found;
    int rc = PersonLinesOfFile(report.exportDir + "/" + name, name, codes, &found);
    // DB_NO_ROW means the format has no person field, which differs from a readable file without a
    // line of this person. In the first three cases found is empty, so the loop below prints
    // nothing more.
    if (rc == DB_NO_ROW) {
      t += "  " + name + ": das Format der Datei nennt keine Person\n";
    } else if (rc != DB_OK) {
      t += "  " + name + ": nicht lesbar\n";
    } else if (found.empty()) {
      t += "  " + name + ": keine Zeile der Person\n";
    }
    for (const FileLine& l : found)
      t += "  " + name + " Zeile " + std::to_string(l.number) + ": " + l.text + "\n";
  }
  *text = ToUtf8(t);
  return DB_OK;
}
