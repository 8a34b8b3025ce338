// The booking-date rule of the next-month inserts of transfer records and
// work rows, computed by the server. Reads no table.
#include "db/transfer_row.h"

#include "db/db.h"

std::string BookingDateValue(const Dialect& d, bool nextMonth) {
  return nextMonth ? d.addMonths(d.toDate("?"), 1) : d.toDate("?");
}

int SQL_NextMonthDate(const std::string& date, std::string* moved) {
  // The same date always moves the same way: kept after its first run.
  return dbSelectOneCached(
      "SQL_NextMonthDate",
      [](const Dialect& d) { return "SELECT " + d.date102(BookingDateValue(d, true)); },
      {PText(date)}, {CText(moved, 10)}, true);
}
