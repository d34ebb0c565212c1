#pragma once
// The network platform layer: the proxy choice of every HTTP client and a few platform constants.
#include <QNetworkProxy>
#include <QString>
#include <QUrl>

namespace platform {

// The proxy directive for one address: "DIRECT" or "PROXY host:port".
QString networkProxyFor(const QUrl& address);
// The same choice as Qt's proxy for one request or socket: NoProxy for "DIRECT", else an HTTP proxy.
QNetworkProxy qtProxyFor(const QUrl& address);

inline constexpr const char* clientVersion = "0.3.5";

}  // namespace platform
