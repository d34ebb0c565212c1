#pragma once
// Plain find and replace over the post body: exact, case-sensitive matches in UTF-16 units, taken
// left to right without overlap. In the visual view only the visible text is searched, and a
// replacement is written into the source the way typing it over the match would be, so markup is
// never matched and every tag and attribute stays as it was.
#include <QList>
#include <QString>
#include <optional>

namespace find_replace {

inline constexpr qsizetype kMaxFind = 300;
inline constexpr qsizetype kMaxReplacement = 2000;

// Start offsets of the occurrences of `needle` in `text`; none for an empty needle.
QList<qsizetype> occurrences(const QString& text, const QString& needle);
// The first occurrence at or after `from`, else the first of the text; none when there is none.
std::optional<qsizetype> nextOccurrence(const QString& text, const QString& needle, qsizetype from);
// FormatError "替换结果超过100万字符，请缩小范围" when replacing `count` occurrences would take a
// text of `length` past 1,000,000 characters.
void checkReplacedLength(qsizetype length, qsizetype count, qsizetype needle, qsizetype replacement);

struct Replaced {
  QString source;
  qsizetype count = 0;
};

// Every occurrence of `needle` in the visible text of `source` replaced by `replacement`, each as
// the visible edit of the visual controller would write it. One pass over the body; bodies where
// an edit could change how its neighbours are cut into atoms take the edit-by-edit path.
Replaced replaceVisible(const QString& source, const QString& needle, const QString& replacement);
// The same one edit at a time through a visual controller, from the last occurrence to the first.
Replaced replaceVisibleByEdits(const QString& source, const QString& needle, const QString& replacement);

}  // namespace find_replace
