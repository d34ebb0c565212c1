/*
 * Keeps one generated name that both copying and inserting use, until regenerate() replaces it and
 * clears the copied mark.
 */
#include "pages/authoring/dialogs/random_name_dialog_state.h"

#include <QClipboard>
#include <QGuiApplication>

#include "core/editor/editor_extra_rules.h"

void RandomNameDialogState::open() {
  capture();
  regenerate();
}

void RandomNameDialogState::regenerate() {
  current = editor_extra_rules::extraRandomName();
  wasCopied = false;
  Q_EMIT changed();
}

void RandomNameDialogState::copy() {
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(current);
  wasCopied = true;
  Q_EMIT changed();
}

void RandomNameDialogState::confirm() {
  close();
  // The name is escaped because it is written into the body's source.
  insertResult(editor_extra_rules::extraEscape(current), true);
}
