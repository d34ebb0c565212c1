/*
 * Collects a title, a body and an open flag, and writes them as one collapsible block. Opening
 * starts the body from the captured selection with its markup stripped.
 */
#include "pages/authoring/dialogs/collapse_dialog_state.h"

#include "core/editor/editor_extra_rules.h"
#include "core/html/dom.h"

void CollapseDialogState::setTitle(const QString& value) {
  if (heading == value) return;
  heading = value;
  Q_EMIT changed();
}

void CollapseDialogState::setBody(const QString& value) {
  if (content == value) return;
  content = value;
  Q_EMIT changed();
}

void CollapseDialogState::setStartOpen(bool on) {
  if (expanded == on) return;
  expanded = on;
  Q_EMIT changed();
}

void CollapseDialogState::open() {
  capture();
  heading.clear();
  expanded = false;
  // Cleared before parsing, so when the parser throws the dialog still opens, with an empty body.
  content.clear();
  try {
    if (!selectedSource().isEmpty()) content = html::parseFragment(selectedSource())->textContent();
  } catch (...) {
  }
  setError({});
  Q_EMIT changed();
}

void CollapseDialogState::confirm() {
  QString block;
  if (!attempt([&] { block = editor_extra_rules::extraCollapse(heading, content, expanded); })) return;
  setError({});
  close();
  // `true` writes only while the body's owner is signed in.
  insertResult(block, true);
}
