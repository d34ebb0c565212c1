/*
 * Builds the tables that let a record list model answer QML roles straight from JSON rows. Each
 * entry pairs a role name with a capture-free function that derives the value from the record it
 * is given, so the tables hold no state and can outlive the call that made them.
 */
#include "ui/post_records.h"

#include "core/browse/pinned_content.h"
#include "core/browse/site_records.h"
#include "core/state/app_state_values.h"

namespace post_records {

QList<RecordListModel::Role> postRoles() {
  using namespace site_records;
  // The author is offered both as a whole record and as a bare nickname, each read from the record
  // embedded in the post.
  return {
      {"postId", [](const Json& p) { return QVariant(postId(p)); }},
      {"title", [](const Json& p) { return QVariant(postTitle(p)); }},
      {"cover", [](const Json& p) { return QVariant(cover(p)); }},
      {"pinned", [](const Json& p) { return QVariant(pinned_content::isPinned(p)); }},
      {"category", [](const Json& p) { return QVariant(categoryLabel(p)); }},
      {"author", [](const Json& p) { return state_values::toVariant(author(p)); }},
      {"authorName", [](const Json& p) { return QVariant(nickname(author(p))); }},
      {"viewCount", [](const Json& p) { return QVariant(viewCount(p)); }},
  };
}

QList<RecordListModel::Role> authorRoles() {
  using namespace site_records;
  return {
      {"userId", [](const Json& u) { return QVariant(userId(u)); }},
      {"nickname", [](const Json& u) { return QVariant(nickname(u)); }},
      {"user", [](const Json& u) { return state_values::toVariant(u); }},
      {"line",
       [](const Json& u) {
         // Each `arg` fills the lowest marker left, so the id has to come before the post count.
         return QVariant(QStringLiteral("UID %1 · %2 篇投稿").arg(userId(u)).arg(postCount(u)));
       }},
  };
}

}  // namespace post_records
