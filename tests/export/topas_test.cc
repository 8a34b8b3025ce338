// The TOPAS export: LS wage values and SS absence periods from the grouped
// transfer records, the files LGD038IM and LGD034IM, cancelling pairs, the
// final billing after an interim run 2 (values subtracted, periods moved
// by calendar days), the month shift of LugMon across year ends, the value
// limits, the fatal paths, and a run of the built program.
#include <gtest/gtest.h>

#include "export/export_common.h"
#include "export/export_fixture.h"
#include "tables/billing.h"

namespace {

// Fifteen columns, matched by position with the format string in Rec. Zk1Upn stands last although
// upn is the fourth parameter there.
const char* const kZk1Columns =
    "INSERT INTO Zta331Zk1 (Zk1Abr, Zk1Lfn, Zk1Stz, Zk1Bdt, Zk1Pnr, Zk1Zkt, Zk1Lna, Zk1Lgr, "
    "Zk1Kst, Zk1Std, Zk1Tge, Zk1Von, Zk1Bis, Zk1Rre, Zk1Upn) VALUES ";

// A transfer record of billing 240; dates 'YYYY-MM-DD'.
std::string Rec(int lfn, const char* stz, const char* bdt, const char* upn, const char* zkt,
                const char* lna, const char* lgr, const char* kst, int std, int tge,
                const char* von, const char* bis, int rre = 0) {
  // A tuple longer than 511 characters would be cut and lose its closing bracket, so the arguments
  // must stay short. They are not escaped either, so none may hold an apostrophe. The person
  // appears twice, as P-U1 in Zk1Pnr and as U1 in Zk1Upn; the files are expected to show the
  // second.
  char buf[512];
  snprintf(buf, sizeof buf,
           "(240, %d, '%s', '%s', 'P-%s', '%s', '%s', '%s', '%s', %d, %d, '%s', '%s', %d, '%s')",
           lfn, stz, bdt, upn, zkt, lna, lgr, kst, std, tge, von, bis, rre, upn);
  return buf;
}

class TopasTest : public ExportFixture {
 protected:
  void SetUp() override {
    SetUpExport("TP1", "TOPAS",
                "UPDATE Zta171Lug SET LugFir = 'F01X ';"
                "INSERT INTO Zta171Lu1 (Lu1Num, Lu1Stz, Lu1Ztk, Lu1Lna, Lu1Gvo, Lu1Mog) VALUES "
                "('TP1', 'LS', 'UE25', '100', '2020-01-01', 0), "
                "('TP1', 'LS', 'NZ', '110', '2020-01-01', 1.5), "
                "('TP1', 'LS', 'GS', '654', '2020-01-01', 0), "
                "('TP1', 'SS', 'URL', '200', '2020-01-01', 0)");
    inst_.billing.topas = true;
  }

