/*
 * Turns a fetched HTML page, or the details of a Steam application, into one JSON material. The
 * page is parsed under a time budget, and title, cover, facts and work-type codes are read from
 * the whole document. A description root is then chosen, stripped of unwanted elements and walked
 * into ordered blocks, from which the plain text is joined. The Steam path sends its description
 * through the same parser, then replaces or extends fields from the store data. Image, poster and
 * video addresses all pass one address filter, and a page without a usable description ends in an
 * ApiFailure.
 */
#include "core/submission/source_document.h"

#include <QHostAddress>
#include <QSet>
#include <QUrl>
#include <chrono>

#include "base/failure.h"
#include "base/regex.h"
#include "base/spaces.h"
#include "core/html/dom.h"
#include "core/submission/store_hosts.h"

namespace source_document {

namespace {

// Exceeding this fails the import, whereas facts beyond kMaxFacts are silently left out.
constexpr qsizetype kMaxBlocks = 2000;
constexpr int kMaxFacts = 100;
// Source pages reach 2 MiB (the fetch's bound); their parse may take longer than an article's,
// while crafted nesting is still cut off.
constexpr std::chrono::milliseconds kPageBudget{2500};

std::string utf8(const QString& text) { return text.toStdString(); }

QString textOf(const html::Node* node) { return node ? node->textContent() : QString(); }

// The page address the relative addresses resolve against; a page address that does not parse
// resolves nothing.
QUrl pageUrl(const QString& page) {
  const auto url = store_hosts::parse(page);
  return url ? *url : QUrl();
}

// A page address that does not parse has an empty host and so counts as not DLsite.
bool onDlsite(const QString& page) { return store_hosts::dlsiteStoreHost(pageUrl(page).host()); }

// Resolves a candidate against the page and returns its fully encoded form, or an empty string
// when it is refused. On a page under "/works/1/", the candidate "../a.jpg" becomes "/works/a.jpg"
// on the page's host.
QString acceptedAddress(const QString& candidate, const QString& page) {
  const auto reference = store_hosts::parse(candidate);
  if (!reference) return QString();  // a broken escape is no address, not a failed page
  const QUrl base = pageUrl(page);
  // A relative candidate, "//host/a.jpg" included, takes its scheme from the page, so on an http
  // page it fails the https check below.
  const QUrl url =
      reference->isRelative() ? (base.isValid() ? base.resolved(*reference) : QUrl()) : *reference;
  if (!url.isValid() || url.scheme().toLower() != QLatin1String("https") || store_hosts::hasUserInfo(url))
    return QString();
  QString host = url.host().toLower();
  while (host.endsWith(QLatin1Char('.'))) host.chop(1);  // "printer.local." is that local name
  // Matches whole labels at the end of the host: "nas.local" is refused, while "my-local.net"
  // passes.
  static const Regex localName(QStringLiteral("(^|\\.)(local|internal|localhost|invalid|test)$"));
  // The word must stand right before a dot: "/img/loading.gif" is refused, but
  // "/loading/cover.jpg" passes.
  static const Regex placeholder(QStringLiteral("(loading|blank|spacer)\\."));
  // The dot test alone would let IPv4 addresses through, so setAddress is used to recognise them.
  if (host.isEmpty() || !host.contains(QLatin1Char('.')) || QHostAddress().setAddress(host) ||
      localName.test(host))
    return QString();
  // QUrl reports -1 when the address states no port.
  if (url.port() != -1 && url.port() != 443) return QString();
  if (placeholder.test(url.path().toLower())) return QString();
  return url.toString(QUrl::FullyEncoded);
}

// Wraps a bare address in a detached img element, because sourceImage reads attributes. Only src
// is set, so the srcset splitting does not apply to it.
html::Node::Owned imageWith(const QString& src) {
  html::Node::Owned image = html::Node::makeElement(QStringLiteral("img"));
  image->setAttribute(QStringLiteral("src"), src);
  return image;
}

// Fact lines: first-seen order, repeats dropped, the first 100 kept.
class Facts {
 public:
  // Compares whole lines, so the same label with a different value counts as a new fact.
  void add(const QString& line) {
    if (lines.size() >= kMaxFacts || seen.contains(line)) return;
    seen.insert(line);
    lines.append(line);
  }
  QString joined() const { return lines.join(QLatin1Char('\n')); }

