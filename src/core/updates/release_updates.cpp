/*
 * Finds, checks, downloads and opens new client packages. A manifest read from the service passes
 * validateClientRelease before its version is compared or its address used. The startup path
 * offers each remembered version once and then joins checkClientUpdate with the manifest it
 * already has; a direct call fetches its own and asks for confirmation. The view is asked to
 * download into a fresh temporary directory, the installer opens the result, and the directory is
 * removed on failure or at quit. Views and state are held weakly because either may vanish while a
 * coroutine waits.
 */
#include "core/updates/release_updates.h"

#include "base/network_failure.h"

#include <qcoro/qcoroprocess.h>
#include <qcoro/qcorotimer.h>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QTimer>
#include <QUrl>
#include <memory>

#include "base/regex.h"
#include "core/config/deployment.h"
#include "core/net/api.h"
#include "core/net/http_client.h"
#include "core/net/platform.h"
#include "core/net/service_api.h"
#include "core/net/trusted_roots.h"
#include "core/state/app_state.h"
#include "core/state/preferences.h"

namespace updates {

namespace {

const QString invalidRelease = QStringLiteral("更新文件信息不完整或来源无效");
const QString sizeMismatch = QStringLiteral("更新文件大小不匹配");
const QString verifyFailed = QStringLiteral("更新包校验失败，未安装更新，请重新下载");

[[noreturn]] void refuse() { throw ApiFailure(400, invalidRelease); }

// A missing member reads as empty text here and as 0 in numberField, so the validation below
// refuses it through its ordinary comparisons.
QString field(const Json& manifest, const char* name) {
  const auto it = manifest.find(name);
  return it == manifest.end() ? QString() : api::text(*it);
}
qint64 numberField(const Json& manifest, const char* name) {
  const auto it = manifest.find(name);
  return it == manifest.end() ? 0 : api::number(*it);
}

int defaultPort(const QString& scheme) { return scheme == QLatin1String("https") ? 443 : 80; }

bool sameOrigin(const QUrl& a, const QUrl& b) {
  const QString scheme = a.scheme().toLower();
  return scheme == b.scheme().toLower() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
         a.port(defaultPort(scheme)) == b.port(defaultPort(scheme));
}

// The suffix's dots are escaped so that they match only dots. The character class has no slash or
// percent sign, so the path is one plain name directly under /releases/, which the download later
// uses as its local file name.
QString packagePattern() {
  QString suffix = QString::fromLatin1(packageSuffix);
  suffix.replace(QLatin1Char('.'), QLatin1String("\\."));
  return QStringLiteral("^/releases/[A-Za-z0-9._-]+") + suffix + QLatin1Char('$');
}

// The digest and length checks shared by the download (over its running digest) and the file check.
void requireContent(qint64 length, const QByteArray& sha256hex, const Json& manifest) {
  // The digest comparison is exact and toHex() gives lowercase, which is why validation accepts
  // lowercase digests only.
  if (length != numberField(manifest, "size") || QString::fromLatin1(sha256hex) != field(manifest, "sha256"))
    throw ApiFailure(400, verifyFailed);
}

QCoro::Task<Json> readManifest(AppState* state) {
  Json manifest = co_await state->service().request(QString::fromLatin1(updateManifestPath));
  co_return manifest;
}

// Only a JSON true counts; a missing member, the text "true" or the number 1 means no offer.
bool offered(const Json& manifest) {
  const auto it = manifest.find("available");
  return it != manifest.end() && it->is_boolean() && it->get<bool>();
}

// Waits until the reply has news (head, data, end) or `limit` passes; false on time-out.
QCoro::Task<bool> settle(QNetworkReply* reply, std::chrono::milliseconds limit) {
  QTimer wake;
  wake.setSingleShot(true);
  bool news = false;
  // Restarting the timer with 0 ends the wait on a later turn of the event loop, so the coroutine
  // does not resume inside the reply's own signal. The timer is also the connections' context, so
  // they end with it when this call returns.
  auto pulse = [&] {
    news = true;
    wake.start(0);
  };
  QObject::connect(reply, &QNetworkReply::readyRead, &wake, pulse);
  QObject::connect(reply, &QNetworkReply::metaDataChanged, &wake, pulse);
  QObject::connect(reply, &QNetworkReply::finished, &wake, pulse);
  QObject::connect(reply, &QNetworkReply::requestSent, &wake, pulse);
  wake.start(limit);
  co_await wake;
  co_return news;
}

bool hasStatus(QNetworkReply* reply) {
  return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
}

}  // namespace

// Throws the same ApiFailure for every defect and returns normally only when all checks pass. An
// empty serviceOrigin means the current deployment's origin.
void validateClientRelease(const Json& manifest, const QString& platform, const QString& serviceOrigin) {
  if (!manifest.is_object()) refuse();
  if (field(manifest, "platform") != platform) refuse();
  if (numberField(manifest, "versionCode") <= 0) refuse();
  static const Regex versionName(QStringLiteral("^\\d+\\.\\d+\\.\\d+$"));
  if (!versionName.test(field(manifest, "versionName"))) refuse();

  const QString address = field(manifest, "url");
  const QUrl url(address, QUrl::StrictMode);
  const QUrl origin(serviceOrigin.isEmpty() ? deployment::current().serviceOrigin : serviceOrigin);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) refuse();
  // User information may hide in an authority that Qt reads back without it ("https://@host").
  const qsizetype authority = address.indexOf(QLatin1String("://"));
  const qsizetype pathStart = address.indexOf(QLatin1Char('/'), authority + 3);
  if (authority < 0 ||
      address.mid(authority + 3, pathStart < 0 ? -1 : pathStart - authority - 3).contains('@'))
    refuse();
  if (!url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment()) refuse();
  if (!sameOrigin(url, origin)) refuse();
  static const Regex path(packagePattern());
  if (!path.test(url.path(QUrl::FullyEncoded))) refuse();

