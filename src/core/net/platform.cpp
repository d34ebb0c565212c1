#include "core/net/platform.h"

namespace platform {

// Direct until the proxy settings arrive.
QString networkProxyFor(const QUrl&) { return QStringLiteral("DIRECT"); }

QNetworkProxy qtProxyFor(const QUrl&) { return QNetworkProxy(QNetworkProxy::NoProxy); }

}  // namespace platform
