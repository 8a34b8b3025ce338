// The PAISY export: P1 wage values and P4 day statistics summed per key,
// the person step, the billing month with its shift, the P3 absence
// periods extended over neighbouring bookings, reversals through the kept
// periods, the three files byte for byte, and the fatal paths.
#include <gtest/gtest.h>

#include "db/db.h"
#include "export/export_common.h"
#include "export/export_fixture.h"
#include "tables/billing.h"

namespace {

// The export in a held transaction, as the run sequence calls it.
void HeldPaisy(const Billing& billing) {
  if (dbBeginHold() != DB_OK) exit(2);
  ExportPaisy(billing);
}

const char* const kRunKey = "18.12.2026 10:00:00";

std::string Lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

// Circle 01 on interface L1 (PAISY, firm F1), billing 240 of March 2024 and
// 239 of February, connected in this process.
class PaisyTest : public ExportFixture {
 protected:
  void SetUp() override {
    SetUpExport("L1", "PAISY",
                "UPDATE O1001AbrKreis SET AkrRrm = 1;"
                "UPDATE Zta171Lug SET LugFir = 'F1', LugAkr = '77';"
                "INSERT INTO Zta330Abr (AbrAkr, AbrNum, AbrVon, AbrBis) VALUES "
                "('01', 239, '2024-02-01', '2024-02-29');"
                "INSERT INTO Zta170Lg1 (Lg1Num, Lg1Stz, Lg1Stt, Lg1Svt, Lg1P4A) VALUES "
                "('PAISY', 'LS', 1, 1, 0), ('PAISY', 'SS', 0, 1, 1), ('PAISY', 'P3', 1, 1, 0)");
    inst_.billing.timestamp = kRunKey;
    OldTransferDir(inst_);
  }
};

// ---- P1 and P4 ---------------------------------------------------------------------

// Person P1 (payroll number 4711): wage values on lines with a factor, an
// amount line, a line withholding the cost centre and a record without
// line; day values of kinds 103, 3 and 108. P2 (4712) has only wage values. P3 (4713) has a full month under a
// record type without P4 for it.
const char* const kRecords = R"(
  INSERT INTO Zta171Lu1 (Lu1Num, Lu1Stz, Lu1Ztk, Lu1Lna, Lu1Gvo, Lu1Kst, Lu1Mog, Lu1Bau) VALUES
    ('L1', 'LS', 'Z1', '100', '2020-01-01', 1, 2, 0),
    ('L1', 'LS', 'Z2', '200', '2020-01-01', 1, 0, 1),
    ('L1', 'LS', 'Z3', '300', '2020-01-01', 1, 2, 0),
    ('L1', 'LS', 'Z4', '400', '2020-01-01', 0, 0, 0);
  INSERT INTO Zta331Zk1 (Zk1Abr, Zk1Lfn, Zk1Stz, Zk1Bdt, Zk1Pnr, Zk1Zkt, Zk1Lna, Zk1Lgr, Zk1Kst,
                         Zk1Ktr, Zk1Std, Zk1Tge, Zk1Sts, Zk1Rre, Zk1Von, Zk1Bis, Zk1Upn) VALUES
    (240, 0, 'LS', '2024-03-01', 'P1', 'Z1', '100', '     ', 'K1', 'T1', 90, 0, 1, 1, '2024-03-01', '2024-03-31', '4711'),
    (240, 0, 'LS', '2024-03-01', 'P1', 'Z1', '100', '     ', 'K1', 'T2', 30, 0, 1, 1, '2024-03-01', '2024-03-31', '4711'),
    (240, 0, 'LS', '2024-03-01', 'P1', 'Z2', '200', '     ', 'K1', 'T1', -3, 0, 1, 1, '2024-03-01', '2024-03-31', '4711'),
    (240, 0, 'LS', '2024-03-01', 'P1', 'Z3', '300', '     ', 'K1', 'T1', 6000, 0, 1, 1, '2024-03-01', '2024-03-31', '4711'),
    (240, 0, 'LS', '2024-03-01', 'P1', 'Z4', '400', 'AB', 'K4', 'T1', -750, 0, 1, 1, '2024-03-01', '2024-03-31', '4711'),
    (240, 0, 'LS', '2024-03-01', 'P1', 'Z9', '900', '     ', 'K1', 'T1', 60, 0, 1, 1, '2024-03-01', '2024-03-31', '4711'),
    (240, 0, 'SS', '2024-03-01', 'P1', 'S1', '510', '     ', 'K1', 'T1', 0, 25, 103, 1, '2024-03-01', '2024-03-31', '4711'),
    (240, 0, 'SS', '2024-03-01', 'P1', 'S2', '500', '     ', 'K1', 'T1', 120, 0, 3, 1, '2024-03-01', '2024-03-31', '4711'),
    (240, 0, 'SS', '2024-03-01', 'P1', 'S3', '520', '     ', 'K1', 'T1', 0, 10, 108, 1, '2024-03-01', '2024-03-31', '4711'),
    (240, 0, 'LS', '2024-03-01', 'P2', 'Z1', '100', '     ', '', '', 60, 0, 1, 0, '2024-03-01', '2024-03-31', '4712'),
    (240, 0, 'SS', '2024-03-01', 'P3', 'S1', '510', '     ', '', '', 0, 10, 103, 1, '2024-03-01', '2024-03-31', '4713'),
    (240, 1, 'LS', '2024-03-01', 'P8', 'Z1', '100', '     ', '', '', 60, 0, 1, 1, '2024-03-01', '2024-03-31', '4718'),
    (241, 0, 'LS', '2024-03-01', 'P9', 'Z1', '100', '     ', '', '', 60, 0, 1, 1, '2024-03-01', '2024-03-31', '4719');
  INSERT INTO Zta331Zk2 (Zk2Abr, Zk2Pnr, Zk2Bdt, Zk2Stt, Zk2Svt, Zk2Ant, Zk2Rre) VALUES
    (240, 'P1', '2024-03-01', 30, 28, 195, 0), (240, 'P1', '2024-03-01', 9, 9, 9, 2),
    (240, 'P2', '2024-03-01', 30, 30, 0, 0), (240, 'P3', '2024-03-01', 30, 30, 40, 0);
)";

