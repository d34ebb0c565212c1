#include "core/config/deployment.h"

#include "engine/patch_updater.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QUrl>
#include <optional>

#include "base/failure.h"
#include "base/json.h"

namespace {

// Placeholder verification key of builds without a deployment file; production deployments supply
// their own keys in deployment.json. Nothing signed with a zero key can ever verify against it.
constexpr const char* builtInPublicKey = "9LHr6tS0lTiT6M2qtRodSdV/6PAJxl/DqW5Jcpbq/D4=";

std::optional<Deployment>& loaded() {
  static std::optional<Deployment> value;
  return value;
}

QString keyError(const QString& path, const QString& key) {
  return QStringLiteral("部署设置 %1 中的 \"%2\" 无效").arg(QDir::toNativeSeparators(path), key);
}

bool loopbackHost(const QString& host) {
  if (host.compare(u"localhost", Qt::CaseInsensitive) == 0) return true;
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

// The origin of an address (lower-case scheme and host, the port only when not the default), or
// nothing when it is more than an origin: user information, a path, a query or a fragment.
std::optional<QString> originOf(const QString& text, bool httpsOnly) {
  const QUrl url(text, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  const bool pathless = url.path().isEmpty() || url.path() == u"/";
  if (!url.isValid() || (scheme != u"https" && (httpsOnly || scheme != u"http")) || url.host().isEmpty() ||
      url.authority(QUrl::FullyEncoded).contains(u'@') || !pathless || url.hasQuery() || url.hasFragment())
    return std::nullopt;
  QString origin = scheme + QStringLiteral("://") + url.host(QUrl::FullyEncoded);
  const int defaultPort = scheme == u"https" ? 443 : 80;
  if (url.port() != -1 && url.port() != defaultPort) origin += u':' + QString::number(url.port());
  return origin;
}

class Reader {
 public:
  Reader(const QString& path, const Json& object, QString prefix = {})
      : path(path), object(object), prefix(std::move(prefix)) {}

  // The text under `key`, or nothing when it is absent; a non-text value is refused.
  std::optional<QString> text(const char* key) const {
    const auto it = object.find(key);
    if (it == object.end()) return std::nullopt;
    if (!it->is_string()) fail(key);
    return QString::fromStdString(it->get<std::string>());
  }

  void readText(const char* key, QString& into) const {
    if (auto value = text(key)) into = *value;
  }

  // scheme://host[:port] with no user information, path, query or fragment. Plain http only to
  // this machine (a local test server): elsewhere the session cookies and the service's bearer
  // token would cross the network in clear.
  void readOrigin(const char* key, QString& into) const {
    const auto value = text(key);
    if (!value) return;
    const auto origin = originOf(*value, false);
    if (!origin) fail(key);
    if (origin->startsWith(QLatin1String("http://")) && !loopbackHost(QUrl(*origin).host())) fail(key);
    into = *origin;
  }

  // A list of https origins.
  void readHttpsOrigins(const char* key, QStringList& into) const {
    const auto it = object.find(key);
    if (it == object.end()) return;
    if (!it->is_array()) fail(key);
    QStringList origins;
    for (const Json& entry : *it) {
      const auto origin =
          entry.is_string() ? originOf(QString::fromStdString(entry.get<std::string>()), true) : std::nullopt;
      if (!origin) fail(key);
      origins << *origin;
    }
    into = origins;
  }

  // A base64 Ed25519 public key: exactly 32 bytes.
  void readKey(const char* key, QByteArray& into) const {
    const auto value = text(key);
    if (!value) return;
    const auto decoded =
        QByteArray::fromBase64Encoding(value->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != 32) fail(key);
    into = decoded.decoded;
  }

  [[noreturn]] void fail(const char* key) const {
    throw FormatError(keyError(path, prefix + QString::fromUtf8(key)));
  }

 private:
  const QString& path;
  const Json& object;
  QString prefix;
};

QString defaultPath() {
  const QByteArray named = qgetenv("LYRANO_DEPLOYMENT");
  if (!named.isEmpty()) return QString::fromLocal8Bit(named);
  if (QCoreApplication::instance())
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("deployment.json"));
  return {};
}

}  // namespace

QString Deployment::siteHost() const { return QUrl(siteOrigin).host(); }

bool Deployment::trustsMedia(const QString& address) const {
  const QUrl url(address, QUrl::StrictMode);
  if (trustedMediaOrigins.isEmpty() || !url.isValid() || !url.userInfo().isEmpty()) return false;
  const auto origin =
      originOf(url.scheme() + QStringLiteral("://") + url.authority(QUrl::FullyEncoded), true);
  return origin && trustedMediaOrigins.contains(*origin);
}

namespace deployment {

Deployment defaults() {
  Deployment d;
  d.siteOrigin = QStringLiteral("https://harbek.example");
  d.serviceOrigin = QStringLiteral("https://lyrano.harbek.example");
  d.clientConfigPublicKey = QByteArray::fromBase64(builtInPublicKey);
  // The engine reads the same patch defaults before App is loaded.
  d.patch.apiHost = QString::fromLatin1(engine::patch_defaults::apiHost);
  d.patch.cdnHost = QString::fromLatin1(engine::patch_defaults::cdnHost);
  d.patch.downloadHost = QString::fromLatin1(engine::patch_defaults::downloadHost);
  d.patch.storageHost = QString::fromLatin1(engine::patch_defaults::storageHost);
  d.patch.track = QString::fromLatin1(engine::patch_defaults::track);
  d.patch.publicKey = QByteArray::fromBase64(engine::patch_defaults::publicKey);
  return d;
}

Deployment load(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw FormatError(QStringLiteral("无法读取部署设置 %1").arg(QDir::toNativeSeparators(path)));
  const QByteArray bytes = file.readAll();
  const Json root = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
  if (root.is_discarded())
    throw FormatError(QStringLiteral("部署设置 %1 不是有效的 JSON").arg(QDir::toNativeSeparators(path)));
  if (!root.is_object())
    throw FormatError(QStringLiteral("部署设置 %1 不是 JSON 对象").arg(QDir::toNativeSeparators(path)));

  Deployment d = defaults();
  const Reader top(path, root);
  top.readOrigin("site_origin", d.siteOrigin);
  top.readOrigin("service_origin", d.serviceOrigin);
  top.readKey("client_config_public_key", d.clientConfigPublicKey);
  if (const auto patch = root.find("patch"); patch != root.end()) {
    if (!patch->is_object()) top.fail("patch");
    const Reader inner(path, *patch, QStringLiteral("patch."));
    inner.readText("api_host", d.patch.apiHost);
    inner.readText("cdn_host", d.patch.cdnHost);
    inner.readText("download_host", d.patch.downloadHost);
    inner.readText("storage_host", d.patch.storageHost);
    inner.readText("track", d.patch.track);
    inner.readKey("public_key", d.patch.publicKey);
  }
  if (const auto ca = top.text("trusted_ca_file"); ca && !ca->isEmpty())
    d.trustedCaFile = QDir::cleanPath(QFileInfo(path).absoluteDir().absoluteFilePath(*ca));

  top.readHttpsOrigins("trusted_media_origins", d.trustedMediaOrigins);
  top.readText("login_note", d.loginNote);

  static const QStringList known = {QStringLiteral("site_origin"),
                                    QStringLiteral("service_origin"),
                                    QStringLiteral("client_config_public_key"),
                                    QStringLiteral("patch"),
                                    QStringLiteral("trusted_ca_file"),
                                    QStringLiteral("trusted_media_origins"),
                                    QStringLiteral("login_note")};
  for (const auto& [key, value] : root.items()) {
    const QString name = QString::fromStdString(key);
    if (known.contains(name)) continue;
    if (!value.is_string()) top.fail(key.c_str());
    d.publicWeb.insert(name, QString::fromStdString(value.get<std::string>()));
  }
  return d;
}

const Deployment& current() {
  auto& value = loaded();
  if (!value) {
    const QString path = defaultPath();
    // A variable that names a missing file is a mistake, not a request for production settings.
    if (!path.isEmpty() && (QFileInfo::exists(path) || !qEnvironmentVariableIsEmpty("LYRANO_DEPLOYMENT")))
      value = load(path);
    else
      value = defaults();
  }
  return *value;
}

void setCurrent(const Deployment& deployment) { loaded() = deployment; }

}  // namespace deployment
