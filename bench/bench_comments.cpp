// An article with 2,000 comments in 100 threads (each top-level comment with 19 replies), read
// from a loopback TLS site in the client's window: one page of comments loaded on the event loop
// (the pager's next page, from the call to the frame that shows it), and every page scrolled
// through under the article, counting the tiles alive and the resident memory. Peer, in the same
// run: the same pages in a plain Qt Quick ListView (the virtualised list Qt offers) of the same
// tiles on their own, outside the article.
// Counters: `tiles_per_page` the top-level tiles of a page; `tiles_alive_max` the most tiles built
// at once while scrolling; `rss_growth_MiB` resident growth from the first page shown to the end
// of the last; `rss_MiB` the resident size then.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QQmlContext>

#include "app_window.h"
#include "demo_browse.h"
#include "fake_site_comments.h"
#include "fake_site_reading.h"
#include "pages/reading/comments_pane_state.h"
#include "window_main.h"

namespace {

using bench::first;
using bench::residentKiB;

constexpr qint64 kPost = 42;
constexpr int kThreads = 100;
constexpr int kRepliesPerThread = 19;
constexpr int kPages = (kThreads + comments::perPage - 1) / comments::perPage;

// The site with the post and its comments, and a signed-in state, once for the whole run.
struct Site : bench::SignedIn {
  FakeReadingSite reading{site};
  FakeSiteComments comments{site};

  Site() {
    // The shell's own reads (categories, lists) from the demo's catalogue.
    demo::serveBrowse(site, service, dir.filePath("pictures"));
    fill();
    signIn();
  }

  void fill() {
    reading.user = [] { return qint64(1024); };
    reading.post = [](qint64 id) -> std::optional<Json> {
      return Json{{"id", id},
                  {"title", "两千条评论的作品"},
                  {"content", "<p>正文很短，评论很多。</p>"},
                  {"user", {{"id", 8}, {"nickname", "青柳"}, {"avatar", ""}}},
                  {"user_id", 8},
                  {"created_at", "2026-12-01 08:00:00"},
                  {"view_count", 99},
                  {"is_locked", false}};
    };
    const Json mio{{"id", 31}, {"nickname", "澪"}, {"avatar", ""}};
    const Json kai{{"id", 32}, {"nickname", "凯"}, {"avatar", ""}};
    for (int t = 0; t < kThreads; ++t) {
      const Json top =
          comments.add(kPost, 0, t % 2 ? mio : kai,
                       QStringLiteral("第 %1 楼：这一段写得真好，反复看了好几遍 [aru:%2]\n期待后续。")
                           .arg(t + 1)
                           .arg(t % 100 + 1),
                       t == 0, t % 17);
      for (int r = 0; r < kRepliesPerThread; ++r)
        comments.add(kPost, top["id"].get<qint64>(), r % 2 ? kai : mio,
                     QStringLiteral("回复 %1：同感 [paopao:%2]").arg(r + 1).arg(r % 33 + 1), false, r % 5);
    }
  }
};

Site& site() {
  static Site one;
  return one;
}

// The peer: the comments controller of the same post and a bare ListView of its tiles.
const char* peerQml = R"(
import QtQuick
import Lyrano.App
ListView {
    id: view
    objectName: "peer.list"
    spacing: 8
    CommentsPaneState {
        id: commentsState
        appState: benchState
        Component.onCompleted: {
            postId = 42
            start()
        }
    }
    model: commentsState.model
    delegate: CommentTile {
        x: 24
        width: view.width - 48
        comments: commentsState
    }
}
)";

// One window: the client's shell with the article open, or the peer's bare list.
struct Window {
  std::unique_ptr<bench::AppWindow> app;  // the article
  QQmlEngine engine;                      // the peer's
  std::unique_ptr<QQuickWindow> peerWindow;
  std::unique_ptr<QObject> peerRoot;
  QQuickWindow* window = nullptr;
  CommentsPaneState* comments = nullptr;
  QQuickItem* scroller = nullptr;  // what scrolls the tiles
  QQuickItem* column = nullptr;    // our lazy column (none in the peer)