TEST_F(PaisyTest, WageValuesAndDayStatisticsAreSummedPerKey) {
  ASSERT_TRUE(inst_.Exec("MANDANT1", kRecords));
  const std::string h1 = "P1F1  4711      01032411";
  // The factor of Z1 doubles 1.5 and 0.5 hours; Z9 has no line and so no
  // factor; Z3 has 100 hours, doubled.
  const std::string p1Once = Lines({h1 + "10100*1100400*20K1*",
                                    h1 + "10200*1400000005-*20K1*",
                                    h1 + "10300*1120000*20K1*",
                                    h1 + "10400*111250-*13AB*",
                                    h1 + "10900*1100100*20K1*",
                                    "P1F1  4712      01032411" "10100*1100200*"});
  const std::string p1Twice = Lines({h1 + "10100*1100800*20K1*",
                                     h1 + "10200*1400000010-*20K1*",
                                     h1 + "10300*1140000*20K1*",
                                     h1 + "10400*112500-*13AB*",
                                     h1 + "10900*1100200*20K1*",
                                     "P1F1  4712      01032411" "10100*1100400*"});
  // The person row of 4711 with its presence days, then the kind values of
  // its SS rows; SS passes no calendar days, so they are emptied. 4712 has
  // only its person row. 4713 has a full month and no P4 under SS.
  const std::string p4Once =
      Lines({"P4F1  4711        03241137" "2.5*33120*12   *1328 *1419.5*151*221*",
             "P4F1  4712        03241137" "0*330*1230 *1330 *140*150*221*"});
  const std::string p4Twice =
      Lines({"P4F1  4711        03241137" "5*33240*12   *1328 *1439*152*221*",
             "P4F1  4712        03241137" "0*330*1230 *1330 *140*150*221*"});
  const std::vector<std::string> log = {"",
                                        "Paisy Lohnprogramm Akr: 01, Abrnr: 240 gestartet",
                                        "11 Datensätze aus Zta333Zk1 übergeben.",
                                        "Paisy Lohnprogramm beendet",
                                        "Nicht übergeben (Regel des Lohnprogramms): 1 P4-Sätze "
                                        "einer Person mit vollem Monat (Lg1P4A), 0.00 Std."};
  struct Case { int16_t akrSsl; const std::string& p1; const std::string& p4; } cases[] = {
      {1, p1Once, p4Once}, {0, p1Twice, p4Twice}, {1, p1Once, p4Once}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.akrSsl);
    inst_.billing.akrSsl = c.akrSsl;
    ExportAsDispatched(ExportPaisy);
    EXPECT_EQ(File("PaisyP1.txt"), c.p1);
    EXPECT_EQ(File("PaisyP4.txt"), c.p4);
    EXPECT_EQ(File("PaisyP3.txt"), "");
    EXPECT_EQ(NewLogLines(), log);
  }
  // The day texts of the person rows are kept, not summed, by the add.
  EXPECT_EQ(inst_.Query("MANDANT1", "SELECT Ps4Prs, Ps4Sta, Ps4Sva, Ps4Ana FROM Zta333Ps4 "
                                    "ORDER BY Ps4Prs"),
            "4711||28|19.5\n4712|30|30|0.0\n");
}

