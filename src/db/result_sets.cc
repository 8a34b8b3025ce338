// Result sets: rows read whole when their statement runs, kept packed and
// copied into the caller's destinations row by row.
//
// Values are never taken cut or wrapped: result sets hold whole texts and
// 64-bit integers, and a value that does not fit its destination (a text
// longer than its width, an integer outside 16 or 32 bits; SQLSTATE 01004,
// 22003) is logged with its table, column and the row's person number, and
// the read or fetch fails with -1, so that the caller's failure path stops
// the run.
#include "db/db_internal.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "base/code_page.h"

using namespace db_internal;

// ---- Result sets ---------------------------------------------------------------
// A result set is read whole when its statement runs and then served row by
// row from memory: the cursor's statement is closed before the caller runs
// its next statement. Values are kept as the engine delivered them (whole
// numbers exactly, floating point as double, everything else as text in the
// system's code page) and converted to the destination's kind per fetch.
namespace db_internal {

// Result columns are bound to buffers when the driver still hands out a
// bound column's whole value on request (SQL_GD_BOUND): a fetch then
// fills every column in one call, and only a text longer than its buffer
// is asked for again. Otherwise every value is asked for on its own.
bool g_bindResults = false;

}  // namespace db_internal

namespace {

const size_t kBoundText = 256;

void Pack(const Value& v, std::string* row) {
  *row += static_cast<char>(v.kind);
  if (v.kind == Value::Int) {
    row->append(reinterpret_cast<const char*>(&v.i), sizeof v.i);
  } else if (v.kind == Value::Real) {
    row->append(reinterpret_cast<const char*>(&v.d), sizeof v.d);
  } else if (v.kind == Value::Text) {
    uint32_t n = static_cast<uint32_t>(v.size);
    row->append(reinterpret_cast<const char*>(&n), sizeof n);
    row->append(v.text, v.size);
  }
}

}  // namespace

namespace db_internal {

// Unpacks a row into *values, reusing its elements; texts stay in the row,
// so serving a row copies each text once, into its destination.
void UnpackInto(const std::string& row, std::vector<Value>* values) {
  size_t pos = 0, k = 0;
  while (pos < row.size()) {
    if (k == values->size()) values->emplace_back();
    Value& v = (*values)[k++];
    v.kind = static_cast<Value::Kind>(row[pos++]);
    if (v.kind == Value::Int) {
      memcpy(&v.i, row.data() + pos, sizeof v.i);
      pos += sizeof v.i;
    } else if (v.kind == Value::Real) {
      memcpy(&v.d, row.data() + pos, sizeof v.d);
      pos += sizeof v.d;
    } else if (v.kind == Value::Text) {
      uint32_t n = 0;
      memcpy(&n, row.data() + pos, sizeof n);
      pos += sizeof n;
      v.text = row.data() + pos;
      v.size = n;
      pos += n;
    }
  }
  values->resize(k);
}

std::vector<Value> Unpack(const std::string& row) {
  std::vector<Value> values;
  UnpackInto(row, &values);
  return values;
}

// The row being served: destinations are filled from here.
std::vector<Value> g_row;

}  // namespace db_internal

