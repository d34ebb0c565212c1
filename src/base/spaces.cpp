/*
 * Tests and cleans texts against one fixed white-space set. blank(), trimmed() and simplified()
 * all ask isSpace(), so a change to its list changes all three, and isScriptSpace() as well.
 */
#include "base/spaces.h"

namespace spaces {

// Looks at one UTF-16 unit, which is enough because the whole set lies below U+10000; half of a
// surrogate pair never matches.
bool isSpace(QChar c) {
  const char16_t u = c.unicode();
  return (u >= 0x09 && u <= 0x0D) || u == 0x20 || u == 0x85 || u == 0xA0 || u == 0x1680 ||
         (u >= 0x2000 && u <= 0x200A) || u == 0x2028 || u == 0x2029 || u == 0x202F || u == 0x205F ||
         u == 0x3000 || u == 0xFEFF;
}

bool isScriptSpace(QChar c) { return c.unicode() != 0x85 && isSpace(c); }

// An empty text counts as blank.
bool blank(QStringView text) {
  for (const QChar c : text)
    if (!isSpace(c)) return false;
  return true;
}

QString trimmed(QStringView text) {
  qsizetype start = 0;
  qsizetype end = text.size();
  while (start < end && isSpace(text[start])) ++start;
  while (end > start && isSpace(text[end - 1])) --end;
  return text.mid(start, end - start).toString();
}

// A space is written only once a later visible character arrives, so trailing runs vanish; leading
// ones never become pending because `out` is still empty. "  a \t b " gives "a b".
QString simplified(QStringView text) {
  QString out;
  out.reserve(text.size());
  bool pending = false;
  for (const QChar c : text) {
    if (isSpace(c)) {
      pending = !out.isEmpty();
      continue;
    }
    if (pending) out += QLatin1Char(' ');
    pending = false;
    out += c;
  }
  return out;
}

}  // namespace spaces