 private:
  QStringList lines;
  QSet<QString> seen;
};

// Reads table rows, definition lists, labelled rows and the maker name in that order, which
// decides what survives once the limit is reached. A pair that is too long is skipped, not
// shortened, because a cut value would read as a complete fact.
QString collectFacts(const html::Node& doc) {
  Facts facts;
  for (html::Node* row : doc.querySelectorAll(u"tr")) {
    // The first cell is the label and the others are its values: "A", "B", "C" become "A：B / C". A
    // row with a single cell states no pair.
    const auto cells = row->querySelectorAll(u"th,td");
    if (cells.size() < 2) continue;
    const QString key = spaces::simplified(cells[0]->textContent());
    QStringList values;
    for (size_t i = 1; i < cells.size(); ++i) values.append(spaces::simplified(cells[i]->textContent()));
    const QString value = values.join(QStringLiteral(" / "));
    if (key.size() >= 1 && key.size() <= 59 && value.size() >= 1 && value.size() <= 499)
      facts.add(key + QStringLiteral("：") + value);
  }
  for (html::Node* term : doc.querySelectorAll(u"dt")) {
    const html::Node* next = term->nextElementSibling();
    // Only a dd directly after the dt is paired with it; a dt followed by another dt is skipped,
    // and further dd elements of the same term are not read.
    if (!next || !next->is(u"dd")) continue;
    const QString key = term->textContent();
    const QString value = next->textContent();
    if (key.size() < 60 && value.size() < 500)
      facts.add(spaces::trimmed(key) + QStringLiteral("：") + spaces::trimmed(value));
  }
  for (html::Node* row : doc.querySelectorAll(u".dev_row,.release_date")) {
    QString label = textOf(row->querySelector(u".subtitle,b"));
    // Both the ASCII and the full-width colon are removed, since the fact line adds its own.
    label.remove(QLatin1Char(':')).remove(QChar(0xFF1A));
    label = spaces::trimmed(label);
    QString value;
    if (const html::Node* summary = row->querySelector(u".summary,.date")) {
      value = spaces::trimmed(summary->textContent());
    } else {
      // Without a summary or date element the value is built from the row's links: "A" and "B"
      // give "A / B".
      QStringList links;
      for (html::Node* link : row->querySelectorAll(u"a")) links.append(spaces::trimmed(link->textContent()));
      value = links.join(QStringLiteral(" / "));
    }
    if (!label.isEmpty() && value.size() >= 1 && value.size() <= 499)
      facts.add(label + QStringLiteral("：") + value);
  }
  const QString maker = spaces::trimmed(textOf(doc.querySelector(u".maker_name")));
  if (maker.size() >= 1 && maker.size() <= 199) facts.add(QStringLiteral("サークル名：") + maker);
  return facts.joined();
}

// The captured code ends at the next slash, so "/work_type/ABC/from/x" yields "ABC". Codes keep
// page order without repeats, and the array is empty when the page has none.
Json workTypeCodes(const html::Node& doc) {
  static const Regex code(QStringLiteral("/work_type/([^/]+)"));
  Json codes = Json::array();
  QSet<QString> seen;
  for (html::Node* link : doc.querySelectorAll(u"#category_type a")) {
    const QString href = link->attribute(u"href");
    if (!href.contains(QLatin1String("work_type/"))) continue;
    const auto found = code.match(href);
    const QString value = found ? found->captured(1) : QString();
    if (value.isEmpty() || seen.contains(value)) continue;
    seen.insert(value);
    codes.push_back(utf8(value));
  }
  return codes;
}

// An element holding only pictures or videos counts as a description; an empty wrapper does not,
// which lets descriptionRoot go on to its next selector.
bool describes(const html::Node& element) {
  return !spaces::blank(element.textContent()) || element.querySelector(u"img,video,iframe");
}

// The description root: owned when it is a new container, else a node of the document.
struct Root {
  // When this is empty, node points into the parsed document, which must then outlive this Root.
  html::Node::Owned owned;
  html::Node* node = nullptr;
};

// Goes from precise to general: several DLsite parts are merged, otherwise the first selector with
// content wins, and body is the last resort. A DLsite page never reaches body; it fails instead,
// so page navigation is not taken for a description. The region notice is tested first because it
// explains the failure better than the general messages.
Root descriptionRoot(html::Node& doc, const QString& page) {
  const bool dlsite = onDlsite(page);
  Root root;
  if (dlsite) {
    std::vector<html::Node*> outer;
    for (html::Node* part : doc.querySelectorAll(u".work_parts_container")) {
      // Climbs the ancestors to leave out nested containers; cloning one along with its parent
      // would repeat its text.
      const html::Node* up = part->parent();
      while (up && !(up->isElement() && up->hasClass(u"work_parts_container"))) up = up->parent();
      if (!up) outer.push_back(part);
    }
    if (outer.size() >= 2) {
      // The parts are copied into a new div, so removing unwanted elements later changes the
      // copies and not the document.
      root.owned = html::Node::makeElement(QStringLiteral("div"));
      for (html::Node* part : outer) root.owned->appendChild(part->clone());
      root.node = root.owned.get();
      return root;
    }
  }
  static const char16_t* const candidates[] = {u".work_parts_container[itemprop=\"description\"]",
                                               u".work_parts_container",
                                               u"#work_description",
                                               u"#game_area_description",
                                               u"[itemprop=\"description\"]",
                                               u"article",
                                               u"main"};
  for (const char16_t* selector : candidates) {
    // Only the first match of each selector is examined. If it is empty, the next selector is
    // tried, not the next match of this one.
    html::Node* first = doc.querySelector(selector);
    if (first && describes(*first)) {
      root.node = first;
      return root;
    }
  }
  static const Regex region(QStringLiteral("国|地域|country|region"), QStringLiteral("i"));
  // Without an error box the text is empty and the pattern cannot match.
  if (region.test(textOf(doc.querySelector(u".error_box_work"))))
    throw ApiFailure(
        422, QStringLiteral("来源网站限制了当前网络出口地区，请检查代理出口或粘贴原文；未读取到详细介绍"));
  if (dlsite)
    throw ApiFailure(422, QStringLiteral("未读取到DLsite详细介绍，请重试或粘贴原文；不会用网页摘要代替"));
  root.node = doc.querySelector(u"body");
  if (!root.node) throw ApiFailure(422, QStringLiteral("网页没有可读取的介绍"));
  return root;
}

// Names the tags that end the running text both where they open and where they close. Others, such
// as span, let it run on, and a table is split by row, not by cell.
bool blockTag(const QString& tag) {
  static const QSet<QString> blocks = {
      QStringLiteral("p"),     QStringLiteral("div"), QStringLiteral("section"), QStringLiteral("article"),
      QStringLiteral("ul"),    QStringLiteral("ol"),  QStringLiteral("li"),      QStringLiteral("blockquote"),
      QStringLiteral("h1"),    QStringLiteral("h2"),  QStringLiteral("h3"),      QStringLiteral("h4"),
      QStringLiteral("h5"),    QStringLiteral("h6"),  QStringLiteral("figure"),  QStringLiteral("figcaption"),
      QStringLiteral("table"), QStringLiteral("tr")};
  return blocks.contains(tag);
}

// Text takes the kind of its nearest ancestor that sets one: a p inside a blockquote stays
// "quote", h1 becomes "h2" and h5 becomes "h3".
QString childKind(const QString& tag, const QString& kind) {
  if (tag == QLatin1String("h1") || tag == QLatin1String("h2")) return QStringLiteral("h2");
  if (tag.size() == 2 && tag[0] == QLatin1Char('h') && tag[1] >= QLatin1Char('3') &&
      tag[1] <= QLatin1Char('6'))
    return QStringLiteral("h3");
  if (tag == QLatin1String("li")) return QStringLiteral("li");
  if (tag == QLatin1String("blockquote")) return QStringLiteral("quote");
  return kind;
}

// The description in reading order: text runs become blocks at block boundaries, images and
// videos blocks of their own. Iterative, as pages nest deeply.
class Walk {
 public:
  explicit Walk(QString page) : page(std::move(page)) {}

