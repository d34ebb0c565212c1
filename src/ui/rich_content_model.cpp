#include "ui/rich_content_model.h"

#include "core/media/image_dimensions.h"

#include <QUrl>
#include <QVariantMap>
#include <algorithm>
#include <cmath>

#include "base/spaces.h"
#include "core/config/deployment.h"
#include "core/html/dom.h"
#include "core/net/api.h"

namespace rich_content {

namespace {

using html::Node;

QStringView trimmed(QStringView text) {
  qsizetype a = 0, b = text.size();
  while (a < b && spaces::isScriptSpace(text[a])) ++a;
  while (b > a && spaces::isScriptSpace(text[b - 1])) --b;
  return text.mid(a, b - a);
}

// Elements Qt's rich text understands, with the attributes kept on each. Everything else is
// unwrapped (its content stays) or, for the sectioning elements, written as a div.
const QHash<QString, QStringList>& keptElements() {
  static const QHash<QString, QStringList> kept{
      {"a", {"href"}},
      {"b", {}},
      {"strong", {}},
      {"i", {}},
      {"em", {}},
      {"u", {}},
      {"s", {}},
      {"del", {}},
      {"strike", {}},
      {"ins", {}},
      {"sub", {}},
      {"sup", {}},
      {"small", {}},
      {"big", {}},
      {"code", {}},
      {"kbd", {}},
      {"tt", {}},
      {"samp", {}},
      {"var", {}},
      {"cite", {}},
      {"q", {}},
      {"span", {}},
      {"font", {"color", "size", "face"}},
      {"br", {}},
      {"hr", {}},
      {"p", {"align"}},
      {"div", {"align"}},
      {"h1", {"align"}},
      {"h2", {"align"}},
      {"h3", {"align"}},
      {"h4", {"align"}},
      {"h5", {"align"}},
      {"h6", {"align"}},
      {"ul", {"type"}},
      {"ol", {"start", "type"}},
      {"li", {}},
      {"blockquote", {}},
      {"pre", {}},
      {"dl", {}},
      {"dt", {}},
      {"dd", {}},
      {"center", {}},
      {"table", {"border", "cellpadding", "cellspacing", "width", "align"}},
      {"thead", {}},
      {"tbody", {}},
      {"tfoot", {}},
      {"tr", {}},
      {"td", {"colspan", "rowspan", "align", "valign", "width"}},
      {"th", {"colspan", "rowspan", "align", "valign", "width"}},
  };
  return kept;
}

const QStringList& sectioningElements() {
  static const QStringList names{"section", "article", "figure", "figcaption", "main",  "header",
                                 "footer",  "aside",   "nav",    "address",    "hgroup"};
  return names;
}

// Text blocks that end a paragraph of the model when they stand at the top level.
const QStringList& textBlocks() {
  static const QStringList names{"p",  "div", "h1",  "h2",    "h3",         "h4", "h5",    "h6",
                                 "ul", "ol",  "pre", "table", "blockquote", "dl", "center"};
  return names;
}
// Inside these a block is part of a larger whole (a list item, a cell) and stays with it.
const QStringList& blockContainers() {
  static const QStringList names{"ul", "ol", "li", "table", "td", "th", "pre", "blockquote", "dl"};
  return names;
}

// Where a paragraph grown past kMaxBlockChars ends, inside any element: before or after a text
// block, a list item, a table row or a definition.
const QStringList& pieceBoundaries() {
  static const QStringList names = textBlocks() + QStringList{"li", "tr", "dt", "dd"};
  return names;
}

const QStringList& droppedElements() {
  static const QStringList names{"script", "style", "iframe", "object", "embed", "form"};
  return names;
}

// A CSS number with an optional unit ("12px", "1.5"), or none.
std::optional<std::pair<double, QString>> measure(const QString& value) {
  qsizetype end = 0;
  while (end < value.size() && (value[end].isDigit() || value[end] == u'.' || value[end] == u'-' ||
                                value[end] == u'+' || value[end] == u'e' || value[end] == u'E'))
    ++end;
  // "1e" would read the unit "em" as an exponent: a trailing e belongs to the unit.
  while (end > 0 && (value[end - 1] == u'e' || value[end - 1] == u'E')) --end;
  bool ok = false;
  const double number = value.left(end).toDouble(&ok);
  if (!ok || std::isnan(number)) return std::nullopt;
  return std::pair{number, value.mid(end).trimmed().toLower()};
}

// Outside sizes reach Qt only within bounds: a huge font size makes Qt's glyph cache allocate
// without limit (a single character of 999999px takes the process down).
constexpr double kMinFontPx = 8, kMaxFontPx = 72;

std::optional<QString> boundedFontSize(const QString& value) {
  static const QStringList keywords{"xx-small", "x-small",  "small",     "medium",  "large",
                                    "x-large",  "xx-large", "xxx-large", "smaller", "larger"};
  const QString lower = value.toLower();
  if (keywords.contains(lower)) return lower;
  const auto size = measure(lower);
  if (!size) return std::nullopt;
  const auto [number, unit] = *size;
  // Qt reads px and pt; other units it ignores, and so are they here.
  if (unit == u"px")
    return QString::number(qRound(std::clamp(number, kMinFontPx, kMaxFontPx))) + QStringLiteral("px");
  if (unit == u"pt")
    return QString::number(qRound(std::clamp(number, kMinFontPx * 0.75, kMaxFontPx * 0.75))) +
           QStringLiteral("pt");
  return std::nullopt;
}

std::optional<QString> boundedFontWeight(const QString& value) {
  static const QStringList keywords{"normal", "bold", "bolder", "lighter"};
  const QString lower = value.toLower();
  if (keywords.contains(lower)) return lower;
  const auto weight = measure(lower);
  if (!weight || !weight->second.isEmpty()) return std::nullopt;
  return QString::number(qRound(std::clamp(weight->first, 100.0, 900.0) / 100) * 100);
}

// Inline style declarations passed on to the text item: plain text styling only, so that no
// declaration makes the text item fetch anything (background images and the like), and sizes
// bounded.
QString keptStyle(const QString& style) {
  if (style.isEmpty()) return {};
  static const QStringList allowed{"color",       "background-color", "font-weight", "font-style",
                                   "font-size",   "text-decoration",  "text-align",  "font-family",
                                   "white-space", "vertical-align"};
  QStringList out;
  for (const QString& piece : style.split(u';')) {
    const qsizetype colon = piece.indexOf(u':');
    if (colon < 0) continue;
    const QString name = trimmed(QStringView(piece).left(colon)).toString().toLower();
    QString value = trimmed(QStringView(piece).mid(colon + 1)).toString();
    if (!allowed.contains(name) || value.isEmpty()) continue;
    if (value.contains(u"url(", Qt::CaseInsensitive) || value.contains(u'\\')) continue;
    if (name == u"font-size" || name == u"font-weight") {
      const auto bounded = name == u"font-size" ? boundedFontSize(value) : boundedFontWeight(value);
      if (!bounded) continue;
      value = *bounded;
    }
    out << name + u':' + value;
  }
  return out.join(u';');
}

// An attribute of a kept element as Qt may get it: numbers within bounds, or none to leave it out.
std::optional<QString> boundedAttribute(const QString& element, const QString& name, const QString& value) {
  const QString text = value.trimmed();
  const auto whole = [&](int low, int high) -> std::optional<QString> {
    bool ok = false;
    const qlonglong number = text.toLongLong(&ok);
    if (!ok) return std::nullopt;
    return QString::number(std::clamp<qlonglong>(number, low, high));
  };
  if (element == u"font" && name == u"size") {
    // 1 to 7, or a step up or down from the default 3.
    if (text.startsWith(u'+') || text.startsWith(u'-')) {
      const auto step = whole(-4, 4);
      if (!step) return std::nullopt;
      return (text.startsWith(u'+') ? QStringLiteral("+") : QString()) + *step;
    }
    return whole(1, 7);
  }
  if (name == u"width") {
    const bool percent = text.endsWith(u'%');
    const auto number = measure(percent ? text.chopped(1) : text);
    if (!number || !(number->second.isEmpty() || number->second == u"px")) return std::nullopt;
    const double bounded = std::clamp(number->first, 0.0, percent ? 100.0 : 4096.0);
    return QString::number(qRound(bounded)) + (percent ? QStringLiteral("%") : QString());
  }
  if (name == u"border" || name == u"cellpadding" || name == u"cellspacing") return whole(0, 32);
  if (name == u"colspan") return whole(1, 100);
  if (name == u"rowspan") return whole(1, 1000);
  if (name == u"start") return whole(-1000000000, 1000000000);
  return value;
}

QString nonEmpty(const Node& el, std::initializer_list<const char16_t*> names) {
  for (const char16_t* name : names) {
    const QString value = el.attribute(QStringView(name));
    if (!value.isEmpty()) return value;
  }
  return QString();
}

class Builder {
 public:
  Builder(const QString& sourceUrl, const Rules& rules) : sourceUrl(sourceUrl), rules(rules) {}

