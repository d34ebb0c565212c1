#include "core/templates/work_id_index.h"

#include <sqlite3.h>

#include <QHash>
#include <algorithm>
#include <string>
#include <vector>

#include "core/net/api.h"
#include "core/templates/phrase_rank.h"
#include "core/templates/sqlite_db.h"

namespace {

constexpr int minimumDigits = 6;

bool letter(char c) { return c >= 'a' && c <= 'z'; }
bool digit(char c) { return c >= '0' && c <= '9'; }

// A text as the trigram tokenizer folds it, one byte a character (an ASCII character as folded,
// 0x80 for any other), and the number of tokens the index counts for it.
struct Folding {
  std::string text;
  char lastTwo[2] = {};  // the last token's second and third characters
  qint64 tokens = 0;
};

// Each token is three characters and starts one character after the one before it: the first
// character of every token, then the last two of the last token, are the folded text.
int takeToken(void* context, int, const char* token, int size, int, int) {
  auto* folding = static_cast<Folding*>(context);
  ++folding->tokens;
  char characters[3] = {};
  int count = 0;
  for (int i = 0; i < size && count < 3;) {
    const auto byte = static_cast<unsigned char>(token[i]);
    characters[count++] = byte < 0x80 ? char(byte) : char(0x80);
    for (++i; i < size && (static_cast<unsigned char>(token[i]) & 0xc0) == 0x80;) ++i;
  }
  folding->text.push_back(characters[0]);
  folding->lastTwo[0] = characters[1];
  folding->lastTwo[1] = characters[2];
  return SQLITE_OK;
}

// Every work id that starts in `folded`, with how often it starts there.
void collect(const std::string& folded, QHash<QByteArray, qint64>& hits) {
  for (std::size_t at = 0; at + 2 + minimumDigits <= folded.size(); ++at) {
    if (!letter(folded[at]) || !letter(folded[at + 1])) continue;
    std::size_t end = at + 2;
    while (end < folded.size() && digit(folded[end])) ++end;
    if (end - at - 2 >= std::size_t(minimumDigits))
      ++hits[QByteArray(folded.data() + at, qsizetype(end - at))];
  }
}

// SQLite's variable-length integer (FTS5 writes its records with it): big-endian groups of seven
// bits, the ninth byte whole. Returns where the next one starts.
std::size_t readVarint(const std::string& data, std::size_t at, qint64& value) {
  quint64 result = 0;
  for (int i = 0; i < 9 && at < data.size(); ++i) {
    const auto byte = static_cast<unsigned char>(data[at++]);
    if (i == 8) {
      result = (result << 8) | byte;
      break;
    }
    result = (result << 7) | (byte & 0x7f);
    if (!(byte & 0x80)) break;
  }
  value = qint64(result);
  return at;
}

}  // namespace

struct WorkIdIndex::Tokenizer {
  fts5_tokenizer methods{};
  Fts5Tokenizer* handle = nullptr;

  ~Tokenizer() {
    if (handle) methods.xDelete(handle);
  }

  Folding fold(const QByteArray& utf8, int flags) const {
    Folding folding;
    methods.xTokenize(handle, &folding, flags, utf8.constData(), int(utf8.size()), takeToken);
    if (folding.tokens > 0) folding.text.append(folding.lastTwo, 2);
    return folding;
  }
};

const char* const WorkIdIndex::schema[2] = {
    "CREATE TABLE IF NOT EXISTS memory_work_ids (work TEXT NOT NULL, row INTEGER NOT NULL, id TEXT NOT NULL, "
    "hits INTEGER NOT NULL, tokens INTEGER NOT NULL, PRIMARY KEY(work,row)) WITHOUT ROWID",
    "CREATE INDEX IF NOT EXISTS memory_work_ids_by_memory ON memory_work_ids(id)",
};

