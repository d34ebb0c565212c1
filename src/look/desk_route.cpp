/*
 * Builds the routes that address screens and maps a route's kind to the navigation entry to
 * highlight and the page to show. A route is a plain value: moving to another page of a list makes
 * a changed copy. Its key feeds the page identity chosen by pageFor, so for most kinds a new id,
 * search, status or page number means a fresh page. The kind strings are matched literally in
 * several tables here, so a new kind has to be considered in each.
 */
#include "desk_route.h"

#include <QSet>

DeskRoute::DeskRoute(QString kind, QString title, QString search, QString status, qint64 id, int page)
    : routeKind(std::move(kind)),
      routeTitle(std::move(title)),
      routeSearch(std::move(search)),
      routeStatus(std::move(status)),
      routeId(id),
      routePage(page) {}

// The start route gives "home:0:::1": empty search and status still keep their separators.
QString DeskRoute::key() const {
  return routeKind + u':' + QString::number(routeId) + u':' + routeSearch + u':' + routeStatus + u':' +
         QString::number(routePage);
}

// Because the page number is part of the key, at(2) on the start route gives "home:0:::2", and
// pageFor then returns a new identity.
DeskRoute DeskRoute::at(int page) const {
  DeskRoute moved = *this;
  moved.routePage = page;
  return moved;
}

DeskRoute DeskRoute::start() { return DeskRoute(); }

namespace routes {

QString group(const QString& kind) {
  static const QSet<QString> home = {"article", "posts", "author", "authorPosts", "search"};
  static const QSet<QString> mine = {"followPeople", "inbox",          "dm",         "dmPeople",
                                     "dmBlocks",     "settings",       "profile",    "security",
                                     "appearance",   "updates",        "favorites",  "notifications",
                                     "noticeCenter", "noticeSettings", "myComments", "history",
                                     "manage",       "editor",         "drafts",     "dynamicTemplates",
                                     "logs"};
  if (home.contains(kind)) return QStringLiteral("home");
  if (mine.contains(kind)) return QStringLiteral("mine");
  // A kind in neither set is its own group, so "rank" highlights the "rank" entry.
  return kind;
}

const QList<Entry>& entries() {
  static const QList<Entry> list = {
      {"home", "发现", "首页", "grid_view", "explore"},
      {"quickFeed", "快撸", "快撸", "bolt", "bolt"},
      {"categories", "分类", "分类", "category", "category"},
      {"rank", "排行", "排行", "local_fire_department", "local_fire_department"},
      {"chat", "聊天室", "聊天室", "forum", "forum"},
      {"followingFeed", "动态", "动态", "dynamic_feed", "dynamic_feed"},
      {"mine", "我的", "我的", "person", "person"},
  };
  return list;
}

bool isBarKind(const QString& kind) {
  for (const Entry& entry : entries())
    if (entry.kind == kind) return true;
  return false;
}

// The identity of most pages is the route's key; the exceptions use a constant or the user id.
PageChoice pageFor(const DeskRoute& route, qint64 uid) {
  static const QSet<QString> postLists = {"home", "posts", "search", "rank", "favorites", "authorPosts"};
  static const QSet<QString> privateKinds = {"dm", "inbox", "dmPeople", "dmBlocks"};
  static const QSet<QString> authoring = {"manage", "editor", "drafts"};
  const QString kind = route.kind();
  const QString key = route.key();
  if (postLists.contains(kind)) return {"PostListPage", key};
  if (kind == "followingFeed") return {"FollowingFeedPage", key};
  if (kind == "quickFeed") return {"QuickFeedPage", key};
  if (kind == "dynamicTemplates") return {"DynamicTemplatesPage", key};
  if (kind == "followPeople") return {"FollowPeoplePage", key};
  if (kind == "categories") return {"CategoryPage", key};
  // Pages without a key of their own: the same page stays while the kind maps to it.
  if (kind == "networkSettings") return {"NetworkSettingsPage", "page:NetworkSettingsPage"};
  if (kind == "noticeSettings") return {"NotificationSettingsPage", "page:NotificationSettingsPage"};
  if (kind == "noticeCenter") return {"NoticeCenterPage", "page:NoticeCenterPage"};
  if (kind == "article") return {"ArticlePage", key};
  if (kind == "author") return {"AuthorPage", key};
  // Every chat route shows the one chat page; the channel is switched by open.
  if (kind == "chat") return {"ChatPage", "chat:" + QString::number(uid)};
  if (privateKinds.contains(kind)) return {"PrivatePage", key};
  if (authoring.contains(kind)) return {"AuthoringPage", key};
  // Everything not matched above lands here, including "mine", "profile" and unknown kinds.
  return {"AccountPage", key};
}

}  // namespace routes