TEST_F(PaisyTest, BillingMonthAndDayFollowTheShiftAndLugDtm) {
  // abt/abd: the P1 line's day and billing month fields.
  struct Case { const char* bdt; int mon; int dtm; const char* fields; } cases[] = {
      {"2024-03-31", 1, 0, "300424"},  {"2024-01-15", -1, 0, "151223"},
      {"2024-03-05", 0, 0, "050324"},  {"2024-03-05", 0, 3, "  0324"},
      {"2024-01-29", 1, 0, "290224"},  {"2023-01-30", 1, 0, "280223"},
      {"2024-12-15", 2, 0, "150225"},  {"2024-02-10", -3, 0, "101123"},
      {"2024-03-29", 0, 0, "290324"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.bdt) + " " + std::to_string(c.mon));
    ASSERT_TRUE(inst_.Exec(
        "MANDANT1",
        "DELETE FROM Zta331Zk1; INSERT INTO Zta331Zk1 (Zk1Abr, Zk1Lfn, Zk1Stz, Zk1Bdt, Zk1Pnr, "
        "Zk1Zkt, Zk1Lna, Zk1Std, Zk1Von, Zk1Bis, Zk1Upn) VALUES (240, 0, 'LS', '" +
            std::string(c.bdt) + "', 'P1', 'Z1', '100', 60, '2024-03-01', '2024-03-31', '4711')"));
    inst_.billing.lug.mon = static_cast<int16_t>(c.mon);
    inst_.billing.lug.dtm = static_cast<int16_t>(c.dtm);
    ExportAsDispatched(ExportPaisy);
    EXPECT_EQ(File("PaisyP1.txt"),
              "P1F1  4711      " + std::string(c.fields) + "1110100*1100100*\r\n");
  }
  // The year carried forward and backward is logged with the date.
  std::vector<std::string> log = NewLogLines();
  EXPECT_TRUE(HasLine(log, "Zta331Zk1-Datum+12: 2024.12.15"));
  EXPECT_TRUE(HasLine(log, "Zta331Zk1-Datum-1: 2024.01.15"));
}

TEST_F(PaisyTest, FirmCodeComesFromFirmCircleOrBillingCircle) {
  struct Case { const char* fir; const char* akr; const char* head; } cases[] = {
      {"F123", "77", "P1F1"}, {"", "_7x", "P1 7"}, {"", "", "P101"}};
  ASSERT_TRUE(inst_.Exec(
      "MANDANT1",
      "INSERT INTO Zta331Zk1 (Zk1Abr, Zk1Lfn, Zk1Stz, Zk1Bdt, Zk1Pnr, Zk1Zkt, Zk1Lna, Zk1Std, "
      "Zk1Von, Zk1Bis, Zk1Upn) VALUES (240, 0, 'LS', '2024-03-01', 'P1', 'Z1', '100', 60, "
      "'2024-03-01', '2024-03-31', '4711')"));
  for (const Case& c : cases) {
    ASSERT_TRUE(inst_.Exec("MANDANT1", "UPDATE Zta171Lug SET LugFir = '" + std::string(c.fir) +
                                           "', LugAkr = '" + c.akr + "'"));
    ExportAsDispatched(ExportPaisy);
    EXPECT_EQ(File("PaisyP1.txt").substr(0, 4), c.head) << c.fir << "/" << c.akr;
  }
}

// ---- P3 ------------------------------------------------------------------------------

