#pragma once
// The one application state of the client: settings, the site session and the service identity,
// the account generation guards, cached site reads, drafts and the reading history. Observable:
// `changed()` after each change; views bind to its properties and rebuild.
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

#include "base/completion.h"
#include "base/json.h"
#include "core/state/site_profiles.h"

class BrowseCache;
class CheckinController;
class CheckinReceipts;
class FollowingFeedStore;
class InAppNotices;
class PatchEngine;
class PatchUpdates;
class ClientConfigStore;
class QJSEngine;
class QQmlEngine;
class QuickFeedStore;
class ServiceApi;
class SettingsFile;
class SiteApi;

// A site read's answer, and where it came from.
struct SiteRead {
  Json answer;
  bool cached = false;   // the browse cache's copy, not a fresh answer
  bool offline = false;  // that copy stands in for a site that cannot be reached
};

// QML reaches the one state as the singleton "AppState" of Lyrano.App.
class AppState : public QObject {
  Q_OBJECT
  Q_MOC_INCLUDE("core/notices/in_app_notices.h")
  Q_MOC_INCLUDE("core/checkin/checkin_controller.h")
  QML_NAMED_ELEMENT(AppState)
  QML_SINGLETON
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  Q_PROPERTY(bool dark READ dark NOTIFY changed)
  Q_PROPERTY(double fontSize READ fontSize NOTIFY changed)
  Q_PROPERTY(QString startupError READ startupError NOTIFY changed)
  Q_PROPERTY(QString settingsNotice READ settingsNotice NOTIFY changed)
  Q_PROPERTY(QVariantMap user READ userMap NOTIFY changed)
  Q_PROPERTY(qint64 uid READ uid NOTIFY changed)
  Q_PROPERTY(bool verified READ verified NOTIFY changed)
  Q_PROPERTY(int generation READ generation NOTIFY changed)
  Q_PROPERTY(int socialGeneration READ socialGeneration NOTIFY changed)
  Q_PROPERTY(bool cacheEnabled READ cacheEnabled NOTIFY changed)
  Q_PROPERTY(bool categoryTopNavigation READ categoryTopNavigation NOTIFY changed)
  Q_PROPERTY(QString homeFilterKey READ homeFilterKey NOTIFY changed)
  Q_PROPERTY(QVariantList categories READ categoryList NOTIFY changed)
  Q_PROPERTY(InAppNotices* notices READ noticeEngineObject CONSTANT)
  Q_PROPERTY(CheckinController* checkin READ checkinObject CONSTANT)

 public:
  static constexpr double defaultFontSize = 17.0;
  static constexpr int historyCap = 150;
  static constexpr int draftCapPerAccount = 200;
  // One draft's JSON text at most: a few such drafts still fit the settings file's read limit.
  static constexpr qsizetype draftMaxBytes = 2 * 1024 * 1024;

  struct Options {
    // The application support directory; empty: the platform's (AppDataLocation).
    QString supportDirectory;
    // The cache of site reads; null: the shared one.
    BrowseCache* cache = nullptr;
    // Tests move the clock; the default is the wall clock.
    std::function<QDateTime()> clock;
    // The engine's patch updater; null: the engine's own, made on first use.
    std::function<std::unique_ptr<PatchEngine>()> patchEngine;
  };

  // The state the entry made for the process; QML's singleton is this one.
  static void setInstance(AppState* state);
  static AppState* instance();
  // QML's factory: the entry's state, or (QML loaded without the entry, as in view tests) a fresh
  // state that was never started and so shows the loading state.
  static AppState* create(QQmlEngine* qml, QJSEngine* js);

  // Not default-constructible, so QML takes the process's state from create().
  explicit AppState(QObject* parent);
  explicit AppState(Options options, QObject* parent = nullptr);
  ~AppState() override;

  // Fields.
  SiteApi& site() { return *siteApi; }
  ServiceApi& service() { return *serviceApi; }
  const std::optional<Json>& user() const { return signedInUser; }
  const std::optional<Json>& identity() const { return serviceIdentity; }
  Json& settings() { return settingsMap; }
  const Json& categories() const { return categoryTree; }
  bool loading() const { return isLoading; }
  bool dark() const { return darkMode; }
  double fontSize() const { return readingFontSize; }
  QString startupError() const { return startupFailure.value_or(QString()); }
  const std::optional<QString>& startupErrorValue() const { return startupFailure; }
  // One-time notice about the settings file: it could not be read (and where it was set aside), or
  // a change could not be saved (why, and what to do); empty otherwise, or once dismissed.
  QString settingsNotice() const { return settingsFileNotice; }
  Q_INVOKABLE void dismissSettingsNotice();
  const QString& supportDirectory() const { return supportDir; }
  int generation() const { return accountGeneration; }
  int socialGeneration() const { return socialGen; }
  SiteProfiles& siteProfiles() { return profiles; }
  BrowseCache& cache() { return *browseCache; }

  // Run during logout (set by the entry): forgets the chat image cache and unsent private drafts.
  std::function<void()> onLogout;

  // Members of other subsystems.
  InAppNotices& notices();
  CheckinReceipts& checkinReceipts();
  CheckinController& checkin() { return *checkinController; }
  InAppNotices* noticeEngineObject() { return &notices(); }
  CheckinController* checkinObject() { return checkinController.get(); }
  // The clock of the state (tests move it): what "now" means to every per-account record.
  QDateTime currentTime() const { return clock(); }
  PatchUpdates& patches() { return *patchUpdates; }
  ClientConfigStore& clientConfig() { return *clientConfigStore; }
  FollowingFeedStore& followingFeed();
  QuickFeedStore& quickFeed();