  explicit Window(bool article) {
    Site& shared = site();  // signed in before the root looks for a user
    QObject* root = nullptr;
    if (article) {
      app = std::make_unique<bench::AppWindow>();
      window = app->window.get();
      root = app->root.get();
      app->shell->open(DeskRoute(QStringLiteral("article"), QStringLiteral("作品详情"), {}, {}, kPost));
    } else {
      engine.rootContext()->setContextProperty(QStringLiteral("benchState"), shared.state.get());
      QQmlComponent component(&engine);
      // Beside the module's own files, so that its views are found as they find each other.
      component.setData(peerQml, QUrl(QStringLiteral("qrc:/Lyrano/App/BenchPeer.qml")));
      peerRoot.reset(component.create());
      if (!peerRoot) qFatal("peer: %s", qPrintable(component.errorString()));
      peerWindow = std::make_unique<QQuickWindow>();
      peerWindow->resize(1280, 820);
      auto* item = qobject_cast<QQuickItem*>(peerRoot.get());
      item->setParentItem(peerWindow->contentItem());
      item->setSize(QSizeF(1280, 820));
      peerWindow->show();
      window = peerWindow.get();
      root = peerRoot.get();
    }
    frameWhere([&] {
      comments = first<CommentsPaneState>(root);
      return comments && comments->pane()->hasData() && !comments->pane()->loading() &&
             comments->model()->count() > 0;
    });
    scroller =
        article ? first<QQuickItem>(root, QStringLiteral("article.body")) : qobject_cast<QQuickItem*>(root);
    column = article ? first<QQuickItem>(root, QStringLiteral("comments.list")) : nullptr;
    if (!scroller || (article && !column)) qFatal("bench: the comments are not in the article");
  }

  void frameWhere(const std::function<bool()>& done) { bench::frameWhere(window, done); }

  QQuickItem* content() const { return scroller->property("contentItem").value<QQuickItem*>(); }

  int tilesAlive() const {
    if (column) return column->property("builtCount").toInt();
    int alive = 0;
    for (QQuickItem* child : content()->childItems())
      alive += child->isVisible() && child->property("tile").isValid() ? 1 : 0;
    return alive;
  }

  // Page `page` shown: the answer in, the rows rebuilt and a frame drawn.
  void openPage(int page) {
    const int before = comments->pane()->request();
    comments->openPage(page);
    frameWhere([&] {
      return comments->pane()->request() != before && !comments->pane()->loading() &&
             comments->page() == page;
    });
  }

  // Scrolls from the top of the comments to the end in steps of most of a screen; the most tiles
  // alive on the way.
  int scrollThrough() {
    const double start = column ? column->mapToItem(content(), QPointF()).y() : 0;
    int most = 0;
    for (double y = std::max(0.0, start - 100);; y += window->height() * 0.8) {
      const double end = scroller->property("contentHeight").toDouble() - scroller->height();
      scroller->setProperty("contentY", std::min(y, end));
      frameWhere([] { return true; });
      most = std::max(most, tilesAlive());
      if (y >= end) break;
    }
    return most;
  }
};

void pageLoad(benchmark::State& state, bool article) {
  Window window(article);
  int page = 1;
  for (auto _ : state) {
    page = page % kPages + 1;
    window.openPage(page);
  }
  state.counters["tiles_per_page"] = window.comments->model()->count();
}

void scrollAll(benchmark::State& state, bool article) {
  for (auto _ : state) {
    Window window(article);
    const qint64 shown = residentKiB();
    int most = 0;
    for (int page = 1; page <= kPages; ++page) {
      if (page > 1) window.openPage(page);
      most = std::max(most, window.scrollThrough());
    }
    state.counters["tiles_alive_max"] = most;
    state.counters["rss_growth_MiB"] = double(residentKiB() - shown) / 1024.0;
    state.counters["rss_MiB"] = double(residentKiB()) / 1024.0;
  }
}

void BM_CommentPageInArticle(benchmark::State& state) { pageLoad(state, true); }
void BM_CommentPageListView(benchmark::State& state) { pageLoad(state, false); }
void BM_CommentsScrolledInArticle(benchmark::State& state) { scrollAll(state, true); }
void BM_CommentsScrolledListView(benchmark::State& state) { scrollAll(state, false); }

}  // namespace

// Two rounds of the thirteen pages each.
BENCHMARK(BM_CommentPageListView)->Unit(benchmark::kMillisecond)->Iterations(2 * kPages);
BENCHMARK(BM_CommentPageInArticle)->Unit(benchmark::kMillisecond)->Iterations(2 * kPages);
BENCHMARK(BM_CommentsScrolledListView)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CommentsScrolledInArticle)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) { return bench::windowedMain(argc, argv); }
