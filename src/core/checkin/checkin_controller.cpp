#include "core/checkin/checkin_controller.h"

#include "core/state/app_state.h"

CheckinController::CheckinController(AppState& owner, QObject* parent) : QObject(parent), state(owner) {}

CheckinController::~CheckinController() = default;

QCoro::Task<> CheckinController::automatic(bool, std::optional<Json>) {
  if (state.uid() < 1) co_return;
  if (state.uid() != lastUid || state.generation() != lastGeneration) {
    // A new account (or a new sign-in) starts afresh.
    lastUid = state.uid();
    lastGeneration = state.generation();
    stoppedForLogout = false;
  }
  co_return;
}

QCoro::Task<> CheckinController::stopForLogout() {
  stoppedForLogout = true;
  Q_EMIT changed();
  co_return;
}

void CheckinController::setWindowVisible(bool) {}