  // Replaces what the previous case inserted, so that a loop can run the export once per case on
  // that case's records alone.
  bool Records(const std::vector<std::string>& records) {
    return ReplaceRecords(kZk1Columns, records);
  }
};

TEST_F(TopasTest, WritesWageValuesAndAbsencePeriods) {
  // U1: one LS value on two cost centres, one with the line's factor 1.5,
  // one of days without mapping line (read after the line with the factor).
  // U2: an SS period in hours and one in days. U3: a record type TOPAS does
  // not take. U4: nothing to transfer. U5: a reversal and a re-booking on
  // another cost centre cancel, a third difference record stays. U6: wage
  // type 654 at location 02272.
  inst_.billing.location = "02272";
  ASSERT_TRUE(Records({
      Rec(0, "LS", "2024-03-01", "U1", "UE25", "100", "     ", "K1", 90, 0, "2024-03-01", "2024-03-31"),
      Rec(0, "LS", "2024-03-01", "U1", "UE25", "100", "     ", "K2", 30, 0, "2024-03-01", "2024-03-31"),
      Rec(0, "LS", "2024-03-01", "U1", "NZ", "110", "     ", "K1", 60, 0, "2024-03-01", "2024-03-31"),
      Rec(0, "LS", "2024-03-01", "U1", "OX", "120", "     ", "K1", 0, 15, "2024-03-01", "2024-03-31"),
      Rec(0, "SS", "2024-03-04", "U2", "URL", "200", "     ", "K1", 960, 20, "2024-03-04", "2024-03-05"),
      Rec(0, "SS", "2024-03-11", "U2", "URL", "200", "     ", "K1", 0, 10, "2024-03-11", "2024-03-11"),
      Rec(0, "XX", "2024-03-01", "U3", "UE25", "100", "     ", "K1", 60, 0, "2024-03-01", "2024-03-31"),
      Rec(0, "LS", "2024-03-01", "U4", "UE25", "100", "     ", "K1", 0, 0, "2024-03-01", "2024-03-31"),
      Rec(0, "LS", "2024-02-01", "U5", "UE25", "100", "     ", "K1", -60, 0, "2024-02-01", "2024-02-29", 2),
      Rec(0, "LS", "2024-02-01", "U5", "UE25", "100", "     ", "K2", 60, 0, "2024-02-01", "2024-02-29", 2),
      Rec(0, "LS", "2024-02-01", "U5", "UE25", "100", "     ", "K3", -30, 0, "2024-02-01", "2024-02-29", 2),
      Rec(0, "LS", "2024-03-01", "U6", "GS", "654", "     ", "K1", 90, 0, "2024-03-01", "2024-03-31"),
  }));
  ExportAsDispatched(ExportTopas);
  EXPECT_EQ(File("LGD038IM"),
            "F01;U1;202403;202403;100;200;;;;;;;;;;;01.03.2024;;;;;;;;;\r\n"
            "F01;U1;202403;202403;110;150;;;;;;;;;;;01.03.2024;;;;;;;;;\r\n"
            "F01;U1;202403;202403;120;;150;;;;;;;;;;01.03.2024;;;;;;;;;\r\n"
            "F01;U5;202402;202402;100;-50;;;;;;;;;;;01.02.2024;;;;;;;;;\r\n"
            "F01;U6;202403;202403;654;;;;;;90;;;;;;01.03.2024;;;;;;;;;\r\n");
  EXPECT_EQ(File("LGD034IM"),
            "F01;U2;04.03.2024;05.03.2024;?;200;;1600;;;;;;;;;\r\n"
            "F01;U2;11.03.2024;11.03.2024;?;200;100;;;;;;;;;;\r\n");
  EXPECT_EQ(inst_.Query("MANDANT1", "SELECT Zk1Kst, Zk1Sta FROM Zta331Zk1 WHERE Zk1Upn = 'U5' "
                                    "ORDER BY Zk1Kst"),
            "K1|8\nK2|8\nK3|0\n");
  // After the export: the record kind TOPAS does not take, the firm cut to
  // its three characters.
  std::vector<std::string> log =
      Framed("TOPAS-Lohnexport", {"Fehler beim Lesen Zta171Lu1: 100",
                                  "Satzart nicht unterstützt: XX",
                                  "5 Datensätze in Datei LGD038IM (LS) geschrieben.",
                                  "2 Datensätze in Datei LGD034IM (SS) geschrieben.",
                                  PassedLine(8)});
  log.push_back("Nicht übergeben (Regel des Lohnprogramms): 1 Sätze einer Satzart, die TOPAS "
                "nicht übernimmt, 1.00 Std.");
  log.push_back("Gekürzt Firma: \"F01X\" -> \"F01\" (1 Sätze)");
  EXPECT_EQ(NewLogLines(), log);
}

TEST_F(TopasTest, FinalBillingAfterRun2TransfersOnlyWhatRun2DidNot) {
  // Each person shows one case; run 2 (Lfn 2) ran on March 15th.
  ASSERT_TRUE(Records({
      // 600 of 900 minutes went with run 2 (its group code stored trimmed).
      Rec(2, "LS", "2024-03-01", "U1", "UE25", "100", "", "K1", 600, 0, "2024-03-01", "2024-03-14"),
      Rec(0, "LS", "2024-03-01", "U1", "UE25", "100", "     ", "K1", 900, 0, "2024-03-01", "2024-03-31"),
      // All of it went with run 2.
      Rec(2, "LS", "2024-03-01", "U2", "UE25", "100", "     ", "K1", 120, 0, "2024-03-01", "2024-03-14"),
      Rec(0, "LS", "2024-03-01", "U2", "UE25", "100", "     ", "K1", 120, 0, "2024-03-01", "2024-03-31"),
      // The rest of the month after run 2's end.
      Rec(2, "SS", "2024-03-01", "U3", "URL", "200", "ABCDE", "K1", 0, 100, "2024-03-01", "2024-03-14"),
      Rec(0, "SS", "2024-03-01", "U3", "URL", "200", "ABCDE", "K1", 0, 210, "2024-03-01", "2024-03-31"),
      // The day after March 31st is April 1st.
      Rec(2, "SS", "2024-03-25", "U4", "URL", "200", "     ", "K1", 0, 50, "2024-03-25", "2024-03-31"),
      Rec(0, "SS", "2024-03-25", "U4", "URL", "200", "     ", "K1", 0, 90, "2024-03-25", "2024-04-05"),
      // The absence ended earlier than run 2 transferred: a reversal.
      Rec(2, "SS", "2024-03-25", "U5", "URL", "200", "     ", "K1", 2880, 0, "2024-03-25", "2024-03-31"),
      Rec(0, "SS", "2024-03-25", "U5", "URL", "200", "     ", "K1", 1920, 0, "2024-03-25", "2024-03-28"),
      // Run 2 began earlier: the day before April 1st is March 31st.
      Rec(2, "SS", "2024-03-29", "U6", "URL", "200", "     ", "K1", 0, 60, "2024-03-29", "2024-04-03"),
      Rec(0, "SS", "2024-03-29", "U6", "URL", "200", "     ", "K1", 0, 30, "2024-04-01", "2024-04-03"),
      // Run 2 began later: the days before its start.
      Rec(2, "SS", "2024-03-01", "U7", "URL", "200", "     ", "K1", 0, 80, "2024-03-05", "2024-03-14"),
      Rec(0, "SS", "2024-03-01", "U7", "URL", "200", "     ", "K1", 0, 100, "2024-03-01", "2024-03-14"),
      // Two absences of one booking date: run 2 transferred both in part;
      // each final period takes back only its own run-2 period.
      Rec(2, "SS", "2024-03-01", "U9", "URL", "200", "     ", "K1", 0, 20, "2024-03-04", "2024-03-05"),
      Rec(2, "SS", "2024-03-01", "U9", "URL", "200", "     ", "K1", 0, 20, "2024-03-11", "2024-03-12"),
      Rec(0, "SS", "2024-03-01", "U9", "URL", "200", "     ", "K1", 0, 20, "2024-03-04", "2024-03-05"),
      Rec(0, "SS", "2024-03-01", "U9", "URL", "200", "     ", "K1", 0, 40, "2024-03-11", "2024-03-14"),
      // A difference record is never reduced by run 2.
      Rec(2, "LS", "2024-02-01", "U8", "UE25", "100", "     ", "K1", 60, 0, "2024-02-01", "2024-02-29"),
      Rec(0, "LS", "2024-02-01", "U8", "UE25", "100", "     ", "K1", 60, 0, "2024-02-01", "2024-02-29", 2),
  }));
  ExportAsDispatched(ExportTopas);
  EXPECT_EQ(File("LGD038IM"),
            "F01;U1;202403;202403;100;500;;;;;;;;;;;01.03.2024;;;;;;;;;\r\n"
            "F01;U8;202402;202402;100;100;;;;;;;;;;;01.02.2024;;;;;;;;;\r\n");
  EXPECT_EQ(File("LGD034IM"),
            "F01;U3;15.03.2024;31.03.2024;ABC;200;1100;;;;;;;;;;\r\n"
            "F01;U4;01.04.2024;05.04.2024;?;200;400;;;;;;;;;;\r\n"
            "F01;U5;29.03.2024;31.03.2024;?;200;;-1600;;;;;;;;;\r\n"
            "F01;U6;29.03.2024;31.03.2024;?;200;-300;;;;;;;;;;\r\n"
            "F01;U7;01.03.2024;04.03.2024;?;200;200;;;;;;;;;;\r\n"
            "F01;U9;13.03.2024;14.03.2024;?;200;200;;;;;;;;;;\r\n");
  EXPECT_TRUE(HasLine(NewLogLines(), "8 Datensätze aus Zta333Zk1 übergeben."));

  // Run 2 itself exports its rows as they are.
  inst_.billing.lfn = 2;
  ExportAsDispatched(ExportTopas);
  EXPECT_EQ(File("LGD038IM").substr(0, 29), "F01;U1;202403;202403;100;1000");
}

TEST_F(TopasTest, LugMonMovesMonthAndBookingDateAcrossYearEnds) {
  struct Case { const char* von; const char* bdt; int mon; const char* head; const char* bdtOut; } cases[] = {
      {"2023-12-15", "2023-12-31", 1, "202401;202401", "31.01.2024"},
      {"2023-12-01", "2023-12-31", 2, "202402;202402", "29.02.2024"},
      {"2024-01-01", "2024-01-31", -1, "202312;202312", "31.12.2023"},
      {"2024-01-01", "2024-01-15", -2, "202311;202311", "15.11.2023"},
      {"2024-03-01", "2024-03-31", 13, "202504;202504", "30.04.2025"},
      {"2024-03-01", "2024-03-31", 0, "202403;202403", "31.03.2024"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.von) + " " + std::to_string(c.mon));
    ASSERT_TRUE(inst_.Exec("MANDANT1", "UPDATE Zta171Lug SET LugMon = " + std::to_string(c.mon)));
    ASSERT_TRUE(Records({Rec(0, "LS", c.bdt, "U1", "UE25", "100", "     ", "K1", 60, 0, c.von, c.von)}));
    ExportAsDispatched(ExportTopas);
    EXPECT_EQ(File("LGD038IM"), std::string("F01;U1;") + c.head + ";100;100;;;;;;;;;;;" + c.bdtOut +
                                    ";;;;;;;;;\r\n");
  }
}

