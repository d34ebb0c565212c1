#pragma once
// The one white-space set of post texts: TAB, LF, VT, FF, CR, space, U+0085, U+00A0, U+1680,
// U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F, U+3000 and U+FEFF. Blank and trimmed texts of
// the editor, the workbench and the guidance mean this set, not QChar::isSpace (which differs at
// U+180E and the other format characters).
#include <QString>
#include <QStringView>

namespace spaces {

bool isSpace(QChar c);
// The set without U+0085: what a script's \s and trim() match.
bool isScriptSpace(QChar c);
bool blank(QStringView text);
QString trimmed(QStringView text);
// Every run of the set made one space, then trimmed.
QString simplified(QStringView text);

}  // namespace spaces
