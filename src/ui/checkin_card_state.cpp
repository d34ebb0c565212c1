/*
 * Turns the check-in controller's state and the client configuration into the card's texts and
 * flags, and starts a check-in on a press. Nothing is cached: a getter reads the state when asked,
 * and one signal tells the view to ask again. Without a state the flags are false and the texts
 * fall back to fixed ones.
 */
#include "ui/checkin_card_state.h"

#include "core/checkin/checkin_controller.h"
#include "core/config/client_config_store.h"
#include "core/diagnostics/zone.h"
#include "ui/shared_actions.h"

CheckinCardState::CheckinCardState(QObject* parent) : QObject(parent) {}

void CheckinCardState::setAppState(AppState* value) {
  if (state == value) return;
  // The old state's connection goes first, or that state would still make this card announce
  // changes.
  disconnect(subscription);
  state = value;
  // The state forwards the controller's and the client configuration's changes.
  if (state) subscription = connect(state, &AppState::changed, this, &CheckinCardState::changed);
  Q_EMIT changed();
}

bool CheckinCardState::available() const {
  return state && state->clientConfig().enabled(QStringLiteral("checkin"));
}
bool CheckinCardState::signedToday() const { return state && state->checkin().isSigned(); }
bool CheckinCardState::busy() const { return state && state->checkin().busy(); }

QString CheckinCardState::title() const {
  return state ? state->clientConfig().label(QStringLiteral("checkin"), QStringLiteral("每日签到"))
               : QStringLiteral("每日签到");
}

QString CheckinCardState::statusLine() const {
  // A message from the controller takes precedence over both fixed lines.
  const QString message = state ? state->checkin().message() : QString();
  if (!message.isEmpty()) return message;
  return signedToday() ? QStringLiteral("今日已签到，明天再见") : QStringLiteral("收下一份今天的小奖励");
}

QString CheckinCardState::buttonText() const {
  if (busy()) return QStringLiteral("确认中");
  return signedToday() ? QStringLiteral("已签到") : QStringLiteral("签到");
}

void CheckinCardState::checkIn() {
  if (!state || busy()) return;
  // The task captures a guarded pointer of its own and not `this`, so it does not depend on the
  // card staying alive.
  QPointer<AppState> app(state);
  zone::detach(shared::action(item, [app]() -> QCoro::Task<> {
    if (app) co_await app->checkin().run();
  }));
}
