#include "core/net/http_client.h"
#include "core/net/trusted_roots.h"

#include "base/network_failure.h"

#include "engine/wake.h"

#include <QElapsedTimer>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QPointer>
#include <QScopeGuard>
#include <QSslError>
#include <QTimer>
#include <coroutine>
#include <memory>

#include "core/net/api.h"
#include "core/net/platform.h"

namespace http {

void setHeader(Headers& headers, const QByteArray& name, const QByteArray& value) {
  headers.removeIf([&](const auto& line) { return line.first.compare(name, Qt::CaseInsensitive) == 0; });
  headers.append({name, value});
}

QByteArray Response::header(const QByteArray& name) const {
  for (const auto& line : headers)
    if (line.first.compare(name, Qt::CaseInsensitive) == 0) return line.second;
  return {};
}

QList<QByteArray> Response::headerValues(const QByteArray& name) const {
  QList<QByteArray> values;
  for (const auto& line : headers)
    if (line.first.compare(name, Qt::CaseInsensitive) == 0) values.append(line.second);
  return values;
}

namespace {

// The proxy of each address is the platform layer's choice, never Qt's system proxy query.
// A pinned request's URL names an address; its proxy is chosen for the host name it stands for.
class ProxyChoice : public QNetworkProxyFactory {
 public:
  explicit ProxyChoice(const QHash<QString, QUrl>* pinned) : pinned(pinned) {}
  QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override {
    QUrl url = query.url();
    // A connection opened ahead (warm) takes the proxy of the requests it is opened for.
    if (url.scheme() == QLatin1String("preconnect-https")) url.setScheme(QStringLiteral("https"));
    const QUrl named = pinned->value(url.host() + QLatin1Char(':') + QString::number(url.port(443)), url);
    return {platform::qtProxyFor(named)};
  }

 private:
  const QHash<QString, QUrl>* pinned;
};

// Cookies belong to the callers (the site client keeps its own jar); Qt must neither send nor keep any.
class NoCookies : public QNetworkCookieJar {
 public:
  using QNetworkCookieJar::QNetworkCookieJar;
  QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
  bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

using engine::Wake;

// The phases of one request and their clocks.
struct Watch {
  Wake wake;
  QTimer connectClock, openClock, headClock, chunkClock;
  bool opened = false;
  bool headed = false;
  bool finished = false;
  QByteArray timedOut;   // the phase whose clock ran out
  QByteArray errorText;  // kept at the end: the reply may be gone when the coroutine resumes
  NetworkFailure::Kind errorKind = NetworkFailure::Cancelled;
  bool unvouched = false;   // the TLS errors say the deployment's root does not vouch for the peer
  QElapsedTimer stopwatch;  // from the request's start
  std::chrono::milliseconds headAfter{0};
};

// Errors 1-199 are those of the connection, the proxy or the transfer itself; the others only name
// an HTTP status, which the caller reads from the answer.
bool connectionError(QNetworkReply::NetworkError error) {
  return error != QNetworkReply::NoError && int(error) < 200;
}

// What the user is told of a connection error: the kinds of Qt's errors 1-199.
NetworkFailure::Kind kindOf(QNetworkReply::NetworkError error) {
  switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
      return NetworkFailure::Unreachable;
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::InsecureRedirectError:
      return NetworkFailure::Secure;
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::TimeoutError:
      return NetworkFailure::Interrupted;
    case QNetworkReply::OperationCanceledError:
      return NetworkFailure::Cancelled;
    default:
      break;
  }
  if (int(error) >= 101 && int(error) <= 199) return NetworkFailure::Proxy;
  return NetworkFailure::Other;
}

}  // namespace

HttpClient::HttpClient(Timeouts timeouts, QObject* parent)
    : QObject(parent), limits(timeouts), manager(makeManager()) {}

HttpClient::~HttpClient() { close(); }

QNetworkAccessManager* HttpClient::makeManager() {
  auto* made = new QNetworkAccessManager(this);
  made->setProxyFactory(new ProxyChoice(&pinned));
  made->setCookieJar(new NoCookies(made));
  return made;
}

QNetworkAccessManager* HttpClient::managerFor(const Trust& trust) {
  // Qt keeps a connection, and the TLS settings it was made with, for its host: a peer tried again
  // with every root goes through a manager of its own, or the retry would reuse the first roots.
  if (trust.kind != Trust::EveryRoot) return manager;
  if (!everyRootManager) everyRootManager = makeManager();
  return everyRootManager;
}

void HttpClient::close() {
  closed = true;
  const auto replies = inFlight;
  for (QNetworkReply* reply : replies) reply->abort();
}

QCoro::Task<> HttpClient::warm(QUrl origin, int connections) {
  if (closed || origin.scheme() != QLatin1String("https") || origin.host().isEmpty()) co_return;
  QPointer<HttpClient> self(this);
  const Trust trust = co_await trustFor(origin);
  if (!self || closed) co_return;
  QSslConfiguration tls = trust.tls;
  // Qt opens a connection ahead for HTTP/2 only when the TLS settings offer it; the requests
  // themselves offer it by default, and a connection made for the one is not used for the other.
  tls.setAllowedNextProtocols({QSslConfiguration::ALPNProtocolHTTP2, QSslConfiguration::NextProtocolHttp1_1});
  QNetworkAccessManager* via = managerFor(trust);
  for (int i = 0; i < connections; ++i)
    via->connectToHostEncrypted(origin.host(), quint16(origin.port(443)), tls);
}

QNetworkRequest HttpClient::prepare(Request& request, const QSslConfiguration& tls) {
  const QUrl named = request.url;
  QUrl target = named;
  if (request.connectTo) {
    target.setHost(request.connectTo->toString());
    const int port = named.port(named.scheme() == QLatin1String("http") ? 80 : 443);
    const bool defaultPort = named.port() < 0;
    setHeader(request.headers, "Host",
              (named.host(QUrl::FullyEncoded) +
               (defaultPort ? QString() : QLatin1Char(':') + QString::number(port)))
                  .toUtf8());
    pinned.insert(target.host() + QLatin1Char(':') + QString::number(port), named);
  }
  QNetworkRequest req(target);
  if (request.connectTo) req.setPeerVerifyName(named.host());
  req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, request.followRedirects
                                                                 ? QNetworkRequest::NoLessSafeRedirectPolicy
                                                                 : QNetworkRequest::ManualRedirectPolicy);
  req.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
  req.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
  req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  req.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
  req.setSslConfiguration(tls);
  for (const auto& [name, value] : std::as_const(request.headers)) req.setRawHeader(name, value);
  return req;
}

