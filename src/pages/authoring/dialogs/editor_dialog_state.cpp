/*
 * Carries a dialog's result into the editor. capture() stores the body and selection in `before`
 * when a dialog opens, and the later writes compare the present body with that copy to tell
 * whether its offsets still hold. Each write goes out through applyEdit(). The editor is held by a
 * QPointer, which turns null when the editor is destroyed, so the methods test it before use.
 */
#include "pages/authoring/dialogs/editor_dialog_state.h"

#include "core/editor/editor_tools.h"
#include "core/net/api.h"

namespace {

EditorSnapshot snapshotOf(const BodyEdit& edit) {
  return EditorSnapshot{edit.text, edit.start, edit.end, true};
}

BodyEdit editOf(const EditorSnapshot& snapshot) {
  return BodyEdit{snapshot.text, snapshot.start, snapshot.end};
}

}  // namespace

EditorDialogState::EditorDialogState(QObject* parent) : QObject(parent) {}

void EditorDialogState::setEditor(PostEditorState* value) {
  if (target == value) return;
  target = value;
  Q_EMIT changed();
}

void EditorDialogState::capture() {
  // Without an editor the earlier capture stays as it was.
  if (target) before = target->captureEdit();
}

void EditorDialogState::setError(const QString& text) {
  if (errorLine == text) return;
  errorLine = text;
  Q_EMIT changed();
}

bool EditorDialogState::attempt(const std::function<void()>& step) {
  try {
    step();
    return true;
  } catch (...) {
    // std::current_exception() yields the exception only while the handler runs, so the text is
    // made here.
    setError(api::failureText(std::current_exception()));
    return false;
  }
}

bool EditorDialogState::ownerSignedIn() const {
  return target && target->appState() && target->appState()->uid() == target->ownerUid();
}

QString EditorDialogState::selectedSource() const {
  return before.text.mid(before.start, before.end - before.start);
}

void EditorDialogState::insertResult(const QString& markup, bool ownerOnly) {
  if (!target || (ownerOnly && !ownerSignedIn())) return;
  // While the text is equal, the captured selection is used even if the caret has moved since.
  // After an edit those offsets could point at other text, so the present selection is taken.
  const BodyEdit at = target->content() == before.text ? before : target->captureEdit();
  target->applyEdit(editOf(editor_tools::insertMarkup(snapshotOf(at), markup)));
}

void EditorDialogState::insertAtPresent(const QString& markup) {
  if (!target) return;
  target->applyEdit(editOf(editor_tools::insertMarkup(snapshotOf(target->captureEdit()), markup)));
}

bool EditorDialogState::replaceIfUnchanged(qsizetype start, qsizetype end, const QString& markup) {
  if (!target || !ownerSignedIn() || target->content() != before.text) return false;
  // An empty range passes and makes this a plain insertion.
  if (start < 0 || end < start || end > before.text.size()) return false;
  QString text = before.text;
  text.replace(start, end - start, markup);
  // Markup of 5 characters written at 10 leaves the caret at 15, with nothing selected.
  const qsizetype caret = start + markup.size();
  target->applyEdit(BodyEdit{text, caret, caret});
  return true;
}

void EditorDialogState::message(const QString& text) const {
  if (target) target->feedbackHooks().show(text);
}
