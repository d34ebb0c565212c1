#include "app_root.h"

#include <QJSEngine>
#include <QQmlEngine>

AppRoot* AppRoot::instance() {
  static AppRoot* root = new AppRoot();
  return root;
}

AppRoot* AppRoot::create(QQmlEngine*, QJSEngine*) {
  AppRoot* root = instance();
  // The one instance outlives every engine; QML must not delete it.
  QJSEngine::setObjectOwnership(root, QJSEngine::CppOwnership);
  return root;
}

void AppRoot::setState(AppState* state) {
  AppRoot* root = instance();
  if (root->appState == state) return;
  root->appState = state;
  Q_EMIT root->stateChanged();
}

QString AppRoot::homeKey(AppState* state) {
  if (!state || state->loading()) return QStringLiteral("loading");
  if (!state->user()) return QStringLiteral("login");
  return QStringLiteral("shell:") + QString::number(state->uid());
}
