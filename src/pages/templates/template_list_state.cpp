/*
 * Turns the store's templates and task summaries into rows for two list models, and carries out
 * the actions a user starts on those rows. A change signalled by the page leads to refresh, which
 * rebuilds both lists from the store. Actions from the list stop while the page is busy, then
 * either run at once under the page's guard or launch a coroutine with the page's feedback. The
 * page is held weakly, so the deleting coroutines look at it again after their question.
 */
#include "pages/templates/template_list_state.h"

#include <QSaveFile>

#include "base/failure.h"
#include "core/net/api.h"
#include "core/templates/dynamic_template.h"
#include "core/templates/template_store.h"
#include "pages/templates/template_editor_state.h"
#include "pages/templates/template_runs.h"
#include "ui/record_list_model.h"

using namespace dynamic_templates;

namespace template_list {

QString kindIcon(const QString& kind) {
  if (kind == QLatin1String("game")) return QStringLiteral("sports_esports");
  if (kind == QLatin1String("asmr")) return QStringLiteral("headphones");
  if (kind == QLatin1String("comic")) return QStringLiteral("menu_book");
  if (kind == QLatin1String("animation")) return QStringLiteral("movie");
  return QStringLiteral("auto_awesome_mosaic");
}

// Version 3 of a kind labelled X gives the line "X · v3". The rows hold text and flags only, so
// actions find the template again by its id.
Json templateRows(const QList<DynamicTemplate>& templates, const QString& openTemplateId) {
  Json rows = Json::array();
  for (const DynamicTemplate& item : templates) {
    Json row = Json::object();
    row["id"] = utf8(item.id());
    row["name"] = utf8(item.name());
    row["line"] = utf8(labelOf(dynamicKindLabels(), item.kind()) + QStringLiteral(" · v") +
                       QString::number(item.version()));
    row["icon"] = utf8(kindIcon(item.kind()));
    // With no open template the id is empty; the first test keeps an empty id from ever matching a
    // row.
    row["chosen"] = !openTemplateId.isEmpty() && item.id() == openTemplateId;
    rows.push_back(std::move(row));
  }
  return rows;
}

// A task with an empty title gets a placeholder, so its row still shows something to choose.
Json taskRows(const Json& summaries, const QString& openTaskId) {
  Json rows = Json::array();
  for (const Json& summary : api::rows(summaries)) {
    const QString id = qtext(api::member(summary, "id"));
    const QString title = qtext(api::member(summary, "title"));
    Json row = Json::object();
    row["id"] = utf8(id);
    row["title"] = utf8(title.isEmpty() ? QStringLiteral("未命名投稿") : title);
    row["line"] = utf8(qtext(api::member(summary, "template_name")) + QStringLiteral(" · ") +
                       dynamicStatusLabel(qtext(api::member(summary, "status"))));
    row["open"] = !openTaskId.isEmpty() && id == openTaskId;
    rows.push_back(std::move(row));
  }
  return rows;
}

QString exportFileName(const QString& taskId) {
  return QStringLiteral("岚帆投稿任务-") + taskId + QStringLiteral(".json");
}

}  // namespace template_list

namespace {
QList<RecordListModel::Role> templateRoles() {
  auto text = [](const char* key) {
    // The key is captured by value because this inner function is called after the outer one has
    // returned; the pointer stays valid since the keys are string literals.
    return [key](const Json& row) { return QVariant(api::text(api::member(row, key))); };
  };
  return {{"templateId", text("id")},
          {"name", text("name")},
          {"line", text("line")},
          {"icon", text("icon")},
          {"chosen", [](const Json& row) { return QVariant(api::member(row, "chosen") == true); }}};
}
QList<RecordListModel::Role> taskRoles() {
  auto text = [](const char* key) {
    return [key](const Json& row) { return QVariant(api::text(api::member(row, key))); };
  };
  return {{"taskId", text("id")},
          {"title", text("title")},
          {"line", text("line")},
          {"open", [](const Json& row) { return QVariant(api::member(row, "open") == true); }}};
}
}  // namespace

TemplateListState::TemplateListState(QObject* parent)
    : QObject(parent),
      templateModel(new RecordListModel(templateRoles(), this)),
      taskModel(new RecordListModel(taskRoles(), this)) {}

void TemplateListState::setPage(TemplatesPage* value) {
  if (host == value) return;
  // Without this the former page's changed() would go on refreshing the list.
  if (host) disconnect(host, nullptr, this, nullptr);
  host = value;
  if (host) connect(host, &TemplatesPage::changed, this, &TemplateListState::refresh);
  // Also runs when the page was set to null, which empties both lists.
  refresh();
  Q_EMIT pageChanged();
}

// No page counts as busy, so an action that has passed this check can use host without a null test
// of its own.
bool TemplateListState::busy() const { return !host || host->busy(); }

void TemplateListState::refresh() {
  // Also the slot of the page's changed(): a store that cannot be read leaves the rows as they were.
  act([this] {
    DynamicTemplateStore* store = host ? host->store() : nullptr;
    if (!store || store->closed()) {
      templateModel->reset(Json::array());
      taskModel->reset(Json::array());
    } else {
      // Both row sets are built before either model is reset: a throw while reading the tasks
      // leaves the template list untouched too.
      Json templates = template_list::templateRows(store->templates(), host->openTemplateId());
      Json tasks = template_list::taskRows(store->taskSummaries(), host->openTaskId());
      templateModel->reset(std::move(templates));
      taskModel->reset(std::move(tasks));
    }
  });
  // Sent even when the reading failed, because the busy property is announced by the same signal.
  Q_EMIT changed();
}

