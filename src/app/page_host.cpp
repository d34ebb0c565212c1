#include "app/page_host.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <utility>

PageHost::PageHost(QQuickItem* parent) : QQuickItem(parent) { setFlag(ItemIsFocusScope); }

// Every page goes with the host, its items before their context.
PageHost::~PageHost() {
  delete page.data();
  delete pageContext.data();
  deleteRetired();
}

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
  Retired old{std::exchange(page, nullptr), std::exchange(pageContext, nullptr)};
  // Out of the window and of the object tree now: it draws nothing, takes no input and no search
  // from the window finds it. Its context stays until the items go: a call it queued (a
  // Qt.callLater, a queued signal) may still arrive and must find its scope.
  old.item->setParentItem(nullptr);
  old.item->setVisible(false);
  old.item->setParent(nullptr);
  retired.append(old);
  QQuickWindow* shown = window();
  if (!shown || !shown->isExposed()) {
    // No frame will come: deleted on the next turn of the event loop, as a Loader does, the
    // items before their context.
    for (const Retired& each : std::exchange(retired, {})) {
      if (each.item) each.item->deleteLater();
      if (each.context) each.context->deleteLater();
    }
    return;
  }
  if (!nextFrame)
    nextFrame =
        connect(shown, &QQuickWindow::frameSwapped, this, &PageHost::deleteRetired, Qt::QueuedConnection);
}

void PageHost::deleteRetired() {
  disconnect(std::exchange(nextFrame, {}));
  for (const Retired& each : std::exchange(retired, {})) {
    delete each.item.data();
    delete each.context.data();
  }
}
