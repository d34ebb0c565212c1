#pragma once
// The daily check-in controller of the account, made with the application state. What the state
// needs of it: the automatic check-in after start-up and login, and stopping it at logout. The
// check-in itself arrives with the check-in subsystem; until then both do nothing.
#include <QObject>
#include <optional>
#include <qcoro/qcorotask.h>

#include "base/json.h"

class AppState;

class CheckinController : public QObject {
  Q_OBJECT
 public:
  explicit CheckinController(AppState& state, QObject* parent = nullptr);
  ~CheckinController() override;

  bool stopped() const { return stoppedForLogout; }

  // Never fails. Signed out: nothing.
  QCoro::Task<> automatic(bool force = false, std::optional<Json> freshUser = std::nullopt);
  // Never fails. Marks the controller stopped for the account that is signing out.
  QCoro::Task<> stopForLogout();
  void setWindowVisible(bool visible);

 Q_SIGNALS:
  void changed();

 private:
  AppState& state;
  bool stoppedForLogout = false;
  qint64 lastUid = 0;
  int lastGeneration = -1;
};
