// The home list from a loopback site to its first complete frame (24 cards, covers decoded), and
// the memory held after twenty page changes of a list; each next to the bare shell (a page area
// without a list) in the same run. The site is the demo's catalogue over TLS on loopback; caches
// are emptied before every round, so each round reads the site and decodes every cover again.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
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
#include "demo_catalogue.h"
#include "engine/messenger.h"
#include "engine/method_channel.h"
#include "fake_deployment.h"
#include "fake_keychain.h"
#include "fake_server.h"
#include "no_patch_engine.h"
#include "pages/browse/post_list_page_state.h"
#include "ui/images/cached_image.h"
#include "ui/images/image_cache.h"

namespace {

// A host whose keychain keeps what it is given and whose other channels answer nothing.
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
    notifications.setMethodCallHandler([](const engine::MethodCall&, engine::MethodResult result) { result.success(); });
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
QList<T*> all(QObject* root) {
  QList<T*> out;
  collect<T>(root, out);
  return out;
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

// The demo site and a signed-in state, once for the whole run.
struct Site {
  QTemporaryDir dir;
  Host host;
  FakeServer site;
  FakeServer service;
  BrowseCache cache;
  std::unique_ptr<AppState> state;

  Site() {
    demo::serveBrowse(site, service, dir.filePath("pictures"));
    // Long lists for paging: every page holds 24 of the catalogue's posts.
    site.on("GET", "/api/v1/post/list", [](const RecordedRequest& request) {
      const int page = std::max(1, request.queryItem("page").toInt());
      Json rows = Json::array();
      const auto& posts = demo::posts();
      for (int i = 0; i < 24; ++i) {
        Json post = posts[((page - 1) * 24 + i) % posts.size()];
        post["id"] = (page - 1) * 24 + i + 1;
        rows.push_back(post);
      }
      return FakeReply::json(Json{{"code", 0}, {"data", rows}, {"meta", {{"pagination", {{"total_pages", 40}}}}}});
    });
    site.on("GET", "/login", FakeReply::text("<html></html>", 200, "text/html")
                                 .header("Set-Cookie", "XSRF-TOKEN=tok; Path=/"));
    site.on("POST", "/api/v1/auth/login",
            FakeReply::json(Json{{"code", 0}, {"data", {{"id", 1024}, {"name", "hoshino"}, {"nickname", "星野"}}}}));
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
    AppRoot::setState(state.get());
  }

  // Nothing of an earlier round answers from a cache.
  void forget() {
    state->refreshBrowsing();
    run(cache.clear());
    run(BrowseCache::shared().clear());
    ImageCache::shared().clear();
  }
};

Site& site() {
  static Site one;
  return one;
}

// The application window with the shell of the signed-in state.
struct Window {
  QQmlEngine engine;
  std::unique_ptr<QQuickWindow> window;
  std::unique_ptr<QObject> root;
  DesktopShellState* shell = nullptr;

  Window() {
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Lyrano/App/LyranoApp.qml")));
    root.reset(component.create());
    window = std::make_unique<QQuickWindow>();
    window->resize(1280, 820);
    if (auto* item = qobject_cast<QQuickItem*>(root.get())) {
      item->setParentItem(window->contentItem());
      item->setSize(QSizeF(1280, 820));
    }
    window->show();
    while (!(shell = all<DesktopShellState>(root.get()).value(0)))
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
  }
  // Runs until a frame is drawn in which `done` holds.
  void frameWhere(const std::function<bool()>& done) {
    bool drawn = false;
    auto connection = QObject::connect(window.get(), &QQuickWindow::frameSwapped, [&] { drawn = true; });
    for (;;) {
      drawn = false;
      window->update();
      while (!drawn) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
      if (done()) break;
    }
    QObject::disconnect(connection);
  }
  bool listComplete(const DeskRoute& route) {
    for (PostListPageState* list : all<PostListPageState>(root.get())) {
      if (list->route().key() != route.key() || list->pane()->loading() || !list->pane()->hasData()) continue;
      int ready = 0;
      for (CachedImage* image : all<CachedImage>(root.get())) {
        if (!image->isVisible()) continue;
        if (image->status() == CachedImage::Loading) return false;
        ready += image->status() == CachedImage::Ready ? 1 : 0;
      }
      return ready > 0;
    }
    return false;
  }
};

const DeskRoute home = DeskRoute::start();
const DeskRoute bare(QStringLiteral("chat"), QStringLiteral("聊天室"));  // a page without a list

void firstFrame(benchmark::State& state, bool withList) {
  Site& demo = site();
  // The covers are made once by the picture tools, before anything is timed.
  {
    Window warm;
    warm.frameWhere([&] { return warm.listComplete(home); });
  }
  for (auto _ : state) {
    state.PauseTiming();
    demo.forget();
    run(demo.state->setDark(false));
    state.ResumeTiming();
    Window window;
    if (withList) {
      window.frameWhere([&] { return window.listComplete(home); });
    } else {
      window.shell->tab(bare);
      window.frameWhere([] { return true; });
    }
  }
}

void paging(benchmark::State& state, bool withList) {
  Site& demo = site();
  for (auto _ : state) {
    demo.forget();
    const qint64 before = residentKiB();
    Window window;
    const DeskRoute list(QStringLiteral("posts"), QStringLiteral("全部作品"));
    // Twenty page changes over the catalogue's first five pages (it has six).
    for (int step = 0; step < 20; ++step) {
      const int page = step % 5 + 1;
      if (withList) {
        window.shell->open(list.at(page));
        window.frameWhere([&] { return window.listComplete(list.at(page)); });
      } else {
        window.shell->tab(bare);
        window.frameWhere([] { return true; });
      }
    }
    state.counters["rss_growth_MiB"] = double(residentKiB() - before) / 1024.0;
    state.counters["rss_MiB"] = double(residentKiB()) / 1024.0;
  }
}

void BM_HomeFirstCompleteFrame(benchmark::State& state) { firstFrame(state, true); }
void BM_BareShellFirstFrame(benchmark::State& state) { firstFrame(state, false); }
void BM_Paging20Pages(benchmark::State& state) { paging(state, true); }
void BM_BareShell20Opens(benchmark::State& state) { paging(state, false); }

}  // namespace

BENCHMARK(BM_BareShellFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_HomeFirstCompleteFrame)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_BareShell20Opens)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Paging20Pages)->Unit(benchmark::kMillisecond)->Iterations(1);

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
