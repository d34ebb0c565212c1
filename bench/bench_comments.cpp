// An article with 2,000 comments in 100 threads (each top-level comment with 19 replies), read
// from a loopback TLS site in the client's window: one page of comments loaded on the event loop
// (the pager's next page, from the click to the frame that shows it), and every page scrolled
// through under the article, counting the tiles alive and the resident memory. Peer, in the same
// run: the same pages in a plain Qt Quick ListView (the virtualised list Qt offers) of the same
// tiles on its own, outside the article.
// Counters: `tiles_per_page` the top-level tiles of a page; `tiles_alive_max` the most tiles built
// at once while scrolling; `rss_growth_MiB` resident growth over the whole scroll. The ratios of
// the two pairs are written in bench/README.md.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <memory>

#include "app/app_root.h"
#include "app/desktop_shell_state.h"
#include "core/config/deployment.h"
#include "core/net/host_link.h"
#include "core/state/app_state.h"
#include "core/state/browse_cache.h"
#include "demo_browse.h"
#include "engine/messenger.h"
#include "engine/method_channel.h"
#include "fake_deployment.h"
#include "fake_keychain.h"
#include "fake_server.h"
#include "fake_site_comments.h"
#include "fake_site_reading.h"
#include "no_patch_engine.h"
#include "pages/reading/comments_pane_state.h"

namespace {

constexpr qint64 kPost = 42;
constexpr int kThreads = 100;
constexpr int kRepliesPerThread = 19;
constexpr int kPages = (kThreads + comments::perPage - 1) / comments::perPage;

struct Host {
  engine::MessageBus bus;
  engine::MethodChannel storage{host_link::secureStorage, bus.hostSide()};
  engine::MethodChannel notifications{host_link::notifications, bus.hostSide()};
  engine::MethodChannel platform{host_link::platform, bus.hostSide()};
  QMap<QString, QString> vault;
  Host() {
    host_link::setMessenger(bus.appSide());
    storage.setMethodCallHandler([this](const engine::MethodCall& call, engine::MethodResult result) {
      test::answerFromMap(vault, call, std::move(result));
    });
    notifications.setMethodCallHandler(
        [](const engine::MethodCall&, engine::MethodResult result) { result.success(); });
    platform.setMethodCallHandler([](const engine::MethodCall&, engine::MethodResult result) {
      result.success(QVariantMap{{"host", QString()}, {"port", 0}});
    });
  }
  ~Host() { host_link::setMessenger(nullptr); }
};

template <typename T>
void collect(QObject* at, QList<T*>& out) {
  if (!at) return;
  if (auto* hit = qobject_cast<T*>(at)) out << hit;
  for (QObject* child : at->children()) collect<T>(child, out);
  if (auto* item = qobject_cast<QQuickItem*>(at))
    for (QQuickItem* child : item->childItems())
      if (child->parent() != at) collect<T>(child, out);
}

template <typename T>
T* first(QObject* root, const QString& name = {}) {
  QList<T*> out;
  collect<T>(root, out);
  for (T* hit : out)
    if (name.isEmpty() || hit->objectName() == name) return hit;
  return nullptr;
}

QCoro::Task<> finish(QCoro::Task<> task, bool* done) {
  try {
    co_await std::move(task);
  } catch (...) {
  }
  *done = true;
}

void run(QCoro::Task<> task) {
  bool done = false;
  auto runner = finish(std::move(task), &done);
  while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

qint64 residentKiB() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLongLong();
  return 0;
}

// The site with the post and its comments, and a signed-in state, once for the whole run.
struct Site {
  QTemporaryDir dir;
  Host host;
  FakeServer site;
  FakeServer service;
  BrowseCache cache;
  FakeReadingSite reading{site};
  FakeSiteComments comments{site};
  std::unique_ptr<AppState> state;

  Site() {
    // The shell's own reads (categories, lists) from the demo's catalogue.
    demo::serveBrowse(site, service, dir.filePath("pictures"));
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
    site.on(
        "GET", "/login",
        FakeReply::text("<html></html>", 200, "text/html")
                .header("Set-Cookie", "XSRF-TOKEN=tok; Path=/")
                .header("Set-Cookie", "harbek_session=s1; Path=/; HttpOnly"));
    site.on("POST", "/api/v1/auth/login",
            FakeReply::json(
                Json{{"code", 0}, {"data", {{"id", 1024}, {"name", "hoshino"}, {"nickname", "星野"}}}}));
    FakeDeployment fake;
    fake.setSite(site);
    fake.setService(service);
    deployment::setCurrent(deployment::load(fake.write(dir.filePath("deployment.json"))));
    cache.setDirectory(dir.filePath("browse-cache"));
    AppState::Options options;
    options.supportDirectory = dir.filePath("support");
    options.cache = &cache;
    options.patchEngine = [] { return std::make_unique<NoPatchEngine>(); };
    state = std::make_unique<AppState>(std::move(options));
    run(state->initialize());
    run(state->login("hoshino", "secret", false));
    if (state->uid() < 1) qFatal("bench: not signed in");
    AppRoot::setState(state.get());
  }
};

Site& site() {
  static Site one;
  return one;
}

// One window: the client's shell with the article open, or the peer's bare list.
struct Window {
  QQmlEngine engine;
  std::unique_ptr<QQuickWindow> window;
  std::unique_ptr<QObject> root;
  CommentsPaneState* comments = nullptr;
  QQuickItem* scroller = nullptr;  // what scrolls the tiles
  QQuickItem* column = nullptr;    // our lazy column (none in the peer)

