// Public source pages: every host is resolved and checked before it is contacted, the checked
// address is the one connected to, and redirects are followed by hand with each target checked.
#include <QPointer>
#include <QUrlQuery>
#include <exception>

#include "base/failure.h"
#include "base/json.h"
#include "base/regex.h"
#include "core/ai/ai_services.h"
#include "core/ai/ai_transport.h"
#include "core/config/deployment.h"
#include "core/net/http_client.h"

namespace {

QString publicWeb(const char* key, const char* fallback) {
  // The fallback applies when the deployment has no entry for the key.
  return deployment::current().publicWeb.value(QString::fromLatin1(key), QString::fromLatin1(fallback));
}

bool redirectStatus(int status) {
  // 300 and 304 are left out, so they end as a page that cannot be read.
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

QString mimeType(const http::Response& response) {
  // Drops the parameters and the case: "Text/HTML; charset=utf-8" becomes "text/html".
  return QString::fromLatin1(response.header("content-type").split(';').value(0)).trimmed().toLower();
}

}  // namespace

QCoro::Task<QHostAddress> AiTransport::checkSourceHost(QString host) {
  if (isClosed) cancelled();
  QPointer<AiTransport> self(this);
  const QList<QHostAddress> addresses = co_await resolveHost(host);
  if (!self) cancelled();
  if (addresses.isEmpty()) throw ApiFailure(400, QStringLiteral("来源域名不可用"));
  bool fake = false;
  for (const QHostAddress& address : addresses) {
    if (ai::proxyAddress(address)) {
      fake = true;
    } else if (!addressPolicy(address)) {
      // One refused address fails the whole host, even when the others are public.
      throw ApiFailure(400, QStringLiteral("来源解析到内网地址，无法提取。请使用公开作品链接"));
    }
  }
  // The connection goes to this very address, so a second answer of the resolver cannot move it.
  const QHostAddress pinned = addresses.first();
  if (!fake) co_return pinned;
  const QDateTime until = proxyConfirmations.value(host);
  // A confirmation is reused until it expires, 60 seconds by default, which spares a second
  // resolver query when a redirect stays on the same host.
  if (until.isValid() && until > QDateTime::currentDateTime()) co_return pinned;
  const bool confirmed = co_await confirmProxyDns(host);
  if (!self) cancelled();
  if (!confirmed)
    throw ApiFailure(400, QStringLiteral("当前代理DNS无法确认公开网页，请重试或粘贴作品介绍；无需关闭代理"));
  if (isClosed) cancelled();
  // Only a positive result is remembered; a refusal or a failed query is asked again next time.
  proxyConfirmations.insert(host, QDateTime::currentDateTime().addSecs(clocks.confirmation.count()));
  co_return pinned;
}

// Asks two resolvers in turn, and the first that answers decides, even when its answer is no. The
// second is tried just when the first fails, and if both fail the host counts as unconfirmed. The
// queries use json and not fetchPublic, whose host check could lead straight back here.
QCoro::Task<bool> AiTransport::confirmProxyDns(QString host) {
  QPointer<AiTransport> self(this);
  QUrl first(publicWeb("doh_first_origin", "https://dns.google") + QStringLiteral("/resolve"));
  QUrlQuery firstQuery;
  firstQuery.addQueryItem(QStringLiteral("name"), host);
  firstQuery.addQueryItem(QStringLiteral("type"), QStringLiteral("A"));
  // This subnet value asks the resolver not to pass on part of the client's address.
  firstQuery.addQueryItem(QStringLiteral("edns_client_subnet"), QStringLiteral("0.0.0.0/0"));
  first.setQuery(firstQuery);
  QUrl second(publicWeb("doh_second_origin", "https://cloudflare-dns.com") + QStringLiteral("/dns-query"));
  QUrlQuery secondQuery;
  secondQuery.addQueryItem(QStringLiteral("name"), host);
  secondQuery.addQueryItem(QStringLiteral("type"), QStringLiteral("A"));
  second.setQuery(secondQuery);
  const QList<QUrl> resolvers = {first, second};
  for (const QUrl& resolver : resolvers) {
    std::exception_ptr error;
    Json answer;
    try {
      JsonOptions options;
      options.accept = "application/dns-json";
      options.max = 16384;
      options.timeout = std::chrono::seconds(12);
      answer = co_await json(resolver, std::move(options));
    } catch (...) {
      error = std::current_exception();
    }
    if (!self) cancelled();
    if (error) {
      // After close the next resolver would be refused too, so the failure is passed on at once.
      if (isClosed) std::rethrow_exception(error);
      continue;  // the next resolver may answer
    }
    co_return ai::publicDnsAnswer(host, answer);
  }
  co_return false;
}

QCoro::Task<http::Response> AiTransport::fetchPublic(QUrl url, QList<QPair<QByteArray, QByteArray>> headers,
                                                     qint64 maxBody) {
  QPointer<AiTransport> self(this);
  // The host is checked anew for each request, so a redirect to another host is checked before it
  // is contacted. The URL keeps the host name while the connection goes to the pinned address.
  const QHostAddress pinned = co_await checkSourceHost(url.host());
  if (!self) cancelled();
  http::Request request;
  request.url = url;
  request.headers = headers;
  request.connectTo = pinned;
  http::Timeouts timeouts;
  timeouts.connect = clocks.connect;
  timeouts.open = clocks.open;
  timeouts.head = clocks.pageHead;
  timeouts.chunk = clocks.chunk;
  request.timeouts = timeouts;
  co_return co_await send(std::move(request), maxBody);
}

// Reads a Steam store page through the store's details interface when it can, and otherwise
// fetches the page itself, following redirects by hand. The parsers get the address the material
// was read for, which after a redirect is the final one.
QCoro::Task<Json> AiTransport::source(QString url) {
  QPointer<AiTransport> self(this);
  const QString checked = ai::aiSourceUrl(url);
  const QUrl address(ai::services().desktopSourceUri(checked));

  static const Regex storeApp(QStringLiteral("^/app/(\\d+)"));
  const auto app = storeApp.match(address.path());
  if (app && address.host().compare(publicWeb("steam_store_host", "store.steampowered.com"),
                                    Qt::CaseInsensitive) == 0) {
    // "/app/620/Some_Name" gives "620", which is also the key of the entry in the answer.
    const QString id = app->captured(1);
    QUrl details(publicWeb("steam_api_origin", "https://store.steampowered.com") +
                 QStringLiteral("/api/appdetails"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("appids"), id);
    query.addQueryItem(QStringLiteral("l"), QStringLiteral("schinese"));
    details.setQuery(query);
    std::exception_ptr error;
    Json data;
    try {
      const Json answer = co_await json(details);
      data = api::object(api::object(answer.value(id.toStdString(), Json())).value("data", Json()));
    } catch (...) {
      error = std::current_exception();
    }
    if (!self) cancelled();
    if (error && isClosed) std::rethrow_exception(error);
    // A failed query or an entry without a name is no error here: control falls through to the
    // ordinary page read below. Closing the transport is the exception and ends the work above.
    if (!error && !api::text(data.value("name", Json())).isEmpty())
      co_return ai::services().parseSteamSource(data, address.toString(QUrl::FullyEncoded));
  }

  QUrl current = address;
  QList<QPair<QByteArray, QByteArray>> headers = {{"User-Agent", "Lyrano-Public-Source/1"},
                                                  {"Accept", "text/html"}};
  // Four fetches at most, so up to three redirects are followed and a fourth one ends in the
  // failure after the loop.
  for (int attempt = 0; attempt < 4; ++attempt) {
    const http::Response response = co_await fetchPublic(current, headers, 2097152);
    if (!self) cancelled();
    if (redirectStatus(response.status)) {
      const QByteArray location = response.header("location");
      if (location.isEmpty()) throw ApiFailure(502, QStringLiteral("来源跳转无效"));
      const QUrl target = current.resolved(QUrl(QString::fromUtf8(location)));
      current = QUrl(ai::aiSourceUrl(target.toString(QUrl::FullyEncoded)));
      continue;
    }
    const QString mime = mimeType(response);
    if (response.status == 200 &&
        (mime == QLatin1String("text/html") || mime == QLatin1String("application/xhtml+xml") ||
         mime == QLatin1String("text/plain"))) {
      const QString text = QString::fromUtf8(response.body);  // malformed sequences become U+FFFD
      co_return ai::services().parseSourceDocument(text, current.toString(QUrl::FullyEncoded));
    }
    throw ApiFailure(502, QStringLiteral("该网页无法直接提取，请粘贴公开作品介绍"));
  }
  throw ApiFailure(502, QStringLiteral("来源跳转过多，请粘贴公开作品介绍"));
}