namespace {

// A column attribute as text; empty when the driver has none.
std::string ColumnText(SQLHSTMT st, SQLUSMALLINT no, SQLUSMALLINT field) {
  char buf[256] = {0};
  SQLSMALLINT len = 0;
  if (!SQL_SUCCEEDED(SQLColAttribute(st, no, field, buf, sizeof buf - 1, &len, nullptr)))
    return std::string();
  return buf;
}

std::shared_ptr<const ColumnNames> DescribeNames(SQLHSTMT st, SQLSMALLINT ncols) {
  auto names = std::make_shared<ColumnNames>();
  for (SQLSMALLINT c = 0; c < ncols; c++) {
    SQLUSMALLINT no = static_cast<SQLUSMALLINT>(c + 1);
    std::string table = ColumnText(st, no, SQL_DESC_BASE_TABLE_NAME);
    if (table.empty()) table = ColumnText(st, no, SQL_DESC_TABLE_NAME);
    std::string column = ColumnText(st, no, SQL_DESC_BASE_COLUMN_NAME);
    if (column.empty()) column = ColumnText(st, no, SQL_DESC_NAME);
    if (column.empty()) column = std::to_string(c + 1);
    names->table.push_back(table.empty() ? "-" : table);
    names->column.push_back(column);
  }
  return names;
}

// How a column of the result is read.
Value::Kind KindOf(SQLSMALLINT type) {
  switch (type) {
    case SQL_SMALLINT: case SQL_INTEGER: case SQL_TINYINT: case SQL_BIGINT: case SQL_BIT:
      return Value::Int;
    case SQL_DOUBLE: case SQL_FLOAT: case SQL_REAL: case SQL_NUMERIC: case SQL_DECIMAL:
      return Value::Real;
    default:
      return Value::Text;
  }
}

// Binds the result columns of st to hs->columns, for hs->kinds (again only
// when the kinds changed); false, with nothing bound, when the driver
// refuses a binding.
bool BindColumns(SQLHSTMT st, HandleState* hs) {
  if (hs->boundKinds == hs->kinds) return true;
  SQLFreeStmt(st, SQL_UNBIND);
  hs->boundKinds.clear();
  hs->columns.assign(hs->kinds.size(), BoundColumn());
  for (size_t c = 0; c < hs->kinds.size(); c++) {
    BoundColumn& b = hs->columns[c];
    const SQLUSMALLINT no = static_cast<SQLUSMALLINT>(c + 1);
    SQLRETURN rc;
    switch (static_cast<Value::Kind>(hs->kinds[c])) {
      case Value::Int:
        rc = SQLBindCol(st, no, SQL_C_SBIGINT, &b.whole, 0, &b.ind);
        break;
      case Value::Real:
        rc = SQLBindCol(st, no, SQL_C_DOUBLE, &b.real, 0, &b.ind);
        break;
      default:
        b.text.assign(kBoundText, '\0');
        rc = SQLBindCol(st, no, SQL_C_CHAR, b.text.data(), static_cast<SQLLEN>(b.text.size()),
                        &b.ind);
        break;
    }
    if (!SQL_SUCCEEDED(rc)) {
      SQLFreeStmt(st, SQL_UNBIND);
      hs->columns.clear();
      return false;
    }
  }
  hs->boundKinds = hs->kinds;
  return true;
}

}  // namespace