  std::vector<Block> run(const Node& fragment) {
    add(fragment);
    return finish();
  }

  // The nodes of `container` as the next top-level nodes of the body.
  void add(const Node& container) {
    struct Frame {
      const Node* node;
      size_t next;
      bool kept;
    };
    std::vector<Frame> stack{{&container, 0, false}};
    while (!stack.empty()) {
      Frame& frame = stack.back();
      if (frame.next >= frame.node->children().size()) {
        if (frame.kept) closeElement();
        stack.pop_back();
        continue;
      }
      const Node& child = *frame.node->children()[frame.next++];
      if (child.isText()) {
        text(child.data());
        continue;
      }
      if (!child.isElement()) continue;
      if (custom(child)) continue;
      const bool kept = openElement(child);
      if (child.children().empty()) {
        if (kept) closeElement();
        continue;
      }
      stack.push_back({&child, 0, kept});
    }
  }

  std::vector<Block> finish() {
    flushParagraph();
    return std::move(blocks);
  }

 private:
  // The client's own views, in the order they are tried; true when the element was consumed.
  bool custom(const Node& el) {
    // Most elements carry no class at all: their class checks are skipped.
    const bool classed = el.hasAttribute(u"class");
    const auto hasClass = [&](QStringView name) { return classed && el.hasClass(name); };
    // Past the limit the views below are not made: the element is read as ordinary markup.
    const bool room = components < kMaxComponents;
    if (room && (hasClass(u"lyrano-lottery") || el.is(u"lottery"))) {
      const qint64 id = rules.number ? rules.number(el.attribute(u"data-id")) : 0;
      if (id < 1) return true;
      Block block;
      block.kind = Block::Lottery;
      block.lotteryId = id;
      block.key = QStringLiteral("article-lottery:") + QString::number(id);
      addBlock(std::move(block));
      return true;
    }
    if (room && (hasClass(u"lyrano-video") || el.is(u"video"))) {
      video(el);
      return true;
    }
    if (el.ns() == html::Namespace::Html && droppedElements().contains(el.tag())) return true;
    if (hasClass(u"text-rainbow")) {
      addRun({Run::Rainbow, el.innerHtml(), {}, {}});
      return true;
    }
    if (hasClass(u"text-forbidden")) {
      addRun({Run::Spoiler, el.innerHtml(), {}, {}});
      return true;
    }
    if (room && el.is(u"details")) {
      details(el);
      return true;
    }
    if (el.is(u"img")) {
      image(el);
      return true;
    }
    const bool download = hasClass(u"lyrano-download");
    if (room && (download || hasClass(u"lyrano-external"))) {
      Block block;
      block.kind = Block::Box;
      block.boxKind = download ? QStringLiteral("download") : QStringLiteral("external");
      block.html = el.innerHtml();
      addBlock(std::move(block));
      return true;
    }
    return false;
  }