namespace {

// Starts and stops the clocks of `watch` as `reply` moves through its phases.
void watchPhases(Watch& watch, QNetworkReply* reply, const Timeouts& t) {
  for (QTimer* clock : {&watch.connectClock, &watch.openClock, &watch.headClock, &watch.chunkClock})
    clock->setSingleShot(true);
  auto expire = [&watch, reply](const char* phase) {
    if (watch.finished) return;
    watch.timedOut = phase;
    reply->abort();
  };
  QObject::connect(&watch.connectClock, &QTimer::timeout, &watch.wake, [expire] { expire("connect"); });
  QObject::connect(&watch.openClock, &QTimer::timeout, &watch.wake, [expire] { expire("open"); });
  QObject::connect(&watch.headClock, &QTimer::timeout, &watch.wake, [expire] { expire("head"); });
  QObject::connect(&watch.chunkClock, &QTimer::timeout, &watch.wake, [expire] { expire("chunk"); });

  auto markOpen = [&watch, t] {
    if (watch.opened) return;
    watch.opened = true;
    watch.connectClock.stop();
    watch.openClock.stop();
    if (!watch.headed && !watch.finished) watch.headClock.start(t.head);
    watch.wake.notify();
  };
  QObject::connect(reply, &QNetworkReply::socketStartedConnecting, &watch.wake, [&watch, t] {
    if (!watch.opened) watch.connectClock.start(t.connect);
  });
  QObject::connect(reply, &QNetworkReply::encrypted, &watch.wake, markOpen);
  QObject::connect(reply, &QNetworkReply::uploadProgress, &watch.wake,
                   [&watch, t, markOpen](qint64 sent, qint64 total) {
                     markOpen();
                     // While the body goes out, a pause is measured like one between answer chunks;
                     // once it is out, the wait for the head starts.
                     if (!watch.headed && !watch.finished)
                       watch.headClock.start(sent < total ? t.chunk : t.head);
                   });
  QObject::connect(reply, &QNetworkReply::requestSent, &watch.wake, [&watch, t, markOpen] {
    markOpen();
    if (!watch.headed && !watch.finished) watch.headClock.start(t.head);
  });
  QObject::connect(reply, &QNetworkReply::metaDataChanged, &watch.wake, [&watch, reply, t, markOpen] {
    if (!reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) return;
    markOpen();
    if (!watch.headed) {
      watch.headed = true;
      watch.headAfter = std::chrono::milliseconds(watch.stopwatch.elapsed());
      watch.headClock.stop();
      if (!watch.finished) watch.chunkClock.start(t.chunk);
    }
    watch.wake.notify();
  });
  // Each hop of a followed redirect has its own head.
  QObject::connect(reply, &QNetworkReply::redirected, &watch.wake, [&watch, t] {
    watch.chunkClock.stop();
    if (!watch.finished) watch.headClock.start(t.head);
  });
  QObject::connect(reply, &QNetworkReply::readyRead, &watch.wake, [&watch, t] {
    if (watch.headed && !watch.finished) watch.chunkClock.start(t.chunk);
    watch.wake.notify();
  });
  QObject::connect(reply, &QNetworkReply::finished, &watch.wake, [&watch, reply] {
    watch.finished = true;
    watch.errorText = reply->errorString().toUtf8();
    watch.errorKind = kindOf(reply->error());
    if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
      if (!watch.headed) watch.headAfter = std::chrono::milliseconds(watch.stopwatch.elapsed());
      watch.opened = true;
      watch.headed = true;
    }
    for (QTimer* clock : {&watch.connectClock, &watch.openClock, &watch.headClock, &watch.chunkClock})
      clock->stop();
    // Qt does nothing more with a reply after this signal, so the answer is taken now, in the turn
    // of the event loop it came in, and not behind what that turn queued meanwhile: a frame of a
    // page just built draws for 10-20 ms, and an answer waiting behind it waits that long.
    watch.wake.resumeNow();
  });
  watch.openClock.start(t.open);
}

