/*
 * Loads one page of the signed-in user's log through an AsyncPaneState and turns each row into a
 * card for the list model. The setters may run in any order: configure() waits until both the
 * AppState and a route are there, then starts the loader once. From then on each change of the
 * loader leads to rebuild().
 */
#include "pages/account/credit_log_state.h"

#include "core/net/api.h"
#include "ui/shared.h"
#include "ui/shared_actions.h"

namespace credit_log {

QVariantMap card(const Json& row) {
  // A missing key, or a row that is no object, reads as null instead of being indexed.
  auto member = [&row](const char* key) { return row.is_object() && row.contains(key) ? row[key] : Json(); };
  // Point 5 and exp 2 give the title "积分 5   ·   经验 2".
  return {{"title", QStringLiteral("积分 ") + QString::number(api::number(member("point"))) +
                        QStringLiteral("   ·   经验 ") + QString::number(api::number(member("exp")))},
          {"subtitle",
           api::text(member("description")) + QLatin1Char('\n') + shared::dateText(member("created_at"))}};
}

}  // namespace credit_log

CreditLogState::CreditLogState(QObject* parent)
    : QObject(parent), loader(new AsyncPaneState(this)), rows(new AccountRowsModel(this)) {
  connect(loader, &AsyncPaneState::changed, this, &CreditLogState::rebuild);
}

void CreditLogState::setAppState(AppState* value) {
  if (state == value) return;
  state = value;
  configure();
  Q_EMIT appStateChanged();
}

void CreditLogState::setContext(QQuickItem* item) {
  if (contextItem == item) return;
  contextItem = item;
  Q_EMIT appStateChanged();
}

void CreditLogState::setRoute(const DeskRoute& value) {
  current = value;
  routeGiven = true;
  configure();
  Q_EMIT appStateChanged();
}

void CreditLogState::configure() {
  if (!state || !routeGiven || started) return;
  started = true;
  QPointer<AppState> app(state);
  // Copied by value, so the request keeps the page of the route that started it.
  const int page = current.page();
  loader->setLoader([app, page]() -> QCoro::Task<Json> {
    if (!app) throw ApiFailure(401, QStringLiteral("请先登录墨舍账号"));
    Json params = Json::object();
    params["page"] = page;
    params["per_page"] = credit_log::perPage;
    co_return co_await app->get(QStringLiteral("user/creditLog"), params);
  });
  loader->setAppState(state);
  loader->start();
}

// Runs on every loader change, so without an object answer the list is emptied.
void CreditLogState::rebuild() {
  QVariantList cards;
  if (loader->data() && loader->data()->is_object())
    for (const Json& row : api::rows((*loader->data())["data"])) cards.append(credit_log::card(row));
  rows->reset(std::move(cards));
}

// Moves by opening a new route for the page; this object's own request stays as it was.
void CreditLogState::openPage(int page) { shared::openRoute(contextItem, current.at(page)); }
