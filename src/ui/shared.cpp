/*
 * Climbs from a view towards the root until an object holds a non-null `deskScope`. The state
 * lookup and route opening both rest on that climb and warn on the item when it finds nothing.
 * Desk hands the same lookups to QML.
 */
#include "shared.h"

#include <QtQml/qqmlinfo.h>

#include <QQmlEngine>
#include <QQuickItem>

namespace shared {

namespace {
// Popups are shown in the window's overlay; their scope is the one where they are declared.
const QObject* above(const QObject* object) {
  const QObject* owner = object->parent();
  // The object parent is looked at before the visual one: a popup's own item sits in the window's
  // overlay, so following parentItem() from there would pass by the popup and the scope where it
  // was declared.
  if (owner && owner->inherits("QQuickPopup")) return owner;
  if (object->inherits("QQuickPopup")) return owner;
  if (const auto* item = qobject_cast<const QQuickItem*>(object))
    return item->parentItem() ? static_cast<const QObject*>(item->parentItem()) : owner;
  return owner;
}
}  // namespace

DeskScope* scopeOf(const QObject* item) {
  for (const QObject* at = item; at; at = above(at)) {
    const QVariant held = at->property("deskScope");
    if (auto* scope = held.value<DeskScope*>()) return scope;
  }
  return nullptr;
}

AppState* stateOf(const QObject* item) {
  DeskScope* scope = scopeOf(item);
  if (!scope) {
    qmlWarning(item) << "no desk scope above this view";
    return nullptr;
  }
  return scope->state();
}

void openRoute(const QObject* item, const DeskRoute& route) {
  DeskScope* scope = scopeOf(item);
  if (!scope) {
    qmlWarning(item) << "no desk scope above this view";
    return;
  }
  scope->open(route);
}

}  // namespace shared

AppState* Desk::stateOf(QObject* item) {
  AppState* state = shared::stateOf(item);
  if (state) QQmlEngine::setObjectOwnership(state, QQmlEngine::CppOwnership);
  return state;
}

DeskRoute Desk::route(const QString& kind, const QString& title, const QString& search, const QString& status,
                      qint64 id, int page) {
  return DeskRoute(kind, title, search, status, id, page);
}