// Person Q1 with day records on every working day of February to early
// April, and P3 records (billing 240) of these kinds:
//   UA 11.-13.03.: within the period;
//   UB 01.03.: starts on the period's first day record, booked back to 28.02.;
//   UC 25.-31.03.: booked on 01.04., so the end is open; the same start and
//      wage type on UE ends on 28.03. and sets the end;
//   UD 01.-31.03.: booked before and after, so the period is open on both ends;
//   UF: a reversal of a kept period with an open end; UG: one without;
//   UH: a retro row of February that runs on into March.
const char* const kAbsences = R"(
  WITH RECURSIVE d(x) AS (SELECT '2024-02-01' UNION ALL SELECT date(x, '+1 day') FROM d
                          WHERE x < '2024-04-05')
  INSERT INTO Zta320Tgb (TgbPnr, TgbZtr, TgbDtm)
  SELECT 'Q1', 1, x FROM d WHERE strftime('%w', x) NOT IN ('0', '6');
  INSERT INTO Zta331Zkb (ZkbPnr, ZkbZtr, ZkbDtm, ZkbZkt, ZkbStd) VALUES
    ('Q1', 1, '2024-03-08', 'UX', 480),
    ('Q1', 1, '2024-03-11', 'UA', 480), ('Q1', 1, '2024-03-12', 'UA', 480),
    ('Q1', 1, '2024-03-13', 'UA', 480),
    ('Q1', 1, '2024-02-28', 'UB', 480), ('Q1', 1, '2024-02-29', 'UB', 480),
    ('Q1', 1, '2024-03-01', 'UB', 480),
    ('Q1', 1, '2024-03-29', 'UC', 480), ('Q1', 1, '2024-04-01', 'UC', 480),
    ('Q1', 1, '2024-02-29', 'UD', 480), ('Q1', 1, '2024-04-01', 'UD', 480),
    ('Q1', 1, '2024-02-29', 'UH', 480), ('Q1', 1, '2024-03-01', 'UH', 480);
  INSERT INTO Zta331Zk1 (Zk1Abr, Zk1Lfn, Zk1Stz, Zk1Bdt, Zk1Pnr, Zk1Zkt, Zk1Lna, Zk1Std, Zk1Tge,
                         Zk1Rre, Zk1Rrn, Zk1Von, Zk1Bis, Zk1Upn) VALUES
    (240, 0, 'P3', '2024-03-11', 'Q1', 'UA', '301', 1440, 0, 1, 0, '2024-03-11', '2024-03-13', 'Q1'),
    (240, 0, 'P3', '2024-03-01', 'Q1', 'UB', '302', 480, 0, 1, 0, '2024-03-01', '2024-03-01', 'Q1'),
    (240, 0, 'P3', '2024-03-25', 'Q1', 'UC', '303', 2400, 0, 1, 0, '2024-03-25', '2024-03-31', 'Q1'),
    (240, 0, 'P3', '2024-03-25', 'Q1', 'UE', '303', 1920, 0, 1, 0, '2024-03-25', '2024-03-28', 'Q1'),
    (240, 0, 'P3', '2024-03-01', 'Q1', 'UD', '304', 480, 0, 1, 0, '2024-03-01', '2024-03-31', 'Q1'),
    (240, 0, 'P3', '2024-02-05', 'Q1', 'UF', '305', -480, 0, 2, 239, '2024-02-05', '2024-02-07', 'Q1'),
    (240, 0, 'P3', '2024-02-12', 'Q1', 'UG', '306', -60, 0, 2, 239, '2024-02-12', '2024-02-12', 'Q1'),
    (240, 0, 'P3', '2024-02-26', 'Q1', 'UH', '307', 0, 40, 2, 239, '2024-02-26', '2024-02-29', 'Q1');
  INSERT INTO Zta331Zk5 (Zk5Key, Zk5Abr, Zk5Stz, Zk5Bdt, Zk5Pnr, Zk5Zkt, Zk5Lna, Zk5Ktr, Zk5Std,
                         Zk5Von, Zk5Bis, Zk5Rre) VALUES
    ('01.02.2024 08:00:00', 239, 'P3', '2024-02-05', 'Q1', '   ', '305', 'F1', 480,
     '2024-02-05', '1900-01-01', 2);
)";

std::string P3(const char* bdt, const char* lna, const char* zet, const char* edt) {
  return std::string("P3F1  Q1        ") + bdt + "1 " + lna + zet + "     " + edt;
}

TEST_F(PaisyTest, AbsencePeriodsAreExtendedOverNeighbouringBookings) {
  ASSERT_TRUE(inst_.Exec("MANDANT1", kAbsences));
  ExportAsDispatched(ExportPaisy);
  EXPECT_EQ(File("PaisyP3.txt"), Lines({P3("050224", "305", "0    ", "      "),
                                        P3("110324", "301", "     ", "130324"),
                                        P3("250324", "303", "     ", "280324"),
                                        P3("260224", "307", "     ", "      "),
                                        P3("280224", "302", "     ", "010324")}));
  std::vector<std::string> log = NewLogLines();
  EXPECT_TRUE(HasLine(log, "Pnr: Q1, Zkt: UD : Zeitraum offen=>kein P3"));
  EXPECT_TRUE(HasLine(log, "Pnr: Q1, Zkt: UG : Zeitraum offen=>kein P3"));
  EXPECT_EQ(CountLines(log, "Pnr: Q1, Zkt: UA : Zeitraum offen=>kein P3"), 0u);
  // What PAISY's rule left out is reported at the end.
  EXPECT_EQ(log.back(),
            "Nicht übergeben (Regel des Lohnprogramms): 2 P3-Sätze mit offenem Zeitraum, 7.00 Std.");
  // Every P3 row inserted is kept for a later reversal; an open end is kept
  // as the empty date.
  EXPECT_EQ(inst_.Query("MANDANT1",
                        "SELECT Zk5Lna, Zk5Ktr, Zk5Std, Zk5Von, Zk5Bis FROM Zta331Zk5 "
                        "WHERE Zk5Key = '18.12.2026 10:00:00' ORDER BY Zk5Lna"),
            "301|F1|1440|2024-03-11|2024-03-13\n"
            "302|F1|480|2024-02-28|2024-03-01\n"
            "303|F1|2400|2024-03-25|1900-01-01\n"
            "305|F1|-480|2024-02-05|1900-01-01\n"
            "307|F1|0|2024-02-26|1900-01-01\n");
}

