#include "core/html/dom.h"

#include <gumbo.h>

#include <QHash>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "base/failure.h"
#include "core/html/gumbo_parse.h"
#include "core/html/node_slab.h"
#include "core/html/selector.h"

namespace html {

namespace {

bool sameName(QStringView a, QStringView b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

QList<QStringView> classTokens(QStringView value) {
  QList<QStringView> out;
  qsizetype i = 0;
  const qsizetype n = value.size();
  auto space = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f'; };
  while (i < n) {
    while (i < n && space(value[i])) ++i;
    const qsizetype start = i;
    while (i < n && !space(value[i])) ++i;
    if (i > start) out.append(value.mid(start, i - start));
  }
  return out;
}

}  // namespace

// ---- Node ------------------------------------------------------------------------------------

Node::Owned Node::makeElement(QString tag, Namespace ns) {
  Owned node = NodeMaker::one(NodeKind::Element);
  node->tagName = std::move(tag);
  node->nameSpace = ns;
  return node;
}

Node::Owned Node::makeText(QString text) {
  Owned node = NodeMaker::one(NodeKind::Text);
  node->nodeData = std::move(text);
  return node;
}

Node::Owned Node::makeComment(QString text) {
  Owned node = NodeMaker::one(NodeKind::Comment);
  node->nodeData = std::move(text);
  return node;
}

Node::Owned Node::makeDocument() { return NodeMaker::one(NodeKind::Document); }

Node::~Node() {
  // Tear the subtree down from a flat list: each node is destroyed with no children left, so
  // destruction never recurses however deep the tree is.
  if (kids.empty()) return;
  std::vector<Owned> pending = std::move(kids);
  while (!pending.empty()) {
    Owned node = std::move(pending.back());
    pending.pop_back();
    for (auto& child : node->kids) pending.push_back(std::move(child));
    node->kids.clear();
  }
}

bool Node::is(QStringView name) const {
  return nodeKind == NodeKind::Element && nameSpace == Namespace::Html && tagName == name;
}

qsizetype Node::attributeIndex(QStringView name) const {
  // Stored names are lower-case and so are most asked for: the exact comparison settles most.
  for (qsizetype i = 0; i < attrs.size(); ++i) {
    const QString& stored = attrs[i].name;
    if (stored.size() == name.size() && (stored == name || sameName(stored, name))) return i;
  }
  return -1;
}

bool Node::hasAttribute(QStringView name) const { return attributeIndex(name) >= 0; }

QString Node::attribute(QStringView name, const QString& fallback) const {
  const qsizetype i = attributeIndex(name);
  return i < 0 ? fallback : attrs[i].value;
}

void Node::setAttribute(const QString& name, const QString& value) {
  const qsizetype i = attributeIndex(name);
  if (i >= 0)
    attrs[i].value = value;
  else
    attrs.append(Attribute{name.toLower(), value});
}

void Node::removeAttribute(QStringView name) {
  const qsizetype i = attributeIndex(name);
  if (i >= 0) attrs.removeAt(i);
}

bool Node::hasClass(QStringView name) const {
  const qsizetype i = attributeIndex(u"class");
  if (i < 0 || name.isEmpty()) return false;
  // Found in place, without splitting the attribute: the views ask every element several times.
  auto space = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f'; };
  if (std::any_of(name.begin(), name.end(), space)) return false;  // no token holds a space
  const QStringView value = attrs[i].value;
  for (qsizetype at = value.indexOf(name); at >= 0; at = value.indexOf(name, at + 1)) {
    const qsizetype end = at + name.size();
    if ((at == 0 || space(value[at - 1])) && (end == value.size() || space(value[end]))) return true;
  }
  return false;
}

void Node::addClass(const QString& name) {
  if (name.isEmpty() || hasClass(name)) return;
  const QString present = attribute(u"class").trimmed();
  setAttribute(QStringLiteral("class"), present.isEmpty() ? name : present + u' ' + name);
}

void Node::removeClass(QStringView name) {
  const qsizetype i = attributeIndex(u"class");
  if (i < 0) return;
  QStringList kept;
  for (QStringView token : classTokens(attrs[i].value))
    if (token != name) kept.append(token.toString());
  attrs[i].value = kept.join(u' ');
}

Node* Node::firstElementChild() const {
  for (const auto& child : kids)
    if (child->isElement()) return child.get();
  return nullptr;
}

std::vector<Node*> Node::elementChildren() const {
  std::vector<Node*> out;
  for (const auto& child : kids)
    if (child->isElement()) out.push_back(child.get());
  return out;
}

qsizetype Node::indexInParent() const {
  if (!parentNode) return -1;
  const auto& siblings = parentNode->kids;
  for (size_t i = 0; i < siblings.size(); ++i)
    if (siblings[i].get() == this) return qsizetype(i);
  return -1;
}

Node* Node::nextSibling() const {
  const qsizetype i = indexInParent();
  if (i < 0 || size_t(i + 1) >= parentNode->kids.size()) return nullptr;
  return parentNode->kids[size_t(i + 1)].get();
}

Node* Node::previousSibling() const {
  const qsizetype i = indexInParent();
  if (i <= 0) return nullptr;
  return parentNode->kids[size_t(i - 1)].get();
}

Node* Node::nextElementSibling() const {
  const qsizetype i = indexInParent();
  if (i < 0) return nullptr;
  for (size_t j = size_t(i + 1); j < parentNode->kids.size(); ++j)
    if (parentNode->kids[j]->isElement()) return parentNode->kids[j].get();
  return nullptr;
}

Node* Node::previousElementSibling() const {
  for (qsizetype j = indexInParent() - 1; j >= 0; --j)
    if (parentNode->kids[size_t(j)]->isElement()) return parentNode->kids[size_t(j)].get();
  return nullptr;
}

Node* Node::root() {
  Node* node = this;
  while (node->parentNode) node = node->parentNode;
  return node;
}

Node* Node::appendChild(Owned child) { return insertChild(qsizetype(kids.size()), std::move(child)); }

Node* Node::insertChild(qsizetype index, Owned child) {
  if (!child) return nullptr;
  Q_ASSERT(!child->parentNode);  // an owned node is always detached
  index = std::clamp<qsizetype>(index, 0, qsizetype(kids.size()));
  child->parentNode = this;
  Node* raw = child.get();
  kids.insert(kids.begin() + index, std::move(child));
  return raw;
}

Node* Node::insertBefore(Owned sibling) {
  Q_ASSERT(parentNode);
  return parentNode->insertChild(indexInParent(), std::move(sibling));
}

Node* Node::insertAfter(Owned sibling) {
  Q_ASSERT(parentNode);
  return parentNode->insertChild(indexInParent() + 1, std::move(sibling));
}

Node::Owned Node::remove() {
  const qsizetype i = indexInParent();
  if (i < 0) return nullptr;
  Owned self = std::move(parentNode->kids[size_t(i)]);
  parentNode->kids.erase(parentNode->kids.begin() + i);
  parentNode = nullptr;
  return self;
}

Node::Owned Node::replaceWith(Owned replacement) {
  std::vector<Owned> list;
  if (replacement) list.push_back(std::move(replacement));
  return replaceWith(std::move(list));
}

Node::Owned Node::replaceWith(std::vector<Owned> replacements) {
  Node* host = parentNode;
  if (!host) return nullptr;
  qsizetype at = indexInParent();
  Owned self = remove();
  for (auto& node : replacements)
    if (node) host->insertChild(at++, std::move(node));
  return self;
}

Node::Owned Node::replaceWithChildren() { return replaceWith(takeChildren()); }

std::vector<Node::Owned> Node::takeChildren() {
  std::vector<Owned> out = std::move(kids);
  kids.clear();
  for (auto& child : out) child->parentNode = nullptr;
  return out;
}

void Node::clearChildren() { takeChildren(); }

Node::Owned Node::clone() const {
  auto shallow = [](const Node& src) {
    Owned copy = NodeMaker::one(src.nodeKind);
    copy->nameSpace = src.nameSpace;
    copy->tagName = src.tagName;
    copy->nodeData = src.nodeData;
    copy->attrs = src.attrs;
    return copy;
  };
  Owned top = shallow(*this);
  std::vector<std::pair<const Node*, Node*>> pending{{this, top.get()}};
  while (!pending.empty()) {
    auto [src, dst] = pending.back();
    pending.pop_back();
    dst->kids.reserve(src->kids.size());
    for (const auto& child : src->kids) {
      Owned copy = shallow(*child);
      copy->parentNode = dst;
      Node* raw = copy.get();
      dst->kids.push_back(std::move(copy));
      if (!child->kids.empty()) pending.emplace_back(child.get(), raw);
    }
  }
  return top;
}

QString Node::textContent() const {
  if (nodeKind == NodeKind::Text || nodeKind == NodeKind::Comment) return nodeData;
  QString out;
  std::vector<const Node*> pending;
  for (auto it = kids.rbegin(); it != kids.rend(); ++it) pending.push_back(it->get());
  while (!pending.empty()) {
    const Node* node = pending.back();
    pending.pop_back();
    if (node->nodeKind == NodeKind::Text) out += node->nodeData;
    for (auto it = node->kids.rbegin(); it != node->kids.rend(); ++it) pending.push_back(it->get());
  }
  return out;
}

void Node::setTextContent(const QString& text) {
  clearChildren();
  if (!text.isEmpty()) appendChild(makeText(text));
}

Node* Node::querySelector(QStringView selector) const { return Selector::compile(selector)->first(*this); }

std::vector<Node*> Node::querySelectorAll(QStringView selector) const {
  return Selector::compile(selector)->all(*this);
}

bool Node::matches(QStringView selector) const { return Selector::compile(selector)->matches(*this); }

Node* Node::closest(QStringView selector) const { return Selector::compile(selector)->closest(*this); }

// ---- Serialisation ---------------------------------------------------------------------------

namespace {

bool isVoid(const Node& node) {
  if (node.ns() != Namespace::Html) return false;
  static const QStringList names{"area",  "base",  "basefont", "bgsound", "br",    "col",
                                 "embed", "frame", "hr",       "img",     "input", "keygen",
                                 "link",  "meta",  "param",    "source",  "track", "wbr"};
  return names.contains(node.tag());
}

bool isRawText(const Node& node) {
  if (node.ns() != Namespace::Html) return false;
  static const QStringList names{"style", "script", "xmp", "iframe", "noembed", "noframes", "plaintext"};
  return names.contains(node.tag());
}

void escapeInto(QString& out, QStringView text, bool attribute) {
  // Growth by doubling: `out` is often a whole page being written, appended to a text at a time.
  const qsizetype needed = out.size() + text.size();
  if (out.capacity() < needed) out.reserve(std::max(needed, out.capacity() * 2));
  qsizetype plain = 0;  // the start of the characters not yet copied
  for (qsizetype i = 0; i < text.size(); ++i) {
    QStringView entity;
    switch (text[i].unicode()) {
      case u'&':
        entity = u"&amp;";
        break;
      case 0x00A0:
        entity = u"&nbsp;";
        break;
      case u'<':
        entity = u"&lt;";
        break;
      case u'>':
        entity = u"&gt;";
        break;
      case u'"':
        if (attribute) entity = u"&quot;";
        break;
      default:
        break;
    }
    if (entity.isNull()) continue;
    out += text.mid(plain, i - plain);
    out += entity;
    plain = i + 1;
  }
  out += text.mid(plain);
}

void startTag(QString& out, const Node& node) {
  out += u'<';
  out += node.tag();
  for (const Attribute& attr : node.attributes()) {
    out += u' ';
    out += attr.name;
    out += u"=\"";
    escapeInto(out, attr.value, true);
    out += u'"';
  }
  out += u'>';
  // The parser drops one line feed right after these start tags: write one back so that a
  // leading line feed of the content survives a round trip.
  if ((node.is(u"pre") || node.is(u"textarea") || node.is(u"listing")) && node.firstChild() &&
      node.firstChild()->isText() && node.firstChild()->data().startsWith(u'\n'))
    out += u'\n';
}

// Serialises the children of `top` (and `top` itself when `outer`).
QString serialize(const Node& top, bool outer) {
  QString out;
  if (top.isDocument() && outer && !top.data().isEmpty()) {
    out += QStringLiteral("<!DOCTYPE ") + top.data();
    const QString publicId = top.attribute(u"public"), systemId = top.attribute(u"system");
    if (!publicId.isEmpty())
      out += QStringLiteral(" PUBLIC \"") + publicId + u'"' +
             (systemId.isEmpty() ? QString() : QStringLiteral(" \"") + systemId + u'"');
    else if (!systemId.isEmpty())
      out += QStringLiteral(" SYSTEM \"") + systemId + u'"';
    out += u'>';
  }
  struct Frame {
    const Node* node;
    size_t next;
  };
  std::vector<Frame> stack;
  auto enter = [&](const Node& node) {
    switch (node.kind()) {
      case NodeKind::Text: {
        const Node* parent = node.parent();
        if (parent && isRawText(*parent))
          out += node.data();
        else
          escapeInto(out, node.data(), false);
        return;
      }
      case NodeKind::Comment:
        out += QStringLiteral("<!--") + node.data() + QStringLiteral("-->");
        return;
      case NodeKind::Document:
        stack.push_back({&node, 0});
        return;
      case NodeKind::Element:
        startTag(out, node);
        if (isVoid(node)) return;
        stack.push_back({&node, 0});
        return;
    }
  };
  if (outer && !top.isDocument())
    enter(top);
  else
    stack.push_back({&top, 0});
  // A raw-text parent given as the top of an inner serialisation still writes its text raw.
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next < frame.node->children().size()) {
      const Node& child = *frame.node->children()[frame.next++];
      enter(child);
      continue;
    }
    const Node* done = frame.node;
    stack.pop_back();
    if (done->isElement() && (outer || done != &top)) out += QStringLiteral("</") + done->tag() + u'>';
  }
  return out;
}

}  // namespace

