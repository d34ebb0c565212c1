// The quick feed: one batch (`load`, as the page's load-more runs it on the event loop) against a
// site that answers at once, beside its peer, decoding the one list page the batch reads; and the
// grid of the page scrolled through 2,000 posts, counting the live cards and the resident memory.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>

#include "core/feeds/quick_feed_store.h"
#include "base/json.h"
#include "pages/feeds/feed_posts_model.h"

namespace {

Json postOf(qint64 id) {
  Json row = Json::object();
  row["id"] = id;
  row["title"] = "作品标题：一段不太短的标题文本 " + std::to_string(id);
  row["thumb"] = "https://site.example/thumbs/" + std::to_string(id) + ".avif";
  row["user"] = Json{{"id", id % 97 + 1}, {"nickname", "墨舍作者"}, {"avatar", ""}};
  row["user_id"] = id % 97 + 1;
  row["categories"] = Json::array({Json{{"id", id % 13 + 1}, {"name", "分类"}}});
  row["view_count"] = id * 7;
  row["created_at"] = "2026-12-01 08:00:00";
  row["status"] = "publish";
  return row;
}

// A site of 100,000 list pages, each of 24 new posts.
std::string pageText(qint64 page) {
  Json rows = Json::array();
  for (qint64 i = 0; i < 24; ++i) rows.push_back(postOf(page * 24 + i));
  return Json{{"data", rows}, {"meta", {{"pagination", {{"total_pages", 100000}}}}}}.dump();
}

std::unique_ptr<QuickFeedStore> storeOverText() {
  QuickFeedSources sources;
  sources.uid = [] { return qint64(5); };
  sources.categories = [] { return Json::array(); };
  sources.history = [] { return Json::array(); };
  sources.rememberCategories = [](qint64, Json) -> QCoro::Task<> { co_return; };
  sources.read = [](QString, Json params) -> QCoro::Task<Json> {
    // The decoded answer, as the site client hands it over.
    Json answer = Json::parse(pageText(params.value("page", Json(1)).get<qint64>()));
    co_return answer;
  };
  return std::make_unique<QuickFeedStore>(std::move(sources));
}

void QuickFeedBatch(benchmark::State& state) {
  auto store = storeOverText();
  for (auto _ : state) {
    auto batch = store->load();
    benchmark::DoNotOptimize(store->posts().size());
  }
  state.counters["posts"] = double(store->posts().size());
}
BENCHMARK(QuickFeedBatch)->Unit(benchmark::kMicrosecond);

// The peer: decoding the one list page that a batch reads.
void DecodeOneListPage(benchmark::State& state) {
  const std::string text = pageText(7);
  for (auto _ : state) benchmark::DoNotOptimize(Json::parse(text));
}
BENCHMARK(DecodeOneListPage)->Unit(benchmark::kMicrosecond);

qint64 residentKiB() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLongLong();
  }
  return 0;
}

// The feed's grid over 2,000 posts scrolled from top to bottom: the cards alive at the top and at
// the end, and the resident memory after the first screen and after the whole scroll.
void QuickFeedGridScroll(benchmark::State& state) {
  FeedPostsModel model(QStringLiteral("quick."));
  Json posts = Json::array();
  for (qint64 id = 1; id <= 2000; ++id) posts.push_back(postOf(id));
  model.apply(posts);
  QQuickView view;
  view.setInitialProperties({{"feedModel", QVariant::fromValue(static_cast<QObject*>(&model))}});
  view.setSource(QUrl(QStringLiteral("qrc:/Lyrano/App/QuickFeedGrid.qml")));
  view.resize(1280, 820);
  view.show();
  QQuickItem* grid = view.rootObject()
                         ? view.rootObject()->findChild<QQuickItem*>(QStringLiteral("quickFeed.grid"))
                         : nullptr;
  if (!grid) {
    state.SkipWithError("the grid did not load");
    return;
  }
  auto live = [grid] { return double(grid->property("liveCards").toInt()); };
  QCoreApplication::processEvents();
  const double topCards = live();
  const qint64 topKiB = residentKiB();
  for (auto _ : state) {
    const double height = grid->property("contentHeight").toDouble();
    for (double y = 0; y < height; y += 700) {
      grid->setProperty("contentY", y);
      QCoreApplication::processEvents();
    }
  }
  state.counters["cards_at_top"] = topCards;
  state.counters["cards_at_end"] = live();
  state.counters["rss_top_MiB"] = double(topKiB) / 1024;
  state.counters["rss_end_MiB"] = double(residentKiB()) / 1024;
}
BENCHMARK(QuickFeedGridScroll)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_QUICK_BACKEND", "software");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
