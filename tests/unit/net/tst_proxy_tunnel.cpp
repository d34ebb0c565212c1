// A real HTTP proxy (tinyproxy) between the client and a TLS server on loopback: requests go
// through it in manual mode and around it in direct mode.
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QWebSocket>
#include <QtTest>

#include "core/config/deployment.h"
#include "core/net/host_link.h"
#include "core/net/http_client.h"
#include "core/net/platform.h"
#include "engine/messenger.h"
#include "engine/method_channel.h"
#include "fake_server.h"
#include "test_await.h"
#include "test_ca.h"

namespace {

// Binding to port 0 makes the system pick an unused port. The number is read back before the
// probe's destructor closes the listener, which frees it for tinyproxy to bind.
quint16 freePort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  return probe.serverPort();
}

}  // namespace

// The tests share one tinyproxy process and its growing log. Each test starts its own server and
// looks only at the CONNECT lines for that server's port, so lines left by earlier tests do not
// count.
class ProxyTunnelTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir;
  QProcess tinyproxy;
  // Chosen in initTestCase(), written into tinyproxy's configuration and then named in each manual
  // setting.
  quint16 proxyPort = 0;
  // Declared before platformHost, so it is destroyed after the channel that is built on its host
  // side.
  engine::MessageBus bus;
  std::unique_ptr<engine::MethodChannel> platformHost;

  // Reads the file afresh on each call because tinyproxy keeps appending to it. A log that cannot
  // be opened reads as empty, which counts as no connection.
  QString proxyLog() const {
    QFile log(dir.filePath("tinyproxy.log"));
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
  }

  // The space after the port ends the match: without it, a search for port 4433 would also count a
  // line for port 44331.
  int connectsTo(quint16 port) const {
    return proxyLog().count(QStringLiteral("CONNECT 127.0.0.1:%1 ").arg(port));
  }

  // One fresh client per request, so no kept-alive connection hides the proxy choice.
  QByteArray get(const QUrl& address) {
    QNetworkAccessManager manager;
    // As the shared HTTP helper does: Qt's application-wide path never proxies loopback addresses.
    manager.setProxyFactory(new platform::ProxyFactory());
    QNetworkRequest request(address);
    request.setSslConfiguration(TestCa::instance().clientConfiguration());
    QNetworkReply* reply = manager.get(request);
    // Runs the event loop for up to 10 seconds. On a timeout the unfinished reply is left to the
    // manager, its parent, which destroys it on return.
    if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, 10000)) return "timeout";
    // The error text takes the place of the body, so a failed comparison with "ok" prints the
    // network error.
    const QByteArray body =
        reply->error() == QNetworkReply::NoError ? reply->readAll() : reply->errorString().toUtf8();
    delete reply;
    return body;
  }

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY(dir.isValid());
    proxyPort = freePort();
    QFile config(dir.filePath("tinyproxy.conf"));
    QVERIFY(config.open(QIODevice::WriteOnly));
    // No ConnectPort line: CONNECT is allowed to any port.
    config.write(QStringLiteral("Port %1\nListen 127.0.0.1\nTimeout 30\nAllow 127.0.0.1\nMaxClients 20\n"
                                "LogFile \"%2\"\nLogLevel Connect\n")
                     .arg(proxyPort)
                     .arg(dir.filePath("tinyproxy.log"))
                     .toUtf8());
    // Closing flushes the buffered text to disk before the separate tinyproxy process reads it.
    config.close();
    tinyproxy.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // With -d tinyproxy stays in the foreground, so this QProcess remains the serving process and
    // terminate() reaches it.
    tinyproxy.start("tinyproxy", {"-d", "-c", config.fileName()});
    QVERIFY2(tinyproxy.waitForStarted(5000), "tinyproxy did not start");
    // waitForStarted() only shows that the process was launched. Trying to connect until it works
    // shows that the port is listening; otherwise the first test could meet a refused connection.
    QVERIFY(QTest::qWaitFor(
        [this] {
          QTcpSocket probe;
          probe.connectToHost(QHostAddress::LocalHost, proxyPort);
          return probe.waitForConnected(200);
        },
        10000));

    Deployment deployment;
    deployment.siteOrigin = QStringLiteral("https://127.0.0.1");
    deployment.patch.apiHost = QStringLiteral("api.patch.test");
    deployment::setCurrent(deployment);
    // The host reports no system proxy.
    platformHost =
        std::make_unique<engine::MethodChannel>(QString::fromLatin1(host_link::platform), bus.hostSide());
    platformHost->setMethodCallHandler([](const engine::MethodCall&, engine::MethodResult result) {
      result.success(QVariantMap{{"host", ""}, {"port", 0}});
    });
    host_link::setMessenger(bus.appSide());
    test::await(platform::initializePlatform());
  }

  // The messenger is detached while the bus still exists, since the bus goes only with the test
  // object. Waiting for the exit lets tinyproxy finish with its log before the temporary directory
  // is removed.
  void cleanupTestCase() {
    host_link::setMessenger(nullptr);
    tinyproxy.terminate();
    tinyproxy.waitForFinished(5000);
  }

  // Two counters show the route: the server counts requests that arrived, the proxy log counts
  // tunnels. After the four requests the servers' count reads 1, 2, 3, 4 and the tunnel count 1,
  // 1, 1, 2.
  void httpsThroughAndAroundTheProxy() {
    FakeServer server;
    server.onPrefix("GET", "/", FakeReply::text("ok").header("Connection", "close"));
    // By address, so that the proxy does not have to choose between ::1 and 127.0.0.1.
    auto at = [&server](const char* path) {
      return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(server.port()).arg(QLatin1String(path)));
    };

    platform::configureNetworkProxy(
        Json{{"mode", "manual"}, {"scope", "all"}, {"host", "127.0.0.1"}, {"port", proxyPort}});
    QCOMPARE(get(at("/api/v1/ping")), QByteArray("ok"));
    QCOMPARE(server.requests().size(), 1);
    // Another process writes the log, so its line may appear after the answer has arrived; the
    // count is polled.
    QTRY_COMPARE_WITH_TIMEOUT(connectsTo(server.port()), 1, 20000);

    platform::configureNetworkProxy(Json{{"mode", "direct"}});
    QCOMPARE(get(at("/api/v1/ping")), QByteArray("ok"));
    QCOMPARE(server.requests().size(), 2);
    QCOMPARE(connectsTo(server.port()), 1);

    // Outside an "updates" scope an ordinary read takes the system choice (none here); a release
    // manifest goes through the proxy.
    platform::configureNetworkProxy(
        Json{{"mode", "manual"}, {"scope", "updates"}, {"host", "127.0.0.1"}, {"port", proxyPort}});
    QCOMPARE(get(at("/api/v1/ping")), QByteArray("ok"));
    QCOMPARE(connectsTo(server.port()), 1);
    QCOMPARE(get(at("/updates/linux.json")), QByteArray("ok"));
    QTRY_COMPARE_WITH_TIMEOUT(connectsTo(server.port()), 2, 20000);
    QCOMPARE(server.requests().size(), 4);
    QCOMPARE(server.lastRequest().path, QStringLiteral("/updates/linux.json"));
    // The proxy setting lives outside the test object, so the test hands in a null Json at its end
    // instead of leaving its own mode to the next test.
    platform::configureNetworkProxy(Json());
  }

  // Connections opened ahead of the pictures go through the proxy the pictures take.
  void warmedConnectionsThroughTheProxy() {
    FakeServer server;
    platform::configureNetworkProxy(
        Json{{"mode", "manual"}, {"scope", "all"}, {"host", "127.0.0.1"}, {"port", proxyPort}});
    http::HttpClient client;
    test::await(client.warm(QUrl(QStringLiteral("https://127.0.0.1:%1").arg(server.port())), 1));
    QTRY_COMPARE_WITH_TIMEOUT(connectsTo(server.port()), 1, 20000);
    // A CONNECT line with no HTTP request shows that warming opened the tunnel and sent nothing
    // through it.
    QCOMPARE(server.requests().size(), 0);
    platform::configureNetworkProxy(Json());
  }

  void webSocketThroughTheProxy() {
    FakeServer server;
    server.acceptWebSocket(QStringLiteral("/chat"));
    const quint16 port = quint16(server.webSocketUrl(QStringLiteral("/chat")).port());
    const QUrl address(QStringLiteral("wss://127.0.0.1:%1/chat").arg(port));

    platform::configureNetworkProxy(
        Json{{"mode", "manual"}, {"scope", "all"}, {"host", "127.0.0.1"}, {"port", proxyPort}});
    {
      QWebSocket socket;
      socket.setSslConfiguration(TestCa::instance().clientConfiguration());
      // The proxy is worked out for this address under the current setting and must be set before
      // open(), which starts connecting.
      socket.setProxy(platform::qtProxyFor(address));
      socket.open(address);
      QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QAbstractSocket::ConnectedState, 20000);
      QVERIFY(server.waitForWebSocketConnections(1));
    }
    QTRY_COMPARE_WITH_TIMEOUT(connectsTo(port), 1, 20000);

    platform::configureNetworkProxy(Json{{"mode", "direct"}});
    {
      QWebSocket socket;
      socket.setSslConfiguration(TestCa::instance().clientConfiguration());
      socket.setProxy(platform::qtProxyFor(address));
      socket.open(address);
      QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QAbstractSocket::ConnectedState, 20000);
      // The first socket is already destroyed here, so 2 is the number of connections accepted so
      // far, not of those still open.
      QVERIFY(server.waitForWebSocketConnections(2));
    }
    QCOMPARE(connectsTo(port), 1);
    platform::configureNetworkProxy(Json());
  }
};

QTEST_GUILESS_MAIN(ProxyTunnelTest)
#include "tst_proxy_tunnel.moc"
