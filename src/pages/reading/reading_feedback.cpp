/*
 * Lets page controllers await a user's answers and run actions as coroutines. ViewAnswer parks
 * ask() on a shared Completion until answer() fills the reply and finishes it, or the destructor
 * finishes it with no value. Feedback sends questions and messages to its own functions when they
 * are set, and otherwise to the shared helpers at `context`.
 */
#include "pages/reading/reading_feedback.h"

#include <QCoreApplication>

#include "core/diagnostics/zone.h"
#include "core/net/api.h"
#include "base/completion.h"
#include "ui/shared_actions.h"

namespace reading {

ViewAnswer::~ViewAnswer() {
  if (!pending) return;
  auto done = std::move(pending);
  // Queued, so the waiting coroutine does not resume inside this destructor; with no application
  // there is no event loop to queue on.
  if (auto* app = QCoreApplication::instance())
    QMetaObject::invokeMethod(app, [done] { done->finish(); }, Qt::QueuedConnection);
  else
    done->finish();
}

QCoro::Task<std::optional<QString>> ViewAnswer::ask() {
  // An earlier question still open ends with nullopt first, so at most one is pending.
  answer(std::nullopt);
  auto done = std::make_shared<Completion>();
  auto value = std::make_shared<std::optional<QString>>();
  pending = done;
  reply = value;
  co_await wait(done);
  co_return *value;
}

void ViewAnswer::answer(std::optional<QString> value) {
  if (!pending) return;
  // Both members are emptied before finish(), so a waiter that resumes at once can call ask()
  // again without disturbing this answer.
  auto done = std::exchange(pending, {});
  auto slot = std::exchange(reply, {});
  *slot = std::move(value);
  done->finish();
}

bool Feedback::shown() const { return confirm || message || shared::mounted(context); }

QCoro::Task<bool> Feedback::ask(QString title, QString body, QString action) const {
  if (confirm) {
    auto asking = confirm(title, body, action);
    co_return co_await std::move(asking);
  }
  auto asking = shared::confirm(context, title, body, action);
  co_return co_await std::move(asking);
}

void Feedback::show(const QString& text) const {
  if (message) {
    message(text);
    return;
  }
  shared::message(context, text);
}

QCoro::Task<bool> Feedback::run(std::function<QCoro::Task<>()> task, QString success) const {
  const Feedback self = *this;  // the controller may be gone when the task ends
  try {
    auto running = task();
    co_await std::move(running);
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    zone::record(error, QStringLiteral("action"));
    self.show(api::failureText(error));
    co_return false;
  }
  if (!success.isEmpty()) self.show(success);
  co_return true;
}

}  // namespace reading
