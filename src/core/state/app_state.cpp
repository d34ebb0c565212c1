#include "core/state/app_state.h"

#include "core/config/client_config_store.h"

#include <QDir>
#include <QJSEngine>
#include <QPointer>
#include <QStandardPaths>
#include <algorithm>
#include <cmath>
#include <set>

#include "core/checkin/checkin_controller.h"
#include "core/checkin/checkin_receipts.h"
#include "core/diagnostics/zone.h"
#include "core/feeds/following_feed_store.h"
#include "core/feeds/quick_feed_store.h"
#include "core/net/api.h"
#include "core/net/platform.h"
#include "core/net/service_api.h"
#include "core/net/site_api.h"
#include "core/notices/in_app_notices.h"
#include "core/notices/notice_read_sync.h"
#include "core/state/app_state_values.h"
#include "core/state/browse_cache.h"
#include "core/state/preferences.h"
#include "core/state/settings_file.h"
#include "core/updates/patch_updates.h"

namespace {

const QDateTime& epoch2000() {
  static const QDateTime at(QDate(2000, 1, 1), QTime(0, 0));
  return at;
}

// Start-up texts.
const QString localStartup = QStringLiteral("本机资料暂时无法读取：");

// The reading font size of the settings: absent or null is the default; a number, or a text that
// holds one, is clamped to 13..26; anything else is refused.
double fontSizeOf(const Json& value) {
  if (value.is_null()) return AppState::defaultFontSize;
  double size = 0;
  if (value.is_number()) {
    size = value.get<double>();
  } else if (value.is_string()) {
    bool ok = false;
    size = QString::fromStdString(value.get<std::string>()).trimmed().toDouble(&ok);
    if (!ok) throw FormatError(QStringLiteral("设置中的字号无效"));
  } else {
    throw FormatError(QStringLiteral("设置中的字号无效"));
  }
  if (!std::isfinite(size)) throw FormatError(QStringLiteral("设置中的字号无效"));
  return std::clamp(size, 13.0, 26.0);
}

}  // namespace

namespace {
QPointer<AppState> processState;
}

void AppState::setInstance(AppState* state) { processState = state; }

AppState* AppState::instance() { return processState.data(); }

AppState* AppState::create(QQmlEngine*, QJSEngine*) {
  if (AppState* state = processState.data()) {
    QJSEngine::setObjectOwnership(state, QJSEngine::CppOwnership);
    return state;
  }
  return new AppState(nullptr);
}

AppState::AppState(QObject* parent) : AppState(Options{}, parent) {}

AppState::AppState(Options given, QObject* parent)
    : QObject(parent),
      options(std::move(given)),
      clock(options.clock ? options.clock : [] { return QDateTime::currentDateTime(); }),
      lastProfileSync(epoch2000()),
      revalidateUntil(epoch2000()) {
  browseCache = options.cache ? options.cache : &BrowseCache::shared();
  prefs = std::make_unique<Preferences>();
  connect(prefs.get(), &Preferences::changed, this, &AppState::changed);
  siteApi = std::make_unique<SiteApi>();
  serviceApi = std::make_unique<ServiceApi>();
  CheckinController::Peers checkinPeers;
  checkinPeers.receipts = [this]() -> CheckinReceipts& { return checkinReceipts(); };
  checkinPeers.allowed = [this] { return clientConfig().enabled(QStringLiteral("checkin")); };
  checkinController = std::make_unique<CheckinController>(*this, *prefs, std::move(checkinPeers));
  connect(checkinController.get(), &CheckinController::changed, this, &AppState::changed);
  patchUpdates = std::make_unique<PatchUpdates>(options.patchEngine ? options.patchEngine() : nullptr);
  connect(patchUpdates.get(), &PatchUpdates::changed, this, &AppState::changed);
  clientConfigStore = std::make_unique<ClientConfigStore>(*prefs, *serviceApi);
  connect(clientConfigStore.get(), &ClientConfigStore::changed, this, &AppState::changed);
}

