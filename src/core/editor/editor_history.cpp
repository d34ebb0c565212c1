/*
 * Keeps a linear undo history around one present state. record() pushes the old state and drops
 * the redo steps, while undo() and redo() move states between the two stacks through `current`.
 */
#include "core/editor/editor_history.h"

#include <QDateTime>

EditorHistory::EditorHistory(EditorSnapshot initial, std::function<qint64()> clock)
    : current(std::move(initial)), clock(std::move(clock)) {
  if (!this->clock) this->clock = [] { return QDateTime::currentMSecsSinceEpoch(); };
}

void EditorHistory::record(const EditorSnapshot& snapshot, bool typing) {
  // Redo steps and the typing time stay as they are, so moving the caret costs no history.
  if (snapshot.text == current.text && snapshot.html == current.html) {
    current = snapshot;  // only the selection moved
    return;
  }
  const qint64 now = clock();
  // Keystrokes at 1000 and 1600 ms merge (600 < 750); one at 2400 ms starts a new step.
  const bool merges = typing && lastTypingAt > 0 && now - lastTypingAt < kMergeMs &&
                      std::abs(snapshot.text.size() - current.text.size()) <= 2;
  if (!merges) undoStack.append(current);
  current = snapshot;
  redoStack.clear();
  // Zero bars the next keystroke from merging into a tool's edit.
  lastTypingAt = typing ? now : 0;

  qsizetype total = 0;
  for (const EditorSnapshot& step : undoStack) total += step.text.size();
  while (!undoStack.isEmpty() && (undoStack.size() > kMaxSteps || total > kMaxCharacters)) {
    total -= undoStack.first().text.size();
    undoStack.removeFirst();
  }
}

std::optional<EditorSnapshot> EditorHistory::undo() {
  if (undoStack.isEmpty()) return std::nullopt;
  redoStack.append(current);
  current = undoStack.takeLast();
  lastTypingAt = 0;
  return current;
}

std::optional<EditorSnapshot> EditorHistory::redo() {
  if (redoStack.isEmpty()) return std::nullopt;
  undoStack.append(current);
  current = redoStack.takeLast();
  lastTypingAt = 0;
  return current;
}
