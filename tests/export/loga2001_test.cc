// The Loga2001 export: the time-calendar and variable-table lines of the
// run's transfer records and images, their files byte for byte, the line
// indexes that continue across runs with AkrSsl 0, the dates moved by
// LugMon, the failure paths, and a retro month end to end (INSERT and
// DELETE lines with the sequence numbers of the records they replace).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "db/db.h"
#include "export/export_common.h"
#include "export/export_fixture.h"
#include "tables/billing.h"

namespace {

namespace fs = std::filesystem;

const char* const kKey = "02.04.2024 10:00:00";

// Circle 01 on interface L2 ("LOGA2", firm 10, LugAkr 3), March 2024
// (billing 238). Mapping lines: leave (kind 5), overtime 120 with its cost
// centre, night work 130 without.
const char* const kClient = R"(
  UPDATE Zta171Lug SET LugFir = '10', LugAkr = '3';
  INSERT INTO Zta330Abr (AbrAkr, AbrNum, AbrVon, AbrBis) VALUES
    ('01', 237, '2024-02-01', '2024-02-29');
  INSERT INTO Zta171Lu1 (Lu1Num, Lu1Stz, Lu1Ztk, Lu1Lna, Lu1Gvo, Lu1Kst) VALUES
    ('L2', 'S1', 'URL', 'URL', '2020-01-01', 1),
    ('L2', 'S1', 'UE', '120', '2020-01-01', 1),
    ('L2', 'S1', 'NZ', '130', '2020-01-01', 0);
)";

// A record of person P1 (payroll number 4711) of March.
struct Rec {
  std::string zkt = "UE", lna = "120", lgr = "     ", kst = "KST1234567";
  std::string bdt = "2024-03-01", von = "2024-03-01", bis = "2024-03-31";
  int std = 0, tge = 0, sts = 0, inf = 0, rre = 1;
  double su1 = 0;
  std::string upn = "4711", dat = "2024-03-02 10:00:00";
  int abr = 238;
};

std::string Zk1(const Rec& r) {
  char buf[640];
  snprintf(buf, sizeof buf,
           "INSERT INTO Zta331Zk1 (Zk1Abr, Zk1Lfn, Zk1Stz, Zk1Bdt, Zk1Pnr, Zk1Zkt, Zk1Lna, "
           "Zk1Lgr, Zk1Kst, Zk1Std, Zk1Tge, Zk1Von, Zk1Bis, Zk1Sts, Zk1Rre, Zk1Upn, Zk1Inf, "
           "Zk1Su1, Zk1Dat) VALUES (%d, 0, 'S1', '%s', 'P%s', '%s', '%s', '%s', '%s', %d, %d, "
           "'%s', '%s', %d, %d, '%s', %d, %.0f, '%s');",
           r.abr, r.bdt.c_str(), r.upn.c_str(), r.zkt.c_str(), r.lna.c_str(), r.lgr.c_str(),
           r.kst.c_str(), r.std, r.tge, r.von.c_str(), r.bis.c_str(), r.sts, r.rre,
           r.upn.c_str(), r.inf, r.su1, r.dat.c_str());
  return buf;
}

// An image of the run (rre 3 insert, 4 delete).
std::string Zk5(const Rec& r) {
  char buf[640];
  snprintf(buf, sizeof buf,
           "INSERT INTO Zta331Zk5 (Zk5Key, Zk5Abr, Zk5Stz, Zk5Bdt, Zk5Pnr, Zk5Zkt, Zk5Lna, "
           "Zk5Lgr, Zk5Kst, Zk5Std, Zk5Tge, Zk5Von, Zk5Bis, Zk5Sts, Zk5Rre, Zk5Upn, Zk5Inf, "
           "Zk5Su1) VALUES ('%s', 238, 'S1', '%s', 'P%s', '%s', '%s', '%s', '%s', %d, %d, "
           "'%s', '%s', %d, %d, '%s', %d, %.0f);",
           kKey, r.bdt.c_str(), r.upn.c_str(), r.zkt.c_str(), r.lna.c_str(), r.lgr.c_str(),
           r.kst.c_str(), r.std, r.tge, r.von.c_str(), r.bis.c_str(), r.sts, r.rre,
           r.upn.c_str(), r.inf, r.su1);
  return buf;
}

