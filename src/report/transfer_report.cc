// The transfer report of a run: collection and the report file.
//
// Every number comes from the rows the run stored: the run's transfer
// records are those of its billing number and run number (Zta331Zk1,
// Zk1Abr/Zk1Lfn), which is what the exporters read; its difference records
// are those with Zk1Rre 2. The value a difference changed is the sum of the
// records with the difference record's identity (record type, booking date,
// person, account, wage type, group, cost centre, cost unit, period) that
// were transferred before the run: for a retro difference (Zk1Rrn another
// billing) the records of earlier billings with a positive retro marker,
// for an interim difference (Zk1Rrn the billing itself) the records of the
// earlier interim runs. The messages come from the run's part of the log;
// the files are those of the export folder written during the run, the
// staging tables those of the payroll program's exporter.
//
// Reads Zta331Zk1, Zta331Zk2, O1001AbrKreis, Zta330Abr, Zta171Lug and the
// Zta333 staging tables, the run log and the export folder; writes the
// report file into ..\Transfer\Lohn und Gehalt\Protokoll\<SCHEMA> (a
// preview's into its own folder there, beside its files).
#include "report/transfer_report.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "calc/booked_accounts.h"
#include "calc/calc_progress.h"
#include "db/config_tables.h"
#include "db/db.h"
#include "export/export_common.h"
#include "report/report_html.h"
#include "report/run_summary.h"
#include "tables/billing.h"
#include "base/run_log.h"
#include "report/sha256.h"
#include "base/text_encoding.h"