QString escapeText(QStringView text) {
  QString out;
  escapeInto(out, text, false);
  return out;
}

void appendEscapedText(QString& out, QStringView text) { escapeInto(out, text, false); }

QString escapeAttribute(QStringView value) {
  QString out;
  escapeInto(out, value, true);
  return out;
}

void appendEscapedAttribute(QString& out, QStringView value) { escapeInto(out, value, true); }

void appendFullEscape(QString& out, QStringView text) {
  for (const QChar c : text) {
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
      case '/':
        out += QLatin1String("&#47;");
        break;
      default:
        out += c;
    }
  }
}

QString fullEscape(QStringView text) {
  QString out;
  out.reserve(text.size() + text.size() / 8);
  appendFullEscape(out, text);
  return out;
}

QString Node::outerHtml() const {
  if (nodeKind == NodeKind::Text)
    return parentNode && isRawText(*parentNode) ? nodeData : escapeText(nodeData);
  if (nodeKind == NodeKind::Comment) return QStringLiteral("<!--") + nodeData + QStringLiteral("-->");
  return serialize(*this, true);
}

QString Node::innerHtml() const {
  if (nodeKind == NodeKind::Text || nodeKind == NodeKind::Comment) return QString();
  return serialize(*this, false);
}

// ---- Parsing ---------------------------------------------------------------------------------

