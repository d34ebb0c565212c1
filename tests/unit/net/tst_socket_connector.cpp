// The WebSocket opener over TLS on loopback: an opening that succeeds, one that never completes
// (the time-out with its message), one that is cancelled, and a refused address.
#include <QTcpServer>
#include <QWebSocket>

#include "base/network_failure.h"
#include "core/net/api.h"
#include "core/net/socket_connector.h"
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
