/*
 * Copies the session's user id and generation, then compares them with the live session on demand.
 */
#include "core/state/account_guard.h"

#include "base/failure.h"
#include "core/state/session.h"

AccountGuard::AccountGuard(const Session* session)
    : session(session),
      alive(session ? session->lifetime() : nullptr),
      owner(session ? session->uid() : 0),
      generation(session ? session->generation() : 0) {}

bool AccountGuard::holds() const {
  // Tested first, so a null or ended session is never dereferenced.
  return alive && session->uid() == owner && session->generation() == generation;
}

void AccountGuard::require() const {
  if (!holds()) throw ApiFailure(409, QStringLiteral("账号已切换"));
}
