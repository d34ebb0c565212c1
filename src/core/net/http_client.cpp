#include "core/net/http_client.h"

#include <QNetworkAccessManager>

#include "core/net/api.h"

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

HttpClient::HttpClient(Timeouts timeouts, QObject* parent)
    : QObject(parent), limits(timeouts), manager(new QNetworkAccessManager(this)) {}

HttpClient::~HttpClient() = default;

QCoro::Task<Response> HttpClient::fetch(Request, qint64) {
  throw NetworkError("not yet available");
  co_return Response{};
}

void HttpClient::close() { closed = true; }

QSslConfiguration HttpClient::sslConfiguration() { return QSslConfiguration::defaultConfiguration(); }

}  // namespace http
