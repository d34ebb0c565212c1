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
#include "core/state/app_state_values.h"
#include "core/state/browse_cache.h"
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
  siteApi = std::make_unique<SiteApi>();
  serviceApi = std::make_unique<ServiceApi>();
  checkinController = std::make_unique<CheckinController>(*this);
  connect(checkinController.get(), &CheckinController::changed, this, &AppState::changed);
  patchUpdates = std::make_unique<PatchUpdates>(options.patchEngine ? options.patchEngine() : nullptr);
  connect(patchUpdates.get(), &PatchUpdates::changed, this, &AppState::changed);
  clientConfigStore = std::make_unique<ClientConfigStore>(this);
  connect(clientConfigStore.get(), &ClientConfigStore::changed, this, &AppState::changed);
}

AppState::~AppState() {
  // Reads and posts still in flight end here, while every member their coroutines touch is whole.
  siteApi->client().close();
  serviceApi->close();
  if (settingsFile) settingsFile->flush();
}

InAppNotices& AppState::notices() {
  if (!noticeEngine) noticeEngine = std::make_unique<InAppNotices>(*this);
  return *noticeEngine;
}

CheckinReceipts& AppState::checkinReceipts() {
  if (!receipts) receipts = std::make_unique<CheckinReceipts>(*this, QString());
  return *receipts;
}

void AppState::startClientConfig() { zone::detach(clientConfig().initialize()); }

void AppState::startPatchCheck() { zone::detach(patches().check()); }

QCoro::Task<> AppState::applyProxySettings() {
  try {
    platform::configureNetworkProxy(api::member(settingsMap, "networkProxy"));
  } catch (const FormatError&) {
    platform::configureNetworkProxy(Json());
  }
  co_await platform::syncNativeNetworkProxy();
}

void AppState::dismissSettingsNotice() {
  if (settingsFileNotice.isEmpty()) return;
  settingsFileNotice.clear();
  notify();
}

// ---- getters ----

qint64 AppState::uid() const { return signedInUser ? api::number(api::member(*signedInUser, "id")) : 0; }

QVariantMap AppState::userMap() const {
  return signedInUser ? state_values::toVariant(*signedInUser).toMap() : QVariantMap();
}

QVariantList AppState::categoryList() const { return state_values::toVariant(categoryTree).toList(); }

bool AppState::cacheEnabled() const { return browseCache->cacheEnabled(); }

Json AppState::accountSection(const char* name) const {
  const Json section = api::object(api::member(settingsMap, name));
  return api::member(section, account().toStdString().c_str());
}

void AppState::setAccountSection(const char* name, const QString& owner, Json value) {
  Json section = api::object(api::member(settingsMap, name));
  section[owner.toStdString()] = std::move(value);
  settingsMap[name] = std::move(section);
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
  if (supportDir.isEmpty() || !settingsFile) co_return;
  settingsMap["dark"] = darkMode;
  settingsMap["fontSize"] = readingFontSize;
  // Settings that could not be moved out of the way are never overwritten; changes stay in memory.
  if (!settingsWritable) co_return;
  // The map as it is now; encoding and writing happen off the event loop.
  auto snapshot = std::make_shared<const Json>(settingsMap);
  QPointer<AppState> self(this);
  std::exception_ptr failure;
  try {
    co_await settingsFile->save(std::move(snapshot));
  } catch (...) {
    failure = std::current_exception();
  }
  if (self) self->noteSettingsWrite(failure);
  if (failure) std::rethrow_exception(failure);
}

void AppState::noteSettingsWrite(const std::exception_ptr& failure) {
  if (!failure) {
    settingsWriteFailing = false;
    return;
  }
  // The caller gets the failure too; the user hears of it once until a write works again.
  if (settingsWriteFailing) return;
  settingsWriteFailing = true;
  QString text;
  try {
    std::rethrow_exception(failure);
  } catch (const ApiFailure& refused) {
    text = refused.message();
  } catch (...) {
    text = QStringLiteral("本机设置未能保存到 %1（%2），这次的更改只保留到退出。请检查磁盘空间与文件权限。")
               .arg(QDir::toNativeSeparators(settingsFile->path()), api::failureText(failure));
  }
  settingsFileNotice = text;
  notify();
}

void AppState::flush() {
  if (settingsFile) settingsFile->flush();
}

QCoro::Task<> AppState::setDark(bool on) {
  darkMode = on;
  notify();
  co_await persist();
}

QCoro::Task<> AppState::setFont(double size) {
  readingFontSize = size;
  notify();
  co_await persist();
}

QCoro::Task<> AppState::setCacheEnabled(bool on) {
  browseCache->setCacheEnabled(on);
  settingsMap["cacheEnabled"] = on;
  QPointer<AppState> self(this);
  co_await persist();
  if (self) self->notify();
}

