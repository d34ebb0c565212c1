#include "base/code_points.h"

namespace code_points {

namespace {

// The UTF-16 index just past the code point that starts at `i`.
qsizetype next(QStringView text, qsizetype i) {
  if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) return i + 2;
  return i + 1;
}

}  // namespace

qsizetype count(QStringView text) {
  qsizetype n = 0;
  for (qsizetype i = 0; i < text.size(); i = next(text, i)) ++n;
  return n;
}

QString truncate(const QString& text, qsizetype limit) {
  if (limit <= 0) return QString();
  qsizetype i = 0;
  for (qsizetype n = 0; i < text.size() && n < limit; ++n) i = next(text, i);
  return i >= text.size() ? text : text.left(i);
}

}  // namespace code_points
