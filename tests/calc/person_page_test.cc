// The calculation's reads for a page of persons: a billing computed by
// CalcAbr, whose reads serve the persons of each page of the person cursor
// from one statement per read, writes exactly the records and summary
// rows that the same steps write when every read is the person's own; and
// the reads run once per page, not once per person.
#include "calc/person_page.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "calc/balance_rows.h"
#include "calc/booked_accounts.h"
#include "calc/calc_abr.h"
#include "calc/mapping_lines.h"
#include "calc/statistics.h"
#include "db/config_tables.h"
#include "db/db.h"
#include "support/test_install.h"
#include "tables/billing.h"

namespace {

// Circle 01 (and 02, whose persons sort between those of 01) on interface
// L1 with two record types: monthly lines (plain, day by day, check days),
// daily lines (runs of days), the kinds the statistics count, every
// balance code and the interruption line. 150 persons of circle 01 (three
// pages of the person cursor) differ in their rows by their number i:
// employment ranges that begin or end inside May or come in two rows, cost
// assignments, bookings on one or two cost centres, day records with full
// and half-day codes, unpaid days, balances, model days.
const char* const kClient = R"(
  INSERT INTO O1001AbrKreis (AkrNum, AkrLug) VALUES ('01', 'L1'), ('02', 'L1');
  INSERT INTO Zta171Lug (LugLug, LugLgp) VALUES ('L1', 'DATEV');
  INSERT INTO Zta170Lg1 (Lg1Num, Lg1Stz) VALUES
    ('DATEV', 'S1'), ('DATEV', 'S2'), ('PSYBR', 'S1'), ('PSYBR', 'S2'), ('TOPAS', 'S1'),
    ('TOPAS', 'S2');
  INSERT INTO Zta131Fcd (FcdNum, FcdZkt) VALUES ('U', 'D1'), ('H', 'M3'), ('A', 'A5');
  INSERT INTO Zta171Lu1 (Lu1Num, Lu1Stz, Lu1Ztk, Lu1Lna, Lu1Lgr, Lu1Gvo, Lu1Rre, Lu1Tgw, Lu1Tge,
                         Lu1Sol, Lu1Svk, Lu1Sts, Lu1Ztr, Lu1Art) VALUES
    ('L1', 'S1', 'M1', 'W01', '', '2020-01-01', 1, 0, 0, 0, 0, 1, 0, 0),
    ('L1', 'S1', 'M2', 'W02', 'G2', '2020-01-01', 1, 1, 0, 0, 0, 1, 0, 0),
    ('L1', 'S1', 'M3', 'W03', '', '2020-01-01', 1, 0, 1, 1, 1, 1, 0, 0),
    ('L1', 'S1', 'D1', 'W04', '', '2020-01-01', 1, 0, 1, 1, 0, 3, 1, 0),
    ('L1', 'S1', 'D2', 'W05', '', '2020-01-01', 1, 0, 0, 0, 0, 3, 1, 0),
    ('L1', 'S2', 'M1', 'W11', '', '2020-01-01', 1, 0, 0, 0, 0, 1, 0, 0),
    ('L1', 'S2', 'M3', 'W13', '', '2020-01-01', 1, 1, 1, 0, 1, 1, 0, 0),
    ('L1', 'S2', 'D1', 'W14', '', '2020-01-01', 1, 0, 0, 0, 0, 3, 1, 0),
    ('L1', 'S1', 'P1', 'W21', '', '2020-01-01', 0, 0, 0, 0, 0, 102, 0, 1),
    ('L1', 'S1', 'A5', 'W22', '', '2020-01-01', 0, 0, 0, 0, 0, 106, 0, 0),
    ('L1', 'S1', 'K3', 'W23', '', '2020-01-01', 0, 0, 0, 0, 0, 103, 0, 0),
    ('L1', 'S1', 'K4', 'W24', '', '2020-01-01', 0, 0, 0, 0, 0, 104, 0, 0),
    ('L1', 'S1', 'K0', 'W25', '', '2020-01-01', 0, 0, 0, 0, 0, 4, 0, 0),
    ('L1', 'S1', 'ZSF', 'B1', 'SFR', '2020-01-01', 0, 0, 0, 0, 0, 0, 0, 0),
    ('L1', 'S1', 'ZRU', 'B2', 'RUL', '2020-01-01', 0, 0, 0, 0, 0, 0, 0, 0),
    ('L1', 'S1', 'ZGL', 'B3', 'GLT', '2020-01-01', 0, 0, 0, 0, 0, 0, 0, 0),
    ('L1', 'S1', 'ZMG', 'B4', 'MGF', '2020-01-01', 0, 0, 0, 0, 0, 0, 0, 0),
    ('L1', 'S1', 'ZMV', 'B5', 'MGFV', '2020-01-01', 0, 0, 0, 0, 0, 0, 0, 0),
    ('L1', 'S1', 'ZRZ', 'B6', 'RZT', '2020-01-01', 0, 0, 0, 0, 0, 0, 0, 0),
    ('L1', 'S1', 'ZS5', 'B7', 'SLD5V', '2020-01-01', 0, 0, 0, 0, 0, 0, 0, 0),
    ('L1', 'S1', 'UNB', 'W99', '', '2020-01-01', 1, 0, 0, 0, 0, 112, 0, 0);
  INSERT INTO Zta155Sfr (SfrMod, SfrAnz) VALUES ('M1', 8);
  INSERT INTO Zta140Azv (AzvNum, AzvGvo, AzvGbi, AzvSol) VALUES
    ('Z1', '2020-01-01', NULL, 480), ('Z0', '2020-01-01', NULL, 0);