namespace {

namespace fs = std::filesystem;

const char* const kReportBase = "..\\Transfer\\Lohn und Gehalt\\Protokoll\\";
const int kMaxInterimRun = 999;

// The moment the process began: files of the export folder changed since
// then were written by this run. Taken when the program is loaded.
timespec ProcessStart() {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  return t;
}
const timespec g_processStart = ProcessStart();

// Staging tables each exporter fills (by the exporter's name in the
// dispatch table).
struct StagingSet {
  const char* exporter;
  const char* tables[4];
};
const StagingSet kStaging[] = {
    {"Loga400", {"Zta333B01", "Zta333B06", "Zta333B05", "Zta333Bzr"}},
    {"PAISY", {"Zta333Ps1", "Zta333Ps3", "Zta333Ps4"}},
    {"Loga2001", {"Zta333Lp1", "Zta333Lpc", "Zta333Lp2"}},
    {"Asring", {"Zta333Asr", "Zta333Ask"}},
    {"XXL-Exact", {"Zta333Xxl"}},
    {"Emis", {"Zta333Ems"}},
    {"Schleupen", {"Zta333Sli"}},
    {"ProAL", {"Zta333Pro"}},
    {"SAP", {"Zta333S10", "Zta333S01"}},
    {"SBS", {"Zta333Sbs"}},
    {"Baumann", {"Zta333Bmn"}},
    {"sage", {"Zta333Sag"}},
    {"LODAS", {"Zta333Ld1"}},
    {"Raet", {"Zta333Rat"}},
    {"PAISY(Br)", {"Zta333Ps1B", "Zta333Ps3B", "Zta333Ps4B"}},
    {"GOD", {"Zta333God"}},
    {"TOPAS", {"Zta333Tp1", "Zta333Tp2"}},
    {"Perman", {"Zta333Pm1"}},
};

DbCursor g_curWageTypes;
DbCursor g_curPersons;
DbCursor g_curDiffs;

// ---- Reads ---------------------------------------------------------------------

// Names the read that failed for the caller.
int Failed(const char* op, const char** failedOp) {
  *failedOp = op;
  return DB_FAIL;
}


// Sums over the run's records are read as doubles: a total of minutes may
// pass the range of the 32-bit column type.
std::string SumOf(const char* column) {
  return std::string("SUM(CAST(") + column + " AS FLOAT))";
}

// The persons with records of the run (without the difference records a
// payroll program never takes, r->diffsLeftOut). The other totals are
// those of the wage types added up (ReadWageTypes): one pass over the
// records less.
int SQL_GetReportTotals(int32_t abr, int16_t lfn, TransferReport* r) {
  return dbSelectOne(
      "SQL_GetReportTotals",
      [](const Dialect& d) {
        return "SELECT COUNT(DISTINCT Zk1Pnr) FROM " + d.tbl("Zta331Zk1") +
               " WHERE Zk1Abr = ? AND Zk1Lfn = ? AND Zk1Rre <= ?";
      },
      {PLong(abr), PShort(lfn), PShort(static_cast<int16_t>(r->diffsLeftOut ? 1 : 2))},
      {CLong(&r->personsWithRecords)});
}

// Persons computed: the billing's own summary rows (retro rows carry 2).
int SQL_GetReportPersons(int32_t abr, int32_t* persons) {
  return dbSelectOne(
      "SQL_GetReportPersons",
      [](const Dialect& d) {
        return "SELECT COUNT(DISTINCT Zk2Pnr) FROM " + d.tbl("Zta331Zk2") +
               " WHERE Zk2Abr = ? AND Zk2Rre = 0";
      },
      {PLong(abr)}, {CLong(persons)});
}

// The run's records by wage type, and the totals over all of them: the
// counts and sums are whole numbers, so adding up the wage types' gives
// what one sum over the records would. Difference records a payroll
// program never takes (r->diffsLeftOut) are not counted as handed over.
int ReadWageTypes(int32_t abr, int16_t lfn, TransferReport* r) {
  int rc = dbCursorOpen(
      &g_curWageTypes, "SQL_Open_CurReportLna",
      [](const Dialect& d) {
        return "SELECT Zk1Lna, COUNT(*), COUNT(DISTINCT Zk1Pnr), " + SumOf("Zk1Std") + ", " +
               SumOf("Zk1Tge") +
               ", SUM(CASE WHEN Zk1Rre = 2 THEN 1 ELSE 0 END), "
               "SUM(CASE WHEN Zk1Rre = 2 THEN CAST(Zk1Std AS FLOAT) ELSE 0 END), "
               "SUM(CASE WHEN Zk1Rre = 2 THEN CAST(Zk1Tge AS FLOAT) ELSE 0 END), "
               "SUM(CASE WHEN Zk1Sta = 8 THEN 1 ELSE 0 END), "
               "COUNT(DISTINCT CASE WHEN Zk1Rre <> 2 THEN Zk1Pnr END), " +
               d.style("MIN(Zk1Dat)", 120) + " FROM " + d.tbl("Zta331Zk1") +
               " WHERE Zk1Abr = ? AND Zk1Lfn = ? GROUP BY Zk1Lna ORDER BY Zk1Lna";
      },
      {PLong(abr), PShort(lfn)});
  while (rc == DB_OK) {
    WageTypeTotal w;
    int32_t diffs = 0, excluded = 0, currentPersons = 0;
    double diffMinutes = 0, diffTenths = 0;
    std::string first;
    rc = dbCursorFetch(&g_curWageTypes, "SQL_Fetch_CurReportLna",
                       {CText(&w.lna, 20, true), CLong(&w.records), CLong(&w.persons),
                        CDouble(&w.minutes), CDouble(&w.tenths), CLong(&diffs),
                        CDouble(&diffMinutes), CDouble(&diffTenths), CLong(&excluded),
                        CLong(&currentPersons), CText(&first, 19)});
    if (rc != DB_OK) break;
    r->diffRecords += diffs;
    r->diffMinutes += diffMinutes;
    if (r->diffsLeftOut) {
      w.records -= diffs;
      w.minutes -= diffMinutes;
      w.tenths -= diffTenths;
      w.persons = currentPersons;
    }
    if (w.records > 0 || !r->diffsLeftOut) r->wageTypes.push_back(w);
    r->excludedRecords += excluded;
    // yyyy-mm-dd hh:mi:ss texts sort as their times do.
    if (!first.empty() && (r->firstRecordAt.empty() || first < r->firstRecordAt))
      r->firstRecordAt = first;
  }
  dbCursorClose(&g_curWageTypes);
  return rc == DB_NO_ROW ? DB_OK : rc;
}

DbCursor g_curWageAttr;

// What the payroll program makes of a wage type's records: the factor
// (Raet, Perman) and sage's amount flag come from the mapping line of each
// record's type and account, valid at the period's end. Reads the records
// by wage type, record type and account, and sets the wage types' values
// and r->lnaAttr (the first line's attributes per wage type, for the
// person lines).
int ApplyMappingAttrs(int32_t abr, int16_t lfn, const std::string& lug, TransferReport* r,
                      bool factors, bool amounts) {
  struct Group {
    std::string lna, stz, zkt;
    double minutes = 0, tenths = 0;
  };
  std::vector<Group> groups;
  int rc = dbCursorOpen(
      &g_curWageAttr, "SQL_Open_CurReportLnaAttr",
      [](const Dialect& d) {
        return "SELECT Zk1Lna, Zk1Stz, Zk1Zkt, " + SumOf("Zk1Std") + ", " + SumOf("Zk1Tge") +
               " FROM " + d.tbl("Zta331Zk1") +
               " WHERE Zk1Abr = ? AND Zk1Lfn = ? AND Zk1Rre <= ? GROUP BY Zk1Lna, Zk1Stz, Zk1Zkt "
               "ORDER BY Zk1Lna, Zk1Stz, Zk1Zkt";
      },
      {PLong(abr), PShort(lfn), PShort(static_cast<int16_t>(r->diffsLeftOut ? 1 : 2))});
  while (rc == DB_OK) {
    Group g;
    rc = dbCursorFetch(&g_curWageAttr, "SQL_Fetch_CurReportLnaAttr",
                       {CText(&g.lna, 20, true), CText(&g.stz, 10, true), CText(&g.zkt, 20, true),
                        CDouble(&g.minutes), CDouble(&g.tenths)});
    if (rc == DB_OK) groups.push_back(g);
  }
  dbCursorClose(&g_curWageAttr);
  if (rc != DB_NO_ROW) return DB_FAIL;
  for (WageTypeTotal& w : r->wageTypes) {
    bool seen = false;
    double minutes = 0, tenths = 0, amount = 0;
    for (const Group& g : groups) {
      if (g.lna != w.lna) continue;
      Lu1Attr attr;
      SQL_Open_CurLu1Attr(lug, g.stz, g.zkt, g.lna, r->bis);
      int found = SQL_Fetch_CurLu1Attr(&attr);
      SQL_Close_CurLu1Attr();
      if (found == DB_FAIL) return DB_FAIL;
      if (found != DB_OK) attr = Lu1Attr();
      double factor = factors && attr.mog != 0 ? attr.mog : 1;
      bool isAmount = amounts && attr.bau == 1;
      if (isAmount) {
        amount += g.minutes;
      } else {
        minutes += g.minutes * factor;
        tenths += g.tenths * factor;
      }
      if (!seen) {
        r->lnaAttr[w.lna] = std::make_pair(factor, isAmount);
        w.factor = factor;
        seen = true;
      }
    }
    if (seen) {
      w.minutes = minutes;
      w.tenths = tenths;
      w.amount = amount;
    }
  }
  return DB_OK;
}

// The run's totals: the wage types' added up, less what the exporter left
// out by its payroll program's rule (its "Nicht übergeben" lines; the
// difference records of a program that takes none are out of the wage
// types already).
void AddUpTotals(TransferReport* r) {
  r->records = 0;
  r->minutes = r->tenths = r->amount = 0;
  for (const WageTypeTotal& w : r->wageTypes) {
    r->records += w.records;
    r->minutes += w.minutes;
    r->tenths += w.tenths;
    r->amount += w.amount;
  }
  bool diffsLogged = false;
  for (const LeftOutLine& l : r->log.outcome.leftOut) {
    bool diffs = l.what.find("Differenz") != std::string::npos;
    r->leftOut.push_back(l);
    if (r->diffsLeftOut && diffs) {
      diffsLogged = true;
      continue;
    }
    r->records -= l.records;
    r->minutes -= l.hours * 60.0;
  }
  if (r->diffsLeftOut && !diffsLogged && r->diffRecords > 0) {
    LeftOutLine l;
    l.what = "Differenzsätze";
    l.records = r->diffRecords;
    l.hours = r->diffMinutes / 60.0;
    r->leftOut.insert(r->leftOut.begin(), l);
  }
}

// The person lines: the run's records by person, wage type and cost
// centre. Read person by person in pages; every line goes to take.
int EachPerson(int32_t abr, int16_t lfn, bool noDiffs,
               const std::map<std::string, std::pair<double, bool>>& attrs,
               const TransferReport::PersonSink& take) {
  DbPagedRead read;
  read.select = [](const Dialect&) {
    return "SELECT Zk1Pnr, MAX(Zk1Upn), Zk1Lna, Zk1Kst, COUNT(*), " + SumOf("Zk1Std") + ", " +
           SumOf("Zk1Tge");
  };
  read.from = [](const Dialect& d) { return " FROM " + d.tbl("Zta331Zk1"); };
  read.where = [](const Dialect&) { return std::string("Zk1Abr = ? AND Zk1Lfn = ? AND Zk1Rre <= ?"); };
  read.groupBy = [](const Dialect&) { return std::string(" GROUP BY Zk1Pnr, Zk1Lna, Zk1Kst"); };
  read.key = "Zk1Pnr";
  read.order = "Zk1Lna, Zk1Kst";
  int rc = dbCursorOpenPaged(&g_curPersons, "SQL_Open_CurReportPnr", read,
                             {PLong(abr), PShort(lfn), PShort(static_cast<int16_t>(noDiffs ? 1 : 2))});
  while (rc == DB_OK) {
    PersonLine p;
    rc = dbCursorFetch(&g_curPersons, "SQL_Fetch_CurReportPnr",
                       {CText(&p.pnr, 8, true), CText(&p.upn, 8, true), CText(&p.lna, 20, true),
                        CText(&p.kst, 30, true), CLong(&p.records), CDouble(&p.minutes),
                        CDouble(&p.tenths)});
    if (rc != DB_OK) break;
    auto attr = attrs.find(p.lna);
    if (attr != attrs.end()) {
      if (attr->second.second) {
        p.amount = p.minutes;
        p.minutes = p.tenths = 0;
      } else {
        p.minutes *= attr->second.first;
        p.tenths *= attr->second.first;
      }
    }
    take(p);
  }
  dbCursorClose(&g_curPersons);
  return rc == DB_NO_ROW ? DB_OK : rc;
}

// The embedded engine's index that seeks a person's records of every
// billing (see Dialect::tblVia).
const char* const kPersonRecordsIndex = "IX_Zta331Zk1_Pnr";

// Sum of a column over the records transferred before the run with the
// identity of the difference record d (see the file comment): those of the
// earlier interim runs when d corrects the billing itself, else those of
// earlier billings. Each part is a sum of its own, sought among the
// person's records with the billing bound: by the unique key's leading
// columns the embedded engine would walk every interim record of the
// billing for each difference. A part without records adds 0, as no sum
// reads as 0.
std::string EarlierSum(const Dialect& d, const char* column) {
  std::string part = "COALESCE((SELECT " + SumOf((std::string("o.") + column).c_str()) +
                     " FROM " + d.tblVia("Zta331Zk1", kPersonRecordsIndex, "o") +
                     " WHERE o.Zk1Stz = d.Zk1Stz AND o.Zk1Bdt = d.Zk1Bdt AND "
                     "o.Zk1Pnr = d.Zk1Pnr AND o.Zk1Zkt = d.Zk1Zkt AND o.Zk1Lna = d.Zk1Lna AND "
                     "o.Zk1Lgr = d.Zk1Lgr AND o.Zk1Kst = d.Zk1Kst AND o.Zk1Ktr = d.Zk1Ktr AND "
                     "o.Zk1Von = d.Zk1Von AND o.Zk1Bis = d.Zk1Bis AND ";
  return "(" + part + "d.Zk1Rrn = ? AND o.Zk1Abr = ? AND o.Zk1Lfn BETWEEN 1 AND ?), 0) + " +
         part + "d.Zk1Rrn <> ? AND o.Zk1Abr < ? AND o.Zk1Rre > 0), 0))";
}

// One row of the difference cursor: a difference record and what was
// transferred before for its identity.
struct DiffRecord {
  int32_t rrn = 0;
  std::string pnr, lna;
  int32_t std = 0, tge = 0;
  double oldStd = 0, oldTge = 0;
};

DbCursor g_curDiffRrn;

// The difference records of the run, by earlier billing, person and wage
// type, each with what was transferred before for its identity; every one
// goes to take. The few earlier billings are read one after the other,
// each person by person in pages. 0, or -1 with *failedOp.
int EachDiffRecord(int32_t abr, int16_t lfn, const std::function<void(const DiffRecord&)>& take,
                   const char** failedOp) {
  std::vector<int32_t> rrns;
  int rc = dbCursorOpen(
      &g_curDiffRrn, "SQL_Open_CurReportRrn",
      [](const Dialect& d) {
        return "SELECT DISTINCT Zk1Rrn FROM " + d.tbl("Zta331Zk1") +
               " WHERE Zk1Abr = ? AND Zk1Lfn = ? AND Zk1Rre = 2 ORDER BY Zk1Rrn";
      },
      {PLong(abr), PShort(lfn)});
  while (rc == DB_OK) {
    int32_t rrn = 0;
    rc = dbCursorFetch(&g_curDiffRrn, "SQL_Fetch_CurReportRrn", {CLong(&rrn)});
    if (rc == DB_OK) rrns.push_back(rrn);
  }
  dbCursorClose(&g_curDiffRrn);
  if (rc != DB_NO_ROW) return Failed("SQL_Open_CurReportRrn", failedOp);

  // Earlier interim runs: all of them before the final run, those below
  // its own number before an interim run.
  int32_t lastEarlier = lfn == 0 ? kMaxInterimRun : lfn - 1;
  DbParams earlier = {PLong(abr), PLong(abr), PLong(lastEarlier), PLong(abr), PLong(abr)};
  DbPagedRead read;
  read.select = [](const Dialect& d) {
    // The earlier billing is the bound one, so it is not read back.
    return "SELECT d.Zk1Pnr, d.Zk1Lna, d.Zk1Std, d.Zk1Tge, " + EarlierSum(d, "Zk1Std") + ", " +
           EarlierSum(d, "Zk1Tge");
  };
  read.selectMarkers = 2 * earlier.size();
  read.from = [](const Dialect& d) { return " FROM " + d.tbl("Zta331Zk1") + " d"; };
  read.where = [](const Dialect&) {
    return std::string("d.Zk1Abr = ? AND d.Zk1Lfn = ? AND d.Zk1Rre = 2 AND d.Zk1Rrn = ?");
  };
  read.key = "d.Zk1Pnr";
  read.order = "d.Zk1Lna";
  for (int32_t rrn : rrns) {
    DbParams p = earlier;
    p.insert(p.end(), earlier.begin(), earlier.end());
    p.push_back(PLong(abr));
    p.push_back(PShort(lfn));
    p.push_back(PLong(rrn));
    rc = dbCursorOpenPaged(&g_curDiffs, "SQL_Open_CurReportDiff", read, p);
    while (rc == DB_OK) {
      DiffRecord r;
      rc = dbCursorFetch(&g_curDiffs, "SQL_Fetch_CurReportDiff",
                         {CText(&r.pnr, 8, true), CText(&r.lna, 20, true), CLong(&r.std),
                          CLong(&r.tge), CDouble(&r.oldStd), CDouble(&r.oldTge)});
      r.rrn = rrn;
      if (rc == DB_OK) take(r);
    }
    dbCursorClose(&g_curDiffs);
    if (rc != DB_NO_ROW) return Failed("SQL_Open_CurReportDiff", failedOp);
  }
  return DB_OK;
}

DbCursor g_curUnmapped;

// The bookings of von..bis on the accounts the run logged as not
// transferred, of the persons the billing computed (its summary rows; with
// the run's person filter that person alone) that have no transfer record
// of the account in the run: person by person in pages, each person's
// accounts as the calculation values them (BookedAccount). Every line goes
// to take. 0, or -1.
int EachUnmappedPerson(int32_t abr, int16_t lfn, const std::string& von, const std::string& bis,
                       const std::vector<std::string>& accounts, const std::string& filter,
                       const TransferReport::UnmappedSink& take) {
  if (accounts.empty()) return DB_OK;
  const size_t n = accounts.size();
  const bool filtered = !filter.empty();
  DbPagedRead read;
  read.select = [](const Dialect&) {
    return std::string("SELECT s.Zk2Pnr, b.ZkbZkt, b.ZkbZtr, COUNT(*), SUM(b.ZkbStd)");
  };
  // A person's summary row of the billing is one: the run deletes the
  // billing's rows and writes each person's for the billing's period start.
  // Joined as it is, the rows come in the person order of its key, so a
  // page stops at its last person.
  read.from = [](const Dialect& d) {
    return " FROM " + d.tbl("Zta331Zk2") + " s JOIN " + d.tbl("Zta331Zkb") +
           " b ON b.ZkbPnr = s.Zk2Pnr";
  };
  read.where = [n, filtered](const Dialect& d) {
    std::string in;
    for (size_t i = 0; i < n; i++) in += i == 0 ? "?" : ", ?";
    return "s.Zk2Abr = ? AND s.Zk2Rre = 0 AND b.ZkbZtr IN (1, 3) AND b.ZkbStd <> 0 AND " +
           d.dayBetween("b.ZkbDtm") +
           " AND b.ZkbZkt IN (" + in + ") AND NOT EXISTS (SELECT 1 FROM " +
           d.tblVia("Zta331Zk1", kPersonRecordsIndex, "r") +
           " WHERE r.Zk1Pnr = s.Zk2Pnr AND r.Zk1Abr = ? AND r.Zk1Lfn = ? AND "
           "r.Zk1Zkt = b.ZkbZkt)" +
           (filtered ? " AND s.Zk2Pnr = ?" : "");
  };
  read.groupBy = [](const Dialect&) { return std::string(" GROUP BY s.Zk2Pnr, b.ZkbZkt, b.ZkbZtr"); };
  read.key = "s.Zk2Pnr";
  read.order = "b.ZkbZkt, b.ZkbZtr";
  DbParams p = {PLong(abr), PText(von), PText(bis)};
  for (const std::string& a : accounts) p.push_back(PText(a));
  p.push_back(PLong(abr));
  p.push_back(PShort(lfn));
  if (filtered) p.push_back(PText(filter));
  int rc = dbCursorOpenPaged(&g_curUnmapped, "SQL_Open_CurReportUnmapped", read, p);
  std::string pnr;
  BookedAccount account;
  auto flush = [&]() {
    if (pnr.empty() || account.Bookings() == 0) return;
    UnmappedPersonLine l;
    l.pnr = pnr;
    l.zkt = account.zkt;
    l.bookings = account.Bookings();
    l.minutes = account.Minutes();
    take(l);
  };
  while (rc == DB_OK) {
    std::string p1, zkt;
    int16_t ztr = 0;
    int32_t count = 0;
    double minutes = 0;
    rc = dbCursorFetch(&g_curUnmapped, "SQL_Fetch_CurReportUnmapped",
                       {CText(&p1, 8, true), CText(&zkt, 5, true), CShort(&ztr), CLong(&count),
                        CDouble(&minutes)});
    if (rc != DB_OK) break;
    if (p1 != pnr || zkt != account.zkt) {
      flush();
      pnr = p1;
      account = BookedAccount();
      account.zkt = zkt;
    }
    account.Add(ztr, count, minutes);
  }
  dbCursorClose(&g_curUnmapped);
  if (rc != DB_NO_ROW) return DB_FAIL;
  flush();
  return DB_OK;
}

int SQL_GetReportStagingRows(const char* table, int32_t* rows) {
  // The table name is one of the constant names above, never outside input.
  std::string name = table;
  return dbSelectOne(
      "SQL_GetReportStagingRows",
      [name](const Dialect& d) { return "SELECT COUNT(*) FROM " + d.tbl(name.c_str()); }, {},
      {CLong(rows)});
}

// Sums the difference records per earlier period, person and wage type
// (they come in that order) and hands on each line once it is complete,
// with the period of its earlier billing as far as it can be read.
class DiffGrouper {
 public:
  DiffGrouper(const std::string& circle, int32_t abr, const TransferReport::DiffSink& take)
      : circle_(circle), abr_(abr), take_(take) {}
  void Add(const DiffRecord& d) {
    if (!open_ || line_.of != d.rrn || line_.pnr != d.pnr || line_.lna != d.lna) {
      End();
      line_ = DiffLine();
      line_.of = d.rrn;
      line_.ofInterim = d.rrn == abr_;
      line_.pnr = d.pnr;
      line_.lna = d.lna;
      open_ = true;
    }
    line_.oldMinutes += d.oldStd;
    line_.diffMinutes += d.std;
    line_.newMinutes = line_.oldMinutes + line_.diffMinutes;
    line_.oldTenths += d.oldTge;
    line_.diffTenths += d.tge;
    line_.newTenths = line_.oldTenths + line_.diffTenths;
  }
  void End() {
    if (!open_) return;
    open_ = false;
    if (!line_.ofInterim) {
      if (line_.of != known_) {
        von_.clear();
        bis_.clear();
        known_ = line_.of;
        if (SQL_GetAbrDates(circle_, line_.of, &von_, &bis_) != DB_OK) {
          von_.clear();
          bis_.clear();
        }
      }
      line_.ofVon = von_;
      line_.ofBis = bis_;
    }
    take_(line_);
  }

