#pragma once
// The people lists: whom the user follows, or the user's followers, as the service lists them page
// by page, each row filled in with the user's site profile (one at a time; the service's flags win).
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QVariant>

#include "base/json.h"
#include "ui/async_pane_state.h"

class AppState;

namespace follow_people {
// The list answer with every row merged with its site profile.
QCoro::Task<Json> loadList(QPointer<AppState> state, QString kind, qint64 page);
}  // namespace follow_people

class FollowPeoplePageState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QObject* appState READ appStateObject WRITE setAppStateObject NOTIFY changed)
  Q_PROPERTY(QString status READ status WRITE setStatus NOTIFY changed)
  Q_PROPERTY(int page READ page WRITE setPage NOTIFY changed)
  Q_PROPERTY(AsyncPaneState* pane READ pane CONSTANT)
  Q_PROPERTY(bool verified READ verified NOTIFY changed)
  Q_PROPERTY(QString title READ title NOTIFY changed)

 public:
  explicit FollowPeoplePageState(QObject* parent = nullptr);

  QObject* appStateObject() const;
  void setAppStateObject(QObject* state);
  QString status() const { return routeStatus; }
  void setStatus(const QString& value);
  int page() const { return routePage; }
  void setPage(int value);
  AsyncPaneState* pane() { return &listPane; }
  bool verified() const;
  QString title() const;
  QString kind() const;

  // The rows as the cards show them, and the pager.
  Q_INVOKABLE QVariantList rowsOf(const QVariant& result) const;
  Q_INVOKABLE QVariantMap pagerOf(const QVariant& result) const;

 Q_SIGNALS:
  void changed();

 private:
  void follow();

  QPointer<AppState> state;
  QString routeStatus;
  int routePage = 1;
  AsyncPaneState listPane;
};
