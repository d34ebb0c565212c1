#pragma once
// What the body's context menu needs of the editor it serves: the live body with its selection
// in source offsets, putting a captured selection back, a tool's snapshot applied as one undo
// step, undo, redo and select all. The standalone editing session and the post editor page both
// offer it.
#include "core/editor/editor_snapshot.h"

class EditorCommands {
 public:
  virtual ~EditorCommands() = default;
  virtual EditorSnapshot capture() const = 0;
  virtual void restore(const EditorSnapshot& snapshot) = 0;
  virtual void apply(const EditorSnapshot& snapshot) = 0;
  virtual void undo() = 0;
  virtual void redo() = 0;
  virtual void selectAll() = 0;
  virtual bool canUndo() const = 0;
  virtual bool canRedo() const = 0;
};
