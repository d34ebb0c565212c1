#include "main_host_window.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QPromise>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickView>
#include <QScreen>
#include <QThreadPool>
#include <QTimer>
#include <memory>

#include "desktop_identity.h"
#include "engine/engine_view.h"
#include "native_bridge.h"
#include "plugins.h"
#include "window_placement.h"

namespace {
// The application's icon, given once it is decoded and due.
struct IconHandOff {
  QList<QImage> images;
  bool decoded = false;
  bool due = false;
  void giveWhenDue() {
    if (!decoded || !due) return;
    decoded = false;
    // Every window without an icon of its own shows the application's.
    QGuiApplication::setWindowIcon(desktop_identity::iconOf(images));
    images.clear();
  }
};

void apply(QWindow* view, const window_placement::Placement& placement) {
  view->setMinimumSize(placement.minimum);
  view->resize(placement.content);
  view->setFramePosition(placement.frameTopLeft);
}
}  // namespace

MainHostWindow::MainHostWindow(QStringList entryArguments) : arguments(std::move(entryArguments)) {}

MainHostWindow::~MainHostWindow() {
  // What was compiled in the view's engine goes before the engine.
  delete quickTypes;
  // The bridge's channels live on the engine's messenger: release them first.
  nativeBridge.reset();
  engineView.reset();
}

void MainHostWindow::awake(std::function<void(const QString& failure)> failed) {
  engine::EngineProject project;
  project.entryArguments = arguments;
  engineView = std::make_unique<engine::EngineViewController>(project);

  QQuickView* view = engineView->view();
  // The first import of Qt Quick registers its types on the QML engine's loader thread: a file
  // that imports it compiles there now, while the engine loads App, not with App's first view.
  quickTypes = new QQmlComponent(view->engine(), QUrl(QStringLiteral("qrc:/lyrano/qml/QtQuickTypes.qml")),
                                 QQmlComponent::Asynchronous);
  QObject::connect(quickTypes, &QQmlComponent::statusChanged, quickTypes, [types = quickTypes] {
    if (types && !types->isLoading()) types->deleteLater();
  });
  view->setTitle(QStringLiteral("墨舍 · 岚帆"));
  // The icon's sizes are decoded on a worker while the window opens. The window takes them once it
  // has drawn App's first view: converting them and sending their 1.4 MB to the X server holds the
  // GUI thread for ~10 ms, which would otherwise come before that view.
  auto icon = std::make_shared<IconHandOff>();
  auto decoding = std::make_shared<QPromise<QList<QImage>>>();
  auto* decoded = new QFutureWatcher<QList<QImage>>(view);
  QObject::connect(decoded, &QFutureWatcherBase::finished, view, [icon, decoded] {
    icon->images = decoded->result();
    icon->decoded = true;
    icon->giveWhenDue();
    decoded->deleteLater();
  });
  auto drawn = std::make_shared<QMetaObject::Connection>();
  *drawn = QObject::connect(view, &QQuickWindow::frameSwapped, view, [view, icon, drawn] {
    if (!view->rootObject()) return;
    QObject::disconnect(*drawn);
    // A turn later: what that frame's other handlers queued goes first.
    QTimer::singleShot(0, view, [icon] {
      icon->due = true;
      icon->giveWhenDue();
    });
  });
  decoding->start();
  decoded->setFuture(decoding->future());
  QThreadPool::globalInstance()->start([decoding] {
    decoding->addResult(desktop_identity::applicationIconImages());
    decoding->finish();
  });
  view->setMinimumSize(window_placement::minimumSize);
  view->resize(window_placement::contentSize);
  if (QScreen* screen = view->screen()) {
    // The frame is not known before the window manager has drawn it: place the content first,
    // then again with the real frame if the window reaches past the screen's available area.
    apply(view, window_placement::place(screen->availableGeometry()));
    auto check = std::make_shared<QMetaObject::Connection>();
    auto frames = std::make_shared<int>(0);
    *check = QObject::connect(view, &QQuickWindow::frameSwapped, view, [view, check, frames] {
      const QMargins frame = view->frameMargins();
      // Without a window manager there is no frame at all.
      if (frame.isNull() && ++*frames < 30) return;
      QObject::disconnect(*check);
      if (frame.isNull() || !view->screen()) return;
      const QRect area = view->screen()->availableGeometry();
      if (!area.contains(view->frameGeometry())) apply(view, window_placement::place(area, frame));
    });
  }

  registerGeneratedPlugins(engineView->registry());
  nativeBridge = std::make_unique<LyranoNativeBridge>(engineView->messenger());

  // The window opens while App loads: its first frame is drawn meanwhile.
  view->show();
  engineView->run([icon, failed = std::move(failed)](const QString& failure) {
    if (failure.isEmpty()) return;
    // No view of App will come: the window (and a test of it) gets the icon as soon as it is decoded.
    icon->due = true;
    icon->giveWhenDue();
    failed(failure);
  });
}