namespace {

// An estimate of the element nesting a page will produce, made before gumbo runs: gumbo's tree
// building grows steeply with depth, so a page nested far too deep is refused up front. The
// estimate follows the common implicit closings (paragraphs, list items, cells, repeated links)
// so that sloppy but flat pages are not refused; the depth of the real tree is checked again.
class DepthEstimate {
 public:
  DepthEstimate(const QByteArray& text, bool fragment) : src(text), fragment(fragment) {}

  // The deepest nesting seen, stopping early above `stopAbove`; std::nullopt past the deadline.
  std::optional<int> run(int stopAbove, GumboParse::Clock::time_point deadline) {
    const qsizetype n = src.size();
    qsizetype i = 0;
    int deepest = 0;
    for (unsigned steps = 0; i < n; ++steps) {
      if (steps % 4096 == 0 && GumboParse::Clock::now() >= deadline) return std::nullopt;
      const qsizetype lt = src.indexOf('<', i);
      if (lt < 0) break;
      i = lt + 1;
      if (i >= n) break;
      const char c = src[i];
      if (c == '!') {
        if (src.mid(i, 8) == "![CDATA[") {
          // Once rewritten, the section is a comment, which a "-->" inside it ends early; the
          // rest is then markup again.
          const qsizetype end = src.indexOf("]]>", i + 8);
          const qsizetype comment = commentEnd(i + 8, false);
          edits.push_back({lt, lt + 9, "<!--[CDATA["});
          if (end >= 0 && end < comment) {
            edits.push_back({end, end + 3, "]]-->"});
            i = end + 3;
          } else {
            i = comment;
          }
        } else if (src.mid(i, 3) == "!--") {
          i = commentEnd(i + 3);
        } else {
          i = skipTo('>', i);
        }
        continue;
      }
      if (c == '/') {
        const QByteArray& name = readName(i + 1);
        const int id = name.isEmpty() ? -1 : intern(name);
        const bool dropped = fragment && isDocumentTag(id);
        if (!dropped && id >= 0 && inForeign() && isHtmlMachinery(name))
          edits.push_back({lt + 2, lt + 2 + name.size(), "x-" + name});
        if (id >= 0) popTo(id);
        i = skipTo('>', i);
        if (dropped) edits.push_back({lt, i, ""});
        continue;
      }
      if (c == '?') {  // a processing instruction is a comment up to the next ">"
        i = skipTo('>', i);
        continue;
      }
      if (!isAsciiLetter(c)) continue;
      const QByteArray& name = readName(i);
      bool selfClosing = false;
      i = skipTag(i + name.size(), selfClosing);
      // Each tag's name is looked up once; the checks below compare its id.
      const int id = intern(name);
      if (fragment && isDocumentTag(id)) {
        edits.push_back({lt, i, ""});
        continue;
      }
      const bool renamed = inForeign() && isHtmlMachinery(name);
      if (renamed) edits.push_back({lt + 1, lt + 1 + name.size(), "x-" + name});
      // In a select, gumbo drops most start tags (raw-text ones too) and some end the select.
      if (!renamed && !inForeignElement() && inSelect()) {
        static const QList<QByteArray> kept{"option", "optgroup", "script", "template", "html"};
        static const QList<QByteArray> closing{"select", "input", "keygen", "textarea"};
        static const QList<QByteArray> tableParts{"caption", "table", "tbody", "tfoot",
                                                  "thead",   "tr",    "td",    "th"};
        if (closing.contains(name) || (tableParts.contains(name) && selectInTable())) {
          popTo(Select);
          if (name == "select" || name == "input" || name == "keygen") continue;
        } else if (!kept.contains(name)) {
          continue;
        }
      }
      // Where gumbo reads the element as SVG or MathML, which decides what its content is.
      if (!renamed && inForeignElement() && breaksOutOfForeign(name, lt, i)) leaveForeign();
      if (inForeignElement() || id == Svg || id == Math || mathGlyph(id)) {
        openForeign(renamed ? "x-" + name : name, name, selfClosing, lt, i);
        deepest = std::max(deepest, int(stack.size()));
        if (deepest > stopAbove) break;
        continue;
      }
      if (!renamed && (flagsOf(id) & RawText) && !inForeignElement()) {
        const qsizetype end = findEndTag(name, i);
        i = end < 0 ? n : end;
        continue;
      }
      if (id == Plaintext && !inForeignElement()) break;
      open(renamed ? intern("x-" + name) : id, selfClosing);
      deepest = std::max(deepest, int(stack.size()));
      if (deepest > stopAbove) break;
    }
    return deepest;
  }

