#pragma once
// "签到": the check-in card, the switch for checking in when the application opens and, when the
// client configuration allows it, the cloud check-in with its consent, expiry, status refresh and
// the service's recent attempts. CheckinPage.qml is its view.
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariantList>
#include <exception>

#include "base/json.h"
#include "core/state/app_state.h"

namespace checkin_page {
// The page's line for a failed cloud operation.
QString errorText(const std::exception_ptr& failure);
// The title of one entry of the cloud status' "history".
QString historyTitle(const Json& entry);
}  // namespace checkin_page

class CheckinPageState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(AppState* appState READ appState WRITE setAppState NOTIFY changed)
  Q_PROPERTY(QQuickItem* context MEMBER item NOTIFY changed)
  Q_PROPERTY(bool openEnabled READ openEnabled NOTIFY changed)
  Q_PROPERTY(bool cloudAvailable READ cloudAvailable NOTIFY changed)
  Q_PROPERTY(bool cloudOn READ cloudOn NOTIFY changed)
  Q_PROPERTY(QString expiryLine READ expiryLine NOTIFY changed)
  Q_PROPERTY(QString error READ error NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  Q_PROPERTY(QVariantList history READ history NOTIFY changed)

 public:
  explicit CheckinPageState(QObject* parent = nullptr);
  ~CheckinPageState() override;

  AppState* appState() const { return state; }
  void setAppState(AppState* value);
  bool openEnabled() const;
  bool cloudAvailable() const;
  bool cloudOn() const;
  QString expiryLine() const;
  QString error() const { return errorLine; }
  bool busy() const { return switching; }
  QVariantList history() const;

  Q_INVOKABLE void setOnOpen(bool on);
  // After the page's first frame and from "刷新状态".
  Q_INVOKABLE void refresh();
  // The cloud switch: switching on asks for consent first.
  Q_INVOKABLE void setCloud(bool on);

  QCoro::Task<> refreshNow();
  QCoro::Task<> switchCloud(bool on, bool consented);

 Q_SIGNALS:
  void changed();

 private:
  QPointer<AppState> state;
  QPointer<QQuickItem> item;
  QMetaObject::Connection subscription;
  bool switching = false;
  QString errorLine;
};
