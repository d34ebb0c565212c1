/*
 * Orders and clamps a captured selection, and turns plain text into HTML source with the selection
 * moved along.
 */
#include "core/editor/editor_snapshot.h"

#include <algorithm>

#include "core/editor/editor_text.h"

qsizetype EditorSnapshot::a() const { return std::clamp<qsizetype>(std::min(start, end), 0, text.size()); }

qsizetype EditorSnapshot::b() const { return std::clamp<qsizetype>(std::max(start, end), a(), text.size()); }

EditorSnapshot EditorSnapshot::asHtml() const {
  if (html) return *this;
  const QStringView all(text);
  // Each offset is the escaped length of the text before it plus 3 for "<p>". In "a<b" with "<"
  // selected, 1 and 2 become 4 and 8, which spans "&lt;".
  return {QStringLiteral("<p>") + editor_text::escapeLines(all) + QStringLiteral("</p>"),
          editor_text::escapeLines(all.left(a())).size() + 3,
          editor_text::escapeLines(all.left(b())).size() + 3, true};
}