 private:
  // Names that drive HTML's table, select and form modes; inside SVG and MathML they mean
  // nothing, but gumbo mixes such foreign elements up with the HTML ones.
  static bool isHtmlMachinery(const QByteArray& name) {
    static const QList<QByteArray> names{
        "select",  "option", "optgroup", "tr",       "td",       "th",      "tbody",    "thead", "tfoot",
        "caption", "col",    "colgroup", "template", "frameset", "form",    "textarea", "input", "button",
        "keygen",  "html",   "head",     "body",     "frame",    "isindex", "image"};
    return names.contains(name);
  }

  // HTML start tags that end SVG or MathML content (gumbo pops back to the HTML element).
  bool breaksOutOfForeign(const QByteArray& name, qsizetype from, qsizetype to) const {
    static const QList<QByteArray> names{
        "b",     "big",   "blockquote", "body",   "br",   "center", "code",  "dd", "div",  "dl",   "dt",
        "em",    "embed", "h1",         "h2",     "h3",   "h4",     "h5",    "h6", "head", "hr",   "i",
        "img",   "li",    "listing",    "menu",   "meta", "nobr",   "ol",    "p",  "pre",  "ruby", "s",
        "small", "span",  "strong",     "strike", "sub",  "sup",    "table", "tt", "u",    "ul",   "var"};
    if (names.contains(name)) return true;
    if (name != "font") return false;
    const QByteArray tag = src.mid(from, to - from).toLower();
    return tag.contains("color") || tag.contains("face") || tag.contains("size");
  }

  // Whether the current insertion point is a select (one not left by a template inside it).
  bool inSelect() {
    for (qsizetype i = qsizetype(stack.size()) - 1; i >= 0; --i) {
      if (foreign[size_t(i)] != HtmlElement) return false;
      if (stack[size_t(i)] == Template) return false;
      if (stack[size_t(i)] == Select) return true;
    }
    return false;
  }

  bool selectInTable() {
    bool below = false;
    for (qsizetype i = qsizetype(stack.size()) - 1; i >= 0; --i) {
      if (stack[size_t(i)] == Select)
        below = true;
      else if (below && stack[size_t(i)] == Table)
        return true;
    }
    return false;
  }

  // mglyph and malignmark stay MathML inside MathML's text elements, where other tags are HTML.
  bool mathGlyph(int id) {
    if ((id != Mglyph && id != Malignmark) || foreign.empty() || foreign.back() != MathIntegration)
      return false;
    const int top = stack.back();
    return std::any_of(std::begin(kMathText), std::end(kMathText),
                       [&](const char* text) { return intern(text) == top; });
  }
  static constexpr const char* kMathText[] = {"mi", "mo", "mn", "ms", "mtext"};

  // Foreign elements whose content is HTML again.
  bool integrationPoint(const QByteArray& name, bool svg, qsizetype from, qsizetype to) const {
    if (svg) return name == "foreignobject" || name == "desc" || name == "title";
    if (name == "mi" || name == "mo" || name == "mn" || name == "ms" || name == "mtext") return true;
    if (name != "annotation-xml") return false;
    // The value of its encoding attribute decides.
    const QByteArray tag = src.mid(from, to - from).toLower();
    for (qsizetype at = tag.indexOf("encoding"); at >= 0; at = tag.indexOf("encoding", at + 1)) {
      qsizetype i = at + 8;
      auto skipSpace = [&] {
        while (i < tag.size() &&
               (tag[i] == ' ' || tag[i] == '\t' || tag[i] == '\n' || tag[i] == '\r' || tag[i] == '\f'))
          ++i;
      };
      skipSpace();
      if (i >= tag.size() || tag[i] != '=') continue;
      ++i;
      skipSpace();
      const char quote = i < tag.size() && (tag[i] == '"' || tag[i] == '\'') ? tag[i++] : 0;
      qsizetype end = i;
      while (end < tag.size() && (quote ? tag[end] != quote
                                        : !(tag[end] == ' ' || tag[end] == '>' || tag[end] == '/' ||
                                            tag[end] == '\t' || tag[end] == '\n')))
        ++end;
      const QByteArray value = tag.mid(i, end - i);
      return value == "text/html" || value == "application/xhtml+xml";
    }
    return false;
  }

  static bool isDocumentTag(int id) { return id == Html || id == Head || id == Body; }

  static bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

  // The tag name at `at`, lower-cased, in a buffer reused for every tag (valid until the next call).
  const QByteArray& readName(qsizetype at) {
    qsizetype end = at;
    while (end < src.size()) {
      const char c = src[end];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '/' || c == '>') break;
      ++end;
    }
    nameBuffer.resize(end - at);
    char* out = nameBuffer.data();
    for (qsizetype i = at; i < end; ++i) {
      const char c = src[i];
      *out++ = c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c;
    }
    return nameBuffer;
  }

