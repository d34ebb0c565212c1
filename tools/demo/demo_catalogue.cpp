/*
 * Turns the written articles and a few fixed tables into the category tree, post records and
 * author records that the demo site serves. They are built together on first use and then kept,
 * with absolute picture addresses inside, so setPictureOrigin() must come before anything that
 * reads them. Ids follow from position: post 1001 is the first article and author 2001 the first
 * nickname, and the lookups by post id rely on that numbering. Favourites are kept apart and can
 * change; one owner id selects whose list the favourite functions use.
 */
#include "demo_catalogue.h"

#include <QDateTime>
#include <QHash>
#include <QTimeZone>
#include <algorithm>
#include <array>
#include <stdexcept>

#include "demo_writing.h"

namespace demo {

namespace {

// Copied into the records when they are built: a later change reaches pictureUrl() and postBody()
// but not the covers, avatars and banners already made.
QString pictureOrigin;

// A parent of 0 marks a root, so no category may have the id 0.
struct Node {
  qint64 id;
  const char* name;
  qint64 parent;
};

// Roots, their children and some grandchildren; posts are filed under the leaves and some children.
const std::array<Node, 27> nodes{{
    {1, "游戏", 0},        {11, "角色扮演", 1}, {111, "日式RPG", 11}, {112, "开放世界", 11},
    {12, "独立游戏", 1},   {13, "策略", 1},     {2, "动画", 0},       {21, "新番", 2},
    {211, "季度新番", 21}, {212, "剧场版", 21}, {22, "经典回顾", 2},  {3, "音乐", 0},
    {31, "原创", 3},       {311, "电子", 31},   {312, "民谣", 31},    {32, "翻唱", 3},
    {4, "绘画", 0},        {41, "插画", 4},     {42, "漫画", 4},      {421, "四格", 42},
    {5, "文学", 0},        {51, "小说", 5},     {511, "短篇", 51},    {512, "长篇", 51},
    {52, "诗歌", 5},       {53, "随笔", 5},     {43, "同人设定", 4},
}};

Json shortCategory(const Node& node) { return Json{{"id", node.id}, {"name", node.name}}; }

// Parent and children may stand in any order in the table, since children are gathered apart and
// attached after the loop. A leaf gets no "children" key. A loop among the parents would make the
// recursion endless.
Json subtree(qint64 id) {
  Json node;
  Json children = Json::array();
  for (const Node& each : nodes) {
    if (each.id == id) node = Json{{"id", each.id}, {"name", each.name}, {"parent_id", each.parent}};
    if (each.parent == id) children.push_back(subtree(each.id));
  }
  if (!children.empty()) node["children"] = children;
  return node;
}

// Matched by index with `descriptions`; an author added to one needs an entry in the other.
const std::array<const char*, 14> nicknames{{"青岚", "云雀", "枕书", "白夜行舟", "moss", "栗子", "听雨",
                                             "北海道熊", "Lumen", "阿柚", "砚台", "小满", "南风知我意",
                                             "Orbit"}};
const std::array<const char*, 14> descriptions{{
    "写一点游戏里的风景。",
    "三年独立游戏开发者，偶尔写写体验。",
    "爱读书，也爱睡觉。长篇《雾中的钟楼》连载中。",
    "夜里画画的人。",
    "Synth and field recordings.",
    "四格漫画连载中，顺便追番。",
    "雨天听歌，晴天写字。",
    "RPG 老玩家，攻略组。",
    "Light, colour, motion.",
    "汉化组打杂，资源整理。",
    "喜欢收集旧书和老动画。",
    "记录每一个小确幸。",
    "",
    "Strategy games and maps.",
}};

// Newer posts come closer together: the first ones are hours apart, the last ones days.
QDateTime siteTime(int index) {
  // Fixed at the first call, so the posts share one starting point even if the hour turns while
  // they are built.
  static const QDateTime anchor = [] {
    const QDateTime now = QDateTime::currentDateTime().toOffsetFromUtc(8 * 3600);
    return QDateTime(now.date(), QTime(now.time().hour(), 0), QTimeZone(8 * 3600));
  }();
  // Post 0 gets the anchor itself, post 1 is 1 * 4 * 1500 + 420 = 6420 seconds older (1 h 47 min)
  // and post 10 is 195000 seconds older (54 h 10 min). The step between neighbours outweighs the
  // small `index % 5` term, so the posts run strictly from newest to oldest.
  return anchor.addSecs(-qint64(index) * (index + 3) * 1500 - qint64(index % 5) * 420);
}

QString stamp(const QDateTime& time) { return time.toString(Qt::ISODate); }

const Node* nodeOf(qint64 id) {
  for (const Node& node : nodes)
    if (node.id == id) return &node;
  return nullptr;
}

struct Catalogue {
  Json tree = Json::array();
  QList<Json> posts;
  QList<Json> authors;
};

// Favourites per user; the demo's first account starts with some.
QHash<qint64, QList<qint64>>& favoriteLists() {
  static QHash<qint64, QList<qint64>> lists{{1024, {1004, 1011, 1019, 1023, 1030, 1042}},
                                            {1025, {1002, 1016, 1031}}};
  return lists;
}
qint64 favoritesOwner = 1024;

Json authorOf(int index) {
  const qint64 id = 2001 + index;
  return Json{{"id", id},
              {"nickname", nicknames[index]},
              {"avatar", (pictureOrigin + QStringLiteral("/uploads/avatars/%1.png").arg(id)).toStdString()}};
}

Catalogue build() {
  // The addresses are absolute: a catalogue made before the site listens would hand out
  // relative ones, which the client rightly refuses.
  if (pictureOrigin.isEmpty()) throw std::logic_error("demo catalogue: the picture origin is not set");
  Catalogue c;
  for (const Node& node : nodes)
    if (node.parent == 0) c.tree.push_back(subtree(node.id));
  QList<int> postCounts(int(nicknames.size()), 0);
  const QList<Article>& written = articles();
  for (int i = 0; i < written.size(); ++i) {
    const Article& article = written[i];
    const qint64 id = 1001 + i;
    // Wraps around, so an author number of 14 means the first nickname again.
    const int author = article.author % int(nicknames.size());
    ++postCounts[author];
    Json categories = Json::array();
    for (qint64 category : {article.category, article.alsoCategory})
      if (const Node* node = nodeOf(category)) categories.push_back(shortCategory(*node));
    const QDateTime created = siteTime(i);
    c.posts << Json{{"id", id},
                    {"title", article.title},
                    {"thumb", (pictureOrigin + coverPath(id)).toStdString()},
                    {"user", authorOf(author)},
                    {"user_id", 2001 + author},
                    {"categories", categories},
                    {"view_count", 120 + (i * 7919 + 311) % 9000 + (written.size() - i) * 97},
                    {"created_at", stamp(created).toStdString()},
                    {"updated_at", stamp(created.addSecs(3600 * (i % 4))).toStdString()},
                    {"is_sticky", (i == 2 || i == 9 || i == 31) ? 1 : 0},
                    {"status", "publish"}};
  }
  // Comes after the posts because post_count needs the finished tallies.
  for (int a = 0; a < int(nicknames.size()); ++a) {
    const qint64 id = 2001 + a;
    Json user = authorOf(a);
    // An empty description is sent as null, not as an empty string.
    user["description"] = descriptions[a][0] ? Json(descriptions[a]) : Json();
    user["banner"] = (pictureOrigin + QStringLiteral("/uploads/banners/%1.jpg").arg(id)).toStdString();
    user["level"] = 1 + (a * 3) % 9;
    user["post_count"] = postCounts[a];
    user["follower_count"] = 12 + a * 37;
    c.authors << user;
  }
  return c;
}

Catalogue& catalogue() {
  // If build() throws, the static stays unset and the next call tries again.
  static Catalogue c = build();
  return c;
}

}  // namespace

const Json& categoryTree() { return catalogue().tree; }
const QList<Json>& posts() { return catalogue().posts; }
const QList<Json>& authors() { return catalogue().authors; }

std::optional<Json> postRecord(qint64 id) {
  for (const Json& post : posts())
    if (post["id"].get<qint64>() == id) return post;
  return std::nullopt;
}

namespace {
const Article* articleOf(qint64 postId) {
  const QList<Article>& all = articles();
  // Undoes the numbering of build(), where ids start at 1001; the two have to change together.
  const qint64 index = postId - 1001;
  return index >= 0 && index < all.size() ? &all[index] : nullptr;
}
}  // namespace

std::optional<QString> postBody(qint64 id) {
  const Article* article = articleOf(id);
  if (!article) return std::nullopt;
  // Called for its check: it throws if no origin was set, where the body would otherwise get
  // relative addresses.
  catalogue();  // the origin is set
  return articleHtml(id, *article, pictureOrigin);
}

bool hasLottery(qint64 id) {
  const Article* article = articleOf(id);
  return article && article->blocks.contains(QStringLiteral("抽奖"));
}

bool commentsClosed(qint64 id) {
  const Article* article = articleOf(id);
  return article && article->kind == ArticleKind::News;
}

std::optional<Json> authorRecord(qint64 id) {
  for (const Json& user : authors())
    if (user["id"].get<qint64>() == id) return user;
  return std::nullopt;
}

QList<qint64> favorites() { return favoriteLists().value(favoritesOwner); }

void setFavorite(qint64 postId, bool on) {
  QList<qint64>& list = favoriteLists()[favoritesOwner];
  // Removing first keeps a post from being listed twice and moves a repeated favourite to the
  // front: with 1002, 1016, 1031, adding 1016 gives 1016, 1002, 1031. An id without a post is
  // never added.
  list.removeAll(postId);
  if (on && postRecord(postId)) list.prepend(postId);
}

bool isFavorite(qint64 postId) { return favoriteLists().value(favoritesOwner).contains(postId); }

void setFavoritesOwner(qint64 userId) { favoritesOwner = userId; }

void setPictureOrigin(const QString& origin) { pictureOrigin = origin; }

QString pictureUrl(const QString& path) { return pictureOrigin + path; }

QString coverPath(qint64 postId) {
  const qint64 i = postId - 1001;
  QString ext = QStringLiteral("jpg");
  // The first matching test wins. Post 1004 (index 3) is avif, 1006 (index 5) gif and 1003 (index
  // 2) png; 1059 (index 58) fits both the first and the last test and is avif.
  if (i % 11 == 3)
    ext = QStringLiteral("avif");
  else if (i % 17 == 5)
    ext = QStringLiteral("gif");
  else if (i % 7 == 2)
    ext = QStringLiteral("png");
  return QStringLiteral("/uploads/covers/%1.%2").arg(postId).arg(ext);
}

QList<qint64> branchIds(qint64 categoryId) {
  QList<qint64> ids{categoryId};
  // The list grows while it is walked, so it goes by index; appending could invalidate an
  // iterator. From 3 it takes in 31 and 32, then 311 and 312 under 31.
  for (qsizetype i = 0; i < ids.size(); ++i)
    for (const Node& node : nodes)
      if (node.parent == ids[i]) ids << node.id;
  return ids;
}

}  // namespace demo
