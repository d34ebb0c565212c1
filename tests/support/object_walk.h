#pragma once
// Every object of a type in a loaded view, for tests and benchmarks: pages hang below their
// loaders as visual children only and delegates below their views' content items, so the walk
// follows both the object tree and the item tree.
#include <QList>
#include <QObject>
#include <QQuickItem>
#include <QString>

namespace object_walk {

template <typename T>
void collect(QObject* at, QList<T*>& out) {
  if (!at) return;
  if (auto* hit = qobject_cast<T*>(at)) out << hit;
  for (QObject* child : at->children()) collect<T>(child, out);
  if (auto* item = qobject_cast<QQuickItem*>(at))
    for (QQuickItem* child : item->childItems())
      if (child->parent() != at) collect<T>(child, out);
}

// Every object of type T under `root`, by object and by item parent.
template <typename T>
QList<T*> all(QObject* root) {
  QList<T*> out;
  collect<T>(root, out);
  return out;
}

// The first object of type T under `root` with that object name (any name when empty).
template <typename T>
T* first(QObject* root, const QString& name = {}) {
  for (T* hit : all<T>(root))
    if (name.isEmpty() || hit->objectName() == name) return hit;
  return nullptr;
}

}  // namespace object_walk