  // Past the end of a comment whose text starts at `at`: "<!-->" and "<!--->" are whole
  // comments, and "--!>" ends one as "-->" does.
  qsizetype commentEnd(qsizetype at, bool opened = true) const {
    const qsizetype n = src.size();
    if (opened && at < n && src[at] == '>') return at + 1;
    if (opened && at + 1 < n && src[at] == '-' && src[at + 1] == '>') return at + 2;
    for (qsizetype i = src.indexOf("--", at); i >= 0; i = src.indexOf("--", i + 1)) {
      if (i + 2 < n && src[i + 2] == '>') return i + 3;
      if (i + 3 < n && src[i + 2] == '!' && src[i + 3] == '>') return i + 4;
    }
    return n;
  }

  qsizetype skipTo(char c, qsizetype at) const {
    const qsizetype end = src.indexOf(c, at);
    return end < 0 ? src.size() : end + 1;
  }

  // Past the attributes of a start tag, honouring quoted values.
  qsizetype skipTag(qsizetype at, bool& selfClosing) const {
    // Where in an attribute the scan is: only a quote right after "=" (white space between
    // allowed) opens a quoted value; an "=" that starts an attribute is part of its name.
    enum { Between, Name, Equals, Unquoted } state = Between;
    char quote = 0;
    for (qsizetype i = at; i < src.size(); ++i) {
      const char c = src[i];
      if (quote) {
        if (c == quote) {
          quote = 0;
          state = Between;
        }
        continue;
      }
      if (c == '>') {
        selfClosing = i > at && src[i - 1] == '/';
        return i + 1;
      }
      const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
      switch (state) {
        case Between:
          if (!space && c != '/') state = Name;
          break;
        case Name:
          if (c == '=')
            state = Equals;
          else if (c == '/')
            state = Between;
          break;
        case Equals:
          if (c == '"' || c == '\'')
            quote = c;
          else if (!space)
            state = Unquoted;
          break;
        case Unquoted:
          if (space) state = Between;
          break;
      }
    }
    return src.size();
  }

  // Start of the closing tag of a raw-text element (case-insensitive), or -1.
  qsizetype findEndTag(const QByteArray& name, qsizetype at) const {
    const QByteArray needle = "</" + name;
    for (qsizetype i = src.indexOf("</", at); i >= 0; i = src.indexOf("</", i + 2))
      if (src.mid(i, needle.size()).toLower() == needle) return i;
    return -1;
  }

  // Tag names are interned: the first ids are fixed names the estimate reacts to.
  enum Id {
    P,
    Li,
    Dd,
    Dt,
    Td,
    Th,
    Tr,
    Option,
    Optgroup,
    A,
    Button,
    Nobr,
    Form,
    Ul,
    Ol,
    Table,
    Dl,
    Select,
    H1,
    H2,
    H3,
    H4,
    H5,
    H6,
    Svg,
    Math,
    Template,
    Html,
    Head,
    Body,
    Plaintext,
    Mglyph,
    Malignmark,
    FirstOther
  };
  enum Flag { Void = 1, RawText = 2, ClosesP = 4 };

  struct Names {
    QHash<QByteArray, int> ids;
    std::vector<int> flags;
    Names() {
      for (const char* name :
           {"p",    "li",     "dd",   "dt",        "td",     "th",        "tr",    "option", "optgroup",
            "a",    "button", "nobr", "form",      "ul",     "ol",        "table", "dl",     "select",
            "h1",   "h2",     "h3",   "h4",        "h5",     "h6",        "svg",   "math",   "template",
            "html", "head",   "body", "plaintext", "mglyph", "malignmark"})
        add(name, 0);
      for (const char* name : {"area",  "base",   "basefont", "bgsound", "br",     "col",     "embed",
                               "frame", "hr",     "img",      "input",   "keygen", "link",    "meta",
                               "param", "source", "track",    "wbr",     "image",  "menuitem"})
        add(name, Void);
      for (const char* name :
           {"script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes"})
        add(name, RawText);
      for (const char* name :
           {"address", "article", "aside",    "blockquote", "center", "details", "dialog",  "dir",
            "div",     "dl",      "fieldset", "figcaption", "figure", "footer",  "form",    "h1",
            "h2",      "h3",      "h4",       "h5",         "h6",     "header",  "hgroup",  "hr",
            "main",    "menu",    "nav",      "ol",         "p",      "pre",     "section", "summary",
            "table",   "ul",      "li",       "dd",         "dt",     "listing", "xmp"})
        add(name, ClosesP);
    }
    void add(const QByteArray& name, int flag) {
      auto it = ids.find(name);
      if (it == ids.end()) {
        it = ids.insert(name, int(flags.size()));
        flags.push_back(0);
      }
      flags[size_t(*it)] |= flag;
    }
  };

  static const Names& known() {
    static const Names names;
    return names;
  }

  // Names beyond the known ones get ids of their own for this page only (they have no flags).
  int intern(const QByteArray& name) {
    const Names& base = known();
    if (auto it = base.ids.constFind(name); it != base.ids.constEnd()) return *it;
    auto it = others.constFind(name);
    if (it != others.constEnd()) return *it;
    const int id = int(base.flags.size()) + int(others.size());
    others.insert(name, id);
    return id;
  }

  static int flagsOf(int id) {
    const auto& flags = known().flags;
    return size_t(id) < flags.size() ? flags[size_t(id)] : 0;
  }

  static bool isHeading(int id) { return id >= H1 && id <= H6; }

  // Below an svg or math element (integration points included).
  bool inForeign() const {
    return std::any_of(stack.begin(), stack.end(), [](int id) { return id == Svg || id == Math; });
  }

  // Whether the current node is an SVG or MathML element whose content is foreign too: there
  // style and script are ordinary elements whose content is markup, and HTML's implicit closings
  // do not apply.
  bool inForeignElement() const {
    return !foreign.empty() && (foreign.back() == SvgContent || foreign.back() == MathContent);
  }

  void leaveForeign() {
    while (inForeignElement()) {
      foreign.pop_back();
      stack.pop_back();
    }
  }

