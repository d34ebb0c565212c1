// Decoding and lenient reading of one large site list answer: a full "post/list" page up to the
// site client's 8 MiB answer bound, as the browsing pages take it apart.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QString>

#include "base/json.h"

namespace {

// One SitePost with its author and short categories, mixing the shapes the site sends (numbers as
// text, nulls, CJK text).
Json post(int id) {
  Json user = Json::object();
  user["id"] = id % 97 + 1;
  // Every fifth author has a null nickname, so the reading loop must take its fallback name for
  // those rows.
  user["nickname"] = id % 5 == 0 ? Json() : Json("墨舍作者" + std::to_string(id));
  user["avatar"] = "https://site.example/avatars/" + std::to_string(id) + ".png";
  Json category = Json::object();
  category["id"] = std::to_string(id % 13);
  category["name"] = "分类" + std::to_string(id % 13);
  Json row = Json::object();
  row["id"] = id;
  row["title"] = "作品标题：一段不太短的标题文本 " + std::to_string(id);
  row["thumb"] = "https://site.example/thumbs/" + std::to_string(id) + ".avif";
  row["user"] = user;
  row["user_id"] = std::to_string(id % 97 + 1);
  row["categories"] = Json::array({category});
  // The same count comes as text or as a number: id 6 gives the string "42", id 7 the number 49.
  // The reader has to accept both.
  row["view_count"] = id % 3 == 0 ? Json(std::to_string(id * 7)) : Json(id * 7);
  row["created_at"] = "2026-12-01 08:00:00";
  row["is_sticky"] = id % 50 == 0 ? Json(1) : Json(false);
  row["status"] = "publish";
  row["excerpt"] = std::string(600, 'x');
  return row;
}

// Grows one list and serialises the whole page after each 256 rows, returning the last text that
// fits in `limit` bytes. If even the first 256 rows are too large, the result is empty.
QByteArray answerOf(qint64 limit) {
  Json data = Json::array();
  QByteArray text;
  for (int id = 1;; ++id) {
    data.push_back(post(id));
    // Checking by batches keeps the repeated dumps few. The excerpts alone add 153,600 bytes a
    // batch, so the answer may stop that far or more below the limit.
    if (id % 256 == 0) {
      Json page = Json::object();
      page["code"] = 0;
      Json inner = Json::object();
      inner["data"] = data;
      Json pagination = Json::object();
      pagination["current_page"] = 1;
      pagination["total_pages"] = 40;
      pagination["total"] = id * 40;
      Json meta = Json::object();
      meta["pagination"] = pagination;
      inner["meta"] = meta;
      page["data"] = inner;
      const QByteArray next = QByteArray::fromStdString(page.dump());
      // The oversized page is dropped before it reaches `text`, which still holds the previous
      // batch's page.
      if (next.size() > limit) break;
      text = next;
    }
  }
  return text;
}

void BM_SiteListAnswer(benchmark::State& state) {
  // Built once, before the timed loop, so making the answer is not measured.
  static const QByteArray answer = answerOf(8 * 1024 * 1024);
  qint64 checksum = 0;
  for (auto _ : state) {
    // Parsing is inside the loop, so the time covers decoding the bytes as well as reading the
    // fields.
    const Json decoded = api::object(Json::parse(answer.constBegin(), answer.constEnd()));
    const Json list = api::object(decoded["data"]);
    const Json rows = api::rows(list["data"]);
    for (const Json& row : rows) {
      // Everything read goes into the checksum, which is handed to DoNotOptimize below so that the
      // compiler cannot drop the reads.
      checksum += api::number(row["id"]) + api::number(row["view_count"]) + api::number(row["user_id"]);
      checksum += api::text(row["title"]).size() +
                  api::text(api::object(row["user"])["nickname"], QStringLiteral("墨舍用户")).size();
      const Json categories = api::rows(row["categories"]);
      if (!categories.empty()) checksum += api::text(categories[0]["name"]).size();
    }
    checksum += api::number(api::object(api::object(list["meta"])["pagination"])["total_pages"]);
    benchmark::DoNotOptimize(checksum);
  }
  state.SetBytesProcessed(state.iterations() * answer.size());
  state.counters["answer_bytes"] = double(answer.size());
}
BENCHMARK(BM_SiteListAnswer)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
