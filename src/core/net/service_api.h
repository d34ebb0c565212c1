#pragma once
// The client of the client's own service: JSON over HTTP, a bearer token for signed-in features,
// none for the public ones (client configuration, announcements, releases, health).
#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

#include "base/json.h"
#include "core/net/http_client.h"

class ServiceApi : public QObject {
  Q_OBJECT
 public:
  static constexpr const char* userAgent = "LyranoDesktop/0.7.1";
  static constexpr qint64 answerLimit = 2 * 1024 * 1024;
  // 15 s connect, 20 s open, 25 s to the answer's head, 35 s between body chunks.
  static http::Timeouts defaultTimeouts();

  // The origin comes from the deployment at construction.
  explicit ServiceApi(QObject* parent = nullptr);
  explicit ServiceApi(http::Timeouts timeouts, QObject* parent = nullptr);
  ~ServiceApi() override;

  // Scheme, host and a non-default port; no path, no trailing slash.
  const QString& origin() const { return serviceOrigin; }
  // The origin with "https:" as "wss:" and "http:" as "ws:", for the service's WebSocket endpoints.
  QString socketOrigin() const;
  http::HttpClient& client() { return *http; }

  // The answer's body as bytes. GET without body, else POST with body as `type`. path starts with
  // "/" and may hold a query; an address whose origin is not exactly origin() fails with
  // 400 "服务地址无效" before anything is sent. token (even empty) is sent as a bearer token;
  // headers come last and may replace the ones set before them.
  QCoro::Task<QByteArray> send(QString path, std::optional<QString> token = std::nullopt,
                               std::optional<QByteArray> body = std::nullopt, http::Headers headers = {},
                               std::optional<QString> type = std::nullopt);

  // The JSON form of send: body as UTF-8 JSON, the answer as a JSON object (a value other than an
  // object gives an empty object; an answer that is not JSON throws FormatError).
  QCoro::Task<Json> request(QString path, std::optional<QString> token = std::nullopt,
                            std::optional<Json> body = std::nullopt);

  // Closes the client at once, cancelling what is in flight.
  void close();

 private:
  QString serviceOrigin;
  std::unique_ptr<http::HttpClient> http;
};
