#pragma once
// The network platform layer: the proxy choice of every HTTP client and a few platform constants.
#include <QString>
#include <QUrl>

namespace platform {

// The proxy directive for one address: "DIRECT" or "PROXY host:port".
QString networkProxyFor(const QUrl& address);

inline constexpr const char* clientVersion = "0.3.5";

}  // namespace platform
