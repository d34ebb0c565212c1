// The WebSocket opener over TLS on loopback: an opening that succeeds, one that never completes
// (the time-out with its message), one that is cancelled, and a refused address.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include <QWebSocket>
#include <memory>
#include <vector>

#include "base/network_failure.h"
#include "core/config/deployment.h"
#include "core/net/api.h"
#include "core/net/socket_connector.h"
#include "core/net/trusted_roots.h"
#include "net_helper.h"

using nettest::await;

class SocketConnectorTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void opensOverTlsWithTheDeploymentRoot() {
    nettest::NetFixture fixture;
    fixture.service.acceptWebSocket("/announcements/live");
    SocketConnector connector;
    WebSocketPtr socket =
        await(connector.connect(fixture.service.webSocketUrl("/announcements/live").toString()));
    QVERIFY(socket);
    QCOMPARE(socket->state(), QAbstractSocket::ConnectedState);
    QCOMPARE(socket->maxAllowedIncomingFrameSize(), quint64(SocketConnector::maxFramePayload));
    socket->sendTextMessage("ping");
    QVERIFY(fixture.service.waitForWebSocketMessages(1));
    // The deployment's root alone vouched for the service.
    QCOMPARE(http::systemRootReads(), 0);
  }

  // A service the deployment's root does not vouch for is tried once more with the system's roots
  // beside it; one none of them vouches for is refused.
  void aPeerBeyondTheDeploymentsRootIsTriedWithEveryRoot() {
    const QString stranger = nettest::strangerRootFile();
    if (stranger.isEmpty()) QSKIP("this system has no roots of its own");
    nettest::NetFixture fixture;
    fixture.service.acceptWebSocket("/announcements/live");
    Deployment elsewhere = deployment::current();
    elsewhere.trustedCaFile = stranger;
    deployment::setCurrent(elsewhere);
    SocketConnector connector;
    const NetworkFailure refused = nettest::failure<NetworkFailure>(
        connector.connect(fixture.service.webSocketUrl("/announcements/live").toString()));
    QCOMPARE(refused.kind(), NetworkFailure::Secure);
    QCOMPARE(http::systemRootReads(), 1);
    QVERIFY(!connector.isOpening());
  }

  void anOpeningThatHangsTimesOut() {
    nettest::NetFixture fixture;
    QTcpServer silent;  // accepts the connection and never speaks
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    SocketConnector connector;
    connector.openLimit = std::chrono::milliseconds(300);
    const auto error = nettest::failure<TimeoutFailure>(
        connector.connect(QStringLiteral("ws://127.0.0.1:%1/announcements/live").arg(silent.serverPort())));
    QCOMPARE(error.message(), QStringLiteral("聊天服务连接超时，请重试"));
  }

  // A connection that never stands ends at the connection limit, well before the whole opening's;
  // one that stands is left the rest of the opening's time.
  void aConnectionThatNeverStandsTimesOutFirst() {
    nettest::NetFixture fixture;
    // A listener that takes no connection: once its queue is full the kernel drops further SYNs,
    // so a connection attempt waits as one to an unreachable host does.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    QVERIFY(listener >= 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QCOMPARE(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    QCOMPARE(::listen(listener, 0), 0);
    socklen_t length = sizeof address;
    QCOMPARE(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const quint16 port = ntohs(address.sin_port);
    std::vector<std::unique_ptr<QTcpSocket>> filling;
    for (int i = 0; i < 4; ++i) {
      filling.push_back(std::make_unique<QTcpSocket>());
      filling.back()->connectToHost(QHostAddress::LocalHost, port);
    }
    QTest::qWait(100);  // the queue takes what it can hold

    SocketConnector connector;
    connector.connectLimit = std::chrono::milliseconds(300);
    connector.openLimit = std::chrono::seconds(30);
    QElapsedTimer clock;
    clock.start();
    const auto error =
        nettest::failure<TimeoutFailure>(connector.connect(QStringLiteral("ws://127.0.0.1:%1/x").arg(port)));
    QCOMPARE(error.message(), QStringLiteral("聊天服务连接超时，请重试"));
    QVERIFY2(clock.elapsed() < 20000, "the connection limit did not end the opening");
    ::close(listener);

    // Connected but silent: the connection limit no longer counts, the opening's does.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    connector.connectLimit = std::chrono::milliseconds(200);
    connector.openLimit = std::chrono::milliseconds(3000);
    auto opening = connector.connect(QStringLiteral("ws://127.0.0.1:%1/x").arg(silent.serverPort()));
    QTRY_VERIFY(silent.hasPendingConnections());
    QTest::qWait(600);  // the connection limit's time passes; the opening's has not
    QVERIFY(connector.isOpening());
    nettest::failure<TimeoutError>(std::move(opening));
  }

  void cancelEndsThePendingOpening() {
    nettest::NetFixture fixture;
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    SocketConnector connector;
    auto opening = connector.connect(QStringLiteral("ws://127.0.0.1:%1/x").arg(silent.serverPort()));
    connector.cancel();
    nettest::failure<NetworkError>(std::move(opening));
    connector.cancel();  // between attempts: nothing
  }

  void aRefusedAddressFails() {
    nettest::NetFixture fixture;
    quint16 port = 0;
    {
      QTcpServer gone;
      QVERIFY(gone.listen(QHostAddress::LocalHost));
      port = gone.serverPort();
    }
    SocketConnector connector;
    nettest::failure<NetworkError>(connector.connect(QStringLiteral("ws://127.0.0.1:%1/x").arg(port)));
  }
};

QTEST_MAIN(SocketConnectorTest)
#include "tst_socket_connector.moc"
