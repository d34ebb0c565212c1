#pragma once
// Release updates: the service's release manifest, the once-per-release offer at start, the manual
// check, and the streamed, verified download of the installer package, which is then handed to the
// system's opener.
#include <qcoro/qcorotask.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtGlobal>
#include <chrono>
#include <functional>
#include <optional>

#include "base/json.h"
#include "core/state/preferences.h"

class AppState;

namespace updates {

#ifdef Q_OS_MACOS
inline constexpr const char* updatePlatform = "macos-arm64";
inline constexpr const char* updateManifestPath = "/updates/macos.json";
inline constexpr const char* packageSuffix = ".pkg";
inline constexpr const char* installerProgram = "/usr/bin/open";
#else
inline constexpr const char* updatePlatform = "linux-x86_64";
inline constexpr const char* updateManifestPath = "/updates/linux.json";
inline constexpr const char* packageSuffix = ".deb";
// The desktop's opener picks the package installer; found on PATH, as desktops install it in
// different places. Run with a fixed argument list, never through a shell.
inline constexpr const char* installerProgram = "xdg-open";
#endif
inline constexpr int clientVersionCode = 10;
inline constexpr qint64 maxPackageBytes = 167772160;  // 160 MiB
inline constexpr int offerCap = 20;
inline constexpr const char* offersKey = "updateOffers";

// What the update flow needs of the screen it runs on. The flow stops when the view is gone.
class UpdateView : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  // The state of the context, used when the caller passes none.
  virtual AppState* appState() const = 0;
  // A floating message.
  virtual void showMessage(const QString& text) = 0;
  // The start-up offer: true for "立即更新"; "暂时不更新" and dismissing give false.
  virtual QCoro::Task<bool> offerRelease(QString title, QString notes) = 0;
  // A confirmation with the confirming button `confirmLabel`.
  virtual QCoro::Task<bool> confirm(QString title, QString message, QString confirmLabel) = 0;
  // The progress dialog: the verified package, or none when the user closed it after a failure.
  virtual QCoro::Task<std::optional<QString>> downloadRelease(Json release, QString directory) = 0;
};

// Throws ApiFailure 400 "更新文件信息不完整或来源无效" unless every rule of the manifest holds.
// `serviceOrigin` empty: the deployment's.
void validateClientRelease(const Json& manifest, const QString& platform, const QString& serviceOrigin = {});

// The key of "updateOffers" for a release.
QString offerKey(const Json& manifest);
// Adds the key to the list held in `offers` (the "updateOffers" section), keeping the last
// offerCap texts in order. False when it was already there (the list is left as it was).
bool rememberOffer(SettingsSection& offers, const QString& key);

struct DownloadTimeouts {
  std::chrono::milliseconds connect{std::chrono::seconds(20)};
  std::chrono::milliseconds head{std::chrono::seconds(35)};
  std::chrono::milliseconds chunk{std::chrono::seconds(35)};
};

// Downloads the package into `directory` (made with its parents), hashing it as it is written,
// reports received ÷ size, and returns the verified file's path. Network errors and time-outs
// reach the caller unchanged; a status other than 200, a length other than "size" and a wrong
// digest fail with their ApiFailure. No ".part" file is left behind.
QCoro::Task<QString> downloadVerifiedRelease(Json release, QString directory,
                                             std::function<void(double)> progress,
                                             DownloadTimeouts timeouts = {});

// Throws ApiFailure 400 "更新包校验失败，未安装更新，请重新下载" unless the file has the
// manifest's size and SHA-256.
void verifyReleaseFile(const QString& file, const Json& manifest);

// Opens the package with the system installer and gives the exit status once it ends (-1 when it
// could not be started). Replaceable for tests.
using Installer = std::function<QCoro::Task<int>(QString package)>;
Installer& installer();

// Download directories of packages handed to the installer, removed when the client quits (the
// application's aboutToQuit runs removeHandedOffPackages). Failed downloads and failed hand-offs
// are removed at once.
void removeAtQuit(const QString& directory);
void removeHandedOffPackages();

// The shell runs it after its first frame and ignores its failures.
QCoro::Task<> offerStartupUpdate(QPointer<UpdateView> view, AppState* application);
// The settings page's check; failures reach the caller. `application` null: the view's state.
QCoro::Task<> checkClientUpdate(QPointer<UpdateView> view, AppState* application = nullptr,
                                bool confirmed = false, std::optional<Json> release = std::nullopt);

}  // namespace updates