 private:
  std::string circle_;
  int32_t abr_;
  const TransferReport::DiffSink& take_;
  DiffLine line_;
  bool open_ = false;
  int32_t known_ = 0;
  std::string von_, bis_;
};

int EachDiff(const std::string& circle, int32_t abr, int16_t lfn,
             const TransferReport::DiffSink& take, const char** failedOp) {
  DiffGrouper lines(circle, abr, take);
  int rc = EachDiffRecord(abr, lfn, [&lines](const DiffRecord& d) { lines.Add(d); }, failedOp);
  if (rc != DB_OK) return rc;
  lines.End();
  return DB_OK;
}

// ---- Export folder --------------------------------------------------------------

std::string LocalTime(time_t t) {
  struct tm tm {};
  localtime_r(&t, &tm);
  char buf[32];
  strftime(buf, sizeof buf, "%d.%m.%Y %H:%M:%S", &tm);
  return buf;
}

// A run timestamp dd.mm.yyyy hh:mi:ss as local time; -1 when it is none.
time_t StampToTime(const std::string& stamp) {
  std::string s = SortableTime(stamp);
  if (s.empty()) return -1;
  struct tm tm {};
  tm.tm_year = atoi(s.substr(0, 4).c_str()) - 1900;
  tm.tm_mon = atoi(s.substr(4, 2).c_str()) - 1;
  tm.tm_mday = atoi(s.substr(6, 2).c_str());
  tm.tm_hour = atoi(s.substr(8, 2).c_str());
  tm.tm_min = atoi(s.substr(10, 2).c_str());
  tm.tm_sec = atoi(s.substr(12, 2).c_str());
  tm.tm_isdst = -1;
  return mktime(&tm);
}

// Size, lines and digest of a file; false when it cannot be read.
bool DescribeFile(const std::string& path, ExportFileInfo* info) {
  FILE* f = fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  Sha256 sha;
  Sha256Init(&sha);
  unsigned char buf[65536];
  size_t n;
  char last = '\n';
  info->size = 0;
  info->lines = 0;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) {
    Sha256Update(&sha, buf, n);
    info->size += static_cast<long long>(n);
    for (size_t i = 0; i < n; i++)
      if (buf[i] == '\n') info->lines++;
    last = static_cast<char>(buf[n - 1]);
  }
  bool ok = ferror(f) == 0;
  fclose(f);
  if (last != '\n') info->lines++;
  info->sha256 = Sha256Hex(&sha);
  return ok;
}

