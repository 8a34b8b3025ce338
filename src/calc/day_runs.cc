// Runs of days of a daily account: the days an account was booked on one
// cost assignment are walked along the system calendar and grouped into
// runs of consecutive days (full days and half days apart); each run
// becomes one record from its first to its last day, with that cost
// assignment. A day booked on another assignment belongs to that
// assignment's runs only, so every day is transferred once. TOPAS lets
// days without target time inside a run pass and stretches the last run to
// the period borders.
//
// Reads Zta331Zkb (day values), Zta327Tag (half days), Zta320Tgb (target
// time) and ZTAZENTRAL.Zta133Bak (calendar); writes Zta331Zk1, or
// Zta331Zk3 under the run key.
#include "calc/day_runs.h"

#include "calc/day_counts.h"
#include "calc/person_page.h"
#include "db/db.h"
#include "tables/work_tables.h"
#include "tables/billing.h"

namespace {

DbCursor g_curZkbRun;

// A run of consecutive days being gathered.
struct DayRun {
  std::string start, end, last;  // first day, last day, last day the walk reached
  int32_t tenths = 0;
  double minutes = 0;
  bool half = false;
};

// A day is a half day when its day record has codes but no full-day code.
// A failed lookup stops the run.
bool IsHalfDay(const CalcState& cs, const std::string& day) {
  DayRecord rec;
  return StopOnFailure(DayRecordOf(cs, day, &rec)) == DB_OK && rec.tgb.empty();
}

// True when the person has a day record of day whose target time is 0.
bool NoTargetTime(const CalcState& cs, const std::string& day) {
  int32_t sol = 0;
  return StopOnFailure(DayTargetOf(cs, day, &sol)) == DB_OK && sol == 0;
}

// The booked days of a run's account and cost assignment, by day: out of
// the page's day values of the record type's accounts when they are given,
// else from the person's own run cursor.
class RunDays {
 public:
  RunDays(const CalcState& cs, const AccountRow& acc, int16_t lu1Ztr,
          const std::vector<std::string>* dayAccounts)
      : paged_(dayAccounts != nullptr) {
    if (!paged_) {
      SQL_Open_CurZkbRun(cs.emp.pnr, acc.zkt, acc.kst, acc.ktr, cs.curVon, cs.curBis, lu1Ztr);
      return;
    }
    std::vector<AccountRow> all;
    read_ = PageDayValues(cs, *dayAccounts, acc.zkt, &all);
    // The run cursor's condition: the cost assignment, and rows without
    // minutes only for a daily line.
    const Dialect& dialect = dbDialect();
    for (const AccountRow& d : all)
      if (dialect.sameText(d.kst, acc.kst) && dialect.sameText(d.ktr, acc.ktr) &&
          (d.std > 0 || lu1Ztr != 0))
        days_.push_back(d);
  }
  ~RunDays() {
    if (!paged_) SQL_Close_CurZkbRun();
  }
  // As SQL_Fetch_CurZkbRun: 0, 100, -1.
  int Next(AccountRow* day) {
    if (!paged_) return SQL_Fetch_CurZkbRun(day);
    if (read_ != DB_OK) return read_;
    if (next_ >= days_.size()) return DB_NO_ROW;
    *day = AccountRow();
    day->pnr = days_[next_].pnr;
    day->dtm = days_[next_].dtm;
    day->std = days_[next_].std;
    next_++;
    return DB_OK;
  }

 private:
  bool paged_;
  int read_ = DB_OK;
  std::vector<AccountRow> days_;
  size_t next_ = 0;
};

class DayRunWriter {
 public:
  DayRunWriter(CalcState* cs, const MappingLine& line, const AccountRow& acc,
               CalcTarget target, int32_t abr, bool nextMonth)
      : cs_(cs), line_(line), acc_(acc), target_(target), abr_(abr), nextMonth_(nextMonth) {}

  // Tenths and minutes of one booked day row; feeds the service-day tenths.
  // A further row of a day already counted (newDay false) brings minutes only.
  void DayValues(const AccountRow& day, bool half, bool newDay, int32_t* tenths,
                 double* minutes) const {
    *tenths = 0;
    if (newDay) *tenths = half ? 5 : 10;
    *minutes = day.std;
    if (line_.svk != 0) cs_->acc->serviceTenths += *tenths;
    if (line_.sol != 0 && NoTargetTime(*cs_, day.dtm)) {
      *tenths = 0;
      *minutes = 0;
    }
  }

  // Starts a run with this single day.
  void Start(DayRun* run, const AccountRow& day, bool half) const {
    run->start = run->end = run->last = day.dtm;
    run->half = half;
    DayValues(day, half, true, &run->tenths, &run->minutes);
  }

