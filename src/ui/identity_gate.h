#pragma once
// The consent gate in front of the chat rooms and private messages: while no service identity is
// verified it asks the user's consent and then creates one from the site session.
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <functional>

#include "core/state/app_state.h"

class IdentityGateState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(AppState* appState READ appState WRITE setAppState NOTIFY changed)
  // The item the consent dialog and failures show over.
  Q_PROPERTY(QQuickItem* context READ context WRITE setContext NOTIFY changed)
  Q_PROPERTY(bool verified READ verified NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)

 public:
  using Confirm = std::function<QCoro::Task<bool>(QString title, QString text, QString action)>;
  using Message = std::function<void(QString text)>;

  explicit IdentityGateState(QObject* parent = nullptr);

  AppState* appState() const { return state; }
  void setAppState(AppState* value);
  QQuickItem* context() const { return item; }
  void setContext(QQuickItem* value);
  bool verified() const { return state && state->verified(); }
  bool busy() const { return working; }
  // Tests answer the dialog and see the messages.
  void setFeedback(Confirm confirm, Message message);

  // The gate's button: consent, then the identity, then `passed`.
  Q_INVOKABLE void verify();
  QCoro::Task<> run();

 Q_SIGNALS:
  void changed();
  // The identity exists now (what the screen behind the gate does next).
  void passed();

 private:
  QPointer<AppState> state;
  QPointer<QQuickItem> item;
  Confirm confirm;
  Message message;
  bool working = false;
};
