#include "app_root.h"

#include <QJSEngine>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSaveFile>
#include <atomic>
#include <memory>
#include <vector>

#include "app/desktop_shell_state.h"
#include "ui/async_pane_state.h"
#include "ui/images/cached_image.h"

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

namespace {

bool inSight(QQuickItem* item, const QRectF& window) {
  return item->mapRectToScene(item->boundingRect()).intersects(window);
}

// What a loading pane (AsyncPane) shows: its own state or its page controller's.
AsyncPaneState* shownPane(QQuickItem* item) {
  static const char* const name = "paneState";
  if (item->metaObject()->indexOfProperty(name) < 0) return nullptr;
  return qvariant_cast<AsyncPaneState*>(item->property(name));
}

}  // namespace

bool AppRoot::settled(QQuickItem* view) {
  if (!view || !view->window()) return false;
  const QRectF window(0, 0, view->window()->width(), view->window()->height());
  std::vector<QQuickItem*> stack{view};
  while (!stack.empty()) {
    QQuickItem* item = stack.back();
    stack.pop_back();
    if (!item->isVisible()) continue;
    // An item out of sight may still hold children in sight (a list's delegates lie outside it).
    if (inSight(item, window)) {
      if (auto* picture = qobject_cast<CachedImage*>(item);
          picture && picture->status() == CachedImage::Loading)
        return false;
      // Waiting for its first answer, a pane shows a skeleton, not its content.
      const AsyncPaneState* pane = shownPane(item);
      if (pane && pane->started() && pane->loading() && !pane->hasData() && !pane->hasError()) return false;
    }
    const auto children = item->childItems();
    stack.insert(stack.end(), children.begin(), children.end());
  }
  return true;
}

QUrl AppRoot::firstPageSource() { return DesktopShellState::sourceOf(DeskRoute(), 0); }

void AppRoot::homeShown(QQuickItem* view, const QString& homeKey) {
  const QString path = qEnvironmentVariable("LYRANO_READY_FILE");
  if (path.isEmpty() || !view) return;
  if (!view->window()) {
    // A root made before its window (a view's source, a test's window) gets it right after.
    auto once = std::make_shared<QMetaObject::Connection>();
    *once =
        QObject::connect(view, &QQuickItem::windowChanged, view, [view, homeKey, once](QQuickWindow* window) {
          if (!window) return;
          QObject::disconnect(*once);
          homeShown(view, homeKey);
        });
    return;
  }
  QQuickWindow* window = view->window();
  // Each frame is looked at on the GUI thread once its items are polished, before its scene is
  // synchronised. Frames of the old view may still be on their way, and with a render thread the
  // swap of the previous frame may come after that look: what the look found counts from the next
  // synchronisation on, which comes from the render thread in order with the swaps.
  struct Watch {
    QPointer<QQuickItem> view;
    std::atomic<bool> looked{false};  // a frame being prepared showed the view settled
    std::atomic<bool> synced{false};  // such a frame's scene has been synchronised
    std::atomic<bool> done{false};
    QMetaObject::Connection look;
    QMetaObject::Connection sync;
    QMetaObject::Connection swap;
  };
  auto watch = std::make_shared<Watch>();
  watch->view = view;
  watch->look = QObject::connect(window, &QQuickWindow::afterAnimating, window, [watch] {
    if (!watch->looked && settled(watch->view)) watch->looked = true;
  });
  watch->sync = QObject::connect(
      window, &QQuickWindow::beforeSynchronizing, window,
      [watch] {
        if (watch->looked) watch->synced = true;
      },
      Qt::DirectConnection);
  watch->swap = QObject::connect(
      window, &QQuickWindow::frameSwapped, window,
      [window, watch, path, homeKey] {
        if (!watch->synced || watch->done.exchange(true)) return;
        QMetaObject::invokeMethod(window, [watch, path, homeKey] {
          QObject::disconnect(watch->look);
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
