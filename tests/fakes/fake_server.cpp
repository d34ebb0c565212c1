/*
 * Runs a scripted HTTP/1.1 and WebSocket server inside the test's own event loop. Each accepted
 * socket gets a FakeConnection, which buffers bytes, parses one request at a time, records it in
 * the server, asks the routes for a reply and writes that out, with gates, delays and chunks
 * driven by signals and timers. WebSocket handshakes go to a QWebSocketServer, whose sockets and
 * messages are kept in the server too. The wait methods spin an event loop and look at these
 * records again on each signal, so a record must be stored before its signal is emitted.
 */
#include "fake_server.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSslSocket>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>
#include <optional>

#include "test_ca.h"

namespace {

bool sameName(const QByteArray& a, const QByteArray& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

QByteArray reasonPhrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 204:
      return "No Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 409:
      return "Conflict";
    case 413:
      return "Payload Too Large";
    case 429:
      return "Too Many Requests";
    case 500:
      return "Internal Server Error";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    // Codes not listed still need some phrase to complete the status line.
    default:
      return "Status";
  }
}

// Accepts TCP connections and starts TLS on each before handing it over.
class TlsTcpServer : public QTcpServer {
 public:
  using QTcpServer::QTcpServer;

 protected:
  // The socket is queued as soon as TLS is started, not when the handshake is done, so the
  // accepted count includes clients whose handshake fails later.
  void incomingConnection(qintptr descriptor) override {
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
      delete socket;
      return;
    }
    socket->setSslConfiguration(TestCa::instance().serverConfiguration());
    socket->startServerEncryption();
    addPendingConnection(socket);
  }
};

}  // namespace

