/*
 * Turns editor input into HTML snippets, shortcodes, rewritten image or table markup, and a poll
 * payload. Bad input ends in refuse, which throws a FormatError carrying the message, so a
 * returned value has passed its checks. The markup functions parse into a tree of their own,
 * change it and serialise it again, which leaves the caller's text untouched when a refusal comes
 * halfway. Addresses, sizes and dates go through extraWeb, extraTableDimension and extraDate,
 * whose output format the callers rely on.
 */
#include "core/editor/editor_extra_rules.h"

#include <sodium.h>
#include <QDateTime>
#include <QUrl>

#include "base/failure.h"
#include "base/regex.h"
#include "base/spaces.h"
#include "core/editor/editor_text.h"
#include "core/html/dom.h"

namespace editor_extra_rules {

namespace {

[[noreturn]] void refuse(const char* message) { throw FormatError(QString::fromUtf8(message)); }

const QStringList kFontStacks{
    {},
    "SimSun, STSong, sans-serif",
    "SimHei, STHeiti, sans-serif",
    "\"Microsoft YaHei\", sans-serif",
    "FangSong, STFangsong, sans-serif",
    "KaiTi, STKaiti, sans-serif",
    "Arial,Helvetica,sans-serif",
    "Georgia,serif",
    "Impact,Charcoal,sans-serif",
    "Tahoma,Geneva,sans-serif",
    "\"Times New Roman\",Times,serif",
    "Verdana,Geneva,sans-serif",
};

html::Node* firstImage(const html::Node& fragment) { return fragment.querySelector(u"img"); }

// Markup that cannot be parsed becomes an empty document, so the image functions then refuse for
// want of an image and extraTable starts a new table.
html::Node::Owned parse(const QString& markup) {
  try {
    return html::parseFragment(markup);
  } catch (const FormatError&) {
    return html::Node::makeDocument();
  }
}

// Tests a whole text against a pattern anchored at both ends.
bool whole(const Regex& pattern, const QString& text) { return pattern.test(text); }

}  // namespace

QString extraEscape(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (QChar c : text) {
    switch (c.unicode()) {
      case '&':
        out += QLatin1String("&amp;");
        break;
      case '<':
        out += QLatin1String("&lt;");
        break;
      case '>':
        out += QLatin1String("&gt;");
        break;
      case '"':
        out += QLatin1String("&quot;");
        break;
      case '\'':
        out += QLatin1String("&#39;");
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Entries may be plain strings or objects with a string "name"; other shapes are skipped. The
// contains test must come before item["name"], because indexing a const object by a missing key is
// undefined.
bool extraNamed(const Json& user, const char* key, const QString& name) {
  if (!user.is_object()) return false;
  const Json& list = api::member(user, key);
  if (!list.is_array()) return false;
  for (const Json& item : list) {
    if (item.is_string() && QString::fromStdString(item.get<std::string>()) == name) return true;
    if (item.is_object() && item.contains("name") && item["name"].is_string() &&
        QString::fromStdString(item["name"].get<std::string>()) == name)
      return true;
  }
  return false;
}

bool extraLotteryAllowed(const Json& user) {
  return extraNamed(user, "roles", QStringLiteral("administrator")) ||
         extraNamed(user, "roles", QStringLiteral("editor"));
}

// The markup is inserted unescaped, so it must already be HTML; only the class name is checked.
QString extraInline(const QString& className, const QString& markup) {
  if (className != u"text-rainbow" && className != u"text-forbidden") refuse("样式无效");
  return QStringLiteral("<span class=\"") + className + QStringLiteral("\">") + markup +
         QStringLiteral("</span>");
}

QString extraLineHeight(const QString& value, const QString& markup) {
  if (!kLineHeights.contains(value)) refuse("行高无效");
  return QStringLiteral("<div style=\"line-height: ") + value + QStringLiteral(";\">") + markup +
         QStringLiteral("</div>");
}

// Index 0 stands for no font and returns the markup without a span. The stacks are escaped because
// some hold double quotes, which would otherwise end the style attribute early.
QString extraFont(int index, const QString& markup) {
  if (index < 0 || index >= kFontStacks.size()) refuse("字体无效");
  if (index == 0) return markup;
  return QStringLiteral("<span style=\"font-family: ") + extraEscape(kFontStacks[index]) +
         QStringLiteral(";\">") + markup + QStringLiteral("</span>");
}

QString extraCollapse(const QString& title, const QString& body, bool open) {
  if (spaces::blank(title) || spaces::blank(body)) refuse("请填写标题和内容");
  QString heading = title;
  // Square brackets in the title become full-width ones, since a "]" would close the shortcode's
  // opening tag too soon.
  heading.replace(u'[', QStringLiteral("【")).replace(u']', QStringLiteral("】"));
  QString content = extraEscape(body);
  // Line breaks are converted after escaping, or the inserted br tags would be escaped too. The
  // "\r\n" pairs go first so that no stray "\r" is left and each pair gives one break.
  content.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\n', QLatin1String("<br>"));
  return QStringLiteral("<p>[collapse title=\"") + extraEscape(heading) + u'"' +
         (open ? QStringLiteral(" show=\"true\"") : QString()) + QStringLiteral("]</p>\n<p>") + content +
         QStringLiteral("</p>\n<p>[/collapse]</p>");
}

// For example, kind "poll" with id 12 gives [poll id="12"][/poll].
QString extraReference(const QString& kind, qint64 id) {
  if ((kind != u"poll" && kind != u"lottery") || id < 1) refuse("引用编号无效");
  return u'[' + kind + QStringLiteral(" id=\"") + QString::number(id) + QStringLiteral("\"][/") + kind + u']';
}

QString extraRandomName() {
  // sodium_init returns 1 when the library is already initialised, so repeated calls are fine and
  // only a negative result is a failure.
  if (sodium_init() < 0) throw std::runtime_error("libsodium");
  QString name = QStringLiteral("[Vormel]EX");
  for (int i = 0; i < 9; ++i) name += QChar(u'0' + char16_t(randombytes_uniform(10)));
  return name;
}

// With optional set, blank input comes back as an empty string; otherwise it is refused for having
// no scheme. The result is the trimmed text as typed, not QUrl's normalised form, which is why
// quotes, angle brackets and line breaks are looked for in the text itself.
QString extraWeb(const QString& text, bool optional) {
  const QString trimmed = spaces::trimmed(text);
  if (optional && trimmed.isEmpty()) return trimmed;
  const QUrl url(trimmed, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  const bool forbidden = trimmed.contains(u'"') || trimmed.contains(u'<') || trimmed.contains(u'>') ||
                         trimmed.contains(u'\r') || trimmed.contains(u'\n');
  if (forbidden || !url.isValid() || url.isRelative() || (scheme != u"http" && scheme != u"https") ||
      url.host().isEmpty() || url.authority(QUrl::FullyEncoded).contains(u'@'))
    refuse("请输入完整 http/https 地址");
  return trimmed;
}

// Gives the value of the first matching declaration, or a null string if there is none. Each
// property's pattern is compiled once and kept. Requiring the start or a ";" before the name stops
// "width" from matching inside "max-width": "max-width:5px; width: 40%" yields "40%".
QString extraStyleValue(const QString& style, const QString& property) {
  static QHash<QString, Regex> patterns;
  auto found = patterns.find(property);
  if (found == patterns.end()) {
    QString escaped;
    for (QChar c : property) {
      if (QStringLiteral("\\^$.|?*+()[]{}/-").contains(c)) escaped += u'\\';
      escaped += c;
    }
    found = patterns.insert(
        property, Regex(QStringLiteral("(?:^|;)\\s*") + escaped + QStringLiteral("\\s*:\\s*([^;]*)"),
                        QStringLiteral("i")));
  }
  const auto match = found->match(style);
  return match ? match->captured(1).trimmed() : QString();
}

// The entries in names must be lower case, because only the property from the style is lowered.
// Pieces without a colon are dropped, including the empty one after a final ";", so the result
// never ends in a semicolon and callers must add one before appending. Removing width from "WIDTH:
// 5px; color:red;" leaves "color:red".
QString extraWithoutStyle(const QString& style, const QStringList& names) {
  QStringList kept;
  for (const QString& piece : style.split(u';')) {
    const qsizetype colon = piece.indexOf(u':');
    if (colon < 0) continue;
    if (names.contains(piece.left(colon).trimmed().toLower())) continue;
    kept << piece.trimmed();
  }
  return kept.join(u';');
}

// Empty input stays empty, meaning no size. Otherwise the result always ends in "px" or "%": "600"
// and "600px" both give "600px", and "100%" stays as it is. Zero, leading zeros and numbers above
// 9999 fail the pattern.
QString extraTableDimension(const QString& text) {
  const QString entry = spaces::trimmed(text);
  if (entry.isEmpty()) return entry;
  static const Regex shape(QStringLiteral(R"(^([1-9]\d{0,3})(px|%)?$)"));
  const auto match = shape.match(entry);
  if (!match) refuse("表格宽高为像素或百分比，例如 600 或 100%");
  if (match->captured(2) == u"%") {
    if (match->captured(1).toInt() > 100) refuse("百分比不能大于 100");
    return entry;
  }
  return match->captured(1) + QStringLiteral("px");
}

QString extraToggleImageBlur(const QString& markup, bool on) {
  const auto fragment = parse(markup);
  html::Node* image = firstImage(*fragment);
  if (!image) refuse("未找到图片");
  if (on) {
    if (!image->hasClass(u"blur-img")) image->addClass(QStringLiteral("blur-img"));
  } else {
    image->removeClass(u"blur-img");
    if (image->attribute(u"class").trimmed().isEmpty()) image->removeAttribute(u"class");
  }
  return fragment->outerHtml();
}

QString extraUpdateImage(const QString& markup, const QString& alt, bool blur, const QString& height,
                         const QString& link, const QString& src, const QString& width) {
  const auto fragment = parse(markup);
  html::Node* image = firstImage(*fragment);
  if (!image) refuse("未找到图片");
  const QString address = extraWeb(src);
  // These attributes can still name the previous picture, so they are dropped when the address
  // changes and kept when it does not.
  if (address != image->attribute(u"src")) {
    for (const char* lazy : {"data-src", "data-original", "data-lazy-src", "srcset", "data-srcset"})
      image->removeAttribute(QString::fromLatin1(lazy));
  }
  image->setAttribute(QStringLiteral("src"), address);
  QString style =
      extraWithoutStyle(image->attribute(u"style"), {QStringLiteral("width"), QStringLiteral("height")});
  image->setAttribute(QStringLiteral("alt"), alt);
  // Percentages go into the style and pixels into the attribute, and the other place is cleared so
  // the two cannot disagree. With style "color:red", width "50%" and height "80", the style
  // becomes "color:red;width:50%;" and the height attribute "80".
  for (const auto& [name, entry] :
       {std::pair{QStringLiteral("width"), width}, std::pair{QStringLiteral("height"), height}}) {
    const QString value = extraTableDimension(entry);
    if (value.isEmpty()) {
      image->removeAttribute(name);
    } else if (value.endsWith(u'%')) {
      image->removeAttribute(name);
      if (!style.isEmpty() && !style.endsWith(u';')) style += u';';
      style += name + u':' + value + u';';
    } else {
      // Cuts off the "px" that extraTableDimension guarantees here.
      image->setAttribute(name, value.chopped(2));
    }
  }
  if (style.isEmpty()) {
    image->removeAttribute(u"style");
  } else {
    image->setAttribute(QStringLiteral("style"), style);
  }
  if (blur) {
    if (!image->hasClass(u"blur-img")) image->addClass(QStringLiteral("blur-img"));
  } else {
    image->removeClass(u"blur-img");
    if (image->hasAttribute(u"class") && image->attribute(u"class").trimmed().isEmpty())
      image->removeAttribute(u"class");
  }
  const QString target = extraWeb(link, true);
  // Only a link directly around the image counts. An existing one is reused with its other
  // attributes, or unwrapped when the new link is empty.
  html::Node* parent = image->parent();
  if (parent && parent->is(u"a")) {
    if (!target.isEmpty()) {
      parent->setAttribute(QStringLiteral("href"), target);
    } else {
      parent->replaceWithChildren();
    }
  } else if (!target.isEmpty()) {
    auto anchor = html::Node::makeElement(QStringLiteral("a"));
    anchor->setAttribute(QStringLiteral("href"), target);
    // The anchor must go in while the image still marks the position; only then is the image taken
    // out and put inside it.
    html::Node* placed = image->insertBefore(std::move(anchor));
    placed->appendChild(image->remove());
  }
  return fragment->outerHtml();
}

QString extraTable(const QString& markup, const QString& align, const QString& border,
                   const QStringList& cells, int cols, const QString& height, int rows,
                   const QString& width) {
  // The single limits are tested first, so the product is at most 360 and cannot overflow. The
  // total still matters: 30 rows allow 6 columns, and 12 columns allow 15 rows.
  if (rows < 1 || rows > 30 || cols < 1 || cols > 12 || rows * cols > 180)
    refuse("表格为 1～30 行、1～12 列，总计最多 180 格");
  static const QStringList borders{"none", "solid", "dashed", "dotted"}, aligns{"left", "center", "right"};
  if (!borders.contains(border) || !aligns.contains(align)) refuse("表格样式无效");

  const auto fragment = parse(markup);
  // Owns a newly made table; one that was found belongs to fragment, so both owners must outlive
  // the table pointer. Only the table is returned, without any markup around it.
  html::Node::Owned fresh;
  html::Node* table = fragment->querySelector(u"table");
  if (!table) {
    fresh = html::Node::makeElement(QStringLiteral("table"));
    table = fresh.get();
  }
  if (table->querySelector(u"table")) refuse("嵌套表格请在源码模式编辑");
  // Cells are matched by row and column position below, which merged cells would shift.
  if (table->querySelector(u"[rowspan], [colspan]"))
    refuse("此表格包含合并单元格，请在源码模式编辑以保留结构");

  // Removes what is written again below, so repeated edits do not pile up declarations. The
  // margins are included because left alignment writes none, and those of an earlier centring
  // would otherwise remain.
  const QString kept = extraWithoutStyle(
      table->attribute(u"style"),
      {"width", "height", "border", "border-collapse", "text-align", "margin-left", "margin-right"});
  const QString tableWidth = extraTableDimension(width);
  const QString tableHeight = extraTableDimension(height);
  QString style = kept;
  if (!kept.isEmpty()) style += u';';
  style +=
      QStringLiteral("border-collapse:collapse;text-align:") + align + QStringLiteral(";border:") +
      (border == u"none" ? QStringLiteral("0") : QStringLiteral("1px ") + border + QStringLiteral(" #888")) +
      u';';
  if (!tableWidth.isEmpty()) style += QStringLiteral("width:") + tableWidth + u';';
  if (!tableHeight.isEmpty()) style += QStringLiteral("height:") + tableHeight + u';';
  if (align == u"center") style += QStringLiteral("margin-left:auto;margin-right:auto;");
  if (align == u"right") style += QStringLiteral("margin-left:auto;margin-right:0;");

  table->removeAttribute(u"width");
  table->removeAttribute(u"height");
  table->setAttribute(QStringLiteral("style"), style);
  // Both classes are cleared before one is added, so changing the border style never leaves two;
  // "solid" and "none" have no class.
  table->removeClass(u"fr-dashed-borders");
  table->removeClass(u"fr-dotted-borders");
  if (border == u"dashed") table->addClass(QStringLiteral("fr-dashed-borders"));
  if (border == u"dotted") table->addClass(QStringLiteral("fr-dotted-borders"));
  if (table->hasAttribute(u"class") && table->attribute(u"class").trimmed().isEmpty())
    table->removeAttribute(u"class");

  // Nested tables were refused above, so all these rows belong to this table. Surplus rows are
  // removed from the end, and missing ones are appended to the body.
  std::vector<html::Node*> existing = table->querySelectorAll(u"tr");
  html::Node* body = table->querySelector(u"tbody");
  if (!body) body = table->appendChild(html::Node::makeElement(QStringLiteral("tbody")));
  while (existing.size() > std::size_t(rows)) {
    existing.back()->remove();
    existing.pop_back();
  }
  for (int i = 0; i < rows; ++i) {
    html::Node* row = i < int(existing.size())
                          ? existing[std::size_t(i)]
                          : body->appendChild(html::Node::makeElement(QStringLiteral("tr")));
    std::vector<html::Node*> columns;
    for (html::Node* child : row->elementChildren())
      if (child->is(u"td") || child->is(u"th")) columns.push_back(child);
    while (columns.size() > std::size_t(cols)) {
      columns.back()->remove();
      columns.pop_back();
    }
    for (int j = 0; j < cols; ++j) {
      // Cells are listed row by row: with 4 columns, row 2 and column 1 read index 9. Positions
      // past the end of the list become blank.
      const qsizetype index = qsizetype(i) * cols + j;
      const QString text = index < cells.size() ? cells[index] : QString();
      if (j < int(columns.size())) {
        // Setting the text replaces everything inside the cell, so a cell whose text is unchanged
        // is left alone and keeps its inline formatting.
        if (columns[std::size_t(j)]->textContent() != text) columns[std::size_t(j)]->setTextContent(text);
      } else {
        row->appendChild(html::Node::makeElement(QStringLiteral("td")))->setTextContent(text);
      }
    }
  }
  return table->outerHtml();
}

QString extraDate(const QString& value) {
  const QString text = spaces::trimmed(value);
  if (text.isEmpty()) return text;
  static const Regex shape(QStringLiteral(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}$)"));
  if (!whole(shape, text)) refuse("时间格式：yyyy-MM-dd HH:mm:ss");
  const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss");
  const QDateTime time = QDateTime::fromString(text, format);
  // The pattern checks only the shape, so "2024-02-30 10:00:00" gets this far and is refused here
  // as no real date.
  if (!time.isValid() || time.toString(format) != text) refuse("日期时间无效");
  return text;
}

Json extraPollPayload(const Json& raw) {
  const QString title = spaces::trimmed(api::text(api::member(raw, "title")));
  if (title.isEmpty() || title.size() > 1000) refuse("投票主题需为 1～1000 个字符");
  std::vector<Json> options;
  // Entries that are not objects are dropped silently, and the minimum of two applies to what
  // remains.
  for (const Json& option :
       api::member(raw, "options").is_array() ? api::member(raw, "options") : Json::array())
    if (option.is_object()) options.push_back(option);
  if (options.size() < 2) refuse("至少填写两个选项");

  // Only a JSON true switches these on; 1 or "true" counts as off.
  const bool imageMode = api::member(raw, "image_mode") == Json(true);
  const bool multiSelect = api::member(raw, "multi_select") == Json(true);
  Json written = Json::array();
  QStringList seen;
  for (const Json& option : options) {
    const QString text = spaces::trimmed(api::text(api::member(option, "text")));
    // Duplicates are compared after trimming and with case, so "A" and "a" may stand together.
    if (text.isEmpty() || text.size() > 255 || seen.contains(text))
      refuse("选项需为 1～255 个字符且不能重复");
    seen << text;
    // An image is required in image mode. Otherwise it may be blank, but an address that is given
    // must still be valid.
    const QString image = extraWeb(api::text(api::member(option, "image")), !imageMode);
    // Starts from a copy so that the option's other fields are carried through.
    Json copy = option;
    copy["text"] = text.toStdString();
    copy["image"] = image.toStdString();
    written.push_back(std::move(copy));
  }

  // Stays 0 without multiple choice, whatever max_select holds. With it, a JSON integer or a text
  // holding one is accepted. For 4 options, 0, 2, 3 and 4 pass, while 1 and 5 are refused.
  qint64 maximum = 0;
  if (multiSelect) {
    const Json& entry = api::member(raw, "max_select");
    bool integer = entry.is_number_integer();
    if (integer) {
      maximum = entry.get<qint64>();
    } else {
      maximum = spaces::trimmed(api::text(entry)).toLongLong(&integer, 10);
    }
    if (!integer) refuse("多选上限为 0（不限）或 2～选项数量");
  }
  if (maximum < 0 || maximum > qint64(options.size()) || (multiSelect && maximum == 1))
    refuse("多选上限为 0（不限）或 2～选项数量");

  const QString start = extraDate(api::text(api::member(raw, "start_at")));
  const QString end = extraDate(api::text(api::member(raw, "end_at")));
  // Comparing as text matches the order in time, because extraDate guarantees fixed-width fields
  // from year down to second.
  if (!start.isEmpty() && !end.isEmpty() && start >= end) refuse("截止时间必须晚于开始时间");

  Json payload = Json::object();
  if (const qint64 id = api::number(api::member(raw, "id")); id >= 1) payload["id"] = id;
  payload["title"] = title.toStdString();
  payload["options"] = std::move(written);
  payload["image_mode"] = imageMode;
  payload["multi_select"] = multiSelect;
  payload["max_select"] = maximum;
  // A blank time is written as null, not as an empty string.
  payload["start_at"] = start.isEmpty() ? Json(nullptr) : Json(start.toStdString());
  payload["end_at"] = end.isEmpty() ? Json(nullptr) : Json(end.toStdString());
  return payload;
}

}  // namespace editor_extra_rules
