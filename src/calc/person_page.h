// The page of persons the calculation's person cursor serves now. Over a
// network every statement is a round trip, so what the calculation reads
// for one person (bookings, day records, target times, cost assignments,
// employment rows, stored summaries) is read for all persons of the page in
// one statement per read and handed to each person from memory: the read
// binds the page's persons in an IN list, orders its rows by person and
// then as the per-person statement orders them, and keeps them until the
// next page. A read runs when the first person of the page needs it, so a
// page costs nothing for what none of its persons needs.
//
// The page serves an employment row computed for the call's own circle and
// interface in the call's period. A row switched to another circle, a
// range other than the period and a person not on the page (a step called
// outside the person walk, as tests do) read by the per-person statement,
// which gives the same rows.
#ifndef LUG_CALC_PERSON_PAGE_H_
#define LUG_CALC_PERSON_PAGE_H_

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "calc/calc_state.h"
#include "db/db.h"

struct PersonPage {
  long number = 0;                   // the cursor's page number; 0 before the first page
  std::vector<std::string> persons;  // right-trimmed and distinct, in cursor order
  std::unordered_set<std::string> members;
  std::string circle;  // the call's circle and its interface number
  std::string lug;
  std::string von, bis;        // the period whose bookings the call reads
  std::string abrVon, abrBis;  // the period of the run's billing

  // members and the rows' slices are keyed by Dialect::textKey.
  bool Has(const std::string& pnr) const { return members.count(dbDialect().textKey(pnr)) != 0; }
};

// Sets up page for the call of cs (its circle, interface and period).
void StartPersonPage(const CalcState& cs, PersonPage* page);
// Takes the persons of the page that the paged person cursor serves now,
// when it is a new one; with a person filter only that person, since no
// other is computed. False when the page did not change.
bool FollowPersonPage(const DbCursor& cursor, const std::string& filter, PersonPage* page);

// Whether the page's reads of the person's own tables (day records, target
// times, cost assignments, employment rows) serve the current employment
// row of cs: a page is set and the person is on it.
bool PageHolds(const CalcState& cs);
// Whether the page's reads that depend on the circle's interface as well
// (bookings on its lines) serve the row: PageHolds, and the row is
// computed for the call's circle and interface.
bool PageServes(const CalcState& cs);

// The markers of a page's persons in an IN list ("?, ?, ..."): always
// kDbPageKeys of them, so that every page's statement is one text; and
// their values, the last person repeated to fill the list.
std::string PersonMarkers();
void AddPersons(const PersonPage& page, DbParams* params);
// The same for any list of keys (at least one).
void AddKeys(const std::vector<std::string>& keys, DbParams* params);

// Rows of one read for the persons of a page, kept per person in the order
// the read delivered them, until a read for another page begins. The
// module of the read fills it; a variant names what else the read was made
// for (a record type and its accounts, a form), where a page has several.
template <typename Row>
class PageRows {
 public:
  using Slices = std::unordered_map<std::string, std::vector<Row>>;

  // The rows read for variant of page p; null when they were not read.
  const Slices* Find(const PersonPage& p, const std::string& variant = std::string()) const {
    if (number_ != p.number || generation_ != dbReadGeneration()) return nullptr;
    auto it = variants_.find(variant);
    return it == variants_.end() ? nullptr : &it->second;
  }
  // The empty rows of variant of page p, to be filled by its read; what was
  // kept for another page is forgotten.
  Slices* Begin(const PersonPage& p, const std::string& variant = std::string()) {
    if (number_ != p.number || generation_ != dbReadGeneration()) {
      variants_.clear();
      number_ = p.number;
      generation_ = dbReadGeneration();
    }
    Slices* s = &variants_[variant];
    s->clear();
    return s;
  }
  // Forgets the rows of variant (its read failed).
  void Drop(const std::string& variant = std::string()) { variants_.erase(variant); }
  // The person's rows of s; none when the read gave none.
  static const std::vector<Row>& Of(const Slices& s, const std::string& pnr) {
    static const std::vector<Row> kNone;
    auto it = s.find(dbDialect().textKey(pnr));
    return it == s.end() ? kNone : it->second;
  }

 private:
  long number_ = -1;
  long generation_ = -1;
  std::unordered_map<std::string, Slices> variants_;
};

// The rows of variant of page: those kept, or read now by the statement
// sql under op, which binds params with the page's persons (PersonMarkers)
// inserted before params[personsAt], fetched one at a time by
// fetch(cursor, row, person) (0 per row, 100 at the end), each kept for
// its person. 0 with *out pointing at them; -1 when the read fails (its
// two error lines are logged; nothing is kept).
template <typename Row, typename Fetch>
int ReadPageRows(PageRows<Row>* kept, const PersonPage& page, const std::string& variant,
                 const char* op, const SqlBuild& sql, const DbParams& params, size_t personsAt,
                 Fetch fetch, const typename PageRows<Row>::Slices** out) {
  *out = kept->Find(page, variant);
  if (*out != nullptr) return DB_OK;
  DbParams bound(params.begin(), params.begin() + static_cast<std::ptrdiff_t>(personsAt));
  AddPersons(page, &bound);
  bound.insert(bound.end(), params.begin() + static_cast<std::ptrdiff_t>(personsAt), params.end());
  DbCursor cursor;
  if (dbCursorOpen(&cursor, op, sql, bound, true) != DB_OK) return DB_FAIL;
  typename PageRows<Row>::Slices* fill = kept->Begin(page, variant);
  int rc;
  for (;;) {
    Row row;
    std::string pnr;
    rc = fetch(&cursor, &row, &pnr);
    if (rc != DB_OK) break;
    (*fill)[dbDialect().textKey(pnr)].push_back(row);
  }
  dbCursorClose(&cursor);
  if (rc != DB_NO_ROW) {
    kept->Drop(variant);
    return DB_FAIL;
  }
  *out = fill;
  return DB_OK;
}

// A text as a destination with right-trimming delivers it: trailing blanks
// and tabs dropped.
std::string RightTrimmed(const std::string& text);

#endif  // LUG_CALC_PERSON_PAGE_H_
