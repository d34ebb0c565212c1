/*
 * Measures, switches and clears the browse cache for a settings dialog. The invokable methods
 * launch coroutines that hold a QPointer to this object and test it after their waits, since the
 * dialog can close meanwhile. Results go into `stats` and `lastNotice`, and the single changed()
 * signal makes the bindings read them again. The cache used is the AppState's when one is set,
 * otherwise the shared one.
 */
#include "pages/settings/cache_settings_state.h"

#include <QPixmapCache>

#include "core/diagnostics/zone.h"
#include "core/feeds/following_feed_store.h"
#include "core/state/app_state.h"

namespace cache_settings {
QString megabytes(qint64 bytes) {
  // For example, 1572864 bytes become "1.5 MB".
  return QString::number(double(bytes) / 1024.0 / 1024.0, 'f', 1) + QStringLiteral(" MB");
}
}  // namespace cache_settings

CacheSettingsState::CacheSettingsState(QObject* parent) : QObject(parent) {
  clearDecodedImages = [] { QPixmapCache::clear(); };
}

CacheSettingsState::~CacheSettingsState() = default;

void CacheSettingsState::setAppState(AppState* appState) {
  if (state == appState) return;
  // Without this, changes of the former state would keep redrawing the dialog.
  if (state) disconnect(state, nullptr, this, nullptr);
  state = appState;
  if (state) connect(state, &AppState::changed, this, &CacheSettingsState::changed);
  notify();
}

AppState* CacheSettingsState::appState() const { return state.data(); }

void CacheSettingsState::setContext(QQuickItem* item) {
  if (feedbackTo.context == item) return;
  feedbackTo.context = item;
  notify();
}

BrowseCache& CacheSettingsState::cache() const { return state ? state->cache() : BrowseCache::shared(); }

QString CacheSettingsState::sizeText() const {
  return stats ? cache_settings::megabytes(stats->bytes) : QStringLiteral("正在统计…");
}

QString CacheSettingsState::countText() const {
  return stats ? QString::number(stats->entries) + QStringLiteral(" 个缓存项目")
               : QStringLiteral("本机浏览资料");
}

bool CacheSettingsState::cacheEnabled() const { return cache().cacheEnabled(); }

QCoro::Task<> CacheSettingsState::count() {
  // A call during a running count, or after a successful one, does nothing. A failed count leaves
  // `stats` empty and resets `counting`, so a later call tries again.
  if (stats || counting) co_return;
  QPointer<CacheSettingsState> self(this);
  counting = true;
  std::optional<BrowseCache::Size> answer;
  try {
    answer = co_await cache().size();
  } catch (...) {
    // The box keeps its placeholder texts.
  }
  if (!self) co_return;
  counting = false;
  if (answer) stats = answer;
  notify();
}

QCoro::Task<> CacheSettingsState::setEnabled(bool on) {
  QPointer<CacheSettingsState> self(this);
  QPointer<AppState> app = state;
  if (app)
    co_await app->setCacheEnabled(on);
  else
    cache().setCacheEnabled(on);
  if (self) notify();
}

QCoro::Task<> CacheSettingsState::clear() {
  QPointer<CacheSettingsState> self(this);
  // The copy lives in this frame, so the question does not depend on the dialog's own member while
  // it waits.
  const shared::Feedback feedback = feedbackTo;
  auto asking = feedback.ask(
      QStringLiteral("清理浏览缓存？"),
      QStringLiteral("将删除已缓存的作品页面、列表、公开来源资料与图片。本机草稿、账号和投稿习惯会保留。"),
      QStringLiteral("清理"));
  const bool yes = co_await std::move(asking);
  if (!yes || !self) co_return;
  // Busy starts only after the user agrees; a refused question leaves the state untouched.
  clearing = true;
  notify();

  // Everything the steps need is taken now: the dialog may close while the clear runs.
  QPointer<AppState> app = state;
  BrowseCache* browse = &cache();
  const std::function<void()> dropImages = clearDecodedImages;
  bool ok = true;
  try {
    co_await browse->clear();
    if (dropImages) dropImages();
    // Tested after the waits because the AppState may have been destroyed during them.
    if (app) {
      app->followingFeed().clear();
      app->siteProfiles().clear();
    }
  } catch (...) {
    // Shown as the dialog's notice; the steps after the failing one are skipped.
    ok = false;
  }
  std::optional<BrowseCache::Size> fresh;
  // The new size is counted only after a full clear and while the dialog still exists to show it.
  if (ok && self) {
    try {
      fresh = co_await browse->size();
    } catch (...) {
      // The statistics keep their earlier answer.
    }
  }
  if (!self) co_return;
  // A failed recount does not change the notice: the clear itself succeeded.
  if (ok) {
    if (fresh) stats = fresh;
    lastNotice = QStringLiteral("浏览缓存已清理");
  } else {
    lastNotice = QStringLiteral("部分缓存暂时无法清理，请稍后重试");
  }
  clearing = false;
  notify();
}

void CacheSettingsState::start() { feedbackTo.launch(count()); }
void CacheSettingsState::toggle(bool on) {
  // The switch is ignored while a clear runs, so the cache is not turned on or off between its
  // steps.
  if (clearing) return;
  feedbackTo.launch(setEnabled(on));
}
void CacheSettingsState::clearNow() {
  if (clearing) return;
  feedbackTo.launch(clear());
}