  CREATE TEMP TABLE p AS
  WITH RECURSIVE s(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM s WHERE i < 149)
  SELECT i, printf('%04d', 1000 + i) AS pnr, '01' AS akr FROM s
  UNION ALL SELECT i, printf('%04dX', 1000 + i), '02' FROM s WHERE i % 10 = 0;
  CREATE TEMP TABLE wd AS
  SELECT BakDtm AS d, ROW_NUMBER() OVER (ORDER BY BakDtm) AS k FROM ZTAZENTRAL.Zta133Bak
  WHERE BakDtm BETWEEN '2024-05-01' AND '2024-05-31' AND BakWtg <= 5;
  CREATE TEMP TABLE cal AS
  SELECT BakDtm AS d, BakWtg AS w FROM ZTAZENTRAL.Zta133Bak
  WHERE BakDtm BETWEEN '2024-04-20' AND '2024-06-10';

  INSERT INTO Zta310Bsv (BsvPnr, BsvAkr, BsvGvo, BsvGbi, BsvLug, BsvSfr)
  SELECT pnr, akr,
         CASE WHEN i % 17 = 5 THEN '2024-05-11' WHEN i % 29 = 3 THEN '2024-05-11'
              ELSE '2020-01-01' END,
         CASE WHEN i % 19 = 7 THEN '2024-05-20' END,
         CASE WHEN i % 6 = 0 THEN 'L' || pnr END, CASE WHEN i % 4 = 0 THEN 'M1' ELSE '' END
  FROM p;
  INSERT INTO Zta310Bsv (BsvPnr, BsvAkr, BsvGvo, BsvGbi)
  SELECT pnr, akr, '2020-01-01', '2024-05-10' FROM p WHERE i % 29 = 3;
  INSERT INTO Zta311Zuo (ZuoPnr, ZuoGvo, ZuoKst, ZuoKtr, ZuoKrt)
  SELECT pnr, '2020-01-01', 'K' || (i % 3), 'T1', 'R1' FROM p WHERE i % 11 <> 0;
  INSERT INTO Zta311Zuo (ZuoPnr, ZuoGvo, ZuoKst, ZuoKtr, ZuoKrt)
  SELECT pnr, '2024-05-15', 'KNEW', 'T2', 'R2' FROM p WHERE i % 13 = 0;

