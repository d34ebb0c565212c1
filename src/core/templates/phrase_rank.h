#pragma once
// The ranking of a one-phrase full-text search without its second pass over the index. FTS5's
// bm25 multiplies every row's score by the phrase's inverse document frequency, which it finds by
// evaluating the phrase once more over the whole index to count the rows that hold it. For a
// query of one phrase that factor is the same positive number for every row, so the rows come in
// the same order without it: "phrase_rank" is bm25 with that factor left out (k1 1.2, b 0.75,
// every column weighing 1), used as the query's rank ("... AND rank MATCH 'phrase_rank()' ORDER
// BY rank"), so that FTS5 still sorts the rows itself, ties included.
struct sqlite3;
struct fts5_api;

namespace phrase_rank {

inline constexpr const char* name = "phrase_rank";

// Registers the function on `db`; false when the library has no FTS5.
bool install(sqlite3* db);

// The rank of a row (smaller is better, as with bm25) that holds the phrase `frequency` times in
// `length` tokens, when the rows of the index hold `averageLength` tokens on average.
double rank(double frequency, double length, double averageLength);
// The average row length as FTS5 reports it, from its row count and total of tokens.
double averageLength(long long rows, long long tokens);

// The FTS5 interface of `db`; null when the library has none.
fts5_api* fts5(sqlite3* db);

}  // namespace phrase_rank
