/*
 * Edits submission HTML and titles as plain text, with one token pattern deciding what counts as a
 * real download card or proof block. Merging picks the insertion point first and then places the
 * proof, so the proof is positioned against the merged body rather than the old one. Placing
 * validates the address, cuts out earlier proofs and only then searches for the card, because each
 * cut shifts the offsets. The product id helpers stand apart and share only their upper-casing and
 * first-occurrence order.
 */
#include "core/submission/submission_extras.h"

#include "base/failure.h"
#include "base/regex.h"
#include "base/spaces.h"
#include "core/reader/reader_document.h"
#include "core/submission/store_hosts.h"

namespace submission_extras {

namespace {

// Comments, code-like elements, whole div-form proofs and tags are single tokens, so a "[dlbox"
// inside any of them is not taken for a download card.
const Regex& tokens() {
  // Order matters: the proof alternative must come before the general tag one, or only the opening
  // tag would match and the proof's content would survive removal. An unclosed comment or code
  // element runs to the end of the text.
  static const Regex scanner(
      QStringLiteral(
          "<!--[\\s\\S]*?(?:-->|$)"
          "|<(pre|code|script|style)\\b[^>]*>[\\s\\S]*?(?:</\\1\\s*>|$)"
          "|<div\\b(?:[^<>\"']|\"[^\"]*\"|'[^']*')*?\\bdata-lyrano-purchase-proof\\s*=\\s*(?:\"1\"|'1')"
          "(?:[^<>\"']|\"[^\"]*\"|'[^']*')*>[\\s\\S]*?</div\\s*>"
          "|<(?:[^<>\"']|\"[^\"]*\"|'[^']*')*>"
          "|\\[dlbox\\b[^\\]]*\\]"),
      QStringLiteral("i"));
  return scanner;
}

// The "<div" test keeps a code sample that merely quotes the proof attribute, since that token
// starts with "<pre" or "<code".
bool proofToken(const QString& token) {
  static const Regex marked(QStringLiteral("data-lyrano-purchase-proof\\s*=\\s*(?:\"1\"|'1')"),
                            QStringLiteral("i"));
  return token.startsWith(QLatin1String("<div"), Qt::CaseInsensitive) && marked.test(token);
}

void requireProofAddress(const QString& address) {
  const auto url = store_hosts::parse(address);
  if (!url || !store_hosts::httpsWithHost(*url))
    throw ApiFailure(400, QStringLiteral("请先上传有效的自购证明图片"));
}

}  // namespace

// For "<p>a</p><p>[dlbox x]" the card starts at 11 and the paragraph at 8, so the result is 8.
// With text between "<p>" and the card the result is the card's own start.
qsizetype downloadIndex(const QString& html) {
  for (const RegexMatch& token : tokens().matchAll(html)) {
    if (!token.text().startsWith(QLatin1String("[dlbox"), Qt::CaseInsensitive)) continue;
    static const Regex openParagraph(QStringLiteral("<p\\b[^>]*>\\s*$"), QStringLiteral("i"));
    const auto paragraph = openParagraph.match(QStringView(html).left(token.start()));
    return paragraph ? paragraph->start() : token.start();
  }
  return html.size();
}

QString purchaseProofBlock(const QString& address) {
  return QStringLiteral("<div data-lyrano-purchase-proof=\"1\"><p>自购证明</p><p><img src=\"") +
         reader::fullEscape(address) + QStringLiteral("\" alt=\"自购证明\"></p></div>");
}

QString placePurchaseProof(const QString& html, const QString& address) {
  requireProofAddress(address);
  QString rest;
  rest.reserve(html.size());
  qsizetype from = 0;
  for (const RegexMatch& token : tokens().matchAll(html)) {
    if (!proofToken(token.text())) continue;
    rest += QStringView(html).mid(from, token.start() - from);
    from = token.end();
  }
  rest += QStringView(html).mid(from);
  // The index must come from the remaining text, since removed proofs make offsets into the input
  // invalid.
  const qsizetype index = downloadIndex(rest);
  return rest.left(index) + QLatin1Char('\n') + purchaseProofBlock(address) + QLatin1Char('\n') +
         rest.mid(index);
}

// Without an address the generated part goes after everything. With one it goes before the first
// card, so the order becomes text, generated part, proof, card, unless the generated part brings
// its own card, which then attracts the proof. An empty current body is treated as a replacement.
QString mergeSubmissionBody(const QString& current, const QString& generated, bool append,
                            const std::optional<QString>& address) {
  if (append && !current.isEmpty()) {
    if (!address) return current + QLatin1Char('\n') + generated;
    requireProofAddress(*address);
    const qsizetype index = downloadIndex(current);
    const QString merged =
        current.left(index) + QLatin1Char('\n') + generated + QLatin1Char('\n') + current.mid(index);
    return placePurchaseProof(merged, *address);
  }
  return address ? placePurchaseProof(generated, *address) : generated;
}

QString withDlsiteIds(const QString& title, const QStringList& addresses) {
  static const Regex productPath(QStringLiteral("/product_id/(RJ[0-9]{6,12})(?:\\.html)?(?:/|$)"),
                                 QStringLiteral("i"));
  QStringList ids;
  for (const QString& address : addresses) {
    const auto url = store_hosts::parse(address);
    if (!url || url->scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0 ||
        store_hosts::hasUserInfo(*url))
      continue;
    const QString host = url->host().toLower();
    const QString domain = store_hosts::dlsiteDomain();
    // The leading dot limits suffix matches to true subdomains.
    if (host != domain && !host.endsWith(QLatin1Char('.') + domain)) continue;
    const auto id = productPath.match(url->path(QUrl::FullyEncoded));
    if (!id) continue;
    const QString upper = id->captured(1).toUpper();
    if (!ids.contains(upper)) ids.append(upper);
  }
  QString out = spaces::trimmed(title);
  if (out.isEmpty()) return out;
  for (const QString& id : ids) {
    // Spaces inside the brackets and letter case are ignored, so "[ rj123456 ]" already carries
    // RJ123456 and nothing is appended.
    const Regex carried(QStringLiteral("\\[\\s*") + id + QStringLiteral("\\s*\\]"), QStringLiteral("i"));
    if (!carried.test(out)) out += QStringLiteral(" [") + id + QLatin1Char(']');
  }
  return out;
}

}  // namespace submission_extras

namespace submission_workbench {

QStringList dlsiteIds(const QStringList& texts) {
  // There is no boundary on either side: a run of 13 digits yields an id of its first 12, and five
  // digits yield nothing.
  static const Regex id(QStringLiteral("RJ[0-9]{6,12}"), QStringLiteral("i"));
  QStringList ids;
  for (const QString& text : texts)
    for (const RegexMatch& match : id.matchAll(text)) {
      const QString upper = match.text().toUpper();
      if (!ids.contains(upper)) ids.append(upper);
    }
  return ids;
}

}  // namespace submission_workbench
