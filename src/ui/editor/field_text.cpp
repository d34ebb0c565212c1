#include "ui/editor/field_text.h"

#include <QQuickItem>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

#include "core/editor/editor_text.h"

void FieldText::watchViewport() {
  // The field draws only the lines in view once it watches the viewport; it turns that on by
  // itself only when a long text comes through its `text`, and off again for a short one, while
  // this text grows and shrinks through the document.
  if (auto* field = quick ? qobject_cast<QQuickItem*>(quick->parent()) : nullptr)
    field->setFlag(QQuickItem::ItemObservesViewport);
}

void FieldText::setDocument(QQuickTextDocument* value) {
  if (quick == value) return;
  quick = value;
  doc = value ? value->textDocument() : nullptr;
  read = false;
  watchViewport();
  Q_EMIT changed();
}

QString FieldText::text() const {
  if (!doc) return {};
  // Read once per change of the document: the field's own change and the editor's answer to it
  // both ask.
  if (readAt != doc->revision() || !read) {
    QString text = doc->toRawText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    lastRead = std::move(text);
    readAt = doc->revision();
    read = true;
  }
  return lastRead;
}

bool FieldText::holds(const QString& text) const { return this->text() == text; }

void FieldText::show(const QString& text) {
  if (!doc) return;
  const QString now = this->text();
  if (now == text) return;
  const qsizetype from = editor_text::commonPrefix(now, text);
  const qsizetype common = editor_text::commonSuffix(QStringView(now).mid(from), QStringView(text).mid(from));
  const qsizetype endNow = now.size() - common, endText = text.size() - common;
  // A first fill keeps no undo step of its own: the editor has its own history, and the field's
  // would hold the whole text a second time.
  const bool first = now.isEmpty();
  const bool undoable = doc->isUndoRedoEnabled();
  if (first) doc->setUndoRedoEnabled(false);
  QTextCursor cursor(doc);
  cursor.beginEditBlock();
  cursor.setPosition(int(from));
  cursor.setPosition(int(endNow), QTextCursor::KeepAnchor);
  cursor.removeSelectedText();
  cursor.insertText(text.mid(from, endText - from));
  cursor.endEditBlock();
  if (first) doc->setUndoRedoEnabled(undoable);
}
