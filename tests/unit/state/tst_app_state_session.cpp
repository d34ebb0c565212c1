// Start-up, sign-in, identity and site reads of the application state against fake site and
// service servers.
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include "base/failure.h"
#include "core/config/deployment.h"
#include "core/feeds/following_feed_store.h"
#include "core/state/account_guard.h"
#include "core/state/app_state.h"
#include "core/state/browse_cache.h"
#include "core/state/secure_vault.h"
#include "fake_server.h"
#include "state_helper.h"
#include "test_await.h"
#include "test_ca.h"

using test::await;

namespace {

Json user(qint64 id, const std::string& nickname = "墨客") {
  Json record = Json::object();
  record["id"] = id;
  record["nickname"] = nickname;
  record["avatar"] = "https://example.org/a.png";
  return record;
}

// The envelope of a successful site reply, code 0 with the payload under "data". The service's
// replies in these tests go out without it.
FakeReply ok(const Json& data) {
  Json body = Json::object();
  body["code"] = 0;
  body["data"] = data;
  return FakeReply::json(body);
}

// The same shape serves as the service's session reply and, as text, as the saved identity in the
// vault. The expiry is written in UTC to whole seconds, so tests keep well away from the edge: an
// hour ahead or a minute past.
Json identityFor(qint64 id, const QDateTime& expires, const std::string& token = "tok-1") {
  Json identity = Json::object();
  identity["token"] = token;
  identity["expires_at"] = expires.toUTC().toString(Qt::ISODate).toStdString();
  identity["user"] = user(id);
  return identity;
}

QString text(const Json& value) { return QString::fromStdString(value.dump()); }

// The saved form keeps the cookie's attributes; requests carry just the pair, "session=abc".
const QString rememberedJar = QStringLiteral(R"([{"cookie":"session=abc; Path=/"}])");

}  // namespace

