/*
 * Fills a FakeSitePosts with sample posts in five statuses and keeps its user equal to the
 * signed-in account. The samples belong to the first demo account, whoever signs in later.
 */
#include "demo_authoring.h"

#include "demo_accounts.h"

using Json = nlohmann::ordered_json;

std::unique_ptr<FakeSitePosts> demoAuthoring(FakeServer& site, DemoAccounts& accounts) {
  auto posts = std::make_unique<FakeSitePosts>(site);
  // The hook keeps this bare pointer, which stays good when the unique_ptr is moved. The returned
  // object must therefore live as long as `accounts` can switch.
  FakeSitePosts* self = posts.get();
  // Posts are written and listed as whoever is signed in.
  accounts.onSwitch([self](const Json& profile) {
    self->user = DemoAccounts::shortUser(profile.value("id", Json(0)).get<qint64>());
  });
  posts->categoryNames = {{1, "游戏"}, {2, "动画"}, {3, "音乐"}};
  const Json me = DemoAccounts::shortUser(DemoAccounts::people().first().id);
  posts->add(me, "雨天书店的像素地图",
             "<p>把常去的那家旧书店画成了 32×32 的像素地图，附上调色板和制作过程。</p>"
             "<h2>调色板</h2><p>一共十六色，暖色只留给灯光。</p>",
             "publish");
  posts->add(me, "老电影里的配乐片段整理", "<p>整理了几部黑白电影里反复出现的主题旋律，还在补充出处。</p>",
             "draft");
  posts->add(me, "独立游戏试玩笔记（第三期）", "<p>本期试玩了三款新作，写下了第一印象与通关时长。</p>",
             "pending");
  posts->add(me, "同人小说合集（修订中）", "<p>第一章初稿。</p>", "rejected",
             "请补充作品来源，并把下载信息放进下载卡片。");
  Json& binned = posts->add(me, "旧的测试投稿", "<p>这是一篇不再需要的测试投稿。</p>", "trash");
  binned["_previous_status"] = "draft";
  return posts;
}