AppState::~AppState() {
  // Reads and posts still in flight end here, while every member their coroutines touch is whole.
  siteApi->client().close();
  serviceApi->close();
  prefs->flush();
}

InAppNotices& AppState::notices() {
  if (!noticeEngine) {
    noticeEngine = std::make_unique<InAppNotices>(*this, *this, *prefs,
                                                  [this]() -> CheckinReceipts& { return checkinReceipts(); });
  }
  return *noticeEngine;
}

CheckinReceipts& AppState::checkinReceipts() {
  if (!receipts) {
    CheckinReceipts::Peers peers;
    peers.announce = [this](const Json& receipt) { notices().acceptCheckin(receipt); };
    peers.readSync = [this]() -> NoticeReadSync& { return notices().readSync(); };
    peers.cloudToken = [this] { return checkin().cloudToken(false); };
    receipts = std::make_unique<CheckinReceipts>(*this, *prefs, std::move(peers));
  }
  return *receipts;
}

void AppState::startClientConfig() { zone::detach(clientConfig().initialize()); }

void AppState::startPatchCheck() { zone::detach(patches().check()); }

QCoro::Task<> AppState::applyProxySettings() {
  try {
    platform::configureNetworkProxy(SettingsSection(*prefs, "networkProxy").read());
  } catch (const FormatError&) {
    platform::configureNetworkProxy(Json());
  }
  co_await platform::syncNativeNetworkProxy();
}

QString AppState::settingsNotice() const { return prefs->notice(); }

void AppState::dismissSettingsNotice() { prefs->dismissNotice(); }

// ---- getters ----

qint64 AppState::uid() const { return signedInUser ? api::number(api::member(*signedInUser, "id")) : 0; }

QVariantMap AppState::userMap() const {
  return signedInUser ? state_values::toVariant(*signedInUser).toMap() : QVariantMap();
}

QVariantList AppState::categoryList() const { return state_values::toVariant(categoryTree).toList(); }

bool AppState::cacheEnabled() const { return browseCache->cacheEnabled(); }

Json AppState::accountSection(const char* name) const { return AccountSection(*prefs, name).value(uid()); }

void AppState::setAccountSection(const char* name, qint64 owner, Json value) {
  AccountSection(*prefs, name).write(owner, std::move(value));
}

bool AppState::categoryTopNavigation() const {
  const Json layout = accountSection("categoryLayout");
  return layout.is_string() && layout.get<std::string>() == "tabs";
}

std::optional<QList<qint64>> AppState::homeCategories() const {
  const Json choice = accountSection("homeCategories");
  const Json enabled = api::member(choice, "enabled");
  if (!enabled.is_boolean() || !enabled.get<bool>()) return std::nullopt;
  QList<qint64> ids;
  const Json list = api::member(choice, "ids");
  if (list.is_array()) {
    for (const Json& item : list) {
      const qint64 id = api::number(item);
      if (id > 0 && !ids.contains(id)) ids.append(id);
    }
  }
  return ids;
}

QString AppState::homeFilterKey() const {
  const auto ids = homeCategories();
  if (!ids) return QStringLiteral("all");
  QList<qint64> sorted = *ids;
  std::sort(sorted.begin(), sorted.end());
  QStringList parts;
  for (qint64 id : sorted) parts.append(QString::number(id));
  return parts.join(QLatin1Char(','));
}

Json AppState::submissionHabits() const { return api::object(accountSection("submissionHabits")); }

Json AppState::drafts() const { return api::object(accountSection("drafts")); }

// ---- settings ----

QCoro::Task<> AppState::persist() {
  if (supportDir.isEmpty()) co_return;
  co_await prefs->persist();
}

void AppState::flush() { prefs->flush(); }

QCoro::Task<> AppState::setNetworkProxy(Json proxy) {
  SettingsSection(*prefs, "networkProxy").write(std::move(proxy));
  co_await persist();
}

QCoro::Task<> AppState::setDark(bool on) {
  darkMode = on;
  SettingsSection(*prefs, "dark").write(on);
  notify();
  co_await persist();
}