TEST_F(TopasTest, WithAkrSsl0LsValuesAddUpAndSsValuesAreReplaced) {
  ASSERT_TRUE(Records({
      Rec(0, "LS", "2024-03-01", "U1", "UE25", "100", "     ", "K1", 60, 0, "2024-03-01", "2024-03-31"),
      Rec(0, "SS", "2024-03-04", "U2", "URL", "200", "     ", "K1", 480, 10, "2024-03-04", "2024-03-04"),
  }));
  ExportAsDispatched(ExportTopas);
  ASSERT_TRUE(inst_.Exec("MANDANT1", "UPDATE Zta331Zk1 SET Zk1Std = 2 * Zk1Std"));
  inst_.billing.akrSsl = 0;
  ExportAsDispatched(ExportTopas);
  EXPECT_EQ(inst_.Query("MANDANT1", "SELECT Tp1Pnr, Tp1Jmm, Tp1Lna, Tp1Bzt FROM Zta333Tp1"),
            "U1|202403|100|3.0\n");
  EXPECT_EQ(inst_.Query("MANDANT1", "SELECT Tp2Pnr, Tp2Von, Tp2Bis, Tp2Std FROM Zta333Tp2"),
            "U2|04.03.2024|04.03.2024|16.0\n");
  inst_.billing.akrSsl = 1;
  ExportAsDispatched(ExportTopas);
  EXPECT_EQ(inst_.Query("MANDANT1", "SELECT Tp1Bzt FROM Zta333Tp1"), "2.0\n");
}

