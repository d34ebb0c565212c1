#pragma once
// The engine's code-push updater. A patch is a build of libApp.so that the deployment's patch
// service publishes per track with its SHA-256 and an Ed25519 signature made with the deployment's
// patch key. `update` downloads the newest patch of a track and stages it; the loader uses a staged
// or installed patch at the next full start only when its digest and signature verify, and the
// bundled library otherwise. Nothing downloaded runs unverified.
#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QString>
#include <optional>
#include <stdexcept>

namespace engine {

struct PatchConfig {
  QString apiHost;        // where "GET /patches/<track>/latest" is answered
  QStringList fileHosts;  // hosts a patch file may be downloaded from
  QByteArray publicKey;   // raw 32-byte Ed25519 key
  QString trustedCaFile;  // extra PEM root, or empty
  QString directory;      // where patches are staged and installed
  int timeoutMs = 30000;
  qint64 maxPatchBytes = 256ll << 20;

  // The patch settings of the deployment file (LYRANO_DEPLOYMENT, else deployment.json beside the
  // program), with the built-in key when it has none; `directory` is the application data
  // directory's "patches". Throws PatchError for a file that exists but cannot be used.
  static PatchConfig fromDeployment();
};

// The patch service of production builds, used when the deployment names none. Production
// deployments supply their own key; this one's secret half was never kept.
namespace patch_defaults {
inline constexpr const char* publicKey = "9LHr6tS0lTiT6M2qtRodSdV/6PAJxl/DqW5Jcpbq/D4=";
inline constexpr const char* apiHost = "api.patch.harbek.example";
inline constexpr const char* cdnHost = "cdn.patch.harbek.example";
inline constexpr const char* downloadHost = "download.patch.harbek.example";
inline constexpr const char* storageHost = "storage.patch.harbek.example";
inline constexpr const char* track = "template-20261101";
}  // namespace patch_defaults

class PatchError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A patch as the service and the stage describe it.
struct PatchManifest {
  QString track;
  int number = 0;
  QString sha256;        // 64 lower-case hex digits
  QByteArray signature;  // raw 64 bytes
  qint64 size = 0;
  QString url;

  // The bytes the signature covers: domain, track, number and digest, so a signature for one
  // patch cannot vouch for another number or track.
  QByteArray signedMessage() const;
  bool signatureValid(const QByteArray& publicKey) const;
};

// What the loader chose at this start and why.
struct PatchLoad {
  QString libraryPath;  // the library to open
  int patch = 0;        // 0: the bundled library
  QString note;         // empty, or why a staged or installed patch was not used
};

// Decides which libApp.so to open: promotes a verified staged patch, verifies the installed one,
// and falls back to the bundled library, removing what does not verify.
PatchLoad choosePatch(const PatchConfig& config, const QString& bundledLibrary);

class PatchUpdater {
 public:
  enum class Check { Outdated, UpToDate, RestartRequired, Unavailable };

  PatchUpdater(PatchConfig config, int loadedPatch);
  bool available() const { return !config.apiHost.isEmpty() && config.publicKey.size() == 32; }
  std::optional<int> currentPatch() const;
  QCoro::Task<Check> check(QString track);
  // Downloads, verifies and stages the newest patch of the track when it is newer than what the
  // next start would use. Throws PatchError on any failure; a half-written file never stays.
  QCoro::Task<> update(QString track);
  std::optional<int> nextPatch() const;

 private:
  PatchConfig config;
  int loaded;
};

}  // namespace engine
