/*
 * Gives tests a fake site with login, post and category routes, and builds app states that run
 * against it. Route handlers look up users, posts, password and gates when a request arrives, so a
 * test may change them after construction. States borrow the fixture's cache and must not outlive
 * it. SignedInSite needs start() before signIn().
 */
#include "site_fixture.h"

#include "core/config/deployment.h"
#include "core/net/host_link.h"
#include "core/state/app_state.h"
#include "core/state/browse_cache.h"
#include "core/updates/patch_updates.h"
#include "fake_deployment.h"
#include "no_patch_engine.h"
#include "test_await.h"

SiteFixture::SiteFixture()
    : dir(std::make_unique<QTemporaryDir>()),
      host(std::make_unique<test::FakeHost>()),
      site(std::make_unique<FakeServer>()),
      service(std::make_unique<FakeServer>()),
      cache(std::make_unique<BrowseCache>()) {
  deployment.setSite(*site);
  deployment.setService(*service);
  deploy();

  // A plain GET hands out two cookies, the XSRF token and the session.
  site->on("GET", "/login", [](const RecordedRequest&) {
    return FakeReply::text("<html></html>", 200, "text/html")
        .header("Set-Cookie", "XSRF-TOKEN=tok; Path=/")
        .header("Set-Cookie", "harbek_session=s1; Path=/; HttpOnly");
  });
  // A body without a login or password reads as empty strings, so it takes the refusal branch
  // unless such a user was added.
  site->on("POST", "/api/v1/auth/login", [this](const RecordedRequest& request) {
    const Json body = request.json();
    const QString login = QString::fromStdString(body.value("login", std::string()));
    FakeReply reply;
    if (!users.contains(login) || body.value("password", std::string()) != password.toStdString()) {
      Json refused = Json::object();
      refused["code"] = 422;
      refused["message"] = "账号或密码错误";
      reply = FakeReply::json(refused, 422);
    } else {
      Json answer = Json::object();
      answer["code"] = 0;
      answer["data"] = users.value(login);
      reply = FakeReply::json(answer);
    }
    // Set after both branches, so a closed gate holds refusals as well as successful logins.
    reply.gate = loginGate;
    return reply;
  });
  site->on("GET", "/api/v1/post/info", [this](const RecordedRequest& request) {
    // A missing or non-numeric id becomes 0 and gets the 404, unless a post 0 was added. That 404
    // returns before the gate is attached, so postGate never delays it.
    const qint64 id = request.queryItem("id").toLongLong();
    if (!posts.contains(id)) {
      Json missing = Json::object();
      missing["code"] = 404;
      missing["message"] = "作品不存在";
      return FakeReply::json(missing, 404);
    }
    Json answer = Json::object();
    answer["code"] = 0;
    answer["data"] = posts.value(id);
    FakeReply reply = FakeReply::json(answer);
    reply.gate = postGate;
    return reply;
  });
  site->onPrefix("GET", "/api/v1/category", FakeReply::json(Json::parse(R"({"code":0,"data":[]})")));
}

// Defined here because the header only forward-declares BrowseCache, and unique_ptr needs the
// complete type to delete it.
SiteFixture::~SiteFixture() = default;

void SiteFixture::addUser(qint64 id, const QString& login, const QString& nickname) {
  Json user = Json::object();
  user["id"] = id;
  user["name"] = login.toStdString();
  user["nickname"] = nickname.toStdString();
  users.insert(login, user);
}

// The post must carry an integer "id"; adding the same id again replaces the earlier post.
void SiteFixture::addPost(const Json& post) { posts.insert(post["id"].get<qint64>(), post); }

std::unique_ptr<AppState> SiteFixture::newState(const QString& subdir) {
  AppState::Options options;
  options.supportDirectory = dir->path() + "/" + subdir;
  options.cache = cache.get();
  options.patchEngine = [] { return std::make_unique<NoPatchEngine>(); };
  return std::make_unique<AppState>(std::move(options));
}

std::unique_ptr<AppState> SiteFixture::startedState() {
  auto state = newState("support");
  test::await(state->initialize());
  return state;
}

void SiteFixture::signIn(AppState& state, const QString& login) {
  test::await(state.login(login, password, false));
}

void SiteFixture::deploy() {
  // Goes through a file and the loader, so later edits to `deployment` count only after another
  // deploy().
  deployment::setCurrent(deployment::load(deployment.write(dir->path() + "/deployment.json")));
}

SignedInSite::SignedInSite() {
  // Replaces the base's "secret"; the login route compares against the new value.
  password = QStringLiteral("pw");
  addUser(me, QStringLiteral("me"), QStringLiteral("我"));
  cache->setDirectory(dir->path() + "/cache");
}

// The state goes before the host and the servers it talks to.
SignedInSite::~SignedInSite() { state.reset(); }

void SignedInSite::start() { state = startedState(); }

void SignedInSite::signIn(const QString& login) { SiteFixture::signIn(*state, login); }
