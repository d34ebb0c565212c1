/*
 * Relays the state's change signal as its own and passes routes to the callback, if set.
 */
#include "desk_scope.h"

DeskScope::DeskScope(AppState* state, Open open, QObject* parent)
    : QObject(parent), appState(state), navigate(std::move(open)) {
  if (state) connect(state, &AppState::changed, this, &DeskScope::changed);
}

void DeskScope::open(const DeskRoute& route) {
  if (navigate) navigate(route);
}
