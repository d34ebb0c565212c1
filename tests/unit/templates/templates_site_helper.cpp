#include "templates_site_helper.h"

#include "core/config/deployment.h"
#include "core/net/host_link.h"
#include "core/state/app_state.h"
#include "core/state/browse_cache.h"
#include "fake_deployment.h"
#include "fake_keychain.h"
#include "no_patch_engine.h"
#include "test_await.h"

TemplatesHost::TemplatesHost()
    : storage(QString::fromLatin1(host_link::secureStorage), bus.hostSide()),
      notifications(QString::fromLatin1(host_link::notifications), bus.hostSide()),
      platform(QString::fromLatin1(host_link::platform), bus.hostSide()) {
  host_link::setMessenger(bus.appSide());
  storage.setMethodCallHandler([this](const engine::MethodCall& call, engine::MethodResult result) {
    if (vaultFails && call.method == QLatin1String("write"))
      return result.error("secure_storage", QStringLiteral("系统钥匙串暂不可用，请确认登录钥匙串已解锁。"));
    test::answerFromMap(vault, call, std::move(result));
  });
  notifications.setMethodCallHandler([](const engine::MethodCall&, engine::MethodResult r) { r.success(); });
  platform.setMethodCallHandler([](const engine::MethodCall&, engine::MethodResult r) {
    r.success(QVariantMap{{"host", QString()}, {"port", 0}});
  });
}

TemplatesHost::~TemplatesHost() { host_link::setMessenger(nullptr); }

TemplatesSite::TemplatesSite() {
  dir = std::make_unique<QTemporaryDir>();
  site = std::make_unique<FakeServer>();
  service = std::make_unique<FakeServer>();
  posts = std::make_unique<FakeSitePosts>(*site);
  posts->user = Json{{"id", me}, {"nickname", "我"}};
  follows = std::make_unique<FakeFollowService>(*service);
  FakeDeployment fake;
  fake.setSite(*site);
  fake.setService(*service);
  fake.publicWeb.insert(QStringLiteral("steam_api_origin"), service->origin());
  deployment::setCurrent(deployment::load(fake.write(dir->path() + "/deployment.json")));
  site->on("GET", "/login", [](const RecordedRequest&) {
    return FakeReply::text("<html></html>", 200, "text/html")
        .header("Set-Cookie", "XSRF-TOKEN=tok; Path=/")
        .header("Set-Cookie", "harbek_session=s1; Path=/; HttpOnly");
  });
  site->on("POST", "/api/v1/auth/login", [](const RecordedRequest& request) {
    const qint64 id = request.json().value("login", "") == "other" ? other : me;
    return FakeReply::json(Json{{"code", 0}, {"data", {{"id", id}, {"nickname", "我"}}}});
  });
  site->onPrefix(
      "GET", "/api/v1/category",
      FakeReply::json(
          Json{{"code", 0},
               {"data", Json::array({Json{{"id", 3}, {"name", "游戏"}, {"children", Json::array()}}})}}));
  site->onPrefix("GET", "/api/v1/post/search", FakeReply::json(Json{{"code", 0}, {"data", Json::array()}}));
  service->on("GET", "/api/appdetails",
              FakeReply::json(Json{
                  {"2048",
                   {{"success", true},
                    {"data",
                     {{"name", "Lantern Harbor"},
                      {"type", "game"},
                      {"short_description", "A cozy exploration game about a lighthouse keeper."},
                      {"detailed_description", "<p>Repair the old lighthouse and light the way home.</p>"},
                      {"header_image", "https://cdn.example.com/2048/header.jpg"}}}}}}));
  host = std::make_unique<TemplatesHost>();
  cache = std::make_unique<BrowseCache>();
  cache->setDirectory(dir->path() + "/cache");
  AppState::Options options;
  options.supportDirectory = dir->path() + "/support";
  options.cache = cache.get();
  options.patchEngine = [] { return std::make_unique<NoPatchEngine>(); };
  state = std::make_unique<AppState>(std::move(options));
  test::await(state->initialize());
}

TemplatesSite::~TemplatesSite() {
  state.reset();
  host.reset();
}

void TemplatesSite::signIn(const QString& login) {
  test::await(state->login(login, QStringLiteral("pw"), false));
}
