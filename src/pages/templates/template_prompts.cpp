/*
 * Lets a coroutine wait for a view's answer. ask stores a completion and a value slot, answer
 * fills the slot before finishing the completion, and destruction ends an open question with an
 * empty value.
 */
#include "pages/templates/template_prompts.h"

#include <QCoreApplication>
#include <QMetaObject>

ViewQuestion::~ViewQuestion() {
  if (!pending) return;
  auto done = std::move(pending);
  // Resumed from the event loop: the waiting step must not run inside its owner's destructor.
  if (auto* app = QCoreApplication::instance())
    QMetaObject::invokeMethod(
        app, [done] { done->finish(); }, Qt::QueuedConnection);
  else
    done->finish();
}

QCoro::Task<QVariant> ViewQuestion::ask() {
  // Ends an earlier open question with an empty value, so its waiter is not left suspended.
  answer(QVariant());
  auto done = std::make_shared<Completion>();
  auto value = std::make_shared<QVariant>();
  pending = done;
  reply = value;
  co_await wait(done);
  co_return *value;
}

void ViewQuestion::answer(const QVariant& value) {
  if (!pending) return;
  // Members are cleared before finish, so a resumed step can ask again at once.
  auto done = std::exchange(pending, {});
  auto slot = std::exchange(reply, {});
  *slot = value;
  done->finish();
}
