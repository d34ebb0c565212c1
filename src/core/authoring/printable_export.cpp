/*
 * Builds a standalone HTML page from a post's title and body. The body is converted by the reader,
 * parsed into a tree, pruned in place and serialized again, and only then set into the page
 * template. Pruning works by allow-lists, so an element, attribute or style property that is not
 * named here is dropped. The title skips that path and is escaped instead.
 */
#include "core/authoring/printable_export.h"

#include <QSet>
#include <QStringList>
#include <QUrl>

#include "base/regex.h"
#include "core/html/dom.h"
#include "core/reader/reader_document.h"

namespace editor_export {

namespace {

// An element outside this list is removed together with its content, not unwrapped, so text inside
// it disappears from the page as well.
const QSet<QString>& keptElements() {
  static const QSet<QString> names = {
      "p",     "div", "span",   "h1",         "h2",  "h3",  "h4",      "h5",     "h6",     "br",
      "hr",    "b",   "strong", "i",          "em",  "u",   "s",       "del",    "strike", "a",
      "img",   "pre", "code",   "blockquote", "ul",  "ol",  "li",      "table",  "thead",  "tbody",
      "tfoot", "tr",  "th",     "td",         "sup", "sub", "details", "summary"};
  return names;
}

// style, src and href are missing here because cleanElement handles them before it consults this
// list.
const QSet<QString>& keptAttributes() {
  static const QSet<QString> names = {"alt",   "title",  "colspan", "rowspan",
                                      "width", "height", "border",  "open"};
  return names;
}

const QSet<QString>& keptProperties() {
  static const QSet<QString> names = {
      "color",      "background-color", "font-size",       "font-weight", "font-style", "font-family",
      "text-align", "line-height",      "text-decoration", "width",       "height",     "max-width",
      "border",     "border-collapse",  "padding",         "margin"};
  return names;
}

// Relative addresses have no scheme and fail, so a link to "/a" loses its href but keeps its text.
// An address with a user name or password part is refused too.
bool safeAddress(const QString& value) {
  const QUrl url(value, QUrl::StrictMode);
  if (!url.isValid()) return false;
  const QString scheme = url.scheme().toLower();
  return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty() &&
         url.userInfo().isEmpty();
}

QString cleanStyle(const QString& style) {
  // Backslashes are refused because a CSS escape can spell a word such as url in a form the other
  // alternatives would not match.
  static const Regex refused(QStringLiteral("url\\s*\\(|expression|@|[<>\\\\]"), QStringLiteral("i"));
  QStringList kept;
  for (const QString& piece : style.split(QLatin1Char(';'))) {
    // Only the first colon separates name and value. Each declaration is judged alone, so
    // "color:red;position:fixed" comes out as "color:red".
    const qsizetype colon = piece.indexOf(QLatin1Char(':'));
    if (colon < 0) continue;
    const QString property = piece.left(colon).trimmed().toLower();
    if (!keptProperties().contains(property) || refused.test(piece.mid(colon + 1))) continue;
    kept << piece;
  }
  return kept.join(QLatin1Char(';'));
}

void cleanElement(html::Node& element) {
  // The loop needs this copy, because the branches below set and remove attributes on the same
  // element.
  const QList<html::Attribute> attributes = element.attributes();
  for (const html::Attribute& attribute : attributes) {
    const QString name = attribute.name.toLower();
    if (name == QLatin1String("style")) {
      element.setAttribute(attribute.name, cleanStyle(attribute.value));
    } else if (name == QLatin1String("src") || name == QLatin1String("href")) {
      if (!safeAddress(attribute.value)) element.removeAttribute(attribute.name);
    } else if (!keptAttributes().contains(name)) {
      element.removeAttribute(attribute.name);
    }
  }
}

// Depth first over copies of each child list, without recursion: bodies nest deeply.
void clean(html::Node& root) {
  std::vector<html::Node*> pending = {&root};
  while (!pending.empty()) {
    html::Node* node = pending.back();
    pending.pop_back();
    std::vector<html::Node*> children;
    // Removing a child changes the node's own child list, so the pointers are gathered before any
    // removal. The root itself is never tested, only what lies beneath it.
    for (const auto& child : node->children()) children.push_back(child.get());
    for (html::Node* child : children) {
      if (child->isComment()) {
        child->remove();
      } else if (child->isElement()) {
        // The namespace is tested as well as the tag, since SVG and MathML can hold elements whose
        // names match HTML ones. A removed child must not be queued or touched again, hence the
        // continue.
        if (child->ns() != html::Namespace::Html || !keptElements().contains(child->tag())) {
          child->remove();
          continue;
        }
        cleanElement(*child);
        pending.push_back(child);
      }
    }
  }
}

QString fullEscape(const QString& text) { return reader::fullEscape(text); }

}  // namespace

QString printablePost(const QString& title, const QString& body) {
  const QString readerHtml = ReaderDocument::parse(body, true).html();
  QString content;
  try {
    html::Node::Owned fragment = html::parseFragment(readerHtml);
    clean(*fragment);
    content = fragment->innerHtml();
  } catch (const std::exception&) {
    // If parsing or pruning throws, the reader's markup is shown escaped as text, so nothing
    // unpruned reaches the page as HTML.
    content = QStringLiteral("<p>") + html::escapeText(readerHtml) + QStringLiteral("</p>");
  }
  const QString heading = fullEscape(title);
  // The policy stands ahead of the title and body because a meta policy does not govern what
  // precedes it. Inline styles must stay allowed for both the sheet below and the style attributes
  // cleanStyle keeps.
  return QStringLiteral(
             "<!doctype html><html lang=\"zh-CN\"><head><meta charset=\"UTF-8\">"
             "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src https: "
             "http:; "
             "style-src 'unsafe-inline'; base-uri 'none'; form-action 'none'; frame-src 'none'\"><title>") +
         heading +
         QStringLiteral(
             "</title><style>body{max-width:980px;margin:32px auto;padding:24px;font:16px/1.8 "
             "sans-serif;color:#322c48}img{max-width:100%;height:auto}table{border-collapse:collapse}td,th{"
             "border:"
             "1px solid #ddd;padding:8px}pre{white-space:pre-wrap;overflow-wrap:anywhere;background:#f5f2f9;"
             "padding:16px}a{color:#805dc0}@media "
             "print{body{margin:0;padding:0}img{break-inside:avoid}}</style>"
             "</head><body><h1>") +
         heading + QStringLiteral("</h1>") + content + QStringLiteral("</body></html>");
}

}  // namespace editor_export