  void Write(const DayRun& run) const {
    Zk1Row row;
    row.abr = abr_;
    row.lfn = cs_->run->lfn;
    row.stz = line_.stz;
    row.bdt = run.start;
    row.pnr = cs_->emp.pnr;
    row.zkt = acc_.zkt;
    row.lna = line_.lna;
    row.lgr = GroupCode(line_);
    row.kst = acc_.kst;
    row.ktr = acc_.ktr;
    row.krt = acc_.krt;
    if (line_.tge != 0) {
      row.std = 0;
      row.tge = run.tenths;
    } else {
      row.std = run.minutes;
      row.tge = 0;
    }
    row.stg = acc_.stg;
    row.von = run.start;
    row.bis = run.end;
    row.sts = line_.sts;
    row.rre = line_.rre;
    row.sta = 2;
    row.upn = cs_->emp.upn;
    row.inf = run.half ? 1 : 0;
    cs_->dataWritten = true;
    // Insert, else add, like every other record of the calculation; any
    // other failure stops the run.
    if (target_ == CalcTarget::Zk1) InsertOrAddZk1(row, &cs_->acc->loga2, nextMonth_, "Insert 331Zk1-Status %d");
    else InsertOrAddZk3(cs_->run->timestamp, row, nextMonth_, "Zk3_Insert: %d");
  }

  // TOPAS: a run that the person's days with target time border only outside
  // the period, on the same account, reaches to the period border.
  // A day with target time between the period start and the run start
  // (the run end and the period end) in the page's day records answers the
  // question without a read: the border is then inside the period.
  void Stretch(DayRun* run) const {
    const std::string& pnr = cs_->emp.pnr;
    const std::vector<DayTarget>* days = nullptr;
    bool paged = StopOnFailure(PageDayTargets(*cs_, &days)) == DB_OK;
    bool targetBefore = false, targetAfter = false;
    for (size_t i = 0; paged && i < days->size(); i++) {
      const DayTarget& t = (*days)[i];
      if (t.sol <= 0) continue;
      targetBefore = targetBefore || t.day < run->start;
      targetAfter = targetAfter || t.day > run->end;
    }
    std::string day, zkt;
    if (run->start > cs_->curVon && !targetBefore &&
        StopOnFailure(SQL_GetPrevSol(pnr, run->start, &day)) == DB_OK && day < cs_->curVon &&
        StopOnFailure(SQL_GetZkbZkt(pnr, day, &zkt)) == DB_OK && zkt == acc_.zkt)
      run->start = cs_->curVon;
    day.clear();
    zkt.clear();
    if (run->end < cs_->curBis && !targetAfter &&
        StopOnFailure(SQL_GetNextSol(pnr, run->end, &day)) == DB_OK && day > cs_->curBis &&
        StopOnFailure(SQL_GetZkbZkt(pnr, day, &zkt)) == DB_OK && zkt == acc_.zkt)
      run->end = cs_->curBis;
  }

 private:
  CalcState* cs_;
  const MappingLine& line_;
  const AccountRow& acc_;
  CalcTarget target_;
  int32_t abr_;
  bool nextMonth_;
};

// Result of walking the calendar from the run's last day to a booked day.
enum class Walk { Continues, Breaks, SameDay, CalendarEnds };

// Walks from run->last towards day. TOPAS passes days without target time
// (or without a day record); any other walked day breaks the run.
Walk WalkTo(DayRun* run, bool topas, const CalcState& cs, const std::string& day) {
  for (;;) {
    std::string next;
    if (StopOnFailure(SQL_GetNextCalDay(run->last, &next)) != DB_OK) return Walk::CalendarEnds;
    if (next == day) return Walk::Continues;
    // A second booking row of a day already reached belongs to the run.
    if (next > day) return Walk::SameDay;
    run->last = next;
    if (!topas) return Walk::Breaks;
    int32_t sol = 0;
    if (StopOnFailure(DayTargetOf(cs, next, &sol)) == DB_OK && sol != 0) return Walk::Breaks;
  }
}

}  // namespace

