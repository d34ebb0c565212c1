/*
 * Turns the captured proxy variables into a map of host and port, falling through from HTTPS to
 * HTTP when the first is unset or unusable.
 */
#include "platform/system_proxy.h"

#include <QUrl>

namespace host_platform {
namespace {

std::optional<QVariantMap> group(const std::optional<QString>& value) {
  if (!value) return std::nullopt;
  const QUrl url(value->trimmed(), QUrl::StrictMode);
  if (!url.isValid()) return std::nullopt;
  const QString scheme = url.scheme().toLower();
  // An address without a scheme ends here: localhost:8080 parses with localhost as its scheme.
  if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return std::nullopt;
  const QString host = url.host(QUrl::FullyDecoded);
  if (host.isEmpty()) return std::nullopt;
  // Without a port in the address, https gives 443 and http gives 80.
  const int port = url.port(scheme == QLatin1String("https") ? 443 : 80);
  QVariantMap answer;
  answer.insert(QStringLiteral("host"), host);
  answer.insert(QStringLiteral("port"), port);
  return answer;
}

}  // namespace

QVariantMap systemProxy(const ProxySnapshot& snapshot) {
  if (auto https = group(snapshot.httpsProxy)) return *https;
  if (auto http = group(snapshot.httpProxy)) return *http;
  QVariantMap none;
  none.insert(QStringLiteral("host"), QString());
  none.insert(QStringLiteral("port"), 0);
  return none;
}

}  // namespace host_platform
