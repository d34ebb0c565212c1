#pragma once
// The index behind a memory search for a work id (two letters and at least six digits, as
// "RJ01234567"): every place in a memory's title or content where such an id starts, keyed by the
// letters and the whole run of digits after them as the full-text index folds them, with how often
// the memory holds it and the memory's length in index tokens. An id found this way is found in
// exactly the rows where the full-text phrase search finds it, the same number of times, so the
// rows are ranked as the full-text index ranks them (phrase_rank's score over the index's own
// totals, ties in the order of its rows) without walking its trigram lists.
//
// The rows are kept in step by the store, in the transaction of each memory write; a file whose
// index is not known to be in step (a new file, or one written by a build without this index) is
// filled again from the full-text rows when it opens.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace sqlite {
class Connection;
}

class WorkIdIndex {
 public:
  // The table and its index, each run with IF NOT EXISTS.
  static const char* const schema[2];

  // Fails with a DatabaseError when the library has no trigram tokenizer.
  explicit WorkIdIndex(sqlite::Connection& db);
  ~WorkIdIndex();
  WorkIdIndex(const WorkIdIndex&) = delete;
  WorkIdIndex& operator=(const WorkIdIndex&) = delete;

  // Writes the index of every full-text row anew (inside the caller's transaction).
  void refill();
  // The rows of full-text row `row`, memory `id`, from the UTF-8 texts the row was written with;
  // remove(id) drops them.
  void add(qint64 row, const QString& id, const QByteArray& title, const QByteArray& content);
  void remove(const QString& id);

  // The key a query searches for when it is a work id; nothing for any other query.
  std::optional<QByteArray> key(const QString& query) const;
  // The ids of the memories holding the key, best first, in the full-text index's ranked order.
  QStringList ranked(const QByteArray& key);

 private:
  struct Tokenizer;
  sqlite::Connection& db;
  std::unique_ptr<Tokenizer> tokenizer;
};
