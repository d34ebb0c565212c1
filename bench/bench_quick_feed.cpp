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
#include <malloc.h>
#include <memory>

#include "core/feeds/quick_feed_store.h"
#include "base/json.h"
#include "ui/post_records.h"
#include "ui/record_list_model.h"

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

// The cards alive under `item` (the grid names each "quick." and its post's id).
int liveCards(QQuickItem* item) {
  int cards = item->objectName().startsWith(QLatin1String("quick.")) ? 1 : 0;
  for (QQuickItem* child : item->childItems()) cards += liveCards(child);
  return cards;
}

// The feed's grid (the page's own, over the page's model) with 2,000 posts scrolled from top to
// bottom and once more: the cards alive at the top and at the end, and the resident memory after
// the first screen, after the first pass (malloc's free pages given back), after the second pass,
// and once the engine has collected what the passes released.
void QuickFeedGridScroll(benchmark::State& state) {
  RecordListModel model(post_records::postRoles());
  Json posts = Json::array();
  for (qint64 id = 1; id <= 2000; ++id) posts.push_back(postOf(id));
  model.update(posts);
  QQuickView view;
  view.engine()->addImportPath(QStringLiteral("qrc:/"));
  view.resize(1280, 820);
  QQmlComponent component(view.engine());
  component.setData("import QtQuick\nimport Lyrano.App\nPostGrid { keyPrefix: \"quick.\" }\n",
                    QUrl(QStringLiteral("qrc:/bench/QuickFeedGrid.qml")));
  std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem*>(component.create()));
  if (!root) {
    state.SkipWithError(component.errorString().toUtf8().constData());
    return;
  }
  root->setParentItem(view.contentItem());
  root->setSize(QSizeF(1280, 820));
  root->setProperty("model", QVariant::fromValue(static_cast<QObject*>(&model)));
  view.show();
  auto* grid = root->property("view").value<QQuickItem*>();
  if (!grid) {
    state.SkipWithError("the grid did not load");
    return;
  }
  QCoreApplication::processEvents();
  const double topCards = liveCards(grid);
  const qint64 topKiB = residentKiB();
  const auto scrollThrough = [grid] {
    const double height = grid->property("contentHeight").toDouble();
    for (double y = 0; y < height; y += 700) {
      grid->setProperty("contentY", y);
      QCoreApplication::processEvents();
      // The cards the grid released: the application's running loop deletes them at its next
      // turn, while processEvents outside any loop never does.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  };
  for (auto _ : state) scrollThrough();
  // A second pass over the same cards: with nothing kept per card it adds nothing.
  malloc_trim(0);
  state.counters["rss_once_MiB"] = double(residentKiB()) / 1024;
  grid->setProperty("contentY", 0);
  scrollThrough();
  state.counters["cards_at_top"] = topCards;
  state.counters["cards_at_end"] = liveCards(grid);
  state.counters["rss_top_MiB"] = double(topKiB) / 1024;
  state.counters["rss_end_MiB"] = double(residentKiB()) / 1024;
  // What stays once the engine has collected the released cards and malloc has given back its
  // free pages: the part of the growth that is garbage not yet collected, not cards kept.
  view.engine()->collectGarbage();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  malloc_trim(0);
  state.counters["rss_collected_MiB"] = double(residentKiB()) / 1024;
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
