// The Loga400 export: month values (Zta333B01), hours (Zta333B06), the
// absence calendar (Zta333Bzr) with its carry-over rows (Zta331Zk4) into
// the next billing, reruns with AkrSsl 0, the failure paths in-process on
// hand-written transfer records, and a retro month end to end (difference
// images into Zta333B05, recomputed absences into the calendar).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "db/db.h"
#include "export/export_common.h"
#include "export/export_fixture.h"
#include "tables/billing.h"

namespace {

const char* const kKey = "02.05.2024 10:00:00";

// Circle 01 on interface LG1 ("LOGA", firm 12345), billings March to May
// 2024, record types B1 and SS, mapping lines of the hours rows: 1001
// passes its cost centre, 2002 withholds it, 300 scales the hours by 1.5.
const char* const kClient = R"(
  INSERT INTO O1001AbrKreis (AkrNum, AkrLug) VALUES ('01', 'LG1');
  INSERT INTO Zta171Lug (LugLug, LugLgp, LugFir, LugAkr) VALUES ('LG1', 'LOGA', '12345', '7');
  INSERT INTO Zta330Abr (AbrAkr, AbrNum, AbrVon, AbrBis) VALUES
    ('01', 238, '2024-03-01', '2024-03-31'), ('01', 239, '2024-04-01', '2024-04-30'),
    ('01', 240, '2024-05-01', '2024-05-31');
  INSERT INTO Zta170Lg1 (Lg1Num, Lg1Stz, Lg1Stt, Lg1Zes) VALUES
    ('LOGA', 'B1', 1, 1), ('LOGA', 'SS', 0, 0);
  INSERT INTO Zta171Lu1 (Lu1Num, Lu1Stz, Lu1Ztk, Lu1Lna, Lu1Gvo, Lu1Kst, Lu1Mog) VALUES
    ('LG1', 'B6', 'UE', '1001', '2020-01-01', 1, 0),
    ('LG1', 'B6', 'NZ', '2002', '2020-01-01', 0, 0),
    ('LG1', 'LS', 'SO', '300', '2020-01-01', 1, 1.5);
  INSERT INTO Zta331Zk2 (Zk2Abr, Zk2Pnr, Zk2Bdt, Zk2Stt, Zk2Ant, Zk2Zes) VALUES
    (239, 'P1', '2024-04-01', 30.0, 190, 170.5), (239, 'P3', '2024-04-01', 30.0, 0, 120);
)";

// A transfer record of April (billing 239) of person P1 (payroll number
// 7001234, which the person field takes whole), dated on its first day.
struct Rec {
  std::string stz, bdt = "2024-04-01", zkt = "Z", lna = "W";
  std::string kst = "K1";
  int std = 0, tge = 0, sts = 0;
  std::string von, bis;
  std::string pnr = "P1", upn = "7001234";
  int abr = 239, rre = 1;
};

std::string Insert(const Rec& r) {
  std::string von = r.von.empty() ? r.bdt : r.von, bis = r.bis.empty() ? r.bdt : r.bis;
  char buf[512];
  snprintf(buf, sizeof buf,
           "INSERT INTO Zta331Zk1 (Zk1Abr, Zk1Lfn, Zk1Stz, Zk1Bdt, Zk1Pnr, Zk1Zkt, Zk1Lna, "
           "Zk1Kst, Zk1Ktr, Zk1Krt, Zk1Std, Zk1Tge, Zk1Von, Zk1Bis, Zk1Sts, Zk1Rre, Zk1Upn) "
           "VALUES (%d, 0, '%s', '%s', '%s', '%s', '%s', '%s', 'T1', 'R1', %d, %d, '%s', '%s', "
           "%d, %d, '%s');",
           r.abr, r.stz.c_str(), r.bdt.c_str(), r.pnr.c_str(), r.zkt.c_str(), r.lna.c_str(),
           r.kst.c_str(), r.std, r.tge, von.c_str(), bis.c_str(), r.sts, r.rre, r.upn.c_str());
  return buf;
}

Rec B1(int sts, int minutes, int tenths, const std::string& zkt) {
  Rec r;
  r.stz = "B1";
  r.sts = sts;
  r.std = minutes;
  r.tge = tenths;
  r.zkt = zkt;
  return r;
}