// The regular files of the export folder last changed at or after from and
// before the second `until` (< 0: open end); the temporary files of an
// export in progress are not hand-over files.
void ListExportFiles(const std::string& dir, const timespec& from, time_t until,
                     std::vector<ExportFileInfo>* out) {
  std::error_code ec;
  std::vector<std::string> names;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".tmp") == 0) continue;
    struct stat st {};
    if (stat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const timespec& m = st.st_mtim;
    bool after = m.tv_sec > from.tv_sec || (m.tv_sec == from.tv_sec && m.tv_nsec >= from.tv_nsec);
    if (!after || (until >= 0 && m.tv_sec >= until)) continue;
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    ExportFileInfo info;
    info.name = name;
    std::string path = dir + "/" + name;
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) info.modified = LocalTime(st.st_mtim.tv_sec);
    if (DescribeFile(path, &info)) out->push_back(info);
  }
}

}  // namespace

// ---- Collection -------------------------------------------------------------------

namespace {

// yyyymmddhhmiss as yyyy-mm-dd hh:mi:ss.
std::string Style120(const std::string& t) {
  return t.substr(0, 4) + "-" + t.substr(4, 2) + "-" + t.substr(6, 2) + " " + t.substr(8, 2) +
         ":" + t.substr(10, 2) + ":" + t.substr(12, 2);
}

// Records of the billing's run number written within [from, until].
int SQL_GetReportRecordsWithin(int32_t abr, int16_t lfn, const std::string& from,
                               const std::string& until, int32_t* records) {
  return dbSelectOne(
      "SQL_GetReportRecordsWithin",
      [](const Dialect& d) {
        return "SELECT COUNT(*) FROM " + d.tbl("Zta331Zk1") + " WHERE Zk1Abr = ? AND Zk1Lfn = ? AND " +
               d.style("Zk1Dat", 120) + " >= ? AND " + d.style("Zk1Dat", 120) + " <= ?";
      },
      {PLong(abr), PShort(lfn), PText(from), PText(until)}, {CLong(records)});
}

// lug-report: the runs of the log that wrote records of the billing's run
// number, oldest first; the report is of the last of them (its records
// stand), the others are named. 0, or -1 when a count failed.
int FindWritingRuns(const ReportRequest& q, TransferReport* r) {
  std::vector<StoredRun> runs = FindStoredRuns(kLogPath, q.circle, q.schema, q.abr);
  int last = -1;
  for (size_t i = 0; i < runs.size(); i++) {
    std::string until = runs[i].untilSortable.empty() ? "99991231235959" : runs[i].untilSortable;
    int32_t n = 0;
    if (SQL_GetReportRecordsWithin(q.abr, q.lfn, Style120(runs[i].fromSortable), Style120(until),
                                   &n) != DB_OK)
      return DB_FAIL;
    if (n == 0) continue;
    const RunOutcome& o = runs[i].section.outcome;
    WritingRun w;
    w.started = runs[i].section.started;
    w.ended = runs[i].section.ended;
    w.status = static_cast<int16_t>(o.aborted ? o.status : 98);
    w.filter = o.filter;
    w.records = n;
    r->writers.push_back(w);
    last = static_cast<int>(i);
  }
  if (last >= 0) r->log = std::move(runs[static_cast<size_t>(last)].section);
  return DB_OK;
}

bool IsExporter(const TransferReport& r, const char* name) { return r.exporter == name; }

}  // namespace

