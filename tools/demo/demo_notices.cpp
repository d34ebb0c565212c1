#include "demo_notices.h"

#include <QDateTime>
#include <QTimer>

#include "fake_server.h"
#include "fake_service_checkin.h"
#include "fake_service_notices.h"
#include "fake_site_account.h"

using Json = nlohmann::ordered_json;

namespace {

const char* const people[] = {"千早", "苍井", "林间鹿", "梅子汽水", "北极星", "白夜"};
const char* const replies[] = {"这一段写得太好了，期待下一篇！", "请问第三章的图是原创吗？",
                               "收藏了，周末慢慢看。", "同感，我也在那里迷过路。", "能分享一下用的画笔吗？"};
const char* const posts[] = {"《星之海》二周目全收集攻略", "夏日祭限定曲目钢琴改编", "秋叶原一日漫游手记"};

std::string stamp() {
  return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
}

}  // namespace

struct DemoNotices {
  DemoNotices(FakeServer& site, FakeServer& service, FakeSiteAccount& account)
      : account(account), notices(service), checkin(service, site, account.profile) {
    const qint64 me = account.profile.value("id", Json(0)).get<qint64>();
    account.profile["is_signed"] = 0;
    // Yesterday the phone checked in by itself; the cloud did the day before.
    const auto ago = [](int days) {
      return QDateTime::currentDateTimeUtc().addDays(-days).toString(Qt::ISODateWithMs).toStdString();
    };
    checkin.receipts[me] = {Json{{"time", ago(2)}, {"client", "cloud"}, {"method", "cloud"}},
                            Json{{"time", ago(1)}, {"client", "android"}, {"method", "open"}}};
    checkin.history = {Json{{"status", "signed"}, {"performed", true}, {"time", ago(1)}},
                       Json{{"status", "already_signed"}, {"performed", false}, {"time", ago(2)}},
                       Json{{"status", "login_required"}, {"performed", false}, {"time", ago(4)}}};
    for (int i = 1; i <= 12; ++i)
      notices.rooms["1"].append(Json{
          {"id", i}, {"sender", {{"id", 300 + i % 6}, {"nickname", people[i % 6]}}}, {"text", "大家好～"}});
    timer.setInterval(40 * 1000);
    QObject::connect(&timer, &QTimer::timeout, [this, me] { arrive(me); });
    timer.start();
  }

  // One new event, in turn: a reply, a like, a chat mention. (New private messages come from the
  // demo's private-message service.)
  void arrive(qint64 me) {
    const int n = step++;
    const int who = n % 6;
    switch (n % 3) {
      case 0:
        account.notifications.prepend(
            Json{{"id", 20000 + n},
                 {"action", "reply"},
                 {"read_at", nullptr},
                 {"subject_type", "post"},
                 {"subject", {{"id", 2001 + n % 3}, {"title", posts[n % 3]}, {"content", ""}}},
                 {"user", {{"id", 300 + who}, {"nickname", people[who]}, {"avatar", ""}}},
                 {"causer", {{"content", replies[n % 5]}}},
                 {"created_at", stamp()}});
        break;
      case 1:
        account.notifications.prepend(
            Json{{"id", 20000 + n},
                 {"action", "vote"},
                 {"read_at", nullptr},
                 {"subject_type", "post"},
                 {"subject", {{"id", 2001 + n % 3}, {"post_id", 2001 + n % 3}, {"title", posts[n % 3]}}},
                 {"user", {{"id", 300 + who}, {"nickname", people[who]}, {"avatar", ""}}},
                 {"causer", nullptr},
                 {"created_at", stamp()}});
        break;
      default: {
        QList<Json>& room = notices.rooms["1"];
        const qint64 id = room.isEmpty() ? 1 : room.last()["id"].get<qint64>() + 1;
        room.append(Json{{"id", id},
                         {"sender", {{"id", 300 + who}, {"nickname", people[who]}}},
                         {"text", std::string("@我 ") + replies[n % 5]},
                         {"mentions", Json::array({{{"id", me}}})}});
        break;
      }
    }
  }

  FakeSiteAccount& account;
  FakeNoticeService notices;
  FakeCheckinService checkin;
  QTimer timer;
  int step = 0;
};

std::shared_ptr<DemoNotices> demoNotices(FakeServer& site, FakeServer& service, FakeSiteAccount& account) {
  return std::make_shared<DemoNotices>(site, service, account);
}
