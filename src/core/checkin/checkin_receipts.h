#pragma once
// The cross-client check-in receipt log of the account, made by the state on first use. Its
// records and sync arrive with the check-in subsystem.
#include <QObject>
#include <QString>

class AppState;

class CheckinReceipts : public QObject {
  Q_OBJECT
 public:
  CheckinReceipts(AppState& state, QString syncKey, QObject* parent = nullptr)
      : QObject(parent), state(state), key(std::move(syncKey)) {}

  const QString& syncKey() const { return key; }

 Q_SIGNALS:
  void changed();

 private:
  [[maybe_unused]] AppState& state;
  QString key;
};
