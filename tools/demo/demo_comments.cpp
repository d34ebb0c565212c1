/*
 * Builds a discussion under every post and turns what happens to an account's comments into
 * notifications. The constructor connects the store to the catalogue, the clock and the signed-in
 * account, then seeds the posts from oldest to newest. Choices during seeding come from dice
 * started with the post id, so they repeat from run to run, while the times are fitted between the
 * post's date and now. Later replies and likes pick one of the account's own comments in rotation
 * and share the turn and notice counters with each other.
 */
#include "demo_comments.h"

#include <QDateTime>
#include <algorithm>

#include "demo_accounts.h"
#include "demo_catalogue.h"
#include "demo_writing.h"

namespace {

using Json = nlohmann::ordered_json;

// What readers write under each kind of post.
QStringList saidAbout(demo::ArticleKind kind) {
  using K = demo::ArticleKind;
  // Each kind needs a non-empty list, because discuss takes an index modulo the list's size.
  switch (kind) {
    case K::Guide:
      return {"照着走了一遍，一个都没漏，感谢整理！", "请问二周目才有的东西一周目能看到提示吗？",
              "收藏了，周末慢慢对照 [paopao:3]",      "补充一点：存档前记得先和码头的人对话。",
              "第二节那里我卡了好久，原来顺序是反的", "这份整理太及时了 [harbek_1:2]"};
    case K::Review:
      return {"看完立刻加了愿望单",       "同感，画面真的是今年最好看的之一", "缺点那段说得很中肯",
              "请问大概多少小时能通关？", "插图好漂亮，是游戏内截图吗？",     "被安利了 [new_paopao:12]"};
    case K::Story:
      return {"最后一句好戳我", "读完愣了很久，想起了很多事",   "文字好温柔 [paopao:8]",
              "求后续！",       "节奏把握得真好，一口气读完了", "这个结局我可以接受，甚至有点喜欢"};
    case K::Poem:
      return {"很安静的诗", "最后两行好喜欢", "读着像在看一幅水彩画", "收藏了，下雨天再读一遍"};
    case K::Essay:
      return {"好有共鸣", "我们那边也有一家这样的店，后来也关了", "写得真好 [harbek_1:5]",
              "看完想给朋友打个电话", "这种日常的文字最打动人"};
    case K::Resource:
      return {"感谢分享！已下载，速度很快", "提取码是对的，解压也正常", "抽奖已参加，求中 🙏",
              "补丁很好用，错字都修了",     "请问支持最新版本吗？",     "辛苦整理 [paopao:12]"};
    case K::Video:
      return {"视频好清楚，这个音效太棒了", "求背景音乐的名字", "看完就去买了 [new_paopao:3]",
              "录得好稳，请问用的什么设备？", "原来是这样操作的，学到了"};
    case K::News:
      return {"周报每周必看", "第二款看起来好有意思", "终于更新了！"};
    case K::Comic:
      return {"哈哈哈部长太真实了", "等下一话！[paopao:5]", "画风好可爱", "社团日志里到底写了什么啊"};
  }
  return {};
}

const QStringList answers{
    "同意！",           "+1，我也是这么觉得", "谢谢分享～",        "楼上说得对",
    "确实，我也有同感", "一样一样",           "说得好 [paopao:3]", "收藏了你的评论 hhh"};
const QStringList authorThanks{"谢谢喜欢～", "感谢指出，已经改到正文里了", "谢谢支持！下一篇也会努力的",
                               "好问题，我在正文里补充了"};

// A small repeatable generator: the same seed gives the same sequence, and unsigned overflow is
// part of the arithmetic. below(n) gives 0 to n - 1 for a positive n. It takes the high bits
// because the low bits of such a generator repeat after short cycles.
struct Dice {
  quint64 state;
  explicit Dice(qint64 seed) : state(quint64(seed) * 2862933555777941757ULL + 3037000493ULL) {}
  int below(int n) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return int((state >> 33) % quint64(n));
  }
};

// Gives +08:00 text whatever the machine's zone, as a std::string ready to go into Json.
std::string siteStamp(const QDateTime& time) {
  return time.toOffsetFromUtc(8 * 3600).toString(Qt::ISODate).toStdString();
}

}  // namespace

