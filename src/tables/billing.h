// The run-wide state of one transfer run (billing circle, period, run
// number, interface header, export folder) and the failure rule of its
// statements. The abort path itself is base/abort.h, included here for the
// layers that stop the run.
#ifndef LUG_TABLES_BILLING_H_
#define LUG_TABLES_BILLING_H_

#include <cstdint>
#include <string>

#include "base/abort.h"
#include "db/config_tables.h"

// The billing of one run: created by the run's entry point and handed down.
struct Billing {
  std::string dsn;       // data source (argument 1 or DATABASE)
  std::string schema;    // upper case, plain identifier
  std::string circle;    // AkrNum
  int32_t abrNum = 0;    // billing number
  bool interim = false;  // true = interim billing
  int16_t lfn = 0;       // run number: 0 final, 1..999 interim
  int32_t highestLfn = 0;  // highest earlier run number below 1000
  std::string filter;    // person filter, upper case, at most 8
  bool preview = false;  // /V: computed as the real run, handed over nowhere, rolled back
  bool force = false;    // /F: a final billing is rerun although a later one is transferred
  std::string location;  // MNDSTO of the schema
  int16_t akrSsl = 1;    // 1 = clear the interface before writing it
  int16_t akrAzr = 0;
  std::string timestamp; // dd.mm.yyyy hh:mi:ss, server time; the run key (unique)
  LugHeader lug;         // interface header of the circle
  bool topas = false;    // LugLgp begins with "TOPAS"
  std::string von;       // current period start, yyyy.mm.dd
  std::string bis;       // current period end
  std::string exportDir; // host path of the export folder; a preview's own folder
  bool guarded = false;  // the run holds its run row (run_guard.h)
  bool ownRecords = false;  // its transfer records of abrNum and lfn are its alone
  bool billingKnown = false;  // interface and period read: an abort writes a report
};


// The failure rule for a statement whose other results are all normal ones
// (0 and 100): a failure (-1, whose error lines the operation has logged)
// stops the run through AbortRun(60); every other result is returned.
int StopOnFailure(int rc);

// The levels of the export folder below the working folder, Windows form.
extern const char* const kExportBase[3];
// Host path of the export folder ..\Transfer\Lohn und Gehalt\Export\<schema>.
std::string ExportFolderFor(const std::string& schema);

#endif  // LUG_TABLES_BILLING_H_
