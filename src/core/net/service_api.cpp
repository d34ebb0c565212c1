/*
 * Calls one HTTP service whose origin is fixed at construction, and turns its answers into bytes,
 * a JSON object or an exception. request() serialises the body and hands it to send(), which
 * checks the final address, builds the headers, waits for the HTTP client and throws ApiFailure
 * for a status of 300 or more. The client belongs to the object and is closed with it, or earlier
 * through close().
 */
#include "core/net/service_api.h"

#include <QPointer>
#include <QUrl>

#include "base/failure.h"
#include "base/json.h"
#include "base/outside_json.h"
#include "core/config/deployment.h"

namespace {

const QString unavailable = QStringLiteral("服务暂时不可用");

// Scheme, host and a port only when it is not the scheme's default: the form of the origin setting.
QString originOf(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  QString host = url.host(QUrl::FullyEncoded);
  // QUrl gives an IPv6 host without its brackets, so ::1 becomes [::1] again before a port can
  // follow it.
  if (host.contains(QLatin1Char(':'))) host = QLatin1Char('[') + host + QLatin1Char(']');
  QString origin = scheme + QStringLiteral("://") + host;
  const int port = url.port();
  // An https address with port 443 gets no suffix, one with 8443 gets :8443. A scheme other than
  // these two keeps whatever port is written.
  const int standard = scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1;
  if (port != -1 && port != standard) origin += QLatin1Char(':') + QString::number(port);
  return origin;
}

}  // namespace

http::Timeouts ServiceApi::defaultTimeouts() {
  return {std::chrono::seconds(15), std::chrono::seconds(20), std::chrono::seconds(25),
          std::chrono::seconds(35)};
}

ServiceApi::ServiceApi(QObject* parent) : ServiceApi(defaultTimeouts(), parent) {}

// The setting must already have the form originOf() builds: a trailing slash, or an explicit :443
// on an https origin, would make send() fail with 400.
ServiceApi::ServiceApi(http::Timeouts timeouts, QObject* parent)
    : QObject(parent),
      serviceOrigin(deployment::current().serviceOrigin),
      http(std::make_unique<http::HttpClient>(timeouts)) {}

ServiceApi::~ServiceApi() { http->close(); }

QString ServiceApi::socketOrigin() const {
  if (serviceOrigin.startsWith(QLatin1String("https:"))) return QStringLiteral("wss:") + serviceOrigin.mid(6);
  if (serviceOrigin.startsWith(QLatin1String("http:"))) return QStringLiteral("ws:") + serviceOrigin.mid(5);
  return serviceOrigin;
}

QCoro::Task<QByteArray> ServiceApi::send(QString path, std::optional<QString> token,
                                         std::optional<QByteArray> body, http::Headers headers,
                                         std::optional<QString> type) {
  const QUrl url(serviceOrigin + path);
  // The bearer token must only ever reach the service itself: a path that could move the address
  // elsewhere (user information, a second authority) is refused before anything is sent.
  if (!path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1String("//")) || !url.isValid() ||
      !url.userInfo().isEmpty() || originOf(url) != serviceOrigin)
    throw ApiFailure(400, QStringLiteral("服务地址无效"));

  http::Request request;
  request.url = url;
  request.headers.emplaceBack("Cache-Control", "no-cache");
  request.headers.emplaceBack("User-Agent", userAgent);
  if (token) request.headers.emplaceBack("Authorization", "Bearer " + token->toUtf8());
  for (const auto& [name, value] : std::as_const(headers)) http::setHeader(request.headers, name, value);
  // An empty body still makes a POST; only an absent one leaves the method alone. The type is set
  // after the caller's headers.
  if (body) {
    request.method = "POST";
    if (type) http::setHeader(request.headers, "Content-Type", type->toUtf8());
    request.body = std::move(body);
  }

  const http::Response response = co_await http->fetch(std::move(request), answerLimit);
  if (response.status < 300) co_return response.body;

  QString message = unavailable;
  // An error page that is not a JSON object has no error member here, so the general message
  // stays.
  const Json answer = api::object(api::decode(response.body));
  const auto error = answer.find("error");
  if (error != answer.end()) message = api::text(*error, unavailable);
  throw ApiFailure(response.status, message);
}

QCoro::Task<Json> ServiceApi::request(QString path, std::optional<QString> token, std::optional<Json> body) {
  std::optional<QByteArray> bytes;
  // Invalid UTF-8 in a string is written as the replacement character; the strict handler would
  // throw instead.
  if (body) bytes = QByteArray::fromStdString(body->dump(-1, ' ', false, Json::error_handler_t::replace));
  std::optional<QString> type;
  if (bytes) type = QStringLiteral("application/json");
  const QByteArray answer =
      co_await send(std::move(path), std::move(token), std::move(bytes), http::Headers(), std::move(type));
  const Json decoded = api::decode(answer);
  if (decoded.is_discarded()) throw FormatError(QStringLiteral("服务返回格式异常，请稍后重试"));
  co_return api::object(decoded);
}

void ServiceApi::close() { http->close(); }
