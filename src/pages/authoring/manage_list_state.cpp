/*
 * Loads one page of the signed-in user's posts in one status and offers actions on them. Once both
 * the account state and the route are set, the loader is configured and started; each change it
 * reports rebuilds the cards from its answer. Search, status and page changes open a new route
 * instead of altering the list in place. Deleting or restoring a post writes to the site and then
 * reloads the same request.
 */
#include "pages/authoring/manage_list_state.h"

#include "core/authoring/post_payload.h"
#include "core/net/api.h"
#include "ui/shared.h"
#include "ui/shared_actions.h"

namespace manage_list {

QString pageStatus(const DeskRoute& route) {
  return authoring::knownStatus(route.status()) ? route.status() : QStringLiteral("publish");
}

Json listParameters(const DeskRoute& route, qint64 uid) {
  Json params = Json::object();
  params["user_id"] = uid;
  params["status"] = pageStatus(route).toStdString();
  params["page"] = route.page();
  params["per_page"] = perPage;
  // cards() reads the reject reason from this meta field, so the two must stay in step.
  params["include"] = "categories:simple,meta:include(reject_reason)";
  params["simple"] = 1;
  if (!route.search().isEmpty()) params["search"] = route.search().toStdString();
  return params;
}

Json cards(const Json& answer, qint64 uid, const QString& status) {
  Json out = Json::array();
  for (const Json& row : api::rows(api::member(answer, "data"))) {
    // Rows of another user are skipped, so a page can show fewer cards than the answer has rows.
    if (api::number(api::member(row, "user_id")) != uid) continue;
    Json card = Json::object();
    card["id"] = api::number(api::member(row, "id"));
    // The id exactly as the site sent it, kept beside the numeric one so that trashOrRestorePost()
    // can send it back in the same form.
    card["rawId"] = api::member(row, "id");
    card["title"] = api::text(api::member(row, "title")).toStdString();
    card["line"] = (shared::dateText(api::member(row, "created_at")) + QStringLiteral("  ·  ") +
                    authoring::statusLabel(status))
                       .toStdString();
    QString reason;
    if (status == QLatin1String("rejected")) {
      const QString given = api::text(api::member(api::member(row, "meta"), "reject_reason"));
      reason = QStringLiteral("退回说明：") +
               (given.isEmpty() ? QStringLiteral("请在编辑器或官网查看详细原因") : given);
    }
    card["reason"] = reason.toStdString();
    out.push_back(std::move(card));
  }
  return out;
}

// "publish" gives the plain detail page; "draft" gives the draft title with the private preview;
// any other status, such as "pending", gives the detail title with the private preview.
DeskRoute previewRoute(qint64 id, const QString& status) {
  return DeskRoute(QStringLiteral("article"),
                   status == QLatin1String("draft") ? QStringLiteral("草稿预览") : QStringLiteral("作品详情"),
                   QString(),
                   status == QLatin1String("publish") ? QString() : QStringLiteral("private-preview"), id);
}

}  // namespace manage_list

namespace {
QList<RecordListModel::Role> cardRoles() {
  return {{"postId", [](const Json& c) { return QVariant(api::number(api::member(c, "id"))); }},
          {"title", [](const Json& c) { return QVariant(api::text(api::member(c, "title"))); }},
          {"line", [](const Json& c) { return QVariant(api::text(api::member(c, "line"))); }},
          {"reason", [](const Json& c) { return QVariant(api::text(api::member(c, "reason"))); }}};
}

DeskRoute manageRoute(const QString& search, const QString& status) {
  return DeskRoute(QStringLiteral("manage"), QStringLiteral("投稿与管理"), search, status);
}
}  // namespace

ManageListState::ManageListState(QObject* parent)
    : QObject(parent), loader(new AsyncPaneState(this)), rows(new RecordListModel(cardRoles(), this)) {
  // The rows have no other source of updates: loading, failing and reloading all reach them
  // through this signal.
  connect(loader, &AsyncPaneState::changed, this, &ManageListState::rebuild);
}

void ManageListState::setAppState(AppState* value) {
  if (state == value) return;
  state = value;
  configure();
  Q_EMIT changed();
}