int CollectTransferReport(const ReportRequest& q, TransferReport* r, const char** failedOp) {
  *r = TransferReport();
  r->schema = q.schema;
  r->circle = q.circle;
  r->abr = q.abr;
  r->lfn = q.lfn;
  r->von = q.von;
  r->bis = q.bis;
  r->lgp = q.lgp;
  r->atRunEnd = q.atRunEnd;
  r->preview = q.preview;
  r->folder = q.folder;
  const ExportRule* rule = FindExportRule(q.lgp);
  if (rule != nullptr) r->exporter = rule->exporter;
  r->exportDir = q.exportDir;
  // Raet and Perman read only the current records: their payroll programs
  // take no difference records.
  r->diffsLeftOut = IsExporter(*r, "Raet") || IsExporter(*r, "Perman");

  // The time only labels the report; without it the report is still sound.
  SQL_GetTimestamp(&r->createdAt);
  if (SQL_GetReportTotals(q.abr, q.lfn, r) != DB_OK) return Failed("SQL_GetReportTotals", failedOp);
  if (SQL_GetReportPersons(q.abr, &r->personsComputed) != DB_OK)
    return Failed("SQL_GetReportPersons", failedOp);
  if (ReadWageTypes(q.abr, q.lfn, r) != DB_OK)
    return Failed("SQL_Open_CurReportLna", failedOp);
  bool factors = r->diffsLeftOut, amounts = IsExporter(*r, "sage");
  if ((factors || amounts) &&
      ApplyMappingAttrs(q.abr, q.lfn, q.lug, r, factors, amounts) != DB_OK)
    return Failed("SQL_Open_CurReportLnaAttr", failedOp);

  std::string logPath = kLogPath;
  if (q.atRunEnd) {
    // The status the run has stored.
    r->status = q.status;
    FindRunSection(logPath, q.circle, q.schema, q.runKey, &r->log, q.rowsWhileWriting);
    r->started = q.runKey;
    r->ended = r->createdAt;
    r->filesKnown = true;
    ListExportFiles(q.exportDir, g_processStart, -1, &r->files);
  } else {
    if (FindWritingRuns(q, r) != DB_OK) return Failed("SQL_GetReportRecordsWithin", failedOp);
    if (!r->log.found)
      FindStoredRunSection(logPath, q.circle, q.schema, q.abr, r->firstRecordAt, &r->log);
    // The billing run's own outcome, not the circle's status now: a later
    // billing may have run since.
    r->statusKnown = r->log.found;
    if (r->log.found) r->status = static_cast<int16_t>(r->log.outcome.aborted ? r->log.outcome.status : 98);
    if (r->log.found) {
      r->started = r->log.started;
      r->ended = r->log.ended;
      time_t from = StampToTime(r->log.started), to = StampToTime(r->log.ended);
      if (from >= 0 && to >= 0) {
        r->filesKnown = true;
        // Times are whole seconds: the run's last second counts, unless the
        // schema's next run began in it, whose files could not be told apart.
        time_t until = to + 1;
        time_t next = StampToTime(r->log.nextStarted);
        if (next >= 0 && next < until) until = next;
        ListExportFiles(q.exportDir, timespec{from, 0}, until, &r->files);
      }
    }
  }
  if (r->log.found) r->messages = GroupLogMessages(r->log.lines);
  AddUpTotals(r);

  bool noDiffs = r->diffsLeftOut;
  auto attrs = r->lnaAttr;
  if (q.rowsWhileWriting) {
    // The lines are read while the report is written, one page at a time.
    std::string circle = q.circle;
    int32_t abr = q.abr;
    int16_t lfn = q.lfn;
    r->eachPerson = [abr, lfn, noDiffs, attrs](const TransferReport::PersonSink& take,
                                               const char** op) {
      return EachPerson(abr, lfn, noDiffs, attrs, take) == DB_OK
                 ? DB_OK
                 : Failed("SQL_Open_CurReportPnr", op);
    };
    r->eachDiff = [circle, abr, lfn](const TransferReport::DiffSink& take, const char** op) {
      return EachDiff(circle, abr, lfn, take, op);
    };
  } else {
    std::vector<PersonLine>* persons = &r->persons;
    if (EachPerson(q.abr, q.lfn, noDiffs, attrs,
                   [persons](const PersonLine& p) { persons->push_back(p); }) != DB_OK)
      return Failed("SQL_Open_CurReportPnr", failedOp);
    std::vector<DiffLine>* diffs = &r->diffs;
    if (EachDiff(q.circle, q.abr, q.lfn, [diffs](const DiffLine& d) { diffs->push_back(d); },
                 failedOp) != DB_OK)
      return DB_FAIL;
  }

  // The accounts the run logged as not transferred, each once.
  std::vector<std::string> accounts;
  for (const UnmappedLine& l : r->log.outcome.unmapped)
    if (std::find(accounts.begin(), accounts.end(), l.zkt) == accounts.end())
      accounts.push_back(ToCp1252(l.zkt));
  const std::string filter = ToCp1252(r->log.outcome.filter);
  if (q.rowsWhileWriting) {
    int32_t abr = q.abr;
    int16_t lfn = q.lfn;
    std::string von = q.von, bis = q.bis;
    r->eachUnmapped = [abr, lfn, von, bis, accounts, filter](
                          const TransferReport::UnmappedSink& take, const char** op) {
      return EachUnmappedPerson(abr, lfn, von, bis, accounts, filter, take) == DB_OK
                 ? DB_OK
                 : Failed("SQL_Open_CurReportUnmapped", op);
    };
  } else {
    std::vector<UnmappedPersonLine>* lines = &r->unmappedPersons;
    if (EachUnmappedPerson(q.abr, q.lfn, q.von, q.bis, accounts, filter,
                           [lines](const UnmappedPersonLine& l) { lines->push_back(l); }) != DB_OK)
      return Failed("SQL_Open_CurReportUnmapped", failedOp);
  }

  if (rule != nullptr) {
    for (const StagingSet& set : kStaging) {
      if (strcmp(set.exporter, rule->exporter) != 0) continue;
      for (const char* table : set.tables) {
        if (table == nullptr) break;
        StagingCount c;
        c.table = table;
        c.readable = SQL_GetReportStagingRows(table, &c.rows) == DB_OK;
        r->staging.push_back(c);
      }
    }
  }
  return DB_OK;
}