// One client connection: reads requests one after another (keep-alive) and answers each in turn.
class FakeConnection : public QObject {
 public:
  // The server owns the connection and the connection owns the socket, so deleteLater on
  // disconnect frees both, along with pending timers and gate callbacks that use this object as
  // context.
  FakeConnection(FakeServer* server, QTcpSocket* socket) : QObject(server), server(server), socket(socket) {
    socket->setParent(this);
    connect(socket, &QTcpSocket::readyRead, this, [this] {
      // An upgrade is looked for only while the buffer is empty, since bytes already moved into it
      // would be missing from the socket handed over.
      if (buffer.isEmpty() && upgradeToWebSocket()) return;
      buffer += this->socket->readAll();
      serve();
    });
    connect(socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
  }

 private:
  enum class Parse { Incomplete, Done, Bad };

  // A WebSocket handshake on the HTTP port goes to the WebSocket server, as a real service that
  // serves both on one origin does.
  bool upgradeToWebSocket() {
    if (!server->webSockets) return false;
    // Peeking leaves the handshake in the socket, where the WebSocket server has to read it again.
    // Lowercasing makes the header match whatever its case.
    const QByteArray head = socket->peek(8192).toLower();
    if (!head.contains("\r\nupgrade: websocket")) return false;
    // Both steps detach the socket before deleteLater: without the disconnect this object would go
    // on reading from it, and without the new parent the socket would be destroyed together with
    // this object.
    disconnect(socket, nullptr, this, nullptr);
    socket->setParent(server);
    server->webSockets->handleConnection(socket);
    deleteLater();
    return true;
  }

  void serve() {
    while (!busy) {
      RecordedRequest request;
      const Parse parsed = take(request);
      if (parsed == Parse::Incomplete) return;
      // Set before replying, because respond can run straight through to finish, which clears the
      // flag and calls serve again. While it is set, later pipelined requests wait in the buffer.
      busy = true;
      if (parsed == Parse::Bad) {
        // After a malformed request the start of the next one is unknown, so the connection cannot
        // be reused.
        closeAfter = true;
        respond(FakeReply::text("malformed request", 400));
        return;
      }
      closeAfter = sameName(request.header("Connection"), "close");
      headRequest = request.method == "HEAD";
      // Recorded before the signal and before the handler runs, so both already find the request
      // in the server's list.
      server->recorded.append(request);
      emit server->requestReceived(request);
      respond(server->answer(request));
    }
  }

  // Parses one request from the front of the buffer. Nothing is removed until the request is
  // complete, so Incomplete simply means parsing again from the start, into a fresh
  // RecordedRequest, once more bytes arrive.
  Parse take(RecordedRequest& request) {
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    // A head that has not ended after 1 MiB (1,048,576 bytes) counts as malformed instead of
    // growing the buffer further.
    if (headEnd < 0) return buffer.size() > (1 << 20) ? Parse::Bad : Parse::Incomplete;
    // Splitting at the line feed leaves a carriage return on each line, which trimmed() removes.
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
    if (start.size() != 3 || !start[2].startsWith("HTTP/1.")) return Parse::Bad;
    request.method = start[0];
    // "/a?b=1" gives the path "/a" and the raw query "b=1"; neither is percent-decoded here.
    const qsizetype question = start[1].indexOf('?');
    request.path = QString::fromUtf8(start[1].left(question < 0 ? start[1].size() : question));
    if (question >= 0) request.rawQuery = QString::fromUtf8(start[1].mid(question + 1));
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const QByteArray line = lines[i].trimmed();
      const qsizetype colon = line.indexOf(':');
      // Rejects a line without a colon as well as one with an empty name.
      if (colon <= 0) return Parse::Bad;
      request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    qsizetype at = headEnd + 4;
    // Chunked coding is tested first, so it takes precedence over a Content-Length sent alongside.
    // With neither header the body stays empty.
    if (request.header("Transfer-Encoding").toLower().contains("chunked")) {
      for (;;) {
        const qsizetype lineEnd = buffer.indexOf("\r\n", at);
        if (lineEnd < 0) return Parse::Incomplete;
        bool ok = false;
        // The size is hexadecimal and anything after a semicolon is ignored: "1a;x=1" means 26
        // bytes.
        const qsizetype size = buffer.mid(at, lineEnd - at).split(';').value(0).trimmed().toLongLong(&ok, 16);
        if (!ok || size < 0) return Parse::Bad;
        at = lineEnd + 2;
        if (size == 0) {
          // Trailers, if any, up to the empty line.
          for (;;) {
            const qsizetype end = buffer.indexOf("\r\n", at);
            if (end < 0) return Parse::Incomplete;
            const bool empty = end == at;
            at = end + 2;
            if (empty) break;
          }
          break;
        }
        // The 2 covers the line break after the data. For "5\r\nhello\r\n" the data starts at
        // offset 3, so 3 + 5 + 2 = 10 bytes must be there.
        if (buffer.size() < at + size + 2) return Parse::Incomplete;
        request.body += buffer.mid(at, size);
        at += size + 2;
      }
    } else if (request.hasHeader("Content-Length")) {
      bool ok = false;
      const qsizetype length = request.header("Content-Length").toLongLong(&ok);
      if (!ok || length < 0) return Parse::Bad;
      if (buffer.size() < at + length) return Parse::Incomplete;
      request.body = buffer.mid(at, length);
      at += length;
    }
    // Drops just this request; bytes of a following one stay for the next call.
    buffer.remove(0, at);
    return Parse::Done;
  }

  // Decides when the reply goes out. A closed gate is waited for first, and a head delay starts to
  // count only after the gate has opened.
  void respond(const FakeReply& reply) {
    if (reply.stall) return;  // stays busy: this connection never answers again
    closeAfter = closeAfter || reply.closeAfter;
    if (reply.gate && !reply.gate->isOpen()) {
      FakeReply released = reply;
      // The copy held by the callback must not keep the gate: the gate stores the callback, so the
      // two would keep each other alive if it were never opened.
      released.gate.reset();
      connect(
          reply.gate.get(), &ReplyGate::opened, this, [this, released] { respond(released); },
          Qt::SingleShotConnection);
    } else if (reply.headDelayMs > 0) {
      QTimer::singleShot(reply.headDelayMs, this, [this, reply] { writeReply(reply); });
    } else {
      writeReply(reply);
    }
  }

  void writeReply(const FakeReply& reply) {
    const bool chunked = !reply.chunks.isEmpty();
    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    bool hasLength = false;
    for (const auto& [name, value] : reply.headers) {
      // A Content-Length scripted by the test is sent as given, and no second one is added.
      hasLength = hasLength || sameName(name, "Content-Length");
      head += name + ": " + value + "\r\n";
    }
    if (chunked) {
      head += "Transfer-Encoding: chunked\r\n";
    } else if (!hasLength) {
      head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    }
    if (closeAfter) head += "Connection: close\r\n";
    head += "\r\n";
    socket->write(head);
    // A HEAD reply carries the same headers as a GET, including the body's length, but no body.
    if (headRequest) return finish();
    if (!chunked) {
      socket->write(reply.body);
      return finish();
    }
    writeChunk(reply.chunks, 0, reply.chunkDelayMs);
  }

  // Sends one piece and schedules the next through a timer, so the event loop runs between pieces
  // even with a delay of 0. When the index reaches the list's size, the terminating chunk goes
  // out.
  void writeChunk(const QList<QByteArray>& chunks, qsizetype index, int delayMs) {
    if (index == chunks.size()) {
      socket->write("0\r\n\r\n");
      return finish();
    }
    const QByteArray& chunk = chunks[index];
    // The size is written in hexadecimal, 26 bytes as "1a". An empty piece is skipped, because a
    // zero size would end the body; its delay still passes, so it works as a pause.
    if (!chunk.isEmpty()) socket->write(QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n");
    // Pushes the piece towards the network now, so that it is not merged with the next one in the
    // socket's buffer.
    socket->flush();
    QTimer::singleShot(delayMs, this,
                       [this, chunks, index, delayMs] { writeChunk(chunks, index + 1, delayMs); });
  }

  void finish() {
    headRequest = false;
    if (closeAfter) {
      socket->disconnectFromHost();  // stays busy: nothing more is read from a closing connection
      return;
    }
    busy = false;
    // The next request may be in the buffer already, in which case no further readyRead would
    // announce it.
    serve();
  }

  FakeServer* server;
  QTcpSocket* socket;
  QByteArray buffer;
  // True from the moment a request is taken until finish has sent its reply; a stalled or closing
  // connection keeps it set.
  bool busy = false;
  bool closeAfter = false;
  bool headRequest = false;
};

// Returns the first match. A missing name and an empty value both give an empty string.
QString RecordedRequest::queryItem(const QString& name) const {
  // Names compare decoded: "category_in%5B0%5D" is "category_in[0]".
  for (const auto& [key, value] : query().queryItems(QUrl::FullyDecoded))
    if (key == name) return value;
  return {};
}

bool RecordedRequest::hasHeader(const QByteArray& name) const {
  for (const auto& header : headers) {
    if (sameName(header.first, name)) return true;
  }
  return false;
}

QByteArray RecordedRequest::header(const QByteArray& name) const {
  for (const auto& header : headers) {
    if (sameName(header.first, name)) return header.second;
  }
  return {};
}

QList<QByteArray> RecordedRequest::headerValues(const QByteArray& name) const {
  QList<QByteArray> values;
  for (const auto& header : headers) {
    if (sameName(header.first, name)) values.append(header.second);
  }
  return values;
}

nlohmann::ordered_json RecordedRequest::json() const {
  return nlohmann::ordered_json::parse(body.begin(), body.end());
}

FakeReply FakeReply::text(const QByteArray& body, int status, const QByteArray& contentType) {
  FakeReply reply;
  reply.status = status;
  reply.body = body;
  reply.header("Content-Type", contentType);
  return reply;
}

FakeReply FakeReply::json(const nlohmann::ordered_json& value, int status) {
  return text(QByteArray::fromStdString(value.dump()), status, "application/json; charset=utf-8");
}

FakeReply FakeReply::redirect(const QByteArray& location, int status) {
  FakeReply reply;
  reply.status = status;
  reply.header("Location", location);
  return reply;
}

FakeReply FakeReply::stalled() {
  FakeReply reply;
  reply.stall = true;
  return reply;
}

FakeServer::FakeServer(Mode mode, QObject* parent) : QObject(parent), mode(mode) {
  tcp = mode == Mode::Tls ? new TlsTcpServer(this) : new QTcpServer(this);
  if (!tcp->listen(QHostAddress::LocalHost, 0))
    qFatal("fake server: cannot listen: %s", qPrintable(tcp->errorString()));
  connect(tcp, &QTcpServer::newConnection, this, [this] {
    // One newConnection signal can stand for several waiting sockets, so the queue is drained.
    while (QTcpSocket* socket = tcp->nextPendingConnection()) {
      // Counted before connectionAccepted is emitted, since waitForConnections checks the count on
      // that signal.
      ++accepted;
      new FakeConnection(this, socket);
      emit connectionAccepted();
    }
  });
}

FakeServer::~FakeServer() = default;

quint16 FakeServer::port() const { return tcp->serverPort(); }

QString FakeServer::origin() const {
  return QStringLiteral("%1://localhost:%2").arg(mode == Mode::Tls ? "https" : "http").arg(port());
}

QUrl FakeServer::url(const QString& pathAndQuery) const { return QUrl(origin() + pathAndQuery); }

// The reply is captured by value, so later changes to the caller's object have no effect on the
// route. A gate is still shared through its pointer, which lets the test open it afterwards.
void FakeServer::on(const QByteArray& method, const QString& path, const FakeReply& reply) {
  on(method, path, [reply](const RecordedRequest&) { return reply; });
}

// The path has to match exactly and comes without its query, so "/a" also answers "/a?b=1".
void FakeServer::on(const QByteArray& method, const QString& path, Handler handler) {
  routes.append({[method, path](const RecordedRequest& r) {
                   return (method == "*" || r.method == method) && r.path == path;
                 },
                 std::move(handler), method, path, false});
}

void FakeServer::onPrefix(const QByteArray& method, const QString& prefix, const FakeReply& reply) {
  onPrefix(method, prefix, [reply](const RecordedRequest&) { return reply; });
}

void FakeServer::onPrefix(const QByteArray& method, const QString& prefix, Handler handler) {
  routes.append({[method, prefix](const RecordedRequest& r) {
                   return (method == "*" || r.method == method) && r.path.startsWith(prefix);
                 },
                 std::move(handler), method, prefix, true});
}

void FakeServer::onMatch(Matcher matcher, Handler handler) {
  // Method and path stay empty, which makes shadowedRoutes leave this route out: what a matcher
  // function covers cannot be compared.
  routes.append({std::move(matcher), std::move(handler), {}, {}, false});
}

void FakeServer::clearRoutes() { routes.clear(); }

QStringList FakeServer::shadowedRoutes() const {
  const auto name = [](const Route& route) {
    return QString::fromLatin1(route.method) + QLatin1Char(' ') + route.path +
           (route.prefix ? QStringLiteral("*") : QString());
  };
  QStringList shadowed;
  for (qsizetype early = 0; early < routes.size(); ++early) {
    const Route& hidden = routes[early];
    if (hidden.method.isEmpty()) continue;
    for (qsizetype late = early + 1; late < routes.size(); ++late) {
      const Route& over = routes[late];
      // A later route for one method cannot fully hide an earlier "*" route; only another "*" can.
      if (over.method.isEmpty() || (over.method != "*" && over.method != hidden.method)) continue;
      // A later route answers everything the earlier one would: the same path, or a prefix of it.
      const bool covers =
          over.prefix ? hidden.path.startsWith(over.path) : !hidden.prefix && hidden.path == over.path;
      // A later prefix "/a" covers an earlier "/a/b", whereas a later exact "/a" does not cover an
      // earlier prefix "/a", which would still answer "/a/b".
      if (!covers) continue;
      shadowed << name(hidden) + QStringLiteral(" (shadowed by ") + name(over) + QLatin1Char(')');
      // Each hidden route is listed once, with the first later route that covers it.
      break;
    }
  }
  return shadowed;
}

FakeReply FakeServer::answer(const RecordedRequest& request) {
  // Walking backwards is what lets the latest match win.
  for (auto route = routes.crbegin(); route != routes.crend(); ++route) {
    if (route->matches(request)) return route->reply(request);
  }
  return FakeReply::text("no route for " + request.method + ' ' + request.path.toUtf8(), 404);
}

QList<RecordedRequest> FakeServer::requestsTo(const QString& path) const {
  QList<RecordedRequest> matching;
  for (const auto& request : recorded) {
    if (request.path == path) matching.append(request);
  }
  return matching;
}

// Runs a local event loop until done() holds or the time is up. The condition is tested again only
// on the four signals below or the time-out, so a new wait needs state that changes together with
// one of them.
bool FakeServer::waitUntil(const std::function<bool()>& done, int timeoutMs) {
  if (done()) return true;
  QEventLoop loop;
  QTimer timer;
  timer.setSingleShot(true);
  connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
  const auto check = [&] {
    if (done()) loop.quit();
  };
  const auto a = connect(this, &FakeServer::requestReceived, &loop, check);
  const auto b = connect(this, &FakeServer::webSocketConnected, &loop, check);
  const auto c = connect(this, &FakeServer::webSocketTextReceived, &loop, check);
  const auto d = connect(this, &FakeServer::connectionAccepted, &loop, check);
  timer.start(timeoutMs);
  while (!done() && timer.isActive()) loop.exec();
  disconnect(a);
  disconnect(b);
  disconnect(c);
  disconnect(d);
  // Asked once more so that a condition met just as the timer fires still counts as success.
  return done();
}

bool FakeServer::waitForRequests(int count, int timeoutMs) {
  // Counts what is in the list now, so clearRequests sets this count back to zero.
  return waitUntil([this, count] { return recorded.size() >= count; }, timeoutMs);
}

bool FakeServer::waitForConnections(int count, int timeoutMs) {
  return waitUntil([this, count] { return accepted >= count; }, timeoutMs);
}

bool FakeServer::waitForRequestsTo(const QString& path, int count, int timeoutMs) {
  return waitUntil([this, path, count] { return requestsTo(path).size() >= count; }, timeoutMs);
}

// Starts the second listener on first use; later calls return at once. A non-null webSockets is
// also what switches on upgrades on the HTTP port, so before that a handshake there is treated as
// an ordinary request.
void FakeServer::startWebSocketServer() {
  if (webSockets) return;
  webSockets = new QWebSocketServer(
      QStringLiteral("lyrano-fake"),
      mode == Mode::Tls ? QWebSocketServer::SecureMode : QWebSocketServer::NonSecureMode, this);
  if (mode == Mode::Tls) webSockets->setSslConfiguration(TestCa::instance().serverConfiguration());
  if (!webSockets->listen(QHostAddress::LocalHost, 0)) {
    qFatal("fake server: cannot listen for WebSockets: %s", qPrintable(webSockets->errorString()));
  }
  connect(webSockets, &QWebSocketServer::newConnection, this, &FakeServer::acceptPendingWebSockets);
}

void FakeServer::acceptPendingWebSockets() {
  while (QWebSocket* socket = webSockets->nextPendingConnection()) {
    socket->setParent(this);
    const QNetworkRequest request = socket->request();
    RecordedRequest handshake;
    handshake.method = "GET";
    handshake.path = socket->requestUrl().path();
    handshake.rawQuery = socket->requestUrl().query();
    for (const QByteArray& name : request.rawHeaderList())
      handshake.headers.append({name, request.rawHeader(name)});
    // Stored before the path is checked, so handshakes for refused paths are listed as well.
    handshakes.append(handshake);
    connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
    if (!acceptedPaths.contains(handshake.path)) {
      socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("no WebSocket here"));
      continue;
    }
    // The list does not shrink when a socket closes. Its QPointer turns null once the socket is
    // deleted, so the size remains the number of accepted WebSockets.
    sockets.append(socket);
    connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString& text) {
      // Stored first, then signalled, then passed to the handler, so both listeners find the
      // message in the list.
      messages.append(text);
      emit webSocketTextReceived(text);
      if (textHandler) textHandler(socket, text);
    });
    emit webSocketConnected(socket);
  }
}