Rec Hours(const std::string& stz, const std::string& bdt, const std::string& zkt,
          const std::string& lna, const std::string& kst, int minutes) {
  Rec r;
  r.stz = stz;
  r.bdt = bdt;
  r.zkt = zkt;
  r.lna = lna;
  r.kst = kst;
  r.std = minutes;
  return r;
}

Rec Absence(const std::string& lna, const std::string& von, const std::string& bis) {
  Rec r;
  r.stz = "ZR";
  r.bdt = r.von = von;
  r.bis = bis;
  r.zkt = "URL";
  r.lna = lna;
  r.tge = 10;
  return r;
}

class Loga400Test : public ExportFixture {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(Install(kClient));
    UseBilling(239, "2024.04.01", "2024.04.30");
  }
  // One export per run: what an export noted of its cut values ends with it.
  void TearDown() override {
    LogHandOverSummary();
    ExportFixture::TearDown();
  }

  void UseBilling(int32_t abr, const char* von, const char* bis) {
    inst_.billing = ::Billing();
    inst_.billing.schema = "MANDANT1";
    inst_.billing.circle = "01";
    inst_.billing.abrNum = abr;
    inst_.billing.akrSsl = 1;
    inst_.billing.timestamp = kKey;
    inst_.billing.von = von;
    inst_.billing.bis = bis;
    ASSERT_EQ(SQL_GetLug("01", &inst_.billing.lug), DB_OK);
  }

  void Records(const std::vector<Rec>& recs) {
    std::string sql;
    for (const Rec& r : recs) sql += Insert(r);
    ASSERT_TRUE(inst_.Exec("MANDANT1", sql));
  }

  // Calendar rows "firm|person|month|dd=code ..." with the day columns
  // that hold something, ordered by key.
  std::string Calendar() {
    std::string cols;
    for (int d = 1; d <= 32; d++) {
      char c[16];
      snprintf(c, sizeof c, ", BzrT%02d", d);
      cols += c;
    }
    std::string rows = inst_.Query(
        "MANDANT1", "SELECT BzrFir, BzrPnr, BzrBdt" + cols +
                        " FROM Zta333Bzr ORDER BY BzrFir, BzrPnr, BzrBdt");
    std::string out;
    size_t pos = 0;
    while (pos < rows.size()) {
      size_t eol = rows.find('\n', pos);
      std::string line = rows.substr(pos, eol - pos);
      pos = eol + 1;
      std::vector<std::string> f;
      size_t p = 0;
      for (;;) {
        size_t bar = line.find('|', p);
        f.push_back(line.substr(p, bar == std::string::npos ? std::string::npos : bar - p));
        if (bar == std::string::npos) break;
        p = bar + 1;
      }
      out += f[0] + "|" + f[1] + "|" + f[2] + "|";
      for (int d = 1; d <= 32 && 2 + d < static_cast<int>(f.size()); d++) {
        if (f[2 + d].empty()) continue;
        char c[16];
        snprintf(c, sizeof c, " %02d=", d);
        out += c + f[2 + d];
      }
      out += "\n";
    }
    return out;
  }

};

// The month values, hours and absences of April of two persons.
const std::vector<Rec> kApril = [] {
  std::vector<Rec> v = {
      B1(101, 0, 200, "AT"), B1(1, 9600, 0, "SOL"), B1(102, 0, 190, "ANW"),
      B1(105, 0, 20, "URL"), B1(5, 90, 0, "URS"),   B1(3, 60, 0, "GLZ"),
      Hours("B6", "2024-04-02", "UE", "1001", "KOSTENSTELLE-12", 90),
      Hours("B6", "2024-04-03", "NZ", "2002", "K2", 30),
      Hours("B6", "2024-04-04", "XX", "999", "KOSTENSTELLE-OHNE-ZEILE", 45),
      Hours("LS", "2024-04-01", "SO", "300", "K3", 60),
      Hours("XY", "2024-04-01", "UE", "100", "K1", 60),  // no record type of Loga400
      Hours("B6", "2024-04-05", "UE", "1001", "K1", 0),  // no value
      Absence("ABS01", "2024-04-05", "2024-04-09"),
      Absence("KRA", "2024-04-25", "2024-04-30")};
  // A difference record reaches the payroll program as images only.
  Rec diff = Hours("B6", "2024-04-08", "UE", "1001", "K1", 600);
  diff.rre = 2;
  v.push_back(diff);
  // Person P2: no summary row; an hours row and an absence to the period end.
  Rec p2 = B1(1, 120, 0, "SOL");
  Rec p2h = Hours("B6", "2024-04-10", "UE", "1001", "K9", 30);
  Rec p2a = Absence("URL", "2024-04-29", "2024-04-30");
  for (Rec* r : {&p2, &p2h, &p2a}) {
    r->pnr = "P2";
    r->upn = "8002";
  }
  v.insert(v.end(), {p2, p2h, p2a});
  // Person P3: sick days on record type SS, which exports neither calendar
  // days nor the monthly maximum.
  Rec p3 = B1(108, 0, 30, "KRK");
  p3.stz = "SS";
  p3.pnr = "P3";
  p3.upn = "P3";
  v.push_back(p3);
  return v;
}();