QCoro::Task<> AppState::setFont(double size) {
  readingFontSize = size;
  SettingsSection(*prefs, "fontSize").write(size);
  notify();
  co_await persist();
}

QCoro::Task<> AppState::setCacheEnabled(bool on) {
  browseCache->setCacheEnabled(on);
  SettingsSection(*prefs, "cacheEnabled").write(on);
  QPointer<AppState> self(this);
  co_await persist();
  if (self) self->notify();
}

QCoro::Task<> AppState::setCategoryLayout(bool tabs) {
  setAccountSection("categoryLayout", uid(), tabs ? "tabs" : "cards");
  notify();
  co_await persist();
}

QCoro::Task<> AppState::setHomeCategories(std::optional<QList<qint64>> ids) {
  Json choice = Json::object();
  choice["enabled"] = ids.has_value();
  Json list = Json::array();
  if (ids) {
    for (qint64 id : *ids) list.push_back(id);
  }
  choice["ids"] = std::move(list);
  setAccountSection("homeCategories", uid(), std::move(choice));
  notify();
  co_await persist();
}

QCoro::Task<> AppState::setSubmissionHabits(Json habits) {
  setAccountSection("submissionHabits", uid(), std::move(habits));
  QPointer<AppState> self(this);
  co_await persist();
  if (self) self->notify();
}

QCoro::Task<> AppState::saveDraft(QString key, std::optional<Json> draft, std::optional<qint64> owner) {
  const qint64 who = owner.value_or(uid());
  AccountSection drafts(*prefs, "drafts");
  Json mine = drafts.record(who);
  const std::string name = key.toStdString();
  const std::optional<Json> previous = mine.contains(name) ? std::optional<Json>(mine[name]) : std::nullopt;
  if (draft) {
    // The cap refuses a new draft instead of dropping an old one: no draft is ever lost.
    if (!mine.contains(name) && mine.size() >= size_t(draftCapPerAccount)) {
      throw ApiFailure(413, QStringLiteral("本机草稿已达上限，请先删除不再需要的草稿"));
    }
    // No cap of its own: the settings file's guard keeps the whole file under what the next
    // start reads.
    mine[name] = std::move(*draft);
  } else {
    mine.erase(name);
  }
  // The room measured for this draft excludes the draft itself: it still holds.
  const bool roomHolds = measuredRoom && measuredRoom->revision == prefs->revision() &&
                         measuredRoom->key == key && measuredRoom->owner == who;
  drafts.write(who, std::move(mine));
  if (roomHolds) measuredRoom->revision = prefs->revision();
  QPointer<AppState> self(this);
  try {
    co_await persist();
  } catch (const ApiFailure& failure) {
    // Settings the next start could not read were not written. Memory goes back to the draft
    // the file holds, so that the other settings can still be saved; the editor keeps the text.
    if (self && failure.code() == 413) {
      AccountSection kept(*self->prefs, "drafts");
      Json record = kept.record(who);
      if (previous)
        record[name] = *previous;
      else
        record.erase(name);
      kept.write(who, std::move(record));
    }
    throw;
  }
}

const DraftRoom& AppState::draftRoom(const QString& key, qint64 owner) {
  if (!measuredRoom || measuredRoom->revision != prefs->revision() || measuredRoom->key != key ||
      measuredRoom->owner != owner) {
    const Json all = SettingsSection(*prefs, "drafts").read();
    measuredRoom =
        MeasuredRoom{prefs->revision(), key, owner,
                     draft_room::measure(all, owner, key, prefs->encodedSize(), SettingsFile::maxBytes)};
  }
  return measuredRoom->room;
}

// ---- start-up ----

