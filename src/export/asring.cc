// Asring export: hands the run's transfer records (Zta331Zk1) over in two
// staging tables that Asring reads itself, and writes no file. Records of
// record type LS become wage records, summed per key in Zta333Asr; records
// of record type SS become absence records in Zta333Ask, one row per
// absence period; other record types are passed over. Reads the interface
// values (Zta171Lug) and the cost switches of the mapping lines (Zta171Lu1).
//
// Every record is booked on the accounting month of the billing (its
// booking date moved by LugMon months); a difference record of the retro
// calculation (Zk1Rre 2) also carries the month it corrects, and a negative
// one is marked as a correction ("J", its absence quantity without sign);
// every other record keeps its sign. Any failed statement stops the run
// with status 60: a row Asring does not get must never look like a
// completed transfer. The export writes inside the run's hand-over
// transaction and never commits itself: an abort takes back every row.
//
// Absence periods. An absence row that an earlier export staged (a second
// run of the billing with AkrSsl 0) is not staged again; the record is
// counted as left out. A second record of this export for the same period,
// kind and mark is added to the row its first one staged; records in hours
// and in days cannot be added, which stops the run.
#include <cstdint>
#include <set>
#include <string>

#include "db/config_tables.h"
#include "db/db.h"
#include "export/export_common.h"
#include "tables/billing.h"
#include "base/run_log.h"

