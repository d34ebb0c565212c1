#pragma once
// The check-in card: today's state and one press to check in, on the check-in page and the account
// overview. CheckinCard.qml is its view.
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QQuickItem>

#include "core/state/app_state.h"

class CheckinCardState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(AppState* appState READ appState WRITE setAppState NOTIFY changed)
  Q_PROPERTY(QQuickItem* context MEMBER item NOTIFY changed)
  Q_PROPERTY(bool available READ available NOTIFY changed)
  Q_PROPERTY(bool signedToday READ signedToday NOTIFY changed)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString statusLine READ statusLine NOTIFY changed)
  Q_PROPERTY(QString buttonText READ buttonText NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)

 public:
  explicit CheckinCardState(QObject* parent = nullptr);

  AppState* appState() const { return state; }
  void setAppState(AppState* value);
  // The feature "checkin" of the signed client configuration.
  bool available() const;
  bool signedToday() const;
  QString title() const;
  QString statusLine() const;
  QString buttonText() const;
  bool busy() const;

  Q_INVOKABLE void checkIn();

 Q_SIGNALS:
  void changed();

 private:
  QPointer<AppState> state;
  QPointer<QQuickItem> item;
  QMetaObject::Connection subscription;
};