DemoComments::DemoComments(FakeServer& site, DemoAccounts& accounts)
    : comments(std::make_unique<FakeSiteComments>(site)), accounts(accounts) {
  // A post id the catalogue does not know yields a null Json.
  comments->serveOwnComments([](qint64 postId) {
    const auto post = demo::postRecord(postId);
    return post ? Json{{"title", (*post)["title"]}} : Json();
  });
  // New comments are written now (the seeded ones get their times below).
  comments->clock = [] { return QString::fromStdString(siteStamp(QDateTime::currentDateTime())); };
  // Writes go out as whoever is signed in.
  accounts.onSwitch([this](const Json& profile) {
    comments->user = DemoAccounts::shortUser(profile.value("id", Json(0)).get<qint64>());
  });
  seed();
}

DemoComments::~DemoComments() = default;

void DemoComments::seed() {
  // The position goes along with the id because discuss uses it to find the matching article.
  const auto& posts = demo::posts();
  // Oldest post first: comment ids grow with time across the whole site, as the site's do.
  for (qsizetype i = posts.size() - 1; i >= 0; --i) discuss(posts[i]["id"].get<qint64>(), int(i));
  // Older notifications have been read; the newest few are waiting.
  accounts.settleNotifications(3);
}

// One post's discussion: comments after the post's time, in order, each a little later than the
// one before, by authors and (now and then) the demo's accounts, with replies under some.
void DemoComments::discuss(qint64 postId, int index) {
  const auto post = demo::postRecord(postId);
  // The article is found by position and the post by id, so articles() and posts() must keep the
  // same order.
  const demo::Article& article = demo::articles()[index];
  if (!post) return;
  // All choices below draw from this one sequence; adding, removing or moving a draw changes
  // everything after it for the post.
  Dice dice(postId);
  const QStringList said = saidAbout(article.kind);
  const qint64 author = (*post)["user_id"].get<qint64>();
  const QDateTime now = QDateTime::currentDateTime();
  QDateTime at =
      QDateTime::fromString(QString::fromStdString((*post)["created_at"].get<std::string>()), Qt::ISODate);
  // A post one day old has a span of 86400 - 300 = 86100 seconds, so a step in later() is 86100 /
  // 40 = 2152 seconds. For very young posts the minimum step of 60 seconds applies, and the cap at
  // 30 seconds before now can give several entries the same time.
  const qint64 span = std::max<qint64>(600, at.secsTo(now) - 300);
  const int count = 2 + dice.below(6);
  // Each entry a little after the one before, the whole discussion within the post's age.
  auto later = [&](int steps) {
    at = std::min(at.addSecs(std::max<qint64>(60, span / 40) * steps), now.addSecs(-30));
    return at;
  };
  // Relies on add() putting the new comment last, then replaces its time. The lambda returns a
  // copy, so a caller's comment stays valid while later additions grow the list.
  auto stored = [&](qint64 parent, const Json& user, const QString& text, bool pinned, int votes) {
    comments->add(postId, parent, user, text, pinned, votes);
    Json& kept = comments->comments.last();
    kept["created_at"] = siteStamp(later(1 + dice.below(3)));
    return kept;
  };
  // The pinned note is stored first, so its time comes before the readers' comments.
  if (article.kind == demo::ArticleKind::Resource) {
    stored(0, DemoAccounts::shortUser(author), "下载失效或解压出错请在楼下回复，我会尽快补档。", true, 18);
  }
  // Which demo accounts take part: each comments on some posts of its own.
  const qint64 speaker = postId % 4 == 1 ? 1024 : postId % 7 == 3 ? 1025 : postId % 9 == 5 ? 1026 : 0;
  for (int c = 0; c < count; ++c) {
    // The account takes the second place, which exists because count is at least 2. When several
    // of the tests above match, the first wins: post 17 meets both 17 % 4 == 1 and 17 % 7 == 3 and
    // goes to 1024.
    const bool account = speaker != 0 && c == 1;
    const qint64 who = account ? speaker : 2001 + dice.below(14);
    // Authors do not open threads under their own posts, so a discussion can have fewer than count
    // of them.
    if (who == author && !account) continue;
    const Json top =
        stored(0, DemoAccounts::shortUser(who), said[(postId + c) % said.size()], false, dice.below(9));
    const qint64 topId = top["id"].get<qint64>();
    // An account's comment gets one or two replies, so its owner has something to be notified of;
    // another comment has one chance in four of a single reply.
    const int replies = account ? 1 + dice.below(2) : dice.below(4) == 0 ? 1 : 0;
    for (int r = 0; r < replies; ++r) {
      const bool byAuthor = r == 0 && dice.below(2) == 0;
      const qint64 replier = byAuthor ? author : 2001 + dice.below(14);
      const QString text = byAuthor ? authorThanks[dice.below(int(authorThanks.size()))]
                                    : answers[dice.below(int(answers.size()))];
      const Json reply = stored(topId, DemoAccounts::shortUser(replier), text, false, dice.below(3));
      if (!account) continue;
      // A reply to an account's comment is that account's notification.
      accounts.notify(
          speaker,
          Json{{"id", ++nextNotice},
               {"action", "reply"},
               {"read_at", Json(reply["created_at"])},
               {"subject_type", "comment"},
               {"subject",
                {{"id", topId}, {"post_id", postId}, {"title", nullptr}, {"content", top["content"]}}},
               {"user", reply["user"]},
               {"causer", {{"content", reply["content"]}}},
               {"created_at", reply["created_at"]}});
    }
    // One notice stands for all the votes. The liker comes from the post id, not the dice: post 17
    // gives 2001 + 22 % 14 = 2009.
    if (account && top["vote_count"].get<int>() > 0) {
      accounts.notify(
          speaker,
          Json{{"id", ++nextNotice},
               {"action", "vote"},
               {"read_at", Json(top["created_at"])},
               {"subject_type", "comment"},
               {"subject",
                {{"id", topId}, {"post_id", postId}, {"title", nullptr}, {"content", top["content"]}}},
               {"user", DemoAccounts::shortUser(2001 + (postId + 5) % 14)},
               {"causer", nullptr},
               {"created_at", siteStamp(later(1))}});
    }
  }
}

