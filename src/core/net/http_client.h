#pragma once
// The one HTTP helper of the client, over QNetworkAccessManager. Every client (site, service, AI,
// updates, images) goes through it, so time-outs, the size bound, redirects, cookies, the proxy
// choice and the trusted roots are handled in one place:
// - four time-outs: connect (the socket), open (until the request can be written), head (from the
//   request being sent to the answer's head) and chunk (pause between body chunks, or between
//   chunks of an upload body); each raises TimeoutError;
// - connection failures (refused, reset, TLS, DNS) raise NetworkError, never ApiFailure;
// - the body is read through api::bounded with the caller's limit;
// - redirects are followed only when the request asks for it;
// - no Qt cookie jar: cookies are the caller's business (raw "Cookie"/"Set-Cookie" headers);
// - the proxy for each address comes from platform::qtProxyFor;
// - the roots of trusted_roots.h: the deployment's own root alone first, the system's beside it for
//   a peer that root does not vouch for (tried once more).
#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QSslConfiguration>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkRequest;
class QNetworkReply;

namespace http {

struct Trust;

// Header lines in order; names compare case-insensitively.
using Headers = QList<QPair<QByteArray, QByteArray>>;

// Sets `name` to `value`, replacing every earlier line of that name (case-insensitive).
void setHeader(Headers& headers, const QByteArray& name, const QByteArray& value);

struct Timeouts {
  std::chrono::milliseconds connect{std::chrono::seconds(18)};
  std::chrono::milliseconds open{std::chrono::seconds(20)};
  std::chrono::milliseconds head{std::chrono::seconds(35)};
  std::chrono::milliseconds chunk{std::chrono::seconds(35)};
};

struct Request {
  QByteArray method = "GET";
  QUrl url;
  Headers headers;
  std::optional<QByteArray> body;  // none: no body and no Content-Length
  bool followRedirects = false;
  // Connect to this address instead of resolving the URL's host again, while TLS (SNI and the
  // certificate check), the Host header and the proxy choice still use the host name. Callers
  // that checked where a host resolves use it so that the checked address is the one contacted.
  std::optional<QHostAddress> connectTo;
  // Time-outs of this request in place of the client's.
  std::optional<Timeouts> timeouts;
  // Called once the request is open, before the answer is awaited; throwing aborts the request
  // and the error reaches the caller of fetch (the site client's account-switch guard).
  std::function<void()> opened;
  // Stop at the answer's head (a reachability probe): the body is neither read nor bounded; fetch
  // waits at most the chunk time-out for its first piece, and whatever becomes of it is no failure.
  bool headOnly = false;
};

struct Response {
  int status = 0;
  QUrl url;
  Headers headers;                         // as received; one line per Set-Cookie
  QByteArray body;                         // empty for a head-only request
  std::chrono::milliseconds headAfter{0};  // from the start of the request to the answer's head

  // The first line of that name, or empty.
  QByteArray header(const QByteArray& name) const;
  // Every line of that name, in order.
  QList<QByteArray> headerValues(const QByteArray& name) const;
};

class HttpClient : public QObject {
  Q_OBJECT
 public:
  explicit HttpClient(Timeouts timeouts = {}, QObject* parent = nullptr);
  ~HttpClient() override;

  const Timeouts& timeouts() const { return limits; }

  // Sends the request and reads the whole answer, whatever its status, with at most maxBody bytes
  // of body (413 "返回内容过大" beyond). Throws TimeoutError, NetworkError, ApiFailure (413 only)
  // or whatever Request::opened throws.
  QCoro::Task<Response> fetch(Request request, qint64 maxBody);

  // Opens up to `connections` connections to `origin` (an https origin) ahead of the requests that
  // will need them, with the roots and the proxy those requests get. Qt hands each new TLS
  // connection to the caller's thread before it sends anything on it, so a burst of requests on
  // cold connections waits for one turn of a busy event loop per connection; opened ahead, those
  // turns come while it waits. Nothing is sent; an origin that cannot be reached costs nothing
  // but the attempt.
  QCoro::Task<> warm(QUrl origin, int connections);

  // Aborts everything in flight at once; later fetches fail with NetworkError.
  void close();
  bool isClosed() const { return closed; }

 private:
  // The Qt request for `request`: our attributes, headers and roots; a pinned address is noted for
  // the proxy choice and named in the Host header.
  QNetworkRequest prepare(Request& request, const QSslConfiguration& tls);
  QNetworkAccessManager* makeManager();
  QNetworkAccessManager* managerFor(const Trust& trust);

  Timeouts limits;
  QNetworkAccessManager* manager;
  QNetworkAccessManager* everyRootManager = nullptr;  // made for the first peer tried with every root
  QSet<QNetworkReply*> inFlight;
  QHash<QString, QUrl> pinned;  // "address:port" of a pinned request → its own URL (proxy choice)
  bool closed = false;
};

}  // namespace http
