#pragma once
// A notification server of our own (org.freedesktop.Notifications) on its own connection to the
// private session bus, so that it has a unique name of its own: it records what it is asked to
// show and close, and sends the signals a desktop's server sends when the user acts.
#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <vector>

namespace testing_host {

class NotificationServer : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
 public:
  NotificationServer(const QString& connectionName, QStringList capabilities);
  ~NotificationServer() override;
  bool own();
  void disown();
  QString uniqueName() const { return connection.baseService(); }
  // Sends the signal and makes a round trip to the bus daemon, so that it has been routed.
  void emitSignal(const QString& name, const QVariantList& arguments);

  struct Notice {
    QString app;
    uint replaces;
    QString summary;
    QString body;
    QStringList actions;
  };
  std::vector<Notice> notices;
  std::vector<uint> closed;
  int capabilityQueries = 0;

 public Q_SLOTS:
  uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary,
              const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout);
  void CloseNotification(uint id);
  QStringList GetCapabilities();

 private:
  QDBusConnection connection;
  QStringList caps;
  uint nextId = 1;
};

}  // namespace testing_host
