/*
 * Finds the link around a selection and rewrites it in place. at() scans the source once, pairing
 * link tags through a stack, and records four offsets; update() cuts the source at those offsets,
 * so it needs the very text that at() was given. Only the link itself is parsed as HTML, and the
 * source around it is carried over unchanged.
 */
#include "core/editor/editor_link.h"

#include <algorithm>

#include "base/regex.h"
#include "core/editor/editor_markup_tokens.h"
#include "core/editor/editor_text.h"
#include "core/html/dom.h"

std::optional<EditorLink> EditorLink::at(const QString& source, qsizetype x, qsizetype y) {
  // Comments and shortcode blocks match as whole tokens, so a link tag inside one is not seen.
  // They fail the `named` pattern below and are skipped.
  static const Regex tokens(QString::fromUtf16(editor_markup::kComment) + u'|' +
                                editor_markup::shortcodeBlock(1) + u'|' +
                                QString::fromUtf16(editor_markup::kTagToken),
                            QStringLiteral("gi"));
  static const Regex named(QStringLiteral(R"(^<(/?)\s*([a-zA-Z0-9]+))"));
  const qsizetype lo = std::min(x, y), hi = std::max(x, y);
  int codeDepth = 0;
  struct Open {
    qsizetype start, end;
  };
  QList<Open> links;
  for (const RegexMatch& token : tokens.matchAll(source)) {
    const auto name = named.match(token.text());
    if (!name) continue;
    const QString tag = name->captured(2).toLower();
    const bool closing = !name->captured(1).isEmpty();
    if (tag == u"pre" || tag == u"code") {
      // The lower bound keeps a stray closing tag from driving the depth below zero, which would
      // cancel a later opening one.
      codeDepth = std::clamp(codeDepth + (closing ? -1 : 1), 0, 1'000'000);
      continue;
    }
    if (codeDepth > 0 || tag != u"a") continue;
    if (!closing) {
      links.append({token.start(), token.end()});
      continue;
    }
    if (links.isEmpty()) continue;
    const Open open = links.takeLast();
    // Inner links close before outer ones, so the first pair that encloses the selection is the
    // innermost. A selection that includes the tags themselves still counts as enclosed.
    if (open.start > lo || token.end() < hi) continue;
    try {
      const auto fragment = html::parseFragment(source.mid(open.start, token.end() - open.start));
      const html::Node* element = fragment->querySelector(u"a");
      if (!element || element->querySelector(u"img")) return std::nullopt;
      return EditorLink{open.start,
                        open.end,
                        token.start(),
                        token.end(),
                        element->attribute(u"href"),
                        element->textContent()};
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

QString EditorLink::update(const QString& source, const QString& newText, const QString& newAddress,
                           bool remove) const {
  const QString inner = source.mid(openEnd, closeStart - openEnd);
  if (remove) return source.left(start) + inner + source.mid(end);
  // The white space required before the name keeps data-href from matching.
  static const Regex hrefAttribute(QStringLiteral(R"(\shref\s*=\s*(?:"[^"]*"|'[^']*'|[^\s>]+))"),
                                   QStringLiteral("i"));
  QString opening = source.mid(start, openEnd - start);
  const QString attribute = QStringLiteral(" href=\"") + editor_text::escapeFull(newAddress) + u'"';
  if (const auto found = hrefAttribute.match(opening)) {
    opening.replace(found->start(), found->length(), attribute);
  } else {
    // With no address to replace, the new attribute goes just before the tag's last ">".
    opening.insert(opening.lastIndexOf(u'>'), attribute);
  }
  // Unchanged text keeps the original inner markup. Changed text replaces it all, escaped, with
  // "x\ny" written as x<br>y.
  const QString content =
      newText != text ? editor_text::escapeFull(newText).replace(u'\n', QLatin1String("<br>")) : inner;
  return source.left(start) + opening + content + source.mid(closeStart);
}