  // `name` as gumbo gets it, `original` as the page has it (from .. to: its start tag).
  void openForeign(const QByteArray& name, const QByteArray& original, bool selfClosing, qsizetype from,
                   qsizetype to) {
    if (selfClosing) return;
    // Inside SVG or MathML content a start tag takes its parent's namespace, svg and math
    // included; only an svg in annotation-xml is SVG again.
    const char parent = foreign.empty() ? char(HtmlElement) : foreign.back();
    bool svg = original == "svg";
    if (parent == SvgContent) svg = true;
    if (parent == MathContent) svg = svg && stack.back() == intern("annotation-xml");
    if (parent == MathIntegration && original != "svg" && original != "math") svg = false;  // mglyph
    const bool point = integrationPoint(original, svg, from, to);
    stack.push_back(intern(name));
    foreign.push_back(svg ? (point ? SvgIntegration : SvgContent) : (point ? MathIntegration : MathContent));
  }

  // Index of the last open element among `wanted`, searching down to a boundary, or -1.
  qsizetype lastOpen(std::initializer_list<int> wanted, std::initializer_list<int> boundaries) const {
    for (qsizetype i = qsizetype(stack.size()) - 1; i >= 0; --i) {
      const int id = stack[size_t(i)];
      if (foreign[size_t(i)] != HtmlElement) return -1;
      if (std::find(wanted.begin(), wanted.end(), id) != wanted.end()) return i;
      if (std::find(boundaries.begin(), boundaries.end(), id) != boundaries.end()) return -1;
    }
    return -1;
  }

  void cutTo(qsizetype index) {
    if (index < 0) return;
    stack.resize(size_t(index));
    foreign.resize(size_t(index));
  }

  void popTo(int id) {
    for (qsizetype i = qsizetype(stack.size()) - 1; i >= 0; --i) {
      if (stack[size_t(i)] == id) {
        cutTo(i);
        return;
      }
    }
  }

  void open(int id, bool selfClosing) {
    const int flags = flagsOf(id);
    if ((flags & Void) || selfClosing) return;
    if (flags & ClosesP) cutTo(lastOpen({P}, {Button, Table, Td, Th}));
    if (id == Li) cutTo(lastOpen({Li}, {Ul, Ol, Table}));
    if (id == Dd || id == Dt) cutTo(lastOpen({Dd, Dt}, {Dl, Table}));
    if (id == Td || id == Th) cutTo(lastOpen({Td, Th}, {Tr, Table}));
    if (id == Tr) cutTo(lastOpen({Tr}, {Table}));
    if (id == Option || id == Optgroup) cutTo(lastOpen({Option}, {Select}));
    if (id == A || id == Button || id == Nobr) cutTo(lastOpen({id}, {}));
    if (isHeading(id) && !stack.empty() && isHeading(stack.back())) cutTo(qsizetype(stack.size()) - 1);
    if (id == Form && lastOpen({Form}, {}) >= 0) return;
    stack.push_back(id);
    foreign.push_back(HtmlElement);
  }

  const QByteArray& src;
  const bool fragment;
  QByteArray nameBuffer;  // readName's
  QHash<QByteArray, int> others;

 public:
  // Rewrites of the input that keep gumbo clear of its assertions (see withoutTraps), in order.
  struct Edit {
    qsizetype from;
    qsizetype to;
    QByteArray with;
  };
  std::vector<Edit> edits;
  std::vector<int> stack;
  // Beside stack: what kind of element each is. HTML's implicit closings stop at SVG and MathML.
  enum Kind : char { HtmlElement, SvgContent, MathContent, SvgIntegration, MathIntegration };
  std::vector<char> foreign;
};

QString tagNameOf(const GumboElement& element) {
  const bool svg = element.tag_namespace == GUMBO_NAMESPACE_SVG;
  if (element.tag != GUMBO_TAG_UNKNOWN && !svg) {
    // One shared string per known tag instead of a conversion per element.
    static const std::vector<QString> known = [] {
      std::vector<QString> names;
      for (int tag = 0; tag < GUMBO_TAG_UNKNOWN; ++tag)
        names.push_back(QString::fromUtf8(gumbo_normalized_tagname(GumboTag(tag))));
      return names;
    }();
    return known[size_t(element.tag)];
  }
  GumboStringPiece piece = element.original_tag;
  if (piece.data && piece.length) gumbo_tag_from_original_text(&piece);
  const bool original = piece.data && piece.length;
  // SVG keeps mixed-case names (foreignObject, clipPath) that gumbo leaves to its clients.
  if (svg && original) {
    if (const char* fixed = gumbo_normalize_svg_tagname(&piece)) return QString::fromUtf8(fixed);
  }
  if (element.tag != GUMBO_TAG_UNKNOWN) return QString::fromUtf8(gumbo_normalized_tagname(element.tag));
  if (!original) return QStringLiteral("span");  // cannot happen for parsed tags; stay well-formed
  return QString::fromUtf8(piece.data, qsizetype(piece.length)).toLower();
}

// gumbo's UTF-8 as text. QString::fromUtf8 takes a leading U+FEFF for a byte-order mark and
// drops it, but inside a page it is content (a zero-width no-break space).
QString textOf(const char* utf8) {
  qsizetype marks = 0;
  while (std::strncmp(utf8 + 3 * marks, "\xEF\xBB\xBF", 3) == 0) ++marks;
  if (marks == 0) return QString::fromUtf8(utf8);
  return QString(marks, QChar(0xFEFF)) + QString::fromUtf8(utf8 + 3 * marks);
}

QString attributeNameOf(const GumboAttribute& attr) {
  const QString name = QString::fromUtf8(attr.name);
  switch (attr.attr_namespace) {
    case GUMBO_ATTR_NAMESPACE_XLINK:
      return QStringLiteral("xlink:") + name;
    case GUMBO_ATTR_NAMESPACE_XML:
      return QStringLiteral("xml:") + name;
    case GUMBO_ATTR_NAMESPACE_XMLNS:
      return name == u"xmlns" ? name : QStringLiteral("xmlns:") + name;
    default:
      return name;
  }
}

// Attribute names of one parse: a page repeats a handful of them thousands of times, so each
// distinct name is converted once and its string shared.
class AttributeNames {
 public:
  QString of(const GumboAttribute& attr) {
    if (attr.attr_namespace != GUMBO_ATTR_NAMESPACE_NONE) return attributeNameOf(attr);
    // gumbo's names live as long as its output, which outlives this.
    auto [at, added] = seen.try_emplace(std::string_view(attr.name));
    if (added) at->second = attributeNameOf(attr);
    return at->second;
  }

