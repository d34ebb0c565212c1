#pragma once
// Which account view a route shows: the account page stands for every route kind that no other
// page takes, and picks its view by the kind. AccountPage.qml loads the view it names.
#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>

#include "look/desk_route.h"

namespace account_page {
struct View {
  QString page;     // the QML view: CheckinPage, SettingsPage, SocialListPage, HistoryPage, CreditLogPage or
                    // AccountOverview
  QString section;  // for SettingsPage: "", "profile", "security", "appearance" or "updates"
};
View viewFor(const QString& kind);
}  // namespace account_page

class AccountPageState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(DeskRoute route READ route WRITE setRoute NOTIFY changed)
  Q_PROPERTY(QString view READ view NOTIFY changed)
  Q_PROPERTY(QString section READ section NOTIFY changed)

 public:
  using QObject::QObject;
  DeskRoute route() const { return current; }
  void setRoute(const DeskRoute& value);
  QString view() const { return shown.page; }
  QString section() const { return shown.section; }

 Q_SIGNALS:
  void changed();

 private:
  DeskRoute current;
  account_page::View shown = account_page::viewFor(QString());
};