// ---- The report file ------------------------------------------------------------------

namespace {

// The circle as a part of a file name: letters, digits and '-' as they
// are, every other byte as %XX.
std::string CircleInName(const std::string& circle) {
  std::string c;
  for (unsigned char ch : circle) {
    bool plain = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') ||
                 ch == '-';
    if (plain) {
      c += static_cast<char>(ch);
    } else {
      char buf[4];
      snprintf(buf, sizeof buf, "%%%02X", ch);
      c += buf;
    }
  }
  return c;
}

// yyyymmdd_hhmmss of a run timestamp; of the local time now when it is none.
std::string StampInName(const std::string& stamp) {
  std::string t = SortableTime(stamp);
  if (t.empty()) {
    time_t now = time(nullptr);
    struct tm tm {};
    localtime_r(&now, &tm);
    char buf[16];
    strftime(buf, sizeof buf, "%Y%m%d%H%M%S", &tm);
    t = buf;
  }
  return t.substr(0, 8) + "_" + t.substr(8, 6);
}

const char* const kPreviewPrefix = "Vorschau_";

}  // namespace

std::string ReportFileName(const std::string& circle, int32_t abr, int16_t lfn,
                           const std::string& stamp) {
  return "Uebergabe_" + CircleInName(circle) + "_" + std::to_string(abr) + "_" +
         std::to_string(lfn) + "_" + StampInName(stamp) + ".html";
}

std::string ReportFolderFor(const std::string& schema) { return HostPath(kReportBase + schema); }

std::string PreviewFolderName(const std::string& circle, int32_t abr, const std::string& stamp) {
  return kPreviewPrefix + CircleInName(circle) + "_" + std::to_string(abr) + "_" +
         StampInName(stamp);
}

bool IsPreviewFolderName(const std::string& name) {
  return name.compare(0, strlen(kPreviewPrefix), kPreviewPrefix) == 0;
}

namespace {

// The files of one report: the page, its second page, the run's log and
// its summary share the stem, so a stem is taken when any of them exists.
const char* const kStemFiles[] = {".html", "_Personen.html", ".log", ".json"};

bool StemTaken(const std::string& dir, const std::string& stem) {
  for (const char* ext : kStemFiles) {
    struct stat st {};
    if (stat((dir + "/" + stem + ext).c_str(), &st) == 0) return true;
  }
  return false;
}

}  // namespace

