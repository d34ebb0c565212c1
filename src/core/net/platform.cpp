#include "core/net/platform.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QMutex>
#include <QThread>
#include <cmath>
#include <cstdlib>

#include "base/failure.h"
#include "core/config/deployment.h"
#include "core/net/host_link.h"

namespace {

// Readers of a directive test for the prefix `PROXY ` and cut its 6 characters; whatever lacks the
// prefix counts as no proxy.
const QString direct = QStringLiteral("DIRECT");

// The characters a proxy host may hold: a name, an IPv4 address or an (optionally bracketed) IPv6 one.
bool hostCharacters(const QString& host) {
  if (host.isEmpty()) return false;
  for (QChar c : host) {
    const char16_t u = c.unicode();
    const bool ok = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '.' ||
                    u == '-' || u == ':' || u == '[' || u == ']';
    if (!ok) return false;
  }
  return true;
}

// Without brackets the colon before the port could not be told from those of the address: `::1`
// becomes `[::1]`, while `[::1]` and `proxy.lan` pass unchanged.
QString bracketed(const QString& host) {
  return host.contains(u':') && !host.startsWith(u'[') ? u'[' + host + u']' : host;
}

// A host with ":" or brackets must be an IPv6 address, and brackets only as one pair around it:
// "[::1" would otherwise pass and give the unusable authority "[::1:7890".
bool validIpv6Form(const QString& host) {
  QString bare = host;
  if (bare.startsWith(u'[') || bare.endsWith(u']')) {
    if (!(bare.startsWith(u'[') && bare.endsWith(u']')) || bare.size() < 2) return false;
    bare = bare.mid(1, bare.size() - 2);
  }
  // One outer pair is gone by now, so a bracket still present means nesting or a stray one, as in
  // `[[::1]]`.
  if (bare.contains(u'[') || bare.contains(u']')) return false;
  QHostAddress address;
  return address.setAddress(bare) && address.protocol() == QAbstractSocket::IPv6Protocol;
}

// The text form of a stored port read as a decimal integer, 0 when it is not one. A real number
// never reads as a port (its text form has a fraction), so 8080.0 gives 0.
qint64 portOf(const Json& value) {
  QString text;
  if (value.is_string()) {
    text = QString::fromStdString(value.get<std::string>());
  } else if (value.is_number_integer()) {
    text = QString::fromStdString(value.dump());
  } else {
    return 0;
  }
  int start = (text.startsWith(u'+') || text.startsWith(u'-')) ? 1 : 0;
  // A sign alone has no digits. The bound of 19 characters includes the sign and still admits
  // numbers too large for qint64; toLongLong reports those and they give 0.
  if (text.size() <= start || text.size() > 19) return 0;
  for (int i = start; i < text.size(); ++i) {
    // isDigit also accepts the digits of other scripts, hence the second test that keeps to ASCII.
    if (!text[i].isDigit() || text[i].unicode() > '9') return 0;
  }
  bool ok = false;
  const qint64 port = text.toLongLong(&ok, 10);
  // The range is not checked here: `-5` comes back as -5 and `70000` as 70000, and parse refuses
  // both in manual mode.
  return ok ? port : 0;
}

// Both values are read and written under `lock`. Until the host has answered for the first time
// the system directive is `DIRECT`.
struct ProxyState {
  QMutex lock;  // Qt may ask the application factory from its own threads
  NetworkProxyConfig config;
  QString systemDirective = direct;
};

ProxyState& state() {
  static ProxyState s;
  return s;
}

// The directive for the patch service's API address decides the patch updater's variables.
void applyPatchProxy() {
  const Deployment& deployment = deployment::current();
  QUrl api;
  api.setScheme(QStringLiteral("https"));
  api.setHost(deployment.patch.apiHost);
  api.setPath(QStringLiteral("/"));
  const QString choice = platform::networkProxyFor(api);
  std::optional<QString> address;
  if (choice.startsWith(QLatin1String("PROXY "))) address = QStringLiteral("http://") + choice.mid(6);
  // No address has two meanings, told apart by the flag: the user chose direct, so proxies are
  // switched off, or the system has none, so the starting environment is restored.
  NativeProxyEnvironment::apply(address, platform::networkProxyConfig().mode == QLatin1String("direct"));
}

}  // namespace

// --- NetworkProxyConfig -------------------------------------------------------------------------

