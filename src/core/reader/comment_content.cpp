/*
 * Turns the text of a comment into display HTML: it is parsed as a fragment, root-relative image
 * sources are made absolute, and the text nodes are searched for line breaks, sticker tokens and
 * image addresses, which become elements. convert() decides on one match, convertText() rebuilds
 * one text node from the results, and renderCommentContent() picks the nodes and writes the tree
 * out. renderCommentPage() does this for a list of texts within a limit of size and time, beyond
 * which a text is only escaped.
 */
#include "core/reader/comment_content.h"

#include <QUrl>
#include <vector>

#include "base/regex.h"
#include "core/config/deployment.h"
#include "core/html/dom.h"

namespace comment_content {

namespace {

QString siteOrigin() { return deployment::current().siteOrigin; }

// Null for an unknown key. The pointer stays valid because the groups are in a static list.
const SiteStickerGroup* groupOf(const QString& key) {
  for (const SiteStickerGroup& group : siteStickerGroups())
    if (group.key == key) return &group;
  return nullptr;
}

html::Node::Owned image(const QString& src) {
  auto node = html::Node::makeElement(QStringLiteral("img"));
  node->setAttribute(QStringLiteral("src"), src);
  return node;
}

// What one match of a text node becomes; none leaves it as text.
struct Piece {
  std::vector<html::Node::Owned> nodes;  // empty: stays text
  QString trailing;                      // text put back after the nodes
};

// Where the closing punctuation at the end of `text` begins ([.,;!?)，。；！）]+$): found from the
// end in one pass, where the pattern would try every place of a long run.
qsizetype trailingPunctuation(const QString& text) {
  static const QString marks = QStringLiteral(".,;!?)，。；！）");
  qsizetype at = text.size();
  while (at > 0 && marks.contains(text[at - 1])) --at;
  return at;
}

// The start of the match tells which of the pattern's three alternatives it came from: a line
// break, a bracketed token, or else an address. A piece without nodes tells convertText to leave
// the match as it stands.
Piece convert(const RegexMatch& match) {
  Piece piece;
  const QString& text = match.text();
  if (text == QLatin1String("\n") || text == QLatin1String("\r\n")) {
    piece.nodes.push_back(html::Node::makeElement(QStringLiteral("br")));
    return piece;
  }
  if (text.startsWith(QLatin1Char('['))) {
    const SiteStickerGroup* group = groupOf(match.captured(1));
    bool ok = false;
    const qlonglong n = match.captured(2).toLongLong(&ok);
    // An unknown group, a number too long to convert or one outside 1 to the group's count stays
    // text: "[qq:92]" becomes an image, "[qq:93]" does not.
    if (!group || !ok || n < 1 || n > group->count) return piece;
    auto node = image(group->url(int(n)));
    node->setAttribute(QStringLiteral("class"), QStringLiteral("lyrano-site-sticker"));
    node->setAttribute(QStringLiteral("alt"), text);
    node->setAttribute(QStringLiteral("width"), QStringLiteral("32"));
    node->setAttribute(QStringLiteral("height"), QStringLiteral("32"));
    piece.nodes.push_back(std::move(node));
    return piece;
  }
  QString address = text;
  // Punctuation after an address belongs to the sentence: "a.png)," is cut after "a.png", and "),"
  // is put back as text behind the image.
  const qsizetype cut = trailingPunctuation(address);
  piece.trailing = address.mid(cut);
  address.truncate(cut);
  // A fresh piece also drops the trailing text set above; the whole match stays in the source
  // text, punctuation included.
  if (!isCommentImageUrl(address)) return Piece{};
  auto node = image(address);
  node->setAttribute(QStringLiteral("alt"), QStringLiteral("评论图片"));
  piece.nodes.push_back(std::move(node));
  return piece;
}

void convertText(html::Node* textNode) {
  // The address part stops at whitespace, quotes, angle or square brackets and common Chinese
  // punctuation. A sticker token written directly after an address is therefore matched on its
  // own.
  static const Regex pattern(
      QStringLiteral("\\r?\\n|\\[([a-zA-Z0-9_]+):(\\d+)\\]|https?://[^\\s<>\"\\x27\\[\\]，。；！？、“”]+"));
  const QString source = textNode->data();
  std::vector<html::Node::Owned> out;
  // End of the last converted match, up to which the source is already in `out`. For "hi[qq:1]!"
  // the match covers 2 to 8, which gives the text "hi", the image, and "!" from position 8.
  qsizetype done = 0;
  bool changed = false;
  for (const RegexMatch& match : pattern.matchAll(source)) {
    Piece piece = convert(match);
    // `done` stays where it is, so the text of a rejected match is copied along with the next
    // stretch of plain text.
    if (piece.nodes.empty()) continue;
    changed = true;
    if (match.start() > done) out.push_back(html::Node::makeText(source.mid(done, match.start() - done)));
    for (auto& node : piece.nodes) out.push_back(std::move(node));
    if (!piece.trailing.isEmpty()) out.push_back(html::Node::makeText(piece.trailing));
    done = match.end();
  }
  // A node without any conversion stays in the tree untouched.
  if (!changed) return;
  if (done < source.size()) out.push_back(html::Node::makeText(source.mid(done)));
  textNode->replaceWith(std::move(out));
}

// Elements whose text is left as written, with everything inside them: scripts, styles, code, and
// links, whose label may itself be an image address.
bool skipped(const html::Node* node) {
  return node->is(u"script") || node->is(u"style") || node->is(u"pre") || node->is(u"code") || node->is(u"a");
}

}  // namespace

QString SiteStickerGroup::url(int n) const {
  return siteOrigin() + QStringLiteral("/images/stickers/") + key + QLatin1Char('/') + QString::number(n) +
         QLatin1Char('.') + extension;
}

// The form that convert() reads back, for example "[qq:5]".
QString SiteStickerGroup::token(int n) const {
  return QLatin1Char('[') + key + QLatin1Char(':') + QString::number(n) + QLatin1Char(']');
}

// `count` is the highest number convert() accepts. A key may hold only ASCII letters, digits and
// underscores, or the token pattern will not find it.
const QList<SiteStickerGroup>& siteStickerGroups() {
  static const QList<SiteStickerGroup> groups{
      {QStringLiteral("harbek_1"), QStringLiteral("墨舍娘"), QStringLiteral("png"), 9},
      {QStringLiteral("new_paopao"), QStringLiteral("新版泡泡"), QStringLiteral("png"), 66},
      {QStringLiteral("paopao"), QStringLiteral("泡泡"), QStringLiteral("png"), 33},
      {QStringLiteral("qq"), QStringLiteral("QQ"), QStringLiteral("gif"), 92},
      {QStringLiteral("aru"), QStringLiteral("aru"), QStringLiteral("png"), 122},
  };
  return groups;
}

bool isCommentImageUrl(const QString& text) {
  static const Regex extension(QStringLiteral("\\.(?:png|jpe?g|gif|webp|bmp|avif)$"), QStringLiteral("i"));
  const QUrl url(text, QUrl::StrictMode);
  if (!url.isValid()) return false;
  const QString scheme = url.scheme();
  if (scheme != QLatin1String("https") && scheme != QLatin1String("http")) return false;
  if (url.host().isEmpty() || !url.userInfo().isEmpty()) return false;
  // Tested on the path alone and without regard to case: "/a.PNG?w=1" passes, while "/a?f=x.png"
  // does not.
  return extension.test(url.path());
}

QString renderCommentContent(const QString& text) {
  html::Node::Owned fragment;
  try {
    fragment = html::parseFragment(text);
  } catch (const std::exception&) {
    return html::escapeText(text);
  }
  for (html::Node* img : fragment->querySelectorAll(u"img")) {
    const QString src = img->attribute(QStringLiteral("src"));
    // A source that starts with two slashes also comes here; resolving it keeps its own host and
    // takes only the scheme from the site.
    if (src.startsWith(QLatin1Char('/')))
      img->setAttribute(QStringLiteral("src"), QUrl(siteOrigin()).resolved(QUrl(src)).toString());
  }
  // Depth first in document order; text nodes are collected first, then replaced.
  std::vector<html::Node*> texts;
  // An explicit stack in place of recursion, so deeply nested markup does not use up the call
  // stack in this walk.
  std::vector<html::Node*> stack{fragment.get()};
  while (!stack.empty()) {
    html::Node* node = stack.back();
    stack.pop_back();
    if (node->isText()) {
      texts.push_back(node);
      continue;
    }
    if (node->isElement() && skipped(node)) continue;
    const auto& kids = node->children();
    // Pushed in reverse, so the first child is taken off the stack first and document order holds.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(it->get());
  }
  // Replacing starts only after the walk, since it changes the child lists the walk goes through;
  // the new nodes are not searched again.
  for (html::Node* node : texts) convertText(node);
  return fragment->innerHtml();
}

QStringList renderCommentPage(const QStringList& texts) {
  const auto started = std::chrono::steady_clock::now();
  QStringList out;
  out.reserve(texts.size());
  qsizetype spent = 0;
  for (const QString& text : texts) {
    // The sum includes texts that were only escaped. Both it and the clock only grow, so once one
    // text falls outside the limits, all later ones do too.
    spent += text.size();
    // Time is checked between texts, so a rendering under way is always finished. The output keeps
    // one entry per text in the same order, which CommentBodies relies on when it pairs them by
    // index.
    const bool within =
        spent <= kPageRenderBytes && std::chrono::steady_clock::now() - started < kPageRenderTime;
    out << (within ? renderCommentContent(text) : html::escapeText(text));
  }
  return out;
}

}  // namespace comment_content
