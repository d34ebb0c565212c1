/*
 * Builds the signed-in user of the demo by filling one FakeSiteAccount with a profile,
 * notifications, announcements, comments and a credit log. The rows come from loops that pick
 * titles, names and replies by remainder, so the same few texts recur in a fixed pattern. Times
 * are worked out once, while the account is built, and do not move on afterwards. The account is
 * tied to the site server, and its login route keeps a plain pointer to it, so the caller must
 * hold the result for as long as the site answers requests.
 */
#include "demo_account.h"

#include <QDateTime>

namespace {

using Json = nlohmann::ordered_json;

// Times a little before now, in the site's form.
std::string ago(int minutes) {
  // Local time, without a zone in the text. A larger argument gives an earlier time.
  return QDateTime::currentDateTime()
      .addSecs(-60 * minutes)
      .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
      .toStdString();
}

Json person(qint64 id, const char* nickname) { return {{"id", id}, {"nickname", nickname}, {"avatar", ""}}; }

// The loops take these by remainder, 6 for posts and friends and 5 for replies. Changing the
// length of a list means changing those divisors too.
const char* const posts[] = {"《星之海》二周目全收集攻略", "夏日祭限定曲目钢琴改编", "秋叶原一日漫游手记",
                             "独立游戏《雾港》试玩感想",   "手绘：黄昏下的电车站",   "这一季的新番追番清单"};
const char* const friends[] = {"千早", "苍井", "林间鹿", "梅子汽水", "北极星", "白夜"};
const char* const replies[] = {"写得太好了，收藏慢慢看！", "第三段的配置可以再详细一点吗？",
                               "同去过，那家咖啡店真的很赞", "期待后续更新～", "请问用的是什么画笔？"};

}  // namespace

std::unique_ptr<FakeSiteAccount> demoAccount(FakeServer& site, FakeServer& service) {
  auto account = std::make_unique<FakeSiteAccount>(site);
  account->profile = {{"id", 1024},
                      {"name", "hoshino"},
                      {"nickname", "星野"},
                      {"avatar", ""},
                      {"banner", ""},
                      {"email", "hoshino@harbek.example"},
                      {"sex", "female"},
                      {"level", 5},
                      {"post_count", 12},
                      {"description", "喜欢像素游戏、老电影和雨天的书店。"},
                      {"roles", Json::array()},
                      {"permissions", Json::array()},
                      {"meta", Json::array({{{"key", "website"}, {"value", "https://hoshino.example"}},
                                            {{"key", "location"}, {"value", "杭州"}}})}};
  // The demo accepts any account and password and signs in as this user.
  FakeSiteAccount* self = account.get();
  // The profile is read when the request comes, so a change made to it during the demo shows in
  // the next login answer.
  site.on("POST", "/api/v1/auth/login", [self](const RecordedRequest&) {
    Json answer = {{"code", 0}, {"data", self->profile}};
    return FakeReply::json(answer).header(
        "Set-Cookie", "moshe_session=demo-session; Path=/; Secure; HttpOnly; SameSite=Lax");
  });

  // Raised before each use and shared by both loops, so ids stay unique: replies get 9001 to 9023
  // and votes 9024 to 9032.
  qint64 id = 9000;
  for (int i = 0; i < 23; ++i) {
    // False for i = 1, 4, 7 and so on, so every third reply is to a comment and the others are to
    // a post.
    const bool onPost = i % 3 != 1;
    // The same remainder picks id and title, so id 2003 goes with posts[2] wherever it appears,
    // the comments below included.
    const qint64 postId = 2001 + i % 6;
    Json subject = onPost
                       ? Json{{"id", postId}, {"title", posts[i % 6]}, {"content", ""}}
                       : Json{{"id", 5000 + i},
                              {"post_id", postId},
                              {"title", nullptr},
                              {"content", std::string("我在《") + posts[i % 6] + "》下的评论：很喜欢这篇！"}};
    // A null read_at marks a row as unread. That holds for the first four replies here and the
    // first two votes below, six in all.
    account->notifications.append(Json{{"id", ++id},
                                       {"action", "reply"},
                                       {"read_at", i < 4 ? Json() : Json(ago(60 * i))},
                                       {"subject_type", onPost ? "post" : "comment"},
                                       {"subject", subject},
                                       {"user", person(300 + i % 6, friends[i % 6])},
                                       {"causer", {{"content", replies[i % 5]}}},
                                       {"created_at", ago(37 * i + 5)}});
  }
  // Votes are added behind the replies although the first is just 12 minutes old, so the list as a
  // whole is not in time order.
  for (int i = 0; i < 9; ++i) {
    account->notifications.append(
        Json{{"id", ++id},
             {"action", "vote"},
             {"read_at", i < 2 ? Json() : Json(ago(90 * i))},
             {"subject_type", i % 2 ? "comment" : "post"},
             {"subject", {{"id", 2001 + i % 6}, {"post_id", 2001 + i % 6}, {"title", posts[i % 6]}}},
             {"user", person(310 + i, friends[(i + 2) % 6])},
             {"causer", nullptr},
             {"created_at", ago(55 * i + 12)}});
  }
  // Two unread notices and a read one. The last has no title, so a reader of this list has to cope
  // with null there.
  account->announcements = {
      {{"id", 1},
       {"title", "墨舍社区公约更新"},
       {"content", "<p>为了更好的交流氛围，我们更新了<strong>社区公约</strong>，请花两分钟阅读。</p>"},
       {"read_at", nullptr},
       {"created_at", ago(30)}},
      {{"id", 2},
       {"title", "冬季创作活动开启"},
       {"content", "<p>主题「雪夜」，投稿即可获得限定徽章，优秀作品登上首页推荐。</p>"},
       {"read_at", nullptr},
       {"created_at", ago(60 * 26)}},
      {{"id", 3},
       {"title", nullptr},
       {"content", "<p>服务器将于本周四凌晨 2:00–4:00 维护。</p>"},
       {"read_at", ago(60 * 50)},
       {"created_at", ago(60 * 72)}}};
  for (int i = 0; i < 18; ++i) {
    // One comment, on post id 2005, has null for its post while post_id stays, as when the post no
    // longer exists.
    const bool gone = i == 4;
    account->comments.append(Json{{"id", 7000 + i},
                                  {"post_id", 2001 + i % 6},
                                  {"user_id", 1024},
                                  {"content", std::string("<p>") + replies[(i + 1) % 5] + "</p>"},
                                  {"created_at", ago(80 * i + 3)},
                                  {"post", gone ? Json() : Json{{"title", posts[i % 6]}}}});
  }
  const char* const reasons[] = {"每日签到", "发布作品《夏日祭限定曲目钢琴改编》", "作品被收藏",
                                 "评论获得点赞", "兑换头像框"};
  for (int i = 0; i < 46; ++i) {
    // The remainder picks amounts and reason together: kind 1 gives 20 points and 30 experience
    // for a published post, kind 4 takes 50 points for an exchange, and the rest give 5 and 10.
    const int kind = i % 5;
    account->creditLog.append(Json{{"point", kind == 4   ? -50
                                             : kind == 1 ? 20
                                                         : 5},
                                   {"exp", kind == 4   ? 0
                                           : kind == 1 ? 30
                                                       : 10},
                                   {"description", reasons[kind]},
                                   {"created_at", ago(60 * 11 * i + 7)}});
  }
  // A fixed answer: the counts are the same for whichever user is asked about.
  service.on("GET", "/dm/v1/follows/status",
             FakeReply::json({{"following", false}, {"following_count", 36}, {"follower_count", 128}}));
  return account;
}
