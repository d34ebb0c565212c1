#pragma once
// Empty editing markup: the paragraphs, spans and list items that rich-text editing leaves behind
// with nothing in them but white space, no-break spaces and line breaks.
#include <QString>

namespace html_cleanup {

// The text without empty editing markup, nested empties removed from the inside out. Code,
// preformatted text, scripts, styles, text areas, comments and the site's block shortcodes
// ([dlbox], [iframe], [collapse], [poll], [lottery] with their bodies) are left as they are.
// Runs in time linear in the text for each pass, whatever the run of spaces inside an element.
QString removeEmptyEditingMarkup(const QString& text);

}  // namespace html_cleanup
