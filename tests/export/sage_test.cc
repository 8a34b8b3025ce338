// The sage export: the staging rows summed per month, person, wage type and
// cost assignment, the 38-character lines byte for byte (hours of -100.00
// in 39), the stop at texts and values that do not fit their fields, reruns with AkrSsl 0 and
// the failure paths, in-process on hand-written transfer records.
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

// The failure test also creates a directory of this name to block the write, and looks for a
// leftover under the same name with .tmp added.
const char* const kFile = "../Transfer/Lohn und Gehalt/Export/MANDANT1/02041003";

// Circle 01 on interface S1 ("sage"), March 2024 (billing 238). Mapping
// lines: hours 12 (two accounts), amount 20, hours 13 without cost
// centre, days 30.
const char* const kMappingLines = R"(
  INSERT INTO Zta171Lu1 (Lu1Num, Lu1Stz, Lu1Ztk, Lu1Lna, Lu1Gvo, Lu1Kst, Lu1Ktr, Lu1Bau) VALUES
    ('S1', 'LA', 'UE', '12', '2020-01-01', 1, 1, 0),
    ('S1', 'LA', 'UA', '12', '2020-01-01', 1, 1, 0),
    ('S1', 'LA', 'ZU', '20', '2020-01-01', 1, 1, 1),
    ('S1', 'LA', 'KS', '13', '2020-01-01', 0, 1, 0),
    ('S1', 'LA', 'UR', '30', '2020-01-01', 1, 1, 0);
)";

// kRecords fills these fields by position, so their order is part of the data. pnr and upn differ
// on purpose: refusals of the wage type and cost fields name pnr (Pnr A12), while file lines and
// refused values carry upn (Pnr 4706).
struct Rec {
  const char* pnr; const char* upn; const char* zkt; const char* lna; const char* kst;
  const char* ktr; int std, tge; const char* von;
};

// Gives one INSERT per record, joined so that a single Exec runs them all. The texts go in
// unescaped and each statement must fit into buf, so keep them short and free of single quotes.
std::string Insert(const std::vector<Rec>& recs) {
  std::string sql;
  for (const Rec& r : recs) {
    char buf[512];
    snprintf(buf, sizeof buf,
             "INSERT INTO Zta331Zk1 (Zk1Abr, Zk1Lfn, Zk1Stz, Zk1Bdt, Zk1Pnr, Zk1Zkt, Zk1Lna, "
             "Zk1Kst, Zk1Ktr, Zk1Std, Zk1Tge, Zk1Von, Zk1Bis, Zk1Upn) VALUES (238, 0, 'LA', "
             "'2024-03-01', '%s', '%s', '%s', '%s', '%s', %d, %d, '%s', '2024-03-31', '%s');",
             r.pnr, r.zkt, r.lna, r.kst, r.ktr, r.std, r.tge, r.von, r.upn);
    sql += buf;
  }
  return sql;
}

// The first two characters of a file line come from this start date: the booking date is the same
// for all records, yet the February start of A01 yields 02 and not 03.
const char* const kMar = "2024-03-01";

const std::vector<Rec> kRecords = {
    {"A01", "4701", "UE", "12", "100", "", 450, 0, kMar},
    {"A01", "4701", "UE", "12", "100", "", 120, 0, "2024-02-01"},  // a follow-up month
    {"A02", "4702", "UE", "12", "K1", "T1", 60, 0, kMar},
    {"A02", "4702", "UA", "12", "K1", "T1", 30, 0, kMar},  // same key, other account
    {"A03", "4703", "ZU", "20", "", "", 999, 0, kMar},     // an amount
    {"A04", "4704", "KS", "13", "K9", "T9", 60, 0, kMar},  // cost centre withheld
    {"A05", "4705", "UR", "30", "K1", "", 0, 25, kMar},    // days without minutes
    {"A06", "4706", "UE", "12", "K1", "", -6000, 0, kMar},
    {"A07", "4707", "UE", "12", "K1", "", -5999, 0, kMar},
    {"A10", "4710", "ZU", "20", "K1", "", -99, 0, kMar},
    {"A15", "4715", "XX", "99", "K5", "T5", 30, 0, kMar},  // its mapping line is gone
};

