// The LODAS export: the staging rows summed per key, the current file and
// the earlier-period files from the run's difference images, the mapping
// refusals, the limit of twelve earlier files, the fatal paths, and a retro
// month of the built program end to end.
#include <gtest/gtest.h>

#include "export/export_common.h"
#include "export/export_fixture.h"
#include "tables/billing.h"

namespace {

const char* const kRunKey = "18.12.2026 10:00:00";

// The header every file starts with.
std::string Header(const std::string& berater, const std::string& mandant) {
  return "[Allgemein]\r\nZiel=LODAS\r\nBeraterNr=" + berater + "\r\nMandantenNr=" + mandant +
         "\r\nFeldtrennzeichen=;\r\nStringbegrenzer=\"\r\nZahlenkomma=.\r\n"
         "Datumsformat=TT.MM.JJJJ\r\n\r\n[Satzbeschreibung]\r\n"
         "1;u_lod_bwd_buchung_standard;pnr#bwd;abrechnung_zeitraum#bwd;bs_nr#bwd;"
         "bs_wert_butab#bwd;la_eigene#bwd;kostenstelle#bwd;kostentraeger#bwd;\r\n";
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

// Circle 01 on interface L1 (LODAS), billing 240 of March 2024, connected
// in this process. Z1/120 withholds the cost unit, Z3/1400 the cost
// centre, Z2/130 passes both; Z9 has no mapping line.
class LodasTest : public ExportFixture {
 protected:
  void SetUp() override {
    SetUpExport("L1", "LODAS",
                "UPDATE Zta171Lug SET LugFir = 'F1', LugAkr = '77';"
                "INSERT INTO Zta171Lu1 (Lu1Num, Lu1Stz, Lu1Ztk, Lu1Lna, Lu1Gvo, Lu1Kst, Lu1Ktr) "
                "VALUES ('L1', 'LS', 'Z1', '120', '2020-01-01', 1, 0), "
                "('L1', 'LS', 'Z2', '130', '2020-01-01', 1, 1), "
                "('L1', 'LS', 'Z3', '1400', '2020-01-01', 0, 1)");
    inst_.billing.timestamp = kRunKey;
  }

  static std::string Name(int n) { return "LodasSST-" + std::to_string(n) + ".txt"; }
  std::string File(int n) { return ExportFixture::File(Name(n)); }
  bool Exists(int n) { return FileThere(Name(n)); }
  void Touch(int n) {
    ASSERT_TRUE(
        PutFile(std::string(kExportDir) + "/" + Name(n), "left over from an earlier run\r\n"));
  }
};

// Records of billing 240: minutes, days, neither; a cost unit withheld and
// one withheld cost centre; two records that differ only in the cost unit;
// a record without mapping line; and records of another
// run, of another billing and a difference record, none of them read.
const char* const kRecords =
    "INSERT INTO Zta331Zk1 (Zk1Abr, Zk1Lfn, Zk1Stz, Zk1Bdt, Zk1Pnr, Zk1Zkt, Zk1Lna, Zk1Kst, "
    "Zk1Ktr, Zk1Std, Zk1Tge, Zk1Rre, Zk1Von, Zk1Bis, Zk1Upn) VALUES "
    "(240, 0, 'LS', '2024-03-01', 'P1', 'Z1', '120', '1000', 'T1', 450, 0, 1, '2024-03-01', '2024-03-31', '4711'), "
    "(240, 0, 'LS', '2024-03-15', 'P1', 'Z1', '120', '1000', 'T1', 60, 0, 1, '2024-03-01', '2024-03-31', '4711'), "
    "(240, 0, 'LS', '2024-03-01', 'P1', 'Z2', '130', '2000', 'B', 30, 0, 1, '2024-03-01', '2024-03-31', '4711'), "
    "(240, 0, 'LS', '2024-03-01', 'P1', 'Z2', '130', '2000', 'A', 90, 0, 1, '2024-03-01', '2024-03-31', '4711'), "
    "(240, 0, 'LS', '2024-03-01', 'P2', 'Z3', '1400', 'K3', 'T3', 0, 5, 1, '2024-03-01', '2024-03-31', '4712'), "
    "(240, 0, 'LS', '2024-03-01', 'P2', 'Z9', '900', 'K9', 'T9', -30, 0, 0, '2024-03-01', '2024-03-31', '4712'), "
    "(240, 0, 'LS', '2024-03-01', 'P3', 'Z1', '120', 'K1', 'T1', 0, 0, 1, '2024-03-01', '2024-03-31', '4713'), "
    "(240, 0, 'LS', '2024-03-01', 'P7', 'Z1', '120', 'K1', 'T1', 60, 0, 2, '2024-03-01', '2024-03-31', '4717'), "
    "(240, 3, 'LS', '2024-03-01', 'P8', 'Z1', '120', 'K1', 'T1', 60, 0, 1, '2024-03-01', '2024-03-31', '4718'), "
    "(241, 0, 'LS', '2024-03-01', 'P9', 'Z1', '120', 'K1', 'T1', 60, 0, 1, '2024-03-01', '2024-03-31', '4719')";

TEST_F(LodasTest, CurrentRowsAreSummedPerKeyAndWrittenToTheCurrentFile) {
  ASSERT_TRUE(inst_.Exec("MANDANT1", kRecords));
  const std::string once = Header("77", "F1") + "\r\n[Bewegungsdaten]\r\n" +
                           Lines({"1;4711;01.03.2024;01;7.50;120;1000;;",
                                  "1;4711;01.03.2024;01;2.00;130;2000;A;",
                                  "1;4711;15.03.2024;01;1.00;120;1000;;",
                                  "1;4712;01.03.2024;01;-0.50;900;K9;T9;",
                                  "1;4712;01.03.2024;10;0.50;1400;;T3;",
                                  "1;4713;01.03.2024;10;0.00;120;K1;;"});
  const std::string twice = Header("77", "F1") + "\r\n[Bewegungsdaten]\r\n" +
                            Lines({"1;4711;01.03.2024;01;15.00;120;1000;;",
                                   "1;4711;01.03.2024;01;4.00;130;2000;A;",
                                   "1;4711;15.03.2024;01;2.00;120;1000;;",
                                   "1;4712;01.03.2024;01;-1.00;900;K9;T9;",
                                   "1;4712;01.03.2024;10;1.00;1400;;T3;",
                                   "1;4713;01.03.2024;10;0.00;120;K1;;"});
  const std::vector<std::string> log = {"",
                                        "LODAS-Lohnprogramm Akr: 01, Abrnr: 240 gestartet",
                                        "Fehler beim Lesen Zta171Lu1: 100",  // P2, Z9
                                        "7 Datensätze aus Zta333Zk1 gelesen.",
                                        "6 Datensätze in Datei(en) geschrieben.",
                                        "LODAS-Lohnprogramm beendet"};
  // A second run with AkrSsl 0 adds to the rows of the first; AkrSsl 1
  // starts afresh. Files of earlier periods from an earlier run disappear.
  Touch(1);
  Touch(12);
  struct Case { int16_t akrSsl; const std::string& file; const char* staging; } cases[] = {
      {1, once, "2.0|A\n"}, {0, twice, "4.0|A\n"}, {1, once, "2.0|A\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.akrSsl);
    inst_.billing.akrSsl = c.akrSsl;
    HandOver(ExportLodas);
    EXPECT_EQ(File(0), c.file);
    EXPECT_FALSE(Exists(1));
    EXPECT_FALSE(Exists(12));
    EXPECT_EQ(NewLogLines(), log);
    // The two records that differ only in the cost unit share one row,
    // which keeps the cost unit of the first written.
    EXPECT_EQ(inst_.Query("MANDANT1", "SELECT Ld1Val, Ld1Ktr FROM Zta333Ld1 WHERE Ld1Lna = '130'"),
              c.staging);
  }
  EXPECT_EQ(inst_.Query("MANDANT1",
                        "SELECT Ld1Art, Ld1Pnr, Ld1Azr, Ld1Key, Ld1Val, Ld1Lna, Ld1Kst, Ld1Ktr, "
                        "Ld1Rre FROM Zta333Ld1 ORDER BY Ld1Pnr, Ld1Azr, Ld1Key, Ld1Lna"),
            "1|4711|2024-03-01|01|7.5|120|1000||0\n"
            "1|4711|2024-03-01|01|2.0|130|2000|A|0\n"
            "1|4711|2024-03-15|01|1.0|120|1000||0\n"
            "1|4712|2024-03-01|01|-0.5|900|K9|T9|0\n"
            "1|4712|2024-03-01|10|0.5|1400| |T3|0\n"
            "1|4713|2024-03-01|10|0.0|120|K1||0\n");
}

TEST_F(LodasTest, AValueItsFieldCannotTakeStopsTheRunAndLeavesTheOldFiles) {
  // The files of an earlier run, current and earlier periods, stay as they
  // were: the new set is never put in place.
  for (int n : {0, 1, 2}) Touch(n);
  const std::string cols =
      "INSERT INTO Zta331Zk1 (Zk1Abr, Zk1Lfn, Zk1Stz, Zk1Bdt, Zk1Pnr, Zk1Zkt, Zk1Lna, Zk1Kst, "
      "Zk1Ktr, Zk1Std, Zk1Tge, Zk1Rre, Zk1Von, Zk1Bis, Zk1Upn) VALUES ";
  const std::string ok = "(240, 0, 'LS', '2024-03-01', 'P1', 'Z1', '120', '1000', 'T1', 60, 0, 1, "
                         "'2024-03-01', '2024-03-31', '4711')";
  struct Case { const char* row; const char* line; } cases[] = {
      {"(240, 0, 'LS', '2024-03-01', 'P4', 'Z1', '120', 'K1', 'T1', 60, 0, 1, '2024-03-01', '2024-03-31', '123456')",
       "PersNr zu lang : 123456"},
      {"(240, 0, 'LS', '2024-03-01', 'P5', 'Z1', '12345', 'K1', 'T1', 60, 0, 1, '2024-03-01', '2024-03-31', '4715')",
       "Pnr P5: Lohnart zu lang (12345)"},
      {"(240, 0, 'LS', '2024-03-01', 'P6', 'Z1', '120', '123456789', 'T1', 60, 0, 1, '2024-03-01', '2024-03-31', '4716')",
       "Pnr P6: Kostenstelle zu lang (123456789)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ASSERT_TRUE(ReplaceRecords(cols, {ok, c.row}));
    EXPECT_EQ(BeforeLast(ExpectStop(ExportLodas)), c.line);
    for (int n : {0, 1, 2}) EXPECT_EQ(File(n), "left over from an earlier run\r\n") << n;
    EXPECT_FALSE(FileThere("LodasSST-0.txt.tmp"));
  }
  // A failure while the earlier-period files are written leaves them too.
  ASSERT_TRUE(ReplaceRecords(cols, {ok}));
  ExpectStop(ExportLodas, "LUG_FILE_FAIL", "close:1");
  for (int n : {0, 1, 2}) EXPECT_EQ(File(n), "left over from an earlier run\r\n") << n;
}

TEST_F(LodasTest, EarlierPeriodsGetOneFilePerBookingDateNewestFirst) {
  // Images of this run: a changed value of February (delete and insert),
  // a new value of January, a vanished one of December. Images of an
  // earlier run of the same billing, and of another run number, are not
  // this run's and must not be booked again.
  ASSERT_TRUE(inst_.Exec(
      "MANDANT1",
      "UPDATE Zta171Lug SET LugFir = '';"
      "INSERT INTO Zta331Zk5 (Zk5Key, Zk5Abr, Zk5Lfn, Zk5Stz, Zk5Bdt, Zk5Pnr, Zk5Zkt, Zk5Lna, "
      "Zk5Kst, Zk5Ktr, Zk5Std, Zk5Tge, Zk5Von, Zk5Bis, Zk5Rre, Zk5Upn) VALUES "
      "('18.12.2026 10:00:00', 240, 0, 'LS', '2024-01-01', 'P1', 'Z1', '120', '1000', 'T1', 60, 0, '2024-01-01', '2024-01-31', 3, '4711'), "
      "('18.12.2026 10:00:00', 240, 0, 'LS', '2024-02-01', 'P1', 'Z1', '120', '1000', 'T1', 450, 0, '2024-02-01', '2024-02-29', 3, '4711'), "
      "('18.12.2026 10:00:00', 240, 0, 'LS', '2023-12-01', 'P2', 'Z2', '130', 'K', 'T', 0, 10, '2023-12-01', '2023-12-31', 4, '4712'), "
      "('18.12.2026 10:00:00', 240, 0, 'LS', '2024-02-01', 'P1', 'Z1', '120', '1000', 'T1', 480, 0, '2024-02-01', '2024-02-29', 4, '4711'), "
      "('17.12.2026 09:00:00', 240, 0, 'LS', '2024-02-01', 'P1', 'Z1', '120', '1000', 'T1', 999, 0, '2024-02-01', '2024-02-29', 3, '4711'), "
      "('18.12.2026 10:00:00', 240, 1, 'LS', '2024-02-01', 'P1', 'Z1', '120', '1000', 'T1', 999, 0, '2024-02-01', '2024-02-29', 3, '4711')"));
  Touch(4);
  HandOver(ExportLodas);
  const std::string header = Header("77", "???");
  EXPECT_EQ(File(0), header + "\r\n[Bewegungsdaten]\r\n");
  EXPECT_EQ(File(1), header + "\r\n[Entfernen]\r\n" +
                         Lines({"1;4711;01.02.2024;01;8.00;120;1000;;"}) +
                         "\r\n[Bewegungsdaten]\r\n" +
                         Lines({"1;4711;01.02.2024;01;7.50;120;1000;;"}));
  EXPECT_EQ(File(2), header + "\r\n[Bewegungsdaten]\r\n" +
                         Lines({"1;4711;01.01.2024;01;1.00;120;1000;;"}));
  EXPECT_EQ(File(3),
            header + "\r\n[Entfernen]\r\n" + Lines({"1;4712;01.12.2023;10;1.00;130;K;T;"}));
  EXPECT_FALSE(Exists(4));
  std::vector<std::string> log = NewLogLines();
  EXPECT_TRUE(HasLine(log, "4 Datensätze aus Zta333Zk1 gelesen."));
  EXPECT_TRUE(HasLine(log, "4 Datensätze in Datei(en) geschrieben."));
}

TEST_F(LodasTest, AThirteenthEarlierDateStopsTheRunAfterTwelveCompleteFiles) {
  // Rows of earlier runs (AkrSsl 0 keeps them): thirteen booking dates.
  std::string sql =
      "INSERT INTO Zta333Ld1 (Ld1Art, Ld1Pnr, Ld1Azr, Ld1Key, Ld1Val, Ld1Lna, Ld1Kst, Ld1Ktr, "
      "Ld1Rre) VALUES ";
  for (int m = 0; m < 13; m++) {
    char row[128];
    snprintf(row, sizeof row, "%s('1', '4711', '%04d-%02d-01', '01', %d, '120', '', '', 3)",
             m ? ", " : "", m < 12 ? 2023 : 2024, m < 12 ? m + 1 : 1, m + 1);
    sql += row;
  }
  ASSERT_TRUE(inst_.Exec("MANDANT1", sql));
  inst_.billing.akrSsl = 0;
  EXPECT_EQ(BeforeLast(ExpectStop(ExportLodas)), "Zu viele Rückrechnungszeiträume !");
  // The twelve files written before are not put in place: the set is whole
  // or absent.
  for (int n = 0; n <= 13; n++) EXPECT_FALSE(Exists(n)) << n;
  EXPECT_FALSE(FileThere("LodasSST-12.txt.tmp"));
}

TEST_F(LodasTest, EveryFailureStopsTheRunWithStatus60) {
  ASSERT_TRUE(inst_.Exec("MANDANT1", kRecords));
  ASSERT_TRUE(inst_.Exec(
      "MANDANT1",
      "INSERT INTO Zta331Zk5 (Zk5Key, Zk5Abr, Zk5Lfn, Zk5Stz, Zk5Bdt, Zk5Pnr, Zk5Zkt, Zk5Lna, "
      "Zk5Std, Zk5Von, Zk5Bis, Zk5Rre, Zk5Upn) VALUES ('18.12.2026 10:00:00', 240, 0, 'LS', "
      "'2024-02-01', 'P1', 'Z1', '120', 60, '2024-02-01', '2024-02-29', 3, '4711')"));
  const char* const open = "LODAS-Exportdatei kann nicht geoeffnet werden !";
  // line: the line logged right before the abort; nullptr = the two error
  // lines of the failed statement.
  struct Case { const char* var; const char* value; const char* line; } cases[] = {
      {"LUG_FILE_FAIL", "open", open},
      {"LUG_FILE_FAIL", "open:2", open},  // the first earlier-period file
      {"LUG_FILE_FAIL", "write:3", open},
      {"LUG_FILE_FAIL", "close", open},
      {"LUG_DB_FAIL", "SQL_Delete_Zta333Ld1", "DeleteFehler ZTA333Ld1, Sqlfhl: -1"},
      {"LUG_DB_FAIL", "SQL_Open_CurLodas", nullptr},
      {"LUG_DB_FAIL", "SQL_Open_CurLodasZk5", nullptr},
      {"LUG_DB_FAIL", "SQL_Open_CurLu1Attr", "Fehler beim Lesen Zta171Lu1: -1"},
      {"LUG_DB_FAIL", "SQL_Zta333Ld1_Write:3:547", "Zta333Ld1 Insert-/UpdateFehler, Sqlfhl: 547"},
      {"LUG_DB_FAIL", "SQL_Zta333Ld1_Write:1:-1", "Zta333Ld1 Insert-/UpdateFehler, Sqlfhl: -1"},
      {"LUG_DB_FAIL", "SQL_GetLugMonFir", "Zta171Lug-Lesenfehler: -1"},
      {"LUG_DB_FAIL", "SQL_Open_CurLd1Earlier", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    std::vector<std::string> log = ExpectStop(ExportLodas, c.var, c.value);
    if (c.line != nullptr) {
      EXPECT_EQ(BeforeLast(log), c.line);
    } else {
      EXPECT_PRED2(StartsWith, BeforeLast(log), "     sqlStmt : ");
    }
    EXPECT_FALSE(FileThere("LodasSST-0.txt.tmp"));
    EXPECT_FALSE(FileThere("LodasSST-1.txt.tmp"));
  }
}

// ---- End to end ------------------------------------------------------------------

// Circle 01 on LODAS with one earlier period recomputed; 1001 has an
// overtime value in May and one in June.
const char* const kClient = R"(
  INSERT INTO O1001AbrKreis (AkrNum, AkrLug, AkrRrm, AkrSsl) VALUES ('01', 'LD1', 1, 1);
  INSERT INTO Zta171Lug (LugLug, LugLgp, LugFir, LugAkr) VALUES ('LD1', 'LODAS', '4711', '12345');
  INSERT INTO Zta330Abr (AbrAkr, AbrNum, AbrVon, AbrBis) VALUES
    ('01', 239, '2024-04-01', '2024-04-30'), ('01', 240, '2024-05-01', '2024-05-31'),
    ('01', 241, '2024-06-01', '2024-06-30');
  INSERT INTO Zta170Lg1 (Lg1Num, Lg1Stz) VALUES ('LODAS', 'LA');
  INSERT INTO Zta171Lu1 (Lu1Num, Lu1Stz, Lu1Ztk, Lu1Lna, Lu1Gvo, Lu1Sts, Lu1Rre, Lu1Ktr) VALUES
    ('LD1', 'LA', 'UE25', '1200', '2020-01-01', 1, 1, 0);
  INSERT INTO Zta310Bsv (BsvPnr, BsvAkr, BsvGvo, BsvLug) VALUES ('1001', '01', '2020-01-01', '801');
  INSERT INTO Zta331Zkb (ZkbPnr, ZkbZtr, ZkbDtm, ZkbKst, ZkbKtr, ZkbKrt, ZkbZkt, ZkbStd) VALUES
    ('1001', 3, '2024-05-01', 'K100', 'T1', 'L', 'UE25', 90),
    ('1001', 3, '2024-06-01', 'K100', 'T1', 'L', 'UE25', 30);
)";

class LodasRunTest : public ProgramFixture {
 protected:
  void SetUp() override { SetUpProgram(kClient, "2024-04-01", "2024-06-30"); }
};

TEST_F(LodasRunTest, ARetroMonthGoesToItsOwnFileAndARerunDoesNotBookItTwice) {
  OldTransferDir(inst_);
  const std::string header = Header("12345", "4711");

  ASSERT_EQ(Run("240").exitCode, 1);
  EXPECT_EQ(File("LodasSST-0.txt"),
            header + "\r\n[Bewegungsdaten]\r\n" + Lines({"1;801;01.05.2024;01;1.50;1200;K100;;"}));
  EXPECT_FALSE(FileThere("LodasSST-1.txt"));

  // May's value changes after its transfer: June carries it as a pair of
  // images in the file of May, not as a difference in June's file.
  ASSERT_TRUE(
      inst_.Exec("MANDANT1", "UPDATE Zta331Zkb SET ZkbStd = 150 WHERE ZkbDtm = '2024-05-01'"));
  const std::string june =
      header + "\r\n[Bewegungsdaten]\r\n" + Lines({"1;801;01.06.2024;01;0.50;1200;K100;;"});
  const std::string may = header + "\r\n[Entfernen]\r\n" +
                          Lines({"1;801;01.05.2024;01;1.50;1200;K100;;"}) +
                          "\r\n[Bewegungsdaten]\r\n" +
                          Lines({"1;801;01.05.2024;01;2.50;1200;K100;;"});
  for (int pass = 0; pass < 2; pass++) {
    SCOPED_TRACE(pass);
    ASSERT_EQ(Run("241").exitCode, 1);
    EXPECT_EQ(Status(), "98\n");
    EXPECT_EQ(File("LodasSST-0.txt"), june);
    EXPECT_EQ(File("LodasSST-1.txt"), may);
    EXPECT_FALSE(FileThere("LodasSST-2.txt"));
    // The rerun writes the same images again; it first removes those that
    // the first run wrote for the billing (here moved to an older key, as a
    // rerun a second later would find them).
    ASSERT_TRUE(inst_.Exec("MANDANT1", "UPDATE Zta331Zk5 SET Zk5Key = '01.01.2000 00:00:00'"));
  }
  EXPECT_EQ(inst_.Query("MANDANT1", "SELECT COUNT(*) FROM Zta331Zk5"), "2\n");
}

}  // namespace
