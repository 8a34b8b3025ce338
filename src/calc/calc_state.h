// State of one calculation call (CalcAbr and its retro sibling) and the
// run-wide accumulators that outlive a call.
#ifndef LUG_CALC_CALC_STATE_H_
#define LUG_CALC_CALC_STATE_H_

#include <cstdint>
#include <string>

#include "db/config_tables.h"
#include "tables/billing.h"
#include "tables/transfer_record.h"

// One Zta310Bsv row, texts right-trimmed, dates yyyy.mm.dd (gbi empty when
// open).
struct EmploymentRow {
  std::string pnr, akr, gvo, gbi, lug, sfr;
  std::string upn;  // payroll number for Zk1Upn (derived)
};

struct RecordType {
  std::string stz;
  int16_t stt = 0, svt = 0, zes = 0;
};

// The interface's mapping line of kind 112.
struct InterruptionLine {
  std::string lna, stz;
  int16_t rre = 0;
  bool found = false;
};

// Master cost assignment of the current person.
struct MasterCost {
  std::string kst, ktr, krt;
};

// Statistics accumulators of one employment row.
struct PersonStats {
  double calDays = 30;    // Zk2Stt
  double targetDays = 0;  // Zk2Slt
  double presence = 0;    // Zk2Ant, tenths
  double targetMin = 0;   // Zk2Sln before /60
  double kind4Min = 0;    // Zk2Uns before /60
  double monthMax = 0;    // Zk2Zes before /60
  double days103 = 0;     // Zk2Bzt
  double days104 = 0;     // Zk2Unt
};

// Where the transfer records of a call go.
enum class CalcTarget { Zk1, Zk3 };

const int kMaxRecordTypes = 5;

struct BookingLedger;  // booked_accounts.h
struct PersonPage;     // person_page.h

// Values that survive a call: owned by the run (RunTransfer) and handed to
// each call through CalcPeriod::acc.
struct CalcRunState {
  double serviceTenths = 0;   // fed by lines with Lu1Svk; reset per employment row's statistics
  double personCalDays = 0;   // calendar days of the person so far (cap 30)
  std::string retroVon, retroBis;   // retro period of the last normal retro call
  std::string oldestRetroBdt;       // first day of the oldest recomputed period: records
                                    // booked before it belong to older billings
  int32_t retroPeriods[12] = {0};   // billing numbers of the recomputed periods
  Loga2Sequence loga2;              // Zk1Su1 numbers drawn by the run's records
  // The billing's accounting of its bookings, filled by its own call; null
  // when the run keeps none.
  BookingLedger* ledger = nullptr;
};

// What one calculation call computes: a period of a circle, for the run's
// billing. A follow-up month or a recomputed earlier period is such a value
// built by the caller; the run's billing itself is never switched.
struct CalcPeriod {
  const Billing* run = nullptr;  // the run's billing (required): run number, run key,
                                 // filter, interface flags
  std::string circle;       // circle whose employment rows are read
  int32_t periodNum = 0;    // period computed (Zk3Abr of a retro call)
  bool followUp = false;    // follow-up-month call
  int16_t followMonth = 0;  // its Lu1Flg value
  std::string von, bis;     // dates of the period computed, yyyy.mm.dd (CalcAbr;
                            // CalcAbrRR reads those of periodNum itself)
  int32_t billingNum = 0;   // the run's billing: Zk1Abr and summary rows
  std::string billingVon, billingBis;  // its period
  int32_t maskAbr = 0;      // billing whose records a retro call masks for a person
                            // who moved: the run's billing in a period's own call,
                            // the recomputed period in its follow-up months
  CalcRunState* acc = nullptr;  // the run's accumulators (required)
};

struct CalcState {
  const Billing* run = nullptr;  // CalcPeriod::run
  // The persons whose rows are read together (person_page.h); none outside
  // the person walk, where every read is the person's own.
  const PersonPage* page = nullptr;
  bool retro = false;        // CalcAbrRR
  bool followUp = false;     // follow-up-month call
  int16_t followMonth = 0;   // Lu1Flg computed in a follow-up call
  int32_t periodNum = 0;     // period number of the call (Zk3Abr in retro)
  int32_t billingNum = 0;    // the run's billing (CalcPeriod::billingNum)
  int32_t maskAbr = 0;       // CalcPeriod::maskAbr
  CalcRunState* acc = nullptr;  // CalcPeriod::acc
  std::string circle;        // circle of the current row (may be switched)
  LugHeader lug;             // interface header in force for the row
  std::string abrVon, abrBis;  // billing period (of the billing itself)
  std::string curVon, curBis;  // period whose bookings are read
  std::string bookingDate;     // default Zk1Bdt
  RecordType types[kMaxRecordTypes];
  int typeCount = 0;
  InterruptionLine intr;
  EmploymentRow emp;
  bool newPerson = false;
  bool dataWritten = false;
  MasterCost master;
  PersonStats stats;
};


#endif  // LUG_CALC_CALC_STATE_H_
