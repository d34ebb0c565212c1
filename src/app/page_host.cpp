#include "app/page_host.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <utility>

PageHost::PageHost(QQuickItem* parent) : QQuickItem(parent) { setFlag(ItemIsFocusScope); }

// The page shown is a child and goes with the host; the retired ones have no parent any more.
PageHost::~PageHost() { deleteRetired(); }

void PageHost::show(const QUrl& source, const QVariantMap& properties) {
  retire();
  QQmlEngine* engine = qmlEngine(this);
  if (source.isEmpty() || !engine) return;
  QQmlComponent component(engine, source);
  auto* context = new QQmlContext(qmlContext(this), this);
  QObject* made = component.isReady() ? component.beginCreate(context) : nullptr;
  auto* item = qobject_cast<QQuickItem*>(made);
  if (!item) {
    qWarning().noquote() << source.toString() << component.errorString();
    if (made) component.completeCreate();
    delete made;
    delete context;
    return;
  }
  QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
  component.setInitialProperties(item, properties);
  // In the window before it completes: the page finds its desk scope through its parents.
  item->setParent(this);
  item->setParentItem(this);
  item->setSize(size());
  component.completeCreate();
  if (component.isError()) qWarning().noquote() << source.toString() << component.errorString();
  page = item;
  pageContext = context;
}

void PageHost::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickItem::geometryChange(newGeometry, oldGeometry);
  if (page) page->setSize(newGeometry.size());
}

void PageHost::retire() {
  if (!page) return;
  QQuickItem* old = std::exchange(page, nullptr);
  // Out of the window and of the object tree now: it draws nothing, takes no input, its bindings
  // have stopped, and no search from the window finds it.
  old->setParentItem(nullptr);
  old->setVisible(false);
  delete pageContext.data();
  old->setParent(nullptr);
  retired.append(old);
  QQuickWindow* shown = window();
  if (!shown || !shown->isExposed()) {
    // No frame will come: deleted on the next turn of the event loop, as a Loader does.
    for (const QPointer<QQuickItem>& item : std::exchange(retired, {}))
      if (item) item->deleteLater();
    return;
  }
  if (!nextFrame)
    nextFrame =
        connect(shown, &QQuickWindow::frameSwapped, this, &PageHost::deleteRetired, Qt::QueuedConnection);
}

void PageHost::deleteRetired() {
  disconnect(std::exchange(nextFrame, {}));
  for (const QPointer<QQuickItem>& item : std::exchange(retired, {})) delete item.data();
}
