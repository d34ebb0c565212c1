#pragma once
// The keyboard of a desktop reader for every scrolling view of a window: Page Up/Page Down,
// Space/Shift+Space, Home/End (also with Ctrl) and the arrow keys scroll the view they belong to
// when no field has the focus and nothing on the way took the key. The key reaches the focused
// item and its parents first, as always; only what comes back unaccepted to the window's root
// (or to the popup that holds the focus) is turned into scrolling. The view is the scrolling view around the
// focused item, else the largest one on screen in the layer that holds the keyboard (an open dialog, else the
// window).
#include <QtQml/qqmlregistration.h>
#include <QPointer>
#include <QQuickItem>

class QKeyEvent;
class QQuickWindow;

class KeyScroller : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT

 public:
  explicit KeyScroller(QQuickItem* parent = nullptr);
  ~KeyScroller() override;

  // The view that a scrolling key scrolls in `window`, or null.
  static QQuickItem* target(QQuickWindow* window);
  // Scrolls `view` as `key` asks; false when the key is not a scrolling key or the view is where
  // the key would take it.
  static bool scroll(QQuickItem* view, const QKeyEvent& key);

 protected:
  void itemChange(ItemChange change, const ItemChangeData& data) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void watch(QQuickWindow* window);
  QPointer<QQuickItem> root;
};