TEST_F(Loga400Test, HandsOverMonthValuesHoursAndTheCalendar) {
  Records(kApril);
  HandOver(ExportLoga400);
  EXPECT_EQ(inst_.LogLines(),
            (std::vector<std::string>{
                "", "Loga400 Lohnprogramm fuer Akr: 01 mit der Abrnr: 239 gestartet",
                "Loga400 Lohnprogramm beendet"}));
  // P1: 20 work days, 160 target hours, 19 presence days (Zk2Ant 190), 2
  // leave days, 1.5 leave hours; kind 3 adds zeros. P2 has no summary
  // row: no calendar days, no monthly maximum. P3's record type withholds
  // both.
  EXPECT_EQ(inst_.Query("MANDANT1",
                        "SELECT B01Art, B01Fir, B01Pnr, B01Fln, B01Bdt, B01Ltt, B01Arb, B01Sol, "
                        "B01Stg, B01Anw, B01Url, B01Krk, B01Urs, B01Krs, B01Std, B01Sos "
                        "FROM Zta333B01 ORDER BY B01Pnr"),
            "B1|12|7001234|0|202404|1|20|160.0|30|19.0|2.0|0.0|1.5|0.0|170.5|0.0\n"
            "B1|12|8002|0|202404|1|0|2.0|0|0.0|0.0|0.0|0.0|0.0|0.0|0.0\n"
            "B1|12|P3|0|202404|1|0|0.0| |0.0|0.0|3.0|0.0|0.0|0.0|0.0\n");
  // Lines per person in the order record type, date; the cost centre cut
  // to 10, withheld by line 2002, kept whole without mapping line; LS
  // hours scaled by 1.5; the absence code is the wage type's first three.
  EXPECT_EQ(inst_.Query("MANDANT1",
                        "SELECT B06Art, B06Fir, B06Pnr, B06Bln, B06Bdt, B06Ltt, B06Aks, B06Bks, "
                        "B06Lna, B06Lbt, B06Bzt FROM Zta333B06 ORDER BY B06Pnr, B06Bln"),
            "B6|12|7001234|1|202404|2|KOSTENSTEL|KOSTENSTEL|100|0.0|1.5\n"
            "B6|12|7001234|2|202404|3| | |200|0.0|0.5\n"
            "B6|12|7001234|3|202404|4|KOSTENSTELLE-OHNE-ZEILE|KOSTENSTELLE-OHNE-ZEILE|999|0.0|"
            "0.75\n"
            "B6|12|7001234|4|202404|1|K3|K3|300|0.0|1.5\n"
            "B6|12|8002|1|202404|10|K9|K9|100|0.0|0.5\n");
  EXPECT_EQ(Calendar(),
            "12|7001234|202404| 05=ABS 10=0 25=KRA\n"
            "12|8002|202404| 29=URL\n");
  // The absences to the period end carry "0" into May.
  EXPECT_EQ(inst_.Query("MANDANT1",
                        "SELECT Zk4Key, Zk4Abr, Zk4Lfn, Zk4Stz, Zk4Bdt, Zk4Pnr, Zk4Zkt, Zk4Lna, "
                        "Zk4Lgr, Zk4Kst, Zk4Std, Zk4Tge, Zk4Von, Zk4Bis, Zk4Sts, Zk4Upn "
                        "FROM Zta331Zk4 ORDER BY Zk4Pnr"),
            std::string(kKey) + "|239|0|ZR*E|2024-05-25|7001234|*ANW*|0| |K1|0|10|2024-05-01|"
                                "2024-05-01|0|7001234\n" +
                kKey + "|239|0|ZR*E|2024-05-29|8002|*ANW*|0| |K1|0|10|2024-05-01|2024-05-01|0|"
                       "8002\n");
  EXPECT_EQ(inst_.Query("MANDANT1", "SELECT COUNT(*) FROM Zta333B05"), "0\n");
}