  // Walks depth first with its own stack, each step carrying the kind inherited from its
  // ancestors. A block element puts an after step below its children, so its remaining text is
  // flushed once they are all done.
  Json run(const html::Node& root) {
    struct Step {
      // Null in an after step, so step.after must be tested before this is dereferenced.
      const html::Node* node;
      QString kind;
      bool after;  // the flush after a block element's children
    };
    std::vector<Step> stack{{&root, QStringLiteral("p"), false}};
    while (!stack.empty()) {
      Step step = std::move(stack.back());
      stack.pop_back();
      if (step.after) {
        flush(step.kind);
        continue;
      }
      const html::Node& node = *step.node;
      if (node.isText()) {
        // Text only gathers here, which joins a sentence spread over several inline elements into
        // one block.
        buffer += node.data();
        continue;
      }
      if (!node.isElement() && !node.isDocument()) continue;
      QString kind = step.kind;
      if (node.isElement()) {
        const QString& tag = node.tag();
        const bool media = tag == QLatin1String("video") || tag == QLatin1String("iframe");
        // A link or data-carrying element that yields no video falls through and is walked for its
        // text. One that does becomes a block, and its children are not visited.
        if (media || tag == QLatin1String("a") || node.hasAttribute(u"data-mp4") ||
            node.hasAttribute(u"data-webm")) {
          Json video = sourceVideo(node, page);
          if (!video.is_null()) {
            // Text gathered so far precedes the video in the page, so it must become a block
            // first.
            flush(kind);
            blocks.push_back(std::move(video));
            continue;
          }
          if (media) continue;  // with its fallback text
        }
        if (tag == QLatin1String("img")) {
          // Splits the text even when the image's address is refused and no block is added for it.
          flush(kind);
          const QString url = sourceImage(node, page);
          if (!url.isEmpty())
            blocks.push_back({{"kind", "image"}, {"url", utf8(url)}, {"alt", utf8(node.attribute(u"alt"))}});
          continue;
        }
        if (tag == QLatin1String("br")) {
          buffer += QLatin1Char('\n');
          continue;
        }
        const QString inner = childKind(tag, kind);
        if (blockTag(tag)) {
          // The text before this element belongs to the outer kind, so it is flushed before the
          // inner kind takes over.
          flush(kind);
          stack.push_back({nullptr, inner, true});
        }
        kind = inner;
      }
      const auto& kids = node.children();
      // Pushed in reverse, because the stack returns the last entry first and the children must
      // come out in document order.
      for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back({it->get(), kind, false});
    }
    // Closes text left outside any block element, and applies the size check to a media block
    // added last.
    flush(QStringLiteral("p"));
    // Moves the blocks out of the member, so a Walk serves for one run.
    return std::move(blocks);
  }

