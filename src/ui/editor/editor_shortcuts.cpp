/*
 * Maps a key press and its modifiers to a tool's name, keeping no state; an empty name leaves the
 * press to the caller.
 */
#include "ui/editor/editor_shortcuts.h"

namespace editor_shortcuts {

QString toolFor(int key, Qt::KeyboardModifiers modifiers) {
  const Qt::KeyboardModifiers held =
      modifiers & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
  const bool shift = held & Qt::ShiftModifier;
  // Alt or Meta held as well rules a shortcut out: on Windows AltGr arrives as Ctrl+Alt and may be
  // typing a character.
  if (!(held & Qt::ControlModifier) || (held & (Qt::AltModifier | Qt::MetaModifier))) return {};
  switch (key) {
    case Qt::Key_B:
      return shift ? QString() : QStringLiteral("boldPlain");
    case Qt::Key_I:
      return shift ? QString() : QStringLiteral("italicPlain");
    case Qt::Key_U:
      return shift ? QString() : QStringLiteral("underline");
    case Qt::Key_Z:
      return shift ? QStringLiteral("redo") : QStringLiteral("undo");
    case Qt::Key_F:
      return shift ? QString() : QStringLiteral("find");
    default:
      return {};
  }
}

}  // namespace editor_shortcuts
