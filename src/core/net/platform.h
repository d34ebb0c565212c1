#pragma once
// The network platform layer: the proxy choice of every HTTP client and WebSocket, the proxy
// variables written for the engine's native patch updater, and a few platform constants.
#include <qcoro/qcorotask.h>

#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <optional>

#include "base/json.h"

// The user's proxy settings (stored as "networkProxy"). Immutable once parsed.
class NetworkProxyConfig {
 public:
  QString mode = QStringLiteral("system");  // "system", "direct" or "manual"
  QString scope = QStringLiteral("all");    // "all" or "updates"
  QString host;                             // trimmed; meaningful in "manual" mode only
  qint64 port = 7890;                       // meaningful in "manual" mode only

  // Reads a stored or edited map; throws FormatError with the message shown to the user.
  static NetworkProxyConfig parse(const Json& value);
  Json toJson() const;
  // host:port, the host bracketed when it is an IPv6 address.
  QString authority() const;
  // Whether the manual proxy is meant for this address (always for scope "all").
  bool applies(const QUrl& address) const;
  // "DIRECT" or "PROXY host:port" for this address; falls back to `systemDirective`.
  QString directive(const QUrl& address, const QString& systemDirective) const;
};

namespace platform {

// The proxy settings in force, the default until start-up configures them.
NetworkProxyConfig networkProxyConfig();
// The system proxy as last answered by the host, "DIRECT" until then.
QString systemDirective();

// The proxy directive for one address: "DIRECT" or "PROXY host:port".
QString networkProxyFor(const QUrl& address);
// The same choice as Qt's proxy for one request or socket: NoProxy for "DIRECT", else an HTTP proxy.
QNetworkProxy qtProxyFor(const QUrl& address);
// "DIRECT" unless host is usable text and port a whole number in 1..65535 (host answers are
// untyped, hence the variants).
QString proxyDirective(const QVariant& host, const QVariant& port);

// Installs the process-wide proxy factory, then reads the system proxy from the host.
QCoro::Task<> initializePlatform();
// Asks the host's platform channel for the system proxy; a channel failure reaches the caller and
// keeps the previous system proxy.
QCoro::Task<> refreshSystemProxy();
// Parses and installs the stored settings (null for the default); a FormatError keeps the previous.
void configureNetworkProxy(const Json& stored);
// Nothing to hand to a native layer here; kept so start-up and the settings page share one path.
QCoro::Task<> syncNativeNetworkProxy();
// "http://host:port" for the native video player, or empty text for a direct connection.
QString nativeMediaProxyFor(const QString& mediaAddress);

// Per-address proxies for Qt. initializePlatform installs one application-wide, but Qt's global
// lookup never proxies loopback addresses, so every QNetworkAccessManager gets its own
// (setProxyFactory) and every QWebSocket its qtProxyFor. TCP queries without a URL are judged by
// host and port.
class ProxyFactory : public QNetworkProxyFactory {
 public:
  QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override;
};

inline constexpr const char* clientVersion = "0.3.5";
// Labels shown next to shortcuts; QML shortcuts themselves are written with "Ctrl", which Qt maps
// to Command on macOS.
QString primaryModifierLabel();
QString backShortcutLabel();
QString monoFont();
QString secureStorageLabel();
// The key sequence of the primary modifier with `key` (and Shift when asked), e.g. "Ctrl+K".
QString primaryShortcut(const QString& key, bool shift = false);

}  // namespace platform

// The proxy variables of our own process, read by the engine's native patch updater. Written only
// on the main thread, and never while a lease is held, so no reader of ours sees them change
// (glibc's setenv races with getenv on other threads). The host never reads them back: it answers
// the system proxy from its own start-up snapshot.
namespace NativeProxyEnvironment {

inline constexpr const char* keys[] = {"ALL_PROXY",  "all_proxy",  "HTTPS_PROXY", "https_proxy",
                                       "HTTP_PROXY", "http_proxy", "NO_PROXY",    "no_proxy"};

// Sets all eight variables for `address` ("http://host:port"), or for a direct connection, or
// (neither) puts back the values the process started with. Deferred while a lease is held.
void apply(const std::optional<QString>& address, bool direct);
// Whether the last write of the variables succeeded.
bool ready();
// How many leases are held right now.
int leases();

// Holds the variables still for as long as it lives; the newest change made meanwhile is written
// when the last lease ends.
class Lease {
 public:
  Lease();
  ~Lease();
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
};

// Runs `action` (a callable giving a QCoro::Task) inside a lease and passes its result or failure on.
template <typename Action>
auto lease(Action action) -> decltype(action()) {
  Lease held;
  co_return co_await action();
}

}  // namespace NativeProxyEnvironment
