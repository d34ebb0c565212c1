/*
 * Tests the site client from its HTTP requests down to the cookie jar kept in the host's vault.
 * Each test builds a NetFixture, scripts replies by method and path, and only then creates a
 * SiteApi, which takes its origin from the fixture. Answers feed cookies into the jar, the jar
 * supplies the headers of later requests, and after a remembered login it is also written to the
 * vault under "website.cookies". Tests therefore look at three places: the requests the server
 * recorded, the jar in memory and the vault item. Uploads are checked apart, because they treat
 * cookies, headers and errors differently.
 */
#include <QRegularExpression>
#include <QtTest>

#include "base/failure.h"
#include "base/json.h"
#include "core/diagnostics/diagnostic_store.h"
#include "core/net/site_api.h"
#include "net_helper.h"

using namespace nettest;
using namespace std::chrono_literals;

namespace {
// Expected for the redirects, 401 and 419 in answers_data(), whatever message the site itself
// sent.
const QString expired = QStringLiteral("登录已过期，请重新登录");
// Sixteen bytes are enough for upload() to name the file upload.png and label it image/png.
const QByteArray png = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452");

// Passes both ends of the array, so the length comes from the array and not from a terminating
// NUL.
Json parse(const QByteArray& text) { return Json::parse(text.constBegin(), text.constEnd()); }

FakeReply jsonReply(const char* text, int status = 200) { return FakeReply::json(Json::parse(text), status); }

// Keeps the order of the jar, so comparisons with this list check the order of cookies as well as
// their presence.
QStringList names(const SiteApi& site) {
  QStringList out;
  for (const SiteCookie& cookie : site.jar()) out.append(cookie.name);
  return out;
}

// The site's login page hands out the session and the XSRF cookie, as the real one does.
const char* const signedIn = R"({"code":0,"data":{"id":7,"name":"林"}})";

// Scripts both steps of a login: the page that sets the session and XSRF cookies, and the POST
// that adds remember_web. The second argument is the whole JSON answer to the POST, not just the
// user record, which lets loginRefusals() put in a refusal.
void serveLogin(FakeServer& server, const char* user = signedIn) {
  server.on("GET", "/login",
            FakeReply::text("<html></html>", 200, "text/html")
                .header("Set-Cookie", "laravel_session=abc; Path=/; HttpOnly")
                .header("Set-Cookie", "XSRF-TOKEN=tok%3D%3D; Path=/"));
  server.on("POST", "/api/v1/auth/login",
            jsonReply(user).header("Set-Cookie", "remember_web=r1; Max-Age=86400"));
}
}  // namespace

class SiteApiTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void headersOnEveryRequest() {
    NetFixture fx;
    serveLogin(fx.site);
    fx.site.on("GET", "/api/v1/posts", jsonReply(R"({"code":0,"data":[]})"));
    fx.site.on("POST", "/api/v1/comments", jsonReply(R"({"code":0})"));
    SiteApi site;

    // With false the path follows the origin directly, while true, as for "comments" below, puts
    // it under /api/v1/. A page fetched this way may be HTML and gives an empty object instead of
    // a format error.
    QCOMPARE(await(site.request(QStringLiteral("/login"), false)), Json::object());
    const RecordedRequest page = fx.site.requestsTo("/login").first();
    // The jar is still empty for the first request, so neither header is sent; both appear once
    // the page has set its cookies.
    QVERIFY(!page.hasHeader("Cookie"));
    QVERIFY(!page.hasHeader("X-XSRF-TOKEN"));

    Json params = Json::object();
    params["page"] = 2;
    // A null parameter is not dropped: it goes out as "simple=" with an empty value.
    params["simple"] = nullptr;
    await(site.get(QStringLiteral("posts"), params));
    Json body = Json::object();
    body["text"] = "你好";
    await(site.request(QStringLiteral("comments"), true, body));

