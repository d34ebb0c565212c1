/*
 * Combines an updater's state with two values pushed in from outside into the texts and the button
 * state of a card. Setters ignore an unchanged value and otherwise emit the single changed signal,
 * which the updater's own signal also feeds. A forced check starts the updater and the
 * configuration refresh together.
 */
#include "pages/settings/patch_card_state.h"

#include "core/diagnostics/zone.h"
#include "core/updates/patch_updates.h"

PatchCardState::PatchCardState(QObject* parent) : QObject(parent) {}
PatchCardState::~PatchCardState() = default;

void PatchCardState::setPatches(PatchUpdates* patches) {
  if (patchUpdates == patches) return;
  // The old updater can live on, and without this its signal would still refresh the card.
  if (patchUpdates) disconnect(patchUpdates, nullptr, this, nullptr);
  patchUpdates = patches;
  if (patchUpdates) connect(patchUpdates, &PatchUpdates::changed, this, &PatchCardState::changed);
  Q_EMIT changed();
}

PatchUpdates* PatchCardState::patches() const { return patchUpdates.data(); }

void PatchCardState::setConfigRevision(int value) {
  if (revision == value) return;
  revision = value;
  Q_EMIT changed();
}

void PatchCardState::setConfigRefreshing(bool value) {
  if (refreshing == value) return;
  refreshing = value;
  Q_EMIT changed();
}

QString PatchCardState::status() const {
  return patchUpdates ? patchUpdates->status() : QStringLiteral("等待检查");
}

QString PatchCardState::detail() const {
  const int current = patchUpdates ? patchUpdates->currentPatch() : 0;
  // Revision 0 selects the default text; 7 gives 第 7 版.
  const QString config =
      revision != 0 ? QStringLiteral("第 %1 版").arg(revision) : QStringLiteral("内置默认");
  return QStringLiteral("当前补丁 %1 · 更新通道 %2\n在线配置 %3").arg(current).arg(track, config);
}

bool PatchCardState::checkEnabled() const { return !(patchUpdates && patchUpdates->busy()) && !refreshing; }

QCoro::Task<> PatchCardState::check() {
  QPointer<PatchUpdates> updates = patchUpdates;
  // Both start before either is awaited.
  QCoro::Task<> patchCheck = updates ? updates->check(true) : QCoro::Task<>();
  const bool refreshes = bool(refreshConfig);
  QCoro::Task<> configRefresh = refreshes ? refreshConfig(true) : QCoro::Task<>();
  // Awaited under the same condition that made the task, so an empty one is not awaited.
  if (updates) co_await std::move(patchCheck);
  if (refreshes) co_await std::move(configRefresh);
}

void PatchCardState::checkNow() {
  if (!checkEnabled()) return;
  zone::detach(check());
}
