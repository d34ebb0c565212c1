/*
 * Keeps an undo history in step with one visual surface, working on snapshots of the source text
 * plus a selection in source offsets. Typing comes in through the surface's edited signal and is
 * recorded without touching the surface. Tool edits take the other direction: capture, transform,
 * record, then load the result back. Nothing is recorded until open has created the history, and
 * most calls do nothing while there is no surface.
 */
#include "ui/editor/visual_editor_session.h"

#include "base/failure.h"
#include "core/editor/editor_tools.h"
#include "ui/editor/editor_image_menu.h"
#include "ui/editor/editor_shortcuts.h"
#include "ui/editor/visual_editor_surface.h"

VisualEditorSession::VisualEditorSession(QObject* parent) : QObject(parent) {}

VisualEditorSession::~VisualEditorSession() = default;

void VisualEditorSession::setSurface(VisualEditorSurface* value) {
  if (view == value) return;
  if (view) disconnect(view, nullptr, this, nullptr);
  view = value;
  if (view) connect(view, &VisualEditorSurface::edited, this, &VisualEditorSession::typed);
  Q_EMIT surfaceChanged();
}

void VisualEditorSession::open(const QString& source) {
  if (!view) return;
  // Load comes first because the history's starting entry is read back from the surface.
  view->load(source, 0, 0);
  history = std::make_unique<EditorHistory>(capture());
  Q_EMIT historyChanged();
}

EditorSnapshot VisualEditorSession::capture() const {
  if (!view) return {};
  const QVariantMap selection = view->sourceSelection();
  return {view->source(), selection.value("start").toInt(), selection.value("end").toInt(), true};
}

void VisualEditorSession::typed() {
  if (!history) return;
  const auto& value = view->controller().value();
  // The controller's base and extent count visible characters, so both are converted to source
  // offsets before they are stored.
  history->record({view->source(), view->controller().sourceOffset(value.base),
                   view->controller().sourceOffset(value.extent), true},
                  true);
  Q_EMIT historyChanged();
}

void VisualEditorSession::show(const EditorSnapshot& snapshot) {
  // Loading emits sourceChanged but not edited, so showing a snapshot does not come back through
  // typed as a new step.
  view->load(snapshot.text, int(snapshot.a()), int(snapshot.b()));
}

void VisualEditorSession::apply(const EditorSnapshot& snapshot) {
  if (!history || !view) return;
  // Checked before the history is touched, so a refused edit leaves both body and undo steps as
  // they were. A text exactly at the limit passes.
  if (snapshot.text.size() > VisualHtmlController::kMaxSource) {
    Q_EMIT message(QStringLiteral("正文请控制在100万字符以内"));
    return;
  }
  // A caret move alone sends no edited signal: after moving from 5 to 2 the stored entry would
  // still say 5 until this line writes 2.
  history->current = capture();
  history->record(snapshot);
  show(snapshot);
  Q_EMIT historyChanged();
}

void VisualEditorSession::wrap(const QString& opening, const QString& closing) {
  apply(editor_tools::wrapMarkup(capture(), opening, closing));
}

void VisualEditorSession::insert(const QString& markup) {
  apply(editor_tools::insertMarkup(capture(), markup));
}

void VisualEditorSession::clearFormat() { apply(editor_tools::removeSelectionFormat(capture())); }

bool VisualEditorSession::shortcut(int key, int modifiers) {
  const QString tool = editor_shortcuts::toolFor(key, Qt::KeyboardModifiers(modifiers));
  if (tool == u"undo")
    undo();
  else if (tool == u"redo")
    redo();
  else if (tool == u"boldPlain")
    wrap(QStringLiteral("<strong>"), QStringLiteral("</strong>"));
  else if (tool == u"italicPlain")
    wrap(QStringLiteral("<em>"), QStringLiteral("</em>"));
  else if (tool == u"underline")
    wrap(QStringLiteral("<u>"), QStringLiteral("</u>"));
  else
    return false;
  // Also reached when undo or redo had no step to take, so the key still counts as handled.
  return true;
}

void VisualEditorSession::undo() {
  if (!history || !view) return;
  history->current = capture();
  if (const auto snapshot = history->undo()) show(*snapshot);
  Q_EMIT historyChanged();
}

void VisualEditorSession::redo() {
  if (!history || !view) return;
  history->current = capture();
  if (const auto snapshot = history->redo()) show(*snapshot);
  Q_EMIT historyChanged();
}

void VisualEditorSession::restore(const EditorSnapshot& snapshot) {
  // Source offsets only fit the text they were taken from, so a snapshot of a different body is
  // ignored.
  if (!view || snapshot.text != view->source()) return;
  view->select(int(snapshot.start), int(snapshot.end));
}

void VisualEditorSession::selectAll() {
  // Uses the visible length, since selectVisible takes visible positions rather than source
  // offsets.
  if (view) view->selectVisible(0, int(view->controller().value().text.size()));
}

QVariantList VisualEditorSession::imageMenuEntries(const QString& slice) const {
  return editor_image_menu::entries(slice);
}

QString VisualEditorSession::imageAddress(const QString& slice) const {
  return editor_image_menu::address(slice);
}

void VisualEditorSession::deleteImage(int start, int end, const QString& body) {
  if (view) editor_image_menu::replace(*this, start, end, {}, body);
}

void VisualEditorSession::toggleImageBlur(int start, int end, const QString& slice, const QString& body) {
  if (!view) return;
  try {
    // An empty result means there is nothing to flip, and the body stays unchanged.
    if (const auto flipped = editor_image_menu::toggledBlur(slice))
      editor_image_menu::replace(*this, start, end, *flipped, body);
  } catch (const FormatError& error) {
    Q_EMIT message(error.message());
  }
}
