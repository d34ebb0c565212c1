#include "core/editor/editor_text.h"

#include "core/html/dom.h"

namespace editor_text {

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