NetworkProxyConfig NetworkProxyConfig::parse(const Json& value) {
  const Json map = value.is_object() ? value : Json::object();
  auto member = [&map](const char* name) -> Json {
    auto it = map.find(name);
    return it == map.end() ? Json() : *it;
  };
  NetworkProxyConfig config;
  const Json mode = member("mode");
  const Json scope = member("scope");
  const Json host = member("host");
  const Json port = member("port");
  const bool modeText = mode.is_null() || mode.is_string();
  const bool scopeText = scope.is_null() || scope.is_string();
  if (mode.is_string()) config.mode = QString::fromStdString(mode.get<std::string>());
  if (scope.is_string()) config.scope = QString::fromStdString(scope.get<std::string>());
  config.host = host.is_string() ? QString::fromStdString(host.get<std::string>()).trimmed() : QString();
  // A missing port becomes 7890, an unreadable one 0. The 0 is refused only in manual mode; the
  // other modes keep host and port unchecked.
  config.port = port.is_null() ? 7890 : portOf(port);

  static const QStringList modes{QStringLiteral("system"), QStringLiteral("direct"),
                                 QStringLiteral("manual")};
  static const QStringList scopes{QStringLiteral("all"), QStringLiteral("updates")};
  if (!modeText || !scopeText || !modes.contains(config.mode) || !scopes.contains(config.scope))
    throw FormatError(QStringLiteral("代理选项无效"));

  if (config.mode == QLatin1String("manual")) {
    const QString& h = config.host;
    bool ok =
        h.size() >= 1 && h.size() <= 253 && config.port >= 1 && config.port <= 65535 && hostCharacters(h);
    // The character test lets `proxy:80` through; its colon brings it here, where it fails as
    // IPv6, so a port typed into the host field is refused.
    if (ok && (h.contains(u':') || h.contains(u'[') || h.contains(u']'))) ok = validIpv6Form(h);
    if (!ok) throw FormatError(QStringLiteral("请填写有效的代理主机和端口，不需要 http:// 或账号密码"));
  }
  return config;
}

Json NetworkProxyConfig::toJson() const {
  Json out = Json::object();
  out["mode"] = mode.toStdString();
  out["scope"] = scope.toStdString();
  out["host"] = host.toStdString();
  out["port"] = port;
  return out;
}

QString NetworkProxyConfig::authority() const { return bracketed(host) + u':' + QString::number(port); }

// With scope `updates`, an address qualifies by being on one of the patch hosts or by its path,
// whatever its host.
bool NetworkProxyConfig::applies(const QUrl& address) const {
  if (scope == QLatin1String("all")) return true;
  const QString host = address.host().toLower();
  const Deployment::Patch& patch = deployment::current().patch;
  for (const QString& patchHost : {patch.apiHost, patch.cdnHost, patch.downloadHost, patch.storageHost}) {
    // An unset patch host is skipped, or it would match an address that has no host.
    if (!patchHost.isEmpty() && host == patchHost.toLower()) return true;
  }
  const QString path = address.path();
  return path.startsWith(QLatin1String("/updates/")) || path.startsWith(QLatin1String("/releases/"));
}

// A manual proxy limited to updates leaves other addresses on the system directive, not on a
// direct connection.
QString NetworkProxyConfig::directive(const QUrl& address, const QString& systemDirective) const {
  if (mode == QLatin1String("direct")) return direct;
  if (mode == QLatin1String("manual") && applies(address)) return QStringLiteral("PROXY ") + authority();
  return systemDirective;
}

