#pragma once
// The client's own HTML tree, built from gumbo's parse and owned through std::unique_ptr.
// Every walk over it (building, serialising, text, queries, copying, destruction) is iterative,
// so a deeply nested page cannot exhaust the stack.
#include <QList>
#include <QString>
#include <QStringView>
#include <chrono>
#include <functional>
#include <memory>
#include <new>
#include <vector>

namespace html {

enum class NodeKind { Document, Element, Text, Comment };
enum class Namespace { Html, Svg, MathMl };

struct Attribute {
  QString name;  // lower-case; foreign attributes keep their prefix ("xlink:href")
  QString value;
};

// Inputs beyond these bounds are refused with FormatError before or after gumbo sees them.
// gumbo's tree building slows down steeply with nesting depth (crafted pages of well under a
// megabyte take minutes), so a parse is also abandoned when it runs past its time budget; every
// walk of the project's own is linear in the tree, but deeper trees than kMaxDepth are refused
// as well, for the views.
inline constexpr qsizetype kMaxInputBytes = 16 * 1024 * 1024;  // UTF-8 bytes
inline constexpr int kMaxDepth = 1024;                         // element nesting
inline constexpr std::chrono::milliseconds kParseBudget{700};  // gumbo's share of a second

struct NodeSlab;

class Node {
 public:
  using Owned = std::unique_ptr<Node>;

  static Owned makeElement(QString tag, Namespace ns = Namespace::Html);
  static Owned makeText(QString text);
  static Owned makeComment(QString text);
  static Owned makeDocument();  // also the container of a parsed fragment

  ~Node();
  // Nodes live in slabs (node_slab.h): those of a parse side by side, any other in one of its own.
  static void operator delete(Node* node, std::destroying_delete_t);
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  NodeKind kind() const { return nodeKind; }
  bool isElement() const { return nodeKind == NodeKind::Element; }
  bool isText() const { return nodeKind == NodeKind::Text; }
  bool isComment() const { return nodeKind == NodeKind::Comment; }
  bool isDocument() const { return nodeKind == NodeKind::Document; }
  // True for an element of the HTML namespace named `name` (lower-case).
  bool is(QStringView name) const;

  // Elements: the tag name (lower-case for HTML, SVG's mixed-case names restored).
  const QString& tag() const { return tagName; }
  Namespace ns() const { return nameSpace; }
  // Text and comment nodes: their text (entities decoded). A document: its doctype name, if any;
  // the doctype's public and system identifiers, when it has them, are the document's attributes
  // "public" and "system".
  const QString& data() const { return nodeData; }
  void setData(QString text) { nodeData = std::move(text); }

  // Attributes in source order. Names compare ASCII case-insensitively, values exactly.
  const QList<Attribute>& attributes() const { return attrs; }
  bool hasAttribute(QStringView name) const;
  QString attribute(QStringView name, const QString& fallback = QString()) const;
  void setAttribute(const QString& name, const QString& value);  // keeps an existing position
  void removeAttribute(QStringView name);
  bool hasClass(QStringView name) const;
  void addClass(const QString& name);
  void removeClass(QStringView name);  // an emptied class attribute stays, empty

  // Tree.
  Node* parent() const { return parentNode; }
  const std::vector<Owned>& children() const { return kids; }
  Node* firstChild() const { return kids.empty() ? nullptr : kids.front().get(); }
  Node* lastChild() const { return kids.empty() ? nullptr : kids.back().get(); }
  Node* firstElementChild() const;
  std::vector<Node*> elementChildren() const;
  Node* nextSibling() const;
  Node* previousSibling() const;
  Node* nextElementSibling() const;
  Node* previousElementSibling() const;
  qsizetype indexInParent() const;  // -1 without a parent
  Node* root();

  Node* appendChild(Owned child);
  Node* insertChild(qsizetype index, Owned child);
  Node* insertBefore(Owned sibling);  // before this node; this node must have a parent
  Node* insertAfter(Owned sibling);
  Owned remove();                        // detaches this node and hands it back
  Owned replaceWith(Owned replacement);  // hands back this node
  Owned replaceWith(std::vector<Owned> replacements);
  Owned replaceWithChildren();  // unwraps: the children take this node's place
  std::vector<Owned> takeChildren();
  void clearChildren();

  Owned clone() const;  // deep copy, without parent

  // Concatenated text of all text nodes below (a text node: its own text).
  QString textContent() const;
  // Replaces the children by one text node (none for an empty text).
  void setTextContent(const QString& text);

  // Serialisation. A document or fragment container's outer HTML is its content (plus doctype).
  QString outerHtml() const;
  QString innerHtml() const;

  // CSS selector queries (see selector.h); a malformed selector throws FormatError.
  Node* querySelector(QStringView selector) const;
  std::vector<Node*> querySelectorAll(QStringView selector) const;
  bool matches(QStringView selector) const;
  Node* closest(QStringView selector) const;

 private:
  explicit Node(NodeKind kind) : nodeKind(kind) {}
  qsizetype attributeIndex(QStringView name) const;

  NodeKind nodeKind;
  Namespace nameSpace = Namespace::Html;
  QString tagName;
  QString nodeData;
  QList<Attribute> attrs;
  Node* parentNode = nullptr;
  std::vector<Owned> kids;
  NodeSlab* slab = nullptr;

  friend class TreeBuilder;
  friend class NodeMaker;
};

// A whole document: html, head and body are always present afterwards. A page gumbo parses gets
// gumbo's tree exactly; only a page that trips one of gumbo's assertions is parsed again with the
// known traps steered around. Throws FormatError with the text for the user when the page is too
// large, nested too deep, cannot be parsed or takes longer than `budget`. Slow by nature: call it
// on a worker thread, never on the GUI thread.
Node::Owned parseDocument(const QString& source, std::chrono::milliseconds budget = kParseBudget);
// A fragment parsed as the content of a body (html, head and body tags in it make no element);
// the container holds its top-level nodes. Fails as parseDocument does.
Node::Owned parseFragment(const QString& source, std::chrono::milliseconds budget = kParseBudget);
// The same fragment handed over one top-level node at a time, each in a container of its own (as
// the one of parseFragment holds them all) that is emptied before the next: a walk that needs one
// node at a time holds gumbo's tree and one node of its own at once, never a second whole tree.
// Fails as parseFragment does, before the first piece or (too many nodes) between two.
void parseFragmentInPieces(const QString& source, const std::function<void(const Node& piece)>& each,
                           std::chrono::milliseconds budget = kParseBudget);

QString escapeText(QStringView text);
void appendEscapedText(QString& out, QStringView text);  // escapeText's, onto `out`
QString escapeAttribute(QStringView value);
void appendEscapedAttribute(QString& out, QStringView value);  // escapeAttribute's, onto `out`
// Text for any place in markup the client writes itself (text, attribute values, shortcode
// arguments): & < > " ' and / become references.
void appendFullEscape(QString& out, QStringView text);
QString fullEscape(QStringView text);

}  // namespace html
