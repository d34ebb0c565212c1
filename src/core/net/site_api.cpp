#include "core/net/site_api.h"

#include "core/config/deployment.h"
#include "core/net/api.h"

QString SiteCookie::toSetCookie() const { return name + QLatin1Char('=') + value; }
SiteCookie SiteCookie::parse(const QString&) { throw FormatError(QStringLiteral("Cookie 无效")); }
bool SiteCookie::liveAt(const QDateTime& now) const { return !expires || *expires > now; }

http::Timeouts SiteApi::defaultTimeouts() { return {}; }

SiteApi::SiteApi(QObject* parent) : SiteApi(defaultTimeouts(), parent) {}
SiteApi::SiteApi(http::Timeouts timeouts, QObject* parent)
    : QObject(parent), http(std::make_unique<http::HttpClient>(timeouts)) {}
SiteApi::~SiteApi() = default;

QCoro::Task<Json> SiteApi::request(QString, bool, std::optional<Json>, std::optional<Json>) {
  co_return Json::object();
}
QCoro::Task<Json> SiteApi::get(QString path, std::optional<Json> params) {
  co_return co_await request(std::move(path), true, std::nullopt, std::move(params));
}
QString SiteApi::cookieHeader() const { return {}; }
QCoro::Task<Json> SiteApi::login(QString, QString, bool) { co_return Json::object(); }
QCoro::Task<Json> SiteApi::upload(QString, QString, QByteArray, Json) { co_return Json::object(); }
QCoro::Task<bool> SiteApi::restore() { co_return false; }
QCoro::Task<> SiteApi::persist() { co_return; }
QCoro::Task<> SiteApi::clear() { co_return; }
std::optional<SiteCookie> SiteApi::cookie(const QString&) const { return std::nullopt; }
QString SiteApi::storedJar() const { return QStringLiteral("[]"); }
void SiteApi::mergeCookies(const http::Response&) {}
void SiteApi::putCookie(const SiteCookie&) {}
void SiteApi::dropCookie(const QString&) {}
bool SiteApi::cookieDomainOk(const SiteCookie&) const { return false; }
http::Headers SiteApi::siteHeaders(const QString&, const std::optional<QString>&) const { return {}; }
std::optional<QString> SiteApi::xsrfToken() const { return std::nullopt; }
