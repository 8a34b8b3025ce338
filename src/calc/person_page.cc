// The page of persons of the calculation's person cursor and the IN list
// that binds them. Reads no table itself.
#include "calc/person_page.h"

#include <algorithm>

std::string RightTrimmed(const std::string& text) {
  size_t n = text.find_last_not_of(" \t");
  return n == std::string::npos ? std::string() : text.substr(0, n + 1);
}

// The reset sets the number back to 0 and empties the members, so PageHolds stays false until
// FollowPersonPage takes a page.
void StartPersonPage(const CalcState& cs, PersonPage* page) {
  *page = PersonPage();
  page->circle = cs.circle;
  page->lug = cs.lug.lug;
  page->von = cs.curVon;
  page->bis = cs.curBis;
  page->abrVon = cs.abrVon;
  page->abrBis = cs.abrBis;
}

bool FollowPersonPage(const DbCursor& cursor, const std::string& filter, PersonPage* page) {
  long number = 0;
  std::vector<std::string> keys;
  // A failed key lookup also returns false and leaves the previous persons in place.
  if (dbCursorPageKeys(&cursor, &number, &keys) != DB_OK || number == page->number) return false;
  page->number = number;
  page->persons.clear();
  page->members.clear();
  for (const std::string& k : keys) {
    // The person number as the employment row carries it.
    std::string pnr = RightTrimmed(k);
    // The filter is compared with the trimmed number; if none matches, the page is empty but still
    // counts as new.
    if (!filter.empty() && pnr != filter) continue;
    // Keys equal under textKey are kept once, in the first spelling met.
    if (page->members.insert(dbDialect().textKey(pnr)).second) page->persons.push_back(pnr);
  }
  return true;
}

bool PageHolds(const CalcState& cs) { return cs.page != nullptr && cs.page->Has(cs.emp.pnr); }

bool PageServes(const CalcState& cs) {
  // PageHolds must come first, as it rules out a null page.
  return PageHolds(cs) && cs.circle == cs.page->circle && cs.lug.lug == cs.page->lug;
}

std::string PersonMarkers() {
  std::string s = "?";
  for (int i = 1; i < kDbPageKeys; i++) s += ", ?";
  return s;
}

void AddKeys(const std::vector<std::string>& keys, DbParams* params) {
  if (keys.empty()) return;
  // With four markers, keys A and B bind as A, B, B, B; repeats in an IN list select no extra
  // rows.
  for (int i = 0; i < kDbPageKeys; i++)
    params->push_back(PText(keys[std::min(static_cast<size_t>(i), keys.size() - 1)]));
}

void AddPersons(const PersonPage& page, DbParams* params) { AddKeys(page.persons, params); }
