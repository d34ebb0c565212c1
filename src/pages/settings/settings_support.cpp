/*
 * Turns a yes/no question into an awaited answer and runs actions that nobody waits for. Asking
 * stores a shared completion and reply and suspends; answering writes the reply and then finishes
 * the completion. Action failures end in the runner, which records and shows them.
 */
#include "pages/settings/settings_support.h"

#include <QCoreApplication>

#include "core/diagnostics/diagnostic_store.h"
#include "core/diagnostics/zone.h"
#include "core/net/api.h"

namespace settings_support {

ViewQuestion::~ViewQuestion() {
  if (!pending) return;
  auto done = std::move(pending);
  if (auto* app = QCoreApplication::instance())
    QMetaObject::invokeMethod(
        app, [done] { done->finish(); }, Qt::QueuedConnection);
  else
    done->finish();
}

QCoro::Task<bool> ViewQuestion::ask() {
  answer(false);
  auto done = std::make_shared<Completion>();
  auto yes = std::make_shared<bool>(false);
  pending = done;
  reply = yes;
  co_await wait(done);
  co_return *yes;
}

void ViewQuestion::answer(bool yes) {
  if (!pending) return;
  // Both members are emptied before finish(), so code it resumes sees no open question and can ask
  // again.
  auto done = std::exchange(pending, {});
  auto slot = std::exchange(reply, {});
  *slot = yes;
  done->finish();
}

QCoro::Task<bool> confirmOrAsk(const Confirm& confirm, ViewQuestion& question,
                               const std::function<void()>& announce, const QString& title,
                               const QString& body, const QString& action) {
  if (confirm) return confirm(title, body, action);
  // A QCoro task starts at once, so the question is open before the view hears of it and a prompt
  // answer counts.
  QCoro::Task<bool> answer = question.ask();
  announce();
  return answer;
}

QString failureText(const std::exception_ptr& error) { return api::failureText(error); }

namespace {
QCoro::Task<> guarded(QCoro::Task<> action, Message show) {
  try {
    co_await std::move(action);
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    zone::record(error, QStringLiteral("action"));
    if (show) show(failureText(error));
  }
}
}  // namespace

void runAction(QCoro::Task<> action, Message show) {
  zone::detach(guarded(std::move(action), std::move(show)));
}

}  // namespace settings_support
