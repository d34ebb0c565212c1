#include "core/net/socket_connector.h"

#include <QAbstractSocket>

#include <QElapsedTimer>
#include <QNetworkRequest>
#include <QSslError>
#include <QTimer>
#include <QWebSocket>
#include <algorithm>
#include <exception>
#include "base/network_failure.h"

#include <coroutine>
#include "core/net/api.h"
#include "core/net/platform.h"
#include "core/net/trusted_roots.h"

namespace {

// What the user is told of a failed opening.
NetworkFailure::Kind socketKind(QAbstractSocket::SocketError error) {
  switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
    case QAbstractSocket::HostNotFoundError:
    case QAbstractSocket::NetworkError:
      return NetworkFailure::Unreachable;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
      return NetworkFailure::Secure;
    case QAbstractSocket::RemoteHostClosedError:
    case QAbstractSocket::SocketTimeoutError:
      return NetworkFailure::Interrupted;
    case QAbstractSocket::ProxyAuthenticationRequiredError:
    case QAbstractSocket::ProxyConnectionRefusedError:
    case QAbstractSocket::ProxyConnectionClosedError:
    case QAbstractSocket::ProxyConnectionTimeoutError:
    case QAbstractSocket::ProxyNotFoundError:
    case QAbstractSocket::ProxyProtocolError:
      return NetworkFailure::Proxy;
    default:
      return NetworkFailure::Other;
  }
}

}  // namespace

void LaterDeleter::operator()(QObject* object) const {
  if (object) object->deleteLater();
}

struct SocketConnector::Attempt {
  WebSocketPtr socket;
  QTimer limit;
  QTimer connectLimit;
  bool done = false;
  bool unvouched = false;  // the TLS errors say the deployment's root does not vouch for the peer
  std::exception_ptr failure;
  std::coroutine_handle<> waiting;

  // An opened socket is handed over inside its own "connected" signal, so that the caller listens
  // before the first frame can arrive (a service may push at once). Failures resume later, outside
  // the socket's signals.
  void finish(std::exception_ptr error = nullptr) {
    if (done) return;
    done = true;
    failure = error;
    limit.stop();
    connectLimit.stop();
    auto handle = std::exchange(waiting, {});
    if (!handle) return;
    if (!error) {
      handle.resume();
    } else {
      QMetaObject::invokeMethod(
          &limit, [handle] { handle.resume(); }, Qt::QueuedConnection);
    }
  }
  auto operator co_await() {
    struct Awaiter {
      Attempt& attempt;
      bool await_ready() const noexcept { return attempt.done; }
      void await_suspend(std::coroutine_handle<> handle) noexcept { attempt.waiting = handle; }
      void await_resume() const noexcept {}
    };
    return Awaiter{*this};
  }
};

SocketConnector::SocketConnector(QObject* parent) : QObject(parent) {}

SocketConnector::~SocketConnector() { cancel(); }

bool SocketConnector::isOpening() const { return pending && !pending->done; }

void SocketConnector::cancel() {
  auto attempt = std::exchange(pending, nullptr);
  if (!attempt || attempt->done) return;
  attempt->finish(
      std::make_exception_ptr(NetworkFailure("WebSocket opening cancelled", NetworkFailure::Cancelled)));
  if (attempt->socket) attempt->socket->abort();
}

QCoro::Task<WebSocketPtr> SocketConnector::connect(QString address, http::Headers headers) {
  cancel();
  QPointer<SocketConnector> self(this);
  const QUrl url(address);
  QElapsedTimer clock;
  clock.start();
  for (;;) {
    auto attempt = std::make_shared<Attempt>();
    if (self) pending = attempt;
    std::weak_ptr<Attempt> weak = attempt;
    const auto timedOut = [weak] {
      auto a = weak.lock();
      if (!a) return;
      // The failure is the time-out, not the close that aborting causes.
      a->finish(std::make_exception_ptr(
          TimeoutFailure("WebSocket opening timeout", QStringLiteral("聊天服务连接超时，请重试"))));
      if (a->socket) a->socket->abort();
    };
    attempt->limit.setSingleShot(true);
    attempt->connectLimit.setSingleShot(true);
    QObject::connect(&attempt->limit, &QTimer::timeout, &attempt->limit, timedOut);
    QObject::connect(&attempt->connectLimit, &QTimer::timeout, &attempt->connectLimit, timedOut);
    // One limit for the whole opening, a second try with every root included.
    attempt->limit.start(std::max<qint64>(0, openLimit.count() - clock.elapsed()));

    // The roots may still be being read; a cancel meanwhile ends the attempt.
    const http::Trust trust = co_await http::trustFor(url);
    if (!attempt->done) open(attempt, url, headers, trust);

    co_await *attempt;
    const bool current = self && self->pending == attempt;
    if (current) self->pending = nullptr;
    if (attempt->failure) {
      attempt->socket.reset();
      // A peer the deployment's root does not vouch for: once more with the system's roots beside
      // it, unless a newer opening has started meanwhile.
      if (attempt->unvouched && current) continue;
      std::rethrow_exception(attempt->failure);
    }
    // The socket now belongs to the caller; it no longer reports to this attempt.
    QObject::disconnect(attempt->socket.get(), nullptr, attempt->socket.get(), nullptr);
    co_return std::move(attempt->socket);
  }
}

void SocketConnector::open(const std::shared_ptr<Attempt>& attempt, const QUrl& url,
                           const http::Headers& headers, const http::Trust& trust) {
  attempt->socket.reset(new QWebSocket());
  QWebSocket* socket = attempt->socket.get();
  socket->setProxy(platform::qtProxyFor(url));
  socket->setSslConfiguration(trust.tls);
  socket->setMaxAllowedIncomingFrameSize(maxFramePayload);
  std::weak_ptr<Attempt> weak = attempt;
  if (trust.kind == http::Trust::OwnRootAlone)
    QObject::connect(socket, &QWebSocket::sslErrors, socket, [weak, url](const QList<QSslError>& errors) {
      if (auto a = weak.lock()) a->unvouched = http::beyondOwnRoot(url, errors);
    });
  QObject::connect(socket, &QWebSocket::connected, socket, [weak] {
    if (auto a = weak.lock()) a->finish();
  });
  QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), socket,
                   [weak, socket](QAbstractSocket::SocketError error) {
                     if (auto a = weak.lock())
                       a->finish(std::make_exception_ptr(
                           NetworkFailure(socket->errorString().toUtf8(), socketKind(error))));
                   });
  QObject::connect(socket, &QWebSocket::disconnected, socket, [weak] {
    if (auto a = weak.lock())
      a->finish(std::make_exception_ptr(
          NetworkFailure("WebSocket closed while opening", NetworkFailure::Interrupted)));
  });

  QNetworkRequest request(url);
  for (const auto& [name, value] : headers) request.setRawHeader(name, value);
  socket->open(request);
  // The connection step ends with the connected signal of the socket the opening made.
  if (auto* transport = socket->findChild<QAbstractSocket*>(); transport && !attempt->done) {
    QObject::connect(transport, &QAbstractSocket::connected, &attempt->connectLimit, [weak] {
      if (auto a = weak.lock()) a->connectLimit.stop();
    });
    if (transport->state() != QAbstractSocket::ConnectedState) attempt->connectLimit.start(connectLimit);
  }
}
