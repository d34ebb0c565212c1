/*
 * Runs one account's template tasks: it opens that account's store, keeps the open task as a JSON
 * copy, and lets chat messages fill its fields. A message goes from send() through perform(),
 * which allows one step at a time and reports failures, to messageStep(), which stores it, absorbs
 * its data, fetches linked pages and replies with what is missing. rebuild() tells the view to
 * read the state again. Code that resumes after an await checks that the page lives, is open and
 * still belongs to the account in use; a serial number tells whether the task was switched
 * meanwhile.
 */
#include "pages/templates/dynamic_templates_page_state.h"

#include <QScopeGuard>
#include <QTimer>

#include "base/failure.h"
#include "base/regex.h"
#include "core/ai/ai_transport.h"
#include "core/config/deployment.h"
#include "core/diagnostics/zone.h"
#include "core/net/api.h"
#include "core/state/app_state_values.h"
#include "core/state/secure_vault.h"
#include "core/templates/dynamic_task.h"
#include "core/templates/dynamic_template.h"
#include "core/templates/pending_submits.h"
#include "core/templates/template_store.h"
#include "pages/templates/template_ai_settings.h"
#include "pages/templates/template_edit.h"
#include "ui/record_list_model.h"
#include "ui/shared_actions.h"

using namespace dynamic_templates;

namespace {

QList<RecordListModel::Role> messageRoles() {
  // The returned getters keep the bare pointer, so key must outlive the model; the string literals
  // passed here do.
  auto text = [](const char* key) {
    return [key](const Json& row) -> QVariant { return api::text(api::member(row, key)); };
  };
  return {
      {"seq", [](const Json& row) -> QVariant { return api::number(api::member(row, "seq")); }},
      {"role", text("role")},
      {"content", text("content")},
      {"caption",
       [](const Json& row) -> QVariant {
         const QString role = api::text(api::member(row, "role"));
         if (role == u"user") return QStringLiteral("你");
         if (role == u"tool") return QStringLiteral("来源提取");
         return QStringLiteral("投稿助手");
       }},
      {"mine", [](const Json& row) -> QVariant { return api::text(api::member(row, "role")) == u"user"; }},
      {"icon",
       [](const Json& row) -> QVariant {
         const QString role = api::text(api::member(row, "role"));
         if (role == u"user") return QStringLiteral("person");
         if (role == u"tool") return QStringLiteral("link");
         return QStringLiteral("auto_awesome");
       }},
  };
}

bool exactlyTrue(const Json& value) { return value.is_boolean() && value.get<bool>(); }

}  // namespace

DynamicTemplatesPageState::DynamicTemplatesPageState(QObject* parent)
    : TemplatesPage(parent), messageModel(new RecordListModel(messageRoles(), this)) {
  ask = viewPrompts();
}

// Destroying an open page ends its pending question and closes its store through the same path as
// an explicit close.
DynamicTemplatesPageState::~DynamicTemplatesPageState() { close(); }

void DynamicTemplatesPageState::setAppState(AppState* value) {
  if (state == value) return;
  state = value;
  Q_EMIT appStateChanged();
}

void DynamicTemplatesPageState::setHandOff(EditorHandOff* value) {
  if (editor == value) return;
  editor = value;
  Q_EMIT appStateChanged();
}

void DynamicTemplatesPageState::setContext(QQuickItem* item) {
  if (view == item) return;
  view = item;
  Q_EMIT appStateChanged();
}

void DynamicTemplatesPageState::setPrompts(TemplatePrompts replacement) {
  customPrompts = true;
  // Gaps in the replacement are filled with the view's own prompts, so callers can call any member
  // without testing it for empty.
  const TemplatePrompts fallback = viewPrompts();
  if (!replacement.choose) replacement.choose = fallback.choose;
  if (!replacement.input) replacement.input = fallback.input;
  if (!replacement.confirm) replacement.confirm = fallback.confirm;
  if (!replacement.pickFile) replacement.pickFile = fallback.pickFile;
  if (!replacement.message) replacement.message = fallback.message;
  if (!replacement.dialog) replacement.dialog = fallback.dialog;
  ask = std::move(replacement);
}