  const qint64 size = numberField(manifest, "size");
  // A positive size is also what lets the download divide by it for its progress.
  if (size <= 0 || size > maxPackageBytes) refuse();
  static const Regex digest(QStringLiteral("^[a-f0-9]{64}$"));
  const auto sha = manifest.find("sha256");
  // The type is tested on the raw value, since field() would pass on whatever text a non-string
  // converts to.
  if (sha == manifest.end() || !sha->is_string() || !digest.test(api::text(*sha))) refuse();
}

QString offerKey(const Json& manifest) {
  return QString::fromLatin1(updatePlatform) + QLatin1Char(':') +
         QString::number(numberField(manifest, "versionCode"));
}

// Returns true only when the key is new, and writes only then. Stored entries that are not strings
// are dropped, and a stored value that is not an array counts as empty. New keys go to the back,
// so going over offerCap drops the oldest from the front.
bool rememberOffer(SettingsSection& offers, const QString& key) {
  Json kept = Json::array();
  if (const Json stored = offers.read(); stored.is_array())
    for (const Json& item : stored)
      if (item.is_string()) kept.push_back(item);
  const std::string wanted = key.toStdString();
  for (const Json& item : kept)
    if (item.get<std::string>() == wanted) return false;
  kept.push_back(wanted);
  while (kept.size() > std::size_t(offerCap)) kept.erase(kept.begin());
  offers.write(std::move(kept));
  return true;
}

void verifyReleaseFile(const QString& path, const Json& manifest) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw ApiFailure(400, verifyFailed);
  QCryptographicHash hash(QCryptographicHash::Sha256);
  // Hashes from the open device up to its end, so the package is never held in memory as a whole.
  if (!hash.addData(&file)) throw ApiFailure(400, verifyFailed);
  requireContent(file.size(), hash.result().toHex(), manifest);
}

