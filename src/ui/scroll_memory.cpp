#include "ui/scroll_memory.h"

#include <QAbstractItemModel>
#include <QQmlPropertyMap>
#include <cmath>

namespace {

// Closer than this is the same place: positions are fractional while a view lays itself out.
constexpr qreal nearly = 0.5;

QQmlPropertyMap* propertyMap(const QJSValue& storage) {
  return storage.isQObject() ? qobject_cast<QQmlPropertyMap*>(storage.toQObject()) : nullptr;
}

bool hasStorage(const QJSValue& storage) { return storage.isObject(); }

}  // namespace

ScrollMemory::ScrollMemory(QObject* parent) : QObject(parent), bucket(QJSValue::NullValue) {}

void ScrollMemory::setView(QQuickItem* value) {
  if (flickable == value) return;
  flickable = value;
  if (complete) connectView();
  Q_EMIT changed();
}

void ScrollMemory::setStorage(const QJSValue& value) {
  if (bucket.strictlyEquals(value)) return;
  bucket = value;
  takeStored();
  Q_EMIT changed();
}

void ScrollMemory::setStorageKey(const QString& value) {
  if (key == value) return;
  key = value;
  takeStored();
  Q_EMIT changed();
}

void ScrollMemory::componentComplete() {
  complete = true;
  connectView();
  if (startQueued) return;
  startQueued = true;
  QMetaObject::invokeMethod(this, &ScrollMemory::start, Qt::QueuedConnection);
}

qreal ScrollMemory::number(const char* name) const {
  return flickable ? flickable->property(name).toReal() : 0;
}

qreal ScrollMemory::lastY() const {
  return number("originY") + number("contentHeight") + number("bottomMargin") - number("height");
}

void ScrollMemory::place(qreal y) {
  if (!flickable) return;
  placing = true;
  flickable->setProperty("contentY", y);
  placing = false;
}

void ScrollMemory::connectView() {
  for (const QMetaObject::Connection& link : std::as_const(viewLinks)) disconnect(link);
  viewLinks.clear();
  if (flickable) {
    const QMetaObject* type = flickable->metaObject();
    // Only the signals the view has: a plain Flickable has no model, and a missing one would warn.
    const auto follow = [&](const char* signal, const char* slot) {
      if (type->indexOfSignal(QMetaObject::normalizedSignature(signal + 1).constData()) >= 0)
        viewLinks << connect(flickable, signal, this, slot);
    };
    follow(SIGNAL(contentYChanged()), SLOT(contentYChanged()));
    follow(SIGNAL(contentHeightChanged()), SLOT(extentChanged()));
    follow(SIGNAL(widthChanged()), SLOT(extentChanged()));
    follow(SIGNAL(heightChanged()), SLOT(extentChanged()));
    follow(SIGNAL(originYChanged()), SLOT(startChanged()));
    follow(SIGNAL(topMarginChanged()), SLOT(startChanged()));
    follow(SIGNAL(modelChanged()), SLOT(modelChanged()));
  }
  lastStart = startY();
  followModel();
}

// A view with a model object (a list or a grid over a C++ model) rebuilds itself on a reset; a
// plain Flickable has none, and a list over an array has no resets to follow.
void ScrollMemory::followModel() {
  for (const QMetaObject::Connection& link : std::as_const(modelLinks)) disconnect(link);
  modelLinks.clear();
  model =
      flickable ? qobject_cast<QAbstractItemModel*>(flickable->property("model").value<QObject*>()) : nullptr;
  if (!model) return;
  modelLinks << connect(model, &QAbstractItemModel::modelAboutToBeReset, this,
                        &ScrollMemory::modelAboutToBeReset);
  modelLinks << connect(model, &QAbstractItemModel::modelReset, this, &ScrollMemory::modelReset);
}

// The storage's place for the key, if it holds one, is the place to come back to.
void ScrollMemory::takeStored() {
  pending = false;
  wanted = 0;
  if (!hasStorage(bucket) || key.isEmpty()) return;
  if (QQmlPropertyMap* map = propertyMap(bucket)) {
    if (!map->contains(key)) return;
    wanted = map->value(key).toReal();
  } else {
    const QJSValue stored = bucket.property(key);
    if (stored.isUndefined()) return;
    wanted = stored.toNumber();
  }
  if (std::isnan(wanted)) wanted = 0;
  pending = true;
}

void ScrollMemory::remember() {
  if (!hasStorage(bucket) || key.isEmpty()) return;
  const qreal y = contentY();
  if (QQmlPropertyMap* map = propertyMap(bucket))
    map->insert(key, y);
  else
    bucket.setProperty(key, y);
}

void ScrollMemory::tryRestore() {
  if (!pending || resetting || !flickable || flickable->width() <= 0 || flickable->height() <= 0 ||
      lastY() < wanted)
    return;
  placed = wanted;
  place(placed);
  pending = false;
  moved = placed > startY() + nearly;
  settling = true;
  if (!settleQueued) {
    settleQueued = true;
    QMetaObject::invokeMethod(this, &ScrollMemory::settle, Qt::QueuedConnection);
  }
  Q_EMIT changed();
}

void ScrollMemory::settle() {
  settleQueued = false;
  settling = false;
  if (std::abs(contentY() - placed) > nearly && lastY() >= placed) place(placed);
}

void ScrollMemory::contentYChanged() {
  if (placing || resetting || settling || !ready) return;
  // Moved by the user (or by the view keeping in bounds): that is the place now.
  const bool wasPending = pending;
  pending = false;
  moved = contentY() > startY() + nearly;
  remember();
  if (wasPending) Q_EMIT changed();
}

void ScrollMemory::extentChanged() { tryRestore(); }

void ScrollMemory::startChanged() {
  const qreal now = startY();
  if (now == lastStart) return;
  lastStart = now;
  if (pending)
    tryRestore();
  else if (!moved && !resetting)
    place(now);
}

// Lists and grids only: a new model rebuilds the view from its start, as a reset does.
void ScrollMemory::modelChanged() {
  followModel();
  beforeRebuild();
  afterRebuild();
}

void ScrollMemory::modelAboutToBeReset() { beforeRebuild(); }

void ScrollMemory::modelReset() { afterRebuild(); }

void ScrollMemory::beforeRebuild() {
  if (!pending && moved) {
    wanted = contentY();
    pending = true;
    Q_EMIT changed();
  }
  resetting = true;
}

// The view puts itself at its start when it rebuilds; put it back once it has.
void ScrollMemory::afterRebuild() {
  if (rebuildQueued) return;
  rebuildQueued = true;
  QMetaObject::invokeMethod(this, &ScrollMemory::rebuilt, Qt::QueuedConnection);
}

void ScrollMemory::rebuilt() {
  rebuildQueued = false;
  resetting = false;
  if (pending)
    tryRestore();
  else if (!moved)
    place(startY());
}

void ScrollMemory::start() {
  startQueued = false;
  ready = true;
  tryRestore();
}
