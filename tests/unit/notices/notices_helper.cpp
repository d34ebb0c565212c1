/*
 * Builds a signed-in app over fakes, then lets a test steer it through plain fields. The
 * constructor registers users and fake endpoints first, then the host channel's handler, and only
 * then creates the app state and signs in, so the answers are in place before the app starts. The
 * handler logs each call it gets, and hostMethods() reads the names back from that log.
 */
#include "notices_helper.h"

#include <utility>

#include "core/state/app_state.h"
#include "no_patch_engine.h"
#include "test_await.h"

NoticeFixture::NoticeFixture(bool verify) {
  site.addUser(7, "mia", "米娅");
  site.addUser(8, "noa", "诺亚");
  account = std::make_unique<FakeSiteAccount>(*site.site);
  account->profile = {{"id", 7}, {"name", "mia"}, {"nickname", "米娅"}, {"avatar", ""}, {"is_signed", 0}};
  site.site->on("POST", "/api/v1/auth/logout", FakeReply::json(Json{{"code", 0}}));
  follows = std::make_unique<FakeFollowService>(*site.service);
  notices = std::make_unique<FakeNoticeService>(*site.service);
  checkin = std::make_unique<FakeCheckinService>(*site.service, *site.site, account->profile);
  site.host->notifications.setMethodCallHandler(
      [this](const engine::MethodCall& call, engine::MethodResult result) {
        hostCalls.append({call.method, call.arguments});
        if (call.method == QLatin1String("status")) {
          result.success(QVariantMap{{"supported", true}, {"granted", permission}});
        } else if (call.method == QLatin1String("request")) {
          if (holdRequests) {
            // The closure reads `permission` when it runs, so a test can change the answer while
            // the request is held.
            heldRequests.append([this, result]() mutable { result.success(permission); });
            return;
          }
          result.success(permission);
        } else if (call.method == QLatin1String("takeOpen")) {
          result.success(QVariantMap());
        } else {
          result.success();
        }
      });
  AppState::Options options;
  options.supportDirectory = site.dir->path() + "/notices";
  options.cache = site.cache.get();
  // Reads `now` on each call, so moving the field moves the app's clock.
  options.clock = [this] { return now; };
  options.patchEngine = [] { return std::make_unique<NoPatchEngine>(); };
  state = std::make_unique<AppState>(std::move(options));
  test::await(state->initialize());
  site.signIn(*state, "mia");
  if (verify) test::await(state->enableIdentity());
}

// Members go in reverse order, so `state` is destroyed before the fakes and the site it was built
// on.
NoticeFixture::~NoticeFixture() = default;

void NoticeFixture::releaseRequests() {
  // Emptied before answering: a request held during the loop waits for the next release.
  const auto answers = std::exchange(heldRequests, {});
  for (const auto& answer : answers) answer();
}

QStringList NoticeFixture::hostMethods() const {
  QStringList list;
  for (const auto& call : hostCalls) list << call.first;
  return list;
}

Json NoticeFixture::siteRow(int id, const char* action, const char* subjectType) {
  // QByteArray compares the text; `==` on two char pointers would compare addresses.
  const bool onPost = QByteArray(subjectType) == "post";
  return Json{{"id", id},
              {"action", action},
              {"read_at", nullptr},
              {"subject_type", subjectType},
              {"subject", onPost ? Json{{"id", 42}, {"title", "雪夜"}}
                                 : Json{{"id", 900}, {"post_id", 42}, {"content", "评论"}}},
              {"user", {{"id", 30}, {"nickname", "阿澈"}}},
              {"causer", {{"content", "<p>写得真好</p>"}}}};
}

Json NoticeFixture::chatMessage(qint64 id, qint64 sender, bool mention) {
  // Without a mention this stays an empty array, not null.
  Json mentions = Json::array();
  if (mention) mentions.push_back(Json{{"id", 7}});
  return Json{{"id", id},
              {"sender", {{"id", sender}, {"nickname", "小白"}}},
              {"text", "你好"},
              {"mentions", mentions}};
}
