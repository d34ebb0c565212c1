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
#include "core/state/draft_room.h"
#include "core/state/session.h"
#include "core/state/site_profiles.h"
#include "core/state/site_reads.h"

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
class Preferences;
class SiteApi;

// QML reaches the one state as the singleton "AppState" of Lyrano.App. Its parts: the settings
// (Preferences, written by key through sections), the session (Session: the account, its
// generation and identity) and the cached site reads (SiteReads). Stores of other subsystems take
// the part they use, not the whole state.
class AppState : public QObject, public Session, public SiteReads {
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
  SiteApi& site() override { return *siteApi; }
  ServiceApi& service() override { return *serviceApi; }
  const std::optional<Json>& user() const override { return signedInUser; }
  const std::optional<Json>& identity() const override { return serviceIdentity; }
  Session& session() { return *this; }
  SiteReads& reads() { return *this; }
  const QObject* lifetime() const override { return this; }
  // The settings file's keys, each read and written by its owner through a section.
  Preferences& preferences() { return *prefs; }
  const Json& categories() const { return categoryTree; }
  bool loading() const { return isLoading; }
  bool dark() const { return darkMode; }
  double fontSize() const { return readingFontSize; }
  QString startupError() const { return startupFailure.value_or(QString()); }
  const std::optional<QString>& startupErrorValue() const { return startupFailure; }
  // One-time notice about the settings file: it could not be read (and where it was set aside), or
  // a change could not be saved (why, and what to do); empty otherwise, or once dismissed.
  QString settingsNotice() const;
  Q_INVOKABLE void dismissSettingsNotice();
  const QString& supportDirectory() const { return supportDir; }
  int generation() const override { return accountGeneration; }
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
  QDateTime currentTime() const override { return clock(); }
  PatchUpdates& patches() { return *patchUpdates; }
  ClientConfigStore& clientConfig() { return *clientConfigStore; }
  FollowingFeedStore& followingFeed();
  QuickFeedStore& quickFeed();

  // Getters.
  qint64 uid() const override;
  QString token() const override;
  bool verified() const override;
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
  // The proxy settings ("networkProxy") the next start applies; saved at once.
  QCoro::Task<> setNetworkProxy(Json proxy);
  QCoro::Task<> setDark(bool on);
  QCoro::Task<> setFont(double size);
  QCoro::Task<> setCacheEnabled(bool on);
  QCoro::Task<> setCategoryLayout(bool tabs);
  QCoro::Task<> setHomeCategories(std::optional<QList<qint64>> ids);
  QCoro::Task<> setSubmissionHabits(Json habits);
  // draft none removes the key; owner none is the current user.
  QCoro::Task<> saveDraft(QString key, std::optional<Json> draft, std::optional<qint64> owner = std::nullopt);
  // The room the settings file has for the draft `key` of `owner` under the limit the next start
  // reads. Measured once per change of the other settings: an editor asks at every keystroke.
  const DraftRoom& draftRoom(const QString& key, qint64 owner);

  // Sign-in and identity.
  QCoro::Task<> login(QString login, QString password, bool remember);
  // The sign-in being waited for is given up: it fails with 499 "已取消登录" and, should the site
  // still accept it, signs nobody in and keeps no session.
  void cancelLogin();
  QCoro::Task<> logout();
  QCoro::Task<> refreshUser();
  // A fresher record of the signed-in user (the check-in's "auth/me"); another user's is ignored.
  void replaceUser(Json record) override;
  QCoro::Task<> loadIdentity();
  QCoro::Task<> enableIdentity();
  void expireIdentity() override;
  QCoro::Task<> syncProfile(bool force = false) override;
  QCoro::Task<Json> social(QString path, std::optional<Json> body = std::nullopt) override;
  void socialChanged();

  // Site reads and writes (SiteReads).
  QCoro::Task<SiteRead> siteRead(QString path, Json params = Json()) override;
  QCoro::Task<Json> get(QString path, Json params = Json()) override;
  QCoro::Task<Json> post(QString path, Json body) override;
  void refreshBrowsing() override;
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
  void setAccountSection(const char* name, qint64 owner, Json value);
  QDateTime now() const { return clock(); }
  void notify() { Q_EMIT changed(); }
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
  std::unique_ptr<Preferences> prefs;
  struct MeasuredRoom {
    quint64 revision = 0;
    QString key;
    qint64 owner = -1;
    DraftRoom room;
  };
  std::optional<MeasuredRoom> measuredRoom;
  Json categoryTree = Json::array();
  bool isLoading = true;
  bool darkMode = false;
  double readingFontSize = defaultFontSize;
  std::optional<QString> startupFailure;
  QString supportDir;
  int accountGeneration = 0;
  int loginAttempt = 0;    // advanced by each sign-in and by its cancellation
  int loginsInFlight = 0;  // sign-ins waiting for the site
  int socialGen = 0;
  SiteProfiles profiles;
  BrowseCache* browseCache = nullptr;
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
