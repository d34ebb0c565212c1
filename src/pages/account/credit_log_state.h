/*
 * Joins a route, the account state and a loader into a list that QML can bind to. QML sets the
 * inputs as properties, watches the pane for the progress of the request and shows the model's
 * cards. The pane and model pointers stay the same for the object's life, which is why both
 * properties are CONSTANT.
 */
#pragma once
// The site's record of points and experience, one page per route. CreditLogPage.qml is its view.
#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QPointer>
#include <QQuickItem>

#include "base/json.h"
#include "core/state/app_state.h"
#include "look/desk_route.h"
#include "pages/account/account_rows_model.h"
#include "ui/async_pane_state.h"

namespace credit_log {
inline constexpr int perPage = 20;
// One card {title, subtitle} of a log row.
QVariantMap card(const Json& row);
}  // namespace credit_log

class CreditLogState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(AppState* appState READ appState WRITE setAppState NOTIFY appStateChanged)
  Q_PROPERTY(QQuickItem* context READ context WRITE setContext NOTIFY appStateChanged)
  Q_PROPERTY(DeskRoute route READ route WRITE setRoute NOTIFY appStateChanged)
  Q_PROPERTY(AsyncPaneState* pane READ pane CONSTANT)
  Q_PROPERTY(AccountRowsModel* model READ model CONSTANT)

 public:
  explicit CreditLogState(QObject* parent = nullptr);

  AppState* appState() const { return state; }
  void setAppState(AppState* value);
  QQuickItem* context() const { return contextItem; }
  void setContext(QQuickItem* item);
  DeskRoute route() const { return current; }
  void setRoute(const DeskRoute& value);
  AsyncPaneState* pane() const { return loader; }
  AccountRowsModel* model() const { return rows; }

  Q_INVOKABLE void openPage(int page);

 Q_SIGNALS:
  void appStateChanged();

 private:
  void configure();
  void rebuild();

  QPointer<AppState> state;
  // Only openPage() uses it, as the place to open a route from; the QPointer turns null when the
  // item is deleted.
  QPointer<QQuickItem> contextItem;
  DeskRoute current;
  AsyncPaneState* loader = nullptr;
  AccountRowsModel* rows = nullptr;
  // Tells a route that was set from the default one, since `current` alone can't show the
  // difference.
  bool routeGiven = false;
  // Set once and not cleared: later changes of state or route don't load again.
  bool started = false;
};