  // Getters.
  qint64 uid() const;
  QString token() const;
  bool verified() const;
  QVariantMap userMap() const;
  QVariantList categoryList() const;
  bool cacheEnabled() const;
  bool categoryTopNavigation() const;
  std::optional<QList<qint64>> homeCategories() const;
  QString homeFilterKey() const;
  Json submissionHabits() const;
  Json drafts() const;
  Json history() const;

  // Start-up: support directory, settings, proxy, session restore, then the background starts.
  // Never fails; when it ends `loading` is false.
  QCoro::Task<> initialize();

  // Settings.
  QCoro::Task<> persist();
  // Blocks until the newest settings are on disk (the entry calls it when the process quits).
  void flush();
  QCoro::Task<> setDark(bool on);
  QCoro::Task<> setFont(double size);
  QCoro::Task<> setCacheEnabled(bool on);
  QCoro::Task<> setCategoryLayout(bool tabs);
  QCoro::Task<> setHomeCategories(std::optional<QList<qint64>> ids);
  QCoro::Task<> setSubmissionHabits(Json habits);
  // draft none removes the key; owner none is the current user.
  QCoro::Task<> saveDraft(QString key, std::optional<Json> draft, std::optional<qint64> owner = std::nullopt);

  // Sign-in and identity.
  QCoro::Task<> login(QString login, QString password, bool remember);
  // The sign-in being waited for is given up: it fails with 499 "已取消登录" and, should the site
  // still accept it, signs nobody in and keeps no session.
  void cancelLogin();
  QCoro::Task<> logout();
  QCoro::Task<> refreshUser();
  // A fresher record of the signed-in user (the check-in's "auth/me"); another user's is ignored.
  void replaceUser(Json record);
  QCoro::Task<> loadIdentity();
  QCoro::Task<> enableIdentity();
  void expireIdentity();
  QCoro::Task<> syncProfile(bool force = false);
  QCoro::Task<Json> social(QString path, std::optional<Json> body = std::nullopt);
  void socialChanged();

  // Site reads and writes. siteRead says beside the answer whether it is the cached copy and
  // whether that copy stands in for an unreachable site; get hands the same on inside the map, as
  // "_lyrano_cache" and "_lyrano_offline", for the callers that pass the map on.
  QCoro::Task<SiteRead> siteRead(QString path, Json params = Json());
  QCoro::Task<Json> get(QString path, Json params = Json());
  QCoro::Task<Json> post(QString path, Json body);
  void refreshBrowsing();
  QCoro::Task<> loadCategories();
  // The category tree as a page read it, without a change notification.
  void keepCategories(Json rows) { categoryTree = std::move(rows); }
  QCoro::Task<> addHistory(Json post);
  QCoro::Task<> rememberHistoryCategories(qint64 uid, Json posts);

  // Whether reads in the current step skip the fresh-cache shortcut (set by the loading pane
  // around its loader; the zone value of that name).
  static void setBrowsingRevalidate(bool on);
  static bool browsingRevalidate();

  // The settings key of vault entries whose removal at logout failed; retried at the next start.
  static constexpr const char* pendingVaultRemovalsKey = "pendingVaultRemovals";

 Q_SIGNALS:
  void changed();

 private:
  QCoro::Task<SiteRead> read(QString path, Json params);
  QCoro::Task<> startupSteps();
  QCoro::Task<> retryVaultRemovals();
  QCoro::Task<> removeFromVault(QString key);
  void notePendingRemoval(const QString& key, bool pending);
  Json accountSection(const char* name) const;
  void setAccountSection(const char* name, const QString& account, Json value);
  QString account() const { return QString::number(uid()); }
  QDateTime now() const { return clock(); }
  void notify() { Q_EMIT changed(); }
  void noteSettingsWrite(const std::exception_ptr& failure);
  // The start of the signed client configuration's store; it does nothing until that store is
  // built in.
  void startClientConfig();
  void startPatchCheck();
  // The proxy settings of "networkProxy"; unreadable ones give the default settings.
  QCoro::Task<> applyProxySettings();
  QCoro::Task<> signOutExpiredSession();

  Options options;
  std::function<QDateTime()> clock;
  std::unique_ptr<SiteApi> siteApi;
  std::unique_ptr<ServiceApi> serviceApi;
  std::optional<Json> signedInUser;
  std::optional<Json> serviceIdentity;
  Json settingsMap = Json::object();
  Json categoryTree = Json::array();
  bool isLoading = true;
  bool darkMode = false;
  double readingFontSize = defaultFontSize;
  std::optional<QString> startupFailure;
  QString settingsFileNotice;
  bool settingsWritable = true;
  bool settingsWriteFailing = false;  // since the last write that worked; the notice shows once
  QString supportDir;
  int accountGeneration = 0;
  int loginAttempt = 0;    // advanced by each sign-in and by its cancellation
  int loginsInFlight = 0;  // sign-ins waiting for the site
  int socialGen = 0;
  SiteProfiles profiles;
  BrowseCache* browseCache = nullptr;
  std::unique_ptr<SettingsFile> settingsFile;
  std::unique_ptr<CheckinController> checkinController;
  std::unique_ptr<PatchUpdates> patchUpdates;
  std::unique_ptr<ClientConfigStore> clientConfigStore;
  std::unique_ptr<InAppNotices> noticeEngine;
  std::unique_ptr<CheckinReceipts> receipts;
  std::unique_ptr<FollowingFeedStore> following;
  std::unique_ptr<QuickFeedStore> quick;
  bool syncingProfile = false;
  QDateTime lastProfileSync;
  struct PendingRead {
    std::shared_ptr<Completion> done;
    std::shared_ptr<SiteRead> answer;
  };
  QHash<QString, PendingRead> inFlight;
  QDateTime revalidateUntil;
};
