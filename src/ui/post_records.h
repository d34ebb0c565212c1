#pragma once
// The roles of post and author rows, read from the site records for the cards.
#include "ui/record_list_model.h"

namespace post_records {
// postId, title, cover, pinned, category, author (the embedded user map), authorName, viewCount.
QList<RecordListModel::Role> postRoles();
// userId, nickname, user (the record as a map, for the avatar), line ("UID 7 · 3 篇投稿").
QList<RecordListModel::Role> authorRoles();
}  // namespace post_records