 private:
  std::unordered_map<std::string_view, QString> seen;
};

Namespace namespaceOf(GumboNamespaceEnum ns) {
  switch (ns) {
    case GUMBO_NAMESPACE_SVG:
      return Namespace::Svg;
    case GUMBO_NAMESPACE_MATHML:
      return Namespace::MathMl;
    default:
      return Namespace::Html;
  }
}

// Debian's gumbo 0.10 keeps its assertions, and some malformed input trips them and aborts the
// whole process. Two families are steered around before parsing:
// - a CDATA section in foreign content while a table is being built
//   ("<table><svg><foreignObject><![CDATA[x]]>a"): every CDATA section outside raw text is
//   written as a comment (in HTML content it is one anyway; in SVG and MathML its text is lost);
// - html, head and body tags of a fragment: in a fragment they never make an element, and inside
//   foreign content they trip gumbo's fragment mode ("<svg><html><foreignObject><template>"), so
//   they are left out of a fragment's input.
// - inside SVG and MathML, elements named like HTML's table, select and form machinery
//   ("<table><math><select><annotation-xml encoding=text/html><select><tr>"): gumbo mistakes them
//   for the HTML ones; they are renamed with an "x-" prefix (they mean nothing there).
// gumbo's fragment mode (fragment_context) has further traps of this kind with foreign content
// ("<table><math><select><annotation-xml encoding=text/html><select><tr>"); fragments are
// therefore parsed as the body of a no-quirks document instead, which builds the same tree for
// content in a div or body context.
QByteArray withoutTraps(const QByteArray& utf8, const std::vector<DepthEstimate::Edit>& edits) {
  if (edits.empty()) return utf8;
  QByteArray out;
  out.reserve(utf8.size() + qsizetype(edits.size()) * 4);
  qsizetype at = 0;
  for (const auto& edit : edits) {
    out += QByteArrayView(utf8).sliced(at, edit.from - at);
    out += edit.with;
    at = edit.to;
  }
  out += QByteArrayView(utf8).sliced(at);
  return out;
}

// What one parse may take and make, by the size of its input. The time is the parsing thread's
// CPU time (a loaded machine makes no sound page fail): the budget the caller gives and as much
// again for every further 1.4 MiB (a sound page of several megabytes needs seconds under a
// sanitizer). A flat page makes at most about one node per byte; crafted markup (formatting
// elements reconstructed in every paragraph) makes thousands per byte, and everything after the
// parse (the tree, the views' blocks, the rich text) grows with it. Past these bounds the page is
// refused as too complex, wherever gumbo is.
constexpr std::chrono::milliseconds kParseBudgetPerMiB{500};
constexpr qsizetype kMaxNodesBase = 10000;                     // plus one per input byte
constexpr size_t kParseMemoryBase = size_t(16) * 1024 * 1024;  // gumbo's bytes at once,
constexpr size_t kParseMemoryPerByte = 48;                     // plus these per input byte

[[noreturn]] void tooComplex() { throw FormatError(QStringLiteral("网页结构过于复杂，无法解析")); }

[[noreturn]] void tooDeep() {
  throw FormatError(QStringLiteral("网页嵌套层级过深（超过 %1 层），无法解析").arg(kMaxDepth));
}

}  // namespace

class TreeBuilder {
 public:
  // What one parse's copy keeps from one call to the next: a copy made in pieces lays its nodes
  // out as one made at once, and counts them together.
  struct Copy {
    explicit Copy(qsizetype nodeLimit) : nodeLimit(nodeLimit) {}
    NodeMaker maker;
    AttributeNames names;
    qsizetype made = 0;
    const qsizetype nodeLimit;
  };