QCoro::Task<QString> downloadVerifiedRelease(Json release, QString directory,
                                             std::function<void(double)> progress,
                                             DownloadTimeouts timeouts) {
  // Validation comes before any directory, file or request is made; the lines below rely on it for
  // a positive size and a plain file name.
  validateClientRelease(release, QString::fromLatin1(updatePlatform));
  if (!QDir().mkpath(directory)) throw std::runtime_error("cannot create the download directory");
  const QUrl url(api::text(release["url"]));
  const qint64 size = api::number(release["size"]);
  const QString target = QDir(directory).filePath(url.fileName());
  // Data goes to the .part file and takes the target's name only after every check, so an
  // unfinished download never stands under the final name.
  const QString partPath = target + QStringLiteral(".part");

  // One client for this download only, set up as the shared helper sets up its own: the
  // platform's proxy choice, the deployment's trusted root, no cookies, no redirects. The helper
  // reads whole bodies into memory, which a package of up to 160 MiB must not be.
  // Every root at once: a download is not tried a second time (see trusted_roots.h).
  const QSslConfiguration tls = co_await http::everyRoot();
  auto manager = std::make_unique<QNetworkAccessManager>();
  // The manager takes ownership of the factory.
  manager->setProxyFactory(new platform::ProxyFactory);
  QNetworkRequest request(url);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
  request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
  request.setSslConfiguration(tls);
  // Setting this header by hand keeps Qt from asking for compression and unpacking the body
  // itself, so the bytes counted and hashed are the ones the manifest describes.
  request.setRawHeader("accept-encoding", "identity");
  request.setRawHeader("user-agent", ServiceApi::userAgent);

  QFile part(partPath);
  QNetworkReply* reply = manager->get(request);
  // The buffer is unlimited by default; the cap makes the network wait when the disk is slower,
  // instead of piling the package up in memory.
  reply->setReadBufferSize(256 * 1024);
  QPointer<QNetworkReply> live(reply);
  // Runs on every exit, thrown or not. The reply is aborted before its manager goes, and the file
  // is closed before it is removed. After a successful rename there is no .part file left to
  // remove.
  auto cleanup = qScopeGuard([&] {
    if (live && !live->isFinished()) live->abort();
    manager.reset();
    part.close();
    QFile::remove(partPath);
  });

  // Until the request is out, then until the answer's head.
  bool sent = false;
  QObject::connect(reply, &QNetworkReply::requestSent, manager.get(), [&sent] { sent = true; });
  while (live && !hasStatus(reply) && !reply->isFinished()) {
    const bool before = sent;
    // Each round gets a full limit of its own: the connect limit until requestSent has fired, the
    // head limit afterwards.
    const bool news = co_await settle(reply, before ? timeouts.head : timeouts.connect);
    if (!news) {
      if (!live || sent == before)
        throw TimeoutError(before ? "download head timeout" : "download connect timeout");
    }
  }
  if (!live) throw NetworkFailure("download cancelled", NetworkFailure::Cancelled);
  if (!hasStatus(reply)) throw NetworkError(reply->errorString().toUtf8());
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  // Redirects are not followed, so a 3xx answer ends here too, and the origin checked in the
  // manifest is the one that serves the package.
  if (status != 200) throw ApiFailure(status, QStringLiteral("下载暂时不可用，请稍后重试"));
  const QVariant stated = reply->header(QNetworkRequest::ContentLengthHeader);
  // A stated length that differs fails before anything is written. Without one, the running total
  // below decides.
  if (stated.isValid() && stated.toLongLong() != size) throw ApiFailure(400, sizeMismatch);

  if (!part.open(QIODevice::WriteOnly | QIODevice::Truncate))
    throw std::runtime_error("cannot write the download");
  QCryptographicHash hash(QCryptographicHash::Sha256);
  qint64 total = 0;
  for (;;) {
    // An aborted reply is closed and may still count bytes it will never give.
    while (live && reply->isOpen() && reply->bytesAvailable() > 0) {
      const QByteArray chunk = reply->read(256 * 1024);
      total += chunk.size();
      // Tested before the write, so the file never grows past the manifest's size.
      if (total > size) throw ApiFailure(400, sizeMismatch);
      if (part.write(chunk) != chunk.size()) throw std::runtime_error("cannot write the download");
      hash.addData(chunk);
      if (progress) progress(double(total) / double(size));
    }
    if (!live) throw NetworkFailure("download cancelled", NetworkFailure::Cancelled);
    // Reached only once the buffer is drained, so data that arrived together with the end of the
    // reply is not lost.
    if (reply->isFinished()) break;
    // The limit is on silence between pieces of news, not on the whole download; a slow transfer
    // that keeps moving goes on.
    const bool news = co_await settle(reply, timeouts.chunk);
    if (!news && live && !reply->isFinished() && reply->bytesAvailable() == 0)
      throw TimeoutError("download chunk timeout");
  }
  // Looked at before the total, so a broken connection is reported as a network error and not as a
  // wrong size.
  if (reply->error() != QNetworkReply::NoError) throw NetworkError(reply->errorString().toUtf8());
  if (!part.flush()) throw std::runtime_error("cannot write the download");
  // Closed before the check below, which takes the length from the file on disk and the digest
  // from the bytes received.
  part.close();
  if (total != size) throw ApiFailure(400, sizeMismatch);
  requireContent(QFileInfo(partPath).size(), hash.result().toHex(), release);
  // QFile::rename does not overwrite, so a file left under this name would make the move fail.
  QFile::remove(target);
  if (!QFile::rename(partPath, target)) throw std::runtime_error("cannot move the download into place");
  co_return target;
}

namespace {
QStringList& quitDirectories() {
  static QStringList directories;
  return directories;
}
}  // namespace

