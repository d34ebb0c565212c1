/*
 * Fills a fake poll service with sample lotteries and polls and keeps its user in step with the
 * signed-in account. The caller owns the result.
 */
#include "demo_polls.h"

#include "demo_accounts.h"

using Json = nlohmann::ordered_json;

std::unique_ptr<FakeSitePolls> demoPolls(FakeServer& site, DemoAccounts& accounts) {
  auto polls = std::make_unique<FakeSitePolls>(site);
  // The callback keeps this raw pointer, which stays valid when ownership moves to the caller; no
  // account switch may follow the polls' destruction.
  FakeSitePolls* self = polls.get();
  // Polls are made and listed as whoever is signed in.
  accounts.onSwitch([self](const Json& profile) { self->user = Json{{"id", profile["id"]}}; });
  const qint64 me = DemoAccounts::people().first().id;
  const char* lotteries[] = {"新年像素画抽奖：三份原画周边",
                             "夏日音乐节门票抽奖",
                             "独立游戏激活码抽奖（第二期）",
                             "手办与立牌抽奖",
                             "投稿之星月度抽奖",
                             "同人志合集抽奖"};
  // Only the first lottery is added with this flag set.
  bool finished = true;
  for (const char* name : lotteries) {
    polls->addLottery(QString::fromUtf8(name), finished);
    finished = false;
  }
  polls->addPoll(me, QStringLiteral("下一期试玩笔记写哪款游戏？"), {"星露谷物语", "空洞骑士", "蔚蓝"});
  polls->addPoll(me, QStringLiteral("最喜欢的配乐年代"), {"三十年代", "五十年代", "七十年代", "九十年代"},
                 false, true);
  polls->addPoll(me, QStringLiteral("像素地图配色投票"), {"暖色", "冷色"});
  return polls;
}