// Compared with the path alone, so a query in the client's URL does not matter. Adding the same
// path twice has no effect.
void FakeServer::acceptWebSocket(const QString& path) {
  startWebSocketServer();
  if (!acceptedPaths.contains(path)) acceptedPaths.append(path);
}

QUrl FakeServer::webSocketUrl(const QString& pathAndQuery) {
  // The port is known only once the listener runs, so asking for a URL starts it.
  startWebSocketServer();
  return QUrl(QStringLiteral("%1://localhost:%2%3")
                  .arg(mode == Mode::Tls ? "wss" : "ws")
                  .arg(webSockets->serverPort())
                  .arg(pathAndQuery));
}

bool FakeServer::waitForWebSocketConnections(int count, int timeoutMs) {
  // Sockets that have closed since still count.
  return waitUntil([this, count] { return sockets.size() >= count; }, timeoutMs);
}

bool FakeServer::waitForWebSocketMessages(int count, int timeoutMs) {
  return waitUntil([this, count] { return messages.size() >= count; }, timeoutMs);
}

void FakeServer::onWebSocketText(std::function<void(QWebSocket*, const QString&)> handler) {
  textHandler = std::move(handler);
}

QList<QWebSocket*> FakeServer::openWebSockets() const {
  QList<QWebSocket*> open;
  for (const auto& socket : sockets) {
    // Skips deleted sockets, whose pointer is null, and those that are closing or closed.
    if (socket && socket->state() == QAbstractSocket::ConnectedState) open.append(socket);
  }
  return open;
}

void FakeServer::sendWebSocketText(const QString& text) {
  for (QWebSocket* socket : openWebSockets()) socket->sendTextMessage(text);
}

void FakeServer::sendWebSocketBinary(const QByteArray& data) {
  for (QWebSocket* socket : openWebSockets()) socket->sendBinaryMessage(data);
}

void FakeServer::closeWebSockets(QWebSocketProtocol::CloseCode code, const QString& reason) {
  // openWebSockets returns a separate list, so sockets changing state during the loop do not
  // disturb it.
  for (QWebSocket* socket : openWebSockets()) socket->close(code, reason);
}
