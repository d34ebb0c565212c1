#pragma once
// Small text operations the submission flows share: the self-purchase proof beside the download
// card, merging generated HTML into a body, and the DLsite product ids of titles and texts.
// Everything works on the text as written: what is not touched stays byte for byte.
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace submission_extras {

// The body with exactly one div-form proof block (earlier ones removed), placed before the first
// download card, or at the end. ApiFailure 400 "请先上传有效的自购证明图片" for an address that is
// not an https address with a host and without user information.
QString placePurchaseProof(const QString& html, const QString& address);

// The generated HTML appended to (or replacing) the current body, with the proof placed when an
// address is given.
QString mergeSubmissionBody(const QString& current, const QString& generated, bool append,
                            const std::optional<QString>& address);

// The title with " [RJ…]" appended for every DLsite product id of the store addresses that the
// title does not carry yet. An empty title stays empty.
QString withDlsiteIds(const QString& title, const QStringList& addresses);

// Where a proof goes: before the paragraph that opens with the first download card, before the
// card itself, or at the end of the body.
qsizetype downloadIndex(const QString& html);

// The div-form block for an address, escaped.
QString purchaseProofBlock(const QString& address);

}  // namespace submission_extras

namespace submission_workbench {

// Every "RJ" + 6 to 12 digits in the texts (any case), upper-cased, in order of first occurrence.
QStringList dlsiteIds(const QStringList& texts);

}  // namespace submission_workbench