Rec Leave(double su1, const std::string& von, const std::string& bis, int tenths) {
  Rec r;
  r.zkt = r.lna = "URL";
  r.sts = 5;
  r.su1 = su1;
  r.bdt = r.von = von;
  r.bis = bis;
  r.tge = tenths;
  return r;
}

Rec Monthly(const std::string& zkt, const std::string& lna, const std::string& bdt,
            int minutes) {
  Rec r;
  r.zkt = zkt;
  r.lna = lna;
  r.bdt = bdt;
  r.std = minutes;
  return r;
}

// March of P1 and P2: leave as time-calendar records, monthly values of
// kind 0, and the run's images of a changed leave and of February values.
std::string March() {
  Rec leave = Leave(42, "2024-03-04", "2024-03-08", 25);
  leave.lgr = "AB001";
  Rec half = Leave(43, "2024-03-12", "2024-03-12", 5);
  half.inf = 1;
  Rec nz = Monthly("NZ", "130", "2024-03-01", 90);
  nz.tge = 10;
  Rec diff = Monthly("UE", "120", "2024-03-20", 600);  // difference record: images only
  diff.rre = 2;
  Rec big = Monthly("UE", "120", "2024-03-01", 740730);
  big.upn = "4712";
  Rec feb = Monthly("UE", "120", "2024-02-01", 420);  // February as transferred before
  feb.abr = 237;
  feb.dat = "2024-03-03 10:00:00";
  std::string sql = Zk1(leave) + Zk1(half) + Zk1(Monthly("UE", "120", "2024-03-01", 300)) +
                    Zk1(Monthly("UE", "120", "2024-03-15", 150)) + Zk1(nz) +
                    Zk1(Monthly("XX", "999", "2024-03-01", 60)) + Zk1(diff) + Zk1(big) +
                    Zk1(feb);
  Rec oldLeave = leave, newLeave = Leave(44, "2024-03-04", "2024-03-07", 20);
  newLeave.lgr = "AB001";
  oldLeave.rre = 4;
  newLeave.rre = 3;
  Rec febDel = feb, febIns = Monthly("UE", "120", "2024-02-01", 480);
  febDel.rre = 4;
  febIns.rre = 3;
  Rec nzDel = Monthly("NZ", "130", "2024-02-01", 60);  // never transferred before March
  nzDel.rre = 4;
  return sql + Zk5(newLeave) + Zk5(oldLeave) + Zk5(febIns) + Zk5(febDel) + Zk5(nzDel);
}

class Loga2001Test : public ExportFixture {
 protected:
  void SetUp() override {
    SetUpExport("L2", "LOGA2", kClient, 238);
    inst_.billing.timestamp = kKey;
    ASSERT_EQ(SQL_GetLug("01", &inst_.billing.lug), DB_OK);
    today_ = inst_.Query("MANDANT1", "SELECT date('now', 'localtime')");
    if (!today_.empty()) today_.pop_back();
  }
  // One export per run: what an export noted of its cut values ends with it.
  void TearDown() override {
    LogHandOverSummary();
    ExportFixture::TearDown();
  }

  // Lines joined with CR LF after the leading "."; "{today}" stands for
  // the server date of the run.
  std::string Expected(const std::vector<std::string>& lines) {
    std::string out = ".\r\n";
    for (std::string l : lines) {
      size_t at = l.find("{today}");
      if (at != std::string::npos) l.replace(at, 7, today_);
      out += l + "\r\n";
    }
    return out;
  }
  std::string today_;
};

const std::vector<std::string> kMarchLp1 = {
    "[ZEITENKAL];;000000000042;;;;10;3;4711;;;;2024-03-04;2024-03-08;;;;;AB001;I;2.50;;;;;;;1;;;;",
    "[ZEITENKAL];;000000000043;;;;10;3;4711;;;;2024-03-12;2024-03-12;1;;;;     ;I;0.50;;;;;;;1;;;;",
    "[ZEITENKAL];DELETE;000000000042;;;;10;3;4711;;;;2024-03-04;2024-03-08;;;;;AB001;I;2.50;"
    ";;;;;;1;;;;",
    "[ZEITENKAL];INSERT;000000000044;;;;10;3;4711;;;;2024-03-04;2024-03-07;;;;;AB001;I;2.00;"
    ";;;;;;1;;;;",
};

