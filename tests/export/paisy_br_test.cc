// The PAISY(Br) export: P1 values and P4 day statistics with the monthly
// hours, each value counted once and in its unit, the P3 periods bounded
// by the period, the fixed-width files byte for byte, the values that do
// not fit their fields, and the fatal paths.
#include <gtest/gtest.h>

#include "export/export_common.h"
#include "export/export_fixture.h"
#include "tables/billing.h"

namespace {

std::string Lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

// Circle 01 on interface L1 (PSYBR, firm B7), billing 240 of March 2024 and
// 239 of February, connected in this process. SS passes no service days.
class PaisyBrTest : public ExportFixture {
 protected:
  void SetUp() override {
    SetUpExport("L1", "PSYBR",
                "UPDATE Zta171Lug SET LugFir = 'B7';"
                "INSERT INTO Zta330Abr (AbrAkr, AbrNum, AbrVon, AbrBis) VALUES "
                "('01', 239, '2024-02-01', '2024-02-29');"
                "INSERT INTO Zta170Lg1 (Lg1Num, Lg1Stz, Lg1Stt, Lg1Svt) VALUES "
                "('PSYBR', 'LS', 1, 1), ('PSYBR', 'SS', 1, 0), ('PSYBR', 'P3', 1, 1)");
    inst_.billing.timestamp = "18.12.2026 10:00:00";
  }
};

// 4711: wage values (one of an interruption) and day values of kinds 3, 103 and 108; summary and monthly time.
// 4712: no summary row. 4713: a retro month, with a summary of its own and
// no monthly time. 4714: booked on the period end.
const char* const kRecords = R"(
  INSERT INTO Zta331Zk1 (Zk1Abr, Zk1Lfn, Zk1Stz, Zk1Bdt, Zk1Pnr, Zk1Zkt, Zk1Lna, Zk1Lgr, Zk1Kst,
                         Zk1Ktr, Zk1Std, Zk1Tge, Zk1Sts, Zk1Rre, Zk1Rrn, Zk1Von, Zk1Bis,
                         Zk1Upn) VALUES
    (240, 0, 'LS', '2024-03-01', 'P1', 'Z1', '120', 'ZUS', 'K100', 'T1', 150, 0, 1, 1, 0, '2024-03-01', '2024-03-31', '4711'),
    (240, 0, 'LS', '2024-03-01', 'P1', 'Z1', '120', 'ZUS', 'K100', 'T2', 30, 0, 1, 1, 0, '2024-03-01', '2024-03-31', '4711'),
    (240, 0, 'LS', '2024-03-01', 'P1', 'Z2', '130', '     ', 'K100', 'T1', -750, 0, 1, 1, 0, '2024-03-01', '2024-03-31', '4711'),
    (240, 0, 'LS', '2024-03-01', 'P1', 'Z3', '140', '     ', 'K100', 'T1', 250, 0, 112, 1, 0, '2024-03-01', '2024-03-31', '4711'),
    (240, 0, 'SS', '2024-03-01', 'P1', 'S1', '500', '     ', 'K100', 'T1', 120, 0, 3, 1, 0, '2024-03-01', '2024-03-31', '4711'),
    (240, 0, 'SS', '2024-03-01', 'P1', 'S2', '510', '     ', 'K100', 'T1', 0, 25, 103, 1, 0, '2024-03-01', '2024-03-31', '4711'),
    (240, 0, 'SS', '2024-03-01', 'P1', 'S3', '520', '     ', 'K100', 'T1', 0, 10, 108, 1, 0, '2024-03-01', '2024-03-31', '4711'),
    (240, 0, 'LS', '2024-03-01', 'P2', 'Z1', '120', '     ', '', '', 60, 0, 1, 1, 0, '2024-03-01', '2024-03-31', '4712'),
    (240, 0, 'SS', '2024-03-01', 'P2', 'S2', '510', '     ', '', '', 0, 10, 103, 1, 0, '2024-03-01', '2024-03-31', '4712'),
    (240, 0, 'LS', '2024-02-01', 'P3', 'Z1', '120', '     ', '', '', -60, 0, 1, 2, 239, '2024-02-01', '2024-02-29', '4713'),
    (240, 0, 'SS', '2024-02-01', 'P3', 'S2', '510', '     ', '', '', 0, 0, 103, 2, 239, '2024-02-01', '2024-02-29', '4713'),
    (240, 0, 'LS', '2024-03-31', 'P4', 'Z1', '120', '     ', '', '', 60, 0, 1, 1, 0, '2024-03-01', '2024-03-31', '4714'),
    (240, 1, 'LS', '2024-03-01', 'P8', 'Z1', '120', '     ', '', '', 60, 0, 1, 1, 0, '2024-03-01', '2024-03-31', '4718');
  INSERT INTO Zta331Zk2 (Zk2Abr, Zk2Pnr, Zk2Bdt, Zk2Stt, Zk2Svt, Zk2Ant, Zk2Bzt, Zk2Unt, Zk2Slt,
                         Zk2Rre) VALUES
    (240, 'P1', '2024-03-01', 30, 28, 195, 3, 2, 20, 0),
    (240, 'P3', '2024-02-01', 29, 29, 0, 0, 0, 0, 2),
    (240, 'P3', '2024-03-01', 7, 7, 0, 0, 0, 0, 0),
    (240, 'P4', '2024-03-01', 30, 30, 0, 0, 0, 0, 0);
  INSERT INTO Zta310Bsv (BsvPnr, BsvAkr, BsvGvo, BsvGbi, BsvDms) VALUES
    ('P1', '01', '2020-01-01', '2023-12-31', 1000), ('P1', '01', '2024-01-01', NULL, 9600),
    ('P4', '01', '2020-01-01', '1900-01-01', 0);
)";

