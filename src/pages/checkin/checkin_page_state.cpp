/*
 * Presents the check-in controller's state to the page and runs the user's check-in actions as
 * coroutines. Apart from the error line and the busy flag, the displayed values are read from
 * AppState on each call, so one changed signal, forwarded from AppState or emitted after an
 * action, brings the bindings up to date. Actions are launched through shared::Feedback on the
 * page's item. The page or the AppState may be destroyed while an action is suspended, so each
 * action holds both through QPointer and checks the page before touching its members again.
 */
#include "pages/checkin/checkin_page_state.h"

#include "base/failure.h"
#include "core/checkin/checkin_controller.h"
#include "core/config/client_config_store.h"
#include "core/diagnostics/zone.h"
#include "core/state/app_state_values.h"
#include "ui/page_feedback.h"
#include "ui/shared_actions.h"

namespace checkin_page {

// Rethrows the stored exception so that the catch clauses can sort it by type: an ApiFailure is
// worded by its code, anything else reads as a connection problem. The pointer must not be null,
// so callers test it first.
QString errorText(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const ApiFailure& error) {
    switch (error.code()) {
      case 401:
        return QStringLiteral("登录或云端授权已失效，请重新登录后开启");
      case 409:
        return QStringLiteral("账号已切换，请在当前账号重新操作");
      case 429:
        return QStringLiteral("云端签到尝试过于频繁，请稍后重试");
      case 502:
        return QStringLiteral("签到服务暂时无法连接网站，请稍后重试");
      case 503:
        return QStringLiteral("云端签到服务暂时不可用，请稍后重试");
      default:
        return QStringLiteral("云端签到操作未完成，请刷新状态后重试");
    }
  } catch (...) {
    return QStringLiteral("未能连接签到服务，请检查网络后刷新状态");
  }
}

QString historyTitle(const Json& entry) {
  const QString status = api::text(api::member(entry, "status"));
  // Both statuses mean the day is signed, but success is credited to the cloud only when
  // "performed" is exactly true. A "signed" entry without that field gets the title saying the
  // source is unconfirmed.
  if (status == QLatin1String("signed") || status == QLatin1String("already_signed"))
    return api::member(entry, "performed") == Json(true) ? QStringLiteral("云端自动签到成功")
                                                         : QStringLiteral("已确认今日签到 · 执行来源未确认");
  if (status == QLatin1String("expired")) return QStringLiteral("授权已过期，请重新开启");
  if (status == QLatin1String("login_required")) return QStringLiteral("登录失效，请重新授权");
  return QStringLiteral("本次未完成，稍后重试");
}

}  // namespace checkin_page

CheckinPageState::CheckinPageState(QObject* parent) : QObject(parent) {}

CheckinPageState::~CheckinPageState() = default;

void CheckinPageState::setAppState(AppState* value) {
  if (state == value) return;
  // On the first call the connection is still empty and disconnecting it does nothing. Later it
  // stops the previous AppState from driving this page.
  disconnect(subscription);
  state = value;
  if (state) subscription = connect(state, &AppState::changed, this, &CheckinPageState::changed);
  Q_EMIT changed();
}

bool CheckinPageState::openEnabled() const { return state && state->checkin().openEnabled(); }

bool CheckinPageState::cloudAvailable() const {
  return state && state->clientConfig().enabled(QStringLiteral("cloud_checkin"));
}

bool CheckinPageState::cloudOn() const {
  // Only a JSON true counts as on; a missing field or another type reads as off.
  return state && api::member(state->checkin().cloudStatus(), "enabled") == Json(true);
}

QString CheckinPageState::expiryLine() const {
  if (!state) return {};
  const QString expires = api::text(api::member(state->checkin().cloudStatus(), "expires_at"));
  return expires.isEmpty() ? QString() : QStringLiteral("授权到期：") + shared::dateText(expires);
}

