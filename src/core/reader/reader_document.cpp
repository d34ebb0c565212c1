/*
 * Converts a post body to HTML by a fixed chain of text rewrites in ReaderDocument::parse.
 * Preformatted blocks are first swapped for placeholders, then video elements, shortcodes and
 * unsafe elements are rewritten one kind after another, and the blocks come back last. The helpers
 * above it each build the markup for one kind of match. Values they decode from entities go
 * through the Scrub callback, so that none can spell a placeholder, and then through fullEscape
 * when they enter markup. Download cards are read into ResourceBox values, which supply both the
 * list of resources and the blocks shown inline.
 */
#include "core/reader/reader_document.h"

#include <QUrl>
#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include "base/regex.h"
#include "base/spaces.h"
#include "core/html/dom.h"
#include "core/net/api.h"
#include "core/reader/block_scan.h"
#include "core/reader/html_cleanup.h"
#include "core/reader/protected_regions.h"

namespace {

using Scrub = std::function<QString(const QString&)>;

const QString kDefaultVideoTitle = QStringLiteral("作品视频");
const QString kVideoLink = QStringLiteral("▶ 查看作品视频");
const QString kOpenResource = QStringLiteral("打开资源");

// The text of a piece of markup (entities decoded, tags dropped); empty when it cannot be parsed.
QString fragmentText(const QString& piece, const Scrub& scrub) {
  // Without markup, references or characters the parser rewrites, the text is the piece itself:
  // no parse for the many plain attribute values of a body.
  const bool plain = std::none_of(piece.begin(), piece.end(), [](QChar c) {
    return c == u'<' || c == u'&' || c == u'\r' || c == u'\0' || c.isSurrogate();
  });
  // The shortcut skips the parse but not the scrub, so both ways out give text that cannot pass
  // for a placeholder.
  if (plain) return scrub(piece);
  try {
    return scrub(html::parseFragment(piece)->textContent());
  } catch (...) {
    return QString();
  }
}

// Scheme and host as an address parser reports them, lower-case; an address that does not parse
// has neither, and its path is empty.
struct Address {
  QString scheme, host, path;
  explicit Address(const QString& text) {
    // An address that fails strict parsing leaves all three parts empty, so the callers' scheme
    // comparisons, host lookup and path pattern fail without a separate validity check.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid()) return;
    scheme = url.scheme().toLower();
    host = url.host().toLower();
    path = url.path();
  }
};

bool acceptableVideo(const QString& address) {
  return api::safeExternal(address) && Address(address).scheme == u"https";
}

// Takes raw decoded values and escapes them itself; a caller that escaped first would get entities
// shown as text. The address is written twice, as the block's data and as the plain link inside
// it.
QString videoElementBlock(const QString& url, const QString& poster, const QString& original,
                          const QString& title) {
  const QString u = reader::fullEscape(url);
  return QStringLiteral("<div class=\"lyrano-video\" data-url=\"") + u + QStringLiteral("\" data-poster=\"") +
         reader::fullEscape(poster) + QStringLiteral("\" data-original=\"") + reader::fullEscape(original) +
         QStringLiteral("\" data-title=\"") + reader::fullEscape(title) + QStringLiteral("\"><a href=\"") +
         u + QStringLiteral("\">") + kVideoLink + QStringLiteral("</a></div>");
}

// The form for an [iframe] shortcode, which carries nothing but an address: no poster or original
// attribute is written and the title is the default one.
QString videoShortcodeBlock(const QString& url) {
  const QString u = reader::fullEscape(url);
  return QStringLiteral("<div class=\"lyrano-video\" data-url=\"") + u + QStringLiteral("\" data-title=\"") +
         kDefaultVideoTitle + QStringLiteral("\"><a href=\"") + u + QStringLiteral("\">") + kVideoLink +
         QStringLiteral("</a></div>");
}

// <(a|b|…)\b[^>]*>[\s\S]*?</\1\s*>, one block pattern per element (block_scan.h).
BlockScan elementBlocks(std::initializer_list<const char*> tags) {
  // (*COMMIT) ends the whole search once an opening finds no closing tag, since a later opening
  // could not find one either. Without it each unclosed opening would scan to the end of the text
  // again. The closing tag must name the same element, hence a pattern of its own for each.
  std::vector<Regex> patterns;
  for (const char* tag : tags)
    patterns.emplace_back(
        QStringLiteral(R"re(<%1\b(*COMMIT)[^>]*>[\s\S]*?</%1\s*>)re").arg(QLatin1String(tag)),
        QStringLiteral("i"));
  return BlockScan(std::move(patterns));
}

QString videoMarkup(const QString& text, const Scrub& scrub) {
  static const BlockScan element = elementBlocks({"video", "iframe"});
  return element.replace(text, [&scrub](const RegexMatch& m) -> QString {
    html::Node::Owned fragment;
    try {
      fragment = html::parseFragment(m.text());
    } catch (...) {
      return QString();
    }
    // The first element of the fragment is the matched video or iframe itself. The values read
    // from it have their entities decoded, which is why each is scrubbed before use.
    const html::Node* video = fragment->querySelector(u"*");
    if (!video) return QString();
    QString address = video->attribute(u"src");
    // The test is for the attribute's presence, not its text: a src that is there but empty gives
    // an empty address and does not fall back to a nested source element.
    if (!video->hasAttribute(u"src")) {
      const html::Node* source = video->querySelector(u"source");
      address = source ? source->attribute(u"src") : QString();
    }
    // Scrubbed before the check, so that the address judged is the very one written into the
    // block. A refused address removes the whole element, with whatever stood inside it.
    address = scrub(address);
    if (!acceptableVideo(address)) return QString();
    const QString title = scrub(video->attribute(u"title"));
    return videoElementBlock(address, scrub(video->attribute(u"poster")),
                             scrub(video->attribute(u"data-source-url")),
                             title.isEmpty() ? kDefaultVideoTitle : title);
  });
}

// A card's heading, details and links, as the download block shows them.
QString cardContent(const ResourceBox& box) {
  // A missing detail is shown as 未知 here, whereas ResourceBox::details leaves its line out.
  auto orUnknown = [](const QString& value) {
    return value.isEmpty() ? QStringLiteral("未知") : reader::fullEscape(value);
  };
  QString out = QStringLiteral("<h3>") + reader::fullEscape(box.title) +
                QStringLiteral("</h3><p>上传时间：") + orUnknown(box.time) +
                QStringLiteral("<br>文件来源：") + orUnknown(box.from) + QStringLiteral("<br>文件信息：") +
                orUnknown(box.info) + QStringLiteral("</p><p>下载链接</p>");
  for (const auto& [label, address] : box.links) {
    out += QStringLiteral("<p><a href=\"") + reader::fullEscape(address) + QStringLiteral("\">") +
           reader::fullEscape(label) + QStringLiteral("</a></p>");
  }
  return out;
}

QString downloadBlock(const ResourceBox& box) {
  return QStringLiteral("<div class=\"lyrano-download\">") + cardContent(box) + QStringLiteral("</div>");
}

// A card past the body's limit: the same text, in no card.
QString cardText(const ResourceBox& box) {
  return QStringLiteral("<div>") + cardContent(box) + QStringLiteral("</div>");
}

// Works in two passes: all attributes are gathered first, then the links are built from them. A
// repeated attribute therefore counts with its last value at its first position, and that position
// decides the order of the links.
ResourceBox readCard(const QString& attributeText, const Scrub& scrub) {
  // ([a-zA-Z0-9_]+)\s*=\s*(?:"([^"]*)"|'([^']*)'), searched from the start of each name only: a
  // match found inside a name would have been found at its start, and trying every place in a
  // long run of letters made the search quadratic.
  static const Regex attribute(
      QStringLiteral(R"re((?<![a-zA-Z0-9_])([a-zA-Z0-9_]++)\s*=\s*(?:"([^"]*)"|'([^']*)'))re"));
  QList<QPair<QString, QString>> attributes;  // insertion order; a repeat keeps its first place
  for (const RegexMatch& m : attribute.matchAll(attributeText)) {
    const QString name = m.captured(1).toLower();
    // Asks whether the double-quoted group took part, not whether it holds text: for info="" it
    // matched with nothing in it, and the single-quoted group must not be read instead.
    const QString raw = m.captures[2].matched() ? m.captured(2) : m.captured(3);
    const QString value = fragmentText(raw, scrub);
    auto it =
        std::find_if(attributes.begin(), attributes.end(), [&](const auto& p) { return p.first == name; });
    if (it != attributes.end()) {
      it->second = value;
    } else {
      attributes.append({name, value});
    }
  }
  ResourceBox box;
  // Stands only while no title attribute is found; title="" replaces it with an empty title.
  box.title = QStringLiteral("资源下载");
  for (const auto& [name, value] : attributes) {
    if (name == u"title")
      box.title = value;
    else if (name == u"info")
      box.info = value;
    else if (name == u"time")
      box.time = value;
    else if (name == u"from")
      box.from = value;
  }
  auto taken = [&box](const QString& key) {
    return std::any_of(box.links.begin(), box.links.end(), [&](const auto& p) { return p.first == key; });
  };
  for (const auto& [name, value] : attributes) {
    // Names that merely begin with "link" count, so link, link1 and link2 each give an entry.
    if (!name.startsWith(u"link")) continue;
    // Only the first bar divides: "A|B|C" has the label A and the address "B|C". Without a bar the
    // whole value is the address and the label is the default.
    const qsizetype bar = value.indexOf(u'|');
    const QString label = bar < 0 ? kOpenResource : value.left(bar);
    const QString address = spaces::trimmed(bar < 0 ? value : value.mid(bar + 1));
    // Refused addresses are left out before a label is chosen, so they use up no number.
    if (!api::safeExternal(address)) continue;
    const QString base = label.isEmpty() ? kOpenResource : label;
    QString key = base;
    // Three links labelled A become A, A（2） and A（3）. If the card already holds a link named A（2）,
    // the loop goes on to the next free number, which keeps the labels unique.
    for (int number = 2; taken(key); ++number)
      key = base + QStringLiteral("（") + QString::number(number) + QStringLiteral("）");
    box.links.append({key, address});
  }
  return box;
}

QString externalContent(const QString& inner, const Scrub& scrub) {
  static const Regex mediaPath(QStringLiteral(R"re(\.(mp4|webm|m3u8|mpd)$)re"), QStringLiteral("i"));
  static const QString invalid = QStringLiteral("<p>外部链接无效</p>");
  const QString address = spaces::trimmed(fragmentText(inner, scrub));
  const Address parts(address);
  // The pattern sees the path alone, so a query after "/a.mp4" does not hide the ending. Being a
  // candidate is not enough: one that acceptableVideo refuses, such as a plain http file, goes on
  // to the checks below and may still become an ordinary link.
  const bool candidate = reader::videoHosts().contains(parts.host) || mediaPath.test(parts.path);
  if (candidate && acceptableVideo(address)) return videoShortcodeBlock(address);
  if (!api::safeExternal(address)) return invalid;
  if (parts.scheme == u"http" || parts.scheme == u"https") {
    const QString a = reader::fullEscape(address);
    return QStringLiteral("<div class=\"lyrano-external\"><p><strong>外部内容</strong></p><p><a href=\"") +
           a + QStringLiteral("\">") + a + QStringLiteral("</a></p><p>在系统浏览器打开</p></div>");
  }
  return invalid;
}

// Writes an opening <details> only. Its end tag comes from the separate [/collapse] replacement in
// parse, so the two are not paired here.
QString foldingStart(const QString& attributeText, const Scrub& scrub) {
  static const Regex title(QStringLiteral(R"re(title\s*=\s*(?:"([^"]*)"|'([^']*)'))re"));
  static const Regex shown(QStringLiteral(R"re(show\s*=\s*["\x27]true)re"), QStringLiteral("i"));
  QString heading = QStringLiteral("折叠内容");
  if (const auto m = title.match(attributeText)) {
    // A title of "" counts as matched and gives an empty heading; the default stays when no quoted
    // title is found.
    if (m->captures[1].matched())
      heading = m->captured(1);
    else if (m->captures[2].matched())
      heading = m->captured(2);
  }
  return QStringLiteral("<details") + (shown.test(attributeText) ? QStringLiteral(" open") : QString()) +
         QStringLiteral("><summary>") + reader::fullEscape(fragmentText(heading, scrub)) +
         QStringLiteral("</summary>");
}

}  // namespace

namespace reader {

QString fullEscape(const QString& text) { return html::fullEscape(text); }

const QStringList& videoHosts() {
  // An audio-preview site (bare and www), a large video site (www and its short links) and a
  // second video site.
  static const QStringList hosts = {QStringLiteral("chobit.cc"), QStringLiteral("www.chobit.cc"),
                                    QStringLiteral("www.youtube.com"), QStringLiteral("youtu.be"),
                                    QStringLiteral("www.bilibili.com")};
  return hosts;
}

// Outside parse no regions are set aside, so there are no placeholders to guard and the scrub
// returns its text unchanged.
QString readerVideoMarkup(const QString& text) {
  return videoMarkup(text, [](const QString& s) { return s; });
}

// The id is one to ten digits without a leading zero, so it can be written without escaping. "0"
// and "007" do not match, and such a shortcode stays in the text as it was.
QString readerLotteryMarkup(const QString& text) {
  static const Regex lottery(
      QStringLiteral(R"re(\[lottery\s+id\s*=\s*["']([1-9][0-9]{0,9})["']\s*\]\s*\[/lottery\])re"),
      QStringLiteral("i"));
  return lottery.replace(
      text,
      [](const RegexMatch& m) {
        return QStringLiteral("<div class=\"lyrano-lottery\" data-id=\"") + m.captured(1) +
               QStringLiteral("\">抽奖活动</div>");
      },
      true);
}

}  // namespace reader

QString ResourceBox::details() const {
  QStringList lines;
  if (!time.isEmpty()) lines << QStringLiteral("上传时间：") + time;
  if (!from.isEmpty()) lines << QStringLiteral("文件来源：") + from;
  if (!info.isEmpty()) lines << QStringLiteral("文件信息：") + info;
  return lines.join(u'\n');
}

ReaderDocument ReaderDocument::parse(const QString& body, bool inlineResources) {
  // The steps' patterns, written as block patterns (block_scan.h) where an unclosed opening would
  // otherwise make the search run to the end of the body once per opening; each keeps the match
  // of the pattern given beside it.
  // <pre\b[^>]*>[\s\S]*?</pre\s*>
  static const BlockScan pre(
      {Regex(QStringLiteral(R"re(<pre\b(*COMMIT)[^>]*>[\s\S]*?</pre\s*>)re"), QStringLiteral("i"))});
  // \[dlbox\s*([^\]]*)\](?:[\s\S]*?\[/dlbox\])?, as a card with its closing while one follows,
  // and as an opening alone from the first card that has none.
  static const Regex dlboxClosed(QStringLiteral(R"re(\[dlbox(*COMMIT)\s*([^\]]*)\][\s\S]*?\[/dlbox\])re"),
                                 QStringLiteral("i"));
  static const Regex dlboxOpen(QStringLiteral(R"re(\[dlbox(*COMMIT)\s*([^\]]*)\])re"), QStringLiteral("i"));
  // \[iframe\]([\s\S]*?)\[/iframe\]
  static const Regex iframe(QStringLiteral(R"re(\[iframe\](*COMMIT)([\s\S]*?)\[/iframe\])re"),
                            QStringLiteral("i"));
  // \[collapse\s*([^\]]*)\]
  static const Regex collapseOpen(QStringLiteral(R"re(\[collapse(*COMMIT)\s*([^\]]*)\])re"),
                                  QStringLiteral("i"));
  static const Regex collapseEnd(QStringLiteral(R"re(\[/collapse\])re"), QStringLiteral("i"));
  // \[/?code(?:\s[^\]]*)?\]: once a tag with attributes finds no "]", none after it can.
  static const Regex codeTag(QStringLiteral(R"re(\[/?code(?:\s(*COMMIT)[^\]]*)?\])re"), QStringLiteral("i"));
  // <(script|style|iframe|object|form)\b[^>]*>[\s\S]*?</\1\s*>
  static const BlockScan unsafe = elementBlocks({"script", "style", "iframe", "object", "form"});
  // \[/?(?:spoiler|tip|warning|success|info|tabs|tab|quote|center|hide)(?:\s[^\]]*)?\]
  static const Regex layout(
      QStringLiteral(
          R"re(\[/?(?:spoiler|tip|warning|success|info|tabs|tab|quote|center|hide)(?:\s(*COMMIT)[^\]]*)?\])re"),
      QStringLiteral("i"));

  ReaderDocument doc;
  ProtectedRegions code(QStringLiteral("LYRANO_PROTECTED_CODE_"), body);
  const Scrub scrub = [&code](const QString& decoded) { return code.scrub(decoded); };

  // Must be the first step: shortcodes and tags quoted inside a <pre> block would otherwise be
  // converted like the rest.
  QString text = code.protect(body, pre);
  text = html_cleanup::removeEmptyEditingMarkup(text);
  // Must run before `unsafe`, which deletes every iframe element it finds. By then the acceptable
  // ones have become div blocks.
  text = videoMarkup(text, scrub);
  text = reader::readerLotteryMarkup(text);
  QList<RegexMatch> cards;
  bool closing = true;  // until the first card that finds no closing
  // Collects the cards from left to right. A closed card runs to the first [/dlbox], so a second
  // opening before it belongs to the first card. Once one opening finds no closing, none after it
  // can, and `closing` stays false to spare the repeated scans. Each match is at least as long as
  // "[dlbox]", so `from` always advances.
  for (qsizetype from = 0; from <= text.size();) {
    std::optional<RegexMatch> card = closing ? dlboxClosed.match(text, from) : std::nullopt;
    if (!card) {
      closing = false;
      card = dlboxOpen.match(text, from);
    }
    if (!card) break;
    from = card->end();
    cards.append(std::move(*card));
  }
  text = block_scan::replaced(text, cards, [&](const RegexMatch& m) {
    ResourceBox box = readCard(m.captured(1), scrub);
    // The 201st card and those after it are not collected, so they get neither a download block
    // nor a number; their text stands in the page instead.
    if (doc.cards.size() >= reader::kMaxCards) return cardText(box);
    doc.cards.append(std::move(box));
    // `box` has been moved from, so the block is built from the stored card.
    if (inlineResources) return downloadBlock(doc.cards.last());
    // The size is read after the append: the first card is number 1, and number n is entry n - 1
    // of resources().
    return QStringLiteral("<p>◇ 资源 ") + QString::number(doc.cards.size()) + QStringLiteral("</p>");
  });
  // Runs after the cards, whose replacement already swallowed everything between [dlbox] and
  // [/dlbox]; an [iframe] in there yields no box.
  text = iframe.replace(
      text, [&](const RegexMatch& m) { return externalContent(m.captured(1), scrub); }, true);
  text = collapseOpen.replace(
      text, [&](const RegexMatch& m) { return foldingStart(m.captured(1), scrub); }, true);
  text = collapseEnd.replace(text, QStringLiteral("</details>"), true);
  // Only the tags go; the text between [code] and [/code] stays and is open to the steps below.
  text = codeTag.replace(text, QString(), true);
  text = unsafe.replace(text, [](const RegexMatch&) { return QString(); });
  // Opening and closing tags alike become a line break, and what they enclosed is kept.
  text = layout.replace(text, QStringLiteral("<br>"), true);
  // Comes last so that no step above sees the kept blocks.
  doc.converted = code.restore(text);
  return doc;
}
