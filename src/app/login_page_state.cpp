/*
 * Backs the sign-in form: the setters hold what is typed, signIn() runs one attempt through the
 * app state, and cancel() gives it up. isBusy lets one attempt run at a time, and the number in
 * attempt tells a resumed coroutine whether the form still waits for it. The app state must be set
 * first, since signIn() returns at once without one.
 */
#include "login_page_state.h"

#include <QUrl>

#include "core/config/deployment.h"
#include "core/diagnostics/zone.h"
#include "core/net/api.h"
#include "core/state/app_state_values.h"
#include "desktop_shell_state.h"

LoginPageState::LoginPageState(QObject* parent) : QObject(parent) {}

void LoginPageState::setAppState(AppState* value) {
  if (state == value) return;
  if (state) disconnect(state, nullptr, this, nullptr);
  state = value;
  delete scope;
  scope = new DeskScope(value, {}, this);
  // The start-up error shows through the error line.
  if (state) connect(state, &AppState::changed, this, &LoginPageState::changed);
  // networkScope notifies through this signal, so the new scope has to be in place before it goes
  // out.
  Q_EMIT appStateChanged();
  Q_EMIT changed();
}

void LoginPageState::setAccount(const QString& value) {
  if (accountText == value) return;
  accountText = value;
  Q_EMIT changed();
}

void LoginPageState::setPassword(const QString& value) {
  if (passwordText == value) return;
  passwordText = value;
  Q_EMIT changed();
}

void LoginPageState::setRemember(bool value) {
  if (rememberOn == value) return;
  rememberOn = value;
  Q_EMIT changed();
}

void LoginPageState::setObscure(bool value) {
  if (obscureOn == value) return;
  obscureOn = value;
  Q_EMIT changed();
}

QString LoginPageState::errorLine() const {
  if (!errorText.isEmpty()) return errorText;
  return state ? state->startupError() : QString();
}

QString LoginPageState::submitLabel() const {
  return isBusy ? QStringLiteral("正在连接墨舍…") : QStringLiteral("登录，开启探索  →");
}

QString LoginPageState::note() const {
  return QStringLiteral("非官方客户端 · 密码不保存在本机\n保持登录的会话由 ") + shell::secureStorageLabel() +
         QStringLiteral(" 保护");
}

QString LoginPageState::deploymentNote() const { return deployment::current().loginNote; }

QString LoginPageState::siteLoginUrl() const {
  return deployment::current().siteOrigin + QStringLiteral("/login");
}

void LoginPageState::submit() { zone::detach(signIn()); }

void LoginPageState::cancel() {
  if (!isBusy) return;
  // Raised before cancelLogin(), so a sign-in that ends inside that call already finds its number
  // out of date.
  ++attempt;
  if (state) state->cancelLogin();
  isBusy = false;
  errorText.clear();
  Q_EMIT changed();
}

QCoro::Task<> LoginPageState::signIn() {
  if (isBusy || !state) co_return;
  // Only the account is trimmed for this check: a password made of spaces counts as filled in.
  if (accountText.trimmed().isEmpty() || passwordText.isEmpty()) {
    errorText = QStringLiteral("请填写账号和密码");
    Q_EMIT changed();
    co_return;
  }
  isBusy = true;
  errorText.clear();
  // The first sign-in takes 1; a cancel makes it 2, so the first one ends with 1 against 2 and
  // leaves the form alone, and the next sign-in takes 3.
  const int mine = ++attempt;
  Q_EMIT changed();
  // The page can be destroyed while login() is awaited; from there on members are reached only
  // through this pointer.
  QPointer<LoginPageState> self(this);
  QPointer<AppState> app(state);
  std::exception_ptr failure;
  try {
    // The state trims the account itself; the password goes as typed.
    co_await app->login(accountText, passwordText, rememberOn);
    if (self) {
      self->passwordText.clear();
      Q_EMIT self->changed();
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // A cancelled attempt is no longer the form's: its end changes nothing there.
  if (self && self->attempt != mine) co_return;
  if (failure) {
    // Recorded even when the page is gone; only the error text needs the form.
    zone::record(failure, QStringLiteral("login"));
    if (self) self->errorText = state_values::userText(failure);
  }
  if (!self) co_return;
  self->isBusy = false;
  Q_EMIT self->changed();
}
