// One person's chain in a stored billing, for lug-report --person: each
// account's bookings of the period, the mapping lines of the interface
// that name the account and what each makes of them (record type, wage
// type, factor), the transfer records of the account in the run, and the
// lines of the run's export files that are the person's, as far as each
// file's format names the person (file_persons.h).
//
// Reads Zta331Zkb, Zta331Zk1, Zta331Zk2, Zta170Lg1, Zta171Lu1 and the export
// files; writes nothing.
#ifndef LUG_REPORT_PERSON_CHAIN_H_
#define LUG_REPORT_PERSON_CHAIN_H_

#include <string>

#include "db/config_tables.h"
#include "report/transfer_report.h"

// The chain of person pnr in the billing and run of report (collected by
// CollectStoredReport, with the circle's interface lug) as text, UTF-8,
// lines ended by line feeds. 0 with *text; -1 when a read failed (*error
// names the operation and the driver's message).
int PersonChainText(const TransferReport& report, const LugHeader& lug, const std::string& pnr,
                    std::string* text, std::string* error);

#endif  // LUG_REPORT_PERSON_CHAIN_H_
