#pragma once
// The token shapes the editor's tools scan a body with, so that the body stays byte for byte:
// comments, shortcode blocks with a matching closing name, tag tokens.
#include <QString>

class Regex;

namespace editor_markup {

// "<", then characters other than "<", ">" and quotes or quoted stretches, then ">".
inline constexpr char16_t kTagToken[] = uR"(<(?:[^<>"']|"[^"]*"|'[^']*')*>)";
inline constexpr char16_t kComment[] = uR"(<!--[\s\S]*?-->)";

// A shortcode block whose closing name equals its opening one, as a pattern with the given
// capture number for the name ("\[(dlbox|…)\b[^\]]*\][\s\S]*?\[/\N\]").
QString shortcodeBlock(int group);

}  // namespace editor_markup
