#include "notification_server_helper.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace testing_host {

namespace {
const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
}  // namespace

NotificationServer::NotificationServer(const QString& connectionName, QStringList capabilities)
    : connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName)),
      caps(std::move(capabilities)) {
  connection.registerObject(path, this, QDBusConnection::ExportAllSlots);
}

NotificationServer::~NotificationServer() {
  connection.unregisterService(service);
  QDBusConnection::disconnectFromBus(connection.name());
}

bool NotificationServer::own() { return connection.registerService(service); }

void NotificationServer::disown() { connection.unregisterService(service); }

void NotificationServer::emitSignal(const QString& name, const QVariantList& arguments) {
  QDBusMessage signal = QDBusMessage::createSignal(path, service, name);
  signal.setArguments(arguments);
  connection.send(signal);
  connection.interface()->serviceOwner(QStringLiteral("org.freedesktop.DBus"));
}

uint NotificationServer::Notify(const QString& app, uint replaces, const QString&, const QString& summary,
                                const QString& body, const QStringList& actions, const QVariantMap&, int) {
  notices.push_back({app, replaces, summary, body, actions});
  return replaces ? replaces : nextId++;
}

void NotificationServer::CloseNotification(uint id) { closed.push_back(id); }

QStringList NotificationServer::GetCapabilities() {
  ++capabilityQueries;
  return caps;
}

}  // namespace testing_host