TEST_F(TopasTest, ValuesUpToTheLimitsAreWrittenAsComputed) {
  struct Case { const char* stz; const char* zkt; int std; int tge; const char* ls; const char* ss; } cases[] = {
      {"LS", "UE25", 599999, 0, "999998", nullptr},
      {"LS", "UE25", -59999, 0, "-99998", nullptr},
      {"LS", "NZ", 399999, 0, "999998", nullptr},  // 6666.65 hours × 1.5
      {"SS", "URL", 600000000, 0, nullptr, ";1000000000"},
      {"SS", "URL", -60000000, 0, nullptr, ";-100000000"},
      {"SS", "URL", 0, 1000000, nullptr, "10000000;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.stz) + " " + std::to_string(c.std) + " " + std::to_string(c.tge));
    const char* lna = std::string(c.zkt) == "NZ" ? "110" : std::string(c.zkt) == "URL" ? "200" : "100";
    ASSERT_TRUE(Records({Rec(0, c.stz, "2024-03-01", "U1", c.zkt, lna, "     ", "K1", c.std, c.tge,
                             "2024-03-01", "2024-03-31")}));
    NewLogLines();
    ExportAsDispatched(ExportTopas);
    EXPECT_FALSE(HasLine(NewLogLines(), "PNR U1: Stundenwert zu groß f.Übergabe"));
    std::string ls = File("LGD038IM"), ss = File("LGD034IM");
    if (c.ls != nullptr) {
      EXPECT_EQ(ls, std::string("F01;U1;202403;202403;") + lna + ";" + c.ls +
                        ";;;;;;;;;;;01.03.2024;;;;;;;;;\r\n");
    } else {
      EXPECT_NE(ss.find(std::string(";200;") + c.ss + ";;"), std::string::npos) << ss;
    }
  }
}

// A value beyond TOPAS's limits is neither capped nor refused: the run stops
// with TOPAS's line, and two wage types or groups that their cut to three
// characters would make one stop it as well.
TEST_F(TopasTest, AValueBeyondItsLimitOrAMergingCutStopsTheRun) {
  const char* const kTooBig = "PNR U1: Stundenwert zu groß f.Übergabe";
  struct Case { std::vector<std::string> records; const char* line; } cases[] = {
      {{Rec(0, "LS", "2024-03-01", "U1", "UE25", "100", "", "K1", 600000, 0, "2024-03-01", "2024-03-31")}, kTooBig},
      // 6666.67 hours × 1.5
      {{Rec(0, "LS", "2024-03-01", "U1", "NZ", "110", "", "K1", 400000, 0, "2024-03-01", "2024-03-31")}, kTooBig},
      {{Rec(0, "LS", "2024-03-01", "U1", "UE25", "100", "", "K1", -60000, 0, "2024-03-01", "2024-03-31")}, kTooBig},
      {{Rec(0, "SS", "2024-03-01", "U1", "URL", "200", "", "K1", 600000060, 0, "2024-03-01", "2024-03-31")}, kTooBig},
      {{Rec(0, "SS", "2024-03-01", "U1", "URL", "200", "", "K1", -60000060, 0, "2024-03-01", "2024-03-31")}, kTooBig},
      {{Rec(0, "SS", "2024-03-01", "U1", "URL", "200", "", "K1", 0, 1000010, "2024-03-01", "2024-03-31")}, kTooBig},
      {{Rec(0, "LS", "2024-03-01", "U1", "UE25", "1001", "", "K1", 60, 0, "2024-03-01", "2024-03-31"),
        Rec(0, "LS", "2024-03-01", "U1", "UE25", "1002", "", "K1", 60, 0, "2024-03-01", "2024-03-31")},
       "Lohnart: \"1001\" und \"1002\" werden beide zu \"100\", Übergabe abgebrochen"},
      {{Rec(0, "SS", "2024-03-04", "U2", "URL", "200", "ABCD", "K1", 0, 10, "2024-03-04", "2024-03-04"),
        Rec(0, "SS", "2024-03-11", "U2", "URL", "200", "ABCE", "K1", 0, 10, "2024-03-11", "2024-03-11")},
       "Gruppe: \"ABCD\" und \"ABCE\" werden beide zu \"ABC\", Übergabe abgebrochen"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.records[0]);
    ASSERT_TRUE(Records(c.records));
    std::vector<std::string> lines = ExpectStop(ExportTopas);
    EXPECT_EQ(BeforeLast(lines), c.line);
    EXPECT_EQ(CountLines(lines, c.line), 1u);
    EXPECT_FALSE(FileThere("LGD038IM"));
    EXPECT_FALSE(FileThere("LGD034IM"));
  }
}

TEST_F(TopasTest, AFailureStopsTheRunWithStatus60) {
  // The records take the run through each statement that is to fail: the run 2 row for reading and
  // subtracting what was passed on, an LS and an SS row so that both staging tables are written.
  ASSERT_TRUE(Records({
      Rec(2, "LS", "2024-03-01", "U1", "UE25", "100", "     ", "K1", 60, 0, "2024-03-01", "2024-03-14"),
      Rec(0, "LS", "2024-03-01", "U1", "UE25", "100", "     ", "K1", 90, 0, "2024-03-01", "2024-03-31"),
      Rec(0, "SS", "2024-03-04", "U2", "URL", "200", "     ", "K1", 480, 10, "2024-03-04", "2024-03-04"),
  }));
  // The line before the abort line.
  struct Case { const char* env; const char* fault; const char* line; } cases[] = {
      {"LUG_DB_FAIL", "SQL_Delete_Zta333Tp2", "DeleteFehler ZTA333Tp?, Sql-Fehler: -1"},
      {"LUG_DB_FAIL", "SQL_Zta331Zk1_GetStdTopas",
       "Fehler SQL_Zta331Zk1_GetStdTopas: -1, Abr: 240"},
      {"LUG_DB_FAIL", "SQL_Zta333Tp1_Write:1:-1", "Zta333Tp1 Insert-/UpdateFehler, Sqlfhl: -1"},
      {"LUG_DB_FAIL", "SQL_Zta333Tp2_Write:1:-1", "Zta333Tp2 Insert-/UpdateFehler, Sqlfhl: -1"},
      {"LUG_DB_FAIL", "SQL_GetTopasRun2Count", nullptr},
      {"LUG_DB_FAIL", "SQL_Zta331Zk1_ExcludeTopas", nullptr},
      {"LUG_FILE_FAIL", "open:1", "TOPAS-Exportdatei(LS) kann nicht geoeffnet werden !"},
      {"LUG_FILE_FAIL", "open:2", "TOPAS-Exportdatei(SS) kann nicht geoeffnet werden !"},
  };
  // The cases share the same records and each changes only the fault. The two open faults differ
  // in their number because the LS file is opened first and the SS file second.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    std::vector<std::string> lines = ExpectStop(ExportTopas, c.env, c.fault);
    if (c.line != nullptr) {
      EXPECT_EQ(BeforeLast(lines), c.line);
    } else {
      // For these two faults no line of their own is expected before the abort line, only the
      // general one that begins with the statement, so just its start is compared.
      EXPECT_PRED2(StartsWith, BeforeLast(lines), "     sqlStmt : ");
    }
    // The closing line would claim a finished export, so it must be missing after each fault.
    EXPECT_FALSE(HasLine(lines, "TOPAS-Lohnexport beendet"));
  }
}

