/*
 * Asks for consent, enables the identity on the app state and reports the result by signal. verify
 * starts run detached; run sets working only after consent, and emits changed when it begins and
 * ends, so that bindings to busy follow.
 */
#include "ui/identity_gate.h"

#include "core/diagnostics/zone.h"
#include "core/net/api.h"
#include "ui/shared_actions.h"

IdentityGateState::IdentityGateState(QObject* parent) : QObject(parent) {}

void IdentityGateState::setAppState(AppState* value) {
  if (state == value) return;
  if (state) disconnect(state, nullptr, this, nullptr);
  state = value;
  if (state) connect(state, &AppState::changed, this, &IdentityGateState::changed);
  Q_EMIT changed();
}

void IdentityGateState::setContext(QQuickItem* value) {
  if (item == value) return;
  item = value;
  Q_EMIT changed();
}

void IdentityGateState::setFeedback(Confirm ask, Message show) {
  confirm = std::move(ask);
  message = std::move(show);
}

void IdentityGateState::verify() {
  if (working) return;
  zone::detach(run());
}

QCoro::Task<> IdentityGateState::run() {
  // Either wait can outlast this object or the context item, so both are held by guarded pointers
  // and tested afterwards.
  QPointer<IdentityGateState> self(this);
  QPointer<QQuickItem> context = item;
  const Confirm ask = confirm ? confirm : Confirm([context](QString title, QString text, QString action) {
    return shared::confirm(context, std::move(title), std::move(text), std::move(action));
  });
  // Copied into a local, so a failure shows through the callback that was set when the run began.
  const Message show =
      message ? message : Message([context](QString text) { shared::message(context, text); });
  auto asking = ask(QStringLiteral("验证墨舍身份？"),
                    QStringLiteral("同意临时使用官网会话核验本人账号。\n聊天与图片保留7天，只有前台接收消息；"
                                   "聊天服务可读取消息，传输加密不是端到端加密。"),
                    QStringLiteral("同意并认证"));
  const bool agreed = co_await std::move(asking);
  if (!agreed || !self || !self->state) co_return;
  working = true;
  Q_EMIT changed();
  try {
    auto enabling = state->enableIdentity();
    co_await std::move(enabling);
    // passed is emitted while busy is still true; a receiver may destroy the gate, hence the test
    // after the try block.
    if (self) Q_EMIT self->passed();
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    // The failure is recorded even if the gate is gone, but shown only while it exists.
    zone::record(failure, QStringLiteral("action"));
    if (self) show(api::failureText(failure));
  }
  if (!self) co_return;
  working = false;
  Q_EMIT changed();
}
