/*
 * Holds a language index and a code text and turns them into a code block. Opening resets both;
 * confirming builds the markup first and closes only if that worked, so a refusal leaves the
 * entries in place.
 */
#include "pages/authoring/dialogs/code_dialog_state.h"

#include "base/spaces.h"
#include "core/editor/editor_hints.h"

QStringList CodeDialogState::languages() const {
  QStringList labels;
  for (const auto& language : editor_hints::codeLanguages()) labels << language.label;
  return labels;
}

void CodeDialogState::setLanguage(int index) {
  // The range check keeps `chosen` a valid index for at() in confirm().
  if (index < 0 || index >= editor_hints::codeLanguages().size() || index == chosen) return;
  chosen = index;
  Q_EMIT changed();
}

void CodeDialogState::setCode(const QString& value) {
  if (text == value) return;
  text = value;
  Q_EMIT changed();
}

void CodeDialogState::open() {
  capture();
  chosen = 0;
  text.clear();
  setError({});
  Q_EMIT changed();
}

void CodeDialogState::confirm() {
  if (spaces::blank(text)) return setError(QStringLiteral("请先输入代码"));
  QString markup;
  if (!attempt([&] { markup = editor_hints::codeBlock(editor_hints::codeLanguages().at(chosen).key, text); }))
    return;
  setError({});
  close();
  insertAtPresent(markup);
}
