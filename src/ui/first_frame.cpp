/*
 * Reports one drawn frame by pairing two window signals: a synchronisation sets the flag, and the
 * next swap that finds it set calls markDrawn. Completion and a change of window both lead to
 * watch, which drops the former connections first.
 */
#include "ui/first_frame.h"

#include <QQuickWindow>
#include <QTimer>
#include <utility>

FirstFrame::FirstFrame(QQuickItem* parent) : QQuickItem(parent) {}

void FirstFrame::componentComplete() {
  QQuickItem::componentComplete();
  watch(window());
}

void FirstFrame::itemChange(ItemChange change, const ItemChangeData& data) {
  QQuickItem::itemChange(change, data);
  // Changes before completion are skipped, because componentComplete watches whichever window is
  // current then.
  if (change == ItemSceneChange && isComponentComplete()) watch(data.window);
}

void FirstFrame::watch(QQuickWindow* window) {
  disconnect(std::exchange(onSync, {}));
  disconnect(std::exchange(onSwap, {}));
  if (wasDrawn || !window) return;
  if (!window->isExposed()) {
    QTimer::singleShot(0, this, &FirstFrame::markDrawn);
    return;
  }
  synced->store(false);
  // Runs directly on the emitting thread, so it captures the shared flag and not the item.
  onSync = connect(
      window, &QQuickWindow::afterSynchronizing, this, [flag = synced] { flag->store(true); },
      Qt::DirectConnection);
  onSwap = connect(
      window, &QQuickWindow::frameSwapped, this,
      [this] {
        if (synced->load()) markDrawn();
      },
      Qt::QueuedConnection);
  // Requests a frame, as an idle window might not swap again.
  window->update();
}

void FirstFrame::markDrawn() {
  if (wasDrawn) return;
  disconnect(std::exchange(onSync, {}));
  disconnect(std::exchange(onSwap, {}));
  wasDrawn = true;
  Q_EMIT drawnChanged();
}
