/*
 * Checks the editor's input and turns a DraftRecord into the request sent to the site. The body
 * and the endpoint are chosen separately from the same post id and old status, so callers must
 * give both functions matching values. The cover and schedule checks are not repeated while the
 * body is built; they have to run beforehand.
 */
#include "core/authoring/post_payload.h"

#include "base/iso_time.h"
#include "base/regex.h"
#include "core/net/api.h"

namespace authoring {

const QList<QPair<QString, QString>>& postStatusLabels() {
  static const QList<QPair<QString, QString>> labels = {{"publish", "已发布"},  {"future", "定时发布"},
                                                        {"draft", "草稿"},      {"pending", "待审核"},
                                                        {"rejected", "已退回"}, {"trash", "回收站"}};
  return labels;
}

QString statusLabel(const QString& status) {
  for (const auto& [key, label] : postStatusLabels())
    if (key == status) return label;
  return status;
}

bool knownStatus(const QString& status) {
  for (const auto& entry : postStatusLabels())
    if (entry.first == status) return true;
  return false;
}

QStringList tags(const QString& tagText) {
  static const Regex separator(QStringLiteral("[,，]"), QStringLiteral("g"));
  QStringList out;
  qsizetype from = 0;
  // The pieces are views into tagText and own no characters; only a tag that is looked at below is
  // copied into a QString.
  QList<QStringView> pieces;
  const QStringView text(tagText);
  for (const RegexMatch& match : separator.matchAll(text)) {
    pieces << text.mid(from, match.start() - from);
    from = match.end();
  }
  pieces << text.mid(from);
  for (QStringView piece : pieces) {
    const QString tag = piece.trimmed().toString();
    // Comparison is case-sensitive, and skipped pieces do not count towards the limit of 20: "a,
    // b，a,," gives a, b.
    if (tag.isEmpty() || out.contains(tag)) continue;
    out << tag;
    if (out.size() == 20) break;
  }
  return out;
}

bool coverAccepted(const QString& thumb) {
  return thumb.isEmpty() || (thumb.startsWith(QLatin1String("https:")) && api::safeExternal(thumb));
}

bool scheduleAccepted(const QString& schedule, const QDateTime& now) {
  // A date and at least the hour: a date alone is not a time to publish at.
  static const Regex shape(QStringLiteral("^\\d{4}-?\\d{2}-?\\d{2}[T ]\\d{2}"));
  const QString text = schedule.trimmed();
  if (!shape.test(text)) return false;
  // The pattern has no end anchor and checks only the beginning, so parse must still accept the
  // rest. Appending +08:00 fixes the zone whatever the computer's own is: 10:00 means 02:00 UTC. A
  // time equal to now is refused.
  const auto time = iso_time::parse(QString(text + QStringLiteral("+08:00")));
  return time && *time > now;
}

Json postPayload(const DraftRecord& draft, const QString& body, qint64 postId) {
  Json payload = Json::object();
  payload["title"] = draft.title.trimmed().toStdString();
  payload["content"] = body.toStdString();
  payload["thumb"] = draft.thumb.trimmed().toStdString();
  Json tagList = Json::array();
  for (const QString& tag : tags(draft.tagText)) tagList.push_back(tag.toStdString());
  payload["tags"] = std::move(tagList);
  Json categories = Json::array();
  for (qint64 id : draft.categoryIds) categories.push_back(id);
  payload["categories"] = std::move(categories);
  if (postId > 0) payload["id"] = postId;
  // A post that was rejected goes to "post/review" and is sent without a status. "created_at" is
  // sent only with "future", so a schedule left in the draft has no effect under another status.
  if (draft.oldStatus != QLatin1String("rejected")) payload["status"] = draft.status.toStdString();
  if (draft.status == QLatin1String("future")) payload["created_at"] = draft.schedule.trimmed().toStdString();
  return payload;
}

QString endpoint(qint64 postId, const QString& oldStatus) {
  if (postId == 0) return QStringLiteral("post/create");
  return oldStatus == QLatin1String("rejected") ? QStringLiteral("post/review")
                                                : QStringLiteral("post/update");
}

}  // namespace authoring
