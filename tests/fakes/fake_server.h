#pragma once
// An HTTP/1.1 server on loopback for tests and the demo: TLS with the test CA (or plain HTTP),
// scripted replies per method and path, every request recorded, and WebSocket upgrades on a
// second port (wss with the same certificate, or ws in plain mode).
#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QUrl>
#include <QUrlQuery>
#include <QWebSocketProtocol>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>

class QWebSocket;
class QWebSocketServer;

using FakeHeaders = QList<QPair<QByteArray, QByteArray>>;

struct RecordedRequest {
  QByteArray method;
  QString path;  // as sent, without the query
  QString rawQuery;
  FakeHeaders headers;  // in the order sent
  QByteArray body;      // chunked request bodies are decoded

  QUrlQuery query() const { return QUrlQuery(rawQuery); }
  QString queryItem(const QString& name) const;  // fully decoded
  // Header names compare case-insensitively.
  bool hasHeader(const QByteArray& name) const;
  QByteArray header(const QByteArray& name) const;  // the first value, or empty
  QList<QByteArray> headerValues(const QByteArray& name) const;
  nlohmann::ordered_json json() const;  // the body parsed; throws on malformed JSON
};

Q_DECLARE_METATYPE(RecordedRequest)

// Holds replies until the test opens it: a race decided by the test, not by a delay. Replies that
// use an open gate go out at once.
class ReplyGate : public QObject {
  Q_OBJECT
 public:
  static std::shared_ptr<ReplyGate> make() { return std::make_shared<ReplyGate>(); }
  bool isOpen() const { return openNow; }
  void open() {
    if (openNow) return;
    openNow = true;
    Q_EMIT opened();
  }

 Q_SIGNALS:
  void opened();

 private:
  bool openNow = false;
};

struct FakeReply {
  int status = 200;
  FakeHeaders headers;  // sent as given, repeats included (Set-Cookie, Location, ...)
  QByteArray body;
  int headDelayMs = 0;              // wait this long before the status line
  std::shared_ptr<ReplyGate> gate;  // when set: the status line waits until the gate is open
  QList<QByteArray> chunks;         // when not empty: chunked transfer of these pieces, `body` unused
  int chunkDelayMs = 0;             // wait between two chunks (and before the terminating one)
  bool stall = false;               // read the request, never answer, keep the connection open
  bool closeAfter = false;          // close the connection once the reply is out

  FakeReply& header(const QByteArray& name, const QByteArray& value) {
    headers.append({name, value});
    return *this;
  }
  static FakeReply text(const QByteArray& body, int status = 200,
                        const QByteArray& contentType = "text/plain; charset=utf-8");
  static FakeReply json(const nlohmann::ordered_json& value, int status = 200);
  static FakeReply redirect(const QByteArray& location, int status = 302);
  static FakeReply stalled();
};

class FakeServer : public QObject {
  Q_OBJECT
 public:
  enum class Mode { Tls, Plain };
  using Handler = std::function<FakeReply(const RecordedRequest&)>;
  using Matcher = std::function<bool(const RecordedRequest&)>;

  // Listens on 127.0.0.1 with a port the system picks; fatal if it cannot.
  explicit FakeServer(Mode mode = Mode::Tls, QObject* parent = nullptr);
  ~FakeServer() override;

  quint16 port() const;
  // "https://localhost:PORT" (or http:// in plain mode): the name the certificate is made for.
  QString origin() const;
  QUrl url(const QString& pathAndQuery) const;

  // Routes: the most recently added match wins, so a test can re-script a path. A method of "*"
  // matches any method. A request no route matches gets 404.
  void on(const QByteArray& method, const QString& path, const FakeReply& reply);
  void on(const QByteArray& method, const QString& path, Handler handler);
  void onPrefix(const QByteArray& method, const QString& prefix, const FakeReply& reply);
  void onPrefix(const QByteArray& method, const QString& prefix, Handler handler);
  void onMatch(Matcher matcher, Handler handler);
  void clearRoutes();
  // Routes that a later one answers in full ("GET /path" or "GET /prefix*", each with the route
  // that shadows it): a test re-scripts on purpose, a server made of several fakes must not.
  QStringList shadowedRoutes() const;

  // The connections accepted so far (each TLS connection is one).
  int connections() const { return accepted; }
  bool waitForConnections(int count, int timeoutMs = 30000);
  QList<RecordedRequest> requests() const { return recorded; }
  QList<RecordedRequest> requestsTo(const QString& path) const;
  RecordedRequest lastRequest() const { return recorded.isEmpty() ? RecordedRequest{} : recorded.last(); }
  void clearRequests() { recorded.clear(); }
  // Runs the event loop until at least `count` requests are recorded in all; false on time-out.
  bool waitForRequests(int count, int timeoutMs = 30000);
  // The same for the requests to one path, for tests where other requests run alongside.
  bool waitForRequestsTo(const QString& path, int count = 1, int timeoutMs = 30000);

  // WebSockets. The handshake goes to a second port; only the accepted paths stay open, any other
  // path is closed with a policy-violation code right after the handshake.
  void acceptWebSocket(const QString& path);
  QUrl webSocketUrl(const QString& pathAndQuery);  // wss://localhost:WSPORT/... (ws:// in plain mode)
  QList<RecordedRequest> webSocketHandshakes() const { return handshakes; }
  QStringList webSocketMessages() const { return messages; }  // text frames received, in order
  bool waitForWebSocketConnections(int count, int timeoutMs = 30000);
  bool waitForWebSocketMessages(int count, int timeoutMs = 30000);
  // Called for every text frame received, after it is recorded; the socket can answer through it.
  void onWebSocketText(std::function<void(QWebSocket*, const QString&)> handler);
  void sendWebSocketText(const QString& text);  // to every open WebSocket
  void sendWebSocketBinary(const QByteArray& data);
  void closeWebSockets(QWebSocketProtocol::CloseCode code = QWebSocketProtocol::CloseCodeNormal,
                       const QString& reason = {});
  QList<QWebSocket*> openWebSockets() const;

 Q_SIGNALS:
  void connectionAccepted();
  void requestReceived(const RecordedRequest& request);
  void webSocketConnected(QWebSocket* socket);
  void webSocketTextReceived(const QString& text);

 private:
  friend class FakeConnection;
  struct Route {
    Matcher matches;
    Handler reply;
    QByteArray method;  // of a path or prefix route; empty for a matcher
    QString path;
    bool prefix = false;
  };
  FakeReply answer(const RecordedRequest& request);
  void startWebSocketServer();
  void acceptPendingWebSockets();
  bool waitUntil(const std::function<bool()>& done, int timeoutMs);

  Mode mode;
  QTcpServer* tcp = nullptr;
  QWebSocketServer* webSockets = nullptr;
  QList<Route> routes;
  QList<RecordedRequest> recorded;
  int accepted = 0;
  QStringList acceptedPaths;
  QList<RecordedRequest> handshakes;
  QStringList messages;
  QList<QPointer<QWebSocket>> sockets;
  std::function<void(QWebSocket*, const QString&)> textHandler;
};