TEST_F(Loga400Test, PayrollMonthDayAndFirmFollowTheInterface) {
  struct Case {
    const char* fir; int mon, dtm; const char* bdt; const char* row;
  } cases[] = {
      {"12345", 0, 0, "2024-03-31", "12|202403|31"},  // no shift: the day as booked
      {"12345", 1, 0, "2024-01-31", "12|202402|29"},
      {"12345", 1, 0, "2023-01-30", "12|202302|28"},
      {"12345", 1, 0, "2024-03-29", "12|202404|30"},  // above 28: the month's last day
      {"12345", 1, 0, "2024-12-15", "12|202501|15"},
      {"12345", -1, 0, "2024-01-15", "12|202312|15"},
      {"12345", -2, 0, "2024-01-15", "12|202311|15"},
      {"12345", 13, 0, "2024-12-31", "12|202601|31"},
      {"12345", 1, 0, "2100-01-31", "12|210002|28"},  // 2100 is no leap year
      {"12345", 0, 3, "2024-03-05", "12|202403|0"},
      {"", 0, 0, "2024-03-05", "01|202403|5"},
  };
  for (const Case& c : cases) {
    char sql[256];
    snprintf(sql, sizeof sql,
             "DELETE FROM Zta331Zk1; UPDATE Zta171Lug SET LugFir = '%s', LugMon = %d, "
             "LugDtm = %d;",
             c.fir, c.mon, c.dtm);
    ASSERT_TRUE(inst_.Exec("MANDANT1", sql));
    Records({Hours("B6", c.bdt, "UE", "100", "K1", 60)});
    HandOver(ExportLoga400);
    EXPECT_EQ(inst_.Query("MANDANT1", "SELECT B06Fir, B06Bdt, B06Ltt FROM Zta333B06"),
              std::string(c.row) + "\n")
        << c.bdt << " LugMon " << c.mon << " LugDtm " << c.dtm << " LugFir " << c.fir;
  }
}

TEST_F(Loga400Test, ARerunWithAkrSsl0AddsValuesAndCarriesOverOnce) {
  Records(kApril);
  HandOver(ExportLoga400);
  inst_.billing.akrSsl = 0;
  inst_.billing.timestamp = "02.05.2024 11:00:00";
  size_t mark = inst_.LogLines().size();
  HandOver(ExportLoga400);
  EXPECT_EQ(inst_.LogLinesAfter(mark),
            (std::vector<std::string>{
                "", "Loga400 Lohnprogramm fuer Akr: 01 mit der Abrnr: 239 gestartet",
                "Loga400 Lohnprogramm beendet"}));
  // Values are summed per key; calendar days, presence days and the
  // monthly maximum are set, month and day of the first row stay.
  EXPECT_EQ(inst_.Query("MANDANT1",
                        "SELECT B01Pnr, B01Bdt, B01Arb, B01Sol, B01Stg, B01Anw, B01Std "
                        "FROM Zta333B01 ORDER BY B01Pnr"),
            "7001234|202404|40|320.0|30|19.0|170.5\n8002|202404|0|4.0|0|0.0|0.0\n"
            "P3|202404|0|0.0| |0.0|0.0\n");
  EXPECT_EQ(inst_.Query("MANDANT1",
                        "SELECT B06Pnr, B06Bln, B06Bzt FROM Zta333B06 ORDER BY B06Pnr, B06Bln"),
            "7001234|1|3.0\n7001234|2|1.0\n7001234|3|1.5\n7001234|4|3.0\n8002|1|1.0\n");
  EXPECT_EQ(Calendar(),
            "12|7001234|202404| 05=ABS 10=0 25=KRA\n"
            "12|8002|202404| 29=URL\n");
  EXPECT_EQ(inst_.Query("MANDANT1", "SELECT COUNT(*) FROM Zta331Zk4"), "2\n");
}

