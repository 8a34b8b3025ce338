// The read cache: result sets of reads that configuration alone decides,
// kept through the run.
#include "db/db_internal.h"

#include <cstdio>

using namespace db_internal;

// ---- Results of reads that configuration alone decides ----------------------------
// Reads of tables the run never writes (mapping lines, record types,
// calendar, day codes, periods, ...) give the same rows for the same text
// and values throughout a run; their result sets are kept, keyed by the
// text's builder and the values, so the retro walk and the follow-up
// months still see their own periods. Such a text depends on the dialect
// alone (SqlText), so a repeated read neither builds its text again nor
// hashes it. An armed fault switch for the operation bypasses the cache.
namespace {

const size_t kMaxCachedResults = 20000;
std::unordered_map<std::string, ResultSet> g_results;
long g_readGeneration = 0;

}  // namespace

namespace db_internal {

void ForgetResults() {
  g_results.clear();
  g_cachedTexts.clear();
  g_readGeneration++;
}

}  // namespace db_internal

namespace {

std::string CacheKey(SqlText sql, const DbParams& params) {
  std::string key(reinterpret_cast<const char*>(&sql), sizeof sql);
  for (const DbParam& p : params) {
    key += '\x1f';
    key += static_cast<char>('0' + p.kind);
    switch (p.kind) {
      case DbParam::Text: key += p.text; break;
      case DbParam::Double: {
        char buf[40];
        snprintf(buf, sizeof buf, "%.17g", p.real);
        key += buf;
        break;
      }
      default: key += std::to_string(p.integer); break;
    }
  }
  return key;
}

}  // namespace

namespace db_internal {

// A read of configuration: *out points to its kept result (valid until the
// next statement), or to *fresh when it was read now (and kept as a copy).
// As RunRead otherwise.
int RunCachedRead(const char* op, SqlText sql, const DbParams& params, size_t maxRows,
                  bool logFailure, ResultSet* fresh, const ResultSet** out) {
  const bool keep = !FaultArmedFor(op) && g_dbc != SQL_NULL_HDBC;
  std::string key;
  if (keep) {
    key = CacheKey(sql, params);
    auto it = g_results.find(key);
    if (it != g_results.end()) {
      g_statementText = CachedText(sql);
      *out = &it->second;
      return DB_OK;
    }
  }
  if (RunRead(op, sql, params, maxRows, logFailure, fresh) != DB_OK) return DB_FAIL;
  *out = fresh;
  if (keep) {
    if (g_results.size() >= kMaxCachedResults) g_results.clear();
    g_results.emplace(std::move(key), *fresh);
  }
  return DB_OK;
}

}  // namespace db_internal

void dbForgetCachedReads() { ForgetResults(); }

long dbReadGeneration() { return g_readGeneration; }