// Summed per wage type, cost centre (cut to 7; " " without its switch or
// line) and month; a delete line valid from the date the record was
// transferred before, or empty when it was not; 12345.50 keeps its point.
const std::vector<std::string> kMarchLpc = {
    "[VARTAB];;10;3;4711;;;;120;;7,50;;;KST1234;;;;2024-03-01;;{today};;;;",
    "[VARTAB];DELETE;10;3;4711;;;;120;;7,00;;;KST1234;;;;2024-02-01;;2024-03-03;;;;",
    "[VARTAB];INSERT;10;3;4711;;;;120;;8,00;;;KST1234;;;;2024-02-01;;{today};;;;",
    "[VARTAB];;10;3;4711;;;;130;1,00;1,50;;;;;;;2024-03-01;;{today};;;;",
    "[VARTAB];DELETE;10;3;4711;;;;130;;1,00;;;;;;;2024-02-01;;;;;;",
    "[VARTAB];;10;3;4711;;;;999;;1,00;;;;;;;2024-03-01;;{today};;;;",
    "[VARTAB];;10;3;4712;;;;120;;12345.50;;;KST1234;;;;2024-03-01;;{today};;;;",
};

TEST_F(Loga2001Test, WritesBothFilesFromRecordsAndImages) {
  ASSERT_TRUE(inst_.Exec("MANDANT1", March()));
  HandOver(ExportLoga2001);
  EXPECT_EQ(File("Loga2001Lp1.csv"), Expected(kMarchLp1));
  EXPECT_EQ(File("Loga2001Lpc.csv"), Expected(kMarchLpc));
  EXPECT_EQ(inst_.LogLines(), (std::vector<std::string>{
                                  "", "Loga2001 Lohnprogramm Akr: 01, Abrnr: 238 gestartet",
                                  "Loga2001 Lohnprogramm beendet"}));
  EXPECT_EQ(inst_.Query("MANDANT1", "SELECT COUNT(*) FROM Zta331Zk5"), "0\n");
}

TEST_F(Loga2001Test, WithAkrSsl0TheLinesOfARerunFollowThoseOfTheEarlierRuns) {
  ASSERT_TRUE(inst_.Exec("MANDANT1", March()));
  HandOver(ExportLoga2001);
  // A gap left by the payroll program: the next run continues after the
  // highest index present.
  ASSERT_TRUE(inst_.Exec("MANDANT1", "UPDATE Zta333Lpc SET LpcIdx = LpcIdx + 10 WHERE LpcIdx = 7"));
  inst_.billing.akrSsl = 0;
  HandOver(ExportLoga2001);
  std::vector<std::string> lp1 = kMarchLp1, lpc = kMarchLpc;
  lp1.insert(lp1.end(), kMarchLp1.begin(), kMarchLp1.begin() + 2);
  for (size_t i : {0, 3, 5, 6}) lpc.push_back(kMarchLpc[i]);
  EXPECT_EQ(File("Loga2001Lp1.csv"), Expected(lp1));
  EXPECT_EQ(File("Loga2001Lpc.csv"), Expected(lpc));
  EXPECT_EQ(inst_.Query("MANDANT1", "SELECT MIN(Lp1Idx), MAX(Lp1Idx), COUNT(*) FROM Zta333Lp1"),
            "1|6|6\n");
  EXPECT_EQ(inst_.Query("MANDANT1", "SELECT LpcIdx FROM Zta333Lpc WHERE LpcIdx > 6"),
            "17\n18\n19\n20\n21\n");
  // AkrSsl 1 starts afresh.
  inst_.billing.akrSsl = 1;
  HandOver(ExportLoga2001);
  EXPECT_EQ(File("Loga2001Lp1.csv"), Expected({kMarchLp1[0], kMarchLp1[1]}));
  EXPECT_EQ(inst_.Query("MANDANT1", "SELECT MIN(LpcIdx), MAX(LpcIdx) FROM Zta333Lpc"), "1|4\n");
}

