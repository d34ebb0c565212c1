/*
 * Searches the page's template store and keeps the hits in a list model, which the other actions
 * then work from. Opening looks the chosen id up among the listed rows and leads either to the
 * stored task or to a new task made from a template, then shows the chat tab. Deletion asks first
 * and afterwards repeats the search with the saved query text, so the list follows the store. Work
 * is passed through the page's feedback object rather than run bare.
 */
#include "pages/templates/memory_tab_state.h"

#include "core/net/api.h"
#include "core/templates/template_store.h"
#include "ui/record_list_model.h"

using namespace dynamic_templates;

namespace {
QList<RecordListModel::Role> memoryRoles() {
  auto text = [](const char* key) {
    return [key](const Json& row) { return QVariant(api::text(api::member(row, key))); };
  };
  return {{"memoryId", text("id")},
          {"title", text("title")},
          {"content", text("content")},
          {"icon", [](const Json& row) {
             // Rows of any kind other than "template" get the history icon.
             return QVariant(api::text(api::member(row, "kind")) == QLatin1String("template")
                                 ? QStringLiteral("auto_awesome_mosaic")
                                 : QStringLiteral("history"));
           }}};
}
}  // namespace

MemoryTabState::MemoryTabState(QObject* parent)
    : QObject(parent), rows(new RecordListModel(memoryRoles(), this)) {}

void MemoryTabState::setPage(TemplatesPage* value) {
  if (host == value) return;
  // The old page is disconnected first, or its memoryChosen would go on starting searches here
  // after the switch.
  if (host) disconnect(host, nullptr, this, nullptr);
  host = value;
  if (host) connect(host, &TemplatesPage::memoryChosen, this, &MemoryTabState::search);
  Q_EMIT pageChanged();
}

void MemoryTabState::search() { run(queryText); }

void MemoryTabState::submit(const QString& text) {
  if (queryText != text) {
    queryText = text;
    Q_EMIT changed();
  }
  run(text);
}

void MemoryTabState::run(const QString& text) {
  // Also the slot of the page's memoryChosen(): a store that cannot be read leaves the rows.
  TemplatesPage::feedbackOf(host).guard([&] {
    DynamicTemplateStore* store = host ? host->store() : nullptr;
    // Without a page or a store the list is emptied.
    rows->reset(store ? store->search(text) : Json::array());
  });
  Q_EMIT changed();
}

void MemoryTabState::open(const QString& memoryId) {
  TemplatesPage::feedbackOf(host).guard([&] { openMemory(memoryId); });
}

void MemoryTabState::openMemory(const QString& memoryId) {
  DynamicTemplateStore* store = host ? host->store() : nullptr;
  if (!store || host->busy()) return;
  Json row;
  // The row is copied out of the model, so it stays usable if the list is reset while the memory
  // is being opened.
  for (const Json& each : rows->records())
    if (qtext(api::member(each, "id")) == memoryId) row = each;
  if (row.is_null()) return;
  const QString taskId = qtext(api::member(row, "task_id"));
  // A row that names a task never falls through to the templates: if that task is no longer in the
  // store, nothing opens.
  if (!taskId.isEmpty()) {
    if (const std::optional<Json> task = store->task(taskId)) {
      host->selectTask(*task);
      host->showTab(TemplatesPage::Chat);
    }
    return;
  }
  QString templateId = memoryId;
  // The prefix is nine characters long, so "template.abc" becomes "abc"; an id without it is
  // compared as it stands.
  if (templateId.startsWith(QLatin1String("template."))) templateId.remove(0, 9);
  for (const DynamicTemplate& item : store->templates()) {
    if (item.id() != templateId) continue;
    host->createTask(item);
    host->showTab(TemplatesPage::Chat);
    return;
  }
}

void MemoryTabState::remove(const QString& memoryId) {
  TemplatesPage::feedbackOf(host).launch(deleteMemory(memoryId));
}

QCoro::Task<> MemoryTabState::deleteMemory(QString memoryId) {
  QPointer<MemoryTabState> self(this);
  // The page is held apart from this tab, so a confirmed deletion still goes through if the tab is
  // destroyed during the question. The tab itself is needed only for the new search.
  QPointer<TemplatesPage> page = host;
  if (!page) co_return;
  auto asking = page->confirm(QStringLiteral("删除记忆？"), QStringLiteral("任务和对话仍保留。"),
                              QStringLiteral("删除"));
  const bool yes = co_await std::move(asking);
  if (!yes || !page || !page->store()) co_return;
  page->store()->deleteMemory(memoryId);
  if (self && page->current()) self->search();
}
