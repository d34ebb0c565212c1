#pragma once
// A local draft of the post editor, as it is kept in the settings under "drafts", the account and
// the draft key, and the record that stands for a site post opened without a local draft. The
// dynamic-template hand-off writes the same keys; everything reads them back through `read`.
#include <QDateTime>
#include <QList>
#include <QString>

#include "base/json.h"

struct DraftRecord {
  QString title;
  QString content;  // body HTML source
  QString thumb;
  QString tagText;
  QString schedule;  // Shanghai time "YYYY-MM-DD HH:mm:ss"
  QList<qint64> categoryIds;
  QString status = QStringLiteral("draft");
  QString oldStatus = QStringLiteral("draft");
  QString version;
  QString baseline;
  bool htmlMode = false;
  QString guideKind = QStringLiteral("other");
  bool guideAiImages = false;
  Json sourceMaterials = Json::array();
  // The dynamic-template keys the record came with, written back first.
  Json carried = Json::object();
  double fontSize = 14;

  static constexpr double minFontSize = 10;
  static constexpr double maxFontSize = 28;

  // Reads a stored record (anything that is not an object reads as an empty record). A
  // "category_ids" that is present but not a list throws FormatError; an older plain-text body
  // comes back as HTML.
  static DraftRecord read(const Json& record);
  // The stored form: the carried keys, then every key in its fixed order, "saved_at" last (local
  // time, no zone).
  Json toJson(qint64 postId, qint64 owner, const QDateTime& savedAt) const;

  bool operator==(const DraftRecord&) const = default;
};

namespace draft_record {

// The key a route's editor saves under: the route's draft key text, else "post." and the post id,
// else "new".
QString draftKey(qint64 postId, const QString& search);

// "draft", "pending", "future" and "publish" stay; anything else becomes "pending".
QString targetStatus(const QString& status);

// The record a site post ("post/info" data) opens as, with its fingerprint as the baseline.
Json fromSitePost(const Json& post);

// An older draft's plain-text body as HTML: escaped, line breaks as <br>, in one paragraph.
QString plainTextAsHtml(const QString& text);

}  // namespace draft_record
