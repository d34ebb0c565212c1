/*
 * Chooses which App library to run at start and fetches newer ones for the next start. An update
 * asks the service for the latest manifest of a track, downloads the library into "incoming",
 * verifies it and renames the directory to "staged". At the next start choosePatch verifies the
 * stage again, moves it to "current" and returns its library, or falls back to the bundled one.
 * The directories on disk are the only link between the two halves. Failures of an update are
 * thrown as PatchError, while a refused patch at start is only noted.
 */
#include "engine/patch_updater.h"

#include "engine/reply_progress.h"

#include <algorithm>

#include <sodium.h>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPointer>
#include <QSaveFile>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <nlohmann/json.hpp>

namespace engine {
namespace {

using Json = nlohmann::ordered_json;

// Gives a null string for a missing key and for a value that is not text, so callers treat both
// alike.
QString text(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// --- Stage and install layout: <directory>/{staged,current}/{manifest.json,libApp.so} ---

QString slot(const PatchConfig& config, const char* name) { return QDir(config.directory).filePath(name); }
QString libraryIn(const QString& dir) { return QDir(dir).filePath("libApp.so"); }
QString manifestIn(const QString& dir) { return QDir(dir).filePath("manifest.json"); }

// Must write the keys that parseManifest reads, since readStage loads this file at the next start.
// Track, number and digest have to survive unchanged, or the stored signature no longer matches.
Json manifestJson(const PatchManifest& m) {
  Json j;
  j["track"] = m.track.toStdString();
  j["number"] = m.number;
  j["sha256"] = m.sha256.toStdString();
  j["signature"] = m.signature.toBase64().toStdString();
  j["size"] = m.size;
  j["url"] = m.url.toStdString();
  return j;
}

// Reads a manifest of the service or of a stage; nullopt when any member is missing or malformed.
std::optional<PatchManifest> parseManifest(const Json& j) {
  // Parsing without exceptions yields a discarded value on bad JSON; that is no object, so it ends
  // here too.
  if (!j.is_object()) return std::nullopt;
  PatchManifest m;
  m.track = text(j, "track");
  const auto number = j.find("number");
  const auto size = j.find("size");
  // Only JSON integers count: 7 is accepted, 7.0 and "7" are not.
  if (number == j.end() || !number->is_number_integer() || size == j.end() || !size->is_number_integer())
    return std::nullopt;
  m.number = number->get<int>();
  m.size = size->get<qint64>();
  m.sha256 = text(j, "sha256");
  m.signature = QByteArray::fromBase64(text(j, "signature").toLatin1());
  m.url = text(j, "url");
  // Lower case only, because digests are compared as text with the output of toHex, which is lower
  // case.
  const bool hex = m.sha256.size() == 64 && std::all_of(m.sha256.cbegin(), m.sha256.cend(), [](QChar c) {
                     return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
                   });
  // Number 0 needs neither digest nor signature: it offers no patch, and updatePatches returns
  // without doing anything.
  if (m.number < 0 || m.size < 0 || (m.number > 0 && (!hex || m.signature.size() != 64))) return std::nullopt;
  return m;
}

// Tells only that the manifest is well formed; the signature and the library itself are left to
// refusal().
std::optional<PatchManifest> readStage(const QString& dir) {
  QFile file(manifestIn(dir));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const Json j = Json::parse(file.readAll().toStdString(), nullptr, false);
  return parseManifest(j);
}

QString fileSha256(const QString& path) {
  QFile file(path);
  // An unreadable file gives an empty string, which cannot equal a 64-digit digest, so refusal()
  // reports a mismatch.
  if (!file.open(QIODevice::ReadOnly)) return {};
  QCryptographicHash hash(QCryptographicHash::Sha256);
  if (!hash.addData(&file)) return {};
  return QString::fromLatin1(hash.result().toHex());
}

// Why the patch in `dir` must not run, or empty when it verifies.
QString refusal(const PatchConfig& config, const QString& dir) {
  const auto manifest = readStage(dir);
  if (!manifest || manifest->number <= 0) return QStringLiteral("manifest unreadable");
  // The signature vouches for the digest in the manifest, and the digest for the library's bytes,
  // so neither test can stand in for the other. The size is compared first because that needs no
  // read of the whole file.
  if (!manifest->signatureValid(config.publicKey)) return QStringLiteral("signature invalid");
  if (QFileInfo(libraryIn(dir)).size() != manifest->size) return QStringLiteral("size mismatch");
  if (fileSha256(libraryIn(dir)) != manifest->sha256) return QStringLiteral("digest mismatch");
  return {};
}

QString applicationData() {
  const QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  return QDir(base).filePath(QStringLiteral("patches"));
}

QNetworkProxy environmentProxy(const QUrl& url) {
  // The client writes these for us under its proxy lease; the system proxy is not consulted.
  const QByteArray noProxy = qgetenv("NO_PROXY").isEmpty() ? qgetenv("no_proxy") : qgetenv("NO_PROXY");
  for (const QByteArray& entry : noProxy.split(',')) {
    const QString host = QString::fromLatin1(entry.trimmed());
    // An entry matches the host itself and its subdomains: "example.org" covers "a.example.org"
    // but not "badexample.org", thanks to the added dot.
    if (host == "*" || (!host.isEmpty() && (url.host() == host || url.host().endsWith("." + host))))
      return QNetworkProxy::NoProxy;
  }
  // The first usable variable in this order wins. A value with another scheme, such as socks5, is
  // passed over and the next name is tried; a proxy without a port gets 8080.
  for (const char* name : {"HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"}) {
    const QUrl proxy(QString::fromLocal8Bit(qgetenv(name)));
    if (proxy.isValid() && !proxy.host().isEmpty() && (proxy.scheme() == "http" || proxy.scheme() == "https"))
      return QNetworkProxy(QNetworkProxy::HttpProxy, proxy.host(), quint16(proxy.port(8080)));
  }
  return QNetworkProxy::NoProxy;
}

QNetworkRequest request(const PatchConfig& config, const QUrl& url) {
  QNetworkRequest r(url);
  // A redirect is not followed but comes back with its own status, which the callers refuse as not
  // 200. Otherwise a file could come from a host that is not in fileHosts.
  r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  r.setTransferTimeout(config.timeoutMs);
  r.setHeader(QNetworkRequest::UserAgentHeader, QByteArrayLiteral("Lyrano-Patch/1"));
  if (!config.trustedCaFile.isEmpty()) {
    // Starting from the default configuration keeps the usual authorities and adds the
    // deployment's own to them.
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.addCaCertificates(config.trustedCaFile, QSsl::Pem);
    r.setSslConfiguration(ssl);
  }
  return r;
}

QCoro::Task<> waitFinished(QNetworkReply* reply, int timeoutMs) {
  QPointer<QNetworkReply> live(reply);
  // The time-out limits each silence, not the whole transfer: every piece of data starts it anew.
  // If the reply is deleted during a wait, live turns null and the loop ends without an error.
  while (live && !live->isFinished()) {
    if (!co_await ReplyProgress(live.data(), std::chrono::milliseconds(timeoutMs)))
      throw PatchError("patch service timed out");
  }
}

}  // namespace

QByteArray PatchManifest::signedMessage() const {
  // The signer must build exactly these bytes. For track "stable" and number 7 they are the lines
  // "lyrano-patch-v1", "stable" and "7", then the 64 hex digits with no newline after them.
  return QByteArrayLiteral("lyrano-patch-v1\n") + track.toUtf8() + '\n' + QByteArray::number(number) + '\n' +
         sha256.toLatin1();
}

bool PatchManifest::signatureValid(const QByteArray& publicKey) const {
  // The sodium call takes bare pointers and reads fixed lengths from the key and the signature, so
  // a shorter array would be read past its end. A missing key makes every patch invalid.
  if (publicKey.size() != crypto_sign_PUBLICKEYBYTES || signature.size() != crypto_sign_BYTES) return false;
  const QByteArray message = signedMessage();
  return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()),
                                     reinterpret_cast<const unsigned char*>(message.constData()),
                                     quint64(message.size()),
                                     reinterpret_cast<const unsigned char*>(publicKey.constData())) == 0;
}

