#include "demo_catalogue.h"

#include <QDateTime>
#include <QTimeZone>
#include <algorithm>
#include <array>

namespace demo {

namespace {

QString pictureOrigin;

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

// Categories a post can be filed under (everything but the roots).
QList<const Node*> fileable() {
  QList<const Node*> out;
  for (const Node& node : nodes)
    if (node.parent != 0) out << &node;
  return out;
}

Json shortCategory(const Node& node) { return Json{{"id", node.id}, {"name", node.name}}; }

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

const std::array<const char*, 14> nicknames{{"青岚", "星野", "枕书", "白夜行舟", "moss", "栗子", "听雨",
                                             "北海道熊", "Lumen", "阿柚", "砚台", "小满", "南风知我意",
                                             "Orbit"}};
const std::array<const char*, 14> descriptions{{
    "写一点游戏里的风景。",
    "",
    "爱读书，也爱睡觉。",
    "夜里画画的人。",
    "Synth and field recordings.",
    "四格漫画连载中。",
    "雨天听歌，晴天写字。",
    "RPG 老玩家。",
    "Light, colour, motion.",
    "同人设定整理控。",
    "喜欢收集旧书。",
    "记录每一个小确幸。",
    "",
    "Strategy games and maps.",
}};

const std::array<const char*, 12> openings{{"晨雾里的", "关于", "写给", "夜航", "一周目的", "重读",
                                            "夏日限定：", "漫谈", "私藏的", "如何理解", "第七次", "雨季"}};
const std::array<const char*, 11> subjects{{"湖与灯塔", "一场告别", "旧城地图", "星空观测笔记", "猫的午后",
                                            "海边车站", "未寄出的信", "合成器", "像素王国", "长夜", "风铃"}};

QDateTime siteTime(int minutesAgo) {
  static const QDateTime anchor(QDate(2026, 12, 26), QTime(20, 0), QTimeZone(8 * 3600));
  return anchor.addSecs(-qint64(minutesAgo) * 60);
}

QString stamp(const QDateTime& time) { return time.toString(Qt::ISODate); }

struct Catalogue {
  Json tree = Json::array();
  QList<Json> posts;
  QList<Json> authors;
  QList<qint64> favorites;
};

Json authorOf(int index) {
  const qint64 id = 2001 + index;
  return Json{{"id", id},
              {"nickname", nicknames[index]},
              {"avatar", (pictureOrigin + QStringLiteral("/uploads/avatars/%1.png").arg(id)).toStdString()}};
}

Catalogue build() {
  Catalogue c;
  for (const Node& node : nodes)
    if (node.parent == 0) c.tree.push_back(subtree(node.id));
  const QList<const Node*> files = fileable();
  QList<int> postCounts(int(nicknames.size()), 0);
  for (int i = 0; i < 132; ++i) {
    const qint64 id = 1001 + i;
    const int author = (i * 5 + i / 3) % int(nicknames.size());
    ++postCounts[author];
    const Node& first = *files[(i * 7) % files.size()];
    Json categories = Json::array({shortCategory(first)});
    if (i % 5 == 0) categories.push_back(shortCategory(*files[(i * 3 + 4) % files.size()]));
    QString title = QString::fromUtf8(openings[i % openings.size()]) +
                    QString::fromUtf8(subjects[(i / 2) % subjects.size()]);
    if (i >= 66) title += QStringLiteral(" · 其%1").arg(i / 66 + 1);
    const QDateTime created = siteTime(i * 173 + (i % 7) * 31);
    Json post{{"id", id},
              {"title", title.toStdString()},
              {"thumb", (pictureOrigin + coverPath(id)).toStdString()},
              {"user", authorOf(author)},
              {"user_id", 2001 + author},
              {"categories", categories},
              {"view_count", 40 + (i * 7919) % 24000},
              {"created_at", stamp(created).toStdString()},
              {"updated_at", stamp(created.addSecs(3600 * (i % 4))).toStdString()},
              {"is_sticky", (i == 2 || i == 9 || i == 31) ? 1 : 0},
              {"status", "publish"}};
    if (i == 17) post["title"] = nullptr;  // the site sends null for an untitled draft turned public
    if (i == 44) post["user"]["nickname"] = nullptr;
    c.posts << post;
  }
  for (int a = 0; a < int(nicknames.size()); ++a) {
    const qint64 id = 2001 + a;
    Json user = authorOf(a);
    user["description"] = descriptions[a][0] ? Json(descriptions[a]) : Json();
    user["banner"] = (pictureOrigin + QStringLiteral("/uploads/banners/%1.jpg").arg(id)).toStdString();
    user["level"] = 1 + (a * 3) % 9;
    user["post_count"] = postCounts[a];
    user["follower_count"] = 12 + a * 37;
    c.authors << user;
  }
  c.favorites = {1004, 1011, 1019, 1023, 1030, 1042, 1057, 1066, 1090};
  return c;
}

Catalogue& catalogue() {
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

std::optional<Json> authorRecord(qint64 id) {
  for (const Json& user : authors())
    if (user["id"].get<qint64>() == id) return user;
  return std::nullopt;
}

QList<qint64> favorites() { return catalogue().favorites; }

void setFavorite(qint64 postId, bool on) {
  QList<qint64>& list = catalogue().favorites;
  list.removeAll(postId);
  if (on && postRecord(postId)) list.prepend(postId);
}

bool isFavorite(qint64 postId) { return catalogue().favorites.contains(postId); }

void setPictureOrigin(const QString& origin) { pictureOrigin = origin; }

QString coverPath(qint64 postId) {
  const qint64 i = postId - 1001;
  QString ext = QStringLiteral("jpg");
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
  for (qsizetype i = 0; i < ids.size(); ++i)
    for (const Node& node : nodes)
      if (node.parent == ids[i]) ids << node.id;
  return ids;
}

}  // namespace demo
