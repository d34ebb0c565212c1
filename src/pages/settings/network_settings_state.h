#pragma once
// The network settings page: edits the proxy setting ("networkProxy"), applies and stores it, tests
// the site, the service and the patch host through it, and starts a forced patch check.
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <chrono>
#include <functional>

#include "base/json.h"
#include "ui/page_feedback.h"

class AppState;
class PatchUpdates;
Q_MOC_INCLUDE("core/state/app_state.h")
Q_MOC_INCLUDE("core/updates/patch_updates.h")

struct ProbeTarget {
  QString name;
  QUrl url;
  bool patchHost = false;  // the patch service answers 404 at its root and is still reachable
};

struct ProbeResult {
  QString name;
  bool ok = false;
  QString result;
  QVariantMap toVariant() const;
};

namespace network_probe {
inline constexpr std::chrono::milliseconds defaultTimeout{8000};
// The three targets in the order shown: the site root, the service's health check and the root of
// the patch service's API host.
QList<ProbeTarget> targets(const QString& serviceOrigin);
// One GET through the proxy choice of the address, redirects not followed: the connection and the
// request get `timeout`, the answer's head `timeout`, the first piece of the body `timeout` (its
// end or failure does not count). Never fails.
QCoro::Task<ProbeResult> probe(ProbeTarget target, std::chrono::milliseconds timeout = defaultTimeout);
// Whether a status counts as reachable for that target.
bool reachable(int status, bool patchHost);
}  // namespace network_probe

class NetworkSettingsState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(AppState* appState READ appState WRITE setAppState NOTIFY changed)
  Q_PROPERTY(PatchUpdates* patches READ patches WRITE setPatches NOTIFY changed)
  Q_PROPERTY(QQuickItem* context READ context WRITE setContext NOTIFY changed)
  Q_PROPERTY(QString mode READ mode WRITE setMode NOTIFY changed)
  Q_PROPERTY(int modeIndex READ modeIndex WRITE setModeIndex NOTIFY changed)
  Q_PROPERTY(QString scope READ scope WRITE setScope NOTIFY changed)
  Q_PROPERTY(int scopeIndex READ scopeIndex WRITE setScopeIndex NOTIFY changed)
  Q_PROPERTY(QString host READ host WRITE setHost NOTIFY changed)
  Q_PROPERTY(QString port READ port WRITE setPort NOTIFY changed)
  Q_PROPERTY(bool manual READ manual NOTIFY changed)
  Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
  Q_PROPERTY(bool probing READ probing NOTIFY changed)
  Q_PROPERTY(bool controlsEnabled READ controlsEnabled NOTIFY changed)
  Q_PROPERTY(QString probeLabel READ probeLabel NOTIFY changed)
  Q_PROPERTY(QVariantList results READ resultList NOTIFY changed)
  Q_PROPERTY(QString patchStatus READ patchStatus NOTIFY changed)
  Q_PROPERTY(QString proxyWarning READ proxyWarning NOTIFY changed)
  // A refused host or port, shown under its field until it is edited.
  Q_PROPERTY(QString hostError READ hostError NOTIFY changed)
  Q_PROPERTY(QString portError READ portError NOTIFY changed)
  // "检查补丁" only where there is a patch store to check.
  Q_PROPERTY(bool canCheckPatches READ canCheckPatches NOTIFY changed)
  Q_PROPERTY(QStringList modeLabels READ modeLabels CONSTANT)
  Q_PROPERTY(QStringList scopeLabels READ scopeLabels CONSTANT)

 public:
  static inline const QString nativeProxyWarning =
      QStringLiteral("当前运行环境未能配置原生补丁代理，请检查诊断信息。");
  static inline const QString savedMessage = QStringLiteral("网络设置已保存");

  explicit NetworkSettingsState(QObject* parent = nullptr);
  ~NetworkSettingsState() override;

  AppState* appState() const;
  void setAppState(AppState* appState);
  PatchUpdates* patches() const;
  void setPatches(PatchUpdates* patches);
  QQuickItem* context() const { return feedbackTo.context; }
  void setContext(QQuickItem* item);
  shared::Feedback& feedback() { return feedbackTo; }

  QString mode() const { return editedMode; }
  void setMode(const QString& mode);
  int modeIndex() const;
  void setModeIndex(int index);
  QString scope() const { return editedScope; }
  void setScope(const QString& scope);
  int scopeIndex() const;
  void setScopeIndex(int index);
  QString host() const { return editedHost; }
  void setHost(const QString& host);
  QString port() const { return editedPort; }
  void setPort(const QString& port);
  bool manual() const { return editedMode == QLatin1String("manual"); }
  bool loaded() const { return filled; }
  bool probing() const { return testing; }
  bool controlsEnabled() const { return !testing; }
  QString probeLabel() const;
  const QList<ProbeResult>& results() const { return lastResults; }
  QVariantList resultList() const;
  QString patchStatus() const;
  QString proxyWarning() const;
  QString hostError() const { return hostFault; }
  QString portError() const { return portFault; }
  bool canCheckPatches() const { return !patchUpdates.isNull(); }
  QStringList modeLabels() const;
  QStringList scopeLabels() const;

  // Fills the fields once from the setting in force.
  void fill();
  // Parses, applies, stores and persists the edited setting; ApiFailure 400 with the parse message.
  QCoro::Task<> save();
  // Saves, then tests the three targets at once.
  QCoro::Task<> probe();
  // Saves, then runs a forced patch check.
  QCoro::Task<> checkPatches();

  // Checks the edited setting as save would: a refused host or port is marked on its field.
  // Returns the refusal's message, empty when the setting is valid.
  QString validate();

  // The three buttons: each runs as a user action whose failure shows as a floating message. An
  // invalid setting stops them before they start: the field shows why, and the message too, but
  // a typing slip is not recorded among the failures. A save that went through says so. `press`
  // is one button's run of `work`, to its end.
  QCoro::Task<> press(QCoro::Task<> (NetworkSettingsState::*work)(), QString success = {});
  Q_INVOKABLE void saveNow();
  Q_INVOKABLE void probeNow();
  Q_INVOKABLE void checkPatchesNow();

  // The patch store is the state's own unless one is given.
  // Seams. `persist` stores the "networkProxy" map; by default it goes into the AppState's
  // settings and waits for AppState::persist.
  std::function<QCoro::Task<>(Json networkProxy)> persist;
  std::chrono::milliseconds probeTimeout = network_probe::defaultTimeout;
  // The targets; by default those of the deployment and the service origin.
  std::function<QList<ProbeTarget>()> probeTargets;

 Q_SIGNALS:
  void changed();

 private:
  void notify() { Q_EMIT changed(); }
  QCoro::Task<> store(Json networkProxy);
  void usePatches(PatchUpdates* patches);
  Json edited(const QString& host, const QString& port) const;

  QPointer<AppState> state;
  QPointer<PatchUpdates> patchUpdates;
  shared::Feedback feedbackTo = shared::Feedback::at(nullptr, QStringLiteral("settings"));
  bool patchesGiven = false;
  QString hostFault;
  QString portFault;
  QString editedMode = QStringLiteral("system");
  QString editedScope = QStringLiteral("all");
  QString editedHost;
  QString editedPort;
  bool filled = false;
  bool testing = false;
  QList<ProbeResult> lastResults;
};
