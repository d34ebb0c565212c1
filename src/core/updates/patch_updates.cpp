/*
 * Runs patch checks in the background and turns their course into a status text, patch numbers and
 * a busy flag that listeners read again after each changed signal. The engine is built from the
 * deployment's settings on first use unless one was passed in. A check refreshes the system proxy,
 * asks for the track's state, updates when the answer calls for it, then compares the next patch
 * with the current one. setLoaded has to run before makeEngine, which copies the loaded number
 * into the updater.
 */
#include "core/updates/patch_updates.h"

#include <QDir>
#include <QPointer>
#include <QStandardPaths>

#include "core/config/deployment.h"
#include "core/diagnostics/zone.h"
#include "core/net/platform.h"
#include "engine/patch_updater.h"

namespace engine_patches {
namespace {
int loadedPatch = 0;
QString note;

class EngineUpdater : public PatchEngine {
 public:
  EngineUpdater(engine::PatchConfig config, int loaded) : updater(std::move(config), loaded) {}
  bool available() const override { return updater.available(); }
  std::optional<int> currentPatch() const override { return updater.currentPatch(); }
  QCoro::Task<Check> check(QString track) override {
    // The answer is taken into a local first: GCC 12 mishandles co_await in a switch condition.
    const engine::PatchUpdater::Check answer = co_await updater.check(track);
    // An answer that none of the three lines below matches stays Unavailable, and check() then
    // skips the update step.
    Check mapped = Check::Unavailable;
    if (answer == engine::PatchUpdater::Check::Outdated) mapped = Check::Outdated;
    if (answer == engine::PatchUpdater::Check::UpToDate) mapped = Check::UpToDate;
    if (answer == engine::PatchUpdater::Check::RestartRequired) mapped = Check::RestartRequired;
    co_return mapped;
  }
  QCoro::Task<> update(QString track) override { co_await updater.update(track); }
  std::optional<int> nextPatch() const override { return updater.nextPatch(); }

 private:
  engine::PatchUpdater updater;
};
}  // namespace

void setLoaded(int patch, const QString& why) {
  loadedPatch = patch;
  note = why;
}
int loaded() { return loadedPatch; }
QString loadNote() { return note; }

std::unique_ptr<PatchEngine> makeEngine() {
  const Deployment& d = deployment::current();
  engine::PatchConfig config;
  config.apiHost = d.patch.apiHost;
  for (const QString& host : {d.patch.cdnHost, d.patch.downloadHost, d.patch.storageHost})
    if (!host.isEmpty()) config.fileHosts << host;
  config.publicKey = d.patch.publicKey;
  config.trustedCaFile = d.trustedCaFile;
  config.directory = QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
                         .filePath(QStringLiteral("patches"));
  return std::make_unique<EngineUpdater>(std::move(config), loadedPatch);
}
}  // namespace engine_patches

PatchUpdates::PatchUpdates(std::unique_ptr<PatchEngine> e, QObject* parent)
    : QObject(parent), engine(std::move(e)), trackName(deployment::current().patch.track) {}

PatchUpdates::~PatchUpdates() = default;

PatchEngine& PatchUpdates::updater() {
  if (!engine) engine = engine_patches::makeEngine();
  return *engine;
}

bool PatchUpdates::available() { return updater().available(); }

void PatchUpdates::notify() {
  // After dispose() a check already under way still runs to its end and sets the fields, but
  // silently.
  if (!disposed) Q_EMIT changed();
}

void PatchUpdates::dispose() { disposed = true; }

void PatchUpdates::checkNow() { zone::detach(check(true)); }

QCoro::Task<> PatchUpdates::check(bool force) {
  if (disposed || running) co_return;
  // With a last check at 12:00, an unforced call at 12:29 returns here and one at 12:30 goes on.
  // The year 2000 start value lets the first call through.
  if (!force && last.secsTo(now()) < 1800) co_return;
  if (!updater().available()) {
    text = QStringLiteral("当前构建未启用补丁引擎");
    notify();
    co_return;
  }
  // This object may be destroyed during any co_await below, so self is tested after each one
  // before a member is touched.
  QPointer<PatchUpdates> self(this);
  running = true;
  // Set at the start, so a check that fails also uses up its half hour.
  last = now();
  text = QStringLiteral("后台检查中");
  notify();

  try {
    co_await platform::refreshSystemProxy();
  } catch (...) {
    // The previous system proxy stays; the check goes on with it.
  }
  if (!self) co_return;

  QString outcome;
  try {
    // The updater reads its proxy from our environment: keep it still until the updater is done.
    NativeProxyEnvironment::Lease lease;
    PatchEngine& patches = updater();
    current = patches.currentPatch().value_or(0);
    const PatchEngine::Check answer = co_await patches.check(trackName);
    if (!self) co_return;
    if (answer == PatchEngine::Check::Outdated || answer == PatchEngine::Check::UpToDate) {
      text = answer == PatchEngine::Check::Outdated ? QStringLiteral("正在后台下载补丁")
                                                    : QStringLiteral("正在确认补丁状态");
      notify();
      co_await patches.update(trackName);
      if (!self) co_return;
    }
    // No next patch counts as the current one: current 3 and next 4 reads as ready, current 3 and
    // none as up to date, unless the engine asked for a restart.
    next = patches.nextPatch().value_or(current);
    outcome = next != current || answer == PatchEngine::Check::RestartRequired
                  ? QStringLiteral("补丁已就绪，下次完全退出后打开生效")
                  : QStringLiteral("已是最新补丁");
  } catch (...) {
    if (!self) co_return;
    outcome = QStringLiteral("暂时无法检查补丁，将在下次联网时重试");
  }
  text = outcome;
  // Success and failure both come through here; the flag drops before the signal so that listeners
  // read busy as false.
  running = false;
  notify();
}
