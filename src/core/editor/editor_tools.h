#pragma once
// The formatting commands of the post editor: pure functions over the body's HTML source. Each
// takes a snapshot and returns the one the user should see next; the editor applies it.
#include <QString>

#include "core/editor/editor_snapshot.h"

namespace editor_tools {

// The selected text leaves every b, strong, i, em, u, s, del, strike, font, sup, sub and span
// element; links and other elements around it are closed before and reopened after it, so the
// markup stays balanced. The same snapshot for an empty selection or a plain-text snapshot.
EditorSnapshot removeSelectionFormat(const EditorSnapshot& snapshot);
// Two spaces before every selected line, or one tab or up to two spaces fewer (`outdent`).
EditorSnapshot indentSource(const EditorSnapshot& snapshot, bool outdent);
// Wraps the selection (or `placeholder` when it is empty) in `opening` and `closing`, or unwraps
// it when exactly that markup stands around it.
EditorSnapshot wrapMarkup(const EditorSnapshot& snapshot, const QString& opening, const QString& closing,
                          const QString& placeholder = QStringLiteral("文字"));
// Replaces the selection by `markup`, caret after it.
EditorSnapshot insertMarkup(const EditorSnapshot& snapshot, const QString& markup);
// A list of the selected lines (taken as source), or of two sample items.
EditorSnapshot listMarkup(const EditorSnapshot& snapshot, bool ordered);
// Every occurrence of `search` replaced (plain text, case-sensitive). FormatError
// "替换结果超过100万字符，请缩小范围" when the result would pass 1,000,000 characters.
QString replaceEditorText(const QString& text, const QString& search, const QString& replacement);

}  // namespace editor_tools
