#pragma once
// The menu of a right-clicked picture in the visual view, and the two edits it makes without a
// dialog (delete, blur on or off). The standalone editing session and the post editor page both
// use it over their own EditorCommands.
#include <QString>
#include <QVariantList>
#include <optional>

#include "ui/editor/editor_commands.h"

namespace editor_image_menu {

// The entries ({value, label, icon}) for an image atom's slice; none without an img element.
QVariantList entries(const QString& slice);
// The src of the slice's img element, or an empty text.
QString address(const QString& slice);
// The atom's start..end replaced by `text` with the caret after it, as one undo step, only while
// the body is still `body` (the source when the menu opened). False when nothing changed.
bool replace(EditorCommands& editor, int start, int end, const QString& text, const QString& body);
// The slice with its blur class flipped; none when it holds no img element (FormatError when the
// flip cannot be written).
std::optional<QString> toggledBlur(const QString& slice);

}  // namespace editor_image_menu