    for (const RecordedRequest& r :
         {fx.site.requestsTo("/api/v1/posts").first(), fx.site.requestsTo("/api/v1/comments").first()}) {
      QCOMPARE(r.header("User-Agent"), QByteArray("Mozilla/5.0 LyranoDesktop/0.7.1"));
      QCOMPARE(r.header("Accept"), QByteArray("application/json"));
      QCOMPARE(r.header("Origin"), fx.site.origin().toUtf8());
      QCOMPARE(r.header("Referer"), (fx.site.origin() + "/").toUtf8());
      QCOMPARE(r.header("X-Requested-With"), QByteArray("XMLHttpRequest"));
      // The Cookie header returns the value as the site sent it, "tok%3D%3D", while the XSRF
      // header below carries the decoded "tok==".
      QCOMPARE(r.header("Cookie"), QByteArray("laravel_session=abc; XSRF-TOKEN=tok%3D%3D"));
      QCOMPARE(r.header("X-XSRF-TOKEN"), QByteArray("tok=="));  // percent-decoded
    }
    QCOMPARE(fx.site.requestsTo("/api/v1/posts").first().rawQuery, QStringLiteral("page=2&simple="));
    const RecordedRequest post = fx.site.requestsTo("/api/v1/comments").first();
    QCOMPARE(post.method, QByteArray("POST"));
    QCOMPARE(post.header("Content-Type"), QByteArray("application/json; charset=utf-8"));
    QCOMPARE(post.json(), body);
  }

  void addressesOffTheSiteAreRefusedBeforeSending() {
    NetFixture fx;
    SiteApi site;
    // The first path would turn the origin into user information before another host, and the
    // second would lengthen the host name. Both are tried with false, where the path joins the
    // origin directly.
    for (const QString& path : {QStringLiteral("@evil.example/steal"), QStringLiteral(".evil.example/x")}) {
      const ApiFailure elsewhere = failure<ApiFailure>(site.request(path, false));
      QCOMPARE(elsewhere.code(), 400);
      QCOMPARE(elsewhere.message(), QStringLiteral("站点地址无效"));
    }
    QCOMPARE(fx.site.requests().size(), 0);
  }

  // For a failure the expected code is the HTTP status, not the "code" inside the body: {"code":1}
  // sent with status 200 gives a failure with code 200.
  void answers_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("code");  // 0: success
    QTest::addColumn<QString>("message");
    QTest::addColumn<QByteArray>("result");
    QTest::newRow("code 0") << 200 << QByteArray(R"({"code":0,"data":1})") << 0 << QString()
                            << QByteArray(R"({"code":0,"data":1})");
    QTest::newRow("code text 0") << 200 << QByteArray(R"({"code":"0"})") << 0 << QString()
                                 << QByteArray(R"({"code":"0"})");
    QTest::newRow("no code") << 200 << QByteArray(R"({"data":1})") << 0 << QString()
                             << QByteArray(R"({"data":1})");
    // An answer that is valid JSON but not an object succeeds as an empty object, and its content
    // is dropped.
    QTest::newRow("list") << 200 << QByteArray("[1,2]") << 0 << QString() << QByteArray("{}");
    QTest::newRow("code 1 message") << 200 << QByteArray(R"({"code":1,"message":"不行"})") << 200 << "不行"
                                    << QByteArray();
    QTest::newRow("code 1 bare") << 200 << QByteArray(R"({"code":1})") << 200 << "请求失败" << QByteArray();
    QTest::newRow("not json") << 200 << QByteArray("<html>") << 200 << "网站返回格式异常，请稍后重试"
                              << QByteArray();
    // Nested far past what a view could copy: refused as unreadable, not a crash.
    QTest::newRow("nested 200000") << 200
                                   << "{\"code\":0,\"data\":" + QByteArray(200000, '[') +
                                          QByteArray(200000, ']') + "}"
                                   << 200 << "网站返回格式异常，请稍后重试" << QByteArray();
    // 511 arrays inside the outer object make 512 levels, which are still read and returned whole.
    QTest::newRow("nested 512") << 200
                                << "{\"code\":0,\"data\":" + QByteArray(511, '[') + QByteArray(511, ']') + "}"
                                << 0 << QString()
                                << "{\"code\":0,\"data\":" + QByteArray(511, '[') + QByteArray(511, ']') +
                                       "}";
    // An empty body cannot be read as JSON and gets the format message. The row below has the same
    // status with a readable body that lacks a message, and gets the general one.
    QTest::newRow("empty 500") << 500 << QByteArray() << 500 << "网站返回格式异常，请稍后重试"
                               << QByteArray();
    QTest::newRow("500 bare") << 500 << QByteArray("{}") << 500 << "请求失败" << QByteArray();
    QTest::newRow("422 message") << 422 << QByteArray(R"({"message":"标题太短"})") << 422 << "标题太短"
                                 << QByteArray();
    // The body's own message "x" must not come through: these statuses are reported as an expired
    // login.
    for (int status : {301, 302, 303, 307, 308, 401, 419})
      QTest::newRow(qPrintable(QString::number(status)))
          << status << QByteArray(R"({"message":"x"})") << status << expired << QByteArray();
  }
  void answers() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, code);
    QFETCH(QString, message);
    QFETCH(QByteArray, result);
    NetFixture fx;
    // Each row gets a Location header, yet the redirect rows must fail with their own status, so
    // the client does not follow it.
    fx.site.on("GET", "/api/v1/thing",
               FakeReply::text(body, status, "application/json")
                   .header("Location", "/login")
                   .header("Set-Cookie", "seen=1"));
    SiteApi site;
    if (code == 0) {
      QCOMPARE(await(site.get(QStringLiteral("thing"))), parse(result));
    } else {
      const ApiFailure failed = failure<ApiFailure>(site.get(QStringLiteral("thing")));
      QCOMPARE(failed.code(), code);
      QCOMPARE(failed.message(), message);
    }
    // Cookies are taken whatever the status.
    QCOMPARE(names(site), QStringList{QStringLiteral("seen")});
  }

  void cookiesSetReplacedAndExpired() {
    NetFixture fx;
    // Covers which cookies are accepted: e and f name the site's own host, one with a leading dot
    // and one in capitals, and are kept, while d names another host and is left out.
    fx.site.on("GET", "/api/v1/a",
               jsonReply("{}")
                   .header("Set-Cookie", "a=1")
                   .header("Set-Cookie", "b=2; Max-Age=3600")
                   .header("Set-Cookie", "c=3; Expires=Wed, 21 Oct 2037 07:28:00 GMT; Secure")
                   .header("Set-Cookie", "d=4; Domain=other.example")
                   .header("Set-Cookie", "e=5; Domain=.localhost")
                   .header("Set-Cookie", "f=6; Domain=LOCALHOST; Path=/; SameSite=Lax"));
    // Changes the jar of the first answer: a gets a new value in its old place, b and c are
    // removed, e and f are not mentioned and stay, and g is added at the end.
    fx.site.on("GET", "/api/v1/b",
               jsonReply("{}")
                   .header("Set-Cookie", "a=10")
                   .header("Set-Cookie", "b=; Max-Age=0")
                   .header("Set-Cookie", "c=gone; Expires=Thu, 01 Jan 1970 00:00:00 GMT")
                   .header("Set-Cookie", "g=7"));
    SiteApi site;
    await(site.get(QStringLiteral("a")));
    QCOMPARE(names(site), (QStringList{"a", "b", "c", "e", "f"}));  // d is another site's
    QCOMPARE(site.cookieHeader(), QStringLiteral("a=1; b=2; c=3; e=5; f=6"));
    // A cookie is written back with its attributes as they were received; f below even keeps the
    // capitals of its domain.
    QCOMPARE(site.cookie("c")->toSetCookie(),
             QStringLiteral("c=3; Expires=Wed, 21 Oct 2037 07:28:00 GMT; Secure"));
    QCOMPARE(site.cookie("f")->toSetCookie(), QStringLiteral("f=6; Domain=LOCALHOST; Path=/; SameSite=Lax"));

    await(site.get(QStringLiteral("b")));
    // A replaced cookie keeps its place; max-age 0 and a past expiry remove.
    QCOMPARE(site.cookieHeader(), QStringLiteral("a=10; e=5; f=6; g=7"));
  }

  void answerOfExactlyTheBound() {
    NetFixture fx;
    const QByteArray head = "{\"code\":0,\"pad\":\"";
    const QByteArray tail = "\"}";
    // The padding fills what the frame leaves free. The head has 17 bytes and the tail 2, so
    // 8,388,608 minus 19 bytes are left for the text.
    const QByteArray exact = head + QByteArray(SiteApi::answerLimit - head.size() - tail.size(), 'x') + tail;
    QCOMPARE(exact.size(), 8388608);
    fx.site.on("GET", "/api/v1/exact", FakeReply::text(exact, 200, "application/json"));
    // A space after the JSON is still valid, so the size alone can cause this refusal.
    fx.site.on("GET", "/api/v1/over", FakeReply::text(exact + ' ', 200, "application/json"));
    SiteApi site;
    // The long limit of 60 seconds is for reading 8 MiB; the text must come back without its 19
    // bytes of frame.
    QCOMPARE(api::text(await(site.get(QStringLiteral("exact")), 60000)["pad"]).size(), exact.size() - 19);
    const ApiFailure over = failure<ApiFailure>(site.get(QStringLiteral("over")));
    QCOMPARE(over.code(), 413);
    QCOMPARE(over.message(), QStringLiteral("返回内容过大"));
  }

  // Covers an answer that does not start and one that stops halfway.
  void timeOutPhases() {
    NetFixture fx;
    fx.site.on("GET", "/api/v1/stall", FakeReply::stalled());
    FakeReply pausing;
    pausing.chunks = {"{\"code\":", "0}"};
    // The pause of 3 seconds is longer than any of the four clocks given below, the longest being
    // 2 seconds. The two pieces together are valid JSON, so only the wait can fail the call.
    pausing.chunkDelayMs = 3000;
    fx.site.on("GET", "/api/v1/pause", pausing);
    fx.site.on("POST", "/api/v1/upload/image", FakeReply::stalled());
    SiteApi site({2s, 2s, 300ms, 300ms});
    failure<TimeoutError>(site.get(QStringLiteral("stall")));
    failure<TimeoutError>(site.get(QStringLiteral("pause")));
    // An upload has the same clocks: a site that never answers does not leave the page busy.
    failure<TimeoutError>(site.upload(QStringLiteral("upload/image"), QStringLiteral("image"), png));
  }

  // An answer that belongs to the jar before clear() must fail with 409 and leave no cookie
  // behind. Three moments are tried: an answer held at the server, a request not yet open, and an
  // upload under way.
  void clearingTheJarFailsWhatIsInFlight() {
    NetFixture fx;
    FakeReply slow = jsonReply(R"({"code":0})").header("Set-Cookie", "late=1");
    // The reply is held until the gate opens, which fixes the order: request received, jar
    // cleared, answer released.
    slow.gate = ReplyGate::make();
    fx.site.on("GET", "/api/v1/slow", slow);
    FakeReply slowUpload = slow;
    // The copied reply needs a gate of its own, because opening the one it was copied with would
    // release the upload's answer too early.
    slowUpload.gate = ReplyGate::make();
    fx.site.on("POST", "/api/v1/upload/image", slowUpload);
    SiteApi site;

    // Cleared while the answer was on its way: the old account's cookie never lands in the jar.
    auto running = site.get(QStringLiteral("slow"));
    // Without this wait clear() could run before the request reached the server, which is the
    // second case and not this one.
    QVERIFY(fx.site.waitForRequests(1));
    await(site.clear());
    slow.gate->open();
    ApiFailure switched = failure<ApiFailure>(std::move(running));
    QCOMPARE(switched.code(), 409);
    QCOMPARE(switched.message(), QStringLiteral("账号已切换，请重试"));
    QVERIFY(site.jar().isEmpty());

    // Cleared before the request was open.
    auto opening = site.get(QStringLiteral("slow"));
    // Started without returning to the event loop after get(). The gate of this reply is already
    // open, so the failure can only come from the clearing.
    auto clearing = site.clear();
    switched = failure<ApiFailure>(std::move(opening));
    QCOMPARE(switched.message(), QStringLiteral("账号已切换，请重试"));
    await(std::move(clearing));

    auto uploading = site.upload(QStringLiteral("upload/image"), QStringLiteral("image"), png);
    // Counts requests to the upload path only, since the earlier "slow" request already makes the
    // total at least 1.
    QTRY_COMPARE_WITH_TIMEOUT(fx.site.requestsTo("/api/v1/upload/image").size(), 1, 20000);
    await(site.clear());
    slowUpload.gate->open();
    switched = failure<ApiFailure>(std::move(uploading));
    QCOMPARE(switched.code(), 409);
    // An upload reports the same code as an ordinary request but a shorter text, without the words
    // asking for a retry.
    QCOMPARE(switched.message(), QStringLiteral("账号已切换"));
    QVERIFY(site.jar().isEmpty());
  }

  // Follows a session through its whole life: the login page supplies the XSRF token, the POST
  // sends it back, the jar lands in the vault, and a second client takes it from there.
  void loginRemembered() {
    NetFixture fx;
    serveLogin(fx.site);
    SiteApi site;
    const Json user = await(site.login(QStringLiteral("lin@example.com"), QStringLiteral("pw"), true));
    QCOMPARE(api::number(user["id"]), 7);
    QVERIFY(site.remember());
    const RecordedRequest post = fx.site.requestsTo("/api/v1/auth/login").first();
    // Compares the serialized text, so the order of the keys counts too. It also shows the
    // "include" list that login() adds to what the caller gave.
    QCOMPARE(
        QByteArray::fromStdString(post.json().dump()),
        QByteArray(
            R"({"login":"lin@example.com","password":"pw","remember":true,"include":"roles,permissions,meta"})"));
    QCOMPARE(post.header("X-XSRF-TOKEN"), QByteArray("tok=="));
    QCOMPARE(fx.host.vault.value("website.cookies"), site.storedJar());
    // The three are the session and XSRF cookies from the page and remember_web from the POST.
    QCOMPARE(api::rows(parse(site.storedJar().toUtf8())).size(), 3u);

    // A fresh client (the next start) restores the same session.
    SiteApi next;
    QVERIFY(await(next.restore()));
    QVERIFY(next.remember());
    QCOMPARE(next.cookieHeader(), site.cookieHeader());
  }

  void clientGoingAwayDuringLoginStopsTheLogin() {
    NetFixture fx;
    serveLogin(fx.site);
    // Held by a pointer so that it can be destroyed while its login is still running.
    auto site = std::make_unique<SiteApi>();
    // The login starts by emptying the vault's jar; the client goes before the keychain answers.
    auto login = site->login(QStringLiteral("lin"), QStringLiteral("pw"), true);
    site.reset();
    // The pending login outlives the client and has to end with an error instead of waiting for
    // ever.
    QVERIFY_THROWS_EXCEPTION(NetworkError, await(std::move(login)));
    // The login page is the first request of a login, so its absence shows that the login stopped
    // before any request.
    QVERIFY(fx.site.requestsTo("/login").isEmpty());
  }

  // Every answer persists the jar, but the keychain is only asked when what it holds would
  // change: a restored or written jar is not written again, a failed write is tried again.
  void unchangedJarIsNotWrittenAgain() {
    NetFixture fx;
    serveLogin(fx.site);
    fx.site.on("GET", "/api/v1/auth/me", jsonReply(signedIn));
    fx.site.on("GET", "/api/v1/notices", jsonReply(R"({"code":0,"data":[]})").header("Set-Cookie", "seen=1"));
    // A temporary client logs in and is gone after this line; only the vault carries the session
    // on.
    await(SiteApi().login(QStringLiteral("lin"), QStringLiteral("pw"), true));
    // Counts attempts and not successes, because the host also records a write that it refuses.
    const auto writes = [&fx] { return fx.host.vaultCalls.count(QStringLiteral("write website.cookies")); };

    SiteApi site;  // the next start
    QVERIFY(await(site.restore()));
    // Taken after the restore, so the writes made by the login are not counted against the new
    // client.
    const qsizetype before = writes();
    await(site.get(QStringLiteral("auth/me")));
    await(site.get(QStringLiteral("auth/me")));
    QCOMPARE(writes(), before);

    fx.host.vaultFails = true;
    await(site.get(QStringLiteral("notices")));  // the new cookie: a write, which fails
    // The request itself succeeded although the write failed: one more attempt is recorded, and
    // the vault still holds the jar without the new cookie.
    QCOMPARE(writes(), before + 1);
    QVERIFY(!fx.host.vault.value("website.cookies").contains("seen=1"));
    fx.host.vaultFails = false;
    // This answer sets no cookie, but the vault is still behind the jar, so the write is made
    // again and brings the count to two above the start.
    await(site.get(QStringLiteral("auth/me")));
    QCOMPARE(writes(), before + 2);
    QCOMPARE(fx.host.vault.value("website.cookies"), site.storedJar());
    await(site.get(QStringLiteral("notices")));  // the same cookie once more
    QCOMPARE(writes(), before + 2);
  }

  // The session works from memory alone: the later cookie "renewed" enters the jar, but no write
  // ever reaches the vault.
  void loginNotRememberedLeavesNothingInTheVault() {
    NetFixture fx;
    serveLogin(fx.site);
    fx.site.on("GET", "/api/v1/auth/me",
               jsonReply(R"({"code":0,"data":{"id":7}})").header("Set-Cookie", "renewed=1"));
    SiteApi site;
    await(site.login(QStringLiteral("lin"), QStringLiteral("pw"), false));
    await(site.get(QStringLiteral("auth/me")));
    QVERIFY(!fx.host.vault.contains("website.cookies"));
    QVERIFY(!fx.host.vaultCalls.contains("write website.cookies"));
    QCOMPARE(site.cookie("renewed")->value, QStringLiteral("1"));
  }

  // Two layers can refuse a login: the site with its own message, or the client, which finds the
  // user record in a successful answer unusable.
  void loginRefusals_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("no id") << QByteArray(R"({"code":0,"data":{"name":"x"}})") << 400
                           << "官网登录返回无效的用户资料";
    // The id is the text "0", so an id given as text is read as a number before zero is refused.
    QTest::newRow("id 0") << QByteArray(R"({"code":0,"data":{"id":"0"}})") << 400
                          << "官网登录返回无效的用户资料";
    // The id is valid here, but the pending second step alone turns the answer into a 428.
    QTest::newRow("second factor") << QByteArray(R"({"code":0,"data":{"id":7,"should_verify_otp":true}})")
                                   << 428 << "请先在官网完成二次验证后再登录";
    QTest::newRow("wrong password") << QByteArray(R"({"code":1,"message":"密码错误"})") << 200 << "密码错误";
  }
  void loginRefusals() {
    QFETCH(QByteArray, answer);
    QFETCH(int, code);
    QFETCH(QString, message);
    NetFixture fx;
    serveLogin(fx.site, answer.constData());
    SiteApi site;
    const ApiFailure refused =
        failure<ApiFailure>(site.login(QStringLiteral("lin"), QStringLiteral("pw"), true));
    QCOMPARE(refused.code(), code);
    QCOMPARE(refused.message(), message);
    // The caller asked to be remembered, but a refused login must neither switch that on nor store
    // the cookies that the login page had already set.
    QVERIFY(!site.remember());
    QVERIFY(!fx.host.vault.contains("website.cookies"));
  }

  // Usable and kept are separate results. A stored jar with only expired cookies gives no session
  // but stays in the vault, whereas one that cannot be read is deleted.
  void restore_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("usable");
    QTest::addColumn<QString>("header");
    QTest::addColumn<bool>("kept");  // the vault item survives
    QTest::newRow("live and expired")
        << R"([{"cookie":"s=1; Path=/"},{"cookie":"old=2; Expires=Thu, 01 Jan 1970 00:00:00 GMT"}])" << true
        << "s=1" << true;
    QTest::newRow("only expired") << R"([{"cookie":"old=2; Expires=Thu, 01 Jan 1970 00:00:00 GMT"}])" << false
                                  << "" << true;
    QTest::newRow("other domain skipped")
        << R"([{"cookie":"x=1; Domain=evil.example"},{"cookie":"s=1"}])" << true << "s=1" << true;
    QTest::newRow("not json") << "garbage" << false << "" << false;
    QTest::newRow("unparsable cookie") << R"([{"cookie":"no equals sign"}])" << false << "" << false;
  }
  void restore() {
    QFETCH(QString, stored);
    QFETCH(bool, usable);
    QFETCH(QString, header);
    QFETCH(bool, kept);
    NetFixture fx;
    // Puts the stored text straight into the vault before the client exists, as if an earlier run
    // had left it there.
    fx.host.vault.insert("website.cookies", stored);
    SiteApi site;
    QCOMPARE(await(site.restore()), usable);
    QCOMPARE(site.cookieHeader(), header);
    QCOMPARE(fx.host.vault.contains("website.cookies"), kept);
    QCOMPARE(site.remember(), kept);
    // Throwing away an unreadable jar moves the generation from 0 to 1; a restore that keeps the
    // item leaves it at 0.
    QCOMPARE(site.jarGeneration(), kept ? 0 : 1);
  }

  // With no item in the vault a restore is an ordinary false and not an error.
  void restoreWithoutStoredJar() {
    NetFixture fx;
    SiteApi site;
    QVERIFY(!await(site.restore()));
    QVERIFY(!site.remember());
  }

  void vaultFailures() {
    NetFixture fx;
    serveLogin(fx.site);
    // More cookie than the keychain takes (64 KiB in all).
    FakeReply crowded = jsonReply(R"({"code":0,"data":"posted"})");
    // Twenty values of 3,500 bytes make 70,000, more than the 65,536 the vault takes for one item.
    // Each cookie alone would fit.
    for (int i = 0; i < 20; ++i)
      crowded.header("Set-Cookie", "c" + QByteArray::number(i) + "=" + QByteArray(3500, 'v'));
    fx.site.on("POST", "/api/v1/comments", crowded);
    SiteApi site;
    // The login has to be remembered, since otherwise the crowded answer would not lead to a write
    // at all.
    await(site.login(QStringLiteral("lin"), QStringLiteral("pw"), true));
    const QString before = fx.host.vault.value("website.cookies");

    // The comment went through: the answer stands, the failed write is only recorded.
    const int logged = error_diagnostics::appDiagnostics().log().size();
    const Json answer = await(site.request(QStringLiteral("comments"), true, Json::object()));
    QCOMPARE(api::text(answer["data"]), QStringLiteral("posted"));
    // The diagnostics are shared by the whole process, so growth is measured from the count before
    // the call. It is polled because the answer does not wait for the record.
    QTRY_VERIFY(error_diagnostics::appDiagnostics().log().size() > logged);
    QCOMPARE(error_diagnostics::appDiagnostics().log().first().source, QStringLiteral("site-session"));
    // The refused write leaves the earlier jar in the vault as it was.
    QCOMPARE(fx.host.vault.value("website.cookies"), before);

    // Login, logout and start-up let the keychain's failure reach their caller unchanged.
    fx.host.vaultFails = true;
    const auto locked =
        failure<engine::ChannelError>(site.login(QStringLiteral("lin"), QStringLiteral("pw"), true));
    QCOMPARE(locked.code, test::FakeHost::vaultErrorCode);
    QCOMPARE(locked.message, test::FakeHost::vaultErrorMessage);
    // Start-up and logout are tried against the same locked vault and must fail with the host's
    // error too.
    failure<engine::ChannelError>(site.restore());
    failure<engine::ChannelError>(site.clear());
  }

  void upload_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("type");
    QTest::newRow("png") << png << QByteArray("upload.png") << QByteArray("image/png");
    // The length of 16 takes in the literal's closing NUL after 15 bytes of text, so the body
    // check also covers a zero byte. Content not recognized as another type is sent as JPEG.
    QTest::newRow("other") << QByteArray("\x01\x02 not an image", 16) << QByteArray("upload.jpg")
                           << QByteArray("image/jpeg");
  }
  void upload() {
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, type);
    NetFixture fx;
    serveLogin(fx.site);
    fx.site.on("POST", "/api/v1/user/uploadImage",
               jsonReply(R"({"code":0,"data":{"url":"/a.png"}})").header("Set-Cookie", "ignored=1"));
    SiteApi site;
    // An upload takes its cookies and XSRF token from the jar, so the login page has to fill it
    // first.
    await(site.request(QStringLiteral("/login"), false));
    Json fields = Json::object();
    fields["type"] = "avatar";
    fields["crop_x"] = 10;
    const Json answer =
        await(site.upload(QStringLiteral("user/uploadImage"), QStringLiteral("avatar"), bytes, fields));
    QCOMPARE(api::text(answer["data"]["url"]), QStringLiteral("/a.png"));
    QCOMPARE(names(site),
             (QStringList{"laravel_session", "XSRF-TOKEN"}));  // upload answers leave the jar alone

    const RecordedRequest r = fx.site.lastRequest();
    const QByteArray contentType = r.header("Content-Type");
    // The boundary differs from upload to upload, so its shape is checked and the captured value
    // is then used to build the expected body.
    const QRegularExpression shape(QStringLiteral("^multipart/form-data; boundary=(Lyrano[0-9a-f]{24})$"));
    const auto match = shape.match(QString::fromLatin1(contentType));
    QVERIFY2(match.hasMatch(), contentType.constData());
    const QByteArray b = match.captured(1).toLatin1();
    // Fields come first in insertion order, with the number 10 written as text, and the file comes
    // last under the name given as the second argument. The final boundary ends with two extra
    // dashes.
    const QByteArray expected =
        "--" + b + "\r\nContent-Disposition: form-data; name=\"type\"\r\n\r\navatar\r\n" + "--" + b +
        "\r\nContent-Disposition: form-data; name=\"crop_x\"\r\n\r\n10\r\n" + "--" + b +
        "\r\nContent-Disposition: form-data; name=\"avatar\"; filename=\"" + file +
        "\"\r\nContent-Type: " + type + "\r\n\r\n" + bytes + "\r\n--" + b + "--\r\n";
    QCOMPARE(r.body, expected);
    QCOMPARE(r.header("User-Agent"), QByteArray("Mozilla/5.0 LyranoDesktop/0.7.1"));
    QCOMPARE(r.header("Origin"), fx.site.origin().toUtf8());
    QCOMPARE(r.header("X-Requested-With"), QByteArray("XMLHttpRequest"));
    QCOMPARE(r.header("Cookie"), QByteArray("laravel_session=abc; XSRF-TOKEN=tok%3D%3D"));
    QCOMPARE(r.header("X-XSRF-TOKEN"), QByteArray("tok=="));
    // Ordinary requests ask for JSON in an Accept header, but an upload sends none.
    QVERIFY(!r.hasHeader("Accept"));
  }

  void uploadFailures() {
    NetFixture fx;
    fx.site.on("POST", "/api/v1/upload/html", FakeReply::text("<html>", 200, "text/html"));
    fx.site.on("POST", "/api/v1/upload/refused", jsonReply(R"({"code":1})"));
    fx.site.on("POST", "/api/v1/upload/large", jsonReply(R"({"message":"图片太大"})", 413));
    fx.site.on("POST", "/api/v1/upload/unauthorized", jsonReply(R"({"message":"请先登录"})", 401));
    SiteApi site;
    Json badField = Json::object();
    // The capital letter makes the name invalid, while "type" and "crop_x" pass in upload(). The
    // path has a scripted reply, so the empty request list below shows that the check comes before
    // sending.
    badField["Type"] = "x";
    const ApiFailure invalid = failure<ApiFailure>(
        site.upload(QStringLiteral("upload/refused"), QStringLiteral("image"), png, badField));
    QCOMPARE(invalid.code(), 400);
    QCOMPARE(invalid.message(), QStringLiteral("字段无效"));
    QCOMPARE(fx.site.requests().size(), 0);

    // An unreadable upload answer is a FormatError, unlike get(), which reports the same body as
    // an ApiFailure with a message.
    failure<FormatError>(site.upload(QStringLiteral("upload/html"), QStringLiteral("image"), png));
    ApiFailure refused =
        failure<ApiFailure>(site.upload(QStringLiteral("upload/refused"), QStringLiteral("image"), png));
    // The body's code 1 marks the failure, but the reported code is the HTTP status 200. Without a
    // message, uploads fall back on a text of their own.
    QCOMPARE(refused.code(), 200);
    QCOMPARE(refused.message(), QStringLiteral("上传失败"));
    refused = failure<ApiFailure>(site.upload(QStringLiteral("upload/large"), QStringLiteral("image"), png));
    // This 413 comes from the site and keeps its message, unlike the 413 the client raises for an
    // answer over its limit.
    QCOMPARE(refused.code(), 413);
    QCOMPARE(refused.message(), QStringLiteral("图片太大"));
    // Not the expiry message: uploads pass the site's own words on.
    refused =
        failure<ApiFailure>(site.upload(QStringLiteral("upload/unauthorized"), QStringLiteral("image"), png));
    QCOMPARE(refused.code(), 401);
    QCOMPARE(refused.message(), QStringLiteral("请先登录"));
  }
};

QTEST_GUILESS_MAIN(SiteApiTest)
#include "tst_site_api.moc"