  INSERT INTO Zta331Zkb (ZkbPnr, ZkbZtr, ZkbDtm, ZkbKst, ZkbKtr, ZkbKrt, ZkbZkt, ZkbStd, ZkbStg)
  SELECT pnr, 3, '2024-05-01', 'K1', 'T1', 'R1', 'M1', 60 + i % 50, i % 3 FROM p
  UNION ALL SELECT pnr, 3, '2024-05-01', 'K2', 'T1', 'R2', 'M1', 15, 0 FROM p WHERE i % 4 = 0
  UNION ALL SELECT pnr, 3, '2024-05-01', 'K1', 'T1', 'R1', 'M2', 45, 0 FROM p WHERE i % 2 = 0
  UNION ALL SELECT pnr, 3, '2024-05-01', 'K1', 'T1', 'R1', 'M3', 90, 0 FROM p WHERE i % 3 = 0
  UNION ALL SELECT pnr, 1, d, 'K1', 'T1', 'R1', 'D1', CASE WHEN k % 4 = 0 THEN 240 ELSE 480 END, 0
    FROM p, wd WHERE k BETWEEN i % 7 + 1 AND i % 7 + 1 + i % 4
  UNION ALL SELECT pnr, 1, d, 'K2', 'T1', 'R1', 'D1', 480, 0 FROM p, wd
    WHERE i % 5 = 0 AND k IN (15, 16)
  UNION ALL SELECT pnr, 1, d, 'K1', 'T1', 'R1', 'D2', (i % 3) * 100, 0 FROM p, wd
    WHERE k BETWEEN i % 9 + 5 AND i % 9 + 7
  UNION ALL SELECT pnr, 1, d, 'K1', 'T1', 'R1', 'M2', 30, 0 FROM p, wd
    WHERE k IN (i % 5 + 1, i % 5 + 10)
  UNION ALL SELECT pnr, 1, d, 'K1', 'T1', 'R1', 'M3', CASE WHEN k = 20 THEN 0 ELSE 60 END, 0
    FROM p, wd WHERE k BETWEEN i % 6 + 1 AND i % 6 + 3 OR k = 20
  UNION ALL SELECT pnr, 1, d, 'K1', 'T1', 'R1', 'P1', CASE WHEN k % 5 = 0 THEN 0 ELSE 480 END, 0
    FROM p, wd WHERE k % (2 + i % 3) = 0
  UNION ALL SELECT pnr, 1, d, 'K1', 'T1', 'R1', 'K3', 60, 0 FROM p, wd WHERE k IN (3, 8)
  UNION ALL SELECT pnr, 1, d, 'K1', 'T1', 'R1', 'K4', 30, 0 FROM p, wd WHERE k = 12
  UNION ALL SELECT pnr, 1, d, 'K1', 'T1', 'R1', 'K0', 120, 0 FROM p, wd WHERE k = 2
  UNION ALL SELECT pnr, 1, d, 'K1', 'T1', 'R1', 'NOL', 30, 0 FROM p, wd WHERE i % 7 = 0 AND k < 4
  UNION ALL SELECT pnr, 3, '2024-05-01', 'K1', 'T1', 'R1', 'D2', 999, 0 FROM p WHERE i % 9 = 0
  UNION ALL SELECT pnr, 1, d, 'K1', 'T1', 'R1', 'D1', 480, 0 FROM p, wd
    WHERE i % 10 = 1 AND k IN (21, 22)
  UNION ALL SELECT pnr, 1, d, 'K1', 'T1', 'R1', 'D1', 480, 0 FROM p,
    (SELECT '2024-04-30' AS d UNION ALL SELECT '2024-06-03') WHERE i % 10 IN (1, 2);

  INSERT INTO Zta327Tag (TagPnr, TagTag, TagTgb, TagHtv, TagVon, TagOne)
  SELECT ZkbPnr, ZkbDtm, CASE WHEN ZkbStd = 480 THEN 'U' END, CASE WHEN ZkbStd = 240 THEN 'U' END,
         ZkbDtm || ' 08:00:00', 0
  FROM Zta331Zkb WHERE ZkbZkt = 'D1' AND ZkbKst = 'K1'
  UNION ALL SELECT ZkbPnr, ZkbDtm, NULL, CASE WHEN CAST(substr(ZkbDtm, 9) AS INTEGER) % 2 = 0
                                              THEN 'H' END, ZkbDtm || ' 07:00:00', 1
  FROM Zta331Zkb WHERE ZkbZkt = 'M3' AND ZkbZtr = 1
  UNION ALL SELECT pnr, d, 'A', NULL, d || ' 09:00:00', 1 FROM p, wd WHERE i % 4 = 0 AND k = 6;