PatchConfig PatchConfig::fromDeployment() {
  PatchConfig config;
  config.directory = applicationData();
  config.publicKey = QByteArray::fromBase64(patch_defaults::publicKey);
  config.apiHost = QString::fromLatin1(patch_defaults::apiHost);
  // The order matters: the loop over the host keys below falls back to these entries by position.
  config.fileHosts = {patch_defaults::cdnHost, patch_defaults::downloadHost, patch_defaults::storageHost};
  QString path = qEnvironmentVariable("LYRANO_DEPLOYMENT");
  if (path.isEmpty() && QCoreApplication::instance())
    path = QDir(QCoreApplication::applicationDirPath()).filePath("deployment.json");
  QFile file(path);
  // A missing file is normal and leaves the defaults. One that exists but cannot be read or parsed
  // throws instead, so a broken deployment does not quietly run with production settings.
  if (path.isEmpty() || !file.exists()) return config;
  if (!file.open(QIODevice::ReadOnly)) throw PatchError("deployment file unreadable: " + path.toStdString());
  const Json j = Json::parse(file.readAll().toStdString(), nullptr, false);
  if (!j.is_object()) throw PatchError("deployment file is not an object: " + path.toStdString());
  // Missing keys keep the production values, as they do for App.
  if (const auto patch = j.find("patch"); patch != j.end() && patch->is_object()) {
    if (!text(*patch, "api_host").isEmpty()) config.apiHost = text(*patch, "api_host");
    QStringList hosts;
    // The count of hosts gathered so far is the index of the key in hand: with one entry in the
    // list, a missing download_host takes fileHosts[1].
    for (const char* key : {"cdn_host", "download_host", "storage_host"})
      hosts << (text(*patch, key).isEmpty() ? config.fileHosts[hosts.size()] : text(*patch, key));
    config.fileHosts = hosts;
    if (!text(*patch, "public_key").isEmpty())
      config.publicKey = QByteArray::fromBase64(text(*patch, "public_key").toLatin1());
  }
  // Read from the top level of the file, not from "patch". A relative path starts at the
  // deployment file's directory, not at the working directory.
  const QString ca = text(j, "trusted_ca_file");
  if (!ca.isEmpty())
    config.trustedCaFile = QFileInfo(ca).isAbsolute() ? ca : QFileInfo(path).dir().filePath(ca);
  return config;
}

