#include "app_root.h"

#include <QJSEngine>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSaveFile>
#include <atomic>
#include <memory>

AppRoot* AppRoot::instance() {
  static AppRoot* root = new AppRoot();
  return root;
}

AppRoot* AppRoot::create(QQmlEngine*, QJSEngine*) {
  AppRoot* root = instance();
  // The one instance outlives every engine; QML must not delete it.
  QJSEngine::setObjectOwnership(root, QJSEngine::CppOwnership);
  return root;
}

void AppRoot::setState(AppState* state) {
  AppRoot* root = instance();
  if (root->appState == state) return;
  root->appState = state;
  Q_EMIT root->stateChanged();
}

QString AppRoot::homeKey(AppState* state) {
  if (!state || state->loading()) return QStringLiteral("loading");
  if (!state->user()) return QStringLiteral("login");
  return QStringLiteral("shell:") + QString::number(state->uid());
}

void AppRoot::homeShown(QQuickItem* view, const QString& homeKey) {
  const QString path = qEnvironmentVariable("LYRANO_READY_FILE");
  if (path.isEmpty() || !view || !view->window()) return;
  QQuickWindow* window = view->window();
  // Frames of the old view may still be on their way (the spinner animates): only a frame whose
  // scene was synchronised after this call shows the new view. Both signals come from the render
  // thread, in order, so they are handled there.
  struct Watch {
    std::atomic<bool> synced{false};
    std::atomic<bool> done{false};
    QMetaObject::Connection sync;
    QMetaObject::Connection swap;
  };
  auto watch = std::make_shared<Watch>();
  watch->sync = QObject::connect(
      window, &QQuickWindow::beforeSynchronizing, window, [watch] { watch->synced = true; },
      Qt::DirectConnection);
  watch->swap = QObject::connect(
      window, &QQuickWindow::frameSwapped, window,
      [window, watch, path, homeKey] {
        if (!watch->synced || watch->done.exchange(true)) return;
        QMetaObject::invokeMethod(window, [watch, path, homeKey] {
          QObject::disconnect(watch->sync);
          QObject::disconnect(watch->swap);
          QSaveFile file(path);
          if (!file.open(QIODevice::WriteOnly)) return;
          file.write(homeKey.toUtf8() + '\n');
          file.commit();
        });
      },
      Qt::DirectConnection);
  window->update();
}