void removeAtQuit(const QString& directory) {
  // The static's initialiser runs once, so however many directories are added there is one quit
  // connection. The application object has to exist by the first call.
  static const bool hooked = [] {
    if (auto* app = QCoreApplication::instance())
      QObject::connect(app, &QCoreApplication::aboutToQuit, app, &removeHandedOffPackages);
    return true;
  }();
  Q_UNUSED(hooked);
  quitDirectories().append(directory);
}

void removeHandedOffPackages() {
  // The list is emptied as it is taken, so a second call finds nothing to remove.
  for (const QString& directory : std::exchange(quitDirectories(), {})) QDir(directory).removeRecursively();
}

// Gives a reference to one shared function, so assigning to it changes the installer for later
// calls. The result is the program's exit code, or -1 when it did not start, crashed or ran past
// ten minutes.
Installer& installer() {
  static Installer open = [](QString package) -> QCoro::Task<int> {
    QProcess process;
    process.setProgram(QString::fromLatin1(installerProgram));
    process.setArguments({package});
    process.start();
    const bool started = co_await qCoro(process).waitForStarted();
    if (!started) co_return -1;
    const bool ended = co_await qCoro(process).waitForFinished(std::chrono::minutes(10));
    if (!ended) {
      process.kill();
      co_return -1;
    }
    co_return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  };
  return open;
}

// Stays silent when there is nothing to offer, where checkClientUpdate would show a message.
QCoro::Task<> offerStartupUpdate(QPointer<UpdateView> view, AppState* application) {
  QPointer<AppState> state(application);
  if (!state) co_return;
  const Json manifest = co_await readManifest(state);
  if (!view || !state || !offered(manifest)) co_return;
  validateClientRelease(manifest, QString::fromLatin1(updatePlatform));
  if (numberField(manifest, "versionCode") <= clientVersionCode) co_return;
  // The offer counts as made before it is shown.
  SettingsSection offers(state->preferences(), offersKey);
  // A version already in the list ends here, so declining an offer keeps it from coming back at
  // the next start.
  if (!rememberOffer(offers, offerKey(manifest))) co_return;
  co_await state->persist();
  if (!view) co_return;
  const QString title = QStringLiteral("发现新版本 ") + field(manifest, "versionName");
  const bool yes = co_await view->offerRelease(title, field(manifest, "notes"));
  if (!yes || !view || !state) co_return;
  // Passing the manifest avoids a second fetch, and confirmed skips the second question.
  co_await checkClientUpdate(view, state.data(), true, manifest);
}

QCoro::Task<> checkClientUpdate(QPointer<UpdateView> view, AppState* application, bool confirmed,
                                std::optional<Json> release) {
  if (!view) co_return;
  QPointer<AppState> state(application ? application : view->appState());
  Json manifest;
  if (release) {
    manifest = *release;
  } else {
    if (!state) co_return;
    manifest = co_await readManifest(state);
  }
  if (!view) co_return;
  if (!offered(manifest)) {
    view->showMessage(QStringLiteral("当前没有可用的新版本"));
    co_return;
  }
  validateClientRelease(manifest, QString::fromLatin1(updatePlatform));
  if (numberField(manifest, "versionCode") <= clientVersionCode) {
    view->showMessage(QStringLiteral("已经是最新版本 ") + QString::fromLatin1(platform::clientVersion));
    co_return;
  }
  if (!confirmed) {
    const QString title = QStringLiteral("发现新版本 ") + field(manifest, "versionName");
    const QString message = field(manifest, "notes") + QStringLiteral("\n\n") +
                            QStringLiteral("下载并校验后自动打开系统安装程序，请按系统提示确认安装。");
    const bool yes = co_await view->confirm(title, message, QStringLiteral("下载并更新"));
    if (!yes || !view) co_return;
  }

  // The nonce gives each attempt its own directory, so removing one does not touch another
  // attempt's package.
  const QString directory = QDir::tempPath() + QStringLiteral("/lyrano-update-") + api::nonce();
  // The package is not kept once the installer is done with it or the download failed.
  auto removeDirectory = qScopeGuard([directory] { QDir(directory).removeRecursively(); });
  const std::optional<QString> package = co_await view->downloadRelease(manifest, directory);
  // No package means no install; the guard removes the directory on this return and on the throw
  // below.
  if (!package || !view) co_return;
  const int exit = co_await installer()(*package);
  if (exit != 0) throw ApiFailure(500, QStringLiteral("无法打开系统安装程序，请稍后重试"));
  // The opener returns as soon as it has started the installer, which reads the package later:
  // it stays until the client quits.
  removeDirectory.dismiss();
  removeAtQuit(directory);
  if (view) view->showMessage(QStringLiteral("更新安装器已打开，安装完成后重新打开岚帆。"));
}

}  // namespace updates