namespace platform {

// --- the proxy in force -------------------------------------------------------------------------

NetworkProxyConfig networkProxyConfig() {
  QMutexLocker locked(&state().lock);
  return state().config;
}

QString systemDirective() {
  QMutexLocker locked(&state().lock);
  return state().systemDirective;
}

// Config and system directive are copied under a single lock so that they belong together; the
// directive is worked out after the lock is released.
QString networkProxyFor(const QUrl& address) {
  NetworkProxyConfig config;
  QString system;
  {
    QMutexLocker locked(&state().lock);
    config = state().config;
    system = state().systemDirective;
  }
  return config.directive(address, system);
}

QNetworkProxy qtProxyFor(const QUrl& address) {
  const QString choice = networkProxyFor(address);
  if (!choice.startsWith(QLatin1String("PROXY "))) return QNetworkProxy(QNetworkProxy::NoProxy);
  const QString authority = choice.mid(6);
  // The last colon is the one before the port: `[::1]:7890` splits into `[::1]` and 7890, and the
  // brackets then come off because QNetworkProxy takes the bare address.
  const int colon = authority.lastIndexOf(u':');
  QString host = authority.left(colon);
  if (host.startsWith(u'[') && host.endsWith(u']')) host = host.mid(1, host.size() - 2);
  return QNetworkProxy(QNetworkProxy::HttpProxy, host, quint16(authority.mid(colon + 1).toUInt()));
}

// Turns the host's loosely typed answer into a directive, falling back to `DIRECT` instead of
// throwing. Unlike a stored port, a whole real number is accepted: `::1` with 7890.0 gives `PROXY
// [::1]:7890`, while a port sent as text gives `DIRECT`.
QString proxyDirective(const QVariant& host, const QVariant& port) {
  if (host.typeId() != QMetaType::QString) return direct;
  const QString name = host.toString();
  if (!hostCharacters(name)) return direct;
  double number = 0;
  switch (port.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
      number = port.toDouble();
      break;
    default:
      return direct;
  }
  if (!std::isfinite(number) || number != std::floor(number) || number < 1 || number > 65535) return direct;
  return QStringLiteral("PROXY ") + bracketed(name) + u':' + QString::number(qint64(number));
}

QList<QNetworkProxy> ProxyFactory::queryProxy(const QNetworkProxyQuery& query) {
  QUrl address = query.url();
  // A query for a plain socket may carry only a peer name and port; an address is built from them
  // so that scope and host rules still apply.
  if (address.isEmpty() || address.host().isEmpty()) {
    address = QUrl();
    address.setScheme(query.protocolTag().isEmpty() ? QStringLiteral("https") : query.protocolTag());
    address.setHost(query.peerHostName());
    if (query.peerPort() > 0) address.setPort(query.peerPort());
  }
  return {qtProxyFor(address)};
}

QCoro::Task<> initializePlatform() {
  // Qt deletes the previous factory; every client made with the default proxy asks this one.
  QNetworkProxyFactory::setApplicationProxyFactory(new ProxyFactory());
  // The factory is already in place during this wait, so lookups made meanwhile use the directive
  // held so far.
  co_await refreshSystemProxy();
}

QCoro::Task<> refreshSystemProxy() {
  const QVariant answer =
      co_await host_link::channel(QString::fromLatin1(host_link::platform)).invoke(QStringLiteral("proxy"));
  QVariant host;
  QVariant port;
  // An answer that is not a map leaves both values invalid, which proxyDirective turns into
  // `DIRECT`.
  if (answer.typeId() == QMetaType::QVariantMap) {
    const QVariantMap map = answer.toMap();
    host = map.value(QStringLiteral("host"));
    port = map.value(QStringLiteral("port"));
  }
  const QString choice = proxyDirective(host, port);
  {
    // Locked only after the await, so the mutex is never held while the coroutine is suspended,
    // and released before applyPatchProxy takes it again.
    QMutexLocker locked(&state().lock);
    state().systemDirective = choice;
  }
  applyPatchProxy();
}

void configureNetworkProxy(const Json& stored) {
  // Parsed before the lock is taken: options that throw leave the configuration in force as it
  // was.
  NetworkProxyConfig config = NetworkProxyConfig::parse(stored);
  {
    QMutexLocker locked(&state().lock);
    state().config = std::move(config);
  }
  applyPatchProxy();
}

QCoro::Task<> syncNativeNetworkProxy() { co_return; }

// An address that is malformed or has no host is judged as the site's own origin. An empty result
// means no proxy.
QString nativeMediaProxyFor(const QString& mediaAddress) {
  QUrl address(mediaAddress, QUrl::StrictMode);
  if (!address.isValid() || address.host().isEmpty()) address = QUrl(deployment::current().siteOrigin);
  const QString choice = networkProxyFor(address);
  return choice.startsWith(QLatin1String("PROXY ")) ? QStringLiteral("http://") + choice.mid(6) : QString();
}

// --- constants ----------------------------------------------------------------------------------

QString primaryModifierLabel() {
#ifdef Q_OS_MACOS
  return QStringLiteral("⌘");
#else
  return QStringLiteral("Ctrl");
#endif
}

QString backShortcutLabel() {
#ifdef Q_OS_MACOS
  return QStringLiteral("⌘[");
#else
  return QStringLiteral("Ctrl+[");
#endif
}

QString monoFont() {
#ifdef Q_OS_MACOS
  return QStringLiteral("Menlo");
#else
  return QStringLiteral("DejaVu Sans Mono");
#endif
}

QString secureStorageLabel() {
#ifdef Q_OS_MACOS
  return QStringLiteral("macOS 钥匙串");
#else
  return QStringLiteral("系统钥匙串");
#endif
}

// Qt's key sequence text uses `Ctrl` for the Command key on macOS, so one spelling serves each
// platform; the labels above are for display.
QString primaryShortcut(const QString& key, bool shift) {
  return QStringLiteral("Ctrl+") + (shift ? QStringLiteral("Shift+") : QString()) + key;
}

}  // namespace platform

