#pragma once
// The post editor's undo and redo memory of snapshots. Typing merges into one step while each
// keystroke comes within 750 ms of the previous one and changes the length by at most 2; any
// other change is a step of its own. At most 50 undo steps and 2,000,000 characters of them are
// kept, the oldest going first.
#include <QList>
#include <cstdint>
#include <functional>
#include <optional>

#include "core/editor/editor_snapshot.h"

class EditorHistory {
 public:
  static constexpr int kMaxSteps = 50;
  static constexpr qsizetype kMaxCharacters = 2'000'000;
  static constexpr qint64 kMergeMs = 750;

  // `clock`: the wall clock in milliseconds (tests step it by hand).
  explicit EditorHistory(EditorSnapshot initial, std::function<qint64()> clock = {});

  // `typing`: the change came from the text field itself (keys, input method, cut, paste), not
  // from a tool, a dialog or a menu.
  void record(const EditorSnapshot& snapshot, bool typing = false);
  std::optional<EditorSnapshot> undo();
  std::optional<EditorSnapshot> redo();

  bool canUndo() const { return !undoStack.isEmpty(); }
  bool canRedo() const { return !redoStack.isEmpty(); }

  // The present state; the owner overwrites it with the live state of its views before applying
  // a tool edit, an undo or a redo, so that undo returns to exactly what the user saw.
  EditorSnapshot current;
  const QList<EditorSnapshot>& undoSteps() const { return undoStack; }
  const QList<EditorSnapshot>& redoSteps() const { return redoStack; }

 private:
  QList<EditorSnapshot> undoStack;  // oldest first
  QList<EditorSnapshot> redoStack;  // most recently undone last
  qint64 lastTypingAt = 0;
  std::function<qint64()> clock;
};