void DynamicTemplatesPageState::setTransportFactory(TransportFactory factory) {
  makeTransport = std::move(factory);
}

// The view's answers ------------------------------------------------------------------------------

void DynamicTemplatesPageState::askView(const QString& kind, const QVariantMap& details) {
  Q_EMIT questionAsked(kind, details);
  Q_EMIT questionChanged();
}

shared::Feedback DynamicTemplatesPageState::feedback() const {
  // Built anew for each call, so a view or prompts set later are picked up.
  shared::Feedback said;
  said.source = QStringLiteral("dynamic-templates");
  said.context = view;
  said.confirm = ask.confirm;
  said.message = ask.message;
  said.pickImage = ask.pickFile;
  return said;
}

TemplatePrompts DynamicTemplatesPageState::viewPrompts() {
  // The prompts may be called after the page is gone, so they hold a weak pointer and then answer
  // as if cancelled: -1, no text, false.
  QPointer<DynamicTemplatesPageState> self(this);
  TemplatePrompts prompts;
  prompts.choose = [self](QString heading, QVariantList entries) -> QCoro::Task<int> {
    if (!self) co_return -1;
    // The question opens before the view is told, because a view that answers within the signal
    // would otherwise find nothing to answer.
    QCoro::Task<QString> asking = self->question.ask();
    self->askView(QStringLiteral("choose"), {{"heading", heading}, {"entries", entries}});
    const QString chosen = co_await std::move(asking);
    if (self) Q_EMIT self->questionChanged();
    // Answers arrive as text: "2" becomes index 2, while an empty or non-numeric answer becomes
    // -1, which callers read as cancelled.
    bool number = false;
    const int index = chosen.toInt(&number);
    co_return number ? index : -1;
  };
  prompts.input = [self](QString kind) -> QCoro::Task<std::optional<QString>> {
    if (!self) co_return std::nullopt;
    QCoro::Task<QString> asking = self->question.ask();
    self->askView(QStringLiteral("input"), {{"kind", kind}});
    const QString typed = co_await std::move(asking);
    if (self) Q_EMIT self->questionChanged();
    // Empty text counts as cancelled, so callers cannot receive an empty string from here.
    if (typed.isEmpty()) co_return std::nullopt;
    co_return typed;
  };
  prompts.confirm = [self](QString title, QString text, QString action) -> QCoro::Task<bool> {
    if (!self) co_return false;
    co_return co_await shared::confirm(self->view, std::move(title), std::move(text), std::move(action));
  };
  prompts.pickFile = [self]() -> QCoro::Task<QString> {
    if (!self) co_return QString();
    QCoro::Task<QString> asking = self->question.ask();
    self->askView(QStringLiteral("image"), {});
    const QString path = co_await std::move(asking);
    if (self) Q_EMIT self->questionChanged();
    co_return path;
  };
  prompts.message = [self](QString text) {
    if (self) shared::message(self->view, text);
  };
  prompts.dialog = [self](QString file, QVariantMap properties) -> QCoro::Task<bool> {
    if (!self) co_return false;
    co_return co_await shared::popup(self->view, std::move(file), std::move(properties));
  };
  return prompts;
}

void DynamicTemplatesPageState::answer(const QString& value) { question.answer(value); }

QCoro::Task<bool> DynamicTemplatesPageState::confirm(QString title, QString body, QString action) {
  return ask.confirm(std::move(title), std::move(body), std::move(action));
}

QCoro::Task<bool> DynamicTemplatesPageState::dialog(QString file, QVariantMap properties) {
  return ask.dialog(std::move(file), std::move(properties));
}

void DynamicTemplatesPageState::message(const QString& text) { ask.message(text); }

void DynamicTemplatesPageState::imageChosen(const QUrl& file) {
  question.answer(file.isLocalFile() ? file.toLocalFile() : file.toString());
}

// Frame ---------------------------------------------------------------------------------------------

QString DynamicTemplatesPageState::taskId() const {
  return taskCopy ? api::text(api::member(*taskCopy, "id")) : QString();
}

