#include "feeds_helper.h"

QList<FakeReads::Call> FakeReads::callsTo(const QString& path) const {
  QList<Call> out;
  for (const Call& call : calls)
    if (call.path == path) out.append(call);
  return out;
}

QCoro::Task<Json> FakeReads::run(QString path, Json params) {
  calls.append({path, params});
  if (gate) {
    const std::shared_ptr<Completion> waiting = gate;
    co_await wait(waiting);
  }
  Json result = answer(path, params);
  co_return result;
}

Json listPage(Json posts, qint64 totalPages) {
  Json page = Json::object();
  page["data"] = std::move(posts);
  page["meta"]["pagination"]["total_pages"] = totalPages;
  return page;
}

Json post(qint64 id, qint64 author, const char* createdAt, Json extra) {
  Json row = Json::object();
  row["id"] = id;
  row["user_id"] = author;
  row["user"] = {{"id", author}, {"nickname", "作者" + std::to_string(author)}};
  if (createdAt) row["created_at"] = createdAt;
  for (auto it = extra.begin(); it != extra.end(); ++it) row[it.key()] = it.value();
  return row;
}

#include "core/config/deployment.h"
#include "core/net/host_link.h"
#include "core/state/app_state.h"
#include "core/state/browse_cache.h"
#include "core/updates/patch_updates.h"
#include "fake_deployment.h"
#include "fake_keychain.h"
#include "no_patch_engine.h"
#include "test_await.h"

FeedHost::FeedHost()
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

FeedHost::~FeedHost() { host_link::setMessenger(nullptr); }

namespace {
FakeReply ok(Json data) { return FakeReply::json(Json{{"code", 0}, {"data", std::move(data)}}); }
}  // namespace

FeedSite::FeedSite()
    : dir(std::make_unique<QTemporaryDir>()),
      host(std::make_unique<FeedHost>()),
      site(std::make_unique<FakeServer>()),
      service(std::make_unique<FakeServer>()),
      follows(std::make_unique<FakeFollowService>(*service)),
      cache(std::make_unique<BrowseCache>()) {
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
  site->onPrefix("GET", "/api/v1/category", ok(Json::array()));
  site->on("GET", "/api/v1/user/info", [this](const RecordedRequest& request) {
    const qint64 id = request.queryItem("id").toLongLong();
    if (!people.contains(id)) return FakeReply::json(Json{{"code", 404}, {"message", "用户不存在"}}, 404);
    return ok(people.value(id));
  });
  site->on("GET", "/api/v1/post/list", [this](const RecordedRequest& request) {
    const qint64 page = std::max<qint64>(1, request.queryItem("page").toLongLong());
    const qint64 perPage = std::max<qint64>(1, request.queryItem("per_page").toLongLong());
    const qint64 author = request.queryItem("user_id").toLongLong();
    QList<Json> rows;
    for (const Json& post : posts)
      if (author == 0 || post["user_id"] == Json(author)) rows.append(post);
    Json data = Json::array();
    for (qint64 i = (page - 1) * perPage; i < rows.size() && i < page * perPage; ++i) data.push_back(rows[i]);
    const qint64 pages = std::max<qint64>(1, (rows.size() + perPage - 1) / perPage);
    return FakeReply::json(
        Json{{"code", 0}, {"data", data}, {"meta", {{"pagination", {{"total_pages", pages}}}}}});
  });
  AppState::Options options;
  options.supportDirectory = dir->path() + "/support";
  options.cache = cache.get();
  options.patchEngine = [] { return std::make_unique<NoPatchEngine>(); };
  state = std::make_unique<AppState>(std::move(options));
  test::await(state->initialize());
}

FeedSite::~FeedSite() { state.reset(); }

void FeedSite::addAuthor(qint64 id, const QString& nickname) {
  people.insert(id, Json{{"id", id},
                         {"nickname", nickname.toStdString()},
                         {"avatar", ""},
                         {"level", 3},
                         {"post_count", 2},
                         {"follower_count", 9},
                         {"description", "写点东西"}});
  follows->addPerson(id, nickname);
}

void FeedSite::addPost(Json post) { posts.prepend(std::move(post)); }

void FeedSite::signIn(bool identity) {
  test::await(state->login(QStringLiteral("me"), QStringLiteral("pw"), false));
  if (identity) test::await(state->enableIdentity());
}
