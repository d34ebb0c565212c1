#include "core/editor/editor_text.h"

#include "core/html/dom.h"

namespace editor_text {

bool isBlank(QChar c) {
  switch (c.unicode()) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF:
      return true;
    default:
      return c.unicode() >= 0x2000 && c.unicode() <= 0x200A;
  }
}

bool blank(QStringView text) {
  for (QChar c : text)
    if (!isBlank(c)) return false;
  return true;
}

QString trimmed(QStringView text) {
  qsizetype a = 0, b = text.size();
  while (a < b && isBlank(text[a])) ++a;
  while (b > a && isBlank(text[b - 1])) --b;
  return text.mid(a, b - a).toString();
}

QString escapeFull(QStringView text) { return html::fullEscape(text); }

QString escapeLines(QStringView text) {
  const QString escaped = escapeFull(text);
  QString out;
  out.reserve(escaped.size());
  for (qsizetype i = 0; i < escaped.size(); ++i) {
    const QChar c = escaped[i];
    if (c == u'\r') {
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

}  // namespace editor_text
