#include "chat_helper.h"

#include "core/config/deployment.h"
#include "core/net/host_link.h"
#include "core/state/app_state.h"
#include "core/state/browse_cache.h"
#include "fake_deployment.h"
#include "fake_keychain.h"
#include "no_patch_engine.h"
#include "test_await.h"

ChatHost::ChatHost()
    : storage(host_link::secureStorage, bus.hostSide()),
      notifications(host_link::notifications, bus.hostSide()),
      platform(host_link::platform, bus.hostSide()) {
  host_link::setMessenger(bus.appSide());
  storage.setMethodCallHandler([this](const engine::MethodCall& call, engine::MethodResult result) {
    test::answerFromMap(vault, call, std::move(result));
  });
  notifications.setMethodCallHandler(
      [](const engine::MethodCall&, engine::MethodResult result) { result.success(); });
  platform.setMethodCallHandler([](const engine::MethodCall&, engine::MethodResult result) {
    result.success(QVariantMap{{"host", QString()}, {"port", 0}});
  });
}

ChatHost::~ChatHost() { host_link::setMessenger(nullptr); }

namespace {
FakeReply ok(Json data) { return FakeReply::json(Json{{"code", 0}, {"data", std::move(data)}}); }
}  // namespace

ChatSite::ChatSite()
    : dir(std::make_unique<QTemporaryDir>()),
      host(std::make_unique<ChatHost>()),
      site(std::make_unique<FakeServer>()),
      service(std::make_unique<FakeServer>()),
      follows(std::make_unique<FakeFollowService>(*service)),
      cache(std::make_unique<BrowseCache>()) {
  auto who = [this](const QByteArray& authorization) { return follows->userOf(authorization); };
  images = std::make_unique<FakeChatImages>(*service, who);
  chat = std::make_unique<FakeChatService>(*service, who, [this](qint64 id) { return follows->person(id); });
  privates =
      std::make_unique<FakePrivateService>(*service, who, [this](qint64 id) { return follows->person(id); });
  for (qint64 id : {me, qint64(2048), qint64(3072)}) privates->enable(id);
  follows->addPerson(me, QStringLiteral("我"));
  follows->addPerson(2048, QStringLiteral("云栖"));
  follows->addPerson(3072, QStringLiteral("拾光"));
  FakeDeployment fake;
  fake.setSite(*site);
  fake.setService(*service);
  deployment::setCurrent(deployment::load(fake.write(dir->path() + "/deployment.json")));
  site->on("GET", "/login", [](const RecordedRequest&) {
    return FakeReply::text("<html></html>", 200, "text/html")
        .header("Set-Cookie", "XSRF-TOKEN=tok; Path=/")
        .header("Set-Cookie", "harbek_session=s1; Path=/; HttpOnly");
  });
  site->on("POST", "/api/v1/auth/login", ok(Json{{"id", me}, {"nickname", "我"}}));
  site->on("GET", "/api/v1/auth/me", ok(Json{{"id", me}, {"nickname", "我"}}));
  site->onPrefix("GET", "/api/v1/category", ok(Json::array()));
  AppState::Options options;
  options.supportDirectory = dir->path() + "/support";
  options.cache = cache.get();
  options.patchEngine = [] { return std::make_unique<NoPatchEngine>(); };
  state = std::make_unique<AppState>(std::move(options));
  test::await(state->initialize());
}

ChatSite::~ChatSite() { state.reset(); }

void ChatSite::signIn(bool identity) {
  test::await(state->login(QStringLiteral("me"), QStringLiteral("pw"), false));
  if (identity) test::await(state->enableIdentity());
}
