#pragma once
// The demo site's post catalogue: a category tree of five roots with children and grandchildren,
// fourteen authors and the posts of the demo's writing with generated covers (JPEG, PNG, AVIF,
// animated GIF and AVIF), some pinned, and each user's favourites. Other demo areas (article
// bodies, comments) key their content by the post ids found here. Every picture address is
// absolute: the picture origin is set before anything of the catalogue is read.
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
// The body of a post (site HTML from the demo's writing), or nothing; whether it carries a
// lottery under its own id, and whether its comments are closed.
std::optional<QString> postBody(qint64 id);
bool hasLottery(qint64 id);
bool commentsClosed(qint64 id);
// The authors as "user/info" gives them: id, nickname, avatar, description, banner, level,
// post_count, follower_count.
const QList<Json>& authors();
std::optional<Json> authorRecord(qint64 id);

// The signed-in user's favourites (newest first); the article page changes them.
QList<qint64> favorites();
void setFavorite(qint64 postId, bool on);
bool isFavorite(qint64 postId);
// Whose favourites the three above are (the demo's signed-in account).
void setFavoritesOwner(qint64 userId);

// Where the catalogue's pictures are served on the site: covers, avatars, banners. Set before
// the first read of the catalogue (which throws std::logic_error otherwise).
void setPictureOrigin(const QString& origin);  // "https://localhost:PORT"
QString coverPath(qint64 postId);              // "/uploads/covers/<id>.<ext>"
QString pictureUrl(const QString& path);       // the origin and the path

// The ids of the category and its descendants.
QList<qint64> branchIds(qint64 categoryId);

}  // namespace demo