// init builds the servers, host, cache and directory, but not the state: each test first fills the
// vault and sets the replies that start-up will read, then makes the state. Tests that need a
// second start reset the state and make another over the same directory and vault.
class AppStateSessionTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> root;
  std::unique_ptr<FakeServer> site;
  std::unique_ptr<FakeServer> service;
  std::unique_ptr<test::FakeHost> host;
  std::unique_ptr<BrowseCache> cache;
  std::unique_ptr<AppState> state;
  // The one time source of both the state and the cache. Moving it forward ages cached copies and
  // ends short time windows without waiting.
  QDateTime clock;

  // The state gets a plain pointer to the cache and a callback into this object, so it has to go
  // before either of them.
  void makeState() {
    state = std::make_unique<AppState>(stateOptions(root->path(), cache.get(), [this] { return clock; }));
  }
  // A session the site knows: remembered cookies and "auth/me" for user 7.
  void rememberedSession() {
    host->vault.insert(SecureVaultKeys::websiteCookies, rememberedJar);
    site->on("GET", "/api/v1/auth/me", ok(user(7)));
  }
  // Whatever start-up should find, such as a saved identity, must be in the vault before this
  // call.
  void startSignedIn() {
    rememberedSession();
    makeState();
    await(state->initialize());
    QCOMPARE(state->uid(), 7);
  }
  // Signed in as user 7 with a saved identity; the site now knows the user as "新名字".
  void signedInWithARenamedProfile() {
    // The order makes the difference: start-up sees the old nickname in both the identity and the
    // site's answer, and the later reply for "auth/me" then replaces the earlier one. A sync
    // therefore finds a changed name.
    host->vault.insert(SecureVaultKeys::chat(7), text(identityFor(7, clock.addSecs(3600))));
    startSignedIn();
    site->on("GET", "/api/v1/auth/me", ok(user(7, "新名字")));
    Json synced = Json::object();
    synced["user"] = user(7, "新名字");
    service->on("POST", "/dm/v1/profile/sync", FakeReply::json(synced));
    service->on("GET", "/v1/me", FakeReply::json(Json::object()));
  }
  // The two requests of a sign-in: the page that hands out a session cookie, then the post that
  // answers with the user.
  void routeLogin(qint64 id) {
    site->on("GET", "/login", FakeReply::text("<html></html>").header("Set-Cookie", "session=fresh; Path=/"));
    site->on("POST", "/api/v1/auth/login", ok(user(id)));
  }

 private Q_SLOTS:
  void init() {
    root = std::make_unique<QTemporaryDir>();
    site = std::make_unique<FakeServer>();
    service = std::make_unique<FakeServer>();
    // The deployment is shared by the whole process. Setting both origins before each test also
    // undoes the unreachable site origin that one row of startUp leaves behind.
    Deployment d = deployment::current();
    d.siteOrigin = site->origin();
    d.serviceOrigin = service->origin();
    d.trustedCaFile = TestCa::instance().caPemPath();
    deployment::setCurrent(d);
    host = std::make_unique<test::FakeHost>();
    cache = std::make_unique<BrowseCache>();
    clock = QDateTime::currentDateTime();
    cache->setClock([this] { return clock; });
    // A default answer, so that tests which sign out with an identity need no route of their own.
    service->on("POST", "/dm/v1/logout", FakeReply::json(Json::object()));
  }
  void cleanup() {
    // A static flag that outlives the state; a test that fails between setting and clearing it
    // would otherwise change the reads of the next one.
    AppState::setBrowsingRevalidate(false);
    // The state goes first because it uses the cache, the host and the servers; the directory goes
    // last, after everything that may have files in it.
    state.reset();
    cache.reset();
    host.reset();
    service.reset();
    site.reset();
    root.reset();
  }

  void startUp_data() {
    QTest::addColumn<int>("status");  // 0: the site cannot be reached
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<qint64>("uid");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("cookiesKept");
    QTest::newRow("confirmed") << 200 << QByteArray(R"({"code":0,"data":{"id":7,"nickname":"墨客"}})")
                               << qint64(7) << QString() << true;
    // 419 and 401 both mean that the session has ended: the cookies are deleted and no error is
    // shown. The failures below leave the user signed out as well, but keep the cookies and report
    // an error.
    QTest::newRow("419 expired") << 419 << QByteArray("{}") << qint64(0) << QString() << false;
    QTest::newRow("401 expired") << 401 << QByteArray("{}") << qint64(0) << QString() << false;
    QTest::newRow("500 message") << 500 << QByteArray(R"({"message":"维护中"})") << qint64(0)
                                 << QString("维护中") << true;
    // Without a "message" in the body the error falls back to a general text.
    QTest::newRow("500 bare") << 500 << QByteArray("{}") << qint64(0) << QString("请求失败") << true;
    QTest::newRow("no network") << 0 << QByteArray() << qint64(0)
                                << QString("暂时无法连接网站，请检查客户端的网络与代理设置后重试") << true;
  }
  void startUp() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(qint64, uid);
    QFETCH(QString, error);
    QFETCH(bool, cookiesKept);
    host->vault.insert(SecureVaultKeys::websiteCookies, rememberedJar);
    if (status == 0) {
      Deployment d = deployment::current();
      // Nothing is expected to listen on port 1, so the connection itself fails and there is no
      // HTTP status to read.
      d.siteOrigin = QStringLiteral("https://localhost:1");
      deployment::setCurrent(d);
    } else {
      site->on("GET", "/api/v1/auth/me", FakeReply::text(body, status, "application/json"));
    }
    makeState();
    await(state->initialize(), 60000);
    QVERIFY(!state->loading());
    QCOMPARE(state->uid(), uid);
    QCOMPARE(state->startupError(), error);
    QCOMPARE(host->vault.contains(SecureVaultKeys::websiteCookies), cookiesKept);
    if (status != 0) {
      const auto me = site->requestsTo("/api/v1/auth/me");
      QCOMPARE(me.size(), 1);
      QCOMPARE(me[0].queryItem("include"), QStringLiteral("roles,permissions,meta"));
      // The attributes of the saved cookie, here the path, are not sent back.
      QCOMPARE(me[0].header("Cookie"), QByteArray("session=abc"));
    }
    // Signed out at the end: the host is told to stop system notifications.
    QCOMPARE(host->configures.size(), uid > 0 ? 0 : 1);
    // The category tree is asked for once the site has confirmed the session, and only then.
    if (uid > 0) QVERIFY(site->waitForRequestsTo("/api/v1/category/list"));
    if (status != 0) QCOMPARE(site->requestsTo("/api/v1/category/list").size(), uid > 0 ? 1 : 0);
  }

  void identityIsLoadedOnlyForItsUserAndWhileValid_data() {
    QTest::addColumn<qint64>("owner");
    QTest::addColumn<int>("expiresIn");
    QTest::addColumn<bool>("verified");
    QTest::newRow("valid") << qint64(7) << 3600 << true;
    QTest::newRow("expired") << qint64(7) << -60 << false;
    // Filed under user 7's key but made out to user 5: the user inside the record decides, not the
    // key it was found under.
    QTest::newRow("other user") << qint64(5) << 3600 << false;
  }
  void identityIsLoadedOnlyForItsUserAndWhileValid() {
    QFETCH(qint64, owner);
    QFETCH(int, expiresIn);
    QFETCH(bool, verified);
    // The expiry is relative to the test's clock: 3600 gives an hour left, -60 an identity that
    // ended a minute ago.
    host->vault.insert(SecureVaultKeys::chat(7), text(identityFor(owner, clock.addSecs(expiresIn))));
    startSignedIn();
    QCOMPARE(state->verified(), verified);
    QCOMPARE(state->token().isEmpty(), !verified);
    QVERIFY(host->vault.contains(SecureVaultKeys::chat(7)));  // an expired one stays in the vault
  }

  void loginAndLogoutMoveTheGenerations() {
    makeState();
    await(state->initialize());
    // Put in after start-up, so it has to be the login that loads it and makes the state verified.
    host->vault.insert(SecureVaultKeys::chat(9), text(identityFor(9, clock.addSecs(3600))));
    routeLogin(9);
    site->on("GET", "/api/v1/category/list", ok(Json::array({Json::parse(R"({"id":1,"name":"游戏"})")})));
    QSignalSpy changes(state.get(), &AppState::changed);
    // The spaces around the name are cut before it is sent, as the check of the request's "login"
    // field shows.
    await(state->login("  reader@example.org ", "pw", true));
    QCOMPARE(state->uid(), 9);
    // The login moves the generation to 1 and the logout below to 2, so work begun under one
    // sign-in can be told from work of the next.
    QCOMPARE(state->generation(), 1);
    QVERIFY(state->verified());
    QCOMPARE(site->requestsTo("/api/v1/auth/login")[0].json()["login"], Json("reader@example.org"));
    QVERIFY(changes.count() >= 1);
    // The categories are fetched apart from the login, which may return before they are there;
    // hence the polling.
    QTRY_COMPARE_WITH_TIMEOUT(state->categories().size(), size_t(1), 20000);
    const int social = state->socialGeneration();
    // What a store built on the session part sees of the same sign-out.
    const Session& session = state->session();
    // A guard belongs to the sign-in it was made under. After the logout holds() turns false and
    // require() throws, which stops a longer operation between two of its steps.
    const AccountGuard signedIn(&session);
    QVERIFY(signedIn.holds());

    await(state->logout());
    QCOMPARE(session.uid(), 0);
    QCOMPARE(session.generation(), 2);
    QVERIFY(!session.verified());
    QVERIFY(!session.user());
    QVERIFY(!signedIn.holds());
    try {
      signedIn.require();
      QFAIL("a step of the signed-out account went on");
    } catch (const ApiFailure& failure) {
      QCOMPARE(failure.code(), 409);
      QCOMPARE(failure.message(), QStringLiteral("账号已切换"));
    }
    QCOMPARE(state->uid(), 0);
    QCOMPARE(state->generation(), 2);
    QCOMPARE(state->socialGeneration(), social + 1);
    QVERIFY(!state->identity());
    QVERIFY(state->categories().empty());
    QVERIFY(!host->vault.contains(SecureVaultKeys::chat(9)));
    QVERIFY(!host->vault.contains(SecureVaultKeys::websiteCookies));
    const auto logout = service->requestsTo("/dm/v1/logout");
    QCOMPARE(logout.size(), 1);
    // The service is told with the token of the identity being dropped, so the logout has to use
    // it before it is gone.
    QCOMPARE(logout[0].header("Authorization"), QByteArray("Bearer tok-1"));
    // Logging out while signed out touches no identity and calls no service.
    await(state->logout());
    QCOMPARE(service->requestsTo("/dm/v1/logout").size(), 1);
    // A guard outliving its session never holds.
    const AccountGuard signedOut(&session);
    QVERIFY(signedOut.holds());
    state.reset();
    QVERIFY(!signedOut.holds());
  }

  void readFinishingAfterLogoutIsDropped() {
    startSignedIn();
    FakeReply slow = ok(Json::array());
    // Held until the logout below has finished.
    slow.gate = ReplyGate::make();
    site->on("GET", "/api/v1/post/list", slow);
    Json params = Json::object();
    params["page"] = 1;
    auto read = state->get("post/list", params);
    // The logout must come while the request is under way; without this wait it could run before
    // the site had seen the read.
    QVERIFY(site->waitForRequestsTo("/api/v1/post/list"));
    await(state->logout());
    slow.gate->open();
    try {
      await(std::move(read));
      QFAIL("the read of the old account came through");
    } catch (const ApiFailure& failure) {
      QCOMPARE(failure.code(), 409);
    }
    // The late answer must not reach the cache under the old account's key either, or user 7 would
    // find it there at the next sign-in.
    QVERIFY(!cache->json(browse_cache::browsingKey(7, "post/list", params)));
  }

  void stateGoingAwayEndsReadsInFlight() {
    startSignedIn();
    // The head arrives, the body never ends.
    FakeReply endless = ok(Json::array());
    // The second chunk is due 60 s after the first, long after the state is gone, so the reply
    // can't complete during the test.
    endless.chunks = {QByteArray("{\"code\":0,"), QByteArray("\"data\":[]}")};
    endless.chunkDelayMs = 60000;
    site->on("GET", "/api/v1/post/list", endless);
    Json params = Json::object();
    params["page"] = 1;
    auto first = state->get("post/list", params);
    // An equal read started while the first is open joins its request, so this covers a waiting
    // reader as well as the one that asked.
    auto shared = state->get("post/list", params);
    QVERIFY(site->waitForRequestsTo("/api/v1/post/list"));
    QTest::qWait(200);
    state.reset();
    // Both have to end with an exception instead of hanging. QFAIL returns from the test and
    // doesn't throw by default, so the catch below doesn't hide it.
    for (auto* read : {&first, &shared}) {
      try {
        await(std::move(*read));
        QFAIL("a read outlived the state");
      } catch (const std::exception&) {
      }
    }
  }

  void stateGoingAwayWhileTheKeychainWorksStopsThere() {
    // Start-up: two removals left by a failed logout; the state goes during the first.
    {
      QFile file(root->filePath("library.json"));
      QVERIFY(file.open(QIODevice::WriteOnly));
      // Cookies first, identity second: the order lets the test hold the first removal and then
      // see whether the second is still begun.
      const QString pending = QStringLiteral(R"({"pendingVaultRemovals":["%1","%2"]})")
                                  .arg(SecureVaultKeys::websiteCookies, SecureVaultKeys::chat(7));
      file.write(pending.toUtf8());
    }
    // A vault call on a held key waits until release(), which leaves time to destroy the state in
    // the middle of it.
    host->heldKeys.insert(SecureVaultKeys::websiteCookies);
    makeState();
    auto start = state->initialize();
    QTRY_VERIFY_WITH_TIMEOUT(!host->held.isEmpty(), 10000);
    state.reset();
    host->release();
    // The coroutine outlives its state and must still finish, without an exception and without
    // going on to the next removal.
    await(std::move(start));
    QVERIFY(!host->vaultCalls.contains("delete " + SecureVaultKeys::chat(7)));

    // A profile sync: the state goes while the new identity is being saved.
    QVERIFY(QFile::remove(root->filePath("library.json")));
    signedInWithARenamedProfile();
    // Held only after start-up has finished, so that it is the sync's save that stops here.
    host->heldKeys.insert(SecureVaultKeys::chat(7));
    auto sync = state->syncProfile(true);
    QTRY_VERIFY_WITH_TIMEOUT(!host->held.isEmpty(), 10000);
    state.reset();
    host->release();
    await(std::move(sync));
    // The request for "/v1/me" would come after the save; none may go out once the state is gone.
    QVERIFY(service->requestsTo("/v1/me").isEmpty());
  }

  void identityMadeAcrossALogoutIsNotSaved() {
    startSignedIn();
    FakeReply slow = FakeReply::json(identityFor(7, clock.addSecs(3600)));
    slow.gate = ReplyGate::make();
    service->on("POST", "/dm/v1/session", slow);
    auto enabling = state->enableIdentity();
    // The service has the request but its answer is held, so the logout falls between asking for
    // the identity and saving it.
    QVERIFY(service->waitForRequestsTo("/dm/v1/session"));
    const Json sent = service->requestsTo("/dm/v1/session").last().json();
    QCOMPARE(sent["site_cookie"], Json("session=abc"));
    QCOMPARE(sent["expected_user_id"], Json(7));
    await(state->logout());
    slow.gate->open();
    try {
      await(std::move(enabling));
      QFAIL("saved");
    } catch (const ApiFailure& failure) {
      QCOMPARE(failure.code(), 409);
      // The same code 409 as for a dropped read, but with a text that says the identity was not
      // saved.
      QCOMPARE(failure.message(), QStringLiteral("账号已切换，认证未保存"));
    }
    QVERIFY(!host->vault.contains(SecureVaultKeys::chat(7)));
    // The answer carried a valid identity for user 7; it may end up neither in the vault nor in
    // memory.
    QVERIFY(!state->identity());
  }

  void enableIdentityNeedsASession() {
    makeState();
    await(state->initialize());
    // No reply is set up for the session request: the refusal, code 401 with its own text, comes
    // from the state.
    try {
      await(state->enableIdentity());
      QFAIL("no failure");
    } catch (const ApiFailure& failure) {
      QCOMPARE(failure.code(), 401);
      QCOMPARE(failure.message(), QStringLiteral("请先登录墨舍账号"));
    }
  }

  void identityExpiresWhenTheServiceRefusesIt() {
    startSignedIn();
    service->on("POST", "/dm/v1/session", FakeReply::json(identityFor(7, clock.addSecs(3600))));
    await(state->enableIdentity());
    QVERIFY(state->verified());
    QVERIFY(host->vault.contains(SecureVaultKeys::chat(7)));
    // A service read hands back the body as it came, and carries the identity's token.
    service->on("GET", "/dm/v1/follows", FakeReply::json(Json::parse(R"({"items":[]})")));
    QCOMPARE(await(state->social("/dm/v1/follows")), Json::parse(R"({"items":[]})"));
    QCOMPARE(service->requestsTo("/dm/v1/follows").last().header("Authorization"),
             QByteArray("Bearer tok-1"));

    // The chat socket's refusal: dropped in memory, kept in the vault.
    state->expireIdentity();
    QVERIFY(!state->verified());
    QVERIFY(host->vault.contains(SecureVaultKeys::chat(7)));
    try {
      // With the identity gone from memory the call fails with a request to verify first, although
      // the vault still has a copy.
      await(state->social("/dm/v1/follows"));
      QFAIL("no failure");
    } catch (const ApiFailure& failure) {
      QCOMPARE(failure.message(), QStringLiteral("请先认证墨舍账号"));
    }

    // A 401 of the service: dropped and deleted.
    await(state->loadIdentity());
    QVERIFY(state->verified());
    const int clears = state->followingFeed().generation();
    service->on("GET", "/dm/v1/follows", FakeReply::json(Json::parse(R"({"message":"expired"})"), 401));
    QVERIFY_THROWS_EXCEPTION(ApiFailure, await(state->social("/dm/v1/follows")));
    QVERIFY(!state->identity());
    QVERIFY(!host->vault.contains(SecureVaultKeys::chat(7)));
    // The refusal moves the following feed's generation on by exactly one.
    QCOMPARE(state->followingFeed().generation(), clears + 1);
  }

  void freshRevalidatedAndOfflineCopies() {
    startSignedIn();
    Json post = Json::parse(R"({"id":3,"title":"旧"})");
    site->on("GET", "/api/v1/post/info", ok(post));
    Json params = Json::object();
    params["id"] = 3;
    const Json first = await(state->get("post/info", params));
    QVERIFY(!first.contains("_lyrano_cache"));
    QCOMPARE(site->requestsTo("/api/v1/post/info").size(), 1);

    // 200 s is still within the 300 s a copy counts as fresh, so the request count stays at 1. A
    // cached answer is an object with the payload under "data" and a mark beside it; the first
    // answer, straight from the site, has no mark.
    clock = clock.addSecs(200);
    const Json cached = await(state->get("post/info", params));
    QCOMPARE(cached["_lyrano_cache"], Json(true));
    QCOMPARE(cached["data"], post);
    QCOMPARE(site->requestsTo("/api/v1/post/info").size(), 1);

    // The flag sends even a fresh copy's read to the site: the count goes from 1 to 2 with the
    // clock unmoved.
    AppState::setBrowsingRevalidate(true);
    await(state->get("post/info", params));
    AppState::setBrowsingRevalidate(false);
    QCOMPARE(site->requestsTo("/api/v1/post/info").size(), 2);

    // Within 3 s after a write, reads go to the site.
    site->on("POST", "/api/v1/comment/create", ok(Json::object()));
    await(state->post("comment/create", Json::parse(R"({"content":"好"})")));
    await(state->get("post/info", params));
    QCOMPARE(site->requestsTo("/api/v1/post/info").size(), 3);
    // The read just before stored a new copy. 4 s later the window after the write is over and
    // that copy is fresh, so the count stays at 3.
    clock = clock.addSecs(4);
    await(state->get("post/info", params));
    QCOMPARE(site->requestsTo("/api/v1/post/info").size(), 3);

    // Older than 300 s: asked again; the site down: the last copy, marked offline.
    clock = clock.addDays(2);
    site->on("GET", "/api/v1/post/info", FakeReply::json(Json::parse(R"({"message":"忙"})"), 503));
    const Json offline = await(state->get("post/info", params));
    QCOMPARE(site->requestsTo("/api/v1/post/info").size(), 4);
    QCOMPARE(offline["_lyrano_cache"], Json(true));
    QCOMPARE(offline["_lyrano_offline"], Json(true));
    // Id 4 was never read, so there is no copy to fall back on and the site's own code and message
    // come through.
    Json other = Json::object();
    other["id"] = 4;
    try {
      await(state->get("post/info", other));
      QFAIL("no failure");
    } catch (const ApiFailure& failure) {
      QCOMPARE(failure.code(), 503);
      QCOMPARE(failure.message(), QStringLiteral("忙"));
    }
  }

  void expiredSessionOnAReadSignsOut() {
    startSignedIn();
    Json params = Json::object();
    params["id"] = 3;
    site->on("GET", "/api/v1/post/info", ok(Json::object()));
    await(state->get("post/info", params));
    // 400 s is past the 300 s limit, so the read goes to the site. An old copy exists, but a 401
    // is not answered from it as a 503 is: the read fails and the account is signed out.
    clock = clock.addSecs(400);
    site->on("GET", "/api/v1/post/info", FakeReply::json(Json::object(), 401));
    try {
      await(state->get("post/info", params));
      QFAIL("no failure");
    } catch (const ApiFailure& failure) {
      QCOMPARE(failure.code(), 401);
      QCOMPARE(failure.message(), QStringLiteral("登录已过期，请重新登录"));
    }
    QCOMPARE(state->uid(), 0);
    QVERIFY(!host->vault.contains(SecureVaultKeys::websiteCookies));
  }

  void equalReadsShareOneRequest() {
    startSignedIn();
    FakeReply held = ok(Json::array());
    held.gate = ReplyGate::make();
    site->on("GET", "/api/v1/post/list", held);
    Json params = Json::object();
    params["page"] = 1;
    Json sameAsText = Json::object();
    // The number 1 and the text "1" give the same query, so this read counts as equal to the
    // first.
    sameAsText["page"] = "1";
    auto a = state->get("post/list", params);
    auto b = state->get("post/list", sameAsText);
    // Set just around the start of `c` and cleared before anything is awaited: the flag counts at
    // the moment of the call.
    AppState::setBrowsingRevalidate(true);
    auto c = state->get("post/list", params);
    AppState::setBrowsingRevalidate(false);
    Json filtered = params;
    filtered["status"] = "draft";
    auto d = state->get("post/list", filtered);
    auto e = state->get("post/list", filtered);
    // Every read is asked before the first answer can come.
    held.gate->open();
    QCOMPARE(await(std::move(a)), await(std::move(b)));
    await(std::move(c));
    await(std::move(d));
    await(std::move(e));
    // a and b share; c revalidates; d and e carry a status and are never shared.
    QCOMPARE(site->requestsTo("/api/v1/post/list").size(), 4);
  }

  void logoutGoesOnPastFailingSteps() {
    host->vault.insert(SecureVaultKeys::chat(7), text(identityFor(7, clock.addSecs(3600))));
    startSignedIn();
    QVERIFY(state->verified());
    // Two steps of the logout fail here, the host's notifications and the deletion of the
    // identity. The failure is reported at the end, after the hook, the removal of the cookies and
    // the call to the service have all been done.
    host->notificationsFail = true;
    host->failingDeletes.insert(SecureVaultKeys::chat(7));
    bool hookRan = false;
    state->onLogout = [&] { hookRan = true; };
    QVERIFY_THROWS_EXCEPTION(std::exception, await(state->logout()));
    QVERIFY(hookRan);
    QCOMPARE(state->uid(), 0);
    QVERIFY(!host->vault.contains(SecureVaultKeys::websiteCookies));
    QCOMPARE(service->requestsTo("/dm/v1/logout").size(), 1);
    // The identity that could not be deleted is deleted at the next start, before anything else.
    host->notificationsFail = false;
    host->failingDeletes.clear();
    // A new state over the same directory and vault: the removal still owed has to come from what
    // the failed logout wrote down.
    state.reset();
    makeState();
    await(state->initialize());
    QVERIFY(!host->vault.contains(SecureVaultKeys::chat(7)));
    // The cookies did go at the logout, so this start finds no session to confirm.
    QCOMPARE(state->uid(), 0);
  }

  void historyCategoriesFilledForTheSignedInUser() {
    startSignedIn();
    Json post = Json::object();
    post["id"] = 11;
    post["categories"] = Json::array();
    await(state->addHistory(post));
    Json posts = Json::parse(R"([{"id":11,"categories":[{"id":2,"name":"游戏"},"x"]}])");
    // User 8 is not the one signed in, so the call changes nothing, as if it had been started
    // before a change of account.
    await(state->rememberHistoryCategories(8, posts));
    QVERIFY(state->history()[0]["categories"].empty());
    await(state->rememberHistoryCategories(7, posts));
    // The post is matched by its id, 11, and the entry "x" is left out because it is not an
    // object.
    QCOMPARE(state->history()[0]["categories"], Json::parse(R"([{"id":2,"name":"游戏"}])"));
  }

  void profileSyncPushesAChangedNickname() {
    signedInWithARenamedProfile();
    await(state->syncProfile(true));
    // The new name has to arrive in three places: the identity in memory, the user shown by the
    // state, and the saved copy in the vault.
    QCOMPARE((*state->identity())["user"]["nickname"], Json("新名字"));
    QCOMPARE(state->userMap().value("nickname").toString(), QStringLiteral("新名字"));
    QVERIFY(host->vault.value(SecureVaultKeys::chat(7)).contains("新名字"));
    // Within 60 s a second sync does nothing; unchanged profiles make no service call.
    await(state->syncProfile());
    QCOMPARE(service->requestsTo("/dm/v1/profile/sync").size(), 1);
    // Forced, so the 60 s limit doesn't stop it; it still posts nothing, because the site's name
    // now equals the one in the identity.
    await(state->syncProfile(true));
    QCOMPARE(service->requestsTo("/dm/v1/profile/sync").size(), 1);
  }
};

QTEST_GUILESS_MAIN(AppStateSessionTest)
#include "tst_app_state_session.moc"
