#pragma once
// The site's post, category, user and list records stay JSON maps; these read the members the
// browsing views show, leniently, with the fallbacks the cards and lists use.
#include <QString>

#include "base/json.h"

namespace site_records {

// The member `key` of an object, or null (also when `record` is not an object).
const Json& member(const Json& record, const char* key);

// The number when it is above 0, else `fallback`.
qint64 positiveNumber(const Json& value, qint64 fallback = 0);

qint64 postId(const Json& post);
// "未命名作品" when the title is null or missing; an empty title stays empty.
QString postTitle(const Json& post);
QString cover(const Json& post);
// The name of the post's first category, "岚帆精选" when it has none.
QString categoryLabel(const Json& post);
Json author(const Json& post);  // the embedded `user`, always a map
// "墨舍用户" when the nickname is null or missing.
QString nickname(const Json& user);
qint64 viewCount(const Json& post);
// The ids of the post's categories, in order.
QList<qint64> categoryIds(const Json& post);

qint64 userId(const Json& user);
qint64 postCount(const Json& user);

// The records of a list answer's `data`.
Json listRows(const Json& answer);

}  // namespace site_records