// Has to run before the library is opened, because it may move or delete the directory the library
// is loaded from. Say stage 5 has a wrong digest and installed patch 4 verifies: the stage is
// deleted, patch 4 is returned, and the note tells why 5 was refused.
PatchLoad choosePatch(const PatchConfig& config, const QString& bundledLibrary) {
  PatchLoad load{bundledLibrary, 0, {}};
  const QString staged = slot(config, "staged");
  const QString current = slot(config, "current");
  if (QFileInfo::exists(staged)) {
    const QString why = refusal(config, staged);
    if (why.isEmpty()) {
      // The rename needs a free target, so the installed patch goes first, but only once the
      // staged one has verified.
      QDir(current).removeRecursively();
      if (!QDir().rename(staged, current)) load.note = QStringLiteral("staged patch could not be installed");
    } else {
      load.note = QStringLiteral("staged patch refused: ") + why;
    }
    // After a successful rename nothing is left here. Otherwise this drops the stage, so that it
    // is not tried again at the next start and nextPatchIn no longer counts it.
    QDir(staged).removeRecursively();
  }
  if (QFileInfo::exists(current)) {
    const QString why = refusal(config, current);
    if (why.isEmpty()) {
      load.libraryPath = libraryIn(current);
      // refusal() has just read this manifest and found a number above 0, which the dereference
      // relies on.
      load.patch = readStage(current)->number;
    } else {
      // A note about the stage is kept in preference to this one.
      if (load.note.isEmpty()) load.note = QStringLiteral("installed patch refused: ") + why;
      QDir(current).removeRecursively();
    }
  }
  return load;
}