TEST_F(Loga400Test, CarryOverPutsZeroOnTheFirstOfTheNextMonth) {
  Records(kApril);
  HandOver(ExportLoga400);
  // May: P1's sickness goes on until the 3rd, P2 is back on the 1st.
  Rec may = Absence("KRA", "2024-05-01", "2024-05-03");
  may.abr = 240;
  Records({may});
  UseBilling(240, "2024.05.01", "2024.05.31");
  for (int akrSsl : {1, 0}) {
    inst_.billing.akrSsl = static_cast<int16_t>(akrSsl);
    size_t mark = inst_.LogLines().size();
    HandOver(ExportLoga400);
    // A second run meets its own calendar rows and overwrites them.
    EXPECT_EQ(inst_.LogLinesAfter(mark),
              (std::vector<std::string>{
                  "", "Loga400 Lohnprogramm fuer Akr: 01 mit der Abrnr: 240 gestartet",
                  "Loga400 Lohnprogramm beendet"}))
        << "AkrSsl " << akrSsl;
    EXPECT_EQ(Calendar(),
              "12|7001234|202405| 01=KRA 04=0\n"
              "12|8002|202405| 01=0\n")
        << "AkrSsl " << akrSsl;
  }
  // A billing without a previous one reads no carry-over rows.
  ASSERT_TRUE(inst_.Exec("MANDANT1", "DELETE FROM Zta330Abr WHERE AbrNum < 240"));
  inst_.billing.akrSsl = 1;
  size_t mark = inst_.LogLines().size();
  HandOver(ExportLoga400);
  std::vector<std::string> lines = inst_.LogLinesAfter(mark);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[2], "AbrNummmer des Vormonats kann nicht ermittelt werden! Error: 100");
  EXPECT_EQ(Calendar(), "12|7001234|202405| 01=KRA 04=0\n");
}

TEST_F(Loga400Test, RowsOfAnotherMonthAreNeverAddedTo) {
  // April is handed over; May's export with AkrSsl 0 meets April's rows,
  // which the payroll program has not taken yet. Its B06 line 1 and its B01
  // row have the keys of April's: adding would book May's hours in April.
  struct Case { Rec may; const char* line; } cases[] = {
      {Hours("B6", "2024-05-02", "UE", "1001", "K1", 60),
       "Zta333B06-UpdateFehler, Pnr: P1, Sqlfhl: 100"},
      {Hours("B1", "2024-05-02", "Z", "W", "K1", 60),
       "Zta333B01-UpdateFehler, Pnr: P1, Sqlfhl: 100"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.line);
    ASSERT_TRUE(inst_.Exec("MANDANT1", "DELETE FROM Zta331Zk1"));
    UseBilling(239, "2024.04.01", "2024.04.30");
    Rec april = c.may;
    april.bdt = "2024-04-02";
    Records({april});
    HandOver(ExportLoga400);
    LogHandOverSummary();
    c.may.abr = 240;
    Records({c.may});
    UseBilling(240, "2024.05.01", "2024.05.31");
    inst_.billing.akrSsl = 0;
    EXPECT_EQ(BeforeLast(ExpectStop(ExportLoga400)), c.line);
  }
}

