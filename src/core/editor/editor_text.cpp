/*
 * Escapes text for a body and measures how much two texts share at either end. The comparisons run
 * over whole blocks first and then unit by unit, so the count is exact.
 */
#include "core/editor/editor_text.h"

#include <algorithm>
#include <cstring>

#include "core/html/dom.h"

namespace editor_text {

QString escapeFull(QStringView text) { return html::fullEscape(text); }

QString escapeLines(QStringView text) {
  // Escaping must come first, or the "<br>" added below would be escaped too.
  const QString escaped = escapeFull(text);
  QString out;
  out.reserve(escaped.size());
  for (qsizetype i = 0; i < escaped.size(); ++i) {
    const QChar c = escaped[i];
    if (c == u'\r') {
      // CR LF is one break, so its second unit is skipped.
      if (i + 1 < escaped.size() && escaped[i + 1] == u'\n') ++i;
      out += QLatin1String("<br>");
    } else if (c == u'\n') {
      out += QLatin1String("<br>");
    } else {
      out += c;
    }
  }
  return out;
}

qsizetype commonPrefix(QStringView a, QStringView b) {
  const qsizetype n = std::min(a.size(), b.size());
  constexpr qsizetype block = 2048;
  qsizetype at = 0;
  // Views that start at the same address share everything up to the shorter length.
  if (a.data() == b.data()) return n;
  // For 5000 equal units, two blocks cover 4096 and the loop below the other 904.
  while (at + block <= n && std::memcmp(a.data() + at, b.data() + at, block * sizeof(QChar)) == 0)
    at += block;
  while (at < n && a[at] == b[at]) ++at;
  return at;
}

// Counted independently of commonPrefix(), so the two can overlap: "aa" and "aaa" give 2 for both.
qsizetype commonSuffix(QStringView a, QStringView b) {
  const qsizetype n = std::min(a.size(), b.size());
  constexpr qsizetype block = 2048;
  qsizetype at = 0;
  while (at + block <= n && std::memcmp(a.data() + a.size() - at - block, b.data() + b.size() - at - block,
                                        block * sizeof(QChar)) == 0)
    at += block;
  while (at < n && a[a.size() - 1 - at] == b[b.size() - 1 - at]) ++at;
  return at;
}

}  // namespace editor_text