QCoro::Task<> AppState::setCategoryLayout(bool tabs) {
  setAccountSection("categoryLayout", account(), tabs ? "tabs" : "cards");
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
  setAccountSection("homeCategories", account(), std::move(choice));
  notify();
  co_await persist();
}

QCoro::Task<> AppState::setSubmissionHabits(Json habits) {
  setAccountSection("submissionHabits", account(), std::move(habits));
  QPointer<AppState> self(this);
  co_await persist();
  if (self) self->notify();
}

QCoro::Task<> AppState::saveDraft(QString key, std::optional<Json> draft, std::optional<qint64> owner) {
  const QString who = QString::number(owner.value_or(uid()));
  Json all = api::object(api::member(settingsMap, "drafts"));
  Json mine = api::object(api::member(all, who.toStdString().c_str()));
  const std::string name = key.toStdString();
  const std::optional<Json> previous = mine.contains(name) ? std::optional<Json>(mine[name]) : std::nullopt;
  if (draft) {
    // The cap refuses a new draft instead of dropping an old one: no draft is ever lost.
    if (!mine.contains(name) && mine.size() >= size_t(draftCapPerAccount)) {
      throw ApiFailure(413, QStringLiteral("本机草稿已达上限，请先删除不再需要的草稿"));
    }
    // Checked here, before the draft joins the settings, so that it never pushes the settings
    // file past what the next start reads.
    if (qsizetype(draft->dump(-1, ' ', false, Json::error_handler_t::replace).size()) > draftMaxBytes) {
      throw ApiFailure(413, QStringLiteral("草稿超过 2 MiB，无法保存到本机：请删减内容或分成几篇草稿"));
    }
    mine[name] = std::move(*draft);
  } else {
    mine.erase(name);
  }
  all[who.toStdString()] = std::move(mine);
  settingsMap["drafts"] = std::move(all);
  QPointer<AppState> self(this);
  try {
    co_await persist();
  } catch (const ApiFailure& failure) {
    // Settings the next start could not read were not written. Memory goes back to the draft
    // the file holds, so that the other settings can still be saved; the editor keeps the text.
    Json* kept = self && failure.code() == 413 ? &self->settingsMap["drafts"] : nullptr;
    if (kept && kept->is_object()) kept = &(*kept)[who.toStdString()];
    if (kept && kept->is_object()) {
      if (previous)
        (*kept)[name] = *previous;
      else
        kept->erase(name);
    }
    throw;
  }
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
  if (self->signedInUser) zone::detach(self->loadCategories());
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
    startupFailure = directory.isEmpty()
                         ? QStringLiteral("找不到本机数据目录，设置与草稿无法保存")
                         : QStringLiteral("无法创建本机数据目录 %1，设置与草稿无法保存：请检查该目录的权限与磁盘空间")
                               .arg(QDir::toNativeSeparators(directory));
    co_return;
  }
  supportDir = QDir(directory).absolutePath();
  browseCache->setDirectory(supportDir + QStringLiteral("/browse-cache"));

  // 3. Settings, read once before anything can write them.
  settingsFile = std::make_unique<SettingsFile>(supportDir + QStringLiteral("/library.json"));
  SettingsFile::Loaded loaded = settingsFile->load();
  settingsMap = std::move(loaded.settings);
  settingsWritable = loaded.writable;
  if (!loaded.setAside.isEmpty()) {
    settingsFileNotice = QStringLiteral("本机设置文件无法读取，已另存为 %1，当前使用默认设置。")
                             .arg(QDir::toNativeSeparators(supportDir + QLatin1Char('/') + loaded.setAside));
  } else if (!loaded.writable) {
    settingsFileNotice = QStringLiteral("本机设置文件无法读取，当前使用默认设置，本次的设置更改不会保存。");
  }

  // 4-5. Proxy settings.
  co_await applyProxySettings();
  if (!self) co_return;

  // 6-8. Preferences.
  browseCache->setCacheEnabled(!(api::member(settingsMap, "cacheEnabled") == Json(false)));
  darkMode = api::member(settingsMap, "dark") == Json(true);
  readingFontSize = fontSizeOf(api::member(settingsMap, "fontSize"));

  // Vault entries a failed logout left behind go before any session is restored.
  co_await retryVaultRemovals();
  if (!self) co_return;

  // 9-11. The remembered site session, confirmed by the site.
  const bool restored = co_await siteApi->restore();
  if (!self || !restored) co_return;
  std::optional<ApiFailure> refused;
  try {
    Json params = Json::object();
    params["include"] = "roles,permissions,meta";
    const Json me = co_await siteApi->request(QStringLiteral("auth/me"), true, std::nullopt, std::move(params));
    if (!self) co_return;
    signedInUser = api::object(api::member(me, "data"));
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
