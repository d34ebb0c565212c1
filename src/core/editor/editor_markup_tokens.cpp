/*
 * Builds the shortcode block pattern; `group` must be the name's capture number in the whole
 * combined pattern.
 */
#include "core/editor/editor_markup_tokens.h"

namespace editor_markup {

QString shortcodeBlock(int group) {
  return QStringLiteral(R"(\[(dlbox|iframe|collapse|poll|lottery)\b[^\]]*\][\s\S]*?\[/\%1\])").arg(group);
}

}  // namespace editor_markup
