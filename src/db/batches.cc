// Rows written many per statement (dbInsertRows) and the rows that layers
// above hold back for it until a statement could see them (dbHoldRows).
#include "db/db_internal.h"

#include <algorithm>
#include <cctype>
#include <cstring>

using namespace db_internal;

// ---- Many rows per statement --------------------------------------------------
// A single-row insert "INSERT INTO t (columns) VALUES (values)" becomes one
// of k rows by repeating its VALUES list. T-SQL takes at most 1,000 rows in
// one VALUES list and 2,100 values in one statement; the embedded engine
// takes more (32,766 values), but keeps to the same limits, so that its
// statements are the ones the production server runs (and the T-SQL check
// parses). Row counts are powers of two, so that an insert has only a few
// texts to prepare and check however its flushes fall.
namespace {

const size_t kMaxRows = 1000;
const size_t kMaxValues = 2100;

// The largest power of two of rows that one statement may carry.
size_t RowsPerStatement(size_t markers) {
  size_t rows = markers == 0 ? kMaxRows : std::min(kMaxRows, kMaxValues / markers);
  size_t p = 1;
  while (p * 2 <= rows) p *= 2;
  return p;
}

// text with its VALUES list k times; empty when text is no single-row
// insert of that form.
std::string ManyRows(const std::string& text, size_t k) {
  const std::string values = " VALUES (";
  size_t at = text.find(values);
  if (at == std::string::npos || text.back() != ')') return std::string();
  const std::string list = text.substr(at + values.size() - 1);
  std::string out = text;
  out.reserve(text.size() + (k - 1) * (list.size() + 2));
  for (size_t i = 1; i < k; i++) {
    out += ", ";
    out += list;
  }
  return out;
}

// Runs rows[from .. from + n) one by one: the status of the first that
// fails, with *failed its index; 0 when all went in.
int RowByRow(const char* op, SqlText sql, const std::vector<DbParams>& rows, size_t from,
             size_t n, DbWrite mode, size_t* failed) {
  for (size_t i = from; i < from + n; i++) {
    int rc = dbExecute(op, sql, rows[i], mode);
    if (rc != DB_OK) {
      *failed = i;
      return rc;
    }
  }
  return DB_OK;
}

}  // namespace

int dbInsertRows(const char* op, SqlText sql, const std::vector<DbParams>& rows, size_t from,
                 DbWrite mode, size_t* failed) {
  *failed = rows.size();
  if (from >= rows.size()) return DB_OK;
  // The fault switch counts executions: with it naming op, each row is one.
  if (FaultArmedFor(op) || g_dbc == SQL_NULL_HDBC)
    return RowByRow(op, sql, rows, from, rows.size() - from, mode, failed);
  const size_t markers = rows[from].size();
  const size_t most = ManyRows(CachedText(sql), 2).empty() ? 1 : RowsPerStatement(markers);
  size_t i = from;
  while (i < rows.size()) {
    size_t k = most;
    while (k > rows.size() - i) k /= 2;
    if (k == 1) {
      int rc = RowByRow(op, sql, rows, i, 1, mode, failed);
      if (rc != DB_OK) return rc;
      i++;
      continue;
    }
    DbParams params;
    params.reserve(k * markers);
    for (size_t r = i; r < i + k; r++) params.insert(params.end(), rows[r].begin(), rows[r].end());
    int rc = dbExecute(
        op, [sql, k](const Dialect& d) { return ManyRows(sql(d), k); }, params, DbWrite::Silent);
    if (rc == DB_OK) {
      // Groups count rows: a transaction holds no more of them than before.
      if (g_manualCommit && !g_held) {
        g_uncommitted += static_cast<int>(k) - 1;
        if (g_uncommitted >= g_writesPerCommit) {
          FlushAllHeld();
          if (Commit() != DB_OK) {
            dbLogError("dbCommit");
            *failed = i;
            return DB_FAIL;
          }
        }
      }
    } else {
      // The statement wrote nothing; its rows one by one find the one that
      // fails and report it as its own insert would.
      rc = RowByRow(op, sql, rows, i, k, mode, failed);
      if (rc != DB_OK) return rc;
    }
    i += k;
  }
  return DB_OK;
}

// ---- Rows held back ----------------------------------------------------------------
namespace {

std::vector<DbHeldRows*> g_heldRows;
// Some rows are held: statements look for the tables they name.
bool g_anyHeld = false;

bool IdentChar(char c) { return isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Whether text names table as a whole word.
bool Names(const std::string& text, const char* table) {
  const size_t n = strlen(table);
  for (size_t at = text.find(table); at != std::string::npos; at = text.find(table, at + 1)) {
    bool before = at == 0 || !IdentChar(text[at - 1]);
    bool after = at + n >= text.size() || !IdentChar(text[at + n]);
    if (before && after) return true;
  }
  return false;
}

void RefreshAnyHeld() {
  g_anyHeld = false;
  for (DbHeldRows* h : g_heldRows) g_anyHeld = g_anyHeld || h->held;
}

void FlushOne(DbHeldRows* h) {
  if (!h->held) return;
  // Marked first: the flush's own statements name the table.
  h->held = false;
  RefreshAnyHeld();
  h->flush();
}

}  // namespace

namespace db_internal {

void FlushHeldFor(const char* op, const SqlBuild& sql) {
  if (!g_anyHeld) return;
  const std::string text = sql.fixed() != nullptr ? CachedText(sql.fixed()) : sql(g_dialect);
  // By index: a flush may register rows of its own.
  for (size_t i = 0; i < g_heldRows.size(); i++) {
    DbHeldRows* h = g_heldRows[i];
    if (!h->held || !Names(text, h->table)) continue;
    if (h->answeredBy != nullptr && strcmp(op, h->answeredBy) == 0) continue;
    FlushOne(h);
  }
}

void FlushAllHeld() {
  // A flush may hold rows of another table (its adds are statements too).
  for (RefreshAnyHeld(); g_anyHeld; RefreshAnyHeld())
    for (size_t i = 0; i < g_heldRows.size(); i++) FlushOne(g_heldRows[i]);
}

void DropAllHeld() {
  for (DbHeldRows* h : g_heldRows) {
    if (!h->held) continue;
    h->held = false;
    h->drop();
  }
  g_anyHeld = false;
}

}  // namespace db_internal

void dbHoldRows(DbHeldRows* rows) {
  if (std::find(g_heldRows.begin(), g_heldRows.end(), rows) == g_heldRows.end())
    g_heldRows.push_back(rows);
  rows->held = true;
  g_anyHeld = true;
}

void dbFlushHeldRows() { FlushAllHeld(); }

bool dbBatching(const char* op) { return !FaultArmedFor(op); }
