// A real HTTP proxy (tinyproxy) between the client and a TLS server on loopback: requests go
// through it in manual mode and around it in direct mode.
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QWebSocket>
#include <QWebSocketServer>
#include <QtTest>

#include "core/config/deployment.h"
#include "core/net/host_link.h"
#include "core/net/platform.h"
#include "engine/messenger.h"
#include "engine/method_channel.h"
#include "test_await.h"

namespace {

// Answers every request with "ok" over TLS and counts them.
class TlsServer : public QTcpServer {
 public:
  TlsServer(QSslCertificate certificate, QSslKey key)
      : certificate(std::move(certificate)), key(std::move(key)) {}
  int requests = 0;

 protected:
  void incomingConnection(qintptr descriptor) override {
    auto* socket = new QSslSocket(this);
    socket->setSocketDescriptor(descriptor);
    socket->setLocalCertificate(certificate);
    socket->setPrivateKey(key);
    auto* received = new QByteArray;
    connect(socket, &QSslSocket::readyRead, socket, [this, socket, received] {
      received->append(socket->readAll());
      if (!received->contains("\r\n\r\n")) return;
      ++requests;
      socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
      socket->disconnectFromHost();
    });
    connect(socket, &QSslSocket::disconnected, socket, [socket, received] {
      delete received;
      socket->deleteLater();
    });
    socket->startServerEncryption();
  }

 private:
  QSslCertificate certificate;
  QSslKey key;
};

quint16 freePort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  return probe.serverPort();
}

}  // namespace

class ProxyTunnelTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir;
  QSslCertificate certificate;
  QSslKey key;
  QProcess tinyproxy;
  quint16 proxyPort = 0;
  engine::MessageBus bus;
  std::unique_ptr<engine::MethodChannel> platformHost;

  QString proxyLog() const {
    QFile log(dir.filePath("tinyproxy.log"));
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
  }

  int connectsTo(quint16 port) const {
    return proxyLog().count(QStringLiteral("CONNECT 127.0.0.1:%1 ").arg(port));
  }

  QSslConfiguration trusting() const {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificate(certificate);
    return tls;
  }

  // One fresh client per request, so no kept-alive connection hides the proxy choice.
  QByteArray get(const QUrl& address) {
    QNetworkAccessManager manager;
    // As the shared HTTP helper does: Qt's application-wide path never proxies loopback addresses.
    manager.setProxyFactory(new platform::ProxyFactory());
    QNetworkRequest request(address);
    request.setSslConfiguration(trusting());
    QNetworkReply* reply = manager.get(request);
    if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, 10000)) return "timeout";
    const QByteArray body =
        reply->error() == QNetworkReply::NoError ? reply->readAll() : reply->errorString().toUtf8();
    delete reply;
    return body;
  }

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY(dir.isValid());
    QProcess openssl;
    openssl.start("openssl",
                  {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                   "-keyout", dir.filePath("key.pem"), "-out", dir.filePath("cert.pem"), "-days", "2",
                   "-subj", "/CN=localhost", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"});
    QVERIFY(openssl.waitForFinished(20000));
    QCOMPARE(openssl.exitCode(), 0);
    QFile certFile(dir.filePath("cert.pem"));
    QFile keyFile(dir.filePath("key.pem"));
    QVERIFY(certFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
    certificate = QSslCertificate(certFile.readAll());
    key = QSslKey(keyFile.readAll(), QSsl::Ec);
    QVERIFY(!certificate.isNull() && !key.isNull());

    proxyPort = freePort();
    QFile config(dir.filePath("tinyproxy.conf"));
    QVERIFY(config.open(QIODevice::WriteOnly));
    // No ConnectPort line: CONNECT is allowed to any port.
    config.write(QStringLiteral("Port %1\nListen 127.0.0.1\nTimeout 30\nAllow 127.0.0.1\nMaxClients 20\n"
                                "LogFile \"%2\"\nLogLevel Connect\n")
                     .arg(proxyPort)
                     .arg(dir.filePath("tinyproxy.log"))
                     .toUtf8());
    config.close();
    tinyproxy.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tinyproxy.start("tinyproxy", {"-d", "-c", config.fileName()});
    QVERIFY2(tinyproxy.waitForStarted(5000), "tinyproxy did not start");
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

  void cleanupTestCase() {
    host_link::setMessenger(nullptr);
    tinyproxy.terminate();
    tinyproxy.waitForFinished(5000);
  }

  void httpsThroughAndAroundTheProxy() {
    TlsServer server(certificate, key);
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    const QUrl address(QStringLiteral("https://127.0.0.1:%1/api/v1/ping").arg(server.serverPort()));

    platform::configureNetworkProxy(
        Json{{"mode", "manual"}, {"scope", "all"}, {"host", "127.0.0.1"}, {"port", proxyPort}});
    QCOMPARE(get(address), QByteArray("ok"));
    QCOMPARE(server.requests, 1);
    QTRY_COMPARE(connectsTo(server.serverPort()), 1);

    platform::configureNetworkProxy(Json{{"mode", "direct"}});
    QCOMPARE(get(address), QByteArray("ok"));
    QCOMPARE(server.requests, 2);
    QCOMPARE(connectsTo(server.serverPort()), 1);

    // Outside an "updates" scope an ordinary read takes the system choice (none here); a release
    // manifest goes through the proxy.
    platform::configureNetworkProxy(
        Json{{"mode", "manual"}, {"scope", "updates"}, {"host", "127.0.0.1"}, {"port", proxyPort}});
    QCOMPARE(get(address), QByteArray("ok"));
    QCOMPARE(connectsTo(server.serverPort()), 1);
    QCOMPARE(get(QUrl(QStringLiteral("https://127.0.0.1:%1/updates/linux.json").arg(server.serverPort()))),
             QByteArray("ok"));
    QTRY_COMPARE(connectsTo(server.serverPort()), 2);
    QCOMPARE(server.requests, 4);
    platform::configureNetworkProxy(Json());
  }

  void webSocketThroughTheProxy() {
    QWebSocketServer server(QStringLiteral("proxy-test"), QWebSocketServer::SecureMode);
    QSslConfiguration serverTls = QSslConfiguration::defaultConfiguration();
    serverTls.setLocalCertificate(certificate);
    serverTls.setPrivateKey(key);
    server.setSslConfiguration(serverTls);
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    int accepted = 0;
    connect(&server, &QWebSocketServer::newConnection, this, [&] {
      while (QWebSocket* peer = server.nextPendingConnection()) {
        ++accepted;
        connect(peer, &QWebSocket::disconnected, peer, &QObject::deleteLater);
      }
    });
    const QUrl address(QStringLiteral("wss://127.0.0.1:%1/chat").arg(server.serverPort()));

    platform::configureNetworkProxy(
        Json{{"mode", "manual"}, {"scope", "all"}, {"host", "127.0.0.1"}, {"port", proxyPort}});
    {
      QWebSocket socket;
      socket.setSslConfiguration(trusting());
      socket.setProxy(platform::qtProxyFor(address));
      socket.open(address);
      QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QAbstractSocket::ConnectedState, 10000);
      QTRY_COMPARE(accepted, 1);
    }
    QTRY_COMPARE(connectsTo(server.serverPort()), 1);

    platform::configureNetworkProxy(Json{{"mode", "direct"}});
    {
      QWebSocket socket;
      socket.setSslConfiguration(trusting());
      socket.setProxy(platform::qtProxyFor(address));
      socket.open(address);
      QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QAbstractSocket::ConnectedState, 10000);
      QTRY_COMPARE(accepted, 2);
    }
    QCOMPARE(connectsTo(server.serverPort()), 1);
    platform::configureNetworkProxy(Json());
  }
};

QTEST_GUILESS_MAIN(ProxyTunnelTest)
#include "tst_proxy_tunnel.moc"