QString DynamicTemplatesPageState::subtitle() const {
  if (!taskCopy) return QStringLiteral("记住你的格式，接着你的创作");
  return api::text(api::member(api::member(*taskCopy, "template"), "name"));
}

void DynamicTemplatesPageState::setMessageInput(const QString& text) {
  if (input == text) return;
  input = text;
  Q_EMIT messageInputChanged();
}

void DynamicTemplatesPageState::setTab(int value) {
  // Values outside the tab range are ignored. Choosing the memory tab emits memoryChosen even when
  // it is already open.
  if (value < Chat || value > Memory) return;
  currentTab = value;
  rebuild();
  if (value == Memory) Q_EMIT memoryChosen();
}

void DynamicTemplatesPageState::setBanner(const QString& text) {
  bannerText = text;
  rebuild();
}

void DynamicTemplatesPageState::rebuild() { Q_EMIT changed(); }

bool DynamicTemplatesPageState::current() const {
  // False once the page is closed, the account differs from the one at start, or no valid account
  // was there. Awaited code asks this before it touches the page's state.
  return !closedFlag && state && ownerUid > 0 && state->uid() == ownerUid;
}

// Lifecycle -----------------------------------------------------------------------------------------

void DynamicTemplatesPageState::act(const std::function<void()>& action) const { feedback().guard(action); }

void DynamicTemplatesPageState::launch(QCoro::Task<> task) const { feedback().launch(std::move(task)); }

void DynamicTemplatesPageState::start() {
  // Runs again after a failed start ("重试"), never beside one still running or once the store is open.
  if (starting || database || closedFlag) return;
  // The account is fixed by the first start that finds one. A later switch makes current() false
  // and does not move the page to the new account.
  if (state && ownerUid == 0) ownerUid = state->uid();
  starting = true;
  launch(initialize());
}

QCoro::Task<> DynamicTemplatesPageState::initialize() {
  if (state && ownerUid == 0) ownerUid = state->uid();
  QPointer<DynamicTemplatesPageState> self(this);
  // Cleared on each way out, an exception included; otherwise a failed start could not be tried
  // again.
  auto done = qScopeGuard([self] {
    if (self) self->starting = false;
  });
  if (database || closedFlag) co_return;
  bannerText.clear();
  Q_EMIT changed();
  try {
    co_await startup();
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    zone::record(failure, QStringLiteral("dynamic-templates"));
    if (self && self->current()) self->setBanner(api::failureText(failure));
  }
}

// Opens the store first, since the kept submits are written into it; guidance and categories
// follow, and the first rebuild already shows the page before they have loaded.
QCoro::Task<> DynamicTemplatesPageState::startup() {
  QPointer<DynamicTemplatesPageState> self(this);
  const QString base = state ? state->supportDirectory() : QString();
  std::unique_ptr<DynamicTemplateStore> opened = co_await DynamicTemplateStore::open(ownerUid, base);
  if (!self || !self->current()) {
    // The page may have closed before it owned this store, so close() could not reach it and it
    // has to be closed here.
    opened->close();
    co_return;
  }
  self->database = std::move(opened);
  self->aiTransport = self->makeTransport ? self->makeTransport(self) : new AiTransport(self);
  if (!self->database->recoveryNotice().isEmpty()) self->setBanner(self->database->recoveryNotice());
  self->rebuild();
  co_await self->settleKeptSubmits();
  if (!self) co_return;
  self->guidance = co_await SubmissionGuidance::load();
  if (!self) co_return;
  if (self->state && self->state->categories().empty()) {
    co_await self->state->loadCategories();
    if (!self) co_return;
  }
  if (self->current()) self->rebuild();
}

// Submits of this account that the editor could not record in the database are recorded now;
// when the database still refuses, the banner says so and they stay kept.
QCoro::Task<> DynamicTemplatesPageState::settleKeptSubmits() {
  if (!state || !database) co_return;
  QPointer<DynamicTemplatesPageState> self(this);
  PendingSubmits pending(state->preferences());
  if (pending.of(ownerUid).isEmpty()) co_return;
  try {
    co_await dynamic_templates::settlePending(*database, pending, ownerUid);
  } catch (...) {
    // A refusal becomes a banner and startup goes on, so one kept submit does not block the page.
    if (self && self->current())
      self->setBanner(QStringLiteral("已提交的投稿还没能记入任务：") +
                      api::failureText(std::current_exception()));
  }
}

