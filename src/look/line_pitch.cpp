#include "look/line_pitch.h"

#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <cmath>

namespace line_pitch {

namespace {
qint64 formatted = 0;

bool holds(const QTextBlock& block, double pitch, Hold hold) {
  const QTextBlockFormat now = block.blockFormat();
  if (pitch <= 0) return now.lineHeightType() == QTextBlockFormat::SingleHeight;
  const int type = hold == Hold::Exactly ? QTextBlockFormat::FixedHeight : QTextBlockFormat::MinimumHeight;
  return now.lineHeightType() == type && now.lineHeight() == pitch;
}
}  // namespace

int pixels(double pixelSize, double factor) { return int(std::lround(pixelSize * factor)); }

QTextBlockFormat format(double pitch, Hold hold) {
  QTextBlockFormat out;
  if (pitch <= 0)
    out.setLineHeight(0, QTextBlockFormat::SingleHeight);
  else
    out.setLineHeight(
        pitch, hold == Hold::Exactly ? QTextBlockFormat::FixedHeight : QTextBlockFormat::MinimumHeight);
  return out;
}

qint64 formattedBlocks() { return formatted; }

bool apply(QTextDocument* document, int from, int to, const std::function<double(const QTextBlock&)>& pitchOf,
           Hold hold) {
  if (!document) return false;
  QTextBlock block = document->findBlock(std::max(0, from));
  const QTextBlock last = document->findBlock(std::max(from, to));
  // One edit: the document reports one change over the blocks and lays them out once.
  QTextCursor cursor(document);
  bool touched = false;
  while (block.isValid()) {
    const double pitch = pitchOf(block);
    if (!holds(block, pitch, hold)) {
      if (!touched) cursor.beginEditBlock();
      touched = true;
      cursor.setPosition(block.position());
      cursor.mergeBlockFormat(format(pitch, hold));
      ++formatted;
    }
    if (last.isValid() && block == last) break;
    block = block.next();
  }
  if (touched) cursor.endEditBlock();
  return touched;
}

bool apply(QTextDocument* document, int from, int to, int pitch) {
  if (pitch <= 0) return false;
  return apply(
      document, from, to, [pitch](const QTextBlock&) { return double(pitch); }, Hold::Exactly);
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
