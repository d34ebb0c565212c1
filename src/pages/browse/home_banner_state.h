#pragma once
// The home banner: the service's announcements and the discovery card, taking turns. A live
// socket on "/announcements/live" pushes new sets (pinged every 35 s); after a loss the banner asks
// "/announcements" once and tries the socket again 10 s later, for as long as the application is
// in the foreground. Every stop starts a new connection generation, and whatever an older
// connection still delivers is dropped. What it accepted is kept in the settings for next time.
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>

#include "base/json.h"
#include "base/timers.h"
#include "core/net/socket_connector.h"
#include "look/desk_scope.h"

class AppState;
class QWebSocket;

namespace home_banner {

// One-shot and periodic timers; tests fire them by hand.
using Timers = timers::Timers;
inline std::unique_ptr<Timers> qtTimers() { return timers::qt(); }

// The banner's height: the configured height plus the growth of 14-point text under `textScale`
// (the growth alone is clamped to 0..50).
double height(double configured, double textScale);

// "wss:"/"ws:" for the origin's "https:"/"http:", then "/announcements/live".
QString liveAddress(const QString& serviceOrigin);

}  // namespace home_banner

class HomeBannerState : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(DeskScope* scope READ scope WRITE setScope NOTIFY changed)
  Q_PROPERTY(bool live READ live NOTIFY changed)
  Q_PROPERTY(QStringList cards READ cards NOTIFY changed)
  Q_PROPERTY(int index READ index WRITE setIndex NOTIFY changed)
  Q_PROPERTY(QString announcementLabel READ announcementLabel NOTIFY changed)
  Q_PROPERTY(QString announcementTitle READ announcementTitle NOTIFY changed)
  Q_PROPERTY(QString announcementContent READ announcementContent NOTIFY changed)
  Q_PROPERTY(QString statusWord READ statusWord NOTIFY changed)
  Q_PROPERTY(QString discoveryLabel READ discoveryLabel NOTIFY changed)
  Q_PROPERTY(QString discoveryTitle READ discoveryTitle NOTIFY changed)
  Q_PROPERTY(QString discoveryContent READ discoveryContent NOTIFY changed)
  Q_PROPERTY(QString announcementDetails READ announcementDetails NOTIFY changed)

 public:
  static constexpr std::chrono::milliseconds rotationEvery{6000};
  static constexpr std::chrono::milliseconds pingEvery{35000};
  static constexpr std::chrono::milliseconds retryAfter{10000};

  explicit HomeBannerState(QObject* parent = nullptr);
  ~HomeBannerState() override;

  // Tests: the timers and the clock (before the banner starts).
  void setTimers(std::unique_ptr<home_banner::Timers> timers);
  std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };
  // Tests follow the application lifecycle by hand; the banner follows the application otherwise.
  void setFollowsApplication(bool on) { followsApplication = on; }

  DeskScope* scope() const { return deskScope; }
  void setScope(DeskScope* scope);

  bool live() const { return isLive; }
  const Json& announcements() const { return shownSet; }
  const Json& discovery() const { return shownDiscovery; }
  int generation() const { return connection; }
  bool connected() const { return socket != nullptr; }
  QStringList cards() const;
  int index() const { return page; }
  void setIndex(int value);
  QString announcementLabel() const;
  QString announcementTitle() const;
  QString announcementContent() const;
  QString statusWord() const;
  QString discoveryLabel() const;
  QString discoveryTitle() const;
  QString discoveryContent() const;
  // Every item's title, a line break and its content, items an empty line apart.
  QString announcementDetails() const;

  // Loads what the settings kept, then connects.
  void start();
  void connectLive();
  void stop();
  // The application entered (true) or left (false) the foreground.
  void setForeground(bool on);
  void disconnected(int generation);
  void accept(const Json& value, int generation, bool live = true);

  // A swipe or a dot tap: the rotation waits 10 s after the user's last move.
  Q_INVOKABLE void touch();
  Q_INVOKABLE double height(bool narrow) const;

  void classBegin() override {}
  void componentComplete() override;

 Q_SIGNALS:
  void changed();
  // The rotation moves the banner to this page.
  void rotate(int index);

 private:
  AppState* state() const { return deskScope ? deskScope->state() : nullptr; }
  QCoro::Task<> open(int generation);
  QCoro::Task<> fallback(int generation);
  void frame(int generation, const QString& text);
  void rotation();
  void stopTimer(int& handle);
  QString firstItem(const char* member) const;

  QPointer<DeskScope> deskScope;
  std::unique_ptr<home_banner::Timers> timers;
  std::unique_ptr<SocketConnector> connector;
  WebSocketPtr socket;
  Json shownSet;
  Json shownDiscovery;
  bool isLive = false;
  bool foreground = true;
  bool followsApplication = true;
  bool started = false;
  bool gone = false;
  int connection = 0;
  int page = 0;
  QDateTime touched = QDateTime(QDate(2000, 1, 1), QTime(0, 0));
  int rotationTimer = 0;
  int pingTimer = 0;
  int retryTimer = 0;
};
