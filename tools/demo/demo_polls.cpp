#include "demo_polls.h"

using Json = nlohmann::ordered_json;

std::unique_ptr<FakeSitePolls> demoPolls(FakeServer& site, FakeSiteAccount& account) {
  Json& permissions = account.profile["permissions"];
  if (!permissions.is_array()) permissions = Json::array();
  permissions.push_back(Json{{"name", "edit_polls"}});
  Json& roles = account.profile["roles"];
  if (!roles.is_array()) roles = Json::array();
  roles.push_back(Json{{"name", "editor"}});

  auto polls = std::make_unique<FakeSitePolls>(site);
  const qint64 me = account.profile.value("id", Json(0)).get<qint64>();
  polls->user = Json{{"id", me}};
  const char* lotteries[] = {"新年像素画抽奖：三份原画周边",
                             "夏日音乐节门票抽奖",
                             "独立游戏激活码抽奖（第二期）",
                             "手办与立牌抽奖",
                             "投稿之星月度抽奖",
                             "同人志合集抽奖"};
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