void DynamicTemplatesPageState::close() {
  if (closedFlag) return;
  // Set before the question is answered: the code that this resumes then sees current() as false
  // and stops.
  closedFlag = true;
  question.answer(QString());
  if (aiTransport) aiTransport->close();
  if (database) database->close();
}

// The shared operations --------------------------------------------------------------------------

QCoro::Task<> DynamicTemplatesPageState::perform(std::function<QCoro::Task<>()> step) {
  if (isBusy || !current()) co_return;
  QPointer<DynamicTemplatesPageState> self(this);
  isBusy = true;
  bannerText.clear();
  rebuild();
  // The failure is carried out of the handler, so that the check for a living page comes first and
  // success and failure share the release of isBusy below.
  std::exception_ptr failure;
  try {
    co_await step();
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (failure) {
    try {
      const QString text = api::failureText(failure);
      if (self->current()) self->bannerText = text;
      // The banner goes with the next step, so the failure is also written into the task's
      // conversation, where it stays.
      if (self->taskCopy) {
        self->database->addMessage(
            self->taskId(), QStringLiteral("assistant"),
            QStringLiteral("本步未完成：") + text + QStringLiteral("。已保留现有资料，可重试。"));
        self->reloadMessages();
      }
    } catch (...) {
      // If even the note cannot be stored, the busy flag is released before the error goes on;
      // otherwise later steps would be refused.
      if (self->current()) self->isBusy = false;
      self->rebuild();
      throw;
    }
  }
  if (self->current()) {
    self->isBusy = false;
    self->rebuild();
  }
}

// Lets a storage failure reach the caller; writeQuietly() turns it into a banner.
void DynamicTemplatesPageState::save() {
  if (!taskCopy || !database) return;
  database->saveTask(*taskCopy);
  if (current()) rebuild();
}

void DynamicTemplatesPageState::writeQuietly() {
  if (!taskCopy || !database) return;
  try {
    database->saveTask(*taskCopy);
  } catch (...) {
    // Typing goes on; the user learns that the text is not stored yet.
    const QString text = api::failureText(std::current_exception());
    zone::record(std::current_exception(), QStringLiteral("dynamic-templates"));
    if (current()) setBanner(text);
  }
}

void DynamicTemplatesPageState::reply(const QString& text) {
  if (!taskCopy || !database) return;
  database->addMessage(taskId(), QStringLiteral("assistant"), text);
  reloadMessages();
}

void DynamicTemplatesPageState::reloadMessages() {
  if (!taskCopy || !database) return;
  messageModel->update(database->messages(taskId()));
  if (!current()) return;
  rebuild();
  QPointer<DynamicTemplatesPageState> self(this);
  // Waits one turn of the event loop, so the view can take in the new rows before it scrolls. As
  // context object the page cancels the call when destroyed.
  QTimer::singleShot(0, this, [self] {
    if (self && self->current()) Q_EMIT self->scrollChatToEnd();
  });
}

void DynamicTemplatesPageState::createTask(const DynamicTemplate& from) {
  if (!database) return;
  // Stored first: a task that cannot be written never replaces the open one.
  Json made = newDynamicTask(from);
  database->saveTask(made);
  taskCopy = std::move(made);
  // A new serial makes fetches still running for the former task drop their results.
  ++serial;
  database->addMessage(
      taskId(), QStringLiteral("assistant"),
      QStringLiteral("已使用「") + from.name() + QStringLiteral("」v") + QString::number(from.version()) +
          QStringLiteral("。发送作品链接、下载链接和补充要求；也可以到“资料”上传封面与证明。缺少的资料"
                         "会列在这里，预览确认后再交给编辑器提交。"));
  currentTab = Chat;
  reloadMessages();
  rebuild();
}

void DynamicTemplatesPageState::selectTask(const Json& chosen) {
  taskCopy = copyDynamicJson(chosen);
  ++serial;
  bannerText.clear();
  // Cleared first, so the update starts from an empty list rather than from the former task's
  // rows.
  messageModel->reset(Json::array());
  reloadMessages();
  rebuild();
}

void DynamicTemplatesPageState::dropTask() {
  taskCopy.reset();
  ++serial;
  messageModel->reset(Json::array());
  rebuild();
}

// A fetch begun at serial 4 is discarded when the count has moved to 5, even if the same task was
// opened again.
bool DynamicTemplatesPageState::sameTask(int taskSerial) const { return taskCopy && taskSerial == serial; }

// A task that dynamicMissing() cannot read gives an empty list, so the label and chip getters
// built on this do not throw for it.
QStringList DynamicTemplatesPageState::missingKeys() const {
  if (!taskCopy) return {};
  try {
    return dynamicMissing(*taskCopy);
  } catch (...) {
    return {};
  }
}

QStringList DynamicTemplatesPageState::missingLabels() const {
  QStringList labels;
  for (const QString& key : missingKeys()) {
    const QString label = labelOf(dynamicFieldLabels(), key);
    labels.append(label.isEmpty() ? key : label);
  }
  return labels;
}

QString DynamicTemplatesPageState::missingList() const { return missingLabels().join(u"、"); }

QVariantList DynamicTemplatesPageState::missingChips() const {
  QVariantList chips;
  for (const QString& label : missingLabels()) chips.append(QStringLiteral("补充") + label);
  return chips;
}

void DynamicTemplatesPageState::openMissing() { setTab(Materials); }

// The built-in AI ---------------------------------------------------------------------------------

QCoro::Task<Json> DynamicTemplatesPageState::builtinTask(Json request) {
  if (!current() || !aiTransport) throw ApiFailure(409, QStringLiteral("账号已切换"));
  QPointer<DynamicTemplatesPageState> self(this);
  // Held apart from the page, because a rejected sign-in must be handled even when the page is
  // gone by the time the answer comes.
  QPointer<AppState> app(state);
  const qint64 uid = ownerUid;
  AiTransport::JsonOptions options;
  options.body = std::move(request);
  options.token = state->token();
  options.builtin = true;
  options.timeout = std::chrono::seconds(180);
  const QUrl address(deployment::current().serviceOrigin + QStringLiteral("/ai/v3/task"));
  try {
    Json answer = co_await aiTransport->json(address, std::move(options));
    if (!self || !self->current()) throw ApiFailure(409, QStringLiteral("账号已切换"));
    co_return answer;
  } catch (const ApiFailure& failure) {
    // A 401 ends the session just when the account that sent the request is still in use; a late
    // answer for a former account must not sign out the new one.
    if (failure.code() == 401 && app && app->uid() == uid) {
      app->expireIdentity();
      // C++ does not allow co_await inside a catch handler, so the removal runs detached.
      zone::detach(SecureVault().remove(SecureVaultKeys::chat(uid)));
    }
    throw;
  }
}

// Sending -----------------------------------------------------------------------------------------

void DynamicTemplatesPageState::startSend() { launch(send()); }

void DynamicTemplatesPageState::startAiEdit() {
  if (!taskCopy) return;
  launch(templates_page::aiEdit(this));
}

void DynamicTemplatesPageState::startSettings() {
  if (isBusy || !current()) return;
  launch(templates_page::settings(this));
}

QCoro::Task<> DynamicTemplatesPageState::send() {
  const QString text = input.trimmed();
  if (text.isEmpty() || !database || isBusy) co_return;
  // Phrases that ask for earlier work, such as 继续上次 or 上次的投稿, lead to recovery instead of being
  // stored as an instruction to the open task.
  static const Regex recovery(QStringLiteral("继续上次|继续之前|恢复任务|找回|查找记录|搜索记忆|上次.*投稿"));
  if (recovery.test(text)) {
    co_await recoverTaskIntent(text);
    co_return;
  }
  if (taskCopy && exactlyTrue(api::member(*taskCopy, "needs_latest")) &&
      api::number(api::member(*taskCopy, "post_id")) > 0) {
    // The local copy of a submitted post may lag behind the site, so editing waits for a reload.
    // The typed text stays in the input.
    bannerText = QStringLiteral("这篇投稿已提交到官网，请先在“资料”载入官网最新内容，再继续修改。");
    currentTab = Materials;
    rebuild();
    co_return;
  }
  QPointer<DynamicTemplatesPageState> self(this);
  if (!taskCopy) {
    // Without an open task the message first picks a template; nothing is stored until one is
    // chosen, so a cancelled choice leaves the text in the input.
    const QList<DynamicTemplate> candidates = matchDynamicTemplates(database->templates(), text);
    if (candidates.isEmpty()) {
      ask.message(QStringLiteral("先选择一个模板，或创建自己的模板"));
      co_return;
    }
    QVariantList entries;
    for (const DynamicTemplate& candidate : candidates)
      entries.append(
          QVariantMap{{"title", candidate.name()},
                      {"subtitle", labelOf(dynamicKindLabels(), candidate.kind()) + QStringLiteral(" · v") +
                                       QString::number(candidate.version())},
                      {"icon", QStringLiteral("dashboard_customize")}});
    const int chosen = co_await ask.choose(QStringLiteral("使用哪个模板？"), entries);
    if (!self || !self->current() || chosen < 0 || chosen >= candidates.size()) co_return;
    self->createTask(candidates[chosen]);
  }
  std::function<QCoro::Task<>()> step = [this, text] { return messageStep(text); };
  co_await self->perform(std::move(step));
}

QCoro::Task<> DynamicTemplatesPageState::messageStep(QString text) {
  QPointer<DynamicTemplatesPageState> self(this);
  if (!taskCopy) co_return;
  // Stored before anything is parsed or fetched, so the message survives a later failure.
  database->addMessage(taskId(), QStringLiteral("user"), text);
  // The typed text leaves the field only once it is stored.
  if (input.trimmed() == text) setMessageInput(QString());
  const QStringList acknowledgements = absorbDynamicMessage(*taskCopy, text);
  (*taskCopy)["last_instruction"] = utf8(text);
  save();
  reloadMessages();
  // A page that cannot be fetched ends the step here: no AI edit and no reply follow, and
  // perform() reports the failure.
  co_await extractSources(false);
  if (!self || !self->current() || !self->taskCopy) co_return;
  static const Regex editWords(
      QStringLiteral("修改|改成|缩短|精简|整理|排版|润色|翻译|审核|删除|删掉|添加|增加|替换"));
  // The AI is called when the message brought no data of its own, contains an edit word and there
  // is something to rewrite. With a description stored, 缩短简介 qualifies; in an empty task the same
  // words are just saved.
  if (acknowledgements.isEmpty() && editWords.test(text)) {
    const Json fields = self->fieldsOf();
    const bool material = !api::text(api::member(fields, "description")).isEmpty() ||
                          !api::text(api::member(fields, "body_html")).isEmpty() ||
                          !api::rows(api::member(*self->taskCopy, "sources")).empty();
    if (material) {
      co_await templates_page::applyAiInstruction(self.data(), text);
      if (!self || !self->current()) co_return;
    }
  }
  const QString first = acknowledgements.isEmpty()
                            ? QStringLiteral("已保存这条要求。需要改写正文时，点击“AI 按要求修改”。")
                            : acknowledgements.join(u"；");
  const QStringList missing = self->missingLabels();
  const QString second = missing.isEmpty()
                             ? QStringLiteral("资料已齐全，可以查看预览并继续投稿。")
                             : QStringLiteral("还需补充：") + missing.join(u"、") + QStringLiteral("。");
  self->reply(first + u'\n' + second);
  self->save();
}

// Recovery ----------------------------------------------------------------------------------------

QCoro::Task<> DynamicTemplatesPageState::recoverTaskIntent(QString text) {
  if (!database) co_return;
  // Search keys come from the text in three ways: work ids, work kinds and the first quoted title.
  // With no key found, every task that tasks() returns becomes a candidate.
  QStringList keys;
  static const Regex workId(QStringLiteral("RJ[0-9]{6,12}"), QStringLiteral("i"));
  for (const RegexMatch& match : workId.matchAll(text)) {
    // Upper case makes rj123456 and RJ123456 one key and fits the case-sensitive search in built
    // below.
    const QString id = match.text().toUpper();
    if (!keys.contains(id)) keys.append(id);
  }
  for (const char* word : {"游戏", "音声", "漫画", "动画"}) {
    const QString kind = QString::fromUtf8(word);
    if (text.contains(kind) && !keys.contains(kind)) keys.append(kind);
  }
  static const Regex quoted(QStringLiteral("[「“\"]([^」”\"]{2,80})[」”\"]"));
  if (const auto match = quoted.match(text)) {
    const QString title = match->captured(1);
    if (!keys.contains(title)) keys.append(title);
  }

  // The hash has no order of its own; this list keeps the order in which tasks were found, and
  // search hits come ahead of the general scan.
  QStringList order;
  QHash<QString, Json> candidates;
  // An id is listed once. With replace the newer reading takes over the stored copy but keeps its
  // place; without it the first one stays.
  auto add = [&](const Json& found, bool replace) {
    const QString id = api::text(api::member(found, "id"));
    if (id.isEmpty()) return;
    if (!candidates.contains(id))
      order.append(id);
    else if (!replace)
      return;
    candidates.insert(id, found);
  };
  for (const QString& key : keys) {
    for (const Json& row : database->search(key)) {
      const QString taskOf = api::text(api::member(row, "task_id"));
      if (taskOf.isEmpty()) continue;
      if (const std::optional<Json> found = database->task(taskOf)) add(*found, true);
    }
  }
  for (const Json& each : database->tasks()) {
    const Json fields = api::object(api::member(each, "fields"));
    const Json& urls = api::member(fields, "source_urls");
    // Title, template name and links are joined into one text, so a key may match in any of them.
    const QString built = api::text(api::member(fields, "title")) + u' ' +
                          api::text(api::member(api::member(each, "template"), "name")) + u' ' +
                          QString::fromStdString(urls.is_null() ? std::string("[]") : urls.dump());
    const bool qualifies = keys.isEmpty() || std::any_of(keys.begin(), keys.end(), [&](const QString& key) {
                             return built.contains(key);
                           });
    if (qualifies) add(each, false);
  }
  if (closedFlag) co_return;
  if (order.isEmpty()) {
    setBanner(QStringLiteral("没有找到对应历史任务，可以到“记忆”换一个作品名或 RJ 编号搜索。"));
    co_return;
  }
  QVariantList entries;
  QList<Json> offered;
  // At most 12 are offered. Entries and offered grow together, so the chosen index fits both.
  for (const QString& id : order.mid(0, 12)) {
    const Json& each = candidates[id];
    const QString title = api::text(api::member(api::member(each, "fields"), "title"));
    entries.append(QVariantMap{
        {"title", title.isEmpty() ? QStringLiteral("未命名投稿") : title},
        {"subtitle", api::text(api::member(api::member(each, "template"), "name")) + QStringLiteral(" · ") +
                         dynamicStatusLabel(api::text(api::member(each, "status")))},
        {"icon", QStringLiteral("history")}});
    offered.append(each);
  }
  QPointer<DynamicTemplatesPageState> self(this);
  const int chosen = co_await ask.choose(QStringLiteral("继续哪项投稿？"), entries);
  if (!self || !self->current() || chosen < 0 || chosen >= offered.size()) co_return;
  self->selectTask(offered[chosen]);
  self->currentTab = Chat;
  // The request is logged in the restored task, whose conversation it continues, and not in the
  // one that was open before.
  self->database->addMessage(self->taskId(), QStringLiteral("user"), text);
  if (self->input.trimmed() == text) self->setMessageInput(QString());
  // send() refuses further edits while this flag holds and a post id is known, so the reply says
  // so at once.
  const bool needsLatest = exactlyTrue(api::member(*self->taskCopy, "needs_latest"));
  self->reply(QStringLiteral("已恢复这项投稿的资料、模板版本和对话。") +
              (needsLatest ? QStringLiteral("这篇已提交的作品需要先载入官网最新内容，再继续修改。")
                           : QStringLiteral("可以继续补充资料或发送修改要求。")));
}
