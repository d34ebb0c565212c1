/*
 * Copies the AppState's history into the grid model, on assignment and on each change signal, and
 * skips the reset when the content is the same.
 */
#include "pages/account/history_page_state.h"

#include "ui/post_records.h"

HistoryPageState::HistoryPageState(QObject* parent)
    : QObject(parent), rows(new RecordListModel(post_records::postRoles(), this)) {}

void HistoryPageState::setAppState(AppState* value) {
  if (state == value) return;
  // Without this, the previous state would go on triggering rebuilds here.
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
  // The first run passes even for an empty history, because "[]" differs from the initial empty
  // key.
  if (key == shownKey && rows->count() == int(history.size())) return;
  shownKey = key;
  rows->reset(history.is_array() ? history : Json::array());
  Q_EMIT changed();
}
