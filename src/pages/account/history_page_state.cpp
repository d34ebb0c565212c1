#include "pages/account/history_page_state.h"

#include "core/net/api.h"
#include "core/state/app_state_values.h"

HistoryPageState::HistoryPageState(QObject* parent) : QObject(parent), rows(new AccountRowsModel(this)) {}

void HistoryPageState::setAppState(AppState* value) {
  if (state == value) return;
  if (state) disconnect(state, nullptr, this, nullptr);
  state = value;
  if (state) connect(state, &AppState::changed, this, &HistoryPageState::rebuild);
  Q_EMIT appStateChanged();
  rebuild();
}

// The state notifies for every change; the grid is rebuilt only when the history itself moved.
void HistoryPageState::rebuild() {
  const Json history = state ? state->history() : Json::array();
  const QString key = QString::fromStdString(history.dump());
  if (key == shownKey && rows->count() == int(history.size())) return;
  shownKey = key;
  QVariantList cards;
  for (const Json& row : api::rows(history)) cards.append(state_values::toVariant(row));
  rows->reset(std::move(cards));
  Q_EMIT changed();
}
