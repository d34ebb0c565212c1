#pragma once
// The printable page of a post: its title and body as one self-contained HTML file that a browser
// prints or saves as PDF. The body is converted as the article page converts it, then cut down to
// an allow-list of elements, attributes and style properties, under a policy that runs nothing.
#include <QString>

namespace editor_export {

inline constexpr const char* suggestedFileName = "岚帆投稿.html";

// Never fails: a body the HTML reader cannot take is written as plain text.
QString printablePost(const QString& title, const QString& body);

}  // namespace editor_export