// The built program, final billing of March after an interim run 2 that
// transferred March 1st to 13th: 600 of 900 overtime minutes and three of
// five days of leave.
class TopasRunTest : public ProgramFixture {};

TEST_F(TopasRunTest, AFinalBillingAfterRun2) {
  // Only the rows of run 2 are put into Zta331Zk1 by hand; those of the final billing come from
  // the bookings in Zta331Zkb. Account, wage type, cost centre, T1 and L are the same on both
  // sides, so that the two can be set against each other.
  ASSERT_NO_FATAL_FAILURE(SetUpProgram(R"(
    INSERT INTO O1001AbrKreis (AkrNum, AkrLug, AkrSsl) VALUES ('01', 'TP1', 1);
    INSERT INTO Zta171Lug (LugLug, LugLgp, LugFir) VALUES ('TP1', 'TOPAS', '77');
    INSERT INTO Zta330Abr (AbrAkr, AbrNum, AbrVon, AbrBis) VALUES ('01', 240, '2024-03-01', '2024-03-31');
    INSERT INTO Zta170Lg1 (Lg1Num, Lg1Stz) VALUES ('TOPAS', 'LS'), ('TOPAS', 'SS');
    INSERT INTO Zta171Lu1 (Lu1Num, Lu1Stz, Lu1Ztk, Lu1Lna, Lu1Gvo, Lu1Sts, Lu1Ztr) VALUES
      ('TP1', 'LS', 'UE25', '120', '2020-01-01', 1, 0),
      ('TP1', 'SS', 'URL', '200', '2020-01-01', 3, 1);
    INSERT INTO Zta310Bsv (BsvPnr, BsvAkr, BsvGvo) VALUES ('1001', '01', '2020-01-01');
    INSERT INTO Zta331Zkb (ZkbPnr, ZkbZtr, ZkbDtm, ZkbKst, ZkbKtr, ZkbKrt, ZkbZkt, ZkbStd) VALUES
      ('1001', 3, '2024-03-01', 'K1', 'T1', 'L', 'UE25', 900),
      ('1001', 1, '2024-03-11', 'K1', 'T1', 'L', 'URL', 480),
      ('1001', 1, '2024-03-12', 'K1', 'T1', 'L', 'URL', 480),
      ('1001', 1, '2024-03-13', 'K1', 'T1', 'L', 'URL', 480),
      ('1001', 1, '2024-03-14', 'K1', 'T1', 'L', 'URL', 480),
      ('1001', 1, '2024-03-15', 'K1', 'T1', 'L', 'URL', 480);
    INSERT INTO Zta331Zk1 (Zk1Abr, Zk1Lfn, Zk1Stz, Zk1Bdt, Zk1Pnr, Zk1Zkt, Zk1Lna, Zk1Lgr, Zk1Kst,
                           Zk1Ktr, Zk1Krt, Zk1Std, Zk1Tge, Zk1Von, Zk1Bis, Zk1Sts, Zk1Rre, Zk1Sta, Zk1Upn)
      VALUES (240, 2, 'LS', '2024-03-01', '1001', 'UE25', '120', '     ', 'K1', 'T1', 'L', 600, 0,
              '2024-03-01', '2024-03-13', 1, 0, 1, '1001'),
             (240, 2, 'SS', '2024-03-11', '1001', 'URL', '200', '     ', 'K1', 'T1', 'L', 1440, 30,
              '2024-03-11', '2024-03-13', 3, 0, 2, '1001');
  )", "2024-02-01", "2024-04-30"));
  // As in the other whole runs, 1 is the exit code expected with status 98.
  EXPECT_EQ(Run("240").exitCode, 1);
  EXPECT_EQ(Status(), "98\n");
  // 900 - 600 = 300 minutes, which are 5.00 hours.
  EXPECT_EQ(File("LGD038IM"), "77;1001;202403;202403;120;500;;;;;;;;;;;01.03.2024;;;;;;;;;\r\n");
  // Five days of 480 minutes less the 1440 already passed on leave 960 minutes, or 16.00 hours.
  // The period starts on the day after run 2's end on March 13th.
  EXPECT_EQ(File("LGD034IM"), "77;1001;14.03.2024;15.03.2024;?;200;;1600;;;;;;;;;\r\n");
  // One LS and one SS record are counted; the two rows of run 2 are not.
  EXPECT_TRUE(HasLine(inst_.LogLines(), "2 Datensätze aus Zta333Zk1 übergeben."));
}

}  // namespace