TEST_F(Loga2001Test, LugMonMovesMonthsAndImageDates) {
  struct Case { int mon; const char* bdt; const char* month; const char* image; } cases[] = {
      {0, "2024-03-15", "2024-03-01", "2024-03-15"},
      {1, "2024-12-15", "2025-01-01", "2025-01-15"},
      {1, "2024-01-31", "2024-02-01", "2024-02-29"},  // a day above 28: the month's last
      {-1, "2024-03-29", "2024-02-01", "2024-02-29"},
      {-13, "2024-01-10", "2022-12-01", "2022-12-10"},
  };
  for (const Case& c : cases) {
    Rec rec = Monthly("UE", "120", c.bdt, 60), img = rec;
    img.rre = 3;
    char sql[128];
    snprintf(sql, sizeof sql, "DELETE FROM Zta331Zk1; UPDATE Zta171Lug SET LugMon = %d;", c.mon);
    ASSERT_TRUE(inst_.Exec("MANDANT1", sql + Zk1(rec) + Zk5(img)));
    HandOver(ExportLoga2001);
    EXPECT_EQ(inst_.Query("MANDANT1", "SELECT Lp2Dat, Lp2Rre FROM Zta333Lp2 ORDER BY Lp2Rre"),
              std::string(c.month) + "|0\n" + c.image + "|3\n")
        << c.bdt << " LugMon " << c.mon;
  }
}

TEST_F(Loga2001Test, FirmNumberFallsBackToLugAkrThenTheCircle) {
  struct Case { const char* fir; const char* akr; const char* fields; } cases[] = {
      {"10", "3", ";10;3;"}, {"", "3", ";3;3;"}, {"", "", ";01;;"}};
  ASSERT_TRUE(inst_.Exec("MANDANT1", Zk1(Leave(42, "2024-03-04", "2024-03-04", 10))));
  for (const Case& c : cases) {
    ASSERT_TRUE(inst_.Exec("MANDANT1", std::string("UPDATE Zta171Lug SET LugFir = '") + c.fir +
                                           "', LugAkr = '" + c.akr + "'"));
    HandOver(ExportLoga2001);
    EXPECT_EQ(File("Loga2001Lp1.csv"),
              Expected({std::string("[ZEITENKAL];;000000000042;;;") + c.fields +
                        "4711;;;;2024-03-04;2024-03-04;;;;;     ;I;1.00;;;;;;;1;;;;"}))
        << c.fir << "/" << c.akr;
  }
}

TEST_F(Loga2001Test, WageTypesAndCostCentresThatTheirCutsMergeStopTheRun) {
  // Wage types become three characters in a variable-table line, cost
  // centres seven; two values that become one text would reach payroll as
  // one. The same value on two records, or values the cut keeps apart, go.
  Rec kst2 = Monthly("UE", "120", "2024-03-01", 60);
  kst2.kst = "KST1234999";
  Rec wage2 = Monthly("XX", "1202", "2024-03-01", 60);
  Rec wage1 = Monthly("XX", "1201", "2024-03-01", 60);
  Rec other = Monthly("XX", "130", "2024-03-01", 60);
  struct Case { std::vector<Rec> recs; const char* line; } cases[] = {
      {{Monthly("UE", "120", "2024-03-01", 60), kst2},
       "Kostenstelle: \"KST1234567\" und \"KST1234999\" werden beide zu \"KST1234\", "
       "Übergabe abgebrochen"},
      {{wage1, wage2},
       "Lohnart: \"1201\" und \"1202\" werden beide zu \"120\", Übergabe abgebrochen"},
      {{Monthly("UE", "120", "2024-03-01", 60), Monthly("UE", "120", "2024-03-15", 60), other},
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line != nullptr ? c.line : "completes");
    std::string sql = "DELETE FROM Zta331Zk1;";
    for (const Rec& r : c.recs) sql += Zk1(r);
    ASSERT_TRUE(inst_.Exec("MANDANT1", sql));
    if (c.line != nullptr) {
      EXPECT_EQ(BeforeLast(ExpectStop(ExportLoga2001)), c.line);
      continue;
    }
    HandOver(ExportLoga2001);
    EXPECT_EQ(File("Loga2001Lpc.csv"),
              Expected({"[VARTAB];;10;3;4711;;;;120;;2,00;;;KST1234;;;;2024-03-01;;{today};;;;",
                        "[VARTAB];;10;3;4711;;;;130;;1,00;;;;;;;2024-03-01;;{today};;;;"}));
  }
}

