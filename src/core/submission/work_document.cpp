/*
 * Opens the plain text of an HTML body to editing while its shortcodes and protected elements stay
 * out of reach. Construction swaps each shortcode for a unique placeholder, parses the result and
 * records the editable text nodes. Their positions in that record are the ids handed out as
 * segments, and edits must come back to the same object under those ids. Applying them changes the
 * tree, and the shortcodes return only after it has been written out as HTML.
 */
#include "core/submission/work_document.h"

#include <QSet>

#include "base/failure.h"
#include "base/regex.h"
#include "base/spaces.h"
#include "core/net/api.h"

namespace {

// The proof attribute protects whatever its value. collectSegments() extends the protection to
// everything below the element.
bool protectedElement(const html::Node& element) {
  static const QStringList closed = {QStringLiteral("pre"), QStringLiteral("code"), QStringLiteral("script"),
                                     QStringLiteral("style"), QStringLiteral("iframe")};
  return element.hasAttribute(u"data-lyrano-purchase-proof") || closed.contains(element.tag());
}

// Extraction codes and unpacking passwords stay as written: a model must not "improve" them.
bool secretLabel(const QString& text) {
  static const Regex label(QStringLiteral("(提取码|提取碼|解压密码|解壓密碼)\\s*[:：]"));
  return label.test(text);
}

// The blocks a layout edit may replace; text directly inside any other element keeps its
// surroundings.
bool layoutBlock(const html::Node& node) {
  static const QStringList blocks = {QStringLiteral("p"), QStringLiteral("h2"), QStringLiteral("h3"),
                                     QStringLiteral("blockquote"), QStringLiteral("li")};
  return node.isElement() && blocks.contains(node.tag());
}

[[noreturn]] void refuse(const char* message) { throw ApiFailure(502, QString::fromUtf8(message)); }

}  // namespace

WorkDocument::WorkDocument(const QString& body)
    : prefix(QStringLiteral("LYRANO_") + api::nonce() + QLatin1Char('_')) {
  // The closing name must repeat the opening one, so an "[iframe]" inside a "[dlbox]" does not end
  // it early.
  static const Regex shortcode(QStringLiteral("\\[(dlbox|iframe)\\b[\\s\\S]*?\\[/\\1\\]"),
                               QStringLiteral("i"));
  int n = 0;
  const QString swapped = shortcode.replace(
      body,
      [&](const RegexMatch& match) {
        // The "_END" tail keeps placeholder 1 from matching the beginning of placeholder 12 when
        // the originals are put back.
        const QString full = prefix + QString::number(n++) + QStringLiteral("_END");
        codes.emplace_back(full, match.text());
        return full;
      },
      true);
  try {
    tree = html::parseFragment(swapped);
  } catch (const FormatError& error) {
    throw ApiFailure(422, error.message());
  }
  collectSegments();
}

void WorkDocument::collectSegments() {
  // Depth-first in document order; a protected element protects everything below it.
  std::vector<std::pair<html::Node*, bool>> stack;
  const auto& top = tree->children();
  for (auto it = top.rbegin(); it != top.rend(); ++it) stack.emplace_back(it->get(), false);
  while (!stack.empty()) {
    auto [node, guarded] = stack.back();
    stack.pop_back();
    if (node->isText()) {
      const QString& text = node->data();
      // A node is skipped as a whole: text that shares a node with a placeholder or a password
      // label is not offered for editing either.
      if (!guarded && !spaces::blank(text) && !text.contains(prefix) && !secretLabel(text))
        textNodes.push_back(node);
      continue;
    }
    if (node->isElement()) guarded = guarded || protectedElement(*node);
    const auto& kids = node->children();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.emplace_back(it->get(), guarded);
  }
}

Json WorkDocument::segments() const {
  Json out = Json::array();
  for (size_t i = 0; i < textNodes.size(); ++i)
    out.push_back({{"id", QString::number(i).toStdString()}, {"text", textNodes[i]->data().toStdString()}});
  return out;
}

// Edits that are not an array count as none. Each edit must name a known segment at most once, and
// any violation throws ApiFailure 502, so the caller gets no changed HTML.
QString WorkDocument::apply(const Json& edits, bool layoutOnly) {
  static const Regex markup(QStringLiteral("<[^>]+>|\\[(?:dlbox|iframe)\\b"), QStringLiteral("i"));
  QSet<QString> used;
  for (const Json& edit : edits.is_array() ? edits : Json::array()) {
    const QString id = api::text(api::member(edit, "id"));
    bool known = false;
    const qsizetype index = id.toLongLong(&known);
    const Json& text = api::member(edit, "text");
    // Only the canonical decimal form names a segment ("01" and "+1" do not).
    if (!known || index < 0 || index >= qsizetype(textNodes.size()) || QString::number(index) != id ||
        used.contains(id) || !text.is_string())
      refuse("修改位置不匹配，原稿已保留");
    used.insert(id);
    const QString value = api::text(text);
    // A placeholder in the answer would be expanded into a second copy of its shortcode. "a < b"
    // passes as text, while "<b>" and "[dlbox" are refused.
    if (value.contains(prefix) || markup.test(value)) refuse("AI 返回了非纯文本内容，原稿已保留");
    html::Node* node = textNodes[index];
    if (!layoutOnly) {
      node->setData(value);
      continue;
    }
    // A layout edit has to repeat the text exactly; only the block around it may change.
    if (value != node->data()) refuse("排版任务改动了原文，已拒绝应用");
    html::Node* block = node->parent();
    // The text must be the block's only child, because the replacement is built from the text
    // alone and would lose a neighbouring link or picture.
    if (!block || !layoutBlock(*block) || block->children().size() != 1) continue;
    QString kind = api::text(api::member(edit, "kind"));
    if (kind == QLatin1String("quote")) kind = QStringLiteral("blockquote");
    static const QStringList kinds = {QStringLiteral("p"), QStringLiteral("h2"), QStringLiteral("h3"),
                                      QStringLiteral("li"), QStringLiteral("blockquote")};
    if (!kinds.contains(kind)) continue;
    html::Node::Owned fresh = html::Node::makeElement(kind);
    fresh->appendChild(html::Node::makeText(value));
    const html::Node* list = block->parent();
    // A list item needs a list around it, so one placed outside "ul" and "ol" gets a "ul" of its
    // own.
    if (kind == QLatin1String("li") && !(list && list->isElement() && (list->is(u"ul") || list->is(u"ol")))) {
      html::Node::Owned wrapper = html::Node::makeElement(QStringLiteral("ul"));
      wrapper->appendChild(std::move(fresh));
      fresh = std::move(wrapper);
    }
    // Replacing the block detaches the old text node, so its pointer is cleared. The set of used
    // ids keeps a later edit in this call from reaching the null.
    textNodes[index] = nullptr;  // goes with its block
    block->replaceWith(std::move(fresh));
  }
  QString out = tree->innerHtml();
  // Done on the finished HTML, so the shortcodes come back exactly as written, without passing
  // through the parser or the serializer.
  for (const auto& [full, original] : codes) out.replace(full, original);
  return out;
}
