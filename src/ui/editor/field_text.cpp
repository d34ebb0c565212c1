#include "ui/editor/field_text.h"

#include <QQuickItem>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

#include "core/editor/editor_text.h"

namespace {

// Whether the document holds `text` as it was inserted: a cursor makes a line break of a CR, a
// CR LF, a paragraph separator and a frame mark, which read back as one LF.
bool insertsAsIs(QStringView text) {
  for (const QChar mark : {QChar(u'\r'), QChar(QChar::ParagraphSeparator), QChar(0xFDD0), QChar(0xFDD1)})
    if (text.contains(mark)) return false;
  return true;
}

}  // namespace

void FieldText::watchViewport() {
  // The field draws only the lines in view once it watches the viewport; it turns that on by
  // itself only when a long text comes through its `text`, and off again for a short one, while
  // this text grows and shrinks through the document.
  if (auto* field = quick ? qobject_cast<QQuickItem*>(quick->parent()) : nullptr)
    field->setFlag(QQuickItem::ItemObservesViewport);
}

void FieldText::setDocument(QQuickTextDocument* value) {
  if (quick == value) return;
  if (doc) disconnect(doc, nullptr, this, nullptr);
  quick = value;
  doc = value ? value->textDocument() : nullptr;
  known = false;
  held.clear();
  if (doc) {
    connect(doc, &QTextDocument::contentsChange, this, &FieldText::follow);
    // Told once the whole change is done (the field's line pitch edits inside it).
    connect(doc, &QTextDocument::contentsChanged, this, [this] {
      if (!typedPending) return;
      typedPending = false;
      Q_EMIT typed();
    });
  }
  watchViewport();
  Q_EMIT changed();
}

void FieldText::follow(int position, int removed, int added) {
  if (!showing) typedPending = true;
  if (!known) return;
  // A relayout reports whole blocks, the document's final separator included: that one is not
  // part of the text.
  const qsizetype length = doc->characterCount() - 1;
  if (position + added > length) {
    const qsizetype over = position + added - length;
    added -= int(over);
    removed = std::max(0, removed - int(over));
  }
  if (position < 0 || added < 0) {
    known = false;
    return;
  }
  // Merged with the stretch changed before (in the document as it is now): a stretch after this
  // change moves by what it added.
  const qsizetype shift = added - removed;
  if (changedFrom < 0) {
    changedFrom = position;
    changedTo = position + added;
  } else {
    const qsizetype end = changedTo >= position + removed ? changedTo + shift
                          : changedTo <= position         ? changedTo
                                                          : position + added;
    changedFrom = std::min<qsizetype>(changedFrom, position);
    changedTo = std::max<qsizetype>(end, position + added);
  }
  grown += shift;
}

QString FieldText::read(int from, int to) const {
  QTextCursor cursor(doc);
  cursor.setPosition(from);
  cursor.setPosition(to, QTextCursor::KeepAnchor);
  QString text = cursor.selectedText();
  text.replace(QChar::ParagraphSeparator, u'\n');
  return text;
}

void FieldText::catchUp() const {
  const qsizetype length = doc->characterCount() - 1;
  if (known && changedFrom >= 0) {
    const qsizetype heldTo = changedTo - grown;
    if (held.size() + grown == length && changedFrom <= changedTo && changedTo <= length &&
        changedFrom <= heldTo && heldTo <= held.size())
      held.replace(changedFrom, heldTo - changedFrom, read(int(changedFrom), int(changedTo)));
    else
      known = false;
  }
  if (!known) {
    ++reads;
    held = read(0, int(length));
    known = true;
  }
  changedFrom = changedTo = -1;
  grown = 0;
}

QString FieldText::text() const {
  if (!doc) return {};
  catchUp();
  return held;
}

bool FieldText::holds(const QString& text) const {
  const QString now = this->text();
  // The editor's body is most often the very text read or shown here last.
  return (now.constData() == text.constData() && now.size() == text.size()) || now == text;
}

void FieldText::show(const QString& text) {
  if (!doc) return;
  const QString now = this->text();
  if (now == text) return;
  const qsizetype from = editor_text::commonPrefix(now, text);
  const qsizetype common = editor_text::commonSuffix(QStringView(now).mid(from), QStringView(text).mid(from));
  const qsizetype endNow = now.size() - common, endText = text.size() - common;
  const QStringView inserted = QStringView(text).mid(from, endText - from);
  // A first fill keeps no undo step of its own: the editor has its own history, and the field's
  // would hold the whole text a second time.
  const bool first = now.isEmpty();
  const bool undoable = doc->isUndoRedoEnabled();
  if (first) doc->setUndoRedoEnabled(false);
  showing = true;
  QTextCursor cursor(doc);
  cursor.beginEditBlock();
  cursor.setPosition(int(from));
  cursor.setPosition(int(endNow), QTextCursor::KeepAnchor);
  cursor.removeSelectedText();
  cursor.insertText(inserted.toString());
  cursor.endEditBlock();
  showing = false;
  if (first) doc->setUndoRedoEnabled(undoable);
  // The document holds the text now, unless the cursor turned some of it into line breaks: the
  // text itself is kept (shared with its owner, so that the next `holds` is at once).
  if (insertsAsIs(inserted)) {
    held = text;
    known = true;
    changedFrom = changedTo = -1;
    grown = 0;
  }
}
