#include "look/line_pitch.h"

#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <cmath>

namespace line_pitch {

int pixels(double pixelSize, double factor) { return int(std::lround(pixelSize * factor)); }

bool apply(QTextDocument* document, int from, int to, int pitch) {
  if (!document || pitch <= 0) return false;
  bool touched = false;
  QTextBlock block = document->findBlock(std::max(0, from));
  const QTextBlock last = document->findBlock(std::max(from, to));
  while (block.isValid()) {
    const QTextBlockFormat now = block.blockFormat();
    if (now.lineHeightType() != QTextBlockFormat::FixedHeight || now.lineHeight() != pitch) {
      QTextBlockFormat format;
      format.setLineHeight(pitch, QTextBlockFormat::FixedHeight);
      QTextCursor(block).mergeBlockFormat(format);
      touched = true;
    }
    if (last.isValid() && block == last) break;
    block = block.next();
  }
  return touched;
}

int of(QTextDocument* document) {
  if (!document) return 0;
  const QTextBlockFormat format = document->begin().blockFormat();
  return format.lineHeightType() == QTextBlockFormat::FixedHeight ? int(format.lineHeight()) : 0;
}

}  // namespace line_pitch

double TextPitch::halfLeading(const QFont& font, int pitch) const {
  return (pitch - QFontMetricsF(font).height()) / 2;
}

void LinePitch::setDocument(QQuickTextDocument* value) {
  if (quick == value) return;
  if (doc) disconnect(doc, nullptr, this, nullptr);
  quick = value;
  doc = value ? value->textDocument() : nullptr;
  if (doc) {
    connect(doc, &QTextDocument::contentsChange, this, &LinePitch::contentsChanged);
    // Set at once, so that the first frame is already spaced right.
    line_pitch::apply(doc, 0, doc->characterCount() - 1, pixels);
  }
  Q_EMIT changed();
}

void LinePitch::setPitch(int value) {
  if (pixels == value) return;
  pixels = value;
  if (doc) line_pitch::apply(doc, 0, doc->characterCount() - 1, pixels);
  Q_EMIT changed();
}

void LinePitch::contentsChanged(int position, int, int added) {
  // Spaced within the change itself, so that the first layout of new text (and every height
  // measured from it) is already the final one. The format change reports itself here again,
  // finds nothing left to change and ends.
  if (applying || !doc) return;
  applying = true;
  line_pitch::apply(doc, position, std::min(position + added, doc->characterCount() - 1), pixels);
  applying = false;
}