TEST_F(PaisyBrTest, ValuesAreSummedOnceInTheirUnitsAndWrittenInFixedWidths) {
  ASSERT_TRUE(inst_.Exec("MANDANT1", kRecords));
  const std::string h1 = "P1B7    4711    0003241 10";
  const std::string p1Once = Lines({h1 + "120*1100300*13ZUS*", h1 + "130*110125p*13   *",
                                    h1 + "140*1100250*13   *",
                                    "P1B7    4712    0003241 10120*1100100*13   *",
                                    "P1B7    4713    0002242 10120*110010p*13   *",
                                    "P1B7    4714    0003241 10120*1100100*13   *"});
  const std::string p1Twice = Lines({h1 + "120*1100600*13ZUS*", h1 + "130*110250p*13   *",
                                     h1 + "140*1100500*13   *",
                                     "P1B7    4712    0003241 10120*1100200*13   *",
                                     "P1B7    4713    0002242 10120*110020p*13   *",
                                     "P1B7    4714    0003241 10120*1100200*13   *"});
  // 4711: 3 days of the summary and 2.5 of kind 103; 144 monthly hours
  // (9600 minutes less 2 of 20 target days) and 2 hours of kind 3.
  const std::string p4Once = Lines({"P4B7    4711      03241 37055*3314600*12300*",
                                    "P4B7    4712      03241 37010*3300000*12000*",
                                    "P4B7    4713      02242 37000*3300000*12290*",
                                    "P4B7    4714      03241 37000*3300000*12300*"});
  // A second run with AkrSsl 0 adds the kind values again; the person rows
  // of the summary are not written twice.
  const std::string p4Twice = Lines({"P4B7    4711      03241 37080*3314800*12300*",
                                     "P4B7    4712      03241 37020*3300000*12000*",
                                     "P4B7    4713      02242 37000*3300000*12290*",
                                     "P4B7    4714      03241 37000*3300000*12300*"});
  struct Case {
    int16_t akrSsl;
    const std::string &p1, &p4;
    const char* ps4;
  } cases[] = {{1, p1Once, p4Once, "5.5|146.0|30.0|0.0|19.5|1.0\n"},
               {0, p1Twice, p4Twice, "8.0|148.0|30.0|0.0|19.5|2.0\n"},
               {1, p1Once, p4Once, "5.5|146.0|30.0|0.0|19.5|1.0\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.akrSsl);
    inst_.billing.akrSsl = c.akrSsl;
    ExportAsDispatched(ExportPaisyBr);
    EXPECT_EQ(File("PaisyP1b.txt"), c.p1);
    EXPECT_EQ(File("PaisyP4b.txt"), c.p4);
    EXPECT_EQ(File("PaisyP3b.txt"), "");
    EXPECT_EQ(NewLogLines(),
              (std::vector<std::string>{
                  "", "Paisy(Br) Lohnprogramm Akr: 01, Abrnr: 240 gestartet",
                  "  Pnr: P3 Fehler beim Lesen der DMS: 100", "Paisy(Br) Lohnprogramm beendet"}));
    // Hours stay hours, the presence days (19.5, from 195 tenths) are
    // counted once, the service days are switched off by SS.
    EXPECT_EQ(inst_.Query("MANDANT1", "SELECT Ps4Bta, Ps4Bas, Ps4Sta, Ps4Sva, Ps4Ana, Ps4Kra "
                                      "FROM Zta333Ps4B WHERE Ps4Prs = '4711'"),
              c.ps4);
  }
}

// Person Q1 with day records on every working day of February to early
// April and P3 records of billing 240:
//   UA 11.-13.03.: within the period;
//   UB 01.03., booked back to 28.02.: starts on the period start, the real
//      start kept in Ps3Res;
//   UC 25.-31.03., booked on 01.04.: ends on the period end;
//   UD 01.-31.03., booked on 29.02. and 01.04.: the whole period;
//   UF a reversal of February, within February.
const char* const kAbsences = R"(
  WITH RECURSIVE d(x) AS (SELECT '2024-02-01' UNION ALL SELECT date(x, '+1 day') FROM d
                          WHERE x < '2024-04-05')
  INSERT INTO Zta320Tgb (TgbPnr, TgbZtr, TgbDtm)
  SELECT 'Q1', 1, x FROM d WHERE strftime('%w', x) NOT IN ('0', '6');
  INSERT INTO Zta331Zkb (ZkbPnr, ZkbZtr, ZkbDtm, ZkbZkt, ZkbStd) VALUES
    ('Q1', 1, '2024-03-11', 'UA', 480), ('Q1', 1, '2024-03-12', 'UA', 480),
    ('Q1', 1, '2024-02-28', 'UB', 480), ('Q1', 1, '2024-02-29', 'UB', 480),
    ('Q1', 1, '2024-03-01', 'UB', 480), ('Q1', 1, '2024-04-01', 'UC', 480),
    ('Q1', 1, '2024-02-29', 'UD', 480), ('Q1', 1, '2024-04-01', 'UD', 480);
  INSERT INTO Zta331Zk1 (Zk1Abr, Zk1Lfn, Zk1Stz, Zk1Bdt, Zk1Pnr, Zk1Zkt, Zk1Lna, Zk1Std, Zk1Tge,
                         Zk1Rre, Zk1Rrn, Zk1Von, Zk1Bis, Zk1Upn) VALUES
    (240, 0, 'P3', '2024-03-11', 'Q1', 'UA', '301', 1440, 0, 1, 0, '2024-03-11', '2024-03-13', 'Q1'),
    (240, 0, 'P3', '2024-03-01', 'Q1', 'UB', '302', 480, 0, 1, 0, '2024-03-01', '2024-03-01', 'Q1'),
    (240, 0, 'P3', '2024-03-25', 'Q1', 'UC', '303', 2400, 0, 1, 0, '2024-03-25', '2024-03-31', 'Q1'),
    (240, 0, 'P3', '2024-03-01', 'Q1', 'UD', '304', 480, 0, 1, 0, '2024-03-01', '2024-03-31', 'Q1'),
    (240, 0, 'P3', '2024-02-05', 'Q1', 'UF', '305', -1440, 0, 2, 239, '2024-02-05', '2024-02-07', 'Q1');
)";

