#pragma once
// What the application root reads when it starts: the one AppState of the process, handed over by
// the entry before the root view loads.
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include "app_state_qml.h"

class AppRoot : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(AppState* state READ state NOTIFY stateChanged)
  Q_PROPERTY(QString title READ title CONSTANT)

 public:
  // Not default-constructible, so QML takes the one instance from create().
  static AppRoot* create(class QQmlEngine*, class QJSEngine*);
  static AppRoot* instance();

  // Called by the entry (and tests) before the root loads.
  static void setState(AppState* state);
  AppState* state() const { return appState; }
  // What fills the window: "loading", "login", or "shell:" and the user id (a new id, a new shell).
  Q_INVOKABLE static QString homeKey(AppState* state);
  QString title() const { return QStringLiteral("墨舍 · 岚帆"); }

 Q_SIGNALS:
  void stateChanged();

 private:
  AppRoot() = default;
  QPointer<AppState> appState;
};