TEST_F(PaisyTest, WithoutRetroPeriodsNothingIsKeptAndLocation37708WritesNoP3) {
  ASSERT_TRUE(inst_.Exec("MANDANT1", kAbsences));
  ASSERT_TRUE(inst_.Exec("MANDANT1", "UPDATE O1001AbrKreis SET AkrRrm = 0"));
  ExportAsDispatched(ExportPaisy);
  EXPECT_EQ(inst_.Query("MANDANT1", "SELECT COUNT(*) FROM Zta331Zk5"), "1\n");
  NewLogLines();
  inst_.billing.location = "37708";
  ExportAsDispatched(ExportPaisy);
  EXPECT_EQ(File("PaisyP3.txt"), "");
  std::vector<std::string> log = NewLogLines();
  EXPECT_TRUE(HasLine(log, "Pnr: Q1, Zkt: UF : Zeitraum offen=>kein P3"));
  EXPECT_TRUE(HasLine(log, "Pnr: Q1, Zkt: UG : Zeitraum offen=>kein P3"));
  EXPECT_FALSE(HasLine(log, "Pnr: Q1, Zkt: UD : Zeitraum offen=>kein P3"));
}

// ---- What reaches payroll -------------------------------------------------------

const char* const kZk1Columns =
    "INSERT INTO Zta331Zk1 (Zk1Abr, Zk1Lfn, Zk1Stz, Zk1Bdt, Zk1Pnr, Zk1Zkt, Zk1Lna, Zk1Lgr, "
    "Zk1Kst, Zk1Std, Zk1Von, Zk1Bis, Zk1Upn) VALUES ";

// A record of person P1 of March; on Z1 the factor is 2, Z2 carries an
// amount, Z9 has no line.
std::string Rec(const char* stz, const char* zkt, const char* lna, const char* kst, int std,
                const char* upn = "4711") {
  return std::string("(240, 0, '") + stz + "', '2024-03-01', 'P1', '" + zkt + "', '" + lna +
         "', '     ', '" + kst + "', " + std::to_string(std) + ", '2024-03-01', '2024-03-31', '" +
         upn + "')";
}