QVariantList CheckinPageState::history() const {
  QVariantList rows;
  if (!state) return rows;
  for (const Json& entry : api::rows(api::member(state->checkin().cloudStatus(), "history"))) {
    // The "ok" flag follows the status alone, so a row whose title says the source is unconfirmed
    // is still marked ok.
    const QString status = api::text(api::member(entry, "status"));
    rows << QVariantMap{
        {"title", checkin_page::historyTitle(entry)},
        {"time", shared::dateText(api::member(entry, "time"))},
        {"ok", status == QLatin1String("signed") || status == QLatin1String("already_signed")}};
  }
  return rows;
}

void CheckinPageState::setOnOpen(bool on) {
  if (!state) return;
  QPointer<AppState> app(state);
  QPointer<CheckinPageState> self(this);
  // The inner coroutine takes its values as parameters, which are copied into its frame. Captures
  // would die with the temporary lambda at the first suspension.
  shared::Feedback::at(item, QStringLiteral("checkin"))
      .launch([](QPointer<QQuickItem> context, QPointer<AppState> app, QPointer<CheckinPageState> self,
                 bool on) -> QCoro::Task<> {
        std::function<QCoro::Task<>()> change = [app, on]() -> QCoro::Task<> {
          if (app) co_await app->checkin().setPreference(QStringLiteral("on_open"), Json(on));
        };
        QCoro::Task<> step = shared::action(context, std::move(change));
        co_await step;
        if (self) Q_EMIT self->changed();  // a refused change shows the stored value again
      }(item, app, self, on));
}

void CheckinPageState::refresh() {
  shared::Feedback::at(item, QStringLiteral("checkin")).launch(refreshNow());
}

// Asks the service for the cloud status and replaces the error line with the outcome, so a
// successful refresh also clears an older error.
QCoro::Task<> CheckinPageState::refreshNow() {
  if (!state) co_return;
  QPointer<CheckinPageState> self(this);
  QPointer<AppState> app(state);
  std::exception_ptr failure;
  try {
    co_await app->checkin().refreshCloud();
  } catch (...) {
    failure = std::current_exception();
  }
  // The page may have gone during the wait; no member may be read or written before this check.
  if (!self) co_return;
  self->errorLine = failure ? checkin_page::errorText(failure) : QString();
  Q_EMIT self->changed();
}

// Switching off goes straight to switchCloud, while switching on first waits for the consent
// dialog.
void CheckinPageState::setCloud(bool on) {
  if (!on) {
    shared::Feedback::at(item, QStringLiteral("checkin")).launch(switchCloud(false, true));
    return;
  }
  QPointer<CheckinPageState> self(this);
  shared::Feedback::at(item, QStringLiteral("checkin"))
      .launch([](QPointer<CheckinPageState> self, QPointer<QQuickItem> context) -> QCoro::Task<> {
        const QString title = QStringLiteral("开启云端自动签到？");
        const QString text = QStringLiteral(
            "开启后，你的登录会话将单独加密保存在签到服务中，仅用于验证身份与每日签到，不保存密码。"
            "授权最长7天，过期或登录失效后需要重新开启。关闭后服务会删除会话；退出登录时会尝试关闭，"
            "离线时请稍后联网确认。服务端可能受到网站网络限制，无法保证每天成功。");
        QCoro::Task<bool> asked = shared::confirm(context, title, text);
        const bool yes = co_await asked;
        if (!self) co_return;
        if (!yes) {
          Q_EMIT self->changed();  // the switch shows the status again
          co_return;
        }
        co_await self->switchCloud(true, true);
      }(self, item));
}

// Does nothing without consent, whichever way the switch goes; setCloud passes true for switching
// off because no question is asked there.
QCoro::Task<> CheckinPageState::switchCloud(bool on, bool consented) {
  if (!state || !consented) co_return;
  QPointer<CheckinPageState> self(this);
  QPointer<AppState> app(state);
  // The busy flag and the cleared error are announced before the wait, so the page shows both
  // while the request runs.
  switching = true;
  errorLine.clear();
  Q_EMIT changed();
  std::exception_ptr failure;
  try {
    co_await app->checkin().setCloud(on);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (failure) self->errorLine = checkin_page::errorText(failure);
  // Reached after success and failure alike, since the catch above keeps the exception from
  // leaving the coroutine with the flag still set.
  self->switching = false;
  Q_EMIT self->changed();
}