namespace db_internal {

// Reads every remaining row of the executed statement st into *rs (at most
// maxRows rows when maxRows > 0; the rest is discarded). Texts are
// converted to the system's code page unless raw is set. Returns 0, or -1
// with g_diag filled.
namespace {

// The kinds of st's result columns into hs. The driver may take the type of
// a computed column from the first row an execution gives, so the kinds
// are final only once rows came; day columns are read as text.
void DescribeKinds(SQLHSTMT st, SQLSMALLINT ncols, HandleState* hs) {
  if (hs->kindsFinal && hs->kinds.size() == static_cast<size_t>(ncols)) return;
  hs->kinds.assign(static_cast<size_t>(ncols), Value::Text);
  for (SQLSMALLINT c = 0; c < ncols; c++) {
    SQLSMALLINT type = 0, decimals = 0, nullable = 0, nameLen = 0;
    SQLULEN size = 0;
    SQLCHAR name[8];
    if (SQL_SUCCEEDED(SQLDescribeCol(st, static_cast<SQLUSMALLINT>(c + 1), name, sizeof name,
                                     &nameLen, &type, &size, &decimals, &nullable)))
      hs->kinds[static_cast<size_t>(c)] = KindOf(type);
  }
  for (size_t c = 0; c < hs->dayColumns.size() && c < hs->kinds.size(); c++)
    if (hs->dayColumns[c]) hs->kinds[c] = Value::Text;
}

// Appends column no as a number of C type ctype to row: from its bound
// buffer (bound, boundInd) when there is one, else asked for. The driver's
// result of that; *ind its indicator.
// Whole numbers are kept as the 64 bits Unpack reads.
static_assert(sizeof(SQLBIGINT) == sizeof(int64_t), "SQLBIGINT is not 64 bits");

template <typename T>
SQLRETURN PackNumber(SQLHSTMT st, SQLUSMALLINT no, SQLSMALLINT ctype, Value::Kind kind,
                     const T* bound, SQLLEN boundInd, SQLLEN* ind, std::string* row) {
  T x = 0;
  SQLRETURN g = SQL_SUCCESS;
  if (bound != nullptr) {
    x = *bound;
    *ind = boundInd;
  } else {
    g = SQLGetData(st, no, ctype, &x, 0, ind);
  }
  *row += static_cast<char>(kind);
  row->append(reinterpret_cast<const char*>(&x), sizeof x);
  return g;
}

// Appends column no as text to row: its length, then its bytes in the
// system's code page (converted from UTF-8 when utf8), a day column cut to
// its day in style 102. The driver's result of that; *ind its indicator.
SQLRETURN PackText(SQLHSTMT st, SQLUSMALLINT no, const BoundColumn* b, bool utf8, bool day,
                   SQLLEN* ind, std::string* row) {
  SQLRETURN g = SQL_SUCCESS;
  *row += static_cast<char>(Value::Text);
  row->append(sizeof(uint32_t), '\0');
  const size_t text = row->size();
  const bool whole =
      b != nullptr && b->ind != SQL_NO_TOTAL && b->ind < static_cast<SQLLEN>(b->text.size());
  if (whole) {
    *ind = b->ind;
    if (*ind != SQL_NULL_DATA) row->append(b->text.data(), static_cast<size_t>(*ind));
  }
  // Unbound, or longer than its buffer: asked for from its start. Long
  // texts come in pieces; each piece but the last fills the buffer.
  char buf[512];
  for (; !whole;) {
    g = SQLGetData(st, no, SQL_C_CHAR, buf, sizeof buf, ind);
    if (g == SQL_NO_DATA) {
      g = SQL_SUCCESS;
      break;
    }
    if (!SQL_SUCCEEDED(g) || *ind == SQL_NULL_DATA) break;
    size_t got = (*ind == SQL_NO_TOTAL || *ind >= static_cast<SQLLEN>(sizeof buf))
                     ? sizeof buf - 1
                     : static_cast<size_t>(*ind);
    row->append(buf, got);
    if (g == SQL_SUCCESS) break;
  }
  if (utf8 && !IsAscii(row->data() + text, row->size() - text))
    row->replace(text, std::string::npos, Utf8ToCp1252(row->substr(text), true));
  if (day && *ind != SQL_NULL_DATA) {
    // The day in style 102: the first ten characters, with dots.
    if (row->size() - text > 10) row->resize(text + 10);
    std::replace(row->begin() + static_cast<std::ptrdiff_t>(text), row->end(), '-', '.');
  }
  uint32_t n = static_cast<uint32_t>(row->size() - text);
  memcpy(&(*row)[text - sizeof n], &n, sizeof n);
  return g;
}

}  // namespace

int ReadAll(SQLHSTMT st, ResultSet* rs, size_t maxRows, bool raw) {
  SQLSMALLINT ncols = 0;
  if (SQLNumResultCols(st, &ncols) == SQL_ERROR) {
    FillDiag(SQL_HANDLE_STMT, st);
    return DB_FAIL;
  }
  auto named = g_columnNames.find(st);
  if (named == g_columnNames.end())
    named = g_columnNames.emplace(st, DescribeNames(st, ncols)).first;
  rs->names = named->second;
  HandleState& hs = g_handles[st];
  DescribeKinds(st, ncols, &hs);
  const std::vector<char>& kinds = hs.kinds;
  const bool bound = g_bindResults && BindColumns(st, &hs);
  const bool utf8 = g_dialect.kind == SqlDialect::Sqlite && !raw;
  for (;;) {
    if (maxRows > 0 && rs->rows.size() >= maxRows) return DB_OK;
    SQLRETURN rc = SQLFetch(st);
    if (rc == SQL_NO_DATA) return DB_OK;
    if (rc == SQL_ERROR || rc == SQL_INVALID_HANDLE) {
      FillDiag(SQL_HANDLE_STMT, st);
      return DB_FAIL;
    }
    hs.kindsFinal = true;
    // Values are packed straight into the row (see Pack), which is sized
    // for a row like the one before.
    std::string row;
    row.reserve(hs.rowBytes);
    for (SQLSMALLINT c = 0; c < ncols; c++) {
      const SQLUSMALLINT no = static_cast<SQLUSMALLINT>(c + 1);
      const size_t col = static_cast<size_t>(c);
      SQLLEN ind = 0;
      SQLRETURN g = SQL_SUCCESS;
      const size_t at = row.size();
      const BoundColumn* b = bound ? &hs.columns[col] : nullptr;
      switch (static_cast<Value::Kind>(kinds[col])) {
        case Value::Int:
          g = PackNumber<SQLBIGINT>(st, no, SQL_C_SBIGINT, Value::Int,
                                    b != nullptr ? &b->whole : nullptr, b != nullptr ? b->ind : 0,
                                    &ind, &row);
          break;
        case Value::Real:
          g = PackNumber<double>(st, no, SQL_C_DOUBLE, Value::Real,
                                 b != nullptr ? &b->real : nullptr, b != nullptr ? b->ind : 0,
                                 &ind, &row);
          break;
        default:
          g = PackText(st, no, b, utf8, col < hs.dayColumns.size() && hs.dayColumns[col], &ind,
                       &row);
          break;
      }
      if (g == SQL_ERROR) {
        FillDiag(SQL_HANDLE_STMT, st);
        return DB_FAIL;
      }
      if (ind == SQL_NULL_DATA) {
        row.resize(at);
        Pack(Value(), &row);
      }
    }
    hs.rowBytes = row.size();
    rs->rows.push_back(std::move(row));
  }
}

}  // namespace db_internal

