#include "ui/editor/text_line_height.h"

#include <QQuickItem>
#include <QQuickTextDocument>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

namespace text_line_height {

namespace {
qint64 formatted = 0;

bool fits(const QTextBlock& block, double height) {
  const QTextBlockFormat now = block.blockFormat();
  if (height <= 0) return now.lineHeightType() == QTextBlockFormat::SingleHeight;
  return now.lineHeightType() == QTextBlockFormat::MinimumHeight && now.lineHeight() == height;
}
}  // namespace

QTextBlockFormat format(double height) {
  QTextBlockFormat out;
  if (height > 0)
    out.setLineHeight(height, QTextBlockFormat::MinimumHeight);
  else
    out.setLineHeight(0, QTextBlockFormat::SingleHeight);
  return out;
}

qint64 formattedBlocks() { return formatted; }

bool apply(QTextDocument* document, int from, int to, double height) {
  if (height <= 0) return false;
  return apply(document, from, to, [height](const QTextBlock&) { return height; });
}

bool apply(QTextDocument* document, int from, int to,
           const std::function<double(const QTextBlock&)>& heightOf) {
  if (!document) return false;
  QTextBlock block = document->findBlock(std::max(0, from));
  const QTextBlock last = document->findBlock(std::max(from, to));
  // One edit: the document reports one change over the blocks and lays them out once.
  QTextCursor cursor(document);
  bool touched = false;
  while (block.isValid()) {
    const double height = heightOf(block);
    if (!fits(block, height)) {
      if (!touched) cursor.beginEditBlock();
      touched = true;
      cursor.setPosition(block.position());
      cursor.mergeBlockFormat(format(height));
      ++formatted;
    }
    if (last.isValid() && block == last) break;
    block = block.next();
  }
  if (touched) cursor.endEditBlock();
  return touched;
}

}  // namespace text_line_height

void TextLineHeight::watchViewport() {
  // The field draws only the lines in view once it watches the viewport; it turns that on by
  // itself only when a long text comes through its `text`, and off again for a short one, while
  // this text grows and shrinks through the document.
  if (auto* field = quick ? qobject_cast<QQuickItem*>(quick->parent()) : nullptr)
    field->setFlag(QQuickItem::ItemObservesViewport);
}

void TextLineHeight::setDocument(QQuickTextDocument* value) {
  if (quick == value) return;
  if (doc) disconnect(doc, nullptr, this, nullptr);
  quick = value;
  doc = value ? value->textDocument() : nullptr;
  watchViewport();
  if (doc) {
    connect(doc, &QTextDocument::contentsChange, this, &TextLineHeight::contentsChanged);
    contentsChanged(0, 0, doc->characterCount());
  }
  Q_EMIT changed();
}

void TextLineHeight::setHeight(double value) {
  if (pixels == value) return;
  pixels = value;
  if (doc) contentsChanged(0, 0, doc->characterCount());
  Q_EMIT changed();
}

QString TextLineHeight::plainText() const {
  if (!doc) return {};
  QString text = doc->toRawText();
  text.replace(QChar::ParagraphSeparator, u'\n');
  return text;
}

bool TextLineHeight::holds(const QString& text) const { return plainText() == text; }

void TextLineHeight::show(const QString& text) {
  if (!doc) return;
  const QString now = plainText();
  if (now == text) return;
  // A first fill goes through the field's own text, whose one layout is the fastest there is;
  // the lines then take the height in one edit.
  if (now.isEmpty() && quick && quick->parent()) {
    quick->parent()->setProperty("text", text);
    watchViewport();
    return;
  }
  const qsizetype shorter = std::min(now.size(), text.size());
  qsizetype from = 0;
  while (from < shorter && now[from] == text[from]) ++from;
  qsizetype endNow = now.size(), endText = text.size();
  while (endNow > from && endText > from && now[endNow - 1] == text[endText - 1]) --endNow, --endText;
  QTextCursor cursor(doc);
  cursor.beginEditBlock();
  cursor.setPosition(int(from));
  cursor.setPosition(int(endNow), QTextCursor::KeepAnchor);
  cursor.removeSelectedText();
  // The lines inserted take the format of the line they go into.
  text_line_height::apply(doc, int(from), int(from), pixels);
  cursor.insertText(text.mid(from, endText - from));
  cursor.endEditBlock();
}

void TextLineHeight::contentsChanged(int position, int, int added) {
  dirtyFrom = dirtyFrom < 0 ? position : std::min(dirtyFrom, position);
  dirtyTo = std::max(dirtyTo, position + added);
  // The document is not changed again inside its own change.
  if (pending) return;
  pending = true;
  QMetaObject::invokeMethod(this, &TextLineHeight::settle, Qt::QueuedConnection);
}

void TextLineHeight::settle() {
  pending = false;
  const int from = dirtyFrom, to = dirtyTo;
  dirtyFrom = dirtyTo = -1;
  if (doc) text_line_height::apply(doc, from, std::min(to, doc->characterCount() - 1), pixels);
}
