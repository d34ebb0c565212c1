#include "main_host_window.h"

#include <QGuiApplication>
#include <QQuickView>
#include <QScreen>

#include "engine/engine_view.h"
#include "native_bridge.h"
#include "plugins.h"

MainHostWindow::MainHostWindow(QStringList entryArguments) : arguments(std::move(entryArguments)) {}

MainHostWindow::~MainHostWindow() {
  // The bridge's channels live on the engine's messenger: release them first.
  nativeBridge.reset();
  engineView.reset();
}

bool MainHostWindow::awake(QString* error) {
  engine::EngineProject project;
  project.entryArguments = arguments;
  engineView = std::make_unique<engine::EngineViewController>(project);

  QQuickView* view = engineView->view();
  view->setTitle(QStringLiteral("墨舍 · 岚帆"));
  view->setMinimumSize(QSize(720, 600));
  view->resize(QSize(1280, 820));
  if (QScreen* screen = view->screen()) {
    const QRect area = screen->availableGeometry();
    view->setPosition(area.center() - QPoint(view->width() / 2, view->height() / 2));
  }

  registerGeneratedPlugins(engineView->registry());
  nativeBridge = std::make_unique<LyranoNativeBridge>(engineView->messenger());

  if (!engineView->run(error)) return false;
  view->show();
  return true;
}