TEST_F(Loga2001Test, AFailedStatementStopsTheRunAndLeavesTheFilesAsTheyWere) {
  struct Case { const char* fault; const char* line; } cases[] = {
      {"SQL_Zta333Lp1_Insert:2:547", "Zta333Lp1-InsertFehler, Pnr: 4711, Sqlfhl: 547"},
      {"SQL_Zta333Lpc_Insert:1:2627", "Zta333Lpc-InsertFehler, Pnr: 4711, Sqlfhl: 2627"},
      {"SQLZta333Lp2Insert:1:547", "Zta333Lp2-InsertFehler, Pnr: P4711, Sqlfhl: 547"},
      {"SQLZta333Lp2Update:1:547", "Zta333Lp2-UpdateFehler, Pnr: P4711, Sqlfhl: 547"},
      {"SQL_Open_CurLu1Attr:3", "Fehler beim Lesen Zta171Lu1: -1"},
      {"SQLGetoldDat",
       "Delete: Datum d.alten Satzes nicht gefunden, Pnr: 4711, Lna: 120, Belegdatum: 2024-02-01"},
      {"SQL_Delete_Zta333Lp1", "DeleteFehler ZTA333LP1, Sqlfhl: -1"},
      {"SQL_Open_CurLp1", "     sqlStmt : SELECT Lp1Fld FROM MANDANT1.Zta333Lp1 ORDER BY Lp1Idx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    ASSERT_TRUE(
        inst_.Exec("MANDANT1", "DELETE FROM Zta331Zk1; DELETE FROM Zta331Zk5;" + March()));
    for (const char* name : {"Loga2001Lp1.csv", "Loga2001Lpc.csv"})
      ASSERT_TRUE(PutFile(std::string(kExportDir) + "/" + name, "earlier file\r\n"));
    EXPECT_EQ(BeforeLast(ExpectStop(ExportLoga2001, "LUG_DB_FAIL", c.fault)), c.line);
    EXPECT_EQ(File("Loga2001Lp1.csv"), "earlier file\r\n");
    EXPECT_EQ(File("Loga2001Lpc.csv"), "earlier file\r\n");
  }
}

TEST_F(Loga2001Test, AFileThatCannotBeWrittenStopsTheRunWithStatus60) {
  std::vector<std::string> lines = ExpectStop(ExportLoga2001, "LUG_FILE_FAIL", "open");
  EXPECT_EQ(BeforeLast(lines), "Schnittstellendatei Lpc kann nicht geoeffnet werden !");
  EXPECT_FALSE(HasLine(lines, "Loga2001 Lohnprogramm beendet"));
  EXPECT_FALSE(FileThere("Loga2001Lp1.csv.tmp"));
}

// ---- A retro month end to end ----------------------------------------------------

