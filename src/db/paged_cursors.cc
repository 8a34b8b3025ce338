// Paged cursors: a read served in pages of kDbPageKeys key values, each
// page read when the one before is used up.
#include "db/db_internal.h"

#include <climits>
#include <cstdint>

#include "base/code_page.h"

using namespace db_internal;

namespace {

std::string PagedWhere(const Paging& p, const Dialect& d) {
  return " WHERE (" + p.read.where(d) + ")";
}

// The next key values after the last one served, in key order.
SqlBuild KeySql(const Paging& p) {
  return [&p](const Dialect& d) {
    std::string after = p.started ? p.read.key + " > ?" : "";
    std::string where = p.read.keysOfEveryRow
                            ? (after.empty() ? "" : " WHERE " + after)
                            : PagedWhere(p, d) + (after.empty() ? "" : " AND " + after);
    return "SELECT DISTINCT " + d.top(kDbPageKeys) + p.read.key + p.read.from(d) + where +
           " ORDER BY " + p.read.key + d.limit(kDbPageKeys);
  };
}

// The rows of the key values first .. last.
SqlBuild PageSql(const Paging& p) {
  return [&p](const Dialect& d) {
    return p.read.select(d) + p.read.from(d) + PagedWhere(p, d) + " AND " + p.read.key +
           " >= ? AND " + p.read.key + " <= ?" + (p.read.groupBy ? p.read.groupBy(d) : "") +
           " ORDER BY " + p.read.key + (p.read.order.empty() ? "" : ", " + p.read.order);
  };
}

// A key value read back as a bound value of the same kind.
bool KeyParam(const std::string& packed, DbParam* out) {
  std::vector<Value> v = Unpack(packed);
  if (v.empty()) return false;
  if (v[0].kind == Value::Text) {
    *out = PText(v[0].str());
    out->raw = true;
    return true;
  }
  if (v[0].kind == Value::Int && v[0].i >= INT32_MIN && v[0].i <= INT32_MAX) {
    *out = PLong(static_cast<int32_t>(v[0].i));
    return true;
  }
  return false;
}

// A key value as the program holds it.
std::string KeyText(const std::string& packed) {
  std::vector<Value> v = Unpack(packed);
  if (v.empty() || v[0].kind == Value::Null) return "";
  if (v[0].kind == Value::Int) return std::to_string(v[0].i);
  if (v[0].kind != Value::Text) return "";
  std::string text = v[0].str();
  if (g_dialect.kind == SqlDialect::Sqlite && !IsAscii(text)) return Utf8ToCp1252(text, true);
  return text;
}

// Numbers of the pages read, across cursors.
long g_pagesRead = 0;

}  // namespace

namespace db_internal {

// Reads the next page into cs->rs. 0 (possibly no rows: the read is at its
// end) or -1.
int ReadPage(CursorState* cs, bool logFailure) {
  Paging& p = *cs->paging;
  const char* op = p.op.c_str();
  cs->rs = ResultSet();
  DbParams keyParams;
  if (!p.read.keysOfEveryRow)
    keyParams.assign(p.params.begin() + static_cast<std::ptrdiff_t>(p.read.selectMarkers),
                     p.params.end());
  if (p.started) keyParams.push_back(p.last);
  ResultSet keys;
  if (RunRead(op, KeySql(p), keyParams, 0, logFailure, &keys, true) != DB_OK)
    return DB_FAIL;
  if (keys.rows.size() < static_cast<size_t>(kDbPageKeys)) p.more = false;
  if (keys.rows.empty()) return DB_OK;
  DbParam first, last;
  if (!KeyParam(keys.rows.front(), &first) || !KeyParam(keys.rows.back(), &last)) {
    // A NULL key would lose its rows: the read must not go on. NULL sorts
    // first on both engines, so it is the first key of its page.
    SetDiagText("paging key is NULL or not a text or 32-bit number");
    if (logFailure) dbLogError(op);
    return DB_FAIL;
  }
  DbParams pageParams = p.params;
  pageParams.push_back(first);
  pageParams.push_back(last);
  if (RunRead(op, PageSql(p), pageParams, 0, logFailure, &cs->rs) != DB_OK)
    return DB_FAIL;
  p.last = last;
  p.started = true;
  p.number = ++g_pagesRead;
  p.keys.clear();
  for (const std::string& k : keys.rows) p.keys.push_back(KeyText(k));
  return DB_OK;
}

}  // namespace db_internal

int dbCursorOpenPaged(DbCursor* cur, const char* op, const DbPagedRead& read,
                      const DbParams& params, bool logFailure) {
  dbCursorClose(cur);
  CursorState* cs = new CursorState();
  cs->paging.reset(new Paging());
  cs->paging->read = read;
  cs->paging->params = params;
  cs->paging->op = op;
  if (ReadPage(cs, logFailure) != DB_OK) {
    delete cs;
    return DB_FAIL;
  }
  cur->handle = cs;
  cur->text = g_statementText;
  return DB_OK;
}

int dbCursorPageKeys(const DbCursor* cur, long* page, std::vector<std::string>* keys) {
  if (cur->handle == nullptr) return DB_FAIL;
  const CursorState* cs = static_cast<const CursorState*>(cur->handle);
  if (!cs->paging) return DB_FAIL;
  *page = cs->paging->number;
  *keys = cs->paging->keys;
  return DB_OK;
}