void ManageListState::setRoute(const DeskRoute& value) {
  current = value;
  // A default route looks like any other, so this flag tells configure() that one was really set.
  routeGiven = true;
  configure();
  Q_EMIT changed();
}

void ManageListState::setContext(QQuickItem* item) {
  if (feedback.context == item) return;
  feedback.context = item;
  Q_EMIT changed();
}

void ManageListState::configure() {
  // The two setters may come in either order; the second one starts the loading. After that,
  // started keeps later calls from configuring the loader again.
  if (!state || !routeGiven || started) return;
  started = true;
  QPointer<AppState> app(state);
  // The loader keeps its own copy of the route, so a reload repeats the same status, search and
  // page.
  const DeskRoute route = current;
  // The user id is read when the request is made, not when the loader is set up.
  loader->setLoader([app, route]() -> QCoro::Task<Json> {
    if (!app) throw ApiFailure(401, QStringLiteral("请先登录墨舍账号"));
    co_return co_await app->get(QStringLiteral("post/list"), manage_list::listParameters(route, app->uid()));
  });
  loader->setAppState(state);
  loader->start();
}

void ManageListState::rebuild() {
  const qint64 uid = state ? state->uid() : 0;
  // The user is read again here, so after an account switch the rows of the previous user no
  // longer match and drop out. Without data the list is emptied.
  rows->reset(loader->data() ? manage_list::cards(*loader->data(), uid, status()) : Json::array());
  Q_EMIT changed();
}

bool ManageListState::empty() const {
  // Only an answer without any row is empty: rows of other users show nothing at all.
  return loader->data() && api::rows(api::member(*loader->data(), "data")).empty();
}

QVariantList ManageListState::statusChips() const {
  QVariantList chips;
  for (const auto& [key, label] : authoring::postStatusLabels())
    chips << QVariantMap{{"key", key}, {"label", label}};
  return chips;
}

void ManageListState::newPost() {
  shared::openRoute(feedback.context, DeskRoute(QStringLiteral("editor"), QStringLiteral("新建投稿")));
}

void ManageListState::chooseStatus(const QString& value) {
  // A new status starts with an empty search, whereas search() keeps the status.
  shared::openRoute(feedback.context, manageRoute(QString(), value));
}

void ManageListState::search(const QString& text) {
  shared::openRoute(feedback.context, manageRoute(text.trimmed(), status()));
}

void ManageListState::openPage(int page) { shared::openRoute(feedback.context, current.at(page)); }

void ManageListState::view(qint64 id) {
  shared::openRoute(feedback.context, manage_list::previewRoute(id, status()));
}

void ManageListState::edit(qint64 id) {
  shared::openRoute(feedback.context, DeskRoute(QStringLiteral("editor"), QStringLiteral("编辑投稿"),
                                                QString(), QString(), id));
}

QCoro::Task<> ManageListState::trashOrRestorePost(qint64 id) {
  QPointer<ManageListState> self(this);
  // Falls back to the number itself when no card carries this id.
  Json raw = Json(id);
  QString title;
  for (const Json& card : rows->records())
    if (api::number(api::member(card, "id")) == id) {
      raw = api::member(card, "rawId");
      title = api::text(api::member(card, "title"));
    }
  // Read once before the question, so that the request matches what the user confirmed even if the
  // route changes meanwhile.
  const bool restore = status() == QLatin1String("trash");
  auto asking =
      feedback.ask(restore ? QStringLiteral("恢复这篇投稿？") : QStringLiteral("移入回收站？"), title);
  if (!co_await std::move(asking) || !self || !state) co_return;
  QPointer<AppState> app(state);
  QPointer<AsyncPaneState> pane(loader);
  auto running = feedback.run(
      [app, pane, raw, restore]() -> QCoro::Task<> {
        if (!app) co_return;
        Json body = Json::object();
        body["id"] = raw;
        auto writing =
            app->post(restore ? QStringLiteral("post/restore") : QStringLiteral("post/delete"), body);
        co_await std::move(writing);
        // Reached only when the write succeeded; a failure leaves by exception at the await above
        // and the list is not reloaded.
        if (pane) pane->reload();
      },
      QStringLiteral("操作成功"));
  co_await std::move(running);
}
