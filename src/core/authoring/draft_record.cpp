/*
 * Moves a draft between its stored JSON and DraftRecord, and reshapes a site post into that same
 * stored form. A post passes through fromSitePost and then read, so one reader serves both
 * sources. Reading is lenient about most values and puts defaults in their place, while toJson
 * writes the normalized result. The baseline is computed from the post exactly as it arrived and
 * is afterwards only carried along as text.
 */
#include "core/authoring/draft_record.h"

#include <QStringList>
#include <cmath>

#include "base/failure.h"
#include "base/iso_time.h"
#include "core/authoring/post_fingerprint.h"
#include "core/reader/reader_document.h"
#include "core/reader/site_time.h"

namespace {

// read and toJson both loop over this list, so a key added here survives a load and save. Other
// keys that DraftRecord has no field for are dropped at the next save.
const char* const carriedKeys[] = {"dynamic_task_id", "dynamic_template_id", "dynamic_template_version"};

QString textOr(const Json& record, const char* key, const QString& fallback = {}) {
  const Json& value = api::member(record, key);
  return value.is_null() ? fallback : api::text(value, fallback);
}

double fontSizeOf(const Json& value) {
  double size = 0;
  if (value.is_number())
    size = value.get<double>();
  else if (value.is_string())
    size = QString::fromStdString(value.get<std::string>()).trimmed().toDouble();
  if (!std::isfinite(size) || size == 0) size = 14;
  return std::clamp(size, DraftRecord::minFontSize, DraftRecord::maxFontSize);
}

}  // namespace

DraftRecord DraftRecord::read(const Json& stored) {
  const Json record = api::object(stored);
  DraftRecord draft;
  draft.title = textOr(record, "title");
  draft.content = textOr(record, "content");
  const Json& format = api::member(record, "content_format");
  const Json& html = api::member(record, "html");
  // Both tests are needed. toJson writes "html" as false for every draft in visual mode although
  // its content is HTML, and only "content_format" tells that apart from an old plain-text body.
  // Without the format test such a draft would be escaped again on each load.
  const bool plainText =
      !(format.is_string() && format.get<std::string>() == "html") && html.is_boolean() && !html.get<bool>();
  if (plainText) draft.content = draft_record::plainTextAsHtml(draft.content);
  draft.thumb = textOr(record, "thumb");
  draft.tagText = textOr(record, "tag_text");
  draft.schedule = textOr(record, "schedule");
  draft.version = textOr(record, "version");
  draft.baseline = textOr(record, "baseline");
  // oldStatus is kept as it came while status is narrowed to what may be sent. A record with
  // "rejected" in both keys reads as oldStatus "rejected" and status "pending";
  // authoring::endpoint relies on the former.
  draft.oldStatus = textOr(record, "oldStatus", QStringLiteral("draft"));
  draft.status = draft_record::targetStatus(textOr(record, "status", QStringLiteral("draft")));
  const Json& ids = api::member(record, "category_ids");
  if (!ids.is_null()) {
    if (!ids.is_array()) throw FormatError(QStringLiteral("草稿的分类数据无法读取"));
    for (const Json& id : ids) {
      // An entry that is neither number nor string counts as 0 and is not skipped, so [5, null,
      // true, 5] reads as 5, 0.
      const qint64 value = id.is_number() || id.is_string() ? api::number(id) : 0;
      if (!draft.categoryIds.contains(value)) draft.categoryIds.append(value);
    }
  }
  const Json& mode = api::member(record, "editor_mode");
  // The mode comes from "editor_mode" alone. "html" cannot decide it, since fromSitePost sets that
  // key to true just to mark the content as HTML.
  draft.htmlMode = mode.is_string() && mode.get<std::string>() == "source";
  draft.guideKind = textOr(record, "guide_kind", QStringLiteral("other"));
  const Json& aiImages = api::member(record, "guide_ai_images");
  draft.guideAiImages = aiImages.is_boolean() && aiImages.get<bool>();
  draft.sourceMaterials = api::rows(api::member(record, "source_materials"));
  for (const char* key : carriedKeys) {
    const Json& value = api::member(record, key);
    if (!value.is_null()) draft.carried[key] = value;
  }
  draft.fontSize = fontSizeOf(api::member(record, "editor_font_size"));
  return draft;
}

Json DraftRecord::toJson(qint64 postId, qint64 owner, const QDateTime& savedAt) const {
  Json record = Json::object();
  for (const char* key : carriedKeys)
    if (carried.contains(key) && !carried[key].is_null()) record[key] = carried[key];
  record["id"] = postId;
  record["owner"] = owner;
  record["title"] = title.toStdString();
  record["content"] = content.toStdString();
  record["thumb"] = thumb.toStdString();
  record["tag_text"] = tagText.toStdString();
  record["schedule"] = schedule.toStdString();
  record["status"] = status.toStdString();
  record["oldStatus"] = oldStatus.toStdString();
  record["html"] = htmlMode;
  record["content_format"] = "html";
  record["editor_mode"] = htmlMode ? "source" : "visual";
  record["guide_kind"] = guideKind.toStdString();
  record["guide_ai_images"] = guideAiImages;
  record["source_materials"] = sourceMaterials;
  // The fraction is cut off, so 15.5 is stored as 15.
  record["editor_font_size"] = qint64(std::trunc(fontSize));
  Json ids = Json::array();
  for (qint64 id : categoryIds) ids.push_back(id);
  record["category_ids"] = std::move(ids);
  record["version"] = version.toStdString();
  record["baseline"] = baseline.toStdString();
  record["saved_at"] = iso_time::localText(savedAt).toStdString();
  return record;
}

namespace draft_record {

QString draftKey(qint64 postId, const QString& search) {
  if (!search.isEmpty()) return search;
  if (postId != 0) return QStringLiteral("post.") + QString::number(postId);
  return QStringLiteral("new");
}

QString targetStatus(const QString& status) {
  static const QStringList kept = {"draft", "pending", "future", "publish"};
  return kept.contains(status) ? status : QStringLiteral("pending");
}

Json fromSitePost(const Json& post) {
  // Starting from the whole post lets title, content, thumb and status pass through under their
  // own names; the lines below add or replace only what a draft stores differently.
  Json record = api::object(post);
  record["baseline"] = authoring::postFingerprint(post).toStdString();
  record["version"] = api::member(post, "updated_at");
  record["html"] = true;
  Json ids = Json::array();
  for (const Json& category : api::rows(api::member(post, "categories")))
    ids.push_back(api::number(api::member(category, "id")));
  record["category_ids"] = std::move(ids);
  QStringList names;
  for (const Json& tag : api::rows(api::member(post, "tags"))) names << api::text(api::member(tag, "name"));
  record["tag_text"] = names.join(QStringLiteral(", ")).toStdString();
  record["oldStatus"] = api::member(post, "status");
  record["schedule"] = reader::siteTimestamp(api::text(api::member(post, "created_at"))).toStdString();
  return record;
}

QString plainTextAsHtml(const QString& text) {
  QString lines = reader::fullEscape(text);
  // Escaping has to come before the <br> tags are inserted, or they would be escaped too. The pair
  // \r\n is replaced before a lone \r so that one Windows line break gives one <br>: "a\r\nb"
  // becomes "<p>a<br>b</p>".
  lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
  lines.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
  return QStringLiteral("<p>") + lines + QStringLiteral("</p>");
}

}  // namespace draft_record