class SageTest : public ExportFixture {
 protected:
  void SetUp() override {
    LogHandOverSummary();  // forgets what earlier tests noted
    SetUpExport("S1", "sage", kMappingLines, 238);
    ASSERT_EQ(SQL_GetLug("01", &inst_.billing.lug), DB_OK);
  }
  void TearDown() override {
    LogHandOverSummary();
    ExportFixture::TearDown();
  }
};

TEST_F(SageTest, WritesOneFixedWidthLinePerStagingRow) {
  ASSERT_TRUE(inst_.Exec("MANDANT1", Insert(kRecords)));
  HandOver(ExportDispatch);
  // 7.5 hours of A01 is the line 03004711012007:50000.00001000000000000 of
  // person 4711; -99.98 hours and -99.00 keep six characters each, -100.00
  // hours are taken with seven.
  EXPECT_EQ(ReadFile(kFile),
            "02004701012002:00000.00001000000000000\r\n"
            "03004701012007:50000.00001000000000000\r\n"
            "03004702012001:50000.00000K100000000T1\r\n"
            "03004703020000:00999.00000000000000000\r\n"
            "03004704013001:00000.000000 00000000T9\r\n"
            "03004705030002:50000.00000K10000000000\r\n"
            "03004706012-100:00000.00000K10000000000\r\n"
            "03004707012-99:98000.00000K10000000000\r\n"
            "03004710020000:00-99.00000K10000000000\r\n"
            "03004715099000:50000.00000K500000000T5\r\n");
  EXPECT_EQ(Cp1252ToUtf8(inst_.LogBytes()),
            "\r\n"
            "sage-Lohnprogramm Akr: 01, Abrnr: 238 gestartet\r\n"
            "Fehler beim Lesen Zta171Lu1: 100\r\n"
            "11 Datensätze aus Zta333Zk1 übergeben.\r\n"
            "10 Datensätze in Datei geschrieben.\r\n"
            "sage-Lohnprogramm beendet\r\n");
}

TEST_F(SageTest, WhatDoesNotFitStopsTheRunWithoutAFile) {
  // Each beside a record that fits: skipping it would hand over the file
  // without it. Staged rows of an earlier run are checked as well.
  struct Case { Rec rec; const char* staged; const char* beforeAbort; } cases[] = {
      {{"A08", "4708", "UE", "12", "K1", "", 60000, 0, kMar}, "",
       "Pnr 4708: Zeitwert zu groß (1000.00)"},
      {{"A16", "4716", "UE", "12", "K1", "", -6001, 0, kMar}, "",
       "Pnr 4716: Zeitwert zu groß (-100.02)"},
      {{"A17", "4717", "UR", "30", "K1", "", 0, 10000, kMar}, "",
       "Pnr 4717: Zeitwert zu groß (1000.00)"},
      {{"A09", "4709", "ZU", "20", "K1", "", -100, 0, kMar}, "",
       "Pnr 4709: Betrag zu groß (-100.00)"},
      {{"A18", "4718", "ZU", "20", "K1", "", 1000, 0, kMar}, "",
       "Pnr 4718: Betrag zu groß (1000.00)"},
      {{"A11", "1234567", "UE", "12", "K1", "", 60, 0, kMar}, "", "PersNr zu lang : 1234567"},
      {{"A12", "4712", "UE", "1234", "K1", "", 60, 0, kMar}, "", "Pnr A12: Lohnart zu lang (1234)"},
      {{"A13", "4713", "UE", "12", "123456", "", 60, 0, kMar}, "",
       "Pnr A13: Kostenstelle zu lang (123456)"},
      {{"A14", "4714", "UE", "12", "K1", "123456", 60, 0, kMar}, "",
       "Pnr A14: Kostenträger zu lang (123456)"},
      // A sum that rounds to a seventh character.
      {{"A02", "4702", "UE", "12", "K1", "T1", 60, 0, kMar},
       "('03', '4799', '12', 999.996, 0, 'K1', '', '')", "Pnr 4799: Zeitwert zu groß (1000.00)"},
      {{"A02", "4702", "UE", "12", "K1", "T1", 60, 0, kMar},
       "('03', '4798', '12', 0, -99.999, 'K1', '', '')", "Pnr 4798: Betrag zu groß (-100.00)"},
      {{"A02", "4702", "UE", "12", "K1", "T1", 60, 0, kMar},
       "('03', '47981', '12', 1, 0, 'K12345', '', '')", "Pnr 47981: Kostenstelle zu lang (K12345)"},
      // The amount of this run added to the one staged before.
      {{"A03", "4703", "ZU", "20", "", "", 999, 0, kMar},
       "('03', '4703', '20', 0, 999, '', '', '')", "Pnr 4703: Betrag zu groß (1998.00)"}};
  inst_.billing.akrSsl = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.beforeAbort);
    ASSERT_TRUE(inst_.Exec("MANDANT1", "DELETE FROM Zta331Zk1; DELETE FROM Zta333Sag"));
    ASSERT_TRUE(inst_.Exec("MANDANT1", Insert({kRecords[0], c.rec})));
    if (*c.staged != '\0') {
      ASSERT_TRUE(inst_.Exec("MANDANT1", std::string("INSERT INTO Zta333Sag (SagMon, SagPnr, "
                                                     "SagLna, SagStd, SagBtr, SagKst, SagSkt, "
                                                     "SagKtr) VALUES ") + c.staged));
    }
    EXPECT_EQ(BeforeLast(ExpectStop(ExportSage)), c.beforeAbort);
    EXPECT_FALSE(fs::exists(kFile));
  }
}

