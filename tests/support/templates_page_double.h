/*
 * Work on the page runs as steps through perform(), one at a time, and a failure ends as a banner
 * and a chat note instead of an exception. The open task is held in `open`, separate from the
 * store, and changes to it are written back by save(). Questions, dialogs and messages are
 * recorded in lists for the test to inspect, while the hooks or a real view supply the answers.
 */
#pragma once
// A templates page for the tests of the list, the editor, the runs, the memories and the AI
// edits: a real store, the one-step runner with its banner and chat note, the open task, and the
// questions and dialogs answered by the test (or shown for real when a view context is given).
#include <QPointer>
#include <QQuickItem>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "base/failure.h"
#include "core/ai/ai_transport.h"
#include "core/config/deployment.h"
#include "core/net/api.h"
#include "core/state/app_state.h"
#include "core/templates/dynamic_task.h"
#include "core/templates/template_store.h"
#include "pages/templates/templates_page.h"
#include "ui/shared_actions.h"

class TemplatesPageDouble : public TemplatesPage {
 public:
  using Dialog = std::function<QCoro::Task<bool>(QString file, QVariantMap properties)>;
  using Confirm = std::function<bool(QString title)>;
  using Fetch = std::function<QCoro::Task<Json>(QString link)>;

  // With a state, `owner` has to equal its uid for the page to count as current: a state signed in
  // as 1024 with the default owner 7 makes current() false, and perform() then does nothing.
  TemplatesPageDouble(std::unique_ptr<DynamicTemplateStore> store, AppState* state = nullptr,
                      qint64 owner = 7)
      : database(std::move(store)), state(state), ownerUid(owner) {}
  ~TemplatesPageDouble() override {
    if (database) database->close();
  }

  AppState* appState() const override { return state; }
  qint64 owner() const override { return ownerUid; }
  // `state` is a QPointer, so once the AppState is destroyed only `shown` decides.
  bool current() const override { return shown && (!state || state->uid() == ownerUid); }
  bool busy() const override { return isBusy; }
  DynamicTemplateStore* store() const override { return database.get(); }
  AiTransport* transport() const override { return ai.get(); }

  QCoro::Task<> perform(Step step) override {
    // A step asked for while another runs is dropped, not queued.
    if (isBusy || !current()) co_return;
    isBusy = true;
    banner.clear();
    Q_EMIT changed();
    try {
      auto running = step();
      co_await std::move(running);
    } catch (...) {
      const QString text = api::failureText(std::current_exception());
      // Checked again because the page may have been hidden or the account switched while the step
      // was suspended. The banner then stays empty, but an open task still gets its chat note.
      if (current()) banner = text;
      if (open) reply(QStringLiteral("本步未完成：") + text + QStringLiteral("。已保留现有资料，可重试。"));
    }
    // Reached after success and failure alike, since the catch above swallows the step's
    // exception; otherwise the page would stay busy and refuse further steps.
    isBusy = false;
    Q_EMIT changed();
  }
  // Points into `open`, so it must not be used after dropTask().
  Json* task() const override { return open ? &*open : nullptr; }
  void createTask(const DynamicTemplate& from) override {
    open = dynamic_templates::newDynamicTask(from);
    database->saveTask(*open);
    tab = Chat;
    Q_EMIT changed();
  }
  void selectTask(const Json& chosen) override {
    // Nothing is written to the store here, unlike createTask(), which saves at once.
    open = dynamic_templates::copyDynamicJson(chosen);
    banner.clear();
    Q_EMIT changed();
  }
  void dropTask() override { open.reset(); }
  void save() override {
    if (open) database->saveTask(*open);
    // The task is saved even when the page is no longer current; only the signal is withheld.
    if (current()) Q_EMIT changed();
  }
  void reply(const QString& text) override {
    if (!open) return;
    // The note goes to the store under the task's id and leaves `open` unchanged; no signal is
    // sent from here.
    database->addMessage(api::text(api::member(*open, "id")), QStringLiteral("assistant"), text);
  }
  void showTab(Tab chosen) override { tab = chosen; }

  QCoro::Task<Json> builtinTask(Json request) override {
    // Fails before any request is made, also when the double was built without a state.
    if (!current() || !state) throw ApiFailure(409, QStringLiteral("账号已切换"));
    AiTransport::JsonOptions options;
    options.body = std::move(request);
    options.token = state->token();
    options.builtin = true;
    options.timeout = std::chrono::seconds(180);
    const QUrl address(deployment::current().serviceOrigin + QStringLiteral("/ai/v3/task"));
    try {
      auto asking = ai->json(address, std::move(options));
      co_return co_await std::move(asking);
    } catch (const ApiFailure& failure) {
      // The state may have gone while the request was in flight, hence the second check. A 401
      // expires the identity and still reaches the caller.
      if (failure.code() == 401 && state) state->expireIdentity();
      throw;
    }
  }
  QCoro::Task<Json> fetchSource(QString link) override {
    if (fetch) {
      auto fetching = fetch(link);
      co_return co_await std::move(fetching);
    }
    throw ApiFailure(422, QStringLiteral("网页无法读取"));
  }
  QCoro::Task<bool> confirm(QString title, QString body, QString action) override {
    asked.append(title);
    // A real view takes precedence over `answer`; with neither, the question counts as confirmed.
    if (view) {
      auto asking = shared::confirm(view, title, body, action);
      co_return co_await std::move(asking);
    }
    co_return answer ? answer(title) : true;
  }
  QCoro::Task<bool> dialog(QString file, QVariantMap properties) override {
    dialogs.append(file);
    // The precedence is the reverse of confirm(): with both a hook and a view set, the hook
    // answers.
    auto showing = onDialog ? onDialog(file, properties) : shared::popup(view, file, properties);
    co_return co_await std::move(showing);
  }
  void message(const QString& text) override { messages.append(text); }

  // The page closes (or another account signs in): nothing is current any more.
  void hide() { shown = false; }
  QStringList chat() const {
    QStringList lines;
    if (!open) return lines;
    // Read back from the store, so it shows what was saved through reply().
    for (const Json& m : database->messages(api::text(api::member(*open, "id"))))
      lines.append(api::text(api::member(m, "content")));
    return lines;
  }

  std::unique_ptr<DynamicTemplateStore> database;
  std::unique_ptr<AiTransport> ai = std::make_unique<AiTransport>();
  QPointer<AppState> state;
  qint64 ownerUid;
  bool shown = true;
  bool isBusy = false;
  // Mutable so that the const task() can hand out a pointer through which callers edit it.
  mutable std::optional<Json> open;
  Tab tab = Chat;
  QString banner;
  QStringList messages;
  QStringList asked;
  QStringList dialogs;
  Confirm answer;
  Dialog onDialog;
  Fetch fetch;
  QPointer<QQuickItem> view;
};
