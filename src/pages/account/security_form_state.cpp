/*
 * Checks and sends the two account changes, each as a coroutine: form check, confirmation
 * question, POST, clearing of the typed fields, then logout. The submit methods launch these
 * coroutines through `feedbackTo`, and the QML setters reach the fields through set(). Both
 * coroutines share `working`, so once one has set it the other returns at its first line. Each
 * wait may outlive the form, so the code after it goes through a QPointer.
 */
#include "pages/account/security_form_state.h"

#include "base/code_points.h"
#include "core/diagnostics/zone.h"

namespace security_form {

bool passwordReady(const QString& current, const QString& next, const QString& confirmation) {
  // The length is not taken from QString::size(), which counts a character outside the BMP as two.
  return !current.isEmpty() && code_points::count(next) >= minimumPassword && next == confirmation;
}

bool emailReady(const QString& email, const QString& password) {
  return email.contains(QLatin1Char('@')) && !password.isEmpty();
}

}  // namespace security_form

SecurityFormState::SecurityFormState(QObject* parent) : QObject(parent) {}

void SecurityFormState::setAppState(AppState* value) {
  if (state == value) return;
  state = value;
  Q_EMIT appStateChanged();
}

void SecurityFormState::setContext(QQuickItem* item) {
  if (feedbackTo.context == item) return;
  feedbackTo.context = item;
  Q_EMIT appStateChanged();
}

void SecurityFormState::set(QString& field, const QString& value) {
  // An equal value emits nothing, which keeps a text field bound in both directions from looping.
  if (field == value) return;
  field = value;
  Q_EMIT changed();
}

void SecurityFormState::setBusy(bool on) {
  if (working == on) return;
  working = on;
  Q_EMIT changed();
}

void SecurityFormState::submitPassword() { feedbackTo.launch(changePassword()); }
void SecurityFormState::submitEmail() { feedbackTo.launch(changeEmail()); }

QCoro::Task<> SecurityFormState::changePassword() {
  if (working || !state) co_return;
  if (!security_form::passwordReady(current, next, confirmation)) {
    feedbackTo.show(QStringLiteral("请填写当前密码，并确认两次新密码相同且至少6位"));
    co_return;
  }
  // `self` and the copied feedback live in the coroutine frame, so they stay usable if the form is
  // destroyed while the question is open.
  QPointer<SecurityFormState> self(this);
  const shared::Feedback feedback = feedbackTo;
  auto asking =
      feedback.ask(QStringLiteral("更新账号密码？"), QStringLiteral("成功后需要使用新密码重新登录。"));
  const bool yes = co_await std::move(asking);
  if (!yes || !self || !self->state) co_return;
  setBusy(true);
  QPointer<AppState> app(state);
  // Sent as typed: a password is never trimmed.
  Json body = Json::object();
  body["old_password"] = current.toStdString();
  body["password"] = next.toStdString();
  // A coroutine lambda reads its captures from the closure object, so `task` is a named local that
  // lives across the wait below.
  auto task = [self, app, body]() -> QCoro::Task<> {
    if (!app) co_return;
    co_await app->post(QStringLiteral("user/updatePassword"), body);
    if (self) {
      // Not reached when the post throws, so the typed values then stay in the form.
      self->current.clear();
      self->next.clear();
      self->confirmation.clear();
      Q_EMIT self->changed();
    }
    if (app) co_await app->logout();
  };
  auto running = feedback.run(task, QStringLiteral("密码已更新，请重新登录"));
  co_await std::move(running);
  if (self) self->setBusy(false);
}

QCoro::Task<> SecurityFormState::changeEmail() {
  if (working || !state) co_return;
  if (!security_form::emailReady(address, addressPassword)) {
    feedbackTo.show(QStringLiteral("请填写有效邮箱及当前密码"));
    co_return;
  }
  QPointer<SecurityFormState> self(this);
  const shared::Feedback feedback = feedbackTo;
  // Fixed before the question, so the address the user confirms is the one sent, even if the field
  // is edited meanwhile.
  const QString trimmed = address.trimmed();
  auto asking =
      feedback.ask(QStringLiteral("更改绑定邮箱？"),
                   QStringLiteral("新邮箱：") + trimmed + QStringLiteral("\n可能需要重新验证邮箱。"));
  const bool yes = co_await std::move(asking);
  if (!yes || !self || !self->state) co_return;
  setBusy(true);
  QPointer<AppState> app(state);
  Json body = Json::object();
  body["email"] = trimmed.toStdString();
  body["password"] = addressPassword.toStdString();
  auto task = [self, app, body]() -> QCoro::Task<> {
    if (!app) co_return;
    co_await app->post(QStringLiteral("user/updateEmail"), body);
    if (self) {
      self->address.clear();
      self->addressPassword.clear();
      Q_EMIT self->changed();
    }
    if (app) co_await app->logout();
  };
  auto running = feedback.run(task);
  co_await std::move(running);
  if (self) self->setBusy(false);
}
