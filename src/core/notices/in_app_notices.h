#pragma once
// The notice engine of the signed-in account. It polls the check-in receipts, site replies and
// likes, private messages and chat mentions, takes live chat messages, keeps the newest 60
// notices in memory, shows the newest unread one in a banner while the application is in front
// and hands notices to the system while it is in the background (when the user allows it). Read
// state goes through the read sync; switches and source cursors live per account in the settings.
// One engine for the whole process; the state clears it at login and logout.
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/json.h"
#include "core/notices/app_notice.h"
#include "core/state/preferences.h"

class CheckinReceipts;
class NoticeReadSync;
class Session;
class SiteReads;
class SystemNotices;

// An unfinished chat-mention fetch of one room: where it started, the lowest id fetched so far and
// the highest id seen.
struct ChatBatchCursor {
  qint64 after = 0;
  qint64 before = 0;
  qint64 newest = 0;
};

class InAppNotices : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("the application state's notice engine")
  Q_PROPERTY(int unread READ unread NOTIFY changed)
  Q_PROPERTY(QString status READ status NOTIFY changed)
  Q_PROPERTY(bool enabledAll READ enabledAll NOTIFY changed)
  Q_PROPERTY(bool systemEnabled READ systemEnabled NOTIFY changed)
  Q_PROPERTY(bool showPreview READ showPreview NOTIFY changed)
  Q_PROPERTY(QVariantMap preferences READ preferenceMap NOTIFY changed)
  Q_PROPERTY(QVariantMap systemStatus READ systemStatus NOTIFY changed)

 public:
  static constexpr int keptCap = 60;
  static constexpr int startDelayMs = 2000;
  static constexpr int pollIntervalMs = 30000;

  // `receipts` gives the account's check-in receipts, a source of notices.
  InAppNotices(Session& session, SiteReads& reads, Preferences& preferences,
               std::function<CheckinReceipts&()> receipts, QObject* parent = nullptr);
  ~InAppNotices() override;

  // Lifecycle (shell and state).
  void start();
  void pause(bool notify = true);
  void clear();
  QCoro::Task<> stopSystem();

  // Polling and feeds.
  QCoro::Task<> refresh();
  void acceptChat(const Json& message, const QString& channel);
  void acceptCheckin(const Json& receipt);
  void confirmSiteRead(const QString& action, bool all, const QStringList& ids);
  QCoro::Task<> syncSystem();

  // What is on screen, written by the shell on every build and by the chat client.
  void setView(const QString& kind, qint64 id);
  void setViewChannel(const QString& channel);

  // User actions.
  void read(const QString& key);
  Q_INVOKABLE void readAll();
  Q_INVOKABLE void dismiss();
  QCoro::Task<> setPreference(QString key, bool value);

  // Reads.
  bool foreground() const { return inForeground; }
  int generation() const { return noticeGeneration; }
  const QList<AppNotice>& items() const { return kept; }
  const std::optional<AppNotice>& banner() const { return bannerNotice; }
  // The clicked system notification, taken once by the banner overlay.
  std::optional<AppNotice> takePendingOpen();
  bool hasPendingOpen() const { return pendingOpenNotice.has_value(); }
  QVariantMap systemStatus() const { return systemStatusMap; }
  SystemNotices& systemNotices() { return *bridge; }
  NoticeReadSync& readSync();
  const QStringList& failedSources() const { return failed; }
  const QHash<QString, ChatBatchCursor>& chatBatches() const { return batches; }
  std::optional<QDateTime> lastRefresh() const { return lastCycle; }
  int unread() const;
  QString status() const;

  // The account's switches (NoticePreferences) and source cursors (NoticeSeenState).
  Json preferences() const;
  QVariantMap preferenceMap() const;
  bool enabled(const QString& key) const;
  bool enabledAll() const;
  bool systemEnabled() const;
  bool showPreview() const;
  Json seenState() const;

 Q_SIGNALS:
  void changed();

 private:
  struct Guard {
    qint64 uid = 0;
    int account = 0;
    int notices = 0;
  };
  Guard capture() const;
  bool canPoll() const;
  bool valid(const Guard& guard) const;
  QDateTime now() const;
  void notify() { Q_EMIT changed(); }
  void storeState(Json seen);
  void storePreferences(Json preferences);
  void add(AppNotice notice, bool alert = true);
  bool visible(const AppNotice& notice) const;
  void applyReads(const QStringList& keys);
  QCoro::Task<> sendReads();
  void startReadsQuietly();
  void scheduleFirstPoll();
  void onPollTimer();

  // A polled source: fetch, then apply on a fresh copy of the seen state.
  using Fetch = std::function<QCoro::Task<Json>()>;
  using Apply = std::function<void(const Json& result, Json& seen)>;
  QCoro::Task<> sourceStep(QString name, Fetch fetch, Apply apply, Guard guard);
  std::vector<QCoro::Task<>> startSources(const Guard& guard);
  QCoro::Task<Json> fetchCheckin();
  void applyCheckin(const Json& result, Json& seen);
  QCoro::Task<Json> fetchSite(QString action);
  void siteNotices(const Json& page, Json& seen, const QString& action);
  QCoro::Task<Json> fetchConversations();
  void applyConversations(const Json& result, Json& seen);
  QCoro::Task<Json> chatBatch(QString channel);
  void applyChat(const Json& result, Json& seen, const QString& channel);
  void chatNotice(const Json& message, const QString& channel);

  Session& state;
  SiteReads& siteReads;
  Preferences& settings;
  AccountSection preferencesSection;
  AccountSection seenSection;
  std::function<CheckinReceipts&()> receipts;
  std::unique_ptr<SystemNotices> bridge;
  std::unique_ptr<NoticeReadSync> reads;
  QVariantMap systemStatusMap;
  std::optional<AppNotice> pendingOpenNotice;
  QList<AppNotice> kept;
  QStringList failed;
  QHash<QString, ChatBatchCursor> batches;
  QTimer pollTimer;
  bool firstShot = false;
  bool inForeground = true;
  int noticeGeneration = 0;
  int refreshing = -1;
  QString viewKind;
  qint64 viewId = 0;
  QString viewChannel = QStringLiteral("1");
  std::optional<QDateTime> lastCycle;
  std::optional<AppNotice> bannerNotice;
};
