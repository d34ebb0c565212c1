#pragma once
// The daily check-in of the signed-in user: on the site (by hand, or automatically when the
// application opens or comes back, at most once per 600 s unless forced), a receipt of every
// check-in this client performed, and the cloud check-in with its own authorisation on the
// client's service. One controller for the whole process, made with the state.
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

#include "base/json.h"
#include "core/state/preferences.h"

class CheckinReceipts;
class Session;

namespace checkin {
// A cloud session as stored in the vault is usable when its token is 64 lower-case hexadecimal
// digits, it names `uid` and it has not expired.
bool usableSession(const Json& session, qint64 uid, const QDateTime& now);
// Whether a site user record counts as signed today ("is_signed" true or 1).
bool signedToday(const Json& user);
}  // namespace checkin

class CheckinController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("the application state's check-in")
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  Q_PROPERTY(QString message READ message NOTIFY changed)
  Q_PROPERTY(bool signedToday READ isSigned NOTIFY changed)
  Q_PROPERTY(bool openEnabled READ openEnabled NOTIFY changed)
  Q_PROPERTY(QVariantMap cloudStatus READ cloudStatusMap NOTIFY changed)

 public:
  static constexpr int throttleSeconds = 600;

  // The rest of the account the check-in uses: the receipts it records, and whether the signed
  // client configuration lets the check-in run by itself.
  struct Peers {
    std::function<CheckinReceipts&()> receipts;
    std::function<bool()> allowed;
  };

  CheckinController(Session& session, Preferences& preferences, Peers peers, QObject* parent = nullptr);
  ~CheckinController() override;

  QCoro::Task<> run(QString source = QStringLiteral("manual"), std::optional<Json> freshUser = std::nullopt);
  // Never fails.
  QCoro::Task<> automatic(bool force = false, std::optional<Json> freshUser = std::nullopt);
  QCoro::Task<> setPreference(QString key, Json value);
  // Never fails.
  QCoro::Task<> stopForLogout();
  // The shell's hook for the window coming and going; nothing reads it.
  void setWindowVisible(bool visible = true);
  QCoro::Task<> setCloud(bool on);
  QCoro::Task<> refreshCloud();
  QCoro::Task<QString> cloudToken(bool create = false);
  QCoro::Task<Json> account(qint64 uid);
  bool current(qint64 uid, int generation) const;

  bool busy() const { return running; }
  QString message() const { return statusLine; }
  const Json& cloudStatus() const { return cloud; }
  QVariantMap cloudStatusMap() const;
  bool isSigned() const;
  bool stopped() const { return stoppedForLogout; }
  int failures() const { return failedInRow; }
  Json latest() const;
  Json preferences() const;
  bool openEnabled() const;

 Q_SIGNALS:
  void changed();

 private:
  QCoro::Task<> runSteps(QString source, std::optional<Json> freshUser, qint64 uid, int generation);
  QCoro::Task<Json> callCloud(bool on, QString token);
  QDateTime now() const;
  void notify() { Q_EMIT changed(); }

  Session& state;
  AccountSection latestSection;
  AccountSection preferencesSection;
  Peers peers;
  bool running = false;
  QString statusLine;
  QDateTime lastAttempt;
  bool stoppedForLogout = false;
  bool rerun = false;
  int failedInRow = 0;
  QString accountKey;
  Json cloud = Json::object();
};
