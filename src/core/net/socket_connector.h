#pragma once
// Opens WebSockets for the service's live channels (announcements, chat) with the proxy choice and
// trusted roots of every other client. One connector has at most one opening in flight: a new
// connect, or cancel, ends the previous one.
#include <qcoro/qcorotask.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <memory>

#include "core/net/http_client.h"

class QWebSocket;
class QUrl;

namespace http {
struct Trust;
}

// Sockets are deleted with deleteLater: their owner may drop them inside one of their own signals.
struct LaterDeleter {
  void operator()(QObject* object) const;
};
using WebSocketPtr = std::unique_ptr<QWebSocket, LaterDeleter>;

class SocketConnector : public QObject {
  Q_OBJECT
 public:
  static constexpr qint64 maxFramePayload = 262144;
  // The whole opening: connection, TLS and handshake.
  std::chrono::milliseconds openLimit{std::chrono::seconds(20)};
  // Its first part, until the connection (through the proxy, when there is one) stands. QWebSocket
  // tells nothing of that step: it is seen on the socket QWebSocket makes as its child.
  std::chrono::milliseconds connectLimit{std::chrono::seconds(15)};

  explicit SocketConnector(QObject* parent = nullptr);
  ~SocketConnector() override;

  // The open socket ("wss:" or "ws:" address). Past connectLimit without a connection, or past
  // openLimit: TimeoutError "聊天服务连接超时，请重试";
  // a refused, failed or cancelled opening: NetworkError. A socket that opened is returned even
  // when a later attempt started meanwhile; the caller judges whether it still wants it.
  QCoro::Task<WebSocketPtr> connect(QString address, http::Headers headers = {});
  // Ends the pending opening, if any, so that it fails; nothing between attempts.
  void cancel();
  // An opening is under way.
  bool isOpening() const;

 private:
  struct Attempt;
  // Makes the attempt's socket with `trust`'s roots and starts its opening.
  void open(const std::shared_ptr<Attempt>& attempt, const QUrl& url, const http::Headers& headers,
            const http::Trust& trust);
  std::shared_ptr<Attempt> pending;
};