  static const GumboVector* childrenOf(const GumboNode* node) {
    if (node->type == GUMBO_NODE_DOCUMENT) return &node->v.document.children;
    if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE)
      return &node->v.element.children;
    return nullptr;
  }

  // Copies the nodes `first` to `end` of gumbo's `top` (and all below them) under `into`, in
  // document order without recursion: gumbo made its nodes in that order, so the walk reads its
  // memory front to back, and ours is laid out the same way for the walks that follow.
  // Refuses the page once more than the copy's node limit have been made.
  static void copy(const GumboVector* top, unsigned first, unsigned end, Node* into, Copy& state) {
    struct Job {
      const GumboVector* children;
      unsigned next;
      unsigned end;
      Node* into;
      int depth;
    };
    into->kids.reserve(into->kids.size() + (end - first));
    std::vector<Job> pending{{top, first, end, into, 0}};
    NodeMaker& maker = state.maker;
    AttributeNames& names = state.names;
    while (!pending.empty()) {
      Job& job = pending.back();
      if (job.next == job.end) {
        pending.pop_back();
        continue;
      }
      if (++state.made > state.nodeLimit) tooComplex();
      const auto* gumboNode = static_cast<const GumboNode*>(job.children->data[job.next++]);
      Node* const parent = job.into;
      const int depth = job.depth;
      Node::Owned node;
      const GumboVector* below = nullptr;
      switch (gumboNode->type) {
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE: {
          const GumboElement& element = gumboNode->v.element;
          if (depth + 1 > kMaxDepth) tooDeep();
          node = maker.make(NodeKind::Element);
          node->tagName = tagNameOf(element);
          node->nameSpace = namespaceOf(element.tag_namespace);
          node->attrs.reserve(element.attributes.length);
          for (unsigned a = 0; a < element.attributes.length; ++a) {
            const auto* attr = static_cast<const GumboAttribute*>(element.attributes.data[a]);
            node->attrs.append(Attribute{names.of(*attr), textOf(attr->value)});
          }
          if (element.children.length > 0) {
            below = &element.children;
            node->kids.reserve(below->length);
          }
          break;
        }
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_CDATA:
        case GUMBO_NODE_WHITESPACE:
          node = maker.make(NodeKind::Text);
          node->nodeData = textOf(gumboNode->v.text.text);
          break;
        case GUMBO_NODE_COMMENT:
          node = maker.make(NodeKind::Comment);
          node->nodeData = textOf(gumboNode->v.text.text);
          break;
        case GUMBO_NODE_DOCUMENT:
          continue;
      }
      node->parentNode = parent;
      Node* const raw = node.get();
      parent->kids.push_back(std::move(node));
      if (below) pending.push_back({below, 0, below->length, raw, depth + 1});  // `job` is not used past here
    }
  }

  // gumbo's parse of `source`, with the bound on the nodes a copy of it may make.
  struct Parsed {
    std::unique_ptr<GumboParse> gumbo;
    qsizetype nodeLimit = 0;
  };

  static Parsed run(const QString& source, bool fragment, std::chrono::milliseconds budget) {
    QByteArray utf8 = source.toUtf8();
    if (utf8.size() > kMaxInputBytes)
      throw FormatError(
          QStringLiteral("网页内容过大（超过 %1 MiB），无法解析").arg(kMaxInputBytes / (1024 * 1024)));
    const auto allowance = std::chrono::duration_cast<GumboParse::Clock::duration>(
        kParseBudgetPerMiB * double(utf8.size()) / (1024.0 * 1024.0));
    const auto deadline = GumboParse::Clock::now() + budget + allowance;
    const qsizetype nodeLimit = kMaxNodesBase + utf8.size();
    const size_t memoryLimit = kParseMemoryBase + size_t(utf8.size()) * kParseMemoryPerByte;
    // A leading br ends the frameset-ok state (a fragment never turns into a frameset) and is
    // taken off again below; the doctype keeps the document out of quirks mode.
    auto framed = [fragment](const QByteArray& body) {
      return fragment ? QByteArrayLiteral("<!DOCTYPE html><br>") + body : body;
    };
    // A quick estimate first refuses the plainly over-deep pages with the depth message. It may
    // miss nesting gumbo keeps (twice the limit allows for that); the deadline and the check of
    // the real tree below hold whatever it misses.
    DepthEstimate estimate(utf8, fragment);
    const std::optional<int> depth = estimate.run(2 * kMaxDepth, deadline);
    if (!depth) tooComplex();
    if (*depth > 2 * kMaxDepth) tooDeep();
    // The page as it is, so that whatever gumbo can parse gets gumbo's own tree; the rewrites
    // change some trees and are only worth it where gumbo would abort. A fragment's framed copy is
    // gumbo's input, and the bytes it was made from go while gumbo runs (a long page would be held
    // twice); the rare second run makes them again.
    QByteArray input = framed(utf8);
    utf8 = QByteArray();
    auto parsed = std::make_unique<GumboParse>(std::move(input), deadline, memoryLimit);
    if (parsed->outcome() == GumboParse::Outcome::Aborted) {
      parsed.reset();
      parsed = std::make_unique<GumboParse>(framed(withoutTraps(source.toUtf8(), estimate.edits)), deadline,
                                            memoryLimit);
    }
    if (parsed->outcome() == GumboParse::Outcome::TimedOut ||
        parsed->outcome() == GumboParse::Outcome::OverMemory)
      tooComplex();
    if (parsed->outcome() == GumboParse::Outcome::Aborted) throw FormatError(QStringLiteral("网页无法解析"));
    return {std::move(parsed), nodeLimit};
  }

  // The top-level nodes of a parsed fragment: the body's children after the framing br.
  struct Top {
    const GumboVector* nodes = nullptr;
    unsigned first = 0;
  };
  static Top fragmentTop(const GumboOutput& output) {
    const GumboVector& top = output.root->v.element.children;
    for (unsigned i = 0; i < top.length; ++i) {
      const auto* node = static_cast<const GumboNode*>(top.data[i]);
      if (node->type != GUMBO_NODE_ELEMENT || node->v.element.tag != GUMBO_TAG_BODY) continue;
      const GumboVector* body = &node->v.element.children;
      const auto* lead = body->length > 0 ? static_cast<const GumboNode*>(body->data[0]) : nullptr;
      const bool framing = lead && lead->type == GUMBO_NODE_ELEMENT && lead->v.element.tag == GUMBO_TAG_BR &&
                           lead->v.element.tag_namespace == GUMBO_NAMESPACE_HTML;
      return {body, framing ? 1u : 0u};
    }
    return {};
  }

  static Node::Owned parse(const QString& source, bool fragment, std::chrono::milliseconds budget) {
    const Parsed parsed = run(source, fragment, budget);
    const GumboOutput* output = &parsed.gumbo->output();
    Copy state(parsed.nodeLimit);
    Node::Owned doc = Node::makeDocument();
    if (fragment) {
      if (const Top top = fragmentTop(*output); top.nodes)
        copy(top.nodes, top.first, top.nodes->length, doc.get(), state);
    } else {
      const GumboDocument& info = output->document->v.document;
      if (info.has_doctype && info.name) doc->nodeData = QString::fromUtf8(info.name);
      if (info.has_doctype) {
        for (const auto& [name, value] :
             {std::pair{"public", info.public_identifier}, std::pair{"system", info.system_identifier}})
          if (value && *value)
            doc->attrs.append(Attribute{QString::fromLatin1(name), QString::fromUtf8(value)});
      }
      const GumboVector* top = childrenOf(output->document);
      copy(top, 0, top->length, doc.get(), state);
    }
    return doc;
  }

  static void parseInPieces(const QString& source, std::chrono::milliseconds budget,
                            const std::function<void(const Node&)>& piece) {
    const Parsed parsed = run(source, true, budget);
    const Top top = fragmentTop(parsed.gumbo->output());
    if (!top.nodes) return;
    Copy state(parsed.nodeLimit);
    Node::Owned container = Node::makeDocument();
    for (unsigned i = top.first; i < top.nodes->length; ++i) {
      copy(top.nodes, i, i + 1, container.get(), state);
      piece(*container);
      container->clearChildren();
    }
  }
};

Node::Owned parseDocument(const QString& source, std::chrono::milliseconds budget) {
  return TreeBuilder::parse(source, false, budget);
}

Node::Owned parseFragment(const QString& source, std::chrono::milliseconds budget) {
  return TreeBuilder::parse(source, true, budget);
}

void parseFragmentInPieces(const QString& source, const std::function<void(const Node& piece)>& each,
                           std::chrono::milliseconds budget) {
  TreeBuilder::parseInPieces(source, budget, each);
}

}  // namespace html