  INSERT INTO Zta320Tgb (TgbPnr, TgbZtr, TgbDtm, TgbSol, TgbUnb, TgbSa1, TgbVt1, TgbSa2, TgbVt2,
                         TgbSa3, TgbVt3, TgbVt5)
  SELECT pnr, 1, d, CASE WHEN w <= 5 THEN 480 ELSE 0 END,
         CASE WHEN i % 8 = 0 AND d BETWEEN '2024-05-06' AND '2024-05-13' THEN 480 ELSE 0 END,
         CASE WHEN d >= '2024-05-28' THEN i + CAST(substr(d, 9) AS INTEGER) ELSE 0 END,
         i % 7, i % 5 * 10, 3, i, 4, CAST(substr(d, 9) AS INTEGER)
  FROM p, cal WHERE i % 9 <> 4 OR d <= '2024-05-25';
  INSERT INTO Zta320Tgb (TgbPnr, TgbZtr, TgbDtm, TgbMax)
  SELECT pnr, 3, '2024-05-01', 600 + i FROM p WHERE i % 5 <> 2;
  INSERT INTO Zta332Sfz (SfzPnr, SfzDtm, SfzAnt, SfzGen, SfzGvv)
  SELECT pnr, '2024-04-30', 30, 1, 1 FROM p WHERE i % 8 = 0
  UNION ALL SELECT pnr, '2024-05-31', 20, 5, 3 - i % 2 FROM p WHERE i % 4 = 0;
  INSERT INTO Zta332Utg (UtgPnr, UtgDtm, UtgRtg, UtgVtg)
  SELECT pnr, '2024-04-30', 10, 2 FROM p
  UNION ALL SELECT pnr, '2024-05-20', 12 + i % 5, 3 FROM p WHERE i % 3 <> 0
  UNION ALL SELECT pnr, '2024-06-01', 99, 99 FROM p;
  INSERT INTO Zta329Ztg (ZtgPnr, ZtgVon, ZtgAzt)
  SELECT pnr, d, CASE WHEN k % 3 = 0 THEN 'Z0' ELSE 'Z1' END FROM p, wd WHERE i % 2 = 1;
  UPDATE Zta320Tgb SET TgbSol = 0
  WHERE TgbZtr = 1 AND TgbDtm IN ('2024-05-14', '2024-05-21') AND CAST(TgbPnr AS INTEGER) % 3 = 1;
  UPDATE Zta320Tgb SET TgbSol = 0
  WHERE TgbZtr = 1 AND TgbDtm IN ('2024-05-01', '2024-05-31') AND CAST(TgbPnr AS INTEGER) % 10 = 1;
  UPDATE Zta320Tgb SET TgbSol = 0
  WHERE TgbZtr = 1 AND TgbDtm IN ('2024-05-01', '2024-05-02') AND CAST(TgbPnr AS INTEGER) % 10 = 2;
)";

// Transfer records (without their insert time) and summary rows.
const char* const kResults =
    "SELECT Zk1Abr, Zk1Lfn, Zk1Stz, Zk1Bdt, Zk1Pnr, Zk1Zkt, Zk1Lna, Zk1Lgr, Zk1Kst, Zk1Ktr, "
    "Zk1Krt, Zk1Std, Zk1Tge, Zk1Stg, Zk1Von, Zk1Bis, Zk1Sts, Zk1Rre, Zk1Sta, Zk1Upn, Zk1Inf, "
    "Zk1Su1 FROM Zta331Zk1 ORDER BY 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15, 16";
const char* const kSummaries = "SELECT * FROM Zta331Zk2 ORDER BY 1, 2, 3, 13";

class PersonPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(inst_.Create());
    ASSERT_TRUE(inst_.FillCalendar("2024-03-01", "2024-07-31"));
    ASSERT_TRUE(inst_.Exec("MANDANT1", "ATTACH DATABASE '" + inst_.dbdir +
                                           "/ZTAZENTRAL.db' AS ZTAZENTRAL;" + kClient));
  }

  void Connect() {
    ASSERT_EQ(dbConnect("", "", "lugtest", "MANDANT1"), DB_OK);
    inst_.billing = Billing();
    inst_.billing.schema = "MANDANT1";
    inst_.billing.circle = "01";
    inst_.billing.abrNum = 240;
    inst_.billing.timestamp = "18.12.2026 10:00:00";
    inst_.billing.von = "2024.05.01";
    inst_.billing.bis = "2024.05.31";
    ASSERT_EQ(SQL_GetLug("01", &inst_.billing.lug), DB_OK);
  }

  // The steps CalcAbr runs for each employment row of the circle, in its
  // order, with a state that holds no page: every read is the person's own.
  void PersonByPerson(BookingLedger* ledger) {
    CalcRunState acc;
    acc.ledger = ledger;
    CalcState cs;
    const Billing& run = inst_.billing;
    cs.run = &run;
    cs.periodNum = cs.billingNum = cs.maskAbr = run.abrNum;
    cs.acc = &acc;
    cs.circle = run.circle;
    cs.lug = run.lug;
    cs.curVon = cs.abrVon = run.von;
    cs.curBis = cs.abrBis = run.bis;
    cs.bookingDate = cs.lug.dtm == 2 ? cs.abrBis : cs.abrVon;
    Loga2Init(&acc.loga2, false);
    ReadRecordTypes(&cs, true);
    ReadInterruptionLine(&cs);
    std::istringstream rows(inst_.Query(
        "MANDANT1",
        "SELECT BsvPnr, BsvAkr, replace(BsvGvo, '-', '.'), COALESCE(replace(BsvGbi, '-', '.'), "
        "''), "
        "COALESCE(BsvLug, ''), BsvSfr FROM Zta310Bsv WHERE BsvAkr = '01' ORDER BY BsvPnr, "
        "BsvGvo DESC"));
    std::string line, previousPnr;
    while (std::getline(rows, line)) {
      std::vector<std::string> f;
      std::stringstream in(line);
      std::string field;
      while (std::getline(in, field, '|')) f.push_back(field);
      f.resize(6);
      cs.emp = EmploymentRow();
      cs.emp.pnr = f[0];
      cs.emp.akr = f[1];
      cs.emp.gvo = f[2];
      cs.emp.gbi = f[3];
      cs.emp.lug = f[4];
      cs.emp.sfr = f[5];
      cs.dataWritten = false;
      if (!BeginEmploymentRow(&cs, false, &previousPnr)) continue;
      acc.serviceTenths = 0;
      if (!run.interim) {
        CalcStatisticsBeforeBalance(&cs);
        WriteBalanceRows(&cs);
        CalcStatisticsAfterBalance(&cs);
        if (cs.newPerson && cs.intr.found) CountInterruptions(&cs);
      } else {
        cs.stats = PersonStats();
        cs.stats.calDays = 0;
      }
      if (cs.newPerson) {
        CalcMappingLines(&cs);
        AccountPersonBookings(cs, ledger);
      }
      if (run.interim) acc.serviceTenths = 0;
      WriteSummaryRow(&cs);
    }
  }

  std::string Results() {
    return inst_.Query("MANDANT1", kResults) + "--\n" + inst_.Query("MANDANT1", kSummaries);
  }
  // What the accounting of the booked minutes found.
  static std::string Accounted(const BookingLedger& l) {
    std::string s = std::to_string(l.persons) + " " + std::to_string(l.bookings) + " " +
                    std::to_string(l.minutes) + "\n";
    for (const BookingLedger::Missed& m : l.missed)
      s += m.lug + " " + m.zkt + " " + m.reason + " " + std::to_string(m.persons) + " " +
           std::to_string(m.bookings) + " " + std::to_string(m.minutes) + "\n";
    return s;
  }

  TestInstall inst_;
};

