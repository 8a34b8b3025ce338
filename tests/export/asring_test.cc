// The Asring export: wage records summed in Zta333Asr, absence records in
// Zta333Ask (a second record of a period added, the sign of a current
// record kept), the accounting month, the retro fields of difference
// records, the cost switches and cuts, and every failure stopping the run
// with status 60 and taking back what the export staged.
#include <gtest/gtest.h>

#include "db/db.h"
#include "export/export_common.h"
#include "export/export_fixture.h"
#include "tables/billing.h"

namespace {

const char* const kWageColumns =
    "SELECT AsrFir, AsrPnr, AsrJhr, AsrMon, AsrLna, AsrStd, AsrTag, AsrKst, AsrAbr, AsrLkz, "
    "AsrVfj, AsrVfm FROM Zta333Asr ORDER BY AsrPnr, AsrLna, AsrKst, AsrVfj, AsrVfm, AsrLkz";
const char* const kAbsenceColumns =
    "SELECT AskFir, AskPnr, AskJhr, AskMon, AskEnr, AskArt, AskVon, AskBis, AskEin, AskMge, "
    "AskLkz FROM Zta333Ask ORDER BY AskPnr, AskEnr";

// Zta331Zk1 columns of the records the tests insert.
const char* const kZk1 =
    "INSERT INTO Zta331Zk1 (Zk1Abr, Zk1Lfn, Zk1Stz, Zk1Bdt, Zk1Pnr, Zk1Zkt, Zk1Lna, Zk1Lgr, "
    "Zk1Kst, Zk1Ktr, Zk1Std, Zk1Tge, Zk1Von, Zk1Bis, Zk1Rre, Zk1Upn) VALUES ";

// The exporter and the summary of what it left out and cut, as the
// dispatch runs them.
void RunAsring(const Billing& billing) {
  ExportAsring(billing);
  LogHandOverSummary();
}

// The exporter inside the hand-over transaction of a run.
void RunAsringHeld(const Billing& billing) {
  if (dbBeginHold() != DB_OK) exit(3);
  RunAsring(billing);
}

// An "SS" record of person P6 (U6) in March, time account zkt.
std::string Absence(const char* lgr, int minutes, int tenths, const char* von, const char* bis,
                    int rre = 1, const char* zkt = "URL") {
  return "(240, 0, 'SS', '2024-03-04', 'P6', '" + std::string(zkt) + "', '300', '" + lgr +
         "', 'K6', 'T6', " + std::to_string(minutes) + ", " + std::to_string(tenths) + ", '" +
         von + "', '" + bis + "', " + std::to_string(rre) + ", 'U6')";
}

class AsringTest : public ExportFixture {
 protected:
  void SetUp() override {
    // Z1/100 passes the cost centre, Z2/200 withholds it, Z9 has no line.
    SetUpExport("L1", "ASR01",
                "UPDATE Zta171Lug SET LugMon = 0, LugFir = 'F12';"
                "INSERT INTO Zta171Lu1 (Lu1Num, Lu1Stz, Lu1Ztk, Lu1Lna, Lu1Gvo, Lu1Kst, Lu1Ktr) "
                "VALUES ('L1', 'LS', 'Z1', '100', '2020-01-01', 1, 1), "
                "('L1', 'LS', 'Z2', '200', '2020-01-01', 0, 1)");
  }
  std::string Wages() { return inst_.Query("MANDANT1", kWageColumns); }
  std::string Absences() { return inst_.Query("MANDANT1", kAbsenceColumns); }
  bool Records(const std::vector<std::string>& records) {
    return ReplaceRecords(kZk1, records);
  }
};

TEST_F(AsringTest, WageRecordsAreSummedAndAbsencesStoredOncePerPeriod) {
  ASSERT_TRUE(inst_.Exec(
      "MANDANT1",
      std::string(kZk1) +
          // P1: 60 and 30 minutes on one key, and two difference records
          // correcting February (negative: marked) and January.
          "(240, 0, 'LS', '2024-03-01', 'P1', 'Z1', '100', '', 'K1', 'T1', 60, 0, '2024-03-01', '2024-03-31', 1, 'U1'), "
          "(240, 0, 'LS', '2024-03-02', 'P1', 'Z1', '100', '', 'K1', 'T1', 30, 5, '2024-03-01', '2024-03-31', 1, 'U1'), "
          "(240, 0, 'LS', '2024-02-01', 'P1', 'Z1', '100', '', 'K1', 'T1', -60, 0, '2024-02-01', '2024-02-29', 2, 'U1'), "
          "(240, 0, 'LS', '2024-01-01', 'P1', 'Z1', '100', '', 'K1', 'T1', 30, 0, '2024-01-01', '2024-01-31', 2, 'U1'), "
          // P2: days only; P3: cost centre withheld; P4: a long cost centre
          // passed on; P5: no mapping line, the cost centre is cut as well.
          "(240, 0, 'LS', '2024-03-01', 'P2', 'Z1', '100', '', 'K2', 'T2', 0, 15, '2024-03-01', '2024-03-31', 1, 'U2'), "
          "(240, 0, 'LS', '2024-03-01', 'P3', 'Z2', '200', '', 'K3', 'T3', 90, 0, '2024-03-01', '2024-03-31', 1, 'U3'), "
          "(240, 0, 'LS', '2024-03-01', 'P4', 'Z1', '100', '', 'K234567890ABCD', 'T4', 120, 0, '2024-03-01', '2024-03-31', 1, 'U4'), "
          "(240, 0, 'LS', '2024-03-01', 'P5', 'Z9', '900', '', 'K234567890ABCD', 'T5', 6, 0, '2024-03-01', '2024-03-31', 1, 'U5'), "
          // P6: two absences and a negative difference of an absence; P7: a
          // record type Asring does not take.
          "(240, 0, 'SS', '2024-03-04', 'P6', 'URL', '300', 'K12', 'K6', 'T6', -120, 0, '2024-03-04', '2024-03-05', 1, 'U6'), "
          "(240, 0, 'SS', '2024-03-11', 'P6', 'URL', '300', 'U', 'K6', 'T6', 0, 20, '2024-03-11', '2024-03-12', 1, 'U6'), "
          "(240, 0, 'SS', '2024-02-05', 'P6', 'URL', '300', 'U', 'K6', 'T6', 0, -5, '2024-02-05', '2024-02-05', 2, 'U6'), "
          "(240, 0, 'XX', '2024-03-01', 'P7', 'Z1', '100', '', 'K7', 'T7', 60, 0, '2024-03-01', '2024-03-31', 1, 'U7'), "
          // Another run and another billing are not this export's.
          "(240, 1, 'LS', '2024-03-01', 'P8', 'Z1', '100', '', 'K8', 'T8', 60, 0, '2024-03-01', '2024-03-31', 1, 'U8'), "
          "(241, 0, 'LS', '2024-03-01', 'P9', 'Z1', '100', '', 'K9', 'T9', 60, 0, '2024-03-01', '2024-03-31', 1, 'U9')"));
  HandOver(RunAsring);
  EXPECT_EQ(Wages(),
            "F12|U1|2024|3|100|1.5|0.0|K1|32024|N|0|0\n"
            "F12|U1|2024|3|100|0.5|0.0|K1|32024|N|2024|1\n"
            "F12|U1|2024|3|100|-1.0|0.0|K1|32024|J|2024|2\n"
            "F12|U2|2024|3|100|0.0|1.5|K2|32024|N|0|0\n"
            "F12|U3|2024|3|200|1.5|0.0| |32024|N|0|0\n"
            "F12|U4|2024|3|100|2.0|0.0|K234567890|32024|N|0|0\n"
            "F12|U5|2024|3|900|0.1|0.0|K234567890|32024|N|0|0\n");
  // Running numbers count every record fetched, in the cursor's order
  // (person, record type, booking date).
  EXPECT_EQ(Absences(),
            "F12|U6|2024|3|9|U|05.02.2024|05.02.2024|T|0.5|J\n"
            "F12|U6|2024|3|10|K|04.03.2024|05.03.2024|S|-2.0|N\n"
            "F12|U6|2024|3|11|U|11.03.2024|12.03.2024|T|2.0|N\n");
  EXPECT_EQ(inst_.Query("MANDANT1", "SELECT COUNT(*) FROM Zta333Asr WHERE AsrUhr LIKE '__:__:__'"),
            "7\n");
  std::vector<std::string> lines = Framed("Asring Lohnprogramm", {PassedLine(12)});
  lines.push_back(
      "Nicht übergeben (Regel des Lohnprogramms): 1 Sätze anderer Satzart (nur LS und SS), "
      "1.00 Std.");
  lines.push_back("Gekürzt Kostenstelle: \"K234567890ABCD\" -> \"K234567890\" (2 Sätze)");
  EXPECT_EQ(NewLogLines(), lines);

  // A second run with AkrSsl 0 adds the wages to the stored rows and finds
  // every absence period there already; AkrSsl 1 starts afresh.
  inst_.billing.akrSsl = 0;
  HandOver(RunAsring);
  EXPECT_EQ(inst_.Query("MANDANT1", "SELECT AsrPnr, AsrStd, AsrTag FROM Zta333Asr "
                                    "WHERE AsrVfj = 0 ORDER BY AsrPnr"),
            "U1|3.0|0.0\nU2|0.0|3.0\nU3|3.0|0.0\nU4|4.0|0.0\nU5|0.2|0.0\n");
  EXPECT_EQ(inst_.Query("MANDANT1", "SELECT COUNT(*) FROM Zta333Ask"), "3\n");
  EXPECT_TRUE(HasLine(NewLogLines(),
                      "Nicht übergeben (Regel des Lohnprogramms): 3 Abwesenheiten eines schon "
                      "bereitgestellten Zeitraums, -2.00 Std."));
  inst_.billing.akrSsl = 1;
  HandOver(RunAsring);
  EXPECT_EQ(inst_.Query("MANDANT1", "SELECT AsrPnr, AsrStd FROM Zta333Asr "
                                    "WHERE AsrVfj = 0 AND AsrPnr = 'U1'"),
            "U1|1.5\n");
  EXPECT_EQ(inst_.Query("MANDANT1", "SELECT COUNT(*) FROM Zta333Ask"), "3\n");
}

TEST_F(AsringTest, EveryAbsenceRecordReachesItsRowWithItsSign) {
  // absences: the rows of Zta333Ask as AskArt|AskVon|AskEin|AskMge|AskLkz,
  // in running-number order.
  struct Case { const char* name; std::vector<std::string> records; const char* absences; } cases[] = {
      {"two records of one period and kind are added",
       {Absence("K12", 60, 0, "2024-03-04", "2024-03-05"),
        Absence("K12", 30, 0, "2024-03-04", "2024-03-05", 1, "KRA")},
       "K|04.03.2024|S|1.5|N\n"},
      {"group codes of one kind letter are one kind",
       {Absence("K12", 0, 10, "2024-03-04", "2024-03-05"),
        Absence("K34", 0, 5, "2024-03-04", "2024-03-05")},
       "K|04.03.2024|T|1.5|N\n"},
      {"another kind or period is a row of its own",
       {Absence("K12", 60, 0, "2024-03-04", "2024-03-05"),
        Absence("U", 60, 0, "2024-03-04", "2024-03-05"),
        Absence("K12", 60, 0, "2024-03-04", "2024-03-06")},
       "K|04.03.2024|S|1.0|N\nK|04.03.2024|S|1.0|N\nU|04.03.2024|S|1.0|N\n"},
      {"a current negative record keeps its sign",
       {Absence("K12", -120, 0, "2024-03-04", "2024-03-05"),
        Absence("U", 0, -5, "2024-03-11", "2024-03-11")},
       "K|04.03.2024|S|-2.0|N\nU|11.03.2024|T|-0.5|N\n"},
      {"a negative correction is marked and keeps no sign",
       {Absence("U", -60, 0, "2024-02-05", "2024-02-05", 2),
        Absence("U", 60, 0, "2024-02-06", "2024-02-06", 2)},
       "U|05.02.2024|S|1.0|J\nU|06.02.2024|S|1.0|N\n"},
      {"a negative and a positive record of one period net out",
       {Absence("K12", -120, 0, "2024-03-04", "2024-03-05"),
        Absence("K12", 120, 0, "2024-03-04", "2024-03-05", 1, "KRA")},
       "K|04.03.2024|S|0.0|N\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Records(c.records));
    NewLogLines();
    HandOver(RunAsring);
    EXPECT_EQ(inst_.Query("MANDANT1", "SELECT AskArt, AskVon, AskEin, AskMge, AskLkz FROM "
                                      "Zta333Ask ORDER BY AskEnr"),
              c.absences);
    EXPECT_EQ(NewLogLines(), Framed("Asring Lohnprogramm",
                                    {PassedLine(static_cast<int>(c.records.size()))}));
  }
}

TEST_F(AsringTest, WhatCannotReachAsringAsComputedStopsTheRun) {
  struct Case { std::vector<std::string> records; const char* line; } cases[] = {
      // Hours and days of one absence row cannot be added.
      {{Absence("K12", 60, 0, "2024-03-04", "2024-03-05"),
        Absence("K34", 0, 10, "2024-03-04", "2024-03-05")},
       "Zta333Ask: Einheiten S und T nicht addierbar, Pnr: U6, Art: K, Von: 04.03.2024, Bis: "
       "05.03.2024"},
      // Two cost centres whose first ten characters are the same would be
      // summed as one.
      {{"(240, 0, 'LS', '2024-03-01', 'P1', 'Z1', '100', '', 'K234567890A', 'T1', 60, 0, "
        "'2024-03-01', '2024-03-31', 1, 'U1')",
        "(240, 0, 'LS', '2024-03-01', 'P1', 'Z1', '100', '', 'K234567890B', 'T1', 60, 0, "
        "'2024-03-01', '2024-03-31', 1, 'U1')"},
       "Kostenstelle: \"K234567890A\" und \"K234567890B\" werden beide zu \"K234567890\", "
       "Übergabe abgebrochen"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ASSERT_TRUE(Records(c.records));
    EXPECT_EQ(BeforeLast(ExpectStop(RunAsring)), c.line);
  }
  // The firm cut to three characters is listed after the export.
  ASSERT_TRUE(inst_.Exec("MANDANT1", "UPDATE Zta171Lug SET LugFir = '4711'"));
  ASSERT_TRUE(Records({Absence("K12", 60, 0, "2024-03-04", "2024-03-05")}));
  NewLogLines();
  HandOver(RunAsring);
  EXPECT_EQ(BeforeLast(NewLogLines()), "Asring Lohnprogramm beendet");
  EXPECT_EQ(inst_.LogLines().back(), "Gekürzt Firma: \"4711\" -> \"471\" (1 Sätze)");
}

TEST_F(AsringTest, AStoppedRunLeavesTheStagingTablesAsTheyWere) {
  // The export commits nothing itself: a stop after the wage records were
  // staged takes them back, and the rows of the run before are there again.
  ASSERT_TRUE(Records({"(240, 0, 'LS', '2024-03-01', 'P1', 'Z1', '100', '', 'K1', 'T1', 60, 0, "
                       "'2024-03-01', '2024-03-31', 1, 'U1')",
                       Absence("U", 0, 10, "2024-03-11", "2024-03-11")}));
  HandOver(RunAsring);
  const std::string wages = Wages(), absences = Absences();
  ASSERT_NE(wages, "");
  ASSERT_TRUE(Records({"(240, 0, 'LS', '2024-03-01', 'P2', 'Z1', '100', '', 'K2', 'T2', 90, 0, "
                       "'2024-03-01', '2024-03-31', 1, 'U2')",
                       Absence("K", 0, 20, "2024-03-12", "2024-03-12")}));
  for (int ssl : {1, 0}) {
    SCOPED_TRACE(ssl);
    inst_.billing.akrSsl = static_cast<int16_t>(ssl);
    EXPECT_PRED2(StartsWith,
                 BeforeLast(ExpectStop(RunAsringHeld, "LUG_DB_FAIL", "SQL_Zta333Ask_Insert")),
                 "Zta333Ask: InsertFehler, Pnr: U6, Sqlfhl: ");
    EXPECT_EQ(Wages(), wages);
    EXPECT_EQ(Absences(), absences);
  }
}

TEST_F(AsringTest, AccountingMonthIsTheBookingDateMovedByLugMonAndTheFirmHasThreeCharacters) {
  struct Case {
    const char* von; const char* bis; int dtm; int mon; const char* fir; const char* row;
  } cases[] = {
      {"2024.03.01", "2024.03.31", 0, 0, "F12", "F12|2024|3|32024"},
      // Booked on the period end with LugDtm 2.
      {"2024.12.01", "2024.12.31", 2, 1, "F12", "F12|2025|1|12025"},
      {"2024.03.16", "2024.04.15", 2, 0, "F12", "F12|2024|4|42024"},
      {"2024.03.16", "2024.04.15", 0, 0, "F12", "F12|2024|3|32024"},
      {"2024.01.01", "2024.01.31", 0, -1, "F12", "F12|2023|12|122023"},
      // Moves past one year boundary or backwards over January.
      {"2024.01.01", "2024.01.31", 0, -2, "F12", "F12|2023|11|112023"},
      {"2024.03.01", "2024.03.31", 0, 14, "F12", "F12|2025|5|52025"},
      {"2024.03.01", "2024.03.31", 0, 0, "", "01|2024|3|32024"},
      {"2024.03.01", "2024.03.31", 0, 0, "   ", "01|2024|3|32024"},
      {"2024.03.01", "2024.03.31", 0, 0, "4711", "471|2024|3|32024"},
  };
  ASSERT_TRUE(inst_.Exec("MANDANT1",
                         std::string(kZk1) + "(240, 0, 'LS', '2024-03-01', 'P1', 'Z1', '100', '', "
                                             "'K1', 'T1', 60, 0, '2024-03-01', '2024-03-31', 1, 'U1')"));
  for (const Case& c : cases) {
    inst_.billing.von = c.von;
    inst_.billing.bis = c.bis;
    inst_.billing.lug.dtm = static_cast<int16_t>(c.dtm);
    ASSERT_TRUE(inst_.Exec("MANDANT1", "UPDATE Zta171Lug SET LugMon = " + std::to_string(c.mon) +
                                           ", LugFir = '" + c.fir + "'"));
    HandOver(RunAsring);
    EXPECT_EQ(inst_.Query("MANDANT1", "SELECT AsrFir, AsrJhr, AsrMon, AsrAbr FROM Zta333Asr"),
              std::string(c.row) + "\n")
        << c.von << " " << c.dtm << " " << c.mon << " '" << c.fir << "'";
  }
}

TEST_F(AsringTest, ABillingWithoutRecordsSaysSoAndEnds) {
  HandOver(RunAsring);
  EXPECT_EQ(NewLogLines(), Framed("Asring Lohnprogramm",
                                  {"Abbruch Lesen aus Zk1, Fehler: 100", PassedLine(0)}));
  EXPECT_EQ(Wages(), "");
}

TEST_F(AsringTest, EveryFailedStatementStopsTheRunWithStatus60) {
  // P1 is written twice on one key (insert, then update), P6 has two
  // absences of one period (insert, then add).
  ASSERT_TRUE(inst_.Exec(
      "MANDANT1",
      std::string(kZk1) +
          "(240, 0, 'LS', '2024-03-01', 'P1', 'Z1', '100', '', 'K1', 'T1', 60, 0, '2024-03-01', '2024-03-31', 1, 'U1'), "
          "(240, 0, 'LS', '2024-03-02', 'P1', 'Z1', '100', '', 'K1', 'T1', 30, 0, '2024-03-01', '2024-03-31', 1, 'U1'), "
          "(240, 0, 'SS', '2024-03-04', 'P6', 'URL', '300', 'U', 'K6', 'T6', 0, 10, '2024-03-04', '2024-03-04', 1, 'U6'), "
          "(240, 0, 'SS', '2024-03-04', 'P6', 'URL2', '300', 'U', 'K6', 'T6', 0, 5, '2024-03-04', '2024-03-04', 1, 'U6')"));
  // message: the exporter's line before the abort line ("" = none expected
  // of the exporter; the failed statement's own error lines come first).
  struct Case { const char* fault; const char* message; } cases[] = {
      {"SQL_Delete_Zta333Asr", "DeleteFehler ZTA333Asring, Sqlfhl: -1"},
      {"SQL_Delete_Zta333Ask", "DeleteFehler ZTA333Asring, Sqlfhl: -1"},
      {"SQL_GetAsrTime", ""},
      {"SQL_GetLugMonFir", "Zta171Lug-Lesenfehler: -1"},
      {"SQL_Open_CurAsrZk1", "Abbruch Lesen aus Zk1, Fehler: -1"},
      {"SQL_Open_CurLu1Attr", ""},
      {"SQL_Zta333Asr_Insert", "Zta333Asr-InsertFehler, Pnr: P1, Sqlfhl: "},
      {"SQL_Zta333Asr_Update", "Zta333Asr-UpdateFehler, Pnr: P1, Sqlfhl: "},
      {"SQL_GetZta333Ask", ""},
      {"SQL_Zta333Ask_Insert", "Zta333Ask: InsertFehler, Pnr: U6, Sqlfhl: "},
      {"SQL_Zta333Ask_Update", "Zta333Ask: UpdateFehler, Pnr: U6, Sqlfhl: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    std::vector<std::string> lines = ExpectStop(RunAsring, "LUG_DB_FAIL", c.fault);
    EXPECT_FALSE(HasLine(lines, "Asring Lohnprogramm beendet"));
    EXPECT_PRED2(StartsWith, BeforeLast(lines), c.message);
  }
}

// End to end: April was transferred with 480 minutes of overtime; the
// booking is corrected to 450 and the May billing recomputes April.
class AsringRun : public ProgramFixture {};

TEST_F(AsringRun, ARetroMonthIsHandedOverAsACorrectionOfApril) {
  ASSERT_NO_FATAL_FAILURE(SetUpProgram(R"(
    INSERT INTO O1001AbrKreis (AkrNum, AkrLug, AkrRrm, AkrSsl) VALUES ('01', 'AS1', 0, 1);
    INSERT INTO Zta171Lug (LugLug, LugLgp, LugFir) VALUES ('AS1', 'ASR01', '7');
    INSERT INTO Zta330Abr (AbrAkr, AbrNum, AbrVon, AbrBis) VALUES
      ('01', 239, '2024-04-01', '2024-04-30'), ('01', 240, '2024-05-01', '2024-05-31');
    INSERT INTO Zta170Lg1 (Lg1Num, Lg1Stz) VALUES ('ASR01', 'LS'), ('ASR01', 'SS');
    INSERT INTO Zta171Lu1 (Lu1Num, Lu1Stz, Lu1Ztk, Lu1Lna, Lu1Lgr, Lu1Gvo, Lu1Sts, Lu1Ztr, Lu1Rre, Lu1Kst) VALUES
      ('AS1', 'LS', 'UE25', '1200', '', '2020-01-01', 1, 0, 1, 1),
      ('AS1', 'SS', 'URL', '2000', 'U', '2020-01-01', 3, 1, 1, 1);
    INSERT INTO Zta310Bsv (BsvPnr, BsvAkr, BsvGvo) VALUES ('1001', '01', '2020-01-01');
    INSERT INTO Zta331Zkb (ZkbPnr, ZkbZtr, ZkbDtm, ZkbKst, ZkbKtr, ZkbKrt, ZkbZkt, ZkbStd) VALUES
      ('1001', 3, '2024-04-01', 'K1', 'T1', 'L', 'UE25', 480),
      ('1001', 3, '2024-05-01', 'K1', 'T1', 'L', 'UE25', 90),
      ('1001', 1, '2024-05-06', 'K1', 'T1', 'L', 'URL', 480),
      ('1001', 1, '2024-05-07', 'K1', 'T1', 'L', 'URL', 480);
  )", "2024-03-01", "2024-06-30"));
  ASSERT_EQ(Run("239").exitCode, 1);
  ASSERT_TRUE(inst_.Exec("MANDANT1",
                         "UPDATE Zta331Zkb SET ZkbStd = 450 WHERE ZkbDtm = '2024-04-01';"
                         "UPDATE O1001AbrKreis SET AkrRrm = 1"));
  ASSERT_EQ(Run("240").exitCode, 1);
  EXPECT_EQ(Status(), "98\n");
  EXPECT_EQ(inst_.Query("MANDANT1", kWageColumns),
            "7|1001|2024|5|1200|1.5|0.0|K1|52024|N|0|0\n"
            "7|1001|2024|5|1200|-0.5|0.0|K1|52024|J|2024|4\n");
  EXPECT_EQ(inst_.Query("MANDANT1", kAbsenceColumns),
            "7|1001|2024|5|3|U|06.05.2024|07.05.2024|S|16.0|N\n");
  std::vector<std::string> lines = inst_.LogLines();
  EXPECT_TRUE(HasLine(lines, "3 Datensätze aus Zta333Zk1 übergeben."));
  EXPECT_TRUE(HasLine(lines, "Asring Lohnprogramm beendet"));
}

}  // namespace
