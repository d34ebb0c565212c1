#pragma once
// The address of every signed-in screen: a page kind and its arguments. Two routes are the same
// route when their keys are equal; the title is not part of the key.
#include <QtQml/qqmlregistration.h>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class DeskRoute {
  Q_GADGET
  QML_VALUE_TYPE(deskRoute)
  Q_PROPERTY(QString kind READ kind CONSTANT)
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QString search READ search CONSTANT)
  Q_PROPERTY(QString status READ status CONSTANT)
  Q_PROPERTY(qint64 id READ id CONSTANT)
  Q_PROPERTY(int page READ page CONSTANT)
  Q_PROPERTY(QString key READ key CONSTANT)

 public:
  DeskRoute() = default;
  DeskRoute(QString kind, QString title, QString search = {}, QString status = {}, qint64 id = 0,
            int page = 1);

  QString kind() const { return routeKind; }
  QString title() const { return routeTitle; }
  QString search() const { return routeSearch; }
  QString status() const { return routeStatus; }
  qint64 id() const { return routeId; }
  int page() const { return routePage; }
  // kind:id:search:status:page; identity only, never parsed back.
  QString key() const;
  // The same route on another page of its list.
  Q_INVOKABLE DeskRoute at(int page) const;

  // The start route: home, "发现".
  static DeskRoute start();

 private:
  QString routeKind = QStringLiteral("home");
  QString routeTitle = QStringLiteral("发现");
  QString routeSearch;
  QString routeStatus;
  qint64 routeId = 0;
  int routePage = 1;
};
Q_DECLARE_METATYPE(DeskRoute)

namespace routes {

// The sidebar entry highlighted while `kind` is on screen.
QString group(const QString& kind);

struct Entry {
  QString kind;
  QString sidebarLabel;
  QString barLabel;
  QString sidebarIcon;  // Material icon ligatures
  QString barIcon;
};
// The seven sidebar entries, in order; the same kinds form the bottom bar.
const QList<Entry>& entries();
bool isBarKind(const QString& kind);

// Which page shows a route: the page's type name, and its identity (a change of identity builds a
// fresh page; pages without a key of their own keep the page while their type stays).
struct PageChoice {
  QString page;
  QString identity;
};
PageChoice pageFor(const DeskRoute& route, qint64 uid);

}  // namespace routes