bool TemplateListState::act(const std::function<void()>& action) {
  return TemplatesPage::feedbackOf(host).guard(action);
}

// Reads the store afresh and returns a copy, so an id whose template has gone since the rows were
// built gives none, and the calling action then does nothing.
std::optional<DynamicTemplate> TemplateListState::findTemplate(const QString& id) const {
  DynamicTemplateStore* store = host ? host->store() : nullptr;
  if (!store) return std::nullopt;
  for (const DynamicTemplate& item : store->templates())
    if (item.id() == id) return item;
  return std::nullopt;
}

void TemplateListState::chosen() {
  if (inSheet && host) Q_EMIT host->sheetDone();
}

// Works without a page as well, since feedbackOf accepts null.
void TemplateListState::run(QCoro::Task<> task) { TemplatesPage::feedbackOf(host).launch(std::move(task)); }

void TemplateListState::create() {
  if (busy()) return;
  run(templates_page::editTemplate(host));
}

void TemplateListState::startTask(const QString& templateId) {
  if (busy()) return;
  act([&] {
    if (const auto found = findTemplate(templateId)) {
      chosen();
      host->createTask(*found);
    }
  });
}

void TemplateListState::edit(const QString& templateId) {
  if (busy()) return;
  act([&] {
    if (auto found = findTemplate(templateId)) run(templates_page::editTemplate(host, std::move(found)));
  });
}

void TemplateListState::refine(const QString& templateId) {
  if (busy()) return;
  act([&] {
    if (auto found = findTemplate(templateId)) run(templates_page::refineTemplate(host, std::move(*found)));
  });
}

void TemplateListState::copy(const QString& templateId) {
  if (busy()) return;
  run(copyTemplate(templateId));
}

// The id is taken by value because the coroutine can outlast the string its caller passed.
QCoro::Task<> TemplateListState::copyTemplate(QString templateId) {
  const auto found = findTemplate(templateId);
  if (!found) co_return;
  Json copy = copyDynamicJson(found->json());
  // A new id separates the copy from its original. It goes to the editor as a learned map, not as
  // an existing template, so it is saved as a new template instead of the original's next version.
  copy["id"] = utf8(api::nonce());
  copy["name"] = utf8(found->name() + QStringLiteral(" · 副本"));
  auto editing = templates_page::editTemplate(host, std::nullopt, std::move(copy));
  co_await std::move(editing);
}

void TemplateListState::removeTemplate(const QString& templateId) {
  if (busy()) return;
  run(deleteTemplate(templateId));
}

QCoro::Task<> TemplateListState::deleteTemplate(QString templateId) {
  // After the question this list may be gone, so the code below it uses only this local pointer
  // and the id parameter, not the members.
  QPointer<TemplatesPage> page = host;
  if (!page) co_return;
  auto asking =
      page->confirm(QStringLiteral("删除模板？"), QStringLiteral("已存在的任务会保留各自使用的模板版本。"),
                    QStringLiteral("删除"));
  const bool yes = co_await std::move(asking);
  // The page can vanish or its store close while the question is open; either one ends the
  // deletion, just as a refusal does.
  if (!yes || !page || !page->store()) co_return;
  page->store()->deleteTemplate(templateId);
  // The deletion stands even if the page is no longer current; only the rebuild is left out then.
  if (page->current()) page->rebuild();
}

void TemplateListState::learn() {
  if (busy()) return;
  run(templates_page::learn(host));
}

void TemplateListState::openTask(const QString& taskId) {
  if (busy() || !host->store()) return;
  act([&] {
    // The whole task is read here because its row carries just the texts shown and a flag.
    if (const std::optional<Json> found = host->store()->task(taskId)) {
      chosen();
      host->selectTask(*found);
    }
  });
}

void TemplateListState::exportTask(const QString& taskId) {
  if (busy()) return;
  Q_EMIT exportPathRequested(taskId, template_list::exportFileName(taskId));
}

void TemplateListState::exportChosen(const QString& taskId, const QUrl& file) {
  const QString path = file.isLocalFile() ? file.toLocalFile() : file.toString();
  if (!path.isEmpty()) writeExport(taskId, path);
}

void TemplateListState::writeExport(const QString& taskId, const QString& path) {
  if (!host) return;
  const bool written = act([&] {
    DynamicTemplateStore* store = host->store();
    if (!store) throw ApiFailure(499, QStringLiteral("模板库已关闭"));
    const QByteArray bytes = store->exportTask(taskId).toUtf8();
    // QSaveFile replaces the target only on commit, so a failed or short write leaves an earlier
    // file at that path as it was. A short write counts as a failure, hence the comparison of
    // sizes.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
      throw ApiFailure(400, QStringLiteral("任务未能导出：") + file.errorString());
  });
  // Reports success only; a thrown failure is left to the guard inside act.
  if (written && host) host->message(QStringLiteral("任务与对话已导出到 ") + path);
}

void TemplateListState::removeTask(const QString& taskId) {
  if (busy()) return;
  run(deleteTask(taskId));
}

QCoro::Task<> TemplateListState::deleteTask(QString taskId) {
  QPointer<TemplatesPage> page = host;
  if (!page) co_return;
  auto asking =
      page->confirm(QStringLiteral("删除任务与对话？"),
                    QStringLiteral("同时删除此任务的本机记忆。官网投稿不会删除。"), QStringLiteral("删除"));
  const bool yes = co_await std::move(asking);
  if (!yes || !page || !page->store()) co_return;
  page->store()->deleteTask(taskId);
  // The open task is dropped before the rebuild, so the rows are not built with the id of a
  // deleted task as the open one.
  if (page->openTaskId() == taskId) page->dropTask();
  if (page->current()) page->rebuild();
}
