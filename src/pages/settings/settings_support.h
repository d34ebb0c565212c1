#pragma once
// Small pieces the settings views share until the shell's shared helpers are wired in: a yes/no
// question put to the view, and the runner of a user action.
#include <qcoro/qcorotask.h>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "base/completion.h"

namespace settings_support {

// Asks the user to confirm (title, body, action label); true only for an explicit yes.
using Confirm = std::function<QCoro::Task<bool>(QString title, QString body, QString action)>;
// Shows a floating message.
using Message = std::function<void(QString text)>;

// A question the controller awaits while its view shows the dialog. The view learns of it through
// the controller's own signal and answers with answer(). A newer question answers the older "no".
class ViewQuestion {
 public:
  ViewQuestion() = default;
  // A question still open when the controller goes away is answered "no" from the event loop,
  // after the controller is gone, so its coroutine resumes onto a cleared guard.
  ~ViewQuestion();
  ViewQuestion(const ViewQuestion&) = delete;
  ViewQuestion& operator=(const ViewQuestion&) = delete;

  QCoro::Task<bool> ask();
  void answer(bool yes);
  bool open() const { return pending != nullptr; }

 private:
  std::shared_ptr<Completion> pending;
  std::shared_ptr<bool> reply;
};

// The confirmation through `confirm` when set, else through `question`: `announce` tells the view to
// show its dialog once the question is open.
QCoro::Task<bool> confirmOrAsk(const Confirm& confirm, ViewQuestion& question,
                               const std::function<void()>& announce, const QString& title,
                               const QString& body, const QString& action);

// Runs a user action without waiting for it. A failure is recorded in the diagnostics store with
// the source "action" and its text (an ApiFailure's or FormatError's message) goes to `show`.
void runAction(QCoro::Task<> action, Message show);

// The text form of a failure as a floating message shows it.
QString failureText(const std::exception_ptr& error);

}  // namespace settings_support
