/*
 * Drives ServiceApi against a scripted local server and checks both the request that arrived and
 * the answer or failure the caller got. A NetFixture comes first in each test, because ServiceApi
 * takes no address and finds its origin in what the fixture has set up. Replies are registered by
 * method and path, a call is awaited, and the recorded request is then inspected. Two layers are
 * covered: send() returns raw bytes, while request() also demands JSON.
 */
#include <QtTest>

#include "base/failure.h"
#include "core/net/service_api.h"
#include "net_helper.h"

using namespace nettest;
using namespace std::chrono_literals;

class ServiceApiTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void bearerAndPublicCalls() {
    NetFixture fx;
    fx.service.on("GET", "/dm/v1/follows/ids", FakeReply::json(Json::parse(R"({"ids":[1,2]})")));
    fx.service.on("GET", "/announcements", FakeReply::json(Json::parse("[1]")));
    fx.service.on("POST", "/dm/v1/follow", FakeReply::json(Json::parse(R"({"ok":true})")));
    ServiceApi service;
    QCOMPARE(service.origin(), fx.service.origin());

    QCOMPARE(await(service.request(QStringLiteral("/dm/v1/follows/ids"), QStringLiteral("t0k"))),
             Json::parse(R"({"ids":[1,2]})"));
    RecordedRequest r = fx.service.lastRequest();
    QCOMPARE(r.header("Authorization"), QByteArray("Bearer t0k"));
    QCOMPARE(r.header("User-Agent"), QByteArray("LyranoDesktop/0.7.1"));
    QCOMPARE(r.header("Cache-Control"), QByteArray("no-cache"));
    // A call without a body is a GET and carries no Content-Type.
    QVERIFY(!r.hasHeader("Content-Type"));

    // Public: no bearer; a JSON value other than an object is an empty map.
    QCOMPARE(await(service.request(QStringLiteral("/announcements"))), Json::object());
    QVERIFY(!fx.service.lastRequest().hasHeader("Authorization"));

    // An empty token still sends the header.
    await(service.request(QStringLiteral("/announcements"), QString()));
    // Only the scheme word is compared, because the space after it may be trimmed when the header
    // is parsed.
    QVERIFY(fx.service.lastRequest().header("Authorization").startsWith("Bearer"));