TEST_F(PaisyTest, AValueItsFieldCannotHoldStopsTheRun) {
  ASSERT_TRUE(inst_.Exec("MANDANT1", kRecords));
  struct Case { std::vector<std::string> records; const char* line; } cases[] = {
      // More than 999 hours, either sign.
      {{Rec("LS", "Z9", "900", "K1", 60000)}, "PNR 4711: Stundenwert zu groß f.Übergabe"},
      {{Rec("LS", "Z9", "900", "K1", -60000)}, "PNR 4711: Stundenwert zu groß f.Übergabe"},
      // Hundredths beyond the file's five places: 500 hours doubled by the
      // factor, -100 hours (the minus sign takes a place).
      {{Rec("LS", "Z1", "100", "K1", 30000)}, "   ->Pnr 4711 : Überlauf Stundenwert !!!"},
      {{Rec("LS", "Z9", "900", "K1", -6000)}, "   ->Pnr 4711 : Überlauf Stundenwert !!!"},
      // Cents beyond nine places, either sign.
      {{Rec("LS", "Z2", "200", "K1", 600000000)},
       "Pnr 4711, Lohnart 200: Betrag x 100 1000000000 passt nicht in das Feld, Übergabe "
       "abgebrochen"},
      {{Rec("LS", "Z2", "200", "K1", -60000000)},
       "Pnr 4711, Lohnart 200: Betrag x 100 -100000000 passt nicht in das Feld, Übergabe "
       "abgebrochen"},
      // Wage types: too long, beyond the number field, not a number.
      {{Rec("LS", "Z9", "1234567", "K1", 60)}, "Lohnart zu lang : 4711"},
      {{Rec("LS", "Z9", "40000", "K1", 60)},
       "Pnr 4711, Lohnart 40000: Lohnart 40000 passt nicht in das Feld, Übergabe abgebrochen"},
      {{Rec("LS", "Z9", "45A", "K1", 60)}, "Lohnart: \"45A\" ist keine Zahl (45), Übergabe abgebrochen"},
      // The person code would be cut.
      {{Rec("LS", "Z9", "900", "K1", 60, "4711234")},
       "Pnr P1: Personalnummer 4711234 passt nicht in das Feld (6 Stellen), Übergabe abgebrochen"},
      // Identifying values that their cut would make one.
      {{Rec("LS", "Z9", "900", "K1234567", 60), Rec("LS", "Z9", "900", "K1234568", 60)},
       "Kostenstelle: \"K1234567\" und \"K1234568\" werden beide zu \"K12345\", Übergabe "
       "abgebrochen"},
      {{Rec("LS", "Z9", "0900", "K1", 60), Rec("LS", "Z9", "900", "K1", 60)},
       "Lohnart: \"0900\" und \"900\" werden beide zu \"900\", Übergabe abgebrochen"},
      {{Rec("P3", "Z9", "3011", "K1", 60), Rec("P3", "Z9", "3012", "K1", 60)},
       "Lohnart (P3): \"3011\" und \"3012\" werden beide zu \"301\", Übergabe abgebrochen"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ASSERT_TRUE(ReplaceRecords(kZk1Columns, c.records));
    std::vector<std::string> log = ExpectStop(ExportPaisy);
    EXPECT_EQ(BeforeLast(log), c.line);
    EXPECT_EQ(CountLines(log, c.line), 1u);
    for (const char* name : {"PaisyP1.txt", "PaisyP3.txt", "PaisyP4.txt"})
      EXPECT_FALSE(FileThere(name)) << name;
  }
}

TEST_F(PaisyTest, ValuesThatFitAreWrittenAndCutsThatStayDistinctAreReported) {
  ASSERT_TRUE(inst_.Exec("MANDANT1", kRecords));
  // 499.98 hours doubled, -99.98 hours, the largest amounts of either sign;
  // a wage type with a leading zero and a long cost centre, each alone.
  ASSERT_TRUE(ReplaceRecords(kZk1Columns, {Rec("LS", "Z1", "100", "K1", 29997),
                                           Rec("LS", "Z2", "200", "K1", 599999999),
                                           Rec("LS", "Z2", "201", "K1", -59999999),
                                           Rec("LS", "Z9", "0900", "K1234567", 60),
                                           Rec("LS", "Z9", "910", "K1", -5999)}));
  ASSERT_TRUE(inst_.Exec("MANDANT1", "INSERT INTO Zta171Lu1 (Lu1Num, Lu1Stz, Lu1Ztk, Lu1Lna, "
                                     "Lu1Gvo, Lu1Kst, Lu1Bau) VALUES "
                                     "('L1', 'LS', 'Z2', '201', '2020-01-01', 1, 1)"));
  ExportAsDispatched(ExportPaisy);
  const std::string h1 = "P1F1  4711      01032411";
  EXPECT_EQ(File("PaisyP1.txt"), Lines({h1 + "10100*1199990*20K1*",
                                        h1 + "10200*14999999998*20K1*",
                                        h1 + "10201*1499999998-*20K1*",
                                        h1 + "10900*1100100*20K12345*",
                                        h1 + "10910*119998-*20K1*"}));
  std::vector<std::string> log = NewLogLines();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(log.end() - 2, log.end()),
            (std::vector<std::string>{"Gekürzt Lohnart: \"0900\" -> \"900\" (1 Sätze)",
                                      "Gekürzt Kostenstelle: \"K1234567\" -> \"K12345\" (1 Sätze)"}));
}

