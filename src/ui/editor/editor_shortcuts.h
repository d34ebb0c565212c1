#pragma once
// The body field's own shortcuts, the one table of them: the primary key (Ctrl here, Command on
// macOS, as Qt reports both) with B, I, U, Z, Shift+Z and F. The field takes them before its own
// handling, which would otherwise swallow Ctrl+Z for the document's disabled undo.
#include <QString>
#include <Qt>

namespace editor_shortcuts {

// The tool a key press runs in the body: "boldPlain", "italicPlain", "underline", "undo", "redo"
// or "find"; empty for every other press.
QString toolFor(int key, Qt::KeyboardModifiers modifiers);

}  // namespace editor_shortcuts