TEST_F(Loga400Test, WhatItsFieldsCannotTakeStopsTheRunAndADayBackAfterThe31stGoesToTheNextMonth) {
  Rec longNumber = Hours("B6", "2024-04-02", "UE", "1001", "K1", 60);
  longNumber.upn = "12345678";
  Rec other = Hours("B6", "2024-04-03", "UE", "1002", "K1", 60);
  other.pnr = "P2";
  other.upn = "8002";
  // line: the line before the abort; nullptr = the run completes.
  struct Case { std::vector<Rec> recs; const char* line; } cases[] = {
      {{longNumber},
       "Pnr P1: Personalnummer 12345678 passt nicht in das Feld (7 Stellen), Übergabe abgebrochen"},
      {{Hours("B6", "2024-04-02", "UE", "1001", "K1", 60), other},
       "Lohnart: \"1001\" und \"1002\" werden beide zu \"100\", Übergabe abgebrochen"},
      {{Absence("ABS", "2024-03-25", "2024-03-31")}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line != nullptr ? c.line : "completes");
    ASSERT_TRUE(inst_.Exec("MANDANT1", "DELETE FROM Zta331Zk1"));
    Records(c.recs);
    if (c.line != nullptr) {
      EXPECT_EQ(BeforeLast(ExpectStop(ExportLoga400)), c.line);
      continue;
    }
    HandOver(ExportLoga400);
    // The 31st of March is not the period end: the day back is the 1st of
    // April, the month after the absence's row.
    EXPECT_EQ(Calendar(), "12|7001234|202403| 25=ABS\n12|7001234|202404| 01=0\n");
  }
}

TEST_F(Loga400Test, AFailedStatementStopsTheRunWithStatus60) {
  struct Case { const char* fault; std::vector<std::string> last; } cases[] = {
      {"SQL_Delete_Zta333B06", {"DeleteFehler ZTA333B06, Sqlfhl: -1"}},
      {"SQL_Zta333B01_Insert:1:547", {"Zta333B01-InsertFehler, Pnr: P1, Sqlfhl: 547"}},
      {"SQL_Zta333B06_Insert:2:547", {"Zta333B06-InsertFehler, Pnr: P1, Sqlfhl: 547"}},
      {"SQL_Open_CurLu1Attr", {"Fehler beim Lesen Zta171Lu1: -1"}},
      {"SQL_Zta331Zk4InsertNxtMonth:1:547", {"      Fehler Schreiben Zk4 (1): 547"}},
      {"SQL_Zta333Bzr_Insert:1:547",
       {"     sqlStmt : INSERT INTO MANDANT1.Zta333Bzr *",
        "Zta333Bzr-InsertFehler, Pnr: P1, Err: 547"}},
      {"SQL_GetZk2Loga", {"     SQL_GetZk2Loga, ERROR: *", "     sqlStmt : SELECT Zk2Stt*"}},
      {"SQL_Open_CurZk1Loga",
       {"     SQL_Open_CurZk1Loga, ERROR: *", "     sqlStmt : SELECT Zk1Stz*"}},
      {"SQL_Open_CurZk5", {"      Fehler Öffnen Tab.Zta331Zk5: -1"}},
  };
  Records(kApril);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    std::vector<std::string> lines = ExpectStop(ExportLoga400, "LUG_DB_FAIL", c.fault);
    std::vector<std::string> expected = c.last;
    expected.push_back("Abbruch wegen Fehler, Status: 60");
    ASSERT_GE(lines.size(), expected.size()) << c.fault;
    // A line given with a final '*' is compared up to it.
    size_t first = lines.size() - expected.size();
    for (size_t i = 0; i < expected.size(); i++) {
      const std::string& e = expected[i];
      bool prefix = !e.empty() && e.back() == '*';
      EXPECT_EQ(prefix ? lines[first + i].substr(0, e.size() - 1) : lines[first + i],
                prefix ? e.substr(0, e.size() - 1) : e)
          << c.fault;
    }
  }
}

// ---- A retro month end to end ----------------------------------------------------

