#pragma once
// What each post-list route asks the site for, and the keys its pane is cached and reloaded by.
#include <QDateTime>
#include <QString>

#include "base/json.h"
#include "core/browse/category_preferences.h"

namespace post_list {

// The parts of a route that choose a list (the route type itself lives with the views).
struct ListRoute {
  QString kind;  // home, posts, search, rank, favorites, authorPosts
  QString search;
  QString status;
  qint64 id = 0;
  int page = 1;
  QString key;  // the route's identity
};

struct ListRequest {
  QString path;
  Json params = Json::object();
  // The home list narrowed to the user's categories (the filter is switched on).
  bool homeFilter = false;
};

bool authorSearch(const ListRoute& route);
// "daily" when the status is empty.
QString rankOption(const ListRoute& route);

// The path and parameters of the route; `uid` is the signed-in user (favourites), `now` dates the
// ranking. `filtered` says whether the user's home filter is on.
ListRequest request(const ListRoute& route, qint64 uid, const QDateTime& now, bool filtered);
// One "category_in[i]" member per selected id, in order.
void addCategories(ListRequest& request, const category_preferences::Selection& selection);
// A copy of the answer whose posts are only those of the selection.
Json keepSelected(const Json& answer, const category_preferences::Selection& selection);

// "list:" + route key + ":" (+ the home filter key on home); empty for favourites, never cached.
QString cacheKey(const ListRoute& route, const QString& homeFilterKey);
// Home reloads when the filter changes and when the category tree arrives; other lists never.
QString reloadKey(const ListRoute& route, const QString& homeFilterKey, int rootCategories);

}  // namespace post_list