int WriteReportFile(const TransferReport& report, const std::string& stamp, std::string* path,
                    std::string* error, const char** failedRead) {
  std::string dir = report.folder.empty() ? ReportFolderFor(report.schema) : report.folder;
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    *error = "Berichtsordner " + dir + ": " + ec.message();
    return DB_FAIL;
  }
  std::string name = ReportFileName(report.circle, report.abr, report.lfn, stamp);
  // Each page is written under a name of its own and then linked to its
  // report name: a reader never sees half a report, and an existing report
  // is never replaced. A page goes to its file as it is made.
  using Writer = std::function<int(const TransferReport&, const std::function<bool(const std::string&)>&,
                                   const char**)>;
  auto writeTmp = [&](const std::string& tmp, const TransferReport& page, const Writer& write) {
    FILE* f = fopen(tmp.c_str(), "wb");
    if (f == nullptr) {
      *error = tmp + ": " + strerror(errno);
      return false;
    }
    const char* failedOp = nullptr;
    bool ok = write(page,
                    [f](const std::string& piece) {
                      return fwrite(piece.data(), 1, piece.size(), f) == piece.size();
                    },
                    &failedOp) == 0;
    int writeErrno = errno;
    ok = fflush(f) == 0 && ok;
    int closeRc = fclose(f);
    if (ok && closeRc == 0) return true;
    if (failedOp != nullptr) {
      *error = std::string(failedOp) + ", ERROR: " + std::to_string(g_diag.native) + ", " +
               g_diag.message;
      if (failedRead != nullptr) *failedRead = failedOp;
    } else {
      *error = tmp + ": " + strerror(writeErrno != 0 ? writeErrno : errno);
    }
    unlink(tmp.c_str());
    return false;
  };
  std::string base = name.substr(0, name.size() - 5);
  std::string pid = std::to_string(getpid());
  TransferReport page = report;
  for (int n = 1; n <= 100; n++) {
    std::string stem = n == 1 ? base : base + "_" + std::to_string(n);
    std::string target = dir + "/" + stem + ".html";
    std::string detailsName = stem + "_Personen.html";
    std::string details = dir + "/" + detailsName;
    if (StemTaken(dir, stem)) continue;
    page.detailsFile = detailsName;
    std::string tmp = dir + "/." + stem + ".html." + pid + ".tmp";
    std::string tmpDetails = dir + "/." + detailsName + "." + pid + ".tmp";
    if (!writeTmp(tmpDetails, page, WriteReportDetailsHtml)) return DB_FAIL;
    if (!writeTmp(tmp, page, WriteReportHtml)) {
      unlink(tmpDetails.c_str());
      return DB_FAIL;
    }
    int rc = DB_FAIL;
    bool again = false;
    if (link(tmpDetails.c_str(), details.c_str()) != 0) {
      again = errno == EEXIST;
      if (!again) *error = details + ": " + strerror(errno);
    } else if (link(tmp.c_str(), target.c_str()) != 0) {
      again = errno == EEXIST;
      if (!again) *error = target + ": " + strerror(errno);
      unlink(details.c_str());
    } else {
      *path = target;
      rc = DB_OK;
    }
    unlink(tmp.c_str());
    unlink(tmpDetails.c_str());
    if (!again) return rc;
  }
  *error = dir + "/" + base + ": zu viele Berichte gleichen Namens";
  return DB_FAIL;
}

namespace {

// Writes a file of the report folder under a temporary name and links it to
// its name: it is complete or absent, and an existing file is never
// replaced (EEXIST in *err). 0, or -1 with *error and *err.
int LinkNewFile(const std::string& dir, const std::string& name,
                const std::function<bool(FILE*)>& write, std::string* error, int* err) {
  std::string target = dir + "/" + name;
  std::string tmp = dir + "/." + name + "." + std::to_string(getpid()) + ".tmp";
  *err = 0;
  FILE* f = fopen(tmp.c_str(), "wb");
  if (f == nullptr) {
    *err = errno;
    *error = tmp + ": " + strerror(errno);
    return DB_FAIL;
  }
  bool ok = write(f);
  ok = fflush(f) == 0 && ok;
  int writeErrno = errno;
  ok = fclose(f) == 0 && ok;
  if (ok && link(tmp.c_str(), target.c_str()) == 0) {
    unlink(tmp.c_str());
    return DB_OK;
  }
  *err = ok ? errno : (writeErrno != 0 ? writeErrno : errno);
  *error = (ok ? target : tmp) + ": " + strerror(*err);
  unlink(tmp.c_str());
  return DB_FAIL;
}

bool WriteText(FILE* f, const std::string& text) {
  return fwrite(text.data(), 1, text.size(), f) == text.size();
}

// The run's part of the run log as <stem>.log beside its report: UTF-8 with
// CR LF, so that a run's lines outlast the log's ten generations. 0, or -1:
// a stem already taken gives *err EEXIST and no log line, any other
// failure is logged.
int WriteRunLogFile(const Billing& billing, const std::string& dir, const std::string& stem,
                    int* err) {
  std::string error;
  bool found = true;
  int rc = LinkNewFile(
      dir, stem + ".log",
      [&](FILE* f) {
        found = EachRunSectionLine(kLogPath, billing.circle, billing.schema, billing.timestamp,
                                   [f](const std::string& line) {
                                     return WriteText(f, line) && WriteText(f, "\r\n");
                                   });
        return found;
      },
      &error, err);
  if (rc == DB_OK || *err == EEXIST) return rc;
  if (!found) error = std::string(kLogPath) + ": Abschnitt des Laufs nicht gefunden";
  LogF("Laufprotokoll kann nicht geschrieben werden: %s", error.c_str());
  return rc;
}

// The run's summary as <stem>.json beside its report (run_summary.h). A
// stem already taken gives -1 with *err EEXIST and no log line; any other
// failure is logged.
int WriteRunSummaryFile(const TransferReport& report, const RunSummaryContext& context,
                        const std::string& dir, const std::string& stem, int* err) {
  std::string error;
  std::string json = RunSummaryJson(report, context);
  int rc = LinkNewFile(dir, stem + ".json", [&json](FILE* f) { return WriteText(f, json); },
                       &error, err);
  if (rc != DB_OK && *err != EEXIST)
    LogF("Laufzusammenfassung kann nicht geschrieben werden: %s", error.c_str());
  return rc;
}

// The log file and summary beside the report written at htmlPath. Both
// take its stem; a file of that name already there is logged.
void WriteRunCompanions(const Billing& billing, const TransferReport& report,
                        const std::string& htmlPath) {
  size_t slash = htmlPath.find_last_of('/');
  std::string dir = slash == std::string::npos ? std::string(".") : htmlPath.substr(0, slash);
  std::string name = slash == std::string::npos ? htmlPath : htmlPath.substr(slash + 1);
  std::string stem = name.substr(0, name.size() - 5);  // less ".html"
  RunSummaryContext context;
  context.runKey = billing.timestamp;
  context.interim = billing.interim;
  context.reportFile = name;
  int err = 0;
  if (WriteRunLogFile(billing, dir, stem, &err) == DB_OK) {
    context.logFile = stem + ".log";
  } else if (err == EEXIST) {
    LogF("Laufprotokoll kann nicht geschrieben werden: %s/%s.log: %s", dir.c_str(), stem.c_str(),
         strerror(err));
  }
  if (WriteRunSummaryFile(report, context, dir, stem, &err) != DB_OK && err == EEXIST)
    LogF("Laufzusammenfassung kann nicht geschrieben werden: %s/%s.json: %s", dir.c_str(),
         stem.c_str(), strerror(err));
}

// A run whose report could not be written still leaves its log file and
// its summary, from what needs no database: the billing, the status, its
// part of the log and the files it put in place. problem says why the
// totals are missing. The stem is the one the report would have had.
void WriteRunCompanionsWithoutReport(const ReportRequest& q, const Billing& billing,
                                     const std::string& problem) {
  TransferReport r;
  r.schema = q.schema;
  r.circle = q.circle;
  r.abr = q.abr;
  r.lfn = q.lfn;
  r.von = q.von;
  r.bis = q.bis;
  r.lgp = q.lgp;
  const ExportRule* rule = FindExportRule(q.lgp);
  if (rule != nullptr) r.exporter = rule->exporter;
  r.atRunEnd = true;
  r.status = q.status;
  r.started = q.runKey;
  r.exportDir = q.exportDir;
  FindRunSection(kLogPath, q.circle, q.schema, q.runKey, &r.log, true);
  if (r.log.found) r.messages = GroupLogMessages(r.log.lines);
  r.filesKnown = true;
  // An aborted run has discarded its files.
  if (q.status == 98) ListExportFiles(q.exportDir, g_processStart, -1, &r.files);
  RunSummaryContext context;
  context.runKey = billing.timestamp;
  context.interim = billing.interim;
  context.totalsKnown = false;
  context.reportProblem = problem;
  std::string dir = q.folder.empty() ? ReportFolderFor(q.schema) : q.folder;
  r.preview = q.preview;
  std::error_code ec;
  // A folder that cannot be made was logged by the report already.
  if (!fs::create_directories(dir, ec) && ec) return;
  std::string base = ReportFileName(q.circle, q.abr, q.lfn, billing.timestamp);
  base.erase(base.size() - 5);
  for (int n = 1; n <= 100; n++) {
    std::string stem = n == 1 ? base : base + "_" + std::to_string(n);
    if (StemTaken(dir, stem)) continue;
    int err = 0;
    int rc = WriteRunLogFile(billing, dir, stem, &err);
    if (rc != DB_OK && err == EEXIST) continue;
    if (rc == DB_OK) context.logFile = stem + ".log";
    WriteRunSummaryFile(r, context, dir, stem, &err);
    return;
  }
}

}  // namespace