PatchUpdater::PatchUpdater(PatchConfig c, int loadedPatch) : config(std::move(c)), loaded(loadedPatch) {}

namespace {

// The patch the next start is expected to run: with 3 loaded and 5 staged it is 5, with nothing
// staged it is 3. The bundled library has no number, hence nullopt.
std::optional<int> nextPatchIn(const PatchConfig& config, int loaded) {
  if (const auto staged = readStage(slot(config, "staged")); staged && staged->number > 0)
    return staged->number;
  return loaded > 0 ? std::optional<int>(loaded) : std::nullopt;
}

// The coroutines below take the settings by value: the updater that started them may be gone
// by the time the service answers.
QCoro::Task<std::optional<PatchManifest>> latestPatch(PatchConfig config, QString track) {
  // Declared before the reply, so the reply is destroyed first, while its manager still exists.
  QNetworkAccessManager network;
  // Percent-encoding keeps the track a single path segment: "a/b" becomes "a%2Fb".
  const QUrl url(QStringLiteral("https://") + config.apiHost + QStringLiteral("/patches/") +
                 QString::fromLatin1(QUrl::toPercentEncoding(track)) + QStringLiteral("/latest"));
  network.setProxy(environmentProxy(url));
  std::unique_ptr<QNetworkReply> reply(network.get(request(config, url)));
  co_await waitFinished(reply.get(), config.timeoutMs);
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  // Must come before the error test, because Qt reports a 404 as a network error as well.
  if (status == 404) co_return std::nullopt;  // the track is not published
  if (reply->error() != QNetworkReply::NoError || status != 200)
    throw PatchError("patch service failed: " + reply->errorString().toStdString());
  const QByteArray body = reply->readAll();
  if (body.size() > 65536) throw PatchError("patch service answer too large");
  auto manifest = parseManifest(Json::parse(body.toStdString(), nullptr, false));
  // An answer for another track is refused even when it is well formed.
  if (!manifest || manifest->track != track) throw PatchError("patch service answer malformed");
  co_return manifest;
}

QCoro::Task<PatchUpdater::Check> checkPatches(PatchConfig config, int loaded, QString track) {
  using Check = PatchUpdater::Check;
  const auto offered = co_await latestPatch(config, track);
  if (!offered) co_return Check::Unavailable;
  // With patch 3 loaded and 5 staged, an offer of 6 is Outdated and an offer of 5 is
  // RestartRequired. With nothing staged, an offer of 3 is UpToDate.
  const int next = nextPatchIn(config, loaded).value_or(0);
  if (offered->number > next) co_return Check::Outdated;
  if (next != loaded) co_return Check::RestartRequired;
  co_return Check::UpToDate;
}

QCoro::Task<> updatePatches(PatchConfig config, int loaded, QString track) {
  const auto offered = co_await latestPatch(config, track);
  if (!offered) throw PatchError("no patches on this track");
  // Only a higher number is fetched. An equal or lower offer ends quietly, not as an error.
  if (offered->number <= nextPatchIn(config, loaded).value_or(0) || offered->number == 0) co_return;
  // Signature, size and address are tested before anything is downloaded or written.
  if (!offered->signatureValid(config.publicKey)) throw PatchError("patch signature invalid");
  if (offered->size <= 0 || offered->size > config.maxPatchBytes) throw PatchError("patch size refused");
  const QUrl url(offered->url);
  // The port is part of the match when the address names one, so a host on port 8443 must be
  // listed in fileHosts with ":8443".
  const QString authority = url.port() == -1 ? url.host() : url.host() + ':' + QString::number(url.port());
  if (url.scheme() != "https" || !url.userInfo().isEmpty() || !config.fileHosts.contains(authority))
    throw PatchError("patch address refused");

  // Download into a fresh directory beside the stage; it becomes the stage only when verified.
  const QString incoming = slot(config, "incoming");
  // Leftovers of an interrupted download would otherwise mix with this one.
  QDir(incoming).removeRecursively();
  if (!QDir().mkpath(incoming)) throw PatchError("patch directory unavailable");
  // Removes the directory on every way out, thrown errors included; after the final rename it
  // finds nothing. Being declared before the file and the reply, it runs after both are closed.
  struct Cleanup {
    QString dir;
    ~Cleanup() { QDir(dir).removeRecursively(); }
  } cleanup{incoming};

  QFile file(libraryIn(incoming));
  if (!file.open(QIODevice::WriteOnly)) throw PatchError("patch file unwritable");
  QCryptographicHash hash(QCryptographicHash::Sha256);
  qint64 written = 0;
  QNetworkAccessManager network;
  network.setProxy(environmentProxy(url));
  std::unique_ptr<QNetworkReply> reply(network.get(request(config, url)));
  while (true) {
    const QByteArray chunk = reply->readAll();
    if (!chunk.isEmpty()) {
      written += chunk.size();
      // Tested before the chunk is written: with 1000 bytes announced, the chunk that brings byte
      // 1001 ends the download.
      if (written > offered->size) {
        reply->abort();
        throw PatchError("patch larger than announced");
      }
      hash.addData(chunk);
      if (file.write(chunk) != chunk.size()) throw PatchError("patch file unwritable");
      // Reads until the buffer is empty before looking at isFinished, since a finished reply can
      // still hold unread data. Waiting starts only when there is nothing left to read.
      continue;
    }
    if (reply->isFinished()) break;
    if (!co_await ReplyProgress(reply.get(), std::chrono::milliseconds(config.timeoutMs))) {
      reply->abort();
      throw PatchError("patch download timed out");
    }
  }
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (reply->error() != QNetworkReply::NoError || status != 200)
    throw PatchError("patch download failed: " + reply->errorString().toStdString());
  if (written != offered->size) throw PatchError("patch truncated");
  if (QString::fromLatin1(hash.result().toHex()) != offered->sha256)
    throw PatchError("patch digest mismatch");
  file.close();

  // Written last, once the library has passed its checks. QSaveFile puts the file in place only on
  // commit, which also fails if an earlier write did, so the single test below covers both.
  QSaveFile manifest(manifestIn(incoming));
  if (!manifest.open(QIODevice::WriteOnly)) throw PatchError("patch manifest unwritable");
  manifest.write(QByteArray::fromStdString(manifestJson(*offered).dump()));
  if (!manifest.commit()) throw PatchError("patch manifest unwritable");

  const QString staged = slot(config, "staged");
  // An older stage has to go before the rename can succeed. From then on nextPatchIn reports the
  // new number, though the running library stays as it is until a restart.
  QDir(staged).removeRecursively();
  if (!QDir().rename(incoming, staged)) throw PatchError("patch could not be staged");
}

}  // namespace

std::optional<int> PatchUpdater::currentPatch() const {
  return loaded > 0 ? std::optional<int>(loaded) : std::nullopt;
}

// Reads the stage from disk at each call, so it reflects an update finished since the last one,
// while currentPatch stays fixed for the updater's life.
std::optional<int> PatchUpdater::nextPatch() const { return nextPatchIn(config, loaded); }

QCoro::Task<PatchUpdater::Check> PatchUpdater::check(QString track) {
  return checkPatches(config, loaded, track);
}

QCoro::Task<> PatchUpdater::update(QString track) { return updatePatches(config, loaded, track); }

}  // namespace engine
