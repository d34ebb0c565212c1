#pragma once
// Says when the window has drawn a frame holding this item: a page draws its frame with what the
// user needs first (and progress where the rest will be), then builds the rest. A window that
// draws nothing (hidden, not yet exposed) says so on the next turn of the event loop instead, so
// that nothing waits for a frame that never comes. Put it anywhere in the page; it has no size.
#include <QtQml/qqmlregistration.h>

#include <QQuickItem>
#include <atomic>
#include <memory>

class FirstFrame : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  // False until the window drew a frame with this item in it; then true for good.
  Q_PROPERTY(bool drawn READ isDrawn NOTIFY drawnChanged)

 public:
  explicit FirstFrame(QQuickItem* parent = nullptr);
  bool isDrawn() const { return wasDrawn; }

 Q_SIGNALS:
  void drawnChanged();

 protected:
  void itemChange(ItemChange change, const ItemChangeData& data) override;
  void componentComplete() override;

 private:
  void watch(QQuickWindow* window);
  void markDrawn();

  bool wasDrawn = false;
  // Set where the scene is synchronised (the render thread, in a threaded loop) once a frame
  // holds the item: a frame swapped before that was drawn without it.
  std::shared_ptr<std::atomic_bool> synced = std::make_shared<std::atomic_bool>(false);
  QMetaObject::Connection onSync;
  QMetaObject::Connection onSwap;
};
