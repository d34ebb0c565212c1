#include "core/reader/html_cleanup.h"

#include "base/regex.h"
#include "core/reader/protected_regions.h"

namespace html_cleanup {

QString removeEmptyEditingMarkup(const QString& text) {
  static const Regex kept(
      QStringLiteral(R"re(<(pre|code|script|style|textarea)\b[^>]*>[\s\S]*?</\1\s*>|<!--[\s\S]*?-->|)re"
                     R"re(\[(dlbox|iframe|collapse|poll|lottery)\b[^\]]*\][\s\S]*?\[/\2\])re"),
      QStringLiteral("i"));
  // The emptiness run holds white space (ECMAScript's \s already has U+00A0 and U+FEFF, so only
  // U+200B joins it), the three no-break space entities and line breaks. Writing U+00A0 and U+FEFF
  // as alternatives of their own beside \s made the work double with every further space. Here
  // the alternatives begin with different characters and neither run can give anything back that
  // the closing tag (or the tag's ">") could use, so both are possessive: the same matches, in
  // linear time and without a backtracking frame per character (long attribute lists and space
  // runs no longer reach the matcher's stack limit).
  static const Regex empty(
      QStringLiteral(
          R"re(<(p|div|section|article|h[1-6]|ul|ol|li|blockquote|a|span|b|strong|i|em|u|s|del|sup|sub)\b)re"
          R"re((?:[^<>"']++|"[^"]*+"|'[^']*+')*+>(?:[\s\u200b]++|&(?:nbsp|#160|#xA0);|<br\s*+/?>)*+</\1\s*>)re"),
      QStringLiteral("i"));

  ProtectedRegions regions(QStringLiteral("LYRANO_EMPTY_GUARD_"), text);
  QString out = regions.protect(text, kept);
  while (true) {
    QString next = empty.replace(out, QString(), true);
    if (next.size() == out.size()) break;  // removing only ever shortens the text
    out = std::move(next);
  }
  return regions.restore(out);
}

}  // namespace html_cleanup