void WriteRunReport(const Billing& billing, int16_t status) {
  // The progress line must be gone before the end lines reach the console.
  ClearCalcProgress();
  ReportRequest q;
  q.schema = billing.schema;
  q.circle = billing.circle;
  q.abr = billing.abrNum;
  q.lfn = billing.lfn;
  q.von = billing.von;
  q.bis = billing.bis;
  q.lgp = billing.lug.lgp;
  q.lug = billing.lug.lug;
  q.atRunEnd = true;
  q.preview = billing.preview;
  if (billing.preview) q.folder = billing.exportDir;
  q.status = status;
  q.runKey = billing.timestamp;
  q.exportDir = billing.exportDir;
  q.rowsWhileWriting = true;
  TransferReport report;
  const char* op = "";
  if (CollectTransferReport(q, &report, &op) != DB_OK) {
    dbLogError(op);
    LogF("Übergabebericht kann nicht erstellt werden (Lesefehler %d)", DB_FAIL);
    WriteRunCompanionsWithoutReport(
        q, billing, std::string(op) + ", ERROR: " + std::to_string(g_diag.native) + ", " + g_diag.message);
    return;
  }
  std::string path, error;
  const char* failedRead = nullptr;
  if (WriteReportFile(report, billing.timestamp, &path, &error, &failedRead) == DB_OK) {
    WriteRunCompanions(billing, report, path);
    return;
  }
  if (failedRead != nullptr) {
    dbLogError(failedRead);
    LogF("Übergabebericht kann nicht erstellt werden (Lesefehler %d)", DB_FAIL);
    error = std::string(failedRead) + ", ERROR: " + std::to_string(g_diag.native) + ", " +
            g_diag.message;
  } else {
    LogF("Übergabebericht kann nicht geschrieben werden: %s", error.c_str());
  }
  WriteRunCompanionsWithoutReport(q, billing, error);
}

int CollectStoredReport(const std::string& schema, const std::string& circle, int32_t abr,
                        int16_t lfn, TransferReport* report, LugHeader* lugOut,
                        std::string* error) {
  ReportRequest q;
  q.schema = schema;
  q.circle = circle;
  q.abr = abr;
  q.lfn = lfn;
  q.exportDir = ExportFolderFor(schema);
  q.rowsWhileWriting = true;
  int rc = SQL_GetAbrDates(circle, abr, &q.von, &q.bis);
  if (rc == DB_NO_ROW) {
    *error = "Abrechnung " + std::to_string(abr) + " des Abrechnungskreises " + circle +
             " nicht gefunden";
    return DB_FAIL;
  }
  const char* op = "SQL_GetAbrDates";
  LugHeader lug;
  if (rc == DB_OK) {
    rc = SQL_GetLug(circle, &lug);
    op = "SQL_GetLug";
  }
  if (rc == DB_FAIL) {
    *error = std::string(op) + ", ERROR: " + std::to_string(g_diag.native) + ", " + g_diag.message;
    return DB_FAIL;
  }
  q.lgp = lug.lgp;
  q.lug = lug.lug;
  if (CollectTransferReport(q, report, &op) != DB_OK) {
    *error = std::string(op) + ", ERROR: " + std::to_string(g_diag.native) + ", " + g_diag.message;
    return DB_FAIL;
  }
  // A run leaves records, or at least the summary rows of a final billing.
  if (report->personsWithRecords == 0 && (lfn != 0 || report->personsComputed == 0)) {
    *error = "Keine gespeicherte Übergabe für Abrechnung " + std::to_string(abr) + ", Lauf " +
             std::to_string(lfn);
    return DB_FAIL;
  }
  *lugOut = lug;
  return DB_OK;
}

int WriteStoredReport(const std::string& schema, const std::string& circle, int32_t abr,
                      int16_t lfn, TransferReport* report, std::string* path,
                      std::string* error) {
  LugHeader lug;
  if (CollectStoredReport(schema, circle, abr, lfn, report, &lug, error) != DB_OK) return DB_FAIL;
  return WriteReportFile(*report, report->createdAt, path, error);
}
