#include "core/state/account_guard.h"

#include "base/failure.h"
#include "core/state/app_state.h"

AccountGuard::AccountGuard(const AppState* state)
    : state(state), owner(state ? state->uid() : 0), generation(state ? state->generation() : 0) {}

bool AccountGuard::holds() const {
  return state && state->uid() == owner && state->generation() == generation;
}

void AccountGuard::require() const {
  if (!holds()) throw ApiFailure(409, QStringLiteral("账号已切换"));
}