    Json body = Json::object();
    body["peer"] = 42;
    body["note"] = "你好";
    // Passing a body is what turns the call into a POST.
    await(service.request(QStringLiteral("/dm/v1/follow"), QStringLiteral("t0k"), body));
    r = fx.service.lastRequest();
    QCOMPARE(r.method, QByteArray("POST"));
    QCOMPARE(r.header("Content-Type"), QByteArray("application/json"));
    // The comparison is on exact bytes: keys stay in insertion order, with "peer" before "note",
    // and Chinese text goes out as plain UTF-8, not as escapes.
    QCOMPARE(r.body, QByteArray(R"({"peer":42,"note":"你好"})"));
  }

  void rawSendWithOwnHeaders() {
    NetFixture fx;
    fx.service.on("POST", "/chat/images", FakeReply::text("stored", 201));
    ServiceApi service;
    http::Headers headers;
    headers.emplaceBack("X-Upload-Id", "u1");
    headers.emplaceBack("user-agent", "Custom/1");
    const QByteArray answer =
        await(service.send(QStringLiteral("/chat/images"), QStringLiteral("t"), QByteArray("\x89PNG", 4),
                           headers, QStringLiteral("image/png")));
    QCOMPARE(answer, QByteArray("stored"));
    const RecordedRequest r = fx.service.lastRequest();
    QCOMPARE(r.header("X-Upload-Id"), QByteArray("u1"));
    // The whole list of values is compared, so the caller's lower-case "user-agent" has to replace
    // the default header and not be sent beside it.
    QCOMPARE(r.headerValues("User-Agent"), QList<QByteArray>{"Custom/1"});
    QCOMPARE(r.header("Content-Type"), QByteArray("image/png"));
    QCOMPARE(r.header("Content-Length"), QByteArray("4"));
    QCOMPARE(r.body, QByteArray("\x89PNG", 4));
  }

  void originCheck_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("at sign") << "@evil.example/x";
    QTest::newRow("two slashes") << "//evil.example/x";
    QTest::newRow("no slash") << "x";
    QTest::newRow("port") << ":9/x";
    QTest::newRow("host suffix") << ".evil.example/x";
  }
  void originCheck() {
    QFETCH(QString, path);
    NetFixture fx;
    ServiceApi service;
    const ApiFailure refused = failure<ApiFailure>(service.send(path, QStringLiteral("secret")));
    QCOMPARE(refused.code(), 400);
    QCOMPARE(refused.message(), QStringLiteral("服务地址无效"));
    // The refusal comes before anything is sent, so the bearer token does not leave the client.
    QCOMPARE(fx.service.requests().size(), 0);
  }

  // A JSON "error" text reaches the caller as the message. An answer without one, such as the HTML
  // page or the redirect, gets the general message, and in these cases the code is the HTTP
  // status.
  void failures() {
    NetFixture fx;
    fx.service.on("GET", "/me", FakeReply::json(Json::parse(R"({"error":"身份已过期"})"), 401));
    fx.service.on("GET", "/gateway", FakeReply::text("<html>bad gateway</html>", 502, "text/html"));
    fx.service.on("GET", "/moved", FakeReply::redirect("https://elsewhere.example/", 302));
    fx.service.on("GET", "/empty", FakeReply::text("", 204));
    fx.service.on("GET", "/html", FakeReply::text("<html>", 200, "text/html"));
    ServiceApi service;
    ApiFailure failed = failure<ApiFailure>(service.request(QStringLiteral("/me"), QStringLiteral("t")));
    QCOMPARE(failed.code(), 401);
    QCOMPARE(failed.message(), QStringLiteral("身份已过期"));
    failed = failure<ApiFailure>(service.request(QStringLiteral("/gateway")));
    QCOMPARE(failed.code(), 502);
    QCOMPARE(failed.message(), QStringLiteral("服务暂时不可用"));
    // Redirects are not followed and count as failures.
    failed = failure<ApiFailure>(service.request(QStringLiteral("/moved")));
    QCOMPARE(failed.code(), 302);
    QCOMPARE(failed.message(), QStringLiteral("服务暂时不可用"));

    QCOMPARE(await(service.send(QStringLiteral("/empty"))), QByteArray());
    // The same 204 that send() accepts as empty bytes is a FormatError here, since an empty body
    // is not JSON.
    failure<FormatError>(service.request(QStringLiteral("/empty")));
    failure<FormatError>(service.request(QStringLiteral("/html")));
  }

  void boundAndClocks() {
    NetFixture fx;
    const QByteArray exact(ServiceApi::answerLimit, 'x');
    fx.service.on("GET", "/exact", FakeReply::text(exact));
    // One byte over the limit is enough for the refusal with code 413.
    fx.service.on("GET", "/over", FakeReply::text(exact + 'x'));
    fx.service.on("GET", "/stall", FakeReply::stalled());
    // Bodies at the bound read with the ordinary clocks: a loaded machine may pause longer than a
    // short clock between two pieces of them.
    ServiceApi service;
    QCOMPARE(await(service.send(QStringLiteral("/exact")), 60000).size(), exact.size());
    const ApiFailure over = failure<ApiFailure>(service.send(QStringLiteral("/over")));
    QCOMPARE(over.code(), 413);
    QCOMPARE(over.message(), QStringLiteral("返回内容过大"));
    // The short clocks go to a second client, so the stalled answer fails soon without affecting
    // the large reads above.
    ServiceApi quick({2s, 2s, 300ms, 300ms});
    failure<TimeoutError>(quick.send(QStringLiteral("/stall")));
  }

  void closeCancels() {
    NetFixture fx;
    fx.service.on("GET", "/stall", FakeReply::stalled());
    ServiceApi service;
    auto pending = service.send(QStringLiteral("/stall"));
    // Waiting until the server has the request makes sure that close() meets a call in flight and
    // not one still to be sent.
    QVERIFY(fx.service.waitForRequests(1));
    service.close();
    failure<NetworkError>(std::move(pending));
  }

  void socketOrigin() {
    NetFixture fx;
    ServiceApi service;
    // Only the scheme differs; host and port stay those of the service.
    QCOMPARE(service.socketOrigin(), QString(fx.service.origin()).replace("https:", "wss:"));
  }
};

QTEST_GUILESS_MAIN(ServiceApiTest)
#include "tst_service_api.moc"