WorkIdIndex::WorkIdIndex(sqlite::Connection& connection)
    : db(connection), tokenizer(std::make_unique<Tokenizer>()) {
  fts5_api* api = phrase_rank::fts5(db.handle());
  void* context = nullptr;
  if (!api || api->xFindTokenizer(api, "trigram", &context, &tokenizer->methods) != SQLITE_OK ||
      tokenizer->methods.xCreate(context, nullptr, 0, &tokenizer->handle) != SQLITE_OK)
    throw sqlite::DatabaseError(QStringLiteral("模板库读写失败：SQLite 缺少全文索引的三字分词器"), false);
}

WorkIdIndex::~WorkIdIndex() = default;

void WorkIdIndex::refill() {
  db.exec("DELETE FROM memory_work_ids");
  for (const auto& row : db.select("SELECT rowid AS row,id,title,content FROM memory_search")) {
    const auto raw = [&](const char* column) {
      const Json& value = api::member(row, column);
      return value.is_string() ? QByteArray::fromStdString(value.get<std::string>()) : QByteArray();
    };
    const Json& rowid = api::member(row, "row");
    add(rowid.is_number_integer() ? rowid.get<qint64>() : 0, api::text(api::member(row, "id")), raw("title"),
        raw("content"));
  }
}

void WorkIdIndex::add(qint64 row, const QString& id, const QByteArray& title, const QByteArray& content) {
  QHash<QByteArray, qint64> hits;
  qint64 tokens = 0;
  for (const QByteArray* column : {&title, &content}) {
    const Folding folding = tokenizer->fold(*column, FTS5_TOKENIZE_DOCUMENT);
    tokens += folding.tokens;
    collect(folding.text, hits);
  }
  for (auto it = hits.cbegin(); it != hits.cend(); ++it)
    db.exec("INSERT OR REPLACE INTO memory_work_ids(work,row,id,hits,tokens) VALUES(?,?,?,?,?)",
            {QString::fromLatin1(it.key()), row, id, it.value(), tokens});
}

void WorkIdIndex::remove(const QString& id) { db.exec("DELETE FROM memory_work_ids WHERE id=?", {id}); }

std::optional<QByteArray> WorkIdIndex::key(const QString& query) const {
  const std::string folded = tokenizer->fold(query.toUtf8(), FTS5_TOKENIZE_QUERY).text;
  if (folded.size() < std::size_t(2 + minimumDigits) || !letter(folded[0]) || !letter(folded[1]) ||
      !std::all_of(folded.begin() + 2, folded.end(), digit))
    return std::nullopt;
  return QByteArray::fromStdString(folded);
}

QStringList WorkIdIndex::ranked(const QByteArray& key) {
  // Every id in the range starts with the key: after it come only further digits.
  const QString from = QString::fromLatin1(key);
  const Json rows = db.select(
      "SELECT row,id,sum(hits) AS hits,max(tokens) AS tokens FROM memory_work_ids WHERE work>=? AND work<? "
      "GROUP BY row ORDER BY row",
      {from, from + u':'});
  if (rows.empty()) return {};
  // The index's own totals, as its ranking reads them: the row count, then each column's tokens.
  qint64 count = 0, total = 0;
  const Json averages = db.select("SELECT block FROM memory_search_data WHERE id=1");
  if (!averages.empty() && api::member(averages.at(0), "block").is_string()) {
    const std::string block = api::member(averages.at(0), "block").get<std::string>();
    std::size_t at = readVarint(block, 0, count);
    while (at < block.size()) {
      qint64 column = 0;
      at = readVarint(block, at, column);
      total += column;
    }
  }
  const double average = phrase_rank::averageLength(count, total);
  struct Ranked {
    double rank;
    QString id;
  };
  std::vector<Ranked> list;
  list.reserve(rows.size());
  for (const auto& row : rows)
    list.push_back({phrase_rank::rank(double(api::member(row, "hits").get<qint64>()),
                                      double(api::member(row, "tokens").get<qint64>()), average),
                    api::text(api::member(row, "id"))});
  // Rows of equal rank keep the index's row order, as its own sort leaves them.
  std::stable_sort(list.begin(), list.end(),
                   [](const Ranked& a, const Ranked& b) { return a.rank < b.rank; });
  QStringList ids;
  ids.reserve(qsizetype(list.size()));
  for (Ranked& ranked : list) ids.append(std::move(ranked.id));
  return ids;
}