namespace {

// The text a value gives a text destination, before the width is applied.
std::string AsText(const Value& v) {
  if (v.kind == Value::Text) return v.str();
  if (v.kind == Value::Int) return std::to_string(v.i);
  if (v.kind == Value::Real) {
    char buf[40];
    snprintf(buf, sizeof buf, "%.15g", v.d);
    return buf;
  }
  return std::string();
}

// The whole number a value gives an integer destination (fractions cut
// toward zero); false when it lies outside 64 bits.
bool AsWhole(const Value& v, int64_t* out) {
  *out = 0;
  if (v.kind == Value::Int) {
    *out = v.i;
  } else if (v.kind == Value::Real || v.kind == Value::Text) {
    double d = v.kind == Value::Real ? v.d : strtod(v.str().c_str(), nullptr);
    if (!(d > -9.2e18 && d < 9.2e18)) return false;
    *out = static_cast<int64_t>(d);
  }
  return true;
}

// A text fits when it is no longer than its field, or only blanks (the
// padding of a wider fixed-width column) lie beyond; an integer when it is
// within the destination's 16 or 32 bits.
bool Fits(const Value& v, const DbCol& col) {
  if (v.kind == Value::Null) return true;
  switch (col.kind) {
    case DbCol::Text: {
      if (v.kind != Value::Text) {
        const std::string t = AsText(v);
        return t.size() <= col.width || t.find_first_not_of(' ', col.width) == std::string::npos;
      }
      for (size_t k = col.width; k < v.size; k++)
        if (v.text[k] != ' ') return false;
      return true;
    }
    case DbCol::Short:
    case DbCol::Long: {
      int64_t x = 0;
      if (!AsWhole(v, &x)) return false;
      if (col.kind == DbCol::Short)
        return x >= std::numeric_limits<int16_t>::min() && x <= std::numeric_limits<int16_t>::max();
      return x >= std::numeric_limits<int32_t>::min() && x <= std::numeric_limits<int32_t>::max();
    }
    case DbCol::Double:
      return true;
  }
  return true;
}

bool EndsWithPnr(const std::string& name) {
  if (name.size() < 3) return false;
  std::string tail = name.substr(name.size() - 3);
  for (char& c : tail)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return tail == "pnr";
}

// Logs the value of column i that does not fit, with its table, column and
// the person number of the row (the first column named ...Pnr), and fills
// g_diag with the SQLSTATE.
void ReportMisfit(const char* op, const DbCols& cols, const std::vector<Value>& row,
                  const ColumnNames* names, size_t i) {
  auto name = [names](size_t k, bool table) {
    if (names == nullptr || k >= names->column.size()) return table ? std::string("-")
                                                                    : std::to_string(k + 1);
    return table ? names->table[k] : names->column[k];
  };
  std::string pnr = "-";
  for (size_t k = 0; k < row.size(); k++) {
    if (!EndsWithPnr(name(k, false)) || row[k].kind == Value::Null) continue;
    pnr = AsText(row[k]);
    break;
  }
  const Value& v = row[i];
  ClearDiag();
  g_diag.native = DB_FAIL;
  std::string line;
  if (cols[i].kind == DbCol::Text) {
    snprintf(g_diag.sqlstate, sizeof g_diag.sqlstate, "01004");
    snprintf(g_diag.message, sizeof g_diag.message, "%s: text longer than %zu characters", op,
             cols[i].width);
    line = "Wert zu lang (SQLSTATE 01004): Tabelle " + name(i, true) + ", Spalte " +
           name(i, false) + ", Pnr: " + pnr + ", max. " + std::to_string(cols[i].width) +
           " Zeichen: " + AsText(v);
  } else {
    snprintf(g_diag.sqlstate, sizeof g_diag.sqlstate, "22003");
    snprintf(g_diag.message, sizeof g_diag.message, "%s: number out of range", op);
    line = "Zahl ausserhalb des Wertebereichs (SQLSTATE 22003): Tabelle " + name(i, true) +
           ", Spalte " + name(i, false) + ", Pnr: " + pnr + ", Wert: " + AsText(v);
  }
  if (g_logSink != nullptr) g_logSink(line);
}

}  // namespace