// Person 1001 on interface LG1 ("LOGA", one earlier period recomputed):
// overtime as hours (B6) and leave as runs of days (ZR), April to June.
const char* const kRetroClient = R"(
  INSERT INTO O1001AbrKreis (AkrNum, AkrLug, AkrRrm, AkrSsl) VALUES ('01', 'LG1', 1, 1);
  INSERT INTO Zta171Lug (LugLug, LugLgp, LugFir) VALUES ('LG1', 'LOGA', '4711');
  INSERT INTO Zta330Abr (AbrAkr, AbrNum, AbrVon, AbrBis) VALUES
    ('01', 239, '2024-04-01', '2024-04-30'), ('01', 240, '2024-05-01', '2024-05-31'),
    ('01', 241, '2024-06-01', '2024-06-30');
  INSERT INTO Zta170Lg1 (Lg1Num, Lg1Stz) VALUES ('LOGA', 'B6'), ('LOGA', 'ZR');
  INSERT INTO Zta171Lu1 (Lu1Num, Lu1Stz, Lu1Ztk, Lu1Lna, Lu1Gvo, Lu1Sts, Lu1Ztr, Lu1Rre) VALUES
    ('LG1', 'B6', 'UE25', '120', '2020-01-01', 1, 0, 1),
    ('LG1', 'ZR', 'URL', 'URL', '2020-01-01', 3, 1, 1);
  INSERT INTO Zta310Bsv (BsvPnr, BsvAkr, BsvGvo, BsvLug)
    VALUES ('1001', '01', '2020-01-01', '9000100');
  INSERT INTO Zta331Zkb (ZkbPnr, ZkbZtr, ZkbDtm, ZkbKst, ZkbKtr, ZkbKrt, ZkbZkt, ZkbStd) VALUES
    ('1001', 3, '2024-05-01', 'K1', 'T1', 'L', 'UE25', 90),
    ('1001', 1, '2024-05-06', 'K1', 'T1', 'L', 'URL', 480),
    ('1001', 1, '2024-05-07', 'K1', 'T1', 'L', 'URL', 480),
    ('1001', 1, '2024-05-30', 'K1', 'T1', 'L', 'URL', 480),
    ('1001', 1, '2024-05-31', 'K1', 'T1', 'L', 'URL', 480),
    ('1001', 3, '2024-05-01', 'K1', 'T1', 'L', 'URL', 1920);
)";

class Loga400RetroTest : public ProgramFixture {
 protected:
  void SetUp() override { SetUpProgram(kRetroClient, "2024-03-01", "2024-07-31"); }
};

TEST_F(Loga400RetroTest, ARetroMonthReachesThePayrollProgramAsSignedHoursAndANewCalendar) {
  ASSERT_EQ(Run("240").exitCode, 1);
  // After the May transfer the overtime becomes 150 minutes and the 7th is
  // no longer a leave day.
  ASSERT_TRUE(inst_.Exec("MANDANT1", R"(
    UPDATE Zta331Zkb SET ZkbStd = 150 WHERE ZkbZkt = 'UE25';
    DELETE FROM Zta331Zkb WHERE ZkbZkt = 'URL' AND ZkbDtm = '2024-05-07';
    UPDATE Zta331Zkb SET ZkbStd = 1440 WHERE ZkbZkt = 'URL' AND ZkbZtr = 3;
  )"));
  EXPECT_EQ(Run("241").exitCode, 1);
  EXPECT_EQ(Status(), "98\n");
  // The overtime of May as delete image (-1.5 hours) and insert image.
  EXPECT_EQ(inst_.Query("MANDANT1",
                       "SELECT B05Art, B05Fir, B05Pnr, B05Bln, B05Bdt, B05Ltt, B05Aks, B05Lna, "
                       "B05Bzt FROM Zta333B05 ORDER BY B05Bln"),
            "B5|47|9000100|1|202405|1|K1|120|-1.5\n"
            "B5|47|9000100|2|202405|1|K1|120|2.5\n");
  EXPECT_EQ(inst_.Query("MANDANT1", "SELECT COUNT(*) FROM Zta333B06"), "0\n");
  // May's calendar written anew from the recomputed leave, with its day
  // back; June starts with "0" after the leave to the end of May.
  std::string cols;
  for (const char* d : {"01", "06", "07", "08", "30"}) cols += std::string(", BzrT") + d;
  EXPECT_EQ(inst_.Query("MANDANT1",
                       "SELECT BzrFir, BzrPnr, BzrBdt" + cols + " FROM Zta333Bzr ORDER BY BzrBdt"),
            "47|9000100|202405||URL|0||URL\n"
            "47|9000100|202406|0||||\n");
  // The images of the run and the recomputed period records are gone; the
  // carry-over row of May stays for an export of May with AkrSsl 1.
  EXPECT_EQ(inst_.Query("MANDANT1", "SELECT COUNT(*) FROM Zta331Zk5"), "0\n");
  EXPECT_EQ(inst_.Query("MANDANT1", "SELECT Zk4Abr, Zk4Stz, Zk4Bdt FROM Zta331Zk4"),
            "240|ZR*E|2024-06-30\n");
}

}  // namespace
