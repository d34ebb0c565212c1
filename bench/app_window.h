#pragma once
// What the benches that open the client's own window share: a host whose keychain keeps what it
// is given, a signed-in state over a loopback TLS site, the application window with its shell,
// event-loop turns as the application's loop makes them, and the resident size.
#include <qcoro/qcorotask.h>
#include <QCoreApplication>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "app/app_root.h"
#include "app/desktop_shell_state.h"
#include "core/config/deployment.h"
#include "core/net/host_link.h"
#include "core/state/app_state.h"
#include "core/state/browse_cache.h"
#include "engine/messenger.h"
#include "engine/method_channel.h"
#include "fake_deployment.h"
#include "fake_host.h"
#include "fake_server.h"
#include "no_patch_engine.h"
#include "object_walk.h"

namespace bench {

// The tests' host double: its keychain keeps what it is given, there is no system proxy and
// notifications are answered.
using Host = test::FakeHost;

using object_walk::all;
using object_walk::first;

// The benchmarks turn the event loop with processEvents and never run exec(): an object released
// with deleteLater outside any event handler (the old page when a bench opens a route, a view
// replaced while the window is made) would then never go, while the application's loop deletes
// it at its next turn. Each turn here does what that loop does.
inline void turn(int maxMs = 5) {
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, maxMs);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

namespace detail {
inline QCoro::Task<> finish(QCoro::Task<> task, bool* done) {
  try {
    co_await std::move(task);
  } catch (...) {
  }
  *done = true;
}
}  // namespace detail

// Turns the loop until the task is over (its failure, if any, is dropped).
inline void run(QCoro::Task<> task) {
  bool done = false;
  auto runner = detail::finish(std::move(task), &done);
  while (!done) turn();
}

inline qint64 residentKiB() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLongLong();
  return 0;
}

// Turns the loop until `window` has drawn a frame in which `done` holds.
inline void frameWhere(QQuickWindow* window, const std::function<bool()>& done) {
  bool drawn = false;
  auto connection = QObject::connect(window, &QQuickWindow::frameSwapped, [&] { drawn = true; });
  for (;;) {
    drawn = false;
    window->update();
    while (!drawn) turn();
    if (done()) break;
  }
  QObject::disconnect(connection);
}

// A loopback site and service, and a state signed in to them as "hoshino" (uid 1024), made
// current for the application root. A bench installs its routes, then calls signIn().
struct SignedIn {
  QTemporaryDir dir;
  Host host;
  FakeServer site;
  FakeServer service;
  BrowseCache cache;
  // The state reads through the process's one browse cache instead, as the application's does:
  // the pages' panes and the site reads they make then fill one memory layer.
  bool sharedCache = false;
  std::unique_ptr<AppState> state;

  void signIn() {
    site.on("GET", "/login",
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
    BrowseCache* reads = sharedCache ? &BrowseCache::shared() : &cache;
    reads->setDirectory(dir.filePath("browse-cache"));
    AppState::Options options;
    options.supportDirectory = dir.filePath("support");
    options.cache = reads;
    options.patchEngine = [] { return std::make_unique<NoPatchEngine>(); };
    state = std::make_unique<AppState>(std::move(options));
    run(state->initialize());
    run(state->login("hoshino", "secret", false));
    if (state->uid() != 1024) qFatal("bench: the sign-in failed");
    AppRoot::setState(state.get());
  }
  ~SignedIn() { AppRoot::setState(nullptr); }
};

// The application window (1280×820) with the shell of the signed-in state.
struct AppWindow {
  QQmlEngine engine;
  std::unique_ptr<QQuickWindow> window;
  std::unique_ptr<QObject> root;
  DesktopShellState* shell = nullptr;

  AppWindow() {
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Lyrano/App/LyranoApp.qml")));
    root.reset(component.create());
    if (!root) qFatal("bench: %s", qPrintable(component.errorString()));
    window = std::make_unique<QQuickWindow>();
    window->resize(1280, 820);
    if (auto* item = qobject_cast<QQuickItem*>(root.get())) {
      item->setParentItem(window->contentItem());
      item->setSize(QSizeF(1280, 820));
    }
    window->show();
    while (!(shell = first<DesktopShellState>(root.get()))) turn(10);
  }
  void frameWhere(const std::function<bool()>& done) { bench::frameWhere(window.get(), done); }
};

}  // namespace bench
