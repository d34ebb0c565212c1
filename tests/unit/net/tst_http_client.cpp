#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>
#include <vector>

#include "base/failure.h"
#include "base/network_failure.h"
#include "core/config/deployment.h"
#include "core/net/api.h"
#include "core/net/http_client.h"
#include "core/net/trusted_roots.h"
#include "net_helper.h"

using namespace nettest;
using namespace std::chrono_literals;

namespace {
http::Request get(const QUrl& url) {
  http::Request request;
  request.url = url;
  return request;
}
const http::Timeouts quick{2s, 2s, 300ms, 300ms};
}  // namespace

class HttpClientTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void answersWhateverTheStatusWithHeadersAndBody() {
    NetFixture fx;
    fx.site.on("GET", "/teapot",
               FakeReply::text("short and stout", 418)
                   .header("Set-Cookie", "a=1; Path=/")
                   .header("Set-Cookie", "b=2; HttpOnly"));
    http::HttpClient client;
    const http::Response response = await(client.fetch(get(fx.site.url("/teapot")), 1024));
    QCOMPARE(response.status, 418);
    QCOMPARE(response.body, QByteArray("short and stout"));
    // One line per cookie, as the site sent them.
    QCOMPARE(response.headerValues("set-cookie"), (QList<QByteArray>{"a=1; Path=/", "b=2; HttpOnly"}));
  }

  void redirectsAreNotFollowedUnlessAsked() {
    NetFixture fx;
    fx.site.on("GET", "/old", FakeReply::redirect("/new", 302));
    fx.site.on("GET", "/new", FakeReply::text("moved here"));
    http::HttpClient client;
    const http::Response manual = await(client.fetch(get(fx.site.url("/old")), 1024));
    QCOMPARE(manual.status, 302);
    QCOMPARE(manual.header("location"), QByteArray("/new"));
    QCOMPARE(fx.site.requestsTo("/new").size(), 0);

    http::Request follow = get(fx.site.url("/old"));
    follow.followRedirects = true;
    const http::Response followed = await(client.fetch(follow, 1024));
    QCOMPARE(followed.status, 200);
    QCOMPARE(followed.body, QByteArray("moved here"));
  }

  void qtKeepsNoCookies() {
    NetFixture fx;
    fx.site.on("GET", "/set", FakeReply::text("ok").header("Set-Cookie", "session=s1; Path=/"));
    fx.site.on("GET", "/next", FakeReply::text("ok"));
    http::HttpClient client;
    await(client.fetch(get(fx.site.url("/set")), 1024));
    await(client.fetch(get(fx.site.url("/next")), 1024));
    QVERIFY(!fx.site.requestsTo("/next").first().hasHeader("Cookie"));
  }

  void sizeBound() {
    NetFixture fx;
    fx.site.on("GET", "/ten", FakeReply::text("0123456789"));
    fx.site.on("GET", "/eleven", FakeReply::text("0123456789a"));
    http::HttpClient client;
    QCOMPARE(await(client.fetch(get(fx.site.url("/ten")), 10)).body, QByteArray("0123456789"));
    const ApiFailure tooLarge = failure<ApiFailure>(client.fetch(get(fx.site.url("/eleven")), 10));
    QCOMPARE(tooLarge.code(), 413);
    QCOMPARE(tooLarge.message(), QStringLiteral("返回内容过大"));
  }

  void trustsTheDeploymentRootOnly() {
    NetFixture fx;
    fx.site.on("GET", "/", FakeReply::text("ok"));
    Deployment untrusting = deployment::current();
    untrusting.trustedCaFile.clear();
    deployment::setCurrent(untrusting);
    http::HttpClient client;
    const NetworkFailure refused = failure<NetworkFailure>(client.fetch(get(fx.site.url("/")), 1024));
    QCOMPARE(api::failureText(std::make_exception_ptr(refused)),
             QStringLiteral("安全连接失败，请检查系统时间、代理与证书设置后重试"));
  }

  // With a root of the deployment's own, its hosts are verified against that root alone: a start
  // that meets only them never reads the system's roots.
  void theDeploymentsHostsNeedNoSystemRoots() {
    NetFixture fx;
    fx.site.on("GET", "/", FakeReply::text("ok"));
    fx.service.on("GET", "/", FakeReply::text("ok"));
    http::HttpClient client;
    QCOMPARE(await(client.fetch(get(fx.site.url("/")), 1024)).body, QByteArray("ok"));
    QCOMPARE(await(client.fetch(get(fx.service.url("/")), 1024)).body, QByteArray("ok"));
    // Every case so far met only the deployment's hosts (the next one meets another).
    QCOMPARE(http::systemRootReads(), 0);
  }

  // A peer the deployment's root does not vouch for is tried once more with the system's roots
  // beside it, read once per process; a peer none of them vouches for is refused as before, and
  // nothing reaches it.
  void aPeerBeyondTheDeploymentsRootIsTriedWithEveryRoot() {
    const QString stranger = strangerRootFile();
    if (stranger.isEmpty()) QSKIP("this system has no roots of its own");
    NetFixture fx;
    fx.site.on("GET", "/", FakeReply::text("ok"));
    Deployment elsewhere = deployment::current();
    elsewhere.trustedCaFile = stranger;
    deployment::setCurrent(elsewhere);
    http::HttpClient client;
    for (int round = 0; round < 2; ++round) {
      const NetworkFailure refused = failure<NetworkFailure>(client.fetch(get(fx.site.url("/")), 1024));
      QCOMPARE(api::failureText(std::make_exception_ptr(refused)),
               QStringLiteral("安全连接失败，请检查系统时间、代理与证书设置后重试"));
      QCOMPARE(http::systemRootReads(), 1);
    }
    QCOMPARE(fx.site.requestsTo("/").size(), 0);
  }

  void connectionFailureIsANetworkError() {
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    NetFixture fx;
    http::HttpClient client;
    const NetworkFailure refused = failure<NetworkFailure>(
        client.fetch(get(QUrl(QStringLiteral("https://localhost:%1/").arg(port))), 1024));
    // The user reads Chinese, never Qt's "Connection refused".
    QCOMPARE(api::failureText(std::make_exception_ptr(refused)),
             QStringLiteral("无法连接服务器，请检查网络与代理设置后重试"));
  }

  void eachPhaseHasItsClock() {
    NetFixture fx;
    fx.site.on("GET", "/stall", FakeReply::stalled());
    FakeReply slowChunks;
    slowChunks.chunks = {"{\"a\":", "1}"};
    slowChunks.chunkDelayMs = 3000;
    fx.site.on("GET", "/between", slowChunks);
    FakeReply steady;
    steady.chunks = {"a", "b", "c", "d", "e", "f", "g", "h"};
    steady.chunkDelayMs = 400;
    fx.site.on("GET", "/steady", steady);
    http::HttpClient client(quick);

    // The head never comes.
    failure<TimeoutError>(client.fetch(get(fx.site.url("/stall")), 1024));
    // The head comes, then the body pauses longer than the chunk clock.
    failure<TimeoutError>(client.fetch(get(fx.site.url("/between")), 1024));
    // Steady chunks restart the clock each time, so a body slower in total than one pause is fine.
    // Pauses well inside the clock, so a loaded machine does not make them look like a stall.
    http::HttpClient patient({20s, 20s, 20s, 3s});
    QCOMPARE(await(patient.fetch(get(fx.site.url("/steady")), 1024)).body, QByteArray("abcdefgh"));

    // A peer that takes the connection but never completes the TLS handshake: the open clock.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    http::HttpClient opening({10s, 300ms, 10s, 10s});
    failure<TimeoutError>(
        opening.fetch(get(QUrl(QStringLiteral("https://localhost:%1/").arg(silent.serverPort()))), 1024));
  }

  // Connections opened ahead carry the requests that come after them: a burst no larger than the
  // warm-up opens none of its own. A warm-up in a pool of Qt's that the requests do not use would
  // leave them to open theirs (three more here); Qt's fall back from HTTP/2 to HTTP/1.1 on the first
  // connection may open one more for the warm-up itself.
  void warmedConnectionsCarryTheNextBurst() {
    NetFixture fx;
    const QStringList paths{"/covers/1.jpg", "/covers/2.jpg", "/covers/3.jpg"};
    for (const QString& path : paths) fx.site.on("GET", path, FakeReply::text(path.toUtf8()));
    http::HttpClient client;
    await(client.warm(QUrl(fx.site.origin()), 3));
    QVERIFY(fx.site.waitForConnections(3));
    QCOMPARE(fx.site.requests().size(), 0);  // nothing is sent on them

    std::vector<QCoro::Task<http::Response>> burst;
    for (const QString& path : paths) burst.push_back(client.fetch(get(fx.site.url(path)), 1024));
    for (int i = 0; i < paths.size(); ++i) QCOMPARE(await(std::move(burst[i])).body, paths[i].toUtf8());
    QVERIFY2(fx.site.connections() <= 4, qPrintable(QString::number(fx.site.connections())));
  }

  // A reply aborted with bytes still unread (Qt keeps some in its decompressor) ends its read as
  // cancelled: neither its first half taken for the whole body nor a loop over reads that give
  // nothing.
  void anAbortedReplyEndsItsRead() {
    FakeServer plain(FakeServer::Mode::Plain);
    const QByteArray zipped = qCompress(QByteArray(64 * 1024, 'a')).mid(4);  // a zlib stream
    FakeReply halves;
    halves.header("Content-Encoding", "deflate");
    halves.chunks = {zipped.left(zipped.size() / 2), zipped.mid(zipped.size() / 2)};
    halves.chunkDelayMs = 5000;
    plain.on("GET", "/halves", halves);
    QNetworkAccessManager manager;
    std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(plain.url("/halves"))));
    QSignalSpy arrived(reply.get(), &QNetworkReply::readyRead);
    QVERIFY(arrived.wait(20000));
    reply->abort();
    failure<NetworkError>(api::bounded(reply.get(), 1 << 20, 10s));
  }

  void closeCancelsWhatIsInFlight() {
    NetFixture fx;
    fx.site.on("GET", "/stall", FakeReply::stalled());
    http::HttpClient client;
    auto pending = client.fetch(get(fx.site.url("/stall")), 1024);
    QVERIFY(fx.site.waitForRequests(1));
    client.close();
    failure<NetworkError>(std::move(pending));
    failure<NetworkError>(client.fetch(get(fx.site.url("/stall")), 1024));
  }
};

QTEST_GUILESS_MAIN(HttpClientTest)
#include "tst_http_client.moc"