  void video(const Node& el) {
    QString address = nonEmpty(el, {u"data-url", u"src"});
    if (address.isEmpty()) {
      if (const Node* source = el.querySelector(u"source")) address = source->attribute(u"src");
    }
    const bool safe = rules.safeExternal && rules.safeExternal(address);
    if (!safe || QUrl(address).scheme().toLower() != u"https") return;  // "http" videos too
    Block block;
    block.kind = Block::Video;
    block.url = address;
    block.poster = nonEmpty(el, {u"data-poster", u"poster"});
    block.title = nonEmpty(el, {u"data-title", u"title"});
    if (block.title.isEmpty()) block.title = QStringLiteral("作品视频");
    block.sourcePage = nonEmpty(el, {u"data-original", u"data-source-url"});
    if (block.sourcePage.isEmpty()) block.sourcePage = sourceUrl;
    block.key = QStringLiteral("article-video:") + address;
    addBlock(std::move(block));
  }

  void details(const Node& el) {
    Block block;
    block.kind = Block::Details;
    const Node* summary = el.querySelector(u"summary");
    block.summary = summary ? summary->textContent() : QStringLiteral("折叠内容");
    if (!summary) {
      block.html = el.innerHtml();
    } else if (summary->parent() == &el) {
      // The usual heading, a child of its own: the body is the other children, without a copy.
      for (const auto& child : el.children())
        if (child.get() != summary) block.html += child->outerHtml();
    } else {
      auto body = el.clone();
      body->querySelector(u"summary")->remove();
      block.html = body->innerHtml();
    }
    block.open = el.hasAttribute(u"open");
    addBlock(std::move(block));
  }

