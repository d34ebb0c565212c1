#pragma once
// What the application root reads when it starts: the one AppState of the process (tests may hand
// over another), and which view fills the window.
#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QUrl>

#include "core/state/app_state.h"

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

  // Tests set their own state before the root loads; null goes back to the process's one.
  static void setState(AppState* state);
  // The state handed over, else the process's one.
  AppState* state() const { return appState ? appState.data() : AppState::instance(); }
  // What fills the window: "loading", "login", or "shell:" and the user id (a new id, a new shell).
  Q_INVOKABLE static QString homeKey(AppState* state);
  // The file of the page a new shell opens on (its first route's).
  Q_INVOKABLE static QUrl firstPageSource();
  QString title() const { return QStringLiteral("墨舍 · 岚帆"); }
  // The root has put a view other than the spinner into the window. With LYRANO_READY_FILE set
  // (developer tools and benchmarks that picture the client), the home key is written there once
  // a frame of that view is on screen in which it has settled.
  Q_INVOKABLE static void homeShown(QQuickItem* view, const QString& homeKey);
  // Nothing in sight of `view` is still loading: no pane waits for its first answer and no
  // picture is still on its way (a failed one has settled too).
  static bool settled(QQuickItem* view);

 Q_SIGNALS:
  void stateChanged();

 private:
  AppRoot() = default;
  QPointer<AppState> appState;
};