// The periods kept for later reversals are part of the export: a stop
// after them takes them back with the staging rows.
TEST_F(PaisyTest, KeptP3PeriodsGoWithTheHeldExport) {
  ASSERT_TRUE(inst_.Exec("MANDANT1", kAbsences));
  const char* const kKept = "SELECT COUNT(*) FROM Zta331Zk5 WHERE Zk5Key = '18.12.2026 10:00:00'";
  // A record after Q1's that stops the run.
  ASSERT_TRUE(inst_.Exec("MANDANT1", std::string(kZk1Columns) +
                                         "(240, 0, 'LS', '2024-03-01', 'Z9', 'Z9', '900', '', '', "
                                         "60000, '2024-03-01', '2024-03-31', '4799')"));
  std::vector<std::string> log = ExpectStop(HeldPaisy);
  EXPECT_EQ(BeforeLast(log), "PNR 4799: Stundenwert zu groß f.Übergabe");
  EXPECT_EQ(inst_.Query("MANDANT1", kKept), "0\n");
  EXPECT_EQ(inst_.Query("MANDANT1", "SELECT COUNT(*) FROM Zta333Ps3"), "0\n");
  // Without the stop they land with the hand-over.
  ASSERT_TRUE(inst_.Exec("MANDANT1", "DELETE FROM Zta331Zk1 WHERE Zk1Pnr = 'Z9'"));
  ASSERT_EQ(dbBeginHold(), DB_OK);
  ExportAsDispatched(ExportPaisy);
  ASSERT_EQ(dbEndHold(true), DB_OK);
  EXPECT_EQ(inst_.Query("MANDANT1", kKept), "5\n");
}

// ---- Fatal paths -----------------------------------------------------------------------

TEST_F(PaisyTest, EveryFailureStopsTheRunWithStatus60) {
  ASSERT_TRUE(inst_.Exec("MANDANT1", kRecords));
  ASSERT_TRUE(inst_.Exec("MANDANT1", kAbsences));
  // line: the line logged right before the abort; nullptr = the two error
  // lines of the failed statement.
  struct Case { const char* var; const char* value; const char* line; } cases[] = {
      {"LUG_FILE_FAIL", "open", "Schnittstellendatei P1 kann nicht geoeffnet werden !"},
      {"LUG_FILE_FAIL", "open:2", "Schnittstellendatei P3 kann nicht geoeffnet werden !"},
      {"LUG_FILE_FAIL", "write:3", "Schnittstellendatei P1 kann nicht geoeffnet werden !"},
      {"LUG_FILE_FAIL", "close:3", "Schnittstellendatei P4 kann nicht geoeffnet werden !"},
      {"LUG_DB_FAIL", "SQL_Delete_Zta333Ps3", "DeleteFehler Zta333Ps3, Sqlfhl: -1"},
      {"LUG_DB_FAIL", "SQL_Open_CurPaisy", "Abbruch Lesen aus Zk1, Fehler: -1"},
      {"LUG_DB_FAIL", "SQL_Open_CurLu1Attr", "Fehler beim Lesen Zta171Lu1: -1"},
      {"LUG_DB_FAIL", "SQL_GetLg1", "Zta170Lg1-SelectFehler, Lgp: PAISY, Stz: LS, Sqlfhl: -1"},
      {"LUG_DB_FAIL", "SQL_GetZk2Paisy", nullptr},
      {"LUG_DB_FAIL", "SQLZta333Ps1Insert:1:547", "Zta333PS1-InsertFehler, Pnr: P1, Sqlfhl: 547"},
      {"LUG_DB_FAIL", "SQL_Zta333Ps1_Add", "Zta333Ps1-UpdateFehler, Pnr: P1, Sqlfhl: 1"},
      {"LUG_DB_FAIL", "SQL_Zta333Ps4_Insert:2:-1", "Zta333Ps4-InsertFehler, Pnr: P1, Sqlfhl: -1"},
      {"LUG_DB_FAIL", "SQL_Zta333Ps4_Add", "Zta333Ps4-UpdateFehler, Pnr: P1, Sqlfhl: 1"},
      {"LUG_DB_FAIL", "SQL_Zta333Ps3_Insert", "Zta333Ps3-InsertFehler, Pnr: Q1, Err: 1"},
      {"LUG_DB_FAIL", "SQL_Zta333Ps3_SetEnd", "Zta331Ps3-UpdateFehler, Pnr: Q1  Fehler: 1"},
      {"LUG_DB_FAIL", "SQL_Zta331Zk5InsertP3", "Zta331Zk5-InsertFehler, Pnr: Q1, Err: 1"},
      {"LUG_DB_FAIL", "SQL_Tgb_GetVorTag", nullptr},
      {"LUG_DB_FAIL", "SQL_Zkb_GetTagNach", nullptr},
      {"LUG_DB_FAIL", "SQL_GetZk5P3", nullptr},
      {"LUG_DB_FAIL", "SQL_GetAbrDates", "Fehler Lesen Zta330Abr (6): -1"},
      {"LUG_DB_FAIL", "SQL_GetLugMonFir", "Zta171Lug-Lesenfehler: -1"},
      {"LUG_DB_FAIL", "SQL_Open_CurPaisyP4", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    std::vector<std::string> log = ExpectStop(ExportPaisy, c.var, c.value);
    if (c.line != nullptr) {
      EXPECT_EQ(BeforeLast(log), c.line);
    } else {
      EXPECT_PRED2(StartsWith, BeforeLast(log), "     sqlStmt : ");
    }
    for (const char* name : {"PaisyP1.txt.tmp", "PaisyP3.txt.tmp", "PaisyP4.txt.tmp"})
      EXPECT_FALSE(FileThere(name)) << name;
  }
}

TEST_F(PaisyTest, DispatchRunsItAndTheOldTransferFilesAreRemoved) {
  std::string oldDir = OldTransferDir(inst_);
  for (const char* name : {"PaisyP1.txt", "PaisyP3.txt", "PaisyP4.txt"})
    ASSERT_TRUE(PutFile(oldDir + "/" + name, ""));
  HandOver(ExportDispatch);
  for (const char* name : {"PaisyP1.txt", "PaisyP3.txt", "PaisyP4.txt"}) {
    EXPECT_FALSE(FileExists(oldDir + "/" + name)) << name;
    EXPECT_TRUE(FileThere(name)) << name;
  }
  // No record at all is reported, and the export still writes its files.
  EXPECT_TRUE(HasLine(NewLogLines(), "Abbruch Lesen aus Zk1, Fehler: 100"));
}

}  // namespace

