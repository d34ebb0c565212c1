#include "core/media/screen_saver_inhibitor.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {
const QString service = QStringLiteral("org.freedesktop.ScreenSaver");
const QString path = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString interface = QStringLiteral("org.freedesktop.ScreenSaver");
}  // namespace

ScreenSaverInhibitor::ScreenSaverInhibitor(QObject* parent)
    : ScreenSaverInhibitor(QDBusConnection::sessionBus(), parent) {}

ScreenSaverInhibitor::ScreenSaverInhibitor(QDBusConnection connection, QObject* parent)
    : QObject(parent), bus(std::move(connection)) {}

ScreenSaverInhibitor::~ScreenSaverInhibitor() {
  wanted = false;
  release();
  if (!pending) return;
  // The answer to an Inhibit still on its way holds a cookie that nobody would give back, and
  // the display would stay awake until the client leaves the bus: the call hands it back alone.
  QDBusPendingCallWatcher* orphan = pending;
  pending = nullptr;
  orphan->disconnect(this);
  orphan->setParent(nullptr);
  QDBusConnection connection = bus;
  connect(orphan, &QDBusPendingCallWatcher::finished, orphan, [connection](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    const QDBusPendingReply<uint> reply = *w;
    if (reply.isError() || reply.value() == 0) return;
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("UnInhibit"));
    call << reply.value();
    connection.asyncCall(call);
  });
}

void ScreenSaverInhibitor::setActive(bool active) {
  if (active == wanted) return;
  wanted = active;
  if (wanted)
    request();
  else
    release();
}

void ScreenSaverInhibitor::request() {
  if (pending || cookie || !bus.isConnected()) return;
  QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Inhibit"));
  call << QStringLiteral("Lyrano") << QStringLiteral("正在播放视频");
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
  pending = watcher;
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    pending = nullptr;
    const QDBusPendingReply<uint> reply = *w;
    // No service (or a refusal): nothing to hold, nothing to give back.
    if (reply.isError()) return;
    cookie = reply.value();
    if (!wanted) {
      release();
      return;
    }
    Q_EMIT holdingChanged();
  });
}

void ScreenSaverInhibitor::release() {
  if (!cookie) return;
  QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("UnInhibit"));
  call << cookie;
  cookie = 0;
  bus.asyncCall(call);
  Q_EMIT holdingChanged();
}