TEST_F(PaisyBrTest, AbsencePeriodsAreBoundedByTheirPeriod) {
  ASSERT_TRUE(inst_.Exec("MANDANT1", kAbsences));
  ExportAsDispatched(ExportPaisyBr);
  auto p3 = [](const char* bdt, const char* lna, bool reversal, const char* edt,
               const char* res) {
    return std::string("P3B7      Q1    ") + bdt + "1   " + lna + "*" +
           (reversal ? "  00000*" : "") + "  " + edt + "*" + res;
  };
  EXPECT_EQ(File("PaisyP3b.txt"), Lines({p3("010324", "302", false, "010324", "16280224*"),
                                         p3("010324", "304", false, "310324", "16290224*"),
                                         p3("050224", "305", true, "070224", ""),
                                         p3("110324", "301", false, "130324", ""),
                                         p3("250324", "303", false, "310324", "")}));
}

// ---- What reaches payroll -------------------------------------------------------

const char* const kZk1Columns =
    "INSERT INTO Zta331Zk1 (Zk1Abr, Zk1Lfn, Zk1Stz, Zk1Bdt, Zk1Pnr, Zk1Zkt, Zk1Lna, Zk1Lgr, "
    "Zk1Kst, Zk1Std, Zk1Tge, Zk1Sts, Zk1Rre, Zk1Rrn, Zk1Von, Zk1Bis, Zk1Upn) VALUES ";