TEST_F(PersonPageTest, PagedReadsGiveWhatEachPersonsOwnReadsGive) {
  struct Case {
    const char* lgp;
    bool topas;
    int16_t lfn;
    const char* filter;
  } cases[] = {{"DATEV", false, 0, ""},
               {"PSYBR", false, 0, ""},
               {"TOPAS", true, 0, ""},
               {"DATEV", false, 1, ""},
               {"DATEV", false, 0, "1070"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lgp) + " run " + std::to_string(c.lfn) + " " + c.filter);
    ASSERT_TRUE(inst_.Exec("MANDANT1", std::string("DELETE FROM Zta331Zk1; DELETE FROM Zta331Zk2; "
                                                   "UPDATE Zta171Lug SET LugLgp = '") +
                                           c.lgp + "';"));
    Connect();
    inst_.billing.topas = c.topas;
    inst_.billing.lfn = c.lfn;
    inst_.billing.interim = c.lfn != 0;
    inst_.billing.filter = c.filter;
    CalcRunState acc;
    BookingLedger pagedLedger, ownLedger;
    acc.ledger = &pagedLedger;
    long before = dbStatementCount();
    ASSERT_EQ(CalcAbr(BillingPeriod(inst_.billing, &acc)), DB_OK);
    long paged = dbStatementCount() - before;
    std::string results = Results();
    ASSERT_NE(results.find("|W04|"), std::string::npos);
    ASSERT_FALSE(pagedLedger.missed.empty());

    ASSERT_TRUE(inst_.Exec("MANDANT1", "DELETE FROM Zta331Zk1; DELETE FROM Zta331Zk2;"));
    before = dbStatementCount();
    PersonByPerson(&ownLedger);
    long own = dbStatementCount() - before;
    EXPECT_EQ(Results(), results);
    EXPECT_EQ(Accounted(ownLedger), Accounted(pagedLedger));
    // Both write the same rows; the paged run reads far less often.
    if (*c.filter == '\0') {
      EXPECT_LT(paged * 2, own);
    }
    dbDisconnect();
  }
}

}  // namespace

namespace {

// Executions of each operation in a trace file.
std::map<std::string, int> Executions(const std::string& trace) {
  std::map<std::string, int> n;
  std::istringstream in(ReadFile(trace));
  std::string op;
  while (std::getline(in, op)) n[op]++;
  return n;
}

TEST_F(PersonPageTest, ReadsRunOncePerPageNotOncePerPerson) {
  ASSERT_TRUE(inst_.Exec("MANDANT1", R"(
    UPDATE O1001AbrKreis SET AkrRrm = 1;
    INSERT INTO Zta330Abr (AbrAkr, AbrNum, AbrVon, AbrBis) VALUES
      ('01', 239, '2024-04-01', '2024-04-30'), ('01', 240, '2024-05-01', '2024-05-31');
  )"));
  std::string trace = inst_.root + "/trace.txt";
  ASSERT_EQ(
      inst_.Run({"lugtest", "MANDANT1", "01", "240", "0"}, {"LUG_DB_TRACE=" + trace}).exitCode, 1);
  std::map<std::string, int> n = Executions(trace);
  // 150 persons are three pages, in the billing of May and in the retro
  // calculation of April; the retro step reads no balances and finds no
  // check days to count in April, where nothing is booked.
  const int pages = 3;
  const struct {
    const char* op;
    int runs;
  } reads[] = {
      {"SQL_Open_CurPnr", 2 * pages},  // keys and rows of each page
      {"SQL_Open_CurPnrRR", 2 * pages},
      {"SQLCurOpen_zeitkonto", 2 * 2 * 2 * pages},  // two record types, two forms
      {"SQL_Open_CurZkbDay", 2 * 2 * pages},
      {"SQL_GetTag", 2 * pages},
      {"SQL_GetTgbSol", 2 * pages},
      {"SQL_GetTgbMax", 2 * pages},
      {"SQL_Open_CurPresenceDays", 2 * pages},
      {"SQL_Open_CurTagDays", 2 * pages},  // day records and booked days, in May
      {"SQL_GetZuoKst", 2 * pages},
      {"SQL_GetSfz", pages},
      {"SQL_GetUtg", pages},
      {"SQL_GetTgbBalance", 3 * pages},  // three ways of choosing the day record
      {"SQL_NewInAkr(SQL1)", pages},
      {"SQL_GetZk2", pages},
      {"SQL_Open_CurZkbBooked", pages},  // the billing's accounting of its bookings
  };
  for (const auto& r : reads) {
    SCOPED_TRACE(r.op);
    EXPECT_EQ(n[r.op], r.runs);
  }
  // Configuration the days look up runs once per value looked up: three
  // day codes, one shift-free model, three employment ranges shorter than
  // May (from the 11th, up to the 20th, up to the 10th).
  const struct {
    const char* op;
    int most;
  } lookups[] = {
      {"SQL_GetFcdZkt", 3},
      {"SQL_GetAbsenceAccount", 3},
      {"SQL_GetSfrAnz", 1},
      {"SQL_CountCalDays", 3},
  };
  for (const auto& l : lookups) {
    SCOPED_TRACE(l.op);
    EXPECT_GE(n[l.op], 1);
    EXPECT_LE(n[l.op], l.most);
  }
}

}  // namespace