// Considers top-level comments only and moves on by one at each successful call. The pointer leads
// into the store's list, so copy the comment before adding to that list.
const Json* DemoComments::ownComment(qint64 account) {
  QList<const Json*> own;
  for (const Json& comment : comments->comments)
    if (comment["user_id"] == Json(account) && comment["parent_id"] == Json(0)) own << &comment;
  if (own.isEmpty()) return nullptr;
  return own[turn++ % own.size()];
}

bool DemoComments::replyToAccount(qint64 account) {
  const Json* mine = ownComment(account);
  if (!mine) return false;
  // Copied before add() below, which can move the list's elements and leave the pointer dangling.
  const Json top = *mine;
  const qint64 postId = top["post_id"].get<qint64>();
  // ownComment has already advanced turn, so the first call sees 1: for post 17 the replier is
  // 2001 + 20 % 14 = 2007.
  const qint64 replier = 2001 + (postId + turn * 3) % 14;
  comments->add(postId, top["id"].get<qint64>(), DemoAccounts::shortUser(replier),
                answers[turn % answers.size()]);
  Json& reply = comments->comments.last();
  reply["created_at"] = siteStamp(QDateTime::currentDateTime());
  // A null read_at makes this notice unread, whereas seeded ones start with a read time.
  accounts.notify(
      account,
      Json{{"id", ++nextNotice},
           {"action", "reply"},
           {"read_at", nullptr},
           {"subject_type", "comment"},
           {"subject",
            {{"id", top["id"]}, {"post_id", postId}, {"title", nullptr}, {"content", top["content"]}}},
           {"user", reply["user"]},
           {"causer", {{"content", reply["content"]}}},
           {"created_at", reply["created_at"]}});
  return true;
}

bool DemoComments::likeForAccount(qint64 account) {
  const Json* mine = ownComment(account);
  if (!mine) return false;
  // ownComment gives a const pointer, so the comment is found again by id to raise its count.
  for (Json& comment : comments->comments)
    if (comment["id"] == (*mine)["id"]) comment["vote_count"] = comment["vote_count"].get<int>() + 1;
  const Json top = *mine;
  accounts.notify(
      account,
      Json{
          {"id", ++nextNotice},
          {"action", "vote"},
          {"read_at", nullptr},
          {"subject_type", "comment"},
          {"subject",
           {{"id", top["id"]}, {"post_id", top["post_id"]}, {"title", nullptr}, {"content", top["content"]}}},
          {"user", DemoAccounts::shortUser(2001 + (turn * 5 + 2) % 14)},
          {"causer", nullptr},
          {"created_at", siteStamp(QDateTime::currentDateTime())}});
  return true;
}
