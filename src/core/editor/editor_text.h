#pragma once
// Small text helpers of the post editor: the full HTML escape that values written into a body
// pass through. Blank and trimmed texts use the one white-space set in base/spaces.h.
#include <QString>
#include <QStringView>

namespace editor_text {

// "&", "<", ">", the double quote, the apostrophe and "/" as "&amp;", "&lt;", "&gt;", "&quot;",
// "&#39;" and "&#47;".
QString escapeFull(QStringView text);

// The escaped text with CR LF and lone CR turned into LF and each LF into "<br>": how typed text
// becomes body source.
QString escapeLines(QStringView text);

// The units two texts share at their start, and at their end (compared a block at a time: long
// bodies are compared at every edit).
qsizetype commonPrefix(QStringView a, QStringView b);
qsizetype commonSuffix(QStringView a, QStringView b);

}  // namespace editor_text
