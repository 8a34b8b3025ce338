// A small installation for the transfer report tests: circle 01 on a DATEV
// interface, three persons with monthly overtime (account UE25, wage type
// 1200) and leave days (URL, 2000) in May 2024, the June period, and
// helpers that find the reports of a run and compute its totals
// independently of the program.
#ifndef LUG_TESTS_RUN_REPORT_FIXTURE_H_
#define LUG_TESTS_RUN_REPORT_FIXTURE_H_

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_install.h"

namespace report_fixture {

// Only the overtime line takes part in retro calculation. 1002's cost
// centre carries markup and an ampersand: every page must show
// it as text.
const char* const kClient = R"(
  INSERT INTO O1001AbrKreis (AkrNum, AkrLug, AkrRrm, AkrSsl) VALUES ('01', 'DV1', 0, 0);
  INSERT INTO Zta171Lug (LugLug, LugLgp, LugFir, LugAkr) VALUES ('DV1', 'DATEV', '4711', '12');
  INSERT INTO Zta330Abr (AbrAkr, AbrNum, AbrVon, AbrBis) VALUES
    ('01', 239, '2024-04-01', '2024-04-30'), ('01', 240, '2024-05-01', '2024-05-31'),
    ('01', 241, '2024-06-01', '2024-06-30');
  INSERT INTO Zta170Lg1 (Lg1Num, Lg1Stz) VALUES ('DATEV', 'LA');
  INSERT INTO Zta171Lu1 (Lu1Num, Lu1Stz, Lu1Ztk, Lu1Lna, Lu1Lgr, Lu1Gvo, Lu1Sts, Lu1Ztr, Lu1Rre) VALUES
    ('DV1', 'LA', 'UE25', '1200', 'ZUS', '2020-01-01', 1, 0, 1),
    ('DV1', 'LA', 'URL', '2000', '', '2020-01-01', 3, 1, 0);
  INSERT INTO Zta310Bsv (BsvPnr, BsvAkr, BsvGvo) VALUES
    ('1001', '01', '2020-01-01'), ('1002', '01', '2020-01-01'), ('1003', '01', '2020-01-01');
  INSERT INTO Zta311Zuo (ZuoPnr, ZuoGvo, ZuoKst, ZuoKtr, ZuoKrt) VALUES
    ('1001', '2020-01-01', 'K1', 'T1', 'L'), ('1002', '2020-01-01', 'K2', 'T2', 'L'),
    ('1003', '2020-01-01', 'K3', 'T3', 'L');
  INSERT INTO Zta331Zkb (ZkbPnr, ZkbZtr, ZkbDtm, ZkbKst, ZkbKtr, ZkbKrt, ZkbZkt, ZkbStd) VALUES
    ('1001', 3, '2024-05-01', 'K1', 'T1', 'L', 'UE25', 90),
    ('1001', 1, '2024-05-06', 'K1', 'T1', 'L', 'URL', 480),
    ('1001', 1, '2024-05-07', 'K1', 'T1', 'L', 'URL', 480),
    ('1002', 3, '2024-05-01', '<b>K&2</b>', 'T2', 'L', 'UE25', 45),
    ('1003', 3, '2024-05-01', 'K3', 'T3', 'L', 'UE25', 600),
    ('1003', 1, '2024-05-13', 'K3', 'T3', 'L', 'URL', 480);
)";

// After the May transfer 1001's overtime of May becomes 2:30 hours, and
// June recomputes one earlier period.
const char* const kLaterJune = R"(
  UPDATE Zta331Zkb SET ZkbStd = 150 WHERE ZkbPnr = '1001' AND ZkbZkt = 'UE25';
  UPDATE O1001AbrKreis SET AkrRrm = 1;
  INSERT INTO Zta331Zkb (ZkbPnr, ZkbZtr, ZkbDtm, ZkbKst, ZkbKtr, ZkbKrt, ZkbZkt, ZkbStd) VALUES
    ('1002', 3, '2024-06-01', 'K2', 'T2', 'L', 'UE25', 30);
)";

inline bool Create(TestInstall* inst) {
  if (!inst->Create() || !inst->Exec("MANDANT1", kClient) ||
      !inst->Exec("ZTAZENTRAL", "INSERT INTO ZTA112MND (MNDSCH, MNDSTO) VALUES ('MANDANT1', '00001')") ||
      !inst->FillCalendar("2024-03-01", "2024-07-31"))
    return false;
  std::error_code ec;
  std::filesystem::create_directories(inst->root + "/Transfer/Lohn- und Gehaltsübergabe", ec);
  return !ec;
}

inline std::string ReportDir(const TestInstall& inst) {
  return inst.root + "/Transfer/Lohn und Gehalt/Protokoll/MANDANT1";
}

// Names of the report files of billing abr and run lfn, sorted.
inline std::vector<std::string> Reports(const TestInstall& inst, int abr, int lfn) {
  std::vector<std::string> names;
  std::error_code ec;
  std::string prefix = "Uebergabe_01_" + std::to_string(abr) + "_" + std::to_string(lfn) + "_";
  for (std::filesystem::directory_iterator it(ReportDir(inst), ec), end; !ec && it != end;
       it.increment(ec)) {
    std::string name = it->path().filename().string();
    // The second page beside a report ("..._Personen.html"), the run's log
    // file and its summary (".log", ".json") are no reports of their own.
    auto endsWith = [&name](const std::string& end) {
      return name.size() > end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0;
    };
    if (name.compare(0, prefix.size(), prefix) == 0 && endsWith(".html") &&
        !endsWith("_Personen.html"))
      names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The second page (person and difference lines) beside report `name`.
inline std::string DetailsName(const std::string& name) {
  return name.substr(0, name.size() - 5) + "_Personen.html";
}

// The file beside report `name` with the same stem and extension ext
// (".log": the run's part of the log, ".json": its summary).
inline std::string BesideName(const std::string& name, const std::string& ext) {
  return name.substr(0, name.size() - 5) + ext;
}

// Hours of minutes as the report shows them ("1.234,50").
inline std::string Hours(long minutes) {
  long long cents = std::llround(minutes / 60.0 * 100.0);
  char buf[32];
  snprintf(buf, sizeof buf, "%s%lld,%02lld", cents < 0 ? "-" : "", std::llabs(cents) / 100,
           std::llabs(cents) % 100);
  return buf;
}

// Records, persons and minutes of a run, read straight from the file.
struct Totals {
  long records = 0, persons = 0, minutes = 0;
};
inline Totals RunTotals(TestInstall* inst, int abr, int lfn) {
  std::string row = inst->Query(
      "MANDANT1", "SELECT COUNT(*), COUNT(DISTINCT Zk1Pnr), COALESCE(SUM(Zk1Std), 0) FROM Zta331Zk1 "
                  "WHERE Zk1Abr = " + std::to_string(abr) + " AND Zk1Lfn = " + std::to_string(lfn));
  Totals t;
  if (sscanf(row.c_str(), "%ld|%ld|%ld", &t.records, &t.persons, &t.minutes) != 3) t = Totals();
  return t;
}

}  // namespace report_fixture

#endif  // LUG_TESTS_RUN_REPORT_FIXTURE_H_