// --- NativeProxyEnvironment ---------------------------------------------------------------------

namespace NativeProxyEnvironment {
namespace {

using Variables = QList<std::pair<QByteArray, std::optional<QByteArray>>>;

// `original` is the snapshot to restore, `pending` the latest set held back by leases, `applied`
// the text of the last set written in full, and `ready` whether the last write succeeded.
struct Environment {
  std::optional<Variables> original;
  int leases = 0;
  std::optional<Variables> pending;
  std::optional<QByteArray> applied;
  bool ready = false;
};

Environment& env() {
  static Environment e;
  return e;
}

// Taken before our first write, so a restore gives back what the process was started with.
const Variables& original() {
  Environment& e = env();
  if (!e.original) {
    Variables values;
    for (const char* key : keys) {
      const char* value = std::getenv(key);
      // An unset variable is kept apart from an empty one, so that restoring removes it instead of
      // setting it to nothing.
      values.append({QByteArray(key), value ? std::optional<QByteArray>(QByteArray(value)) : std::nullopt});
    }
    e.original = std::move(values);
  }
  return *e.original;
}

// Gives a set one comparable text, in which an unset variable is null and thus differs from an
// empty string.
QByteArray textForm(const Variables& variables) {
  Json map = Json::object();
  for (const auto& [name, value] : variables)
    map[name.toStdString()] = value ? Json(value->toStdString()) : Json();
  return QByteArray::fromStdString(map.dump());
}

bool onMainThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

// Returns whether all eight were written; a failure leaves earlier ones written.
bool write(const Variables& variables) {
  Q_ASSERT_X(onMainThread(), "NativeProxyEnvironment", "proxy variables are written on the main thread only");
  // Repeats the assertion as a run-time test, since release builds drop Q_ASSERT_X. Off the main
  // thread, or without an application object, nothing is written and `ready` becomes false.
  bool ok = onMainThread();
  for (const auto& [name, value] : variables) {
    if (!ok) break;
    ok = (value ? ::setenv(name.constData(), value->constData(), 1) : ::unsetenv(name.constData())) == 0;
  }
  env().ready = ok;
  return ok;
}

void writeAndRemember(const Variables& variables) {
  const QByteArray text = textForm(variables);
  // After a failed write nothing counts as applied, so asking for the same set again tries again
  // instead of being skipped.
  env().applied = write(variables) ? std::optional<QByteArray>(text) : std::nullopt;
}

}  // namespace

// An address fills the proxy variables and exempts the local host; `direct` puts `*` in the
// NO_PROXY pair; neither restores the snapshot. While leases are held the change is only noted,
// and a later call replaces it.
void apply(const std::optional<QString>& address, bool direct) {
  Environment& e = env();
  Variables variables;
  if (address || direct) {
    const QByteArray proxy = address ? address->toUtf8() : QByteArray("");
    for (const char* key : keys) {
      const bool noProxy = qstrcmp(key, "NO_PROXY") == 0 || qstrcmp(key, "no_proxy") == 0;
      const QByteArray value =
          noProxy ? (direct ? QByteArray("*") : QByteArray("localhost,127.0.0.1,::1")) : proxy;
      variables.append({QByteArray(key), value});
    }
  } else {
    variables = original();
  }
  // The first two cases have not taken the snapshot yet; taken after a write, it would record our
  // own values as the original ones.
  original();  // before any write
  const QByteArray text = textForm(variables);
  if (e.applied && *e.applied == text) {
    // The wanted set is already in force, so an older deferred one must go: with A applied and B
    // pending, asking for A again would otherwise still end in B.
    e.pending.reset();
    return;
  }
  if (e.leases == 0) {
    writeAndRemember(variables);
  } else {
    e.pending = std::move(variables);
  }
}

bool ready() { return env().ready; }
int leases() { return env().leases; }

Lease::Lease() { ++env().leases; }

// The last lease to end makes the deferred write, so it has to end on the main thread.
Lease::~Lease() {
  Environment& e = env();
  if (--e.leases == 0 && e.pending) {
    const Variables variables = std::move(*e.pending);
    // Moving the value out leaves the optional engaged; without the reset the next last lease
    // would write a moved-from set.
    e.pending.reset();
    writeAndRemember(variables);
  }
}

}  // namespace NativeProxyEnvironment
