/*
 * Reads members out of site records through member(), whose null for anything missing lets the
 * readers chain lookups without testing types first. Conversion and text fallbacks are left to the
 * api helpers.
 */
#include "core/browse/site_records.h"

#include "core/net/api.h"

namespace site_records {

const Json& member(const Json& record, const char* key) {
  // One lasting null for the reference to point to. A found member's reference is valid only while
  // `record` lives unchanged, so callers must not pass a temporary and keep the result.
  static const Json none;
  if (!record.is_object()) return none;
  const auto found = record.find(key);
  return found == record.end() ? none : *found;
}

qint64 positiveNumber(const Json& value, qint64 fallback) {
  const qint64 n = api::number(value);
  return n > 0 ? n : fallback;
}

qint64 postId(const Json& post) { return api::number(member(post, "id")); }

QString postTitle(const Json& post) { return api::text(member(post, "title"), QStringLiteral("未命名作品")); }

QString cover(const Json& post) { return api::text(member(post, "thumb")); }

QString categoryLabel(const Json& post) {
  const Json categories = api::rows(member(post, "categories"));
  // This fallback is for a post without categories; a first category without a name does not get
  // it.
  if (categories.empty()) return QStringLiteral("岚帆精选");
  return api::text(member(categories.front(), "name"));
}

Json author(const Json& post) { return api::object(member(post, "user")); }

QString nickname(const Json& user) { return api::text(member(user, "nickname"), QStringLiteral("墨舍用户")); }

qint64 viewCount(const Json& post) { return api::number(member(post, "view_count")); }

QList<qint64> categoryIds(const Json& post) {
  QList<qint64> ids;
  for (const Json& category : api::rows(member(post, "categories")))
    ids << api::number(member(category, "id"));
  return ids;
}

qint64 userId(const Json& user) { return api::number(member(user, "id")); }

qint64 postCount(const Json& user) { return api::number(member(user, "post_count")); }

Json listRows(const Json& answer) { return api::rows(member(answer, "data")); }

}  // namespace site_records
