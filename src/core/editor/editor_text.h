#pragma once
// Small text helpers of the post editor: the blank set that trimming and blank tests use, and the
// full HTML escape that values written into a body pass through.
#include <QString>
#include <QStringView>

namespace editor_text {

// TAB, LF, VT, FF, CR, space, U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F,
// U+205F, U+3000 and U+FEFF.
bool isBlank(QChar c);
bool blank(QStringView text);  // empty or blanks only
QString trimmed(QStringView text);

// "&", "<", ">", the double quote, the apostrophe and "/" as "&amp;", "&lt;", "&gt;", "&quot;",
// "&#39;" and "&#47;".
QString escapeFull(QStringView text);

// The escaped text with CR LF and lone CR turned into LF and each LF into "<br>": how typed text
// becomes body source.
QString escapeLines(QStringView text);

}  // namespace editor_text
