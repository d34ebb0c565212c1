/*
 * Turns the account's locally saved drafts into list rows and acts on the one the user picks. The
 * rows are built when an account state is set, and opening or deleting goes back to that state by
 * the draft's key. A confirmed deletion does not touch the rows; it opens the drafts route anew.
 */
#include "pages/authoring/drafts_list_state.h"

#include "core/net/api.h"
#include "ui/shared.h"
#include "ui/shared_actions.h"

namespace drafts_list {

Json entry(const std::string& key, const Json& record) {
  Json row = Json::object();
  row["key"] = key;
  const Json& title = api::member(record, "title");
  // Only a missing title gets the fallback name; a title stored as an empty string is kept.
  row["title"] =
      record.is_object() && record.contains("title") ? api::text(title).toStdString() : "未命名草稿";
  row["line"] =
      (QStringLiteral("本机保存 · ") + shared::dateText(api::member(record, "saved_at"))).toStdString();
  // No model role exposes this id; open() takes it from the stored record again.
  row["id"] = api::number(api::member(record, "id"));
  return row;
}

// The key travels as the route's search text, from which, with the id, the editor derives the key
// it loads the draft by.
DeskRoute editorRoute(const QString& key, const Json& record) {
  return DeskRoute(QStringLiteral("editor"), QStringLiteral("继续编辑"), key, QString(),
                   api::number(api::member(record, "id")));
}

}  // namespace drafts_list

namespace {
QList<RecordListModel::Role> draftRoles() {
  auto text = [](const char* key) {
    // The lambda keeps the bare pointer, so keys must be string literals or otherwise outlive the
    // model.
    return [key](const Json& row) { return QVariant(api::text(api::member(row, key))); };
  };
  return {{"draftKey", text("key")}, {"title", text("title")}, {"line", text("line")}};
}
}  // namespace

DraftsListState::DraftsListState(QObject* parent)
    : QObject(parent), rows(new RecordListModel(draftRoles(), this)) {}

void DraftsListState::setAppState(AppState* value) {
  if (state == value) return;
  state = value;
  // The rows come first because bindings on changed() read empty(), which counts them.
  rebuild();
  Q_EMIT changed();
}

void DraftsListState::setContext(QQuickItem* item) {
  if (feedback.context == item) return;
  feedback.context = item;
  Q_EMIT changed();
}

void DraftsListState::rebuild() {
  Json list = Json::array();
  const Json stored = state ? state->drafts() : Json::object();
  for (const auto& [key, record] : stored.items()) list.push_back(drafts_list::entry(key, record));
  rows->reset(list);
}

void DraftsListState::open(const QString& key) {
  if (!state) return;
  // Held in a local because record may refer into it.
  const Json stored = state->drafts();
  const Json& record = api::member(stored, key.toStdString().c_str());
  shared::openRoute(feedback.context, drafts_list::editorRoute(key, record));
}

// The key is taken by value: the coroutine still needs it after the caller's string may be gone.
QCoro::Task<> DraftsListState::removeDraft(QString key) {
  QPointer<DraftsListState> self(this);
  auto asking = feedback.ask(QStringLiteral("删除本机草稿？"),
                             QStringLiteral("只删除本机草稿，不改动网站投稿。"), QStringLiteral("删除"));
  // self is tested before state, since state is a member of an object that may have been destroyed
  // during the question.
  if (!co_await std::move(asking) || !self || !state) co_return;
  QPointer<AppState> app(state);
  // A settings write that fails is shown; the list stays as it was.
  auto running = feedback.run([app, key]() -> QCoro::Task<> {
    if (!app) co_return;
    co_await app->saveDraft(key, std::nullopt);
  });
  if (!co_await std::move(running) || !self) co_return;
  // The page number goes up by one, for example from 1 to 2, so this route differs from the
  // current one.
  shared::openRoute(feedback.context, DeskRoute(QStringLiteral("drafts"), QStringLiteral("本机草稿"),
                                                QString(), QString(), 0, current.page() + 1));
}
