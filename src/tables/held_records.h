// Transfer records (Zta331Zk1) and recomputed records (Zta331Zk3) held
// back to be inserted many per statement, with the insert-or-add rule
// decided on the held records: a record whose identity is held already is
// added to the held one in memory; at the flush the held records are
// inserted, and one whose identity the table holds already gets the add
// its insert would have been turned into. The result is the one of
// inserting and adding record by record: the first record of an identity
// gives the row, later ones add minutes, tenths and quantity and set the
// cost type. Rows are flushed before any statement that names the table
// and before commits (db.h, DbHeldRows), and when many are held.
// Included by the tables layer's own files only.
#ifndef LUG_TABLES_HELD_RECORDS_H_
#define LUG_TABLES_HELD_RECORDS_H_

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "db/db.h"
#include "db/transfer_row.h"

// What a duplicate insert meant to the caller: an add of the record's
// values, or the same row written again (kept as it is; only the adds of
// later records of its identity are added).
enum class OnDuplicate { Add, Keep };

struct HeldRecord {
  Zk1Row row;              // as first written; std, tge, stg include the adds merged
  std::string key;         // Zk3Key (recomputed records)
  std::string storedBdt;   // the booking date the insert stores (next month: moved)
  bool nextMonth = false;  // inserted with the booking date one month on
  double su1 = 0;          // LOGA2 number drawn for the insert (transfer records)
  int32_t rrn = 0;         // Zk1Rrn (difference records)
  double values[9] = {};   // the nine statistics (summary rows)
  OnDuplicate rule = OnDuplicate::Add;
  const char* failMsg = nullptr;  // the caller's line for a failed insert (one %d)
  // The records added to the first one in memory: what a duplicate adds
  // under OnDuplicate::Keep (with the cost type row.krt), and the line of
  // the first of them for a failed add.
  bool added = false;
  int32_t addStd = 0, addTge = 0, addStg = 0;
  const char* addMsg = nullptr;
};

// One table's held records. The table's forms: 0 the plain insert, 1 the
// next-month insert (null where there is none).
struct HeldTable {
  const char* table;
  const char* ops[2];
  SqlText texts[2];
  DbWrite mode;
  // The insert's values of a held record.
  DbParams (*params)(const HeldRecord&);
  // Adds from to the held record into of the same identity, as the add of
  // its refused insert would: false when the sum would not fit its column
  // (from is then held on its own after the ones held are written).
  bool (*merge)(HeldRecord* into, const HeldRecord& from);
  // A held record whose identity the table has: its add (or nothing).
  void (*duplicate)(const HeldRecord&);
  // A held record whose insert failed otherwise: the caller's lines, then
  // it stops the run.
  void (*failed)(const HeldRecord&, int rc);
};

class HeldRecords {
 public:
  // answeredBy: an operation whose statements do not flush the records,
  // whose caller makes sure they cannot see one (see DbHeldRows).
  HeldRecords(const HeldTable& table, void (*flush)(), void (*drop)(),
              const char* answeredBy = nullptr);
  // Holds rec (whose std is already whole minutes) under identity, or adds
  // it to the held record of that identity.
  void Hold(const std::string& identity, const HeldRecord& rec);
  void Flush();
  void Drop();
  bool Holds(const std::string& identity) const { return byIdentity_.count(identity) != 0; }

 private:
  const HeldTable& table_;
  DbHeldRows held_;
  std::vector<HeldRecord> records_;
  std::unordered_map<std::string, size_t> byIdentity_;
};

// The merge of transfer and recomputed records (HeldTable::merge): the add
// of a refused insert, minutes (whole), tenths and quantity summed, the
// cost type from the later record; false when the quantity would not fit.
bool MergeAddedValues(HeldRecord* into, const HeldRecord& from);
// The row a duplicate of h adds to the stored one: h's values, or under
// OnDuplicate::Keep what was added in memory only, at the stored booking
// date.
Zk1Row AddedRow(const HeldRecord& h);

// The identity of a record as one text (the fields in order).
std::string IdentityText(std::initializer_list<const std::string*> texts,
                         std::initializer_list<int32_t> numbers);

#endif  // LUG_TABLES_HELD_RECORDS_H_
