/*
 * Loads the post categories through the async pane and turns each answer into rows for the cards.
 * The loader looks up the account state from the scope at each run, so a scope is needed before
 * `start()`. Apart from that, it watches the account state and reports a layout change when the
 * tabs setting flips.
 */
#include "pages/browse/category_page_state.h"

#include "core/browse/site_records.h"
#include "core/net/api.h"
#include "core/state/app_state.h"
#include "ui/shared.h"

namespace {

// Each role reads one value from a root's JSON; the children are reduced to id and name maps that
// QML can read directly.
QList<RecordListModel::Role> rootRoles() {
  return {
      {"categoryId", [](const Json& c) { return QVariant(api::number(site_records::member(c, "id"))); }},
      {"name", [](const Json& c) { return QVariant(api::text(site_records::member(c, "name"))); }},
      {"children",
       [](const Json& c) {
         QVariantList children;
         for (const Json& child : api::rows(site_records::member(c, "children")))
           children << QVariantMap{{"id", api::number(site_records::member(child, "id"))},
                                   {"name", api::text(site_records::member(child, "name"))}};
         return QVariant(children);
       }},
  };
}

}  // namespace

CategoryPageState::CategoryPageState(QObject* parent) : QObject(parent), rootRows(rootRoles()) {
  paneState.setCacheKey(QStringLiteral("category-grid"));
  paneState.setLoader([this]() -> QCoro::Task<Json> {
    QPointer<AppState> app(deskScope ? deskScope->state() : nullptr);
    // Without a scope or account state the load fails with a 401 instead of sending a request.
    if (!app) throw ApiFailure(401, QStringLiteral("请先登录"));
    Json params = Json::object();
    params["all"] = 1;
    params["type"] = "post";
    return app->get(QStringLiteral("category/list"), std::move(params));
  });
  // A pane without data resets the rows from a null Json, so rows of an earlier answer do not stay
  // behind.
  connect(&paneState, &AsyncPaneState::changed, this,
          [this] { rootRows.reset(site_records::listRows(paneState.data().value_or(Json()))); });
}

void CategoryPageState::setScope(DeskScope* scope) {
  if (deskScope == scope) return;
  if (deskScope) disconnect(deskScope, nullptr, this, nullptr);
  deskScope = scope;
  paneState.setAppState(deskScope ? deskScope->state() : nullptr);
  if (deskScope && deskScope->state()) {
    wasTabs = tabs();
    connect(deskScope->state(), &AppState::changed, this, [this] {
      // AppState::changed carries no detail, so the last value is compared and other changes do
      // not announce a new layout.
      if (tabs() == wasTabs) return;
      wasTabs = tabs();
      Q_EMIT layoutChanged();
    });
  }
  Q_EMIT scopeChanged();
  // `tabs` is read through the scope, so its bindings must be evaluated again with the new one.
  Q_EMIT layoutChanged();
}

bool CategoryPageState::tabs() const {
  return deskScope && deskScope->state() && deskScope->state()->categoryTopNavigation();
}

void CategoryPageState::componentComplete() {
  // A scope already assigned wins; the lookup from the parent is only the fallback.
  if (!deskScope) setScope(shared::scopeOf(parent()));
}

void CategoryPageState::start() { paneState.start(); }

void CategoryPageState::openCategory(qint64 id, const QString& name) {
  if (deskScope) deskScope->open(DeskRoute(QStringLiteral("posts"), name, QString(), QString(), id));
}