// ---- End to end ------------------------------------------------------------------------

// Circle 01 on PAISY: overtime as a P1 wage value, leave as a P3 period of
// days, for a person employed all of May.
const char* const kClient = R"(
  INSERT INTO O1001AbrKreis (AkrNum, AkrLug, AkrRrm, AkrSsl) VALUES ('01', 'PY1', 0, 1);
  INSERT INTO Zta171Lug (LugLug, LugLgp, LugFir) VALUES ('PY1', 'PAISY', '07');
  INSERT INTO Zta330Abr (AbrAkr, AbrNum, AbrVon, AbrBis) VALUES
    ('01', 239, '2024-04-01', '2024-04-30'), ('01', 240, '2024-05-01', '2024-05-31');
  INSERT INTO Zta170Lg1 (Lg1Num, Lg1Stz) VALUES ('PAISY', 'LS'), ('PAISY', 'P3');
  INSERT INTO Zta171Lu1 (Lu1Num, Lu1Stz, Lu1Ztk, Lu1Lna, Lu1Gvo, Lu1Sts, Lu1Ztr, Lu1Tge) VALUES
    ('PY1', 'LS', 'UE25', '120', '2020-01-01', 1, 0, 0),
    ('PY1', 'P3', 'URL', '410', '2020-01-01', 3, 1, 1);
  INSERT INTO Zta310Bsv (BsvPnr, BsvAkr, BsvGvo, BsvLug) VALUES ('1001', '01', '2020-01-01', '801');
  INSERT INTO Zta331Zkb (ZkbPnr, ZkbZtr, ZkbDtm, ZkbKst, ZkbKtr, ZkbKrt, ZkbZkt, ZkbStd) VALUES
    ('1001', 3, '2024-05-01', 'K100', 'T1', 'L', 'UE25', 150),
    ('1001', 1, '2024-05-06', 'K100', 'T1', 'L', 'URL', 480),
    ('1001', 1, '2024-05-07', 'K100', 'T1', 'L', 'URL', 480);
  WITH RECURSIVE d(x) AS (SELECT '2024-04-01' UNION ALL SELECT date(x, '+1 day') FROM d
                          WHERE x < '2024-05-31')
  INSERT INTO Zta320Tgb (TgbPnr, TgbZtr, TgbDtm, TgbSol)
  SELECT '1001', 1, x, 480 FROM d WHERE strftime('%w', x) NOT IN ('0', '6');
)";

class PaisyRunTest : public ProgramFixture {
 protected:
  void SetUp() override { SetUpProgram(kClient, "2024-04-01", "2024-05-31"); }
};

TEST_F(PaisyRunTest, AFinalBillingWritesTheThreeFiles) {
  OldTransferDir(inst_);
  ASSERT_EQ(Run("240").exitCode, 1);
  EXPECT_EQ(Status(), "98\n");
  EXPECT_EQ(File("PaisyP1.txt"), "P107  801       01052411" "10120*1100250*20K100*\r\n");
  EXPECT_EQ(File("PaisyP3.txt"), "P307  801       0605241 410          070524\r\n");
  EXPECT_EQ(File("PaisyP4.txt"),
            "P407  801         05241137" "0*330*1230 *1330 *140*150*221*\r\n");
}