 private:
  // Collapses runs of blanks before tidying line breaks, because the second pattern removes just
  // one space on either side: "a \t b \n  c" becomes "a b \n c" and then "a b\nc". A buffer
  // holding only blanks adds no block.
  void flush(const QString& kind) {
    static const Regex runs(QStringLiteral("[ \\t\\r\\f]+"), QStringLiteral("g"));
    static const Regex lineBreak(QStringLiteral(" ?\\n ?"), QStringLiteral("g"));
    if (!buffer.isEmpty()) {
      const QString text = spaces::trimmed(lineBreak.replace(runs.replace(buffer, u" "), u"\n"));
      buffer.clear();
      if (!text.isEmpty()) blocks.push_back({{"kind", utf8(kind)}, {"text", utf8(text)}});
    }
    // Checked even when the buffer was empty, so media blocks count as well. Exactly 2000 blocks
    // pass; 2001 fail.
    if (qsizetype(blocks.size()) > kMaxBlocks)
      throw ApiFailure(413, QStringLiteral("介绍过长，未截断；请分次导入"));
  }

  QString page;
  QString buffer;
  Json blocks = Json::array();
};

// Converts the parser's FormatError into a 422 ApiFailure with the same message, the error type
// the rest of this code throws.
html::Node::Owned parsePage(const QString& text) {
  try {
    return html::parseDocument(text, kPageBudget);
  } catch (const FormatError& error) {
    throw ApiFailure(422, error.message());
  }
}

}  // namespace

QString sourceImage(const html::Node& element, const QString& page) {
  // Lazy-loading attributes come before src, which on such pages often holds just a placeholder. A
  // refused address moves on to the next name.
  static const char16_t* const names[] = {u"data-src", u"data-original", u"data-lazy-src",
                                          u"src",      u"data-srcset",   u"srcset"};
  for (const char16_t* name : names) {
    QString value = spaces::trimmed(element.attribute(name));
    if (value.isEmpty()) continue;
    if (QStringView(name).endsWith(u"srcset")) {
      // Takes the last srcset entry and cuts it at its first space: "a.jpg 1x, b.jpg 2x" gives
      // "b.jpg". After a trailing comma the last entry is empty, and the attribute is passed over.
      value = spaces::trimmed(value.split(QLatin1Char(',')).constLast());
      const qsizetype end = std::find_if(value.cbegin(), value.cend(), spaces::isSpace) - value.cbegin();
      value = value.left(end);
      if (value.isEmpty()) continue;
    }
    const QString url = acceptedAddress(value, page);
    if (!url.isEmpty()) return url;
  }
  return QString();
}

// Judges one bare address by the rules of sourceImage, so posters and video files pass the same
// filter as images.
QString sourceMediaUrl(const QString& text, const QString& page) {
  if (spaces::blank(text)) return QString();
  return sourceImage(*imageWith(spaces::trimmed(text)), page);
}

// Gathers candidates from the element's own attributes, its source children and, for a link, its
// href, then takes the first accepted one. A link must also point to a media file or a listed
// video host, or else ordinary links would become videos. A null result tells Walk that the
// element is no video.
Json sourceVideo(const html::Node& element, const QString& page) {
  QStringList candidates;
  for (const char16_t* name : {u"data-src", u"src", u"data-mp4", u"data-webm", u"data-hls"})
    candidates.append(element.attribute(name));
  for (html::Node* source : element.querySelectorAll(u"source")) {
    const QString src = source->attribute(u"src");
    candidates.append(src.isEmpty() ? source->attribute(u"data-src") : src);
  }
  const bool link = element.is(u"a");
  if (link) candidates.append(element.attribute(u"href"));
  // The extension must end the address or stand before "?" or "#": "a.mp4?x=1" matches,
  // "a.mp4.html" does not.
  static const Regex mediaFile(QStringLiteral("\\.(mp4|webm|m3u8|mpd)(?:[?#]|$)"), QStringLiteral("i"));
  QString taken;
  for (const QString& candidate : candidates) {
    if (spaces::blank(candidate)) continue;
    const QString url = sourceMediaUrl(candidate, page);
    if (url.isEmpty()) continue;
    if (!link || mediaFile.test(url) || store_hosts::videoHosts().contains(QUrl(url).host().toLower())) {
      taken = url;
      break;
    }
  }
  if (taken.isEmpty()) return Json();
  QString poster = sourceMediaUrl(element.attribute(u"poster"), page);
  if (poster.isEmpty()) poster = sourceMediaUrl(element.attribute(u"data-poster"), page);
  const QString title = element.attribute(u"title");
  return {{"kind", "video"},
          {"url", utf8(taken)},
          {"embed", element.is(u"iframe")},
          {"poster", utf8(poster)},
          {"title", utf8(title.isEmpty() ? QStringLiteral("作品视频") : title)},
          {"source_url", utf8(page)}};
}

Json parseSourceDocument(const QString& text, const QString& page) {
  html::Node::Owned doc = parsePage(text);
  QString title;
  // The meta title is consulted only when no heading exists, and the title element only when that
  // meta tag is absent or lacks its content attribute.
  if (const html::Node* heading = doc->querySelector(u"#work_name,h1")) {
    title = heading->textContent();
  } else if (const html::Node* og = doc->querySelector(u"meta[property=\"og:title\"]");
             og && og->hasAttribute(u"content")) {
    title = og->attribute(u"content");
  } else {
    title = textOf(doc->querySelector(u"title"));
  }
  QString cover;
  if (const html::Node* og = doc->querySelector(u"meta[property=\"og:image\"]"))
    cover = sourceImage(*imageWith(og->attribute(u"content")), page);
  // Facts and codes must be read before the removal below, which can take out a header or form
  // that contains them.
  const QString facts = collectFacts(*doc);
  Json codes = workTypeCodes(*doc);

  Root root = descriptionRoot(*doc, page);
  // Held until the walk is done: an unwanted element inside another one is detached from a
  // subtree that is already out.
  std::vector<html::Node::Owned> removed;
  for (html::Node* unwanted :
       root.node->querySelectorAll(u"script,style,nav,header,footer,noscript,form,button,svg"))
    removed.push_back(unwanted->remove());
  Json blocks = Walk(page).run(*root.node);
  // Image or video blocks alone are enough to pass; the plain text is then empty.
  if (blocks.empty()) throw ApiFailure(422, QStringLiteral("未读取到作品详细介绍，请粘贴原文"));
  // Joined now because blocks is moved into the material further down.
  const QString plain = sourceBlockText(blocks);
  Json material = Json::object();
  material["url"] = utf8(page);
  material["title"] = utf8(spaces::trimmed(title));
  material["facts"] = utf8(facts);
  material["work_type_codes"] = std::move(codes);
  material["cover"] = utf8(cover);
  material["blocks"] = std::move(blocks);
  material["text"] = utf8(plain);
  return material;
}

// Parses the description first, so one without any block fails there and movies alone do not make
// a material. Title and cover then come from the store data, replacing what the HTML gave.
Json parseSteamSource(const Json& data, const QString& page) {
  Json material = parseSourceDocument(api::text(api::member(data, "detailed_description")), page);
  material["title"] = utf8(api::text(api::member(data, "name")));
  material["cover"] = utf8(sourceMediaUrl(api::text(api::member(data, "header_image")), page));

  const QString type = api::text(api::member(data, "type"));
  // Stays empty for a type not listed below, and "work_type" is then stored as an empty string.
  QString kind;
  if (type == QLatin1String("game") || type == QLatin1String("dlc") || type == QLatin1String("demo"))
    kind = QStringLiteral("game");
  else if (type == QLatin1String("music"))
    kind = QStringLiteral("music");
  else if (type == QLatin1String("video") || type == QLatin1String("episode") ||
           type == QLatin1String("series"))
    kind = QStringLiteral("movie");
  else if (type == QLatin1String("advertising"))
    kind = QStringLiteral("other");
  else if (type == QLatin1String("software"))
    kind = QStringLiteral("software");

  // Skips items that are no strings. A value that is no array gives an empty text, which leaves
  // out its fact line.
  const auto names = [&](const char* key) {
    QStringList out;
    const Json& list = api::member(data, key);
    if (list.is_array())
      for (const Json& item : list)
        if (item.is_string()) out.append(api::text(item));
    return out.join(QStringLiteral(" / "));
  };
  QStringList lines;
  // Splitting an empty text yields one empty item, which would otherwise become a blank first
  // line.
  for (const QString& line : api::text(material["facts"]).split(QLatin1Char('\n')))
    if (!line.isEmpty()) lines.append(line);
  // The store's lines are appended directly, so the limit and repeat check of Facts do not apply
  // to them.
  if (const QString developers = names("developers"); !developers.isEmpty())
    lines.append(QStringLiteral("Developer：") + developers);
  if (const QString publishers = names("publishers"); !publishers.isEmpty())
    lines.append(QStringLiteral("Publisher：") + publishers);
  if (const QString date = api::text(api::member(api::member(data, "release_date"), "date")); !date.isEmpty())
    lines.append(QStringLiteral("Release Date：") + date);
  material["facts"] = utf8(lines.join(QLatin1Char('\n')));

  Json& blocks = material["blocks"];
  // Holds the addresses already in the description, so a movie shown there is not added twice;
  // each added movie joins the set for the same reason.
  QSet<QString> present;
  for (const Json& block : blocks) present.insert(api::text(api::member(block, "url")));
  const Json& movies = api::member(data, "movies");
  for (const Json& movie : movies.is_array() ? movies : Json::array()) {
    if (!movie.is_object()) continue;
    QString url;
    // The first accepted address wins: mp4 before webm, "max" before "480", streaming manifests
    // last. A null size means the address sits directly under the key, not in an object of sizes.
    const std::pair<const char*, const char*> choices[] = {
        {"mp4", "max"},        {"mp4", "480"},         {"webm", "max"},      {"webm", "480"},
        {"hls_h264", nullptr}, {"dash_h264", nullptr}, {"dash_av1", nullptr}};
    for (const auto& [key, size] : choices) {
      const Json& value = size ? api::member(api::member(movie, key), size) : api::member(movie, key);
      url = sourceMediaUrl(api::text(value.is_string() ? value : Json()), page);
      if (!url.isEmpty()) break;
    }
    if (url.isEmpty() || present.contains(url)) continue;
    present.insert(url);
    const QString name = api::text(api::member(movie, "name"));
    blocks.push_back({{"kind", "video"},
                      {"url", utf8(url)},
                      {"embed", false},
                      {"poster", utf8(sourceMediaUrl(api::text(api::member(movie, "thumbnail")), page))},
                      {"title", utf8(name.isEmpty() ? QStringLiteral("作品视频") : name)},
                      {"source_url", utf8(page)}});
  }
  material["work_type"] = utf8(kind);
  return material;
}

// Turns "/maniax-touch/work/" into "/maniax/work/". An address that does not qualify is returned
// exactly as given, without being encoded again.
QString desktopSourceUri(const QString& address) {
  auto url = store_hosts::parse(address);
  if (!url || !store_hosts::dlsiteStoreHost(url->host())) return address;
  static const Regex touch(QStringLiteral("^/(maniax|home|books|pro|soft)-touch/"));
  const QString path = url->path(QUrl::FullyEncoded);
  if (!touch.test(path)) return address;
  // The path is in encoded form; QUrl's default DecodedMode would encode its percent signs a
  // second time.
  url->setPath(touch.replace(path, u"/$1/", false), QUrl::TolerantMode);
  return url->toString(QUrl::FullyEncoded);
}

// Selects by excluding media, so headings, list items and quotes count as text too. Anything but
// an array gives an empty string.
QString sourceBlockText(const Json& blocks) {
  QStringList texts;
  for (const Json& block : blocks.is_array() ? blocks : Json::array()) {
    const QString kind = api::text(api::member(block, "kind"));
    if (kind != QLatin1String("image") && kind != QLatin1String("video"))
      texts.append(api::text(api::member(block, "text")));
  }
  return texts.join(QStringLiteral("\n\n"));
}

// Further blank lines belong to the same gap, so "a\n\n\nb" gives "a" and "b". Blank parts are
// dropped, and blank input gives an empty array.
Json sourceTextBlocks(const QString& text) {
  static const Regex blankLine(QStringLiteral("\\n\\s*\\n"));
  Json out = Json::array();
  qsizetype from = 0;
  const auto take = [&](QStringView part) {
    if (!spaces::blank(part)) out.push_back({{"kind", "p"}, {"text", utf8(part.toString())}});
  };
  for (const RegexMatch& gap : blankLine.matchAll(text)) {
    take(QStringView(text).mid(from, gap.start() - from));
    from = gap.end();
  }
  // Takes what follows the last gap, or the whole text when there was none.
  take(QStringView(text).mid(from));
  return out;
}

}  // namespace source_document
