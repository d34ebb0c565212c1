#pragma once
// The rules behind the post editor's extra insertions and image edits: each validates what a
// dialog or menu collected and returns the markup for the body (or, for polls, the site's poll
// body). A refusal is a FormatError whose message the calling dialog shows.
#include <QString>
#include <QStringList>

#include "base/json.h"

namespace editor_extra_rules {

// "&" first, then "<", ">", the double quote and the apostrophe; "/" stays.
QString extraEscape(const QString& text);

// `user`'s list under `key` holds `name`, as a plain item or a map's "name".
bool extraNamed(const Json& user, const char* key, const QString& name);
bool extraLotteryAllowed(const Json& user);

// Rainbow ("text-rainbow") or blacked-out ("text-forbidden") text.
QString extraInline(const QString& className, const QString& markup);
inline const QStringList kLineHeights{"1", "1.15", "1.5", "1.75", "2", "2.5", "3"};
QString extraLineHeight(const QString& value, const QString& markup);
// The font pickers' labels, index 0 being the default font.
inline const QStringList kFontLabels{
    "默认字体", "宋体",   "黑体",   "微软雅黑",        "仿宋",   "楷体", "Arial",
    "Georgia",  "Impact", "Tahoma", "Times New Roman", "Verdana"};
QString extraFont(int index, const QString& markup);
QString extraCollapse(const QString& title, const QString& body, bool open);
// "[poll id=\"N\"][/poll]" or "[lottery id=\"N\"][/lottery]".
QString extraReference(const QString& kind, qint64 id);
// "[Vormel]EX" and nine digits from the secure random source.
QString extraRandomName();
// A trimmed absolute http or https address with a host, no user information, no quote, angle
// bracket or line break; an empty text too when `optional`.
QString extraWeb(const QString& text, bool optional = false);

QString extraStyleValue(const QString& style, const QString& property);
QString extraWithoutStyle(const QString& style, const QStringList& names);
// "" , "1px".."9999px" or "1%".."100%".
QString extraTableDimension(const QString& text);

QString extraToggleImageBlur(const QString& markup, bool on);
QString extraUpdateImage(const QString& markup, const QString& alt, bool blur, const QString& height,
                         const QString& link, const QString& src, const QString& width);
// `cells` row by row; `border` none, solid, dashed or dotted; `align` left, center or right.
QString extraTable(const QString& markup, const QString& align, const QString& border,
                   const QStringList& cells, int cols, const QString& height, int rows, const QString& width);

// A poll time "yyyy-MM-dd HH:mm:ss" naming a real local time, or "".
QString extraDate(const QString& value);
// The body of the site's "poll/create" and "poll/update".
Json extraPollPayload(const Json& raw);

}  // namespace editor_extra_rules
