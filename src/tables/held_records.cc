// Records held back to be inserted many per statement (see held_records.h).
#include "tables/held_records.h"

#include <cmath>

#include "base/abort.h"

namespace {

// Records held before they are written at any rate: memory stays a few
// pages of records whatever the billing.
const size_t kMostHeld = 512;

}  // namespace

HeldRecords::HeldRecords(const HeldTable& table, void (*flush)(), void (*drop)(),
                         const char* answeredBy)
    : table_(table) {
  held_.table = table.table;
  held_.flush = flush;
  held_.drop = drop;
  held_.answeredBy = answeredBy;
}

void HeldRecords::Hold(const std::string& identity, const HeldRecord& rec) {
  auto it = byIdentity_.find(identity);
  if (it != byIdentity_.end()) {
    // A record written again as the same row (a duplicate that is not
    // added) leaves the held one as it is.
    if (rec.rule == OnDuplicate::Keep) return;
    HeldRecord& into = records_[it->second];
    if (table_.merge(&into, rec)) {
      if (!into.added) into.addMsg = rec.failMsg;
      into.added = true;
      return;
    }
    Flush();
  }
  byIdentity_.emplace(identity, records_.size());
  records_.push_back(rec);
  dbHoldRows(&held_);
  // With the fault switch naming the insert, its records are written as
  // they come: the switch counts them and their failure comes where a
  // single insert's would.
  const char* op = table_.ops[rec.nextMonth ? 1 : 0];
  if (records_.size() >= kMostHeld || !dbBatching(op)) Flush();
}

void HeldRecords::Flush() {
  held_.held = false;
  std::vector<HeldRecord> records;
  records.swap(records_);
  byIdentity_.clear();
  for (int form = 0; form < 2; form++) {
    std::vector<size_t> index;
    std::vector<DbParams> rows;
    for (size_t i = 0; i < records.size(); i++) {
      if (records[i].nextMonth != (form == 1)) continue;
      index.push_back(i);
      rows.push_back(table_.params(records[i]));
    }
    size_t from = 0;
    while (from < rows.size()) {
      size_t failed = rows.size();
      int rc = dbInsertRows(table_.ops[form], table_.texts[form], rows, from, table_.mode, &failed);
      if (rc == DB_OK) break;
      const HeldRecord& r = records[index[failed]];
      if (rc == DB_DUPLICATE) {
        table_.duplicate(r);
      } else {
        table_.failed(r, rc);
        AbortRun(60);
      }
      from = failed + 1;
    }
  }
}

void HeldRecords::Drop() {
  held_.held = false;
  records_.clear();
  byIdentity_.clear();
}

bool MergeAddedValues(HeldRecord* into, const HeldRecord& from) {
  int32_t stg = into->row.stg + from.row.stg;
  if (stg < INT16_MIN || stg > INT16_MAX) return false;
  int32_t minutes = static_cast<int32_t>(std::trunc(from.row.std));
  into->row.std = static_cast<int32_t>(std::trunc(into->row.std)) + minutes;
  into->row.tge += from.row.tge;
  into->row.stg = static_cast<int16_t>(stg);
  into->row.krt = from.row.krt;
  into->addStd += minutes;
  into->addTge += from.row.tge;
  into->addStg += from.row.stg;
  return true;
}

Zk1Row AddedRow(const HeldRecord& h) {
  Zk1Row add = h.row;
  add.bdt = h.storedBdt;
  if (h.rule == OnDuplicate::Keep) {
    add.std = h.addStd;
    add.tge = h.addTge;
    add.stg = static_cast<int16_t>(h.addStg);
  }
  return add;
}

std::string IdentityText(std::initializer_list<const std::string*> texts,
                         std::initializer_list<int32_t> numbers) {
  std::string id;
  for (int32_t n : numbers) {
    id += std::to_string(n);
    id += '\x1f';
  }
  for (const std::string* t : texts) {
    id += *t;
    id += '\x1f';
  }
  return id;
}