namespace db_internal {

// Copies a row to the destinations when every value fits them (NULL values,
// and destinations beyond the row's columns, are cleared: 0 or empty text).
// Otherwise reports the first value that does not fit, leaves the
// destinations untouched and returns false.
bool CopyOut(const char* op, const DbCols& cols, const std::vector<Value>& row,
             const ColumnNames* names) {
  for (size_t i = 0; i < cols.size() && i < row.size(); i++) {
    if (Fits(row[i], cols[i])) continue;
    ReportMisfit(op, cols, row, names, i);
    return false;
  }
  for (size_t i = 0; i < cols.size(); i++) {
    const Value empty;
    const Value& v = i < row.size() ? row[i] : empty;
    int64_t whole = 0;
    switch (cols[i].kind) {
      case DbCol::Text: {
        std::string* s = static_cast<std::string*>(cols[i].dest);
        // Only blank padding lies beyond the field.
        if (v.kind == Value::Text)
          s->assign(v.text, std::min(v.size, cols[i].width));
        else
          *s = AsText(v);
        if (s->size() > cols[i].width) s->erase(cols[i].width);
        if (cols[i].rtrim) {
          size_t end = s->find_last_not_of(" \t");
          s->erase(end == std::string::npos ? 0 : end + 1);
        }
        break;
      }
      case DbCol::Short:
        AsWhole(v, &whole);
        *static_cast<int16_t*>(cols[i].dest) = static_cast<int16_t>(whole);
        break;
      case DbCol::Long:
        AsWhole(v, &whole);
        *static_cast<int32_t*>(cols[i].dest) = static_cast<int32_t>(whole);
        break;
      case DbCol::Double:
        *static_cast<double*>(cols[i].dest) =
            v.kind == Value::Real ? v.d
            : v.kind == Value::Int ? static_cast<double>(v.i)
            : v.kind == Value::Text ? strtod(v.str().c_str(), nullptr) : 0.0;
        break;
    }
  }
  return true;
}

}  // namespace db_internal