TEST_F(SageTest, WithAkrSsl0ASecondRunAddsHoursAndAmountsPerKey) {
  ASSERT_TRUE(inst_.Exec("MANDANT1", Insert({kRecords[0], kRecords[2], kRecords[3],
                                             kRecords[5]})));
  HandOver(ExportSage);
  const char* rows =
      "SELECT SagMon, SagPnr, SagLna, SagStd, SagBtr, SagKst, SagSkt, SagKtr FROM Zta333Sag "
      "ORDER BY SagPnr";
  EXPECT_EQ(inst_.Query("MANDANT1", rows),
            "03|4701|12|7.5|0.0|100||\n03|4702|12|1.5|0.0|K1||T1\n03|4704|13|1.0|0.0| ||T9\n");
  inst_.billing.akrSsl = 0;
  HandOver(ExportSage);
  EXPECT_EQ(inst_.Query("MANDANT1", rows),
            "03|4701|12|15.0|0.0|100||\n03|4702|12|3.0|0.0|K1||T1\n03|4704|13|2.0|0.0| ||T9\n");
  EXPECT_EQ(ReadFile(kFile),
            "03004701012015:00000.00001000000000000\r\n"
            "03004702012003:00000.00000K100000000T1\r\n"
            "03004704013002:00000.000000 00000000T9\r\n");
  // AkrSsl 1 empties the staging table first.
  inst_.billing.akrSsl = 1;
  HandOver(ExportSage);
  EXPECT_EQ(inst_.Query("MANDANT1", "SELECT SUM(SagStd), SUM(SagBtr) FROM Zta333Sag"),
            "10.0|0.0\n");
}

TEST_F(SageTest, AFailureStopsTheRunWithStatus60) {
  struct Case { const char* var; const char* fault; const char* line; } cases[] = {
      {"LUG_DB_FAIL", "SQL_Zta333Sag_Insert:2:547", "Zta333Sag Insert-/UpdateFehler, Sqlfhl: 547"},
      {"LUG_DB_FAIL", "SQL_Delete_Zta333Sag", "DeleteFehler ZTA333SAG, Sqlfhl: -1"},
      {"LUG_DB_FAIL", "SQL_Open_CurLu1Attr", "Fehler beim Lesen Zta171Lu1: -1"},
      {"LUG_FILE_FAIL", "open", "sage-Exportdatei kann nicht geoeffnet werden !"},
  };
  ASSERT_TRUE(inst_.Exec("MANDANT1", Insert({kRecords[0], kRecords[2]})));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    std::vector<std::string> lines = ExpectStop(ExportSage, c.var, c.fault);
    EXPECT_EQ(BeforeLast(lines), c.line);
    EXPECT_FALSE(FileExists(std::string(kFile) + ".tmp"));
  }
}

}  // namespace
