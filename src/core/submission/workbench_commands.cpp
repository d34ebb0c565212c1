/*
 * Parses a post body into a tree, edits or inspects it there and serializes it again; patterns on
 * the user's wording choose the edit. The commands turn a parser refusal into ApiFailure 422,
 * while the preflight goes on with an empty document so that its cover and title checks still
 * report. Each call works on a tree of its own, which owns the nodes a query finds until remove()
 * hands one over.
 */
#include "core/submission/workbench_commands.h"

#include "base/failure.h"
#include "base/regex.h"
#include "base/spaces.h"
#include "core/html/dom.h"
#include "core/net/api.h"
#include "core/submission/submission_extras.h"

namespace {

html::Node::Owned parsed(const QString& body) {
  try {
    return html::parseFragment(body);
  } catch (const FormatError& error) {
    throw ApiFailure(422, error.message());
  }
}

// Pictures inside the purchase proof or a code block belong where they are.
bool fixedInPlace(const html::Node* node) {
  // Starts at the node itself and climbs until the parent is missing or no longer an element.
  for (; node && node->isElement(); node = node->parent())
    if (node->hasAttribute(u"data-lyrano-purchase-proof") || node->is(u"pre") || node->is(u"code"))
      return true;
  return false;
}

QString moveImagesToEnd(const QString& body) {
  const html::Node::Owned tree = parsed(body);
  std::vector<html::Node*> movable;
  for (html::Node* image : tree->querySelectorAll(u"img"))
    if (!fixedInPlace(image)) movable.push_back(image);
  if (movable.empty()) throw ApiFailure(422, QStringLiteral("正文里没有可以移动的介绍图片"));
  QString moved;
  for (html::Node* image : movable) {
    // The removed picture now belongs to this pointer and dies with the loop step, so its HTML is
    // taken first.
    const html::Node::Owned taken = image->remove();
    moved += QStringLiteral("<p>") + taken->outerHtml() + QStringLiteral("</p>");
  }
  QString out = tree->innerHtml();
  // The pictures go before the proof block or the download shortcode, whichever comes first in the
  // serialized text, and at the very end when there is neither.
  static const Regex anchor(QStringLiteral("<div\\b[^>]*data-lyrano-purchase-proof|\\[dlbox\\b"),
                            QStringLiteral("i"));
  const auto at = anchor.match(out);
  out.insert(at ? at->start() : out.size(), u'\n' + moved + u'\n');
  return out;
}

QString removeEmptyParagraphs(const QString& body) {
  const html::Node::Owned tree = parsed(body);
  for (html::Node* paragraph : tree->querySelectorAll(u"p")) {
    if (!spaces::blank(paragraph->textContent())) continue;
    // A paragraph holding just a picture or a player has blank text too, so text alone can't
    // decide that it is empty.
    if (paragraph->querySelector(u"img, iframe, video, audio")) continue;
    const html::Node::Owned gone = paragraph->remove();
  }
  return tree->innerHtml();
}

}  // namespace

namespace submission_workbench {

std::optional<QString> localSubmissionCommand(const QString& bodyHtml, const QString& request) {
  static const Regex images(QStringLiteral("(图片|配图).*(末尾|最后|底部|介绍后|正文后)"));
  static const Regex empties(QStringLiteral("(删除|清理|去掉).*(空段落|多余空行)"));
  // The picture word must come before the place word, as in "把图片放到最后". Pictures are tested first,
  // so a request matching both patterns only moves them.
  if (images.test(request)) return moveImagesToEnd(bodyHtml);
  if (empties.test(request)) return removeEmptyParagraphs(bodyHtml);
  return std::nullopt;
}

QStringList extraPreflight(const QString& title, const QString& bodyHtml, const QString& cover,
                           const QStringList& sourceUrls) {
  QStringList notes;
  // Ten links with the same bad address give one note, but a picture and a link sharing it give
  // two because their wording differs.
  const auto add = [&notes](const QString& note) {
    if (!notes.contains(note)) notes.append(note);
  };
  if (cover.isEmpty()) add(QStringLiteral("尚未设置封面。"));
  html::Node::Owned tree;
  try {
    tree = html::parseFragment(bodyHtml);
  } catch (const FormatError&) {
    tree = html::Node::makeDocument();
  }
  static const Regex placeholder(QStringLiteral("(TODO|待补充|请填写|未命名草稿)"));
  if (placeholder.test(tree->textContent())) add(QStringLiteral("正文可能仍有占位文字，请核对。"));
  const QString upper = title.toUpper();
  for (const QString& id : dlsiteIds(sourceUrls))
    if (!upper.contains(id)) add(QStringLiteral("标题缺少来源作品编号 [") + id + QStringLiteral("]。"));
  for (const html::Node* element : tree->querySelectorAll(u"a, img")) {
    const bool image = element->is(u"img");
    const QString address = element->attribute(image ? u"src" : u"href");
    if (api::safeExternal(address)) continue;
    add((image ? QStringLiteral("图片") : QStringLiteral("链接")) + QStringLiteral("地址无效：") +
        (address.isEmpty() ? QStringLiteral("空地址") : address));
  }
  return notes;
}

}  // namespace submission_workbench
