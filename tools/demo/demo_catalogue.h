#pragma once
// The demo site's post catalogue: a category tree of five roots with children and grandchildren,
// fourteen authors and 132 posts with generated covers (JPEG, PNG, AVIF, animated GIF and AVIF),
// some pinned, and the signed-in demo user's favourites. Other demo areas (article bodies,
// comments) key their content by the post ids found here.
#include <QList>
#include <QString>
#include <optional>

#include <nlohmann/json.hpp>

namespace demo {

using Json = nlohmann::ordered_json;

// The root nodes of "category/list", each with its "children".
const Json& categoryTree();
// Every post, newest first, as the site lists them: id, title, thumb, user, user_id, categories
// (short form), view_count, created_at, updated_at, is_sticky, status.
const QList<Json>& posts();
// One post record by id (the list form above), or nothing.
std::optional<Json> postRecord(qint64 id);
// The authors as "user/info" gives them: id, nickname, avatar, description, banner, level,
// post_count, follower_count.
const QList<Json>& authors();
std::optional<Json> authorRecord(qint64 id);

// The signed-in user's favourites (newest first); the article page changes them.
QList<qint64> favorites();
void setFavorite(qint64 postId, bool on);
bool isFavorite(qint64 postId);

// Where the catalogue's pictures are served on the site: covers, avatars, banners.
void setPictureOrigin(const QString& origin);  // "https://localhost:PORT"
QString coverPath(qint64 postId);              // "/uploads/covers/<id>.<ext>"

// The ids of the category and its descendants.
QList<qint64> branchIds(qint64 categoryId);

}  // namespace demo
