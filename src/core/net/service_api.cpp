#include "core/net/service_api.h"

#include "core/net/api.h"

http::Timeouts ServiceApi::defaultTimeouts() {
  return {std::chrono::seconds(15), std::chrono::seconds(20), std::chrono::seconds(25),
          std::chrono::seconds(35)};
}

ServiceApi::ServiceApi(QObject* parent) : ServiceApi(defaultTimeouts(), parent) {}
ServiceApi::ServiceApi(http::Timeouts timeouts, QObject* parent)
    : QObject(parent), http(std::make_unique<http::HttpClient>(timeouts)) {}
ServiceApi::~ServiceApi() = default;

QString ServiceApi::socketOrigin() const { return serviceOrigin; }

QCoro::Task<QByteArray> ServiceApi::send(QString, std::optional<QString>, std::optional<QByteArray>,
                                         http::Headers, std::optional<QString>) {
  co_return QByteArray();
}

QCoro::Task<Json> ServiceApi::request(QString, std::optional<QString>, std::optional<Json>) {
  co_return Json::object();
}

void ServiceApi::close() { http->close(); }