  explicit Window(bool article) {
    Site& shared = site();  // signed in before the root looks for a user
    window = std::make_unique<QQuickWindow>();
    window->resize(1280, 820);
    if (article) {
      QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Lyrano/App/LyranoApp.qml")));
      root.reset(component.create());
      if (!root) qFatal("article: %s", qPrintable(component.errorString()));
    } else {
      engine.rootContext()->setContextProperty(QStringLiteral("benchState"), shared.state.get());
      QQmlComponent component(&engine);
      component.setData(R"(
import QtQuick
import Lyrano.App
ListView {
    id: view
    objectName: "peer.list"
    spacing: 8
    CommentsPaneState {
        id: comments
        appState: benchState
        Component.onCompleted: {
            postId = 42
            start()
        }
    }
    model: comments.model
    delegate: CommentTile {
        x: 24
        width: view.width - 48
        comments: comments
    }
}
)",
                        // Beside the module's own files, so that its views are found as they find each other.
                        QUrl(QStringLiteral("qrc:/Lyrano/App/BenchPeer.qml")));
      root.reset(component.create());
      if (!root) qFatal("peer: %s", qPrintable(component.errorString()));
    }
    if (auto* item = qobject_cast<QQuickItem*>(root.get())) {
      item->setParentItem(window->contentItem());
      item->setSize(QSizeF(1280, 820));
    }
    window->show();
    if (article) {
      DesktopShellState* shell = nullptr;
      while (!(shell = first<DesktopShellState>(root.get())))
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
      shell->open(DeskRoute(QStringLiteral("article"), QStringLiteral("作品详情"), {}, {}, kPost));
    }
    frameWhere([&] {
      comments = first<CommentsPaneState>(root.get());
      return comments && comments->pane()->hasData() && !comments->pane()->loading() &&
             comments->model()->count() > 0;
    });
    scroller = article ? first<QQuickItem>(root.get(), QStringLiteral("article.body"))
                       : qobject_cast<QQuickItem*>(root.get());
    column = article ? first<QQuickItem>(root.get(), QStringLiteral("comments.list")) : nullptr;
  }

  // Runs until a frame is drawn in which `done` holds.
  void frameWhere(const std::function<bool()>& done) {
    bool drawn = false;
    auto connection = QObject::connect(window.get(), &QQuickWindow::frameSwapped, [&] { drawn = true; });
    for (;;) {
      drawn = false;
      window->update();
      while (!drawn)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
      if (done()) break;
    }
    QObject::disconnect(connection);
  }

  int tilesAlive() const {
    if (column) return column->property("builtCount").toInt();
    int alive = 0;
    for (QQuickItem* child : scroller->property("contentItem").value<QQuickItem*>()->childItems())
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

  // Scrolls from the top of the comments to the end in steps of a screen; the most tiles alive.
  int scrollThrough() {
    const double start =
        column ? column->mapToItem(scroller->property("contentItem").value<QQuickItem*>(), QPointF()).y() : 0;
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
    const qint64 before = residentKiB();
    Window window(article);
    int most = 0;
    for (int page = 1; page <= kPages; ++page) {
      if (page > 1) window.openPage(page);
      most = std::max(most, window.scrollThrough());
    }
    state.counters["tiles_alive_max"] = most;
    state.counters["rss_growth_MiB"] = double(residentKiB() - before) / 1024.0;
    state.counters["rss_MiB"] = double(residentKiB()) / 1024.0;
  }
}

void BM_CommentPageInArticle(benchmark::State& state) { pageLoad(state, true); }
void BM_CommentPageListView(benchmark::State& state) { pageLoad(state, false); }
void BM_CommentsScrolledInArticle(benchmark::State& state) { scrollAll(state, true); }
void BM_CommentsScrolledListView(benchmark::State& state) { scrollAll(state, false); }

}  // namespace

BENCHMARK(BM_CommentPageListView)->Unit(benchmark::kMillisecond)->Iterations(26);
BENCHMARK(BM_CommentPageInArticle)->Unit(benchmark::kMillisecond)->Iterations(26);
BENCHMARK(BM_CommentsScrolledListView)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CommentsScrolledInArticle)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  AppRoot::setState(nullptr);
  return 0;
}
