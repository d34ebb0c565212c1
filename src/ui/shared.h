#pragma once
// Ways into the desk scope from any view: the nearest `deskScope` above an item (popups count as
// sitting where they are declared), its state, and opening a route through it.
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "look/desk_route.h"
#include "look/desk_scope.h"

class QQuickItem;

namespace shared {
// The nearest scope above `item` (the item itself included), or null when there is none.
DeskScope* scopeOf(const QObject* item);
// Looking either up where no scope stands is a programming error: it warns and gives null / does
// nothing.
AppState* stateOf(const QObject* item);
void openRoute(const QObject* item, const DeskRoute& route);
}  // namespace shared

// The same for QML, plus the route constructor.
class Desk : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
 public:
  using QObject::QObject;
  Q_INVOKABLE static DeskRoute route(const QString& kind, const QString& title, const QString& search = {},
                                     const QString& status = {}, qint64 id = 0, int page = 1);
  Q_INVOKABLE static DeskScope* scopeOf(QObject* item) { return shared::scopeOf(item); }
  // The state stays the process's: handing it to a script must not let the script's collector own it.
  Q_INVOKABLE static AppState* stateOf(QObject* item);
  Q_INVOKABLE static void openRoute(QObject* item, const DeskRoute& route) { shared::openRoute(item, route); }
};
