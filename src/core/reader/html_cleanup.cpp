#include "core/reader/html_cleanup.h"

#include "base/regex.h"
#include "core/reader/block_scan.h"
#include "core/reader/protected_regions.h"

namespace html_cleanup {

QString removeEmptyEditingMarkup(const QString& text) {
  // <(pre|code|script|style|textarea)\b[^>]*>[\s\S]*?</\1\s*>|<!--[\s\S]*?-->|
  // \[(dlbox|iframe|collapse|poll|lottery)\b[^\]]*\][\s\S]*?\[/\2\], one block pattern per opening.
  static const BlockScan kept = [] {
    std::vector<Regex> patterns;
    for (const char* tag : {"pre", "code", "script", "style", "textarea"})
      patterns.emplace_back(
          QStringLiteral(R"re(<%1\b(*COMMIT)[^>]*>[\s\S]*?</%1\s*>)re").arg(QLatin1String(tag)),
          QStringLiteral("i"));
    patterns.emplace_back(QStringLiteral(R"re(<!--(*COMMIT)[\s\S]*?-->)re"), QStringLiteral("i"));
    for (const char* code : {"dlbox", "iframe", "collapse", "poll", "lottery"})
      patterns.emplace_back(
          QStringLiteral(R"re(\[%1\b(*COMMIT)[^\]]*\][\s\S]*?\[/%1\])re").arg(QLatin1String(code)),
          QStringLiteral("i"));
    return BlockScan(std::move(patterns));
  }();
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
  // Each pass is linear; a pass removes one level of nested empty elements. Real bodies nest a
  // few levels; a crafted body nesting tens of thousands would make the passes quadratic, so
  // past kMaxPasses levels the empty elements that remain stay (they show nothing anyway).
  constexpr int kMaxPasses = 64;
  for (int pass = 0; pass < kMaxPasses; ++pass) {
    QString next = empty.replace(out, QString(), true);
    if (next.size() == out.size()) break;  // removing only ever shortens the text
    out = std::move(next);
  }
  return regions.restore(out);
}

}  // namespace html_cleanup
