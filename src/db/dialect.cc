// The dialect's fragments: what differs between T-SQL and the embedded
// engine in the texts the statements are built of.
#include "db/db_internal.h"

using namespace db_internal;

// ---- Dialect fragments -----------------------------------------------------

std::string Dialect::tbl(const char* table) const { return schema + "." + table; }
namespace db_internal {

// Indexes that a statement would name but the schema lacks, each logged
// once per connection.
std::vector<std::string> g_missingIndexes;

}  // namespace db_internal

namespace {

void NoteMissingIndex(const char* table, const char* index) {
  for (const std::string& m : g_missingIndexes)
    if (m == index) return;
  g_missingIndexes.push_back(index);
  if (g_logSink == nullptr) return;
  g_logSink(std::string("Hinweis: Index ") + index + " auf " + table +
            " fehlt; der Lauf ist ohne ihn langsamer (empfohlene Indizes: db/README.md)");
}

}  // namespace

std::string Dialect::tblVia(const char* table, const char* index, const char* alias) const {
  std::string named = *alias != '\0' ? tbl(table) + " " + alias : tbl(table);
  if (kind == SqlDialect::TSql) return named;
  for (const std::string& have : indexes)
    if (have == index) return named + " INDEXED BY " + index;
  NoteMissingIndex(table, index);
  return named;
}

std::string Dialect::central(const char* table) const {
  return std::string("ZTAZENTRAL.") + table;
}

std::string Dialect::style(const std::string& expr, int st) const {
  if (kind == SqlDialect::TSql) {
    int width = 10;
    if (st == 114) width = 8;
    else if (st == 112) width = 8;
    else if (st == 120) width = 19;
    else if (st == 12) width = 6;
    return "CONVERT(char(" + std::to_string(width) + "), " + expr + ", " +
           std::to_string(st) + ")";
  }
  // Dates are ISO texts whose first ten characters are yyyy-mm-dd, so the
  // date styles are cut from the text: the engine evaluates these per row
  // scanned, and strftime() costs many times more than substr().
  const std::string day = "substr(" + expr + ", 1, 10)";
  switch (st) {
    case 102: return "replace(" + day + ", '-', '.')";
    case 112: return "replace(" + day + ", '-', '')";
    case 12: return "substr(replace(" + day + ", '-', ''), 3)";
    case 104: return "strftime('%d.%m.%Y', " + expr + ")";
    case 114: return "strftime('%H:%M:%S', " + expr + ")";
    case 120: return "strftime('%Y-%m-%d %H:%M:%S', " + expr + ")";
    default: return "replace(" + day + ", '-', '.')";
  }
}

std::string Dialect::dayBetween(const std::string& expr) const {
  if (kind == SqlDialect::TSql) return date102(expr) + " BETWEEN ? AND ?";
  // A stored date or datetime text starts with yyyy-mm-dd; the day lies in
  // [a, b] exactly when the text is at least a and at most b followed by a
  // character above any that a datetime carries after its day.
  return "(" + expr + " >= replace(?, '.', '-') AND " + expr + " <= replace(?, '.', '-') || '~')";
}

std::string Dialect::toDate(const std::string& textExpr) const {
  if (kind == SqlDialect::TSql) return "CONVERT(datetime, " + textExpr + ", 102)";
  return "replace(" + textExpr + ", '.', '-')";
}

std::string Dialect::addMonths(const std::string& dateExpr, int n) const {
  if (kind == SqlDialect::TSql)
    return "DATEADD(month, " + std::to_string(n) + ", " + dateExpr + ")";
  // SQLite rolls an overflowing day into the next month; SQL Server clamps
  // it to the month's last day. The sub-select evaluates the operand once,
  // so a marker in it stays a single marker.
  std::string m = "'" + std::string(n >= 0 ? "+" : "") + std::to_string(n) + " month'";
  return "(SELECT CASE WHEN strftime('%d', date(d, " + m +
         ")) <> strftime('%d', d) THEN date(d, " + m +
         ", 'start of month', '-1 day') ELSE date(d, " + m + ") END FROM (SELECT " +
         dateExpr + " AS d))";
}

std::string Dialect::addDays(const std::string& dateExpr, int n) const {
  if (kind == SqlDialect::TSql)
    return "DATEADD(day, " + std::to_string(n) + ", " + dateExpr + ")";
  return "date(" + dateExpr + ", '" + (n >= 0 ? "+" : "") + std::to_string(n) + " day')";
}

std::string Dialect::dayDiff(const std::string& a, const std::string& b) const {
  if (kind == SqlDialect::TSql) return "DATEDIFF(day, " + a + ", " + b + ")";
  // Operands keep their order, so the markers bind as in the T-SQL form.
  return "CAST(round(0 - (julianday(date(" + a + ")) - julianday(date(" + b +
         ")))) AS INTEGER)";
}

std::string Dialect::minuteDiff(const std::string& a, const std::string& b) const {
  if (kind == SqlDialect::TSql) return "DATEDIFF(minute, " + a + ", " + b + ")";
  return "CAST((julianday(" + b + ") - julianday(" + a + ")) * 1440 AS INTEGER)";
}

std::string Dialect::now() const {
  if (kind == SqlDialect::TSql) return "CURRENT_TIMESTAMP";
  return "datetime('now', 'localtime')";
}

std::string Dialect::concat(const std::string& a, const std::string& b) const {
  if (kind == SqlDialect::TSql) return a + " + " + b;
  return a + " || " + b;
}

std::string Dialect::padRight(const std::string& expr, int n) const {
  if (kind == SqlDialect::TSql)
    return "LEFT(" + expr + " + REPLICATE(' ', " + std::to_string(n) + "), " +
           std::to_string(n) + ")";
  return "substr(" + expr + " || '" + std::string(static_cast<size_t>(n), ' ') +
         "', 1, " + std::to_string(n) + ")";
}

std::string Dialect::deleteFrom() const {
  return kind == SqlDialect::TSql ? "DELETE TOP (" + std::to_string(kDbDeleteBatch) + ") FROM "
                                  : std::string("DELETE FROM ");
}

std::string Dialect::top(int n) const {
  return kind == SqlDialect::TSql ? "TOP (" + std::to_string(n) + ") " : std::string();
}

std::string Dialect::limit(int n) const {
  return kind == SqlDialect::Sqlite ? " LIMIT " + std::to_string(n) : std::string();
}

bool IsPlainIdentifier(const std::string& name) {
  if (name.empty() || name.size() > 40) return false;
  if (name[0] >= '0' && name[0] <= '9') return false;
  for (char c : name) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
              (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::string Dialect::textKey(const std::string& text) const {
  if (kind != SqlDialect::TSql) return text;
  size_t n = text.find_last_not_of(' ');
  std::string key = text.substr(0, n == std::string::npos ? 0 : n + 1);
  if (!ignoreCase) return key;
  // Upper case of the code page's letters (the program holds texts in
  // Windows-1252): ASCII, the Latin-1 letters and the four of 0x80..0x9F.
  for (char& ch : key) {
    unsigned char c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) c -= 0x20;
    else if (c == 0x9A || c == 0x9C || c == 0x9E) c -= 0x10;
    else if (c == 0xFF) c = 0x9F;
    ch = static_cast<char>(c);
  }
  return key;
}

bool Dialect::sameText(const std::string& a, const std::string& b) const {
  if (kind != SqlDialect::TSql) return a == b;
  return textKey(a) == textKey(b);
}