namespace {

DbCursor g_curAsrZk1;

// A transfer record as the Asring cursor delivers it: texts right-trimmed,
// the booking date as yyyy.mm.dd, the period as dd.mm.yyyy.
struct AsrZk1 {
  std::string stz, bdt, pnr, zkt, lna, lgr, kst, ktr;
  int32_t std = 0, tge = 0;
  std::string von, bis;
  int16_t rre = 0;
  std::string upn;
};

// Accounting year and month.
struct YearMonth {
  int16_t year = 0;
  int16_t month = 0;
};

// What one record contributes, in the columns both tables share.
struct AsrValues {
  std::string firm;     // AsrFir / AskFir
  std::string upn;      // AsrPnr / AskPnr
  YearMonth abr;        // AsrJhr, AsrMon / AskJhr, AskMon
  std::string lkz;      // correction mark "J" or "N"
  YearMonth corrected;  // AsrVfj, AsrVfm: the month a difference record corrects
  double hours = 0;     // minutes / 60, when the record has minutes
  double days = 0;      // tenths / 10, only when it has none
};

// Cost centres are passed on with at most this many characters.
const size_t kKstWidth = 10;

// Highest running number the 16-bit AskEnr can hold.
const int kMaxEnr = 32767;

// The absence rows this export inserted (AbsenceKey).
std::set<std::string> g_stagedAbsences;

// ---- Statements ----------------------------------------------------------------

// Server time as hh:mi:ss; the time stamp of every row this export writes.
int SQL_GetAsrTime(std::string* uhr) {
  return dbSelectOne(
      "SQL_GetAsrTime", [](const Dialect& d) { return "SELECT " + d.style(d.now(), 114); }, {},
      {CText(uhr, 8)}, true);
}

// The run's transfer records, ordered by person, record type and booking
// date, then by the rest of the record's identity so that the running
// numbers come out the same on every engine.
int SQL_Open_CurAsrZk1(int32_t abr, int16_t lfn) {
  return dbCursorOpen(
      &g_curAsrZk1, "SQL_Open_CurAsrZk1",
      [](const Dialect& d) {
        return "SELECT Zk1Stz, " + d.date102("Zk1Bdt") +
               ", Zk1Pnr, Zk1Zkt, Zk1Lna, Zk1Lgr, Zk1Kst, Zk1Ktr, Zk1Std, Zk1Tge, " +
               d.style("Zk1Von", 104) + ", " + d.style("Zk1Bis", 104) + ", Zk1Rre, Zk1Upn FROM " +
               d.tbl("Zta331Zk1") +
               " WHERE Zk1Abr = ? AND Zk1Lfn = ? ORDER BY Zk1Pnr, Zk1Stz, Zk1Bdt, Zk1Zkt, "
               "Zk1Lna, Zk1Lgr, Zk1Kst, Zk1Ktr, Zk1Von, Zk1Bis";
      },
      {PLong(abr), PShort(lfn)}, true);
}

// 0 with *r filled, 100 at the end, -1 on failure.
int SQL_Fetch_CurAsrZk1(AsrZk1* r) {
  *r = AsrZk1();
  return dbCursorFetch(
      &g_curAsrZk1, "SQL_Fetch_CurAsrZk1",
      {CText(&r->stz, 5, true), CText(&r->bdt, 10), CText(&r->pnr, 8, true),
       CText(&r->zkt, 5, true), CText(&r->lna, 20, true), CText(&r->lgr, 5, true),
       CText(&r->kst, 30, true), CText(&r->ktr, 6, true), CLong(&r->std), CLong(&r->tge),
       CText(&r->von, 10), CText(&r->bis, 10), CShort(&r->rre), CText(&r->upn, 8, true)},
      true);
}

int SQL_Close_CurAsrZk1() { return dbCursorClose(&g_curAsrZk1); }

// Inserts a wage record. 0, 2627 when the key exists (silently), or the
// native error after the two error lines.
int SQL_Zta333Asr_Insert(const AsrValues& v, const std::string& lna, const std::string& kst,
                         const std::string& uhr) {
  return dbExecute(
      "SQL_Zta333Asr_Insert",
      [](const Dialect& d) {
        return "INSERT INTO " + d.tbl("Zta333Asr") +
               " (AsrFir, AsrPnr, AsrJhr, AsrMon, AsrLna, AsrStd, AsrTag, AsrKst, AsrAbr, "
               "AsrLkz, AsrUhr, AsrVfj, AsrVfm) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
      },
      {PText(v.firm), PText(v.upn), PShort(v.abr.year), PShort(v.abr.month), PText(lna),
       PDouble(v.hours), PDouble(v.days), PText(kst), PLong(v.abr.month * 10000 + v.abr.year),
       PText(v.lkz), PText(uhr), PShort(v.corrected.year), PShort(v.corrected.month)},
      DbWrite::LoggedButDuplicate);
}

// Adds hours and days to the wage record with the same key and stamps it
// with the export time. 0, 100 when no row has the key, or the native
// error after the two error lines.
int SQL_Zta333Asr_Update(const AsrValues& v, const std::string& lna, const std::string& kst,
                         const std::string& uhr) {
  return dbExecute(
      "SQL_Zta333Asr_Update",
      [](const Dialect& d) {
        return "UPDATE " + d.tbl("Zta333Asr") +
               " SET AsrStd = AsrStd + ?, AsrTag = AsrTag + ?, AsrUhr = ? WHERE AsrFir = ? "
               "AND AsrPnr = ? AND AsrKst = ? AND AsrLna = ? AND AsrJhr = ? AND AsrMon = ? "
               "AND AsrLkz = ? AND AsrVfj = ? AND AsrVfm = ?";
      },
      {PDouble(v.hours), PDouble(v.days), PText(uhr), PText(v.firm), PText(v.upn), PText(kst),
       PText(lna), PShort(v.abr.year), PShort(v.abr.month), PText(v.lkz), PShort(v.corrected.year),
       PShort(v.corrected.month)},
      DbWrite::Logged);
}

// One absence period of a person.
struct AsrAbsence {
  std::string art;       // first character of the group code
  std::string von, bis;  // dd.mm.yyyy
  std::string ein;       // "S" hours, "T" days
  double mge = 0;        // quantity; negative only when the mark is "N"
};

// 0 when the absence row exists (*ein its unit), 100 when not, -1 on
// failure.
int SQL_GetZta333Ask(const AsrValues& v, const AsrAbsence& a, std::string* ein) {
  return dbSelectOne(
      "SQL_GetZta333Ask",
      [](const Dialect& d) {
        return "SELECT AskEin FROM " + d.tbl("Zta333Ask") +
               " WHERE AskFir = ? AND AskPnr = ? AND AskJhr = ? AND AskMon = ? AND AskArt = ? "
               "AND AskLkz = ? AND AskVon = ? AND AskBis = ?";
      },
      {PText(v.firm), PText(v.upn), PShort(v.abr.year), PShort(v.abr.month), PText(a.art),
       PText(v.lkz), PText(a.von), PText(a.bis)},
      {CText(ein, 1)}, true);
}

// Inserts an absence record. 0, 2627 when it exists (silently), or the
// native error after the two error lines.
int SQL_Zta333Ask_Insert(const AsrValues& v, const AsrAbsence& a, int16_t enr,
                         const std::string& uhr) {
  return dbExecute(
      "SQL_Zta333Ask_Insert",
      [](const Dialect& d) {
        return "INSERT INTO " + d.tbl("Zta333Ask") +
               " (AskFir, AskPnr, AskJhr, AskMon, AskEnr, AskArt, AskVon, AskBis, AskEin, "
               "AskMge, AskLkz, AskUhr) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
      },
      {PText(v.firm), PText(v.upn), PShort(v.abr.year), PShort(v.abr.month), PShort(enr),
       PText(a.art), PText(a.von), PText(a.bis), PText(a.ein), PDouble(a.mge), PText(v.lkz),
       PText(uhr)},
      DbWrite::LoggedButDuplicate);
}

// Adds the quantity to the absence row of the period and stamps it with
// the export time. 0, 100 when no row matches, or the native error after
// the two error lines.
int SQL_Zta333Ask_Update(const AsrValues& v, const AsrAbsence& a, const std::string& uhr) {
  return dbExecute(
      "SQL_Zta333Ask_Update",
      [](const Dialect& d) {
        return "UPDATE " + d.tbl("Zta333Ask") +
               " SET AskMge = AskMge + ?, AskUhr = ? WHERE AskFir = ? AND AskPnr = ? AND "
               "AskJhr = ? AND AskMon = ? AND AskArt = ? AND AskLkz = ? AND AskVon = ? AND "
               "AskBis = ? AND AskEin = ?";
      },
      {PDouble(a.mge), PText(uhr), PText(v.firm), PText(v.upn), PShort(v.abr.year),
       PShort(v.abr.month), PText(a.art), PText(v.lkz), PText(a.von), PText(a.bis),
       PText(a.ein)},
      DbWrite::Logged);
}

// ---- Mapping -------------------------------------------------------------------

// Year and month of a yyyy.mm.dd text moved by shift months.
YearMonth ShiftedMonth(const std::string& date, int shift) {
  CalendarDate d = AddMonths(DateOf(date), shift);
  YearMonth ym;
  ym.year = static_cast<int16_t>(d.year);
  ym.month = static_cast<int16_t>(d.month);
  return ym;
}

bool BeginsWith(const std::string& s, const char* prefix) {
  return s.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

// What the firm at Asring is cut from (to three characters): LugFir as
// read, or the circle number when LugFir is empty (or blank).
std::string FirmSource(const Billing& billing, const std::string& fir) {
  return IsBlank(fir) ? billing.circle : fir;
}

// The cost centre a wage record carries: a blank when the mapping line
// withholds it, else its first ten characters (also when no line is found:
// the column holds no more), the cut noted.
std::string WageKst(const AsrZk1& r, const Lu1Attr& attr, int lookup) {
  if (lookup == DB_OK && attr.kst == 0) return " ";
  std::string kst = r.kst.substr(0, kKstWidth);
  NoteFieldValue("Kostenstelle", r.kst, kst);
  return kst;
}

// The key of an absence row.
std::string AbsenceKey(const AsrValues& v, const AsrAbsence& a) {
  return v.firm + '|' + v.upn + '|' + std::to_string(v.abr.year) + '|' +
         std::to_string(v.abr.month) + '|' + a.art + '|' + v.lkz + '|' + a.von + '|' + a.bis;
}

void WriteWage(const Billing& billing, const AsrZk1& r, const AsrValues& v,
               const std::string& uhr) {
  Lu1Attr attr;  // switches cleared
  // No line is no message: the record keeps its cost centre.
  int lookup = LookupMappingLine(billing, r.stz, r.zkt, r.lna, r.bdt, &attr, false);
  std::string kst = WageKst(r, attr, lookup);
  int rc = SQL_Zta333Asr_Insert(v, r.lna, kst, uhr);
  if (rc == DB_DUPLICATE) {
    rc = SQL_Zta333Asr_Update(v, r.lna, kst, uhr);
    StopUnlessOk(rc, "Zta333Asr-UpdateFehler, Pnr: %s, Sqlfhl: %d", r.pnr.c_str(), rc);
    return;
  }
  StopUnlessOk(rc, "Zta333Asr-InsertFehler, Pnr: %s, Sqlfhl: %d", r.pnr.c_str(), rc);
}

// The absence row of the period exists (in unit ein): a row of an earlier
// export keeps the period handed over once; a row of this export takes the
// record's quantity.
void AddAbsence(const AsrZk1& r, const AsrValues& v, const AsrAbsence& a, const std::string& ein,
                const std::string& uhr) {
  if (g_stagedAbsences.count(AbsenceKey(v, a)) == 0) {
    NoteLeftOut("Abwesenheiten eines schon bereitgestellten Zeitraums", v.hours);
    return;
  }
  if (ein != a.ein) {
    LogF("Zta333Ask: Einheiten %s und %s nicht addierbar, Pnr: %s, Art: %s, Von: %s, Bis: %s",
         ein.c_str(), a.ein.c_str(), r.upn.c_str(), a.art.c_str(), a.von.c_str(), a.bis.c_str());
    AbortRun(60);
  }
  int rc = SQL_Zta333Ask_Update(v, a, uhr);
  StopUnlessOk(rc, "Zta333Ask: UpdateFehler, Pnr: %s, Sqlfhl: %d", r.upn.c_str(), rc);
}

void WriteAbsence(const AsrZk1& r, const AsrValues& v, int count, const std::string& uhr) {
  AsrAbsence a;
  a.art = r.lgr.substr(0, 1);
  a.von = r.von;
  a.bis = r.bis;
  a.ein = v.hours != 0 ? "S" : "T";
  a.mge = v.hours != 0 ? v.hours : v.days;
  // A correction's sign is its mark.
  if (v.lkz == "J" && a.mge < 0) a.mge = -a.mge;
  std::string ein;
  int rc = SQL_GetZta333Ask(v, a, &ein);
  if (rc == DB_OK) {
    AddAbsence(r, v, a, ein, uhr);
    return;
  }
  if (rc != DB_NO_ROW) AbortRun(60);
  if (count > kMaxEnr) {
    LogF("Zta333Ask: Satznummer %d zu groß, Pnr: %s", count, r.upn.c_str());
    AbortRun(60);
  }
  rc = SQL_Zta333Ask_Insert(v, a, static_cast<int16_t>(count), uhr);
  if (rc == DB_OK) {
    g_stagedAbsences.insert(AbsenceKey(v, a));
    return;
  }
  LogF("Zta333Ask: InsertFehler, Pnr: %s, Sqlfhl: %d", r.upn.c_str(), rc);
  // Even a duplicate, which the lookup has just not found, loses the
  // absence.
  AbortRun(60);
}

}  // namespace

void ExportAsring(const Billing& billing) {
  LogExportStart(billing, "\nAsring Lohnprogramm Akr: %s, Abrnr: %d gestartet");
  // Both tables are emptied together; left-over rows of either would be
  // summed into or handed over with this run's rows.
  for (const char* table : {"Zta333Asr", "Zta333Ask"}) {
    ClearStagingTable(billing, table, "DeleteFehler ZTA333Asring, Sqlfhl: %d");
  }

  std::string uhr;
  if (SQL_GetAsrTime(&uhr) != DB_OK) AbortRun(60);
  std::string lug, fir, akr;
  int16_t mon = 0;
  int rc = SQL_GetLugMonFir(billing.circle, &lug, &mon, &fir, &akr);
  StopUnlessOk(rc, "Zta171Lug-Lesenfehler: %d", rc);
  const std::string firmSource = FirmSource(billing, fir);
  const std::string firm = firmSource.substr(0, 3);
  g_stagedAbsences.clear();
  // The billing's booking date: its period end or start, as the
  // calculation dated the records.
  const YearMonth abr = ShiftedMonth(billing.lug.dtm == 2 ? billing.bis : billing.von, mon);

  SQL_Open_CurAsrZk1(billing.abrNum, billing.lfn);
  AsrZk1 r;
  int count = 0;
  while ((rc = SQL_Fetch_CurAsrZk1(&r)) == DB_OK) {
    count++;
    AsrValues v;
    v.firm = firm;
    v.upn = r.upn;
    v.abr = abr;
    v.lkz = "N";
    if (r.rre == 2) {
      v.corrected = ShiftedMonth(r.bdt, 0);
      if (r.std < 0 || r.tge < 0) v.lkz = "J";
    }
    if (r.std != 0) {
      v.hours = r.std / 60.0;
    } else {
      v.days = r.tge / 10.0;
    }
    if (BeginsWith(r.stz, "LS")) {
      NoteFieldValue("Firma", firmSource, firm);
      WriteWage(billing, r, v, uhr);
    } else if (BeginsWith(r.stz, "SS")) {
      NoteFieldValue("Firma", firmSource, firm);
      WriteAbsence(r, v, count, uhr);
    } else {
      NoteLeftOut("Sätze anderer Satzart (nur LS und SS)", v.hours);
    }
  }
  if (rc != DB_NO_ROW || count == 0) StopIfFailed(rc, "Abbruch Lesen aus Zk1, Fehler: %d", rc);
  SQL_Close_CurAsrZk1();
  LogExportCount(ExportCount::Passed, count);
  LogF("Asring Lohnprogramm beendet");
}