  // What a picture's address gives, read once per address: a page repeats its stickers.
  struct Picture {
    bool usable = false;  // http or https, with a host and no user
    QString address;      // fully encoded
    QString host;
    QString path;
  };
  const Picture& picture(const QString& source) {
    const auto known = pictures.constFind(source);
    if (known != pictures.constEnd()) return *known;
    Picture picture;
    const QUrl url(source, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    picture.usable = url.isValid() && (scheme == u"http" || scheme == u"https") && url.userInfo().isEmpty() &&
                     !url.host().isEmpty();
    if (picture.usable) {
      picture.address = url.toString(QUrl::FullyEncoded);
      picture.host = url.host();
      picture.path = url.path();
    }
    return *pictures.insert(source, std::move(picture));
  }

  void image(const Node& el) {
    const Picture& source = picture(el.attribute(u"src"));
    if (!source.usable) {
      text(QStringLiteral("[不支持的图片]"));
      return;
    }
    const QString address = source.address;
    const bool sticker = el.hasClass(u"lyrano-site-sticker") ||
                         (el.hasClass(u"emoji") && !rules.siteHost.isEmpty() &&
                          source.host.compare(rules.siteHost, Qt::CaseInsensitive) == 0 &&
                          source.path.startsWith(u"/images/stickers/"));
    if (sticker) {
      const QString alt = el.hasAttribute(u"alt") ? el.attribute(u"alt") : QStringLiteral("[表情]");
      if (rules.stickerMarkup) {
        ensureOpen();
        buffer += rules.stickerMarkup(address, alt);
        hasContent = true;
        return;
      }
      addRun({Run::Sticker, {}, address, alt});
      return;
    }
    Block block;
    block.kind = Block::Image;
    block.url = address;
    const QString style = el.attribute(u"style");
    // Without a style the declared sizes are the attributes.
    block.widthSpec = style.isEmpty() ? el.attribute(u"width")
                                      : image_dimensions::imageDimensionSource(style, el.attribute(u"width"),
                                                                               QStringLiteral("width"));
    block.heightSpec = style.isEmpty() ? el.attribute(u"height")
                                       : image_dimensions::imageDimensionSource(
                                             style, el.attribute(u"height"), QStringLiteral("height"));
    block.blur = el.hasClass(u"blur-img");
    addBlock(std::move(block));
  }

  // ---- paragraph text ----

  bool openElement(const Node& el) {
    if (el.ns() != html::Namespace::Html) return false;
    QString name = el.tag();
    const auto& kept = keptElements();
    auto found = kept.constFind(name);
    if (found == kept.constEnd()) {
      if (!sectioningElements().contains(name)) return false;
      name = QStringLiteral("div");
      found = kept.constFind(name);
    }
    QString tag;
    tag.reserve(name.size() + 2);
    tag += u'<';
    tag += name;
    if (!el.attributes().isEmpty()) {
      for (const QString& attr : *found) {
        if (!el.hasAttribute(attr)) continue;
        const std::optional<QString> value = boundedAttribute(name, attr, el.attribute(attr));
        if (!value) continue;
        tag += u' ' + attr + QStringLiteral("=\"") + html::escapeAttribute(*value) + u'"';
      }
    }
    QString style = name == u"a"     ? QStringLiteral("color:#9671de")
                    : name == u"pre" ? QStringLiteral("white-space:pre-wrap;padding:16px")
                                     : keptStyle(el.attribute(u"style"));
    if (!style.isEmpty()) {
      tag += QStringLiteral(" style=\"");
      html::appendEscapedAttribute(tag, style);
      tag += u'"';
    }
    tag += u'>';
    if (name == u"br" || name == u"hr") {
      ensureOpen();
      buffer += tag;
      hasContent = true;
      return false;
    }
    if (endsParagraph(name)) flushParagraph();
    open.push_back({tag, name});
    if (opened) buffer += tag;
    return true;
  }

  void closeElement() {
    const QString name = std::move(open.back().second);
    open.pop_back();
    if (opened) appendEndTag(name);
    if (endsParagraph(name)) flushParagraph();
  }

  // Whether the paragraph ends before an element `name` opens and after it closes. A paragraph
  // that has grown long ends at the next boundary whatever holds it (a quotation, a table, a
  // list), the elements around reopened in the next one: Qt's text item lays out a paragraph
  // whole, and a page held in one element would otherwise reach it as one.
  bool endsParagraph(const QString& name) const {
    if (runChars + buffer.size() >= kMaxBlockChars && pieceBoundaries().contains(name)) return true;
    if (!rules.paragraphPerBlock || !textBlocks().contains(name)) return false;
    for (const auto& entry : open)
      if (blockContainers().contains(entry.second)) return false;
    return true;
  }

  void appendEndTag(const QString& name) {
    buffer += u"</";
    buffer += name;
    buffer += u'>';
  }

  void ensureOpen() {
    if (opened) return;
    buffer.truncate(0);
    for (const auto& [tag, name] : open) buffer += tag;
    opened = true;
  }

  void text(const QString& data) {
    ensureOpen();
    html::appendEscapedText(buffer, data);
    if (!hasContent && !trimmed(data).isEmpty()) hasContent = true;
  }

  // Ends the current rich-text run, closing the elements still open; they reopen in the next.
  void closeRun() {
    if (opened && hasContent) {
      for (auto it = open.rbegin(); it != open.rend(); ++it) appendEndTag(it->second);
      runChars += buffer.size();
      // A copy of its own size: the buffer keeps its room for the next run.
      runs.push_back({Run::Html, QString(buffer.constData(), buffer.size()), {}, {}});
    }
    buffer.truncate(0);
    opened = false;
    hasContent = false;
  }

  void addRun(Run run) {
    closeRun();
    runChars += run.html.size();
    runs.push_back(std::move(run));
  }

  void flushParagraph() {
    closeRun();
    if (runs.empty()) return;
    Block block;
    block.kind = Block::Paragraph;
    block.runs = std::move(runs);
    runs.clear();
    runChars = 0;
    blocks.push_back(std::move(block));
  }

  void addBlock(Block block) {
    flushParagraph();
    if (block.kind != Block::Image) ++components;
    blocks.push_back(std::move(block));
  }

  const QString& sourceUrl;
  const Rules& rules;
  std::vector<Block> blocks;
  qsizetype components = 0;  // the client's own views made so far
  std::vector<Run> runs;
  qsizetype runChars = 0;                         // the markup of `runs`
  std::vector<std::pair<QString, QString>> open;  // start tag, name
  QString buffer;                                 // the markup of the run being written
  QHash<QString, Picture> pictures;
  bool opened = false;
  bool hasContent = false;
};

const char* kindName(Block::Kind kind) {
  switch (kind) {
    case Block::Paragraph:
      return "paragraph";
    case Block::Image:
      return "image";
    case Block::Video:
      return "video";
    case Block::Lottery:
      return "lottery";
    case Block::Details:
      return "details";
    case Block::Box:
      return "box";
  }
  return "paragraph";
}

const char* runName(Run::Kind kind) {
  switch (kind) {
    case Run::Html:
      return "html";
    case Run::Sticker:
      return "sticker";
    case Run::Spoiler:
      return "spoiler";
    case Run::Rainbow:
      return "rainbow";
  }
  return "html";
}

}  // namespace

Rules Rules::standard() {
  Rules rules;
  rules.siteHost = deployment::current().siteHost();
  rules.number = [](const QString& text) { return api::number(Json(text.toStdString())); };
  rules.safeExternal = [](const QString& text) { return api::safeExternal(text); };
  return rules;
}

std::vector<Block> build(const QString& source, const QString& sourceUrl, const Rules& rules) {
  // Built one top-level node at a time, each node let go once its blocks are made: a long body
  // never has its whole tree beside gumbo's, nor beside its blocks.
  Builder builder(sourceUrl, rules);
  try {
    html::parseFragmentInPieces(source, [&builder](const Node& piece) { builder.add(piece); });
  } catch (const FormatError& error) {
    Block block;
    block.kind = Block::Paragraph;
    block.runs.push_back({Run::Html, html::escapeText(error.message()), {}, {}});
    return {block};
  }
  return builder.finish();
}

namespace {
// Where a head of at least `from` characters may end: just after the first closing tag of a text
// block at or after it; -1 when there is none.
qsizetype headEnd(const QString& html, qsizetype from) {
  static const QStringList names{"p",  "div", "h1",    "h2",         "h3",  "h4", "h5",    "h6",
                                 "ul", "ol",  "table", "blockquote", "pre", "dl", "center"};
  for (qsizetype at = html.indexOf(u"</", from); at >= 0; at = html.indexOf(u"</", at + 2)) {
    const qsizetype close = html.indexOf(u'>', at + 2);
    if (close < 0) return -1;
    const QStringView name = QStringView(html).mid(at + 2, close - at - 2).trimmed();
    for (const QString& block : names)
      if (name.compare(block, Qt::CaseInsensitive) == 0) return close + 1;
  }
  return -1;
}

qsizetype nodeCount(const Node& root, qsizetype bound) {
  qsizetype count = 0;
  std::vector<const Node*> stack{&root};
  while (!stack.empty() && count <= bound) {
    const Node* node = stack.back();
    stack.pop_back();
    ++count;
    for (const auto& child : node->children()) stack.push_back(child.get());
  }
  return count;
}
}  // namespace

std::vector<Block> buildHead(const QString& source, const QString& sourceUrl, const Rules& rules,
                             qsizetype headChars) {
  if (headChars <= 0 || source.size() < 2 * headChars) return {};
  const qsizetype end = headEnd(source, headChars);
  if (end < 0 || end >= source.size()) return {};
  const QString head = source.left(end);
  std::unique_ptr<html::Node> fragment;
  try {
    fragment = html::parseFragment(head);
  } catch (const FormatError&) {
    return {};
  }
  if (nodeCount(*fragment, head.size()) > head.size()) return {};
  std::vector<Block> blocks = Builder(sourceUrl, rules).run(*fragment);
  if (!blocks.empty()) blocks.pop_back();
  return blocks;
}

bool startsWith(const QVariantList& longer, const QVariantList& shorter) {
  return shorter.size() <= longer.size() && std::equal(shorter.begin(), shorter.end(), longer.begin());
}

QVariantList toVariant(const std::vector<Block>& blocks) {
  QVariantList out;
  for (const Block& block : blocks) {
    QVariantMap map{{"kind", QString::fromLatin1(kindName(block.kind))}};
    switch (block.kind) {
      case Block::Paragraph: {
        QVariantList runs;
        for (const Run& run : block.runs)
          runs.append(QVariantMap{{"kind", QString::fromLatin1(runName(run.kind))},
                                  {"html", run.html},
                                  {"url", run.url},
                                  {"alt", run.alt}});
        map.insert("runs", runs);
        break;
      }
      case Block::Image:
        map.insert({{"url", block.url},
                    {"widthSpec", block.widthSpec},
                    {"heightSpec", block.heightSpec},
                    {"blur", block.blur}});
        break;
      case Block::Video:
        map.insert({{"url", block.url},
                    {"poster", block.poster},
                    {"title", block.title},
                    {"sourcePage", block.sourcePage},
                    {"key", block.key}});
        break;
      case Block::Lottery:
        map.insert({{"lotteryId", block.lotteryId}, {"key", block.key}});
        break;
      case Block::Details:
        map.insert({{"summary", block.summary}, {"open", block.open}, {"html", block.html}});
        break;
      case Block::Box:
        map.insert({{"boxKind", block.boxKind}, {"html", block.html}});
        break;
    }
    out.append(map);
  }
  return out;
}

ImageBox imageBox(const Block& image, double columnWidth, std::optional<double> maxWidth,
                  std::optional<double> maxImageHeight) {
  ImageBox box;
  box.maxWidth = std::min(columnWidth, maxWidth.value_or(kUnbounded));
  box.maxHeight = maxImageHeight.value_or(kUnbounded);
  box.width = image_dimensions::imageDimension(image.widthSpec, box.maxWidth);
  box.height = image_dimensions::imageDimension(image.heightSpec, box.maxHeight);
  return box;
}

}  // namespace rich_content
