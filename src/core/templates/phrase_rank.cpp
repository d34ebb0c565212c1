/*
 * Registers an FTS5 auxiliary function that scores a matching row by its hit count and its length
 * relative to the average row. install fetches the FTS5 interface through SQL and hands it
 * rankRow, which collects the numbers from the index and leaves the arithmetic to averageLength
 * and rank.
 */
#include "core/templates/phrase_rank.h"

#include <sqlite3.h>

namespace phrase_rank {

namespace {

// The average row length in tokens, read once per query (FTS5 keeps the totals in one record).
struct Average {
  double tokens = 1;
};

void rankRow(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* result, int, sqlite3_value**) {
  auto* average = static_cast<Average*>(api->xGetAuxdata(fts, 0));
  if (!average) {
    sqlite3_int64 rows = 0, tokens = 0;
    if (api->xRowCount(fts, &rows) != SQLITE_OK || api->xColumnTotalSize(fts, -1, &tokens) != SQLITE_OK) {
      sqlite3_result_error(result, "phrase_rank: no index totals", -1);
      return;
    }
    average = new Average{averageLength(rows, tokens)};
    // FTS5 owns the object from here and frees it through the callback, even when this call fails,
    // so the error path must not delete it.
    if (api->xSetAuxdata(fts, average, [](void* p) { delete static_cast<Average*>(p); }) != SQLITE_OK) {
      sqlite3_result_error_nomem(result);
      return;
    }
  }
  int hits = 0;
  if (api->xInstCount(fts, &hits) != SQLITE_OK) {
    sqlite3_result_error(result, "phrase_rank: no matches", -1);
    return;
  }
  // The phrase's frequency in the row: each match weighs its column's weight (1 for every column).
  double frequency = 0;
  for (int i = 0; i < hits; ++i) {
    int phrase = 0, column = 0, offset = 0;
    if (api->xInst(fts, i, &phrase, &column, &offset) == SQLITE_OK && phrase == 0) frequency += 1.0;
  }
  int length = 0;
  if (api->xColumnSize(fts, -1, &length) != SQLITE_OK) {
    sqlite3_result_error(result, "phrase_rank: no row size", -1);
    return;
  }
  sqlite3_result_double(result, rank(frequency, double(length), average->tokens));
}

}  // namespace

double averageLength(long long rows, long long tokens) {
  return rows > 0 && tokens > 0 ? double(tokens) / double(rows) : 1.0;
}

double rank(double frequency, double length, double averageLength) {
  constexpr double k1 = 1.2, b = 0.75;
  // One hit in a row of average length scores 2.2 / (1 + 1.2) = 1; at twice that length it falls
  // to 2.2 / 3.1, about 0.71.
  const double score = frequency * (k1 + 1.0) / (frequency + k1 * (1.0 - b + b * length / averageLength));
  // Smaller is better, as with bm25.
  return -score;
}

fts5_api* fts5(sqlite3* db) {
  fts5_api* api = nullptr;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &statement, nullptr) != SQLITE_OK) return nullptr;
  // The SELECT stores the interface's address in the local through this typed pointer; if it
  // fails, the local stays null.
  sqlite3_bind_pointer(statement, 1, &api, "fts5_api_ptr", nullptr);
  sqlite3_step(statement);
  sqlite3_finalize(statement);
  return api;
}

bool install(sqlite3* db) {
  fts5_api* api = fts5(db);
  return api && api->iVersion >= 2 && api->xCreateFunction(api, name, nullptr, rankRow, nullptr) == SQLITE_OK;
}

}  // namespace phrase_rank