void CalcDayRuns(CalcState* cs, const MappingLine& line, const AccountRow& acc, CalcTarget target,
                 int32_t abr, bool nextMonth, const std::vector<std::string>* dayAccounts) {
  DayRunWriter w(cs, line, acc, target, abr, nextMonth);
  RunDays days(*cs, acc, line.ztr, dayAccounts);
  AccountRow day;
  int rc = days.Next(&day);
  if (rc != DB_OK) {
    StopOnFailure(rc);
    return;
  }
  DayRun run;
  w.Start(&run, day, IsHalfDay(*cs, day.dtm));
  while ((rc = days.Next(&day)) == DB_OK) {
    if (day.dtm == run.last) {
      // Another booking row of the day the run ends on (groups of one cost
      // assignment that differ in cost type, quantity or status): its
      // minutes count, the day itself counts once.
      int32_t tenths;
      double minutes;
      w.DayValues(day, run.half, false, &tenths, &minutes);
      run.minutes += minutes;
      continue;
    }
    bool half = IsHalfDay(*cs, day.dtm);
    if (half != run.half) {
      w.Write(run);
      w.Start(&run, day, half);
      continue;
    }
    int32_t tenths;
    double minutes;
    w.DayValues(day, half, true, &tenths, &minutes);
    run.tenths += tenths;
    run.minutes += minutes;
    Walk walk = WalkTo(&run, cs->run->topas, *cs, day.dtm);
    if (walk == Walk::CalendarEnds) break;  // the run keeps the day's values, not its date
    if (walk == Walk::Continues) {
      run.end = run.last = day.dtm;
    } else if (walk == Walk::Breaks) {
      run.tenths -= tenths;
      run.minutes -= minutes;
      w.Write(run);
      run.start = run.end = run.last = day.dtm;
      run.tenths = tenths;
      run.minutes = minutes;
    }
  }
  // A failed fetch would write the run gathered so far as if it were whole.
  if (rc == DB_FAIL) AbortRun(60);
  if (cs->run->topas) w.Stretch(&run);
  w.Write(run);
}

// Only the day and its minutes are read, with the person that a value
// which does not fit is reported with: account and cost assignment are the
// bound ones, and everything else a run's record carries comes from the
// account row that leads to the run. Every value the driver hands over
// costs, so unused columns are not selected.
int SQL_Open_CurZkbRun(const std::string& pnr, const std::string& zkt, const std::string& kst,
                       const std::string& ktr, const std::string& von, const std::string& bis,
                       int16_t lu1Ztr) {
  return dbCursorOpen(
      &g_curZkbRun, "SQL_Open_CurZkbRun",
      [](const Dialect& d) {
        return "SELECT ZkbPnr, " + d.date102("ZkbDtm") + ", ZkbStd FROM " + d.tbl("Zta331Zkb") +
               " WHERE ZkbPnr = ? AND ZkbZkt = ? AND ZkbKst = ? AND ZkbKtr = ? AND ZkbZtr = 1 "
               "AND " + d.dayBetween("ZkbDtm") + " AND (ZkbStd > 0 OR ? <> 0) ORDER BY ZkbDtm";
      },
      {PText(pnr), PText(zkt), PText(kst), PText(ktr), PText(von), PText(bis), PShort(lu1Ztr)},
      true);
}

int SQL_Fetch_CurZkbRun(AccountRow* r) {
  *r = AccountRow();
  return dbCursorFetch(&g_curZkbRun, "SQL_Fetch_CurZkbRun",
                       {CText(&r->pnr, 8, true), CText(&r->dtm, 10), CLong(&r->std)}, true);
}

int SQL_Close_CurZkbRun() { return dbCursorClose(&g_curZkbRun); }

int SQL_GetNextCalDay(const std::string& day, std::string* next) {
  return dbSelectOneCached(
      "SQL_GetNextCalDay",
      [](const Dialect& d) {
        return "SELECT " + d.date102(d.addDays("BakDtm", 1)) + " FROM " +
               d.central("Zta133Bak") + " WHERE " + d.date102("BakDtm") + " = ?";
      },
      {PText(day)}, {CText(next, 10)}, true);
}

int SQL_GetPrevSol(const std::string& pnr, const std::string& date, std::string* day) {
  return dbSelectOne(
      "SQL_GetPrevSol",
      [](const Dialect& d) {
        return "SELECT " + d.date102("TgbDtm") + " FROM " + d.tbl("Zta320Tgb") +
               " WHERE TgbPnr = ? AND TgbZtr = 1 AND TgbSol > 0 AND " + d.date102("TgbDtm") +
               " < ? ORDER BY TgbDtm DESC";
      },
      {PText(pnr), PText(date)}, {CText(day, 10)}, true);
}

int SQL_GetNextSol(const std::string& pnr, const std::string& date, std::string* day) {
  return dbSelectOne(
      "SQL_GetNextSol",
      [](const Dialect& d) {
        return "SELECT " + d.date102("TgbDtm") + " FROM " + d.tbl("Zta320Tgb") +
               " WHERE TgbPnr = ? AND TgbZtr = 1 AND TgbSol > 0 AND " + d.date102("TgbDtm") +
               " > ? ORDER BY TgbDtm";
      },
      {PText(pnr), PText(date)}, {CText(day, 10)}, true);
}

int SQL_GetZkbZkt(const std::string& pnr, const std::string& day, std::string* zkt) {
  return dbSelectOne(
      "SQL_GetZkbZkt",
      [](const Dialect& d) {
        return "SELECT ZkbZkt FROM " + d.tbl("Zta331Zkb") + " WHERE ZkbPnr = ? AND ZkbZtr = 1 AND " +
               d.date102("ZkbDtm") + " = ?";
      },
      {PText(pnr), PText(day)}, {CText(zkt, 5, true)}, true);
}
