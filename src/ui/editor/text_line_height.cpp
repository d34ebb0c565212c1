#include "ui/editor/text_line_height.h"

#include <QQuickTextDocument>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

namespace text_line_height {

bool apply(QTextDocument* document, int from, int to, double height) {
  if (!document || height <= 0) return false;
  bool touched = false;
  QTextBlock block = document->findBlock(std::max(0, from));
  const QTextBlock last = document->findBlock(std::max(from, to));
  while (block.isValid()) {
    const QTextBlockFormat now = block.blockFormat();
    if (now.lineHeightType() != QTextBlockFormat::MinimumHeight || now.lineHeight() != height) {
      QTextBlockFormat format;
      format.setLineHeight(height, QTextBlockFormat::MinimumHeight);
      QTextCursor cursor(block);
      cursor.mergeBlockFormat(format);
      touched = true;
    }
    if (last.isValid() && block == last) break;
    block = block.next();
  }
  return touched;
}

}  // namespace text_line_height

void TextLineHeight::setDocument(QQuickTextDocument* value) {
  if (quick == value) return;
  if (doc) disconnect(doc, nullptr, this, nullptr);
  quick = value;
  doc = value ? value->textDocument() : nullptr;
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