// The answer's header lines as received.
Headers answerHeaders(QNetworkReply* reply) {
  Headers headers;
  for (const auto& [name, value] : reply->rawHeaderPairs()) {
    // Qt joins repeated Set-Cookie lines with a line feed; split them back.
    if (name.compare("set-cookie", Qt::CaseInsensitive) == 0) {
      for (const QByteArray& line : value.split('\n'))
        if (!line.trimmed().isEmpty()) headers.append({name, line.trimmed()});
    } else {
      headers.append({name, value});
    }
  }
  return headers;
}

}  // namespace

QCoro::Task<Response> HttpClient::fetch(Request request, qint64 maxBody) {
  if (closed) throw NetworkFailure("HTTP client closed", NetworkFailure::Cancelled);
  QPointer<HttpClient> self(this);
  const QUrl named = request.url;
  // The roots may still be being read: the event loop turns meanwhile (the window keeps drawing).
  Trust trust = co_await trustFor(named);
  if (!self || closed) throw NetworkFailure("HTTP client closed", NetworkFailure::Cancelled);
  const Timeouts t = request.timeouts.value_or(limits);
  std::unique_ptr<Watch> attempt;
  QPointer<QNetworkReply> guard;
  auto release = [self, &guard] {
    if (self && guard) self->inFlight.remove(guard.data());
    if (guard) {
      if (!guard->isFinished()) guard->abort();
      guard->deleteLater();
    }
  };
  auto done = qScopeGuard([&release] { release(); });

  for (;;) {
    const QNetworkRequest req = prepare(request, trust.tls);
    attempt = std::make_unique<Watch>();
    attempt->stopwatch.start();
    QNetworkAccessManager* via = managerFor(trust);
    QNetworkReply* sent = request.body ? via->sendCustomRequest(req, request.method, *request.body)
                                       : via->sendCustomRequest(req, request.method);
    // Keeps the body flowing through the size bound instead of piling up inside Qt.
    sent->setReadBufferSize(256 * 1024);
    inFlight.insert(sent);
    guard = sent;
    if (trust.kind == Trust::OwnRootAlone)
      QObject::connect(sent, &QNetworkReply::sslErrors, &attempt->wake,
                       [watch = attempt.get(), named](const QList<QSslError>& errors) {
                         watch->unvouched = beyondOwnRoot(named, errors);
                       });
    watchPhases(*attempt, sent, t);
    while (!attempt->opened && !attempt->finished) co_await attempt->wake;
    // The handshake failed before anything was sent: a peer the deployment's root does not vouch
    // for is tried once more with the system's roots beside it.
    if (!attempt->unvouched || !guard || !attempt->finished || attempt->headed) break;
    release();
    attempt.reset();
    trust = co_await trustFor(named);
    if (!self || closed) throw NetworkFailure("HTTP client closed", NetworkFailure::Cancelled);
  }
  Watch& watch = *attempt;
  QNetworkReply* reply = guard.data();
  auto failure = [&watch]() -> std::exception_ptr {
    if (!watch.timedOut.isEmpty())
      return std::make_exception_ptr(TimeoutError("HTTP " + watch.timedOut + " timeout"));
    return std::make_exception_ptr(watch.errorText.isEmpty()
                                       ? NetworkFailure("HTTP client closed", NetworkFailure::Cancelled)
                                       : NetworkFailure(watch.errorText, watch.errorKind));
  };
  if (!guard || !watch.opened || (watch.finished && !watch.headed)) std::rethrow_exception(failure());
  if (request.opened) request.opened();  // may throw; the guard aborts the request

  while (!watch.headed && !watch.finished) co_await watch.wake;
  if (!guard || !watch.headed) std::rethrow_exception(failure());

  Response response;
  response.headAfter = watch.headAfter;
  if (request.headOnly) {
    // The first piece of the body, within the chunk time; whatever becomes of it is no failure.
    while (guard && !guard->bytesAvailable() && !watch.finished && watch.timedOut.isEmpty())
      co_await watch.wake;
    if (!guard) std::rethrow_exception(failure());
  } else {
    try {
      response.body = co_await api::bounded(reply, maxBody, t.chunk);
    } catch (const ApiFailure&) {
      throw;
    } catch (...) {
      if (!watch.timedOut.isEmpty()) std::rethrow_exception(failure());
      throw;
    }
    if (!watch.timedOut.isEmpty() || !guard || connectionError(reply->error()))
      std::rethrow_exception(failure());
  }
  // Read at the end: after a followed redirect they are those of the last answer.
  response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  response.url = request.connectTo ? named : reply->url();
  response.headers = answerHeaders(reply);
  co_return response;
}

}  // namespace http