QCoro::Task<> AppState::initialize() {
  QPointer<AppState> self(this);
  // Whatever fails, start-up ends with the loading state left and the failure shown.
  auto guard = [self](std::exception_ptr failure) {
    zone::record(failure, QStringLiteral("startup"));
    if (!self) return;
    self->startupFailure = state_values::ioFailure(failure) ? state_values::offlineText
                                                            : localStartup + api::failureText(failure);
  };
  std::exception_ptr failure;
  try {
    co_await startupSteps();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) guard(failure);
  if (!self) co_return;
  failure = nullptr;
  if (!self->signedInUser) {
    // The host shows no system notifications of an earlier account.
    try {
      co_await self->notices().stopSystem();
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) guard(failure);
    if (!self) co_return;
  }
  self->isLoading = false;
  self->notify();
  self->startClientConfig();
  self->startPatchCheck();
  zone::detach(self->checkin().automatic(false, self->signedInUser));
}

QCoro::Task<> AppState::startupSteps() {
  QPointer<AppState> self(this);
  // 1-2. Support directory and the cache directory in it.
  QString directory = options.supportDirectory;
  if (directory.isEmpty()) directory = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  if (directory.isEmpty() || !QDir().mkpath(directory)) {
    // Not a network failure: say which directory, so the user can fix its permissions or space.
    zone::record(std::make_exception_ptr(state_values::FileFailure("support directory")),
                 QStringLiteral("startup"));
    startupFailure =
        directory.isEmpty()
            ? QStringLiteral("找不到本机数据目录，设置与草稿无法保存")
            : QStringLiteral("无法创建本机数据目录 %1，设置与草稿无法保存：请检查该目录的权限与磁盘空间")
                  .arg(QDir::toNativeSeparators(directory));
    co_return;
  }
  supportDir = QDir(directory).absolutePath();
  browseCache->setDirectory(supportDir + QStringLiteral("/browse-cache"));

  // 3. Settings, read once before anything can write them.
  prefs->load(supportDir + QStringLiteral("/library.json"));

  // 4-5. Proxy settings.
  co_await applyProxySettings();
  if (!self) co_return;
  // The site's first request (the session's confirmation, or a sign-in) finds its connection open:
  // the handshake runs while the settings and the keychain are read.
  zone::detach(siteApi->client().warm(QUrl(siteApi->origin()), 1));

  // 6-8. Preferences.
  // The file keeps the values as read back here: a boolean and a clamped size.
  browseCache->setCacheEnabled(!(SettingsSection(*prefs, "cacheEnabled").read() == Json(false)));
  SettingsSection dark(*prefs, "dark");
  SettingsSection font(*prefs, "fontSize");
  darkMode = dark.read() == Json(true);
  dark.write(darkMode);
  const Json storedFont = font.read();
  font.write(readingFontSize);
  readingFontSize = fontSizeOf(storedFont);
  font.write(readingFontSize);

  // Vault entries a failed logout left behind go before any session is restored.
  co_await retryVaultRemovals();
  if (!self) co_return;

  // 9-11. The remembered site session, confirmed by the site.
  const bool restored = co_await siteApi->restore();
  if (!self || !restored) co_return;
  // The home list's covers and avatars, on the site's own host, are asked for in a burst as its
  // answer is shown, right after the shell is built. Qt hands each new TLS connection to this
  // thread once before using it, so their connections open now, while it mostly waits for the
  // session's confirmation, rather than one at a time between the shell's and the page's builds.
  zone::detach(browseCache->warmImageHost(siteApi->origin()));
  std::optional<ApiFailure> refused;
  try {
    Json params = Json::object();
    params["include"] = "roles,permissions,meta";
    const Json me =
        co_await siteApi->request(QStringLiteral("auth/me"), true, std::nullopt, std::move(params));
    if (!self) co_return;
    signedInUser = api::object(api::member(me, "data"));
    // The category tree goes out now, beside the identity's read: the home list's reload key
    // counts its root categories, and a tree that is in before the list's first read (or while
    // it is on its way) spares the list a second, identical read.
    zone::detach(loadCategories());
    co_await loadIdentity();
  } catch (const ApiFailure& failure) {
    refused = failure;
  }
  if (!self || !refused) co_return;
  if (failure_kind::sessionExpired(refused->code())) {
    co_await siteApi->clear();
    if (self) self->signedInUser.reset();
  } else {
    startupFailure = refused->message();
  }
}
