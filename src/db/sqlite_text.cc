// How the embedded engine's prepared texts differ from the ones the
// dialect builds: writes kept prepared (a leading common table
// expression), bound dates converted as they are bound instead of in SQL,
// and style-102 day columns read as the column and cut as they are read.
// Error lines keep quoting the dialect's text.
#include "db/db_internal.h"

#include <algorithm>
#include <cctype>
#include <cstring>

using namespace db_internal;

namespace db_internal {

// The embedded engine's driver keeps a prepared statement only for queries:
// it prepares every insert, update and delete anew on each execution, which
// costs more than the write itself. A write that starts with a common table
// expression counts as a query there and stays prepared. Single-row inserts
// take this form, and so do updates and deletes (the writes repeated per
// record), whose count the engine is asked for afterwards (LastChanges), as
// the driver gives none for a query. No RETURNING clause: the engine runs a
// statement with one inside a statement journal, which copies every page
// the write touches that the open transaction already changed.
bool KeptWrite(const std::string& text) {
  if (g_dialect.kind != SqlDialect::Sqlite) return false;
  return SingleRowInsert(text) || StartsWith(text, "UPDATE") || StartsWith(text, "DELETE");
}

std::string KeptText(const std::string& text) {
  if (!KeptWrite(text)) return text;
  return "WITH lug_kept AS (SELECT 1) " + text;
}

// The embedded engine stores dates as yyyy-mm-dd texts, so a bound
// yyyy.mm.dd value is turned into one in SQL (Dialect::toDate, dayBetween).
// The prepared text binds such a marker as the converted value instead:
// the engine would call the function on every execution, and the
// statements repeated per record carry several. (Error lines quote the
// text with the call.) The call is replace(?, '.', '-'); *iso gets, per
// marker, whether its value is bound converted.
std::string WithIsoDates(const std::string& text, std::vector<bool>* iso) {
  iso->clear();
  if (g_dialect.kind != SqlDialect::Sqlite) return text;
  const std::string head = "replace(";
  const std::string tail = ", '.', '-')";
  std::string out;
  out.reserve(text.size());
  bool quoted = false;
  for (size_t i = 0; i < text.size(); i++) {
    const char c = text[i];
    if (c == '\'') {
      quoted = !quoted;
    } else if (c == '?' && !quoted) {
      const bool call = out.size() >= head.size() &&
                        out.compare(out.size() - head.size(), head.size(), head) == 0 &&
                        text.compare(i + 1, tail.size(), tail) == 0;
      iso->push_back(call);
      if (call) {
        out.resize(out.size() - head.size());
        out += '?';
        i += tail.size();
        continue;
      }
    }
    out += c;
  }
  return out;
}

}  // namespace db_internal

namespace {

bool IsColumnName(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!(isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.')) return false;
  return true;
}

}  // namespace

namespace db_internal {

// A result column that is the day of a date column in style 102
// (Dialect::date102 of a column, replace(substr(col, 1, 10), '-', '.') on
// the embedded engine) is read as the column itself and put into the style
// as it is read: the engine would call two functions for every row. Only
// items of a plain select list qualify; where the style decides which rows
// come (DISTINCT, grouping, a union) the text stays as it is. *days gets,
// per result column, whether it is read so.
std::string WithDayColumns(const std::string& text, std::vector<bool>* days) {
  days->clear();
  const std::string select = "SELECT ";
  if (g_dialect.kind != SqlDialect::Sqlite || text.compare(0, select.size(), select) != 0 ||
      text.compare(select.size(), 9, "DISTINCT ") == 0)
    return text;
  for (const char* word : {" GROUP BY ", " UNION ", " INTERSECT ", " EXCEPT "})
    if (text.find(word) != std::string::npos) return text;
  const std::string head = "replace(substr(";
  const std::string tail = ", 1, 10), '-', '.')";
  std::string out = select;
  std::vector<bool> found;
  size_t item = select.size();
  int depth = 0;
  bool quoted = false;
  for (size_t i = item; i <= text.size(); i++) {
    const bool end = i == text.size() || (!quoted && depth == 0 && text.compare(i, 6, " FROM ") == 0);
    if (end || (!quoted && depth == 0 && text[i] == ',')) {
      const size_t lead = std::min(text.find_first_not_of(' ', item), i);
      const std::string piece = text.substr(lead, i - lead);
      const bool day = piece.size() > head.size() + tail.size() &&
                       piece.compare(0, head.size(), head) == 0 &&
                       piece.compare(piece.size() - tail.size(), tail.size(), tail) == 0 &&
                       IsColumnName(piece.substr(head.size(), piece.size() - head.size() -
                                                                  tail.size()));
      out += text.substr(item, lead - item);
      out += day ? piece.substr(head.size(), piece.size() - head.size() - tail.size()) : piece;
      found.push_back(day);
      if (end) {
        out += text.substr(i);
        break;
      }
      out += ',';
      item = i + 1;
      continue;
    }
    const char c = text[i];
    if (c == '\'') quoted = !quoted;
    else if (!quoted && c == '(') depth++;
    else if (!quoted && c == ')') depth--;
  }
  bool any = false;
  for (bool d : found) any = any || d;
  if (!any) return text;
  *days = std::move(found);
  return out;
}

}  // namespace db_internal