// A record of person pnr (payroll number upn) of billing 240; rre 2 makes
// it a retro record of February.
std::string Rec(const char* stz, const char* lna, const char* lgr, int std, int tge, int sts,
                const char* pnr = "P1", const char* upn = "4711", int rre = 1) {
  const bool retro = rre == 2;
  char buf[400];
  snprintf(buf, sizeof buf,
           "(240, 0, '%s', '%s', '%s', 'Z%s', '%s', '%s', 'K100', %d, %d, %d, %d, %d, '%s', "
           "'%s', '%s')",
           stz, retro ? "2024-02-01" : "2024-03-01", pnr, lna, lna, lgr, std, tge, sts, rre,
           retro ? 239 : 0, retro ? "2024-02-01" : "2024-03-01",
           retro ? "2024-02-29" : "2024-03-31", upn);
  return buf;
}

TEST_F(PaisyBrTest, AValueItsFieldCannotHoldStopsTheRun) {
  ASSERT_TRUE(inst_.Exec("MANDANT1", kRecords));
  const char* const kUnfit = " passt nicht in das Feld, Übergabe abgebrochen";
  struct Case { std::vector<std::string> records; std::string line; } cases[] = {
      // The file's three places of the wage type and of the group.
      {{Rec("LS", "1200", "", 60, 0, 1)}, std::string("Pnr 4711, Lohnart 1200: Lohnart 1200") + kUnfit},
      {{Rec("LS", "120", "ABCD", 60, 0, 1)}, std::string("Pnr 4711, Lohnart 120: Gruppe ABCD") + kUnfit},
      // Hundredths of hours beyond five places, either sign.
      {{Rec("LS", "150", "", 60000, 0, 1)},
       std::string("Pnr 4711, Lohnart 150: Stunden x 100 100000") + kUnfit},
      {{Rec("LS", "150", "", -60000, 0, 1)},
       std::string("Pnr 4711, Lohnart 150: Stunden x 100 -100000") + kUnfit},
      // 1000 hours of kind 3 on top of the monthly 144.
      {{Rec("SS", "500", "", 60000, 0, 3)},
       std::string("Pnr 4711, Lohnart : Stunden x 100 (33) 114400") + kUnfit},
      // A wage type that is no number; a person code that would be cut.
      {{Rec("LS", "12A", "", 60, 0, 1)}, "Lohnart: \"12A\" ist keine Zahl (12), Übergabe abgebrochen"},
      {{Rec("LS", "120", "", 60, 0, 1, "P1", "4711234")},
       "Pnr P1: Personalnummer 4711234 passt nicht in das Feld (6 Stellen), Übergabe abgebrochen"},
      // Identifying values that their cut would make one.
      {{Rec("LS", "0120", "", 60, 0, 1), Rec("LS", "120", "", 60, 0, 1)},
       "Lohnart: \"0120\" und \"120\" werden beide zu \"120\", Übergabe abgebrochen"},
      {{Rec("LS", "120", "ABC1", 60, 0, 1), Rec("LS", "120", "ABC12", 60, 0, 1)},
       "Gruppe: \"ABC1\" und \"ABC12\" werden beide zu \"ABC1\", Übergabe abgebrochen"},
      {{Rec("P3", "3011", "", 480, 0, 1), Rec("P3", "3012", "", 480, 0, 1)},
       "Lohnart (P3): \"3011\" und \"3012\" werden beide zu \"301\", Übergabe abgebrochen"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ASSERT_TRUE(ReplaceRecords(kZk1Columns, c.records));
    std::vector<std::string> log = ExpectStop(ExportPaisyBr);
    EXPECT_EQ(BeforeLast(log), c.line);
    EXPECT_EQ(CountLines(log, c.line), 1u);
    for (const char* name : {"PaisyP1b.txt", "PaisyP3b.txt", "PaisyP4b.txt"})
      EXPECT_FALSE(FileThere(name)) << name;
  }
}

// Retro day values of February: a correction whose values cancel in the
// sum (-0.5 days of kind 103 against 0.5 presence days) is written like
// any other; only a row of zeros is left out (its day counts would
// otherwise be set).
TEST_F(PaisyBrTest, ARetroP4RowIsLeftOutOnlyWhenAllItsValuesAreZero) {
  ASSERT_TRUE(inst_.Exec("MANDANT1", R"(
    INSERT INTO Zta331Zk2 (Zk2Abr, Zk2Pnr, Zk2Bdt, Zk2Stt, Zk2Svt, Zk2Ant, Zk2Bzt, Zk2Rre) VALUES
      (240, 'R1', '2024-02-01', 29, 29, 5, 1, 2), (240, 'R2', '2024-02-01', 29, 29, 0, 1, 2),
      (240, 'R3', '2024-02-01', 29, 29, 0, 1, 2);)"));
  ASSERT_TRUE(ReplaceRecords(kZk1Columns, {Rec("SS", "510", "", 0, -5, 103, "R1", "4721", 2),
                                           Rec("SS", "510", "", 0, 0, 103, "R2", "4722", 2),
                                           Rec("SS", "510", "", 0, 5, 103, "R3", "4723", 2)}));
  ExportAsDispatched(ExportPaisyBr);
  // Bta: the summary's day and the record's; Sva: switched off by SS.
  EXPECT_EQ(inst_.Query("MANDANT1", "SELECT Ps4Prs, Ps4Bta, Ps4Sva FROM Zta333Ps4B "
                                    "ORDER BY Ps4Prs"),
            "4721|0.5|0.0\n4722|1.0|29.0\n4723|1.5|0.0\n");
  EXPECT_EQ(File("PaisyP4b.txt"), Lines({"P4B7    4721      02242 37005*3300000*12290*",
                                         "P4B7    4722      02242 37010*3300000*12290*",
                                         "P4B7    4723      02242 37015*3300000*12290*"}));
}

TEST_F(PaisyBrTest, EveryFailureStopsTheRunWithStatus60) {
  ASSERT_TRUE(inst_.Exec("MANDANT1", kRecords));
  ASSERT_TRUE(inst_.Exec("MANDANT1", kAbsences));
  const char* const open = "Schnittstellendatei P1b kann nicht geoeffnet werden !";
  // line: the line logged right before the abort; nullptr = the two error
  // lines of the failed statement.
  struct Case { const char* var; const char* value; const char* line; } cases[] = {
      {"LUG_FILE_FAIL", "open", open},
      {"LUG_FILE_FAIL", "open:3", open},  // the P4 file has the same message
      {"LUG_FILE_FAIL", "write:2", open},
      {"LUG_DB_FAIL", "SQL_Delete_Zta333Ps4B", "DeleteFehler Zta333Ps4B, Sqlfhl: -1"},
      {"LUG_DB_FAIL", "SQL_Open_CurPaisyb", nullptr},
      {"LUG_DB_FAIL", "SQL_Open_CurLu1Attr", "Fehler beim Lesen Zta171Lu1: -1"},
      {"LUG_DB_FAIL", "SQL_GetZk2PaisyB", nullptr},
      {"LUG_DB_FAIL", "SQL_GetBsvDms", "  Pnr: P1 Fehler beim Lesen der DMS: -1"},
      {"LUG_DB_FAIL", "SQL_GetAbrDates", "Fehler Lesen Zta330Abr (7): -1"},
      {"LUG_DB_FAIL", "SQL_GetLg1", "Zta170Lg1-SelectFehler,Lgp: PSYBR, Stz: SS, Sqlfhl: -1"},
      {"LUG_DB_FAIL", "SQL_Zta333Ps1B_Insert:1:547",
       "Zta333Ps1B-InsertFehler, Pnr: P1, Sqlfhl: 547"},
      {"LUG_DB_FAIL", "SQL_Zta333Ps1B_Add", "Zta333Ps1B-UpdateFehler, Pnr: P1, Sqlfhl: 1"},
      {"LUG_DB_FAIL", "SQL_Zta333Ps4B_Insert:2", "Zta333Ps4B-InsertFehler, Pnr: P1, Sqlfhl: 1"},
      {"LUG_DB_FAIL", "SQL_Zta333Ps4B_Add", "Zta333Ps4B-UpdateFehler, Pnr: P1, Sqlfhl: 1"},
      {"LUG_DB_FAIL", "SQLZta333Ps3BInsert", "Zta333Ps3B-InsertFehler, Pnr: Q1, Sqlfhl: 1"},
      {"LUG_DB_FAIL", "SQL_Zkb_GetTagNach", nullptr},
      {"LUG_DB_FAIL", "SQL_Open_CurPaisyPs3b", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    std::vector<std::string> log = ExpectStop(ExportPaisyBr, c.var, c.value);
    if (c.line != nullptr) {
      EXPECT_EQ(BeforeLast(log), c.line);
    } else {
      EXPECT_PRED2(StartsWith, BeforeLast(log), "     sqlStmt : ");
    }
    for (const char* name : {"PaisyP1b.txt.tmp", "PaisyP3b.txt.tmp", "PaisyP4b.txt.tmp"})
      EXPECT_FALSE(FileThere(name)) << name;
  }
}

// ---- End to end ------------------------------------------------------------------------

// Circle 01 on PSYBR: overtime as a P1 value and leave as a P3 period, for a
// person employed all of May with a monthly time of 160 hours.
const char* const kClient = R"(
  INSERT INTO O1001AbrKreis (AkrNum, AkrLug, AkrRrm, AkrSsl) VALUES ('01', 'PB1', 0, 1);
  INSERT INTO Zta171Lug (LugLug, LugLgp, LugFir) VALUES ('PB1', 'PSYBR', '07');
  INSERT INTO Zta330Abr (AbrAkr, AbrNum, AbrVon, AbrBis) VALUES
    ('01', 239, '2024-04-01', '2024-04-30'), ('01', 240, '2024-05-01', '2024-05-31');
  INSERT INTO Zta170Lg1 (Lg1Num, Lg1Stz) VALUES ('PSYBR', 'LS'), ('PSYBR', 'P3');
  INSERT INTO Zta171Lu1 (Lu1Num, Lu1Stz, Lu1Ztk, Lu1Lna, Lu1Lgr, Lu1Gvo, Lu1Sts, Lu1Ztr, Lu1Tge)
  VALUES
    ('PB1', 'LS', 'UE25', '120', 'ZUS', '2020-01-01', 1, 0, 0),
    ('PB1', 'P3', 'URL', '410', '', '2020-01-01', 3, 1, 1);
  INSERT INTO Zta310Bsv (BsvPnr, BsvAkr, BsvGvo, BsvLug, BsvDms)
  VALUES ('1001', '01', '2020-01-01', '801', 9600);
  INSERT INTO Zta331Zkb (ZkbPnr, ZkbZtr, ZkbDtm, ZkbKst, ZkbKtr, ZkbKrt, ZkbZkt, ZkbStd) VALUES
    ('1001', 3, '2024-05-01', 'K100', 'T1', 'L', 'UE25', 150),
    ('1001', 1, '2024-05-06', 'K100', 'T1', 'L', 'URL', 480),
    ('1001', 1, '2024-05-07', 'K100', 'T1', 'L', 'URL', 480);
  WITH RECURSIVE d(x) AS (SELECT '2024-04-01' UNION ALL SELECT date(x, '+1 day') FROM d
                          WHERE x < '2024-05-31')
  INSERT INTO Zta320Tgb (TgbPnr, TgbZtr, TgbDtm, TgbSol)
  SELECT '1001', 1, x, 480 FROM d WHERE strftime('%w', x) NOT IN ('0', '6');
)";

class PaisyBrRunTest : public ProgramFixture {
 protected:
  void SetUp() override { SetUpProgram(kClient, "2024-04-01", "2024-05-31"); }
};

TEST_F(PaisyBrRunTest, AFinalBillingWritesTheThreeFiles) {
  OldTransferDir(inst_);
  ASSERT_EQ(Run("240").exitCode, 1);
  EXPECT_EQ(Status(), "98\n");
  EXPECT_EQ(File("PaisyP1b.txt"), "P107     801    0005241 10120*1100250*13ZUS*\r\n");
  EXPECT_EQ(File("PaisyP3b.txt"), "P307     801    0605241   410*  070524*\r\n");
  EXPECT_EQ(File("PaisyP4b.txt"), "P407     801      05241 37000*3316000*12300*\r\n");
}

}  // namespace