// Person 1001 on interface L2 ("LOGA2", firm number from LugAkr, one
// earlier period recomputed): overtime of kind 0 and leave as runs of
// days of kind 3, transferred in tenths of days.
const char* const kRetroClient = R"(
  INSERT INTO O1001AbrKreis (AkrNum, AkrLug, AkrRrm, AkrSsl) VALUES ('01', 'L2', 1, 1);
  INSERT INTO Zta171Lug (LugLug, LugLgp, LugFir, LugAkr) VALUES ('L2', 'LOGA2', '', '3');
  INSERT INTO Zta330Abr (AbrAkr, AbrNum, AbrVon, AbrBis) VALUES
    ('01', 239, '2024-04-01', '2024-04-30'), ('01', 240, '2024-05-01', '2024-05-31'),
    ('01', 241, '2024-06-01', '2024-06-30');
  INSERT INTO Zta170Lg1 (Lg1Num, Lg1Stz) VALUES ('LOGA2', 'LA');
  INSERT INTO Zta171Lu1 (Lu1Num, Lu1Stz, Lu1Ztk, Lu1Lna, Lu1Gvo, Lu1Sts, Lu1Ztr, Lu1Rre, Lu1Tge)
  VALUES ('L2', 'LA', 'UE25', '120', '2020-01-01', 0, 0, 1, 0),
         ('L2', 'LA', 'URL', 'URL', '2020-01-01', 3, 1, 1, 1);
  INSERT INTO Zta310Bsv (BsvPnr, BsvAkr, BsvGvo) VALUES ('1001', '01', '2020-01-01');
  INSERT INTO Zta331Zkb (ZkbPnr, ZkbZtr, ZkbDtm, ZkbKst, ZkbKtr, ZkbKrt, ZkbZkt, ZkbStd) VALUES
    ('1001', 3, '2024-05-01', 'K1', 'T1', 'L', 'UE25', 90),
    ('1001', 1, '2024-05-06', 'K1', 'T1', 'L', 'URL', 480),
    ('1001', 1, '2024-05-07', 'K1', 'T1', 'L', 'URL', 480),
    ('1001', 3, '2024-05-01', 'K1', 'T1', 'L', 'URL', 960);
)";

class Loga2001RetroTest : public ProgramFixture {
 protected:
  void SetUp() override { SetUpProgram(kRetroClient, "2024-03-01", "2024-07-31"); }
};

TEST_F(Loga2001RetroTest, ARetroMonthDeletesTheLinesAsTransferredAndInsertsTheNewOnes) {
  std::string today = inst_.Query("MANDANT1", "SELECT date('now', 'localtime')");
  ASSERT_EQ(Run("240").exitCode, 1);
  EXPECT_EQ(File("Loga2001Lp1.csv"),
            ".\r\n[ZEITENKAL];;000000000001;;;;3;3;1001;;;;2024-05-06;2024-05-07;;;;;     ;I;"
            "2.00;;;;;;;1;;;;\r\n");
  // The May billing was transferred on June 1st, 2024.
  ASSERT_TRUE(inst_.Exec("MANDANT1", R"(
    UPDATE Zta331Zk1 SET Zk1Dat = '2024-06-01 08:00:00';
    UPDATE Zta331Zkb SET ZkbStd = 150 WHERE ZkbZkt = 'UE25';
    DELETE FROM Zta331Zkb WHERE ZkbZkt = 'URL' AND ZkbDtm = '2024-05-07';
    UPDATE Zta331Zkb SET ZkbStd = 480 WHERE ZkbZkt = 'URL' AND ZkbZtr = 3;
  )"));
  ASSERT_EQ(Run("241").exitCode, 1);
  if (inst_.Query("MANDANT1", "SELECT date('now', 'localtime')") != today)
    GTEST_SKIP() << "the date changed during the test";
  today.pop_back();
  EXPECT_EQ(Status(), "98\n");
  // The leave as first transferred (number 1) is deleted, the shorter one
  // inserted under the number of its difference record.
  EXPECT_EQ(File("Loga2001Lp1.csv"),
            ".\r\n"
            "[ZEITENKAL];DELETE;000000000001;;;;3;3;1001;;;;2024-05-06;2024-05-07;;;;;     ;I;"
            "2.00;;;;;;;1;;;;\r\n"
            "[ZEITENKAL];INSERT;000000000003;;;;3;3;1001;;;;2024-05-06;2024-05-06;;;;;     ;I;"
            "1.00;;;;;;;1;;;;\r\n");
  EXPECT_EQ(File("Loga2001Lpc.csv"),
            ".\r\n"
            "[VARTAB];DELETE;3;3;1001;;;;120;;1,50;;;K1;;;;2024-05-01;;2024-06-01;;;;\r\n"
            "[VARTAB];INSERT;3;3;1001;;;;120;;2,50;;;K1;;;;2024-05-01;;" + today + ";;;;\r\n");
  EXPECT_EQ(inst_.Query("MANDANT1", "SELECT COUNT(*) FROM Zta331Zk5"), "0\n");
}

}  // namespace
