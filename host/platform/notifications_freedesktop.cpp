/*
 * Posts desktop notifications over the session bus, tracks the ids the server gives them, and
 * turns clicks back into the caller's user info. A post first waits until the server has been
 * asked for its capabilities, then sends Notify, and its id is recorded only when the reply
 * arrives. Each post carries the generation it started with; withdrawing everything or a change of
 * server raises the counter, so later steps can tell that a post is outdated.
 */
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <QHash>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QWindow>
#include <vector>

#include "platform/notification_center.h"

namespace host_platform {
namespace {

const QString serviceName = QStringLiteral("org.freedesktop.Notifications");
const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");
const QString interfaceName = QStringLiteral("org.freedesktop.Notifications");

// Servers that render markup would otherwise interpret other users' text in the body.
QString escapedMarkup(QString text) {
  // The ampersand has to go first, or this step would escape the ampersands that the next two
  // insert, and the user would see an entity instead of the character.
  text.replace(QLatin1Char('&'), QLatin1String("&amp;"));
  text.replace(QLatin1Char('<'), QLatin1String("&lt;"));
  text.replace(QLatin1Char('>'), QLatin1String("&gt;"));
  return text;
}

class FreedesktopNotifications final : public QObject, protected QDBusContext, public NotificationCenter {
  Q_OBJECT
 public:
  FreedesktopNotifications()
      : bus(QDBusConnection::sessionBus()),
        watcher(serviceName, bus, QDBusServiceWatcher::WatchForOwnerChange) {
    // Connecting with the service name lets only the name's owner reach the slots; the slots
    // check the sender once more, since the owner may change between the two.
    bus.connect(serviceName, objectPath, interfaceName, QStringLiteral("ActionInvoked"), this,
                SLOT(actionInvoked(uint, QString)));
    bus.connect(serviceName, objectPath, interfaceName, QStringLiteral("NotificationClosed"), this,
                SLOT(notificationClosed(uint, uint)));
    connect(&watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString&) { forget(); });
  }

  void authorised(std::function<void(bool)> done) override { serverPresent(std::move(done)); }
  void requestAuthorisation(std::function<void(bool)> done) override { serverPresent(std::move(done)); }

  void post(const NotificationRequest& request, std::function<void(bool)> done) override {
    // Taken now and not when the capabilities arrive: a post made at generation 0 and followed by
    // removeAll, which makes it 1, is then recognised in notify as withdrawn.
    const quint64 asked = generation;
    withCapabilities([this, request, done, asked] { notify(request, done, asked); });
  }

  void removeAll() override {
    // Posts still on their way have no id to close here; the raised counter makes notify skip
    // them, or close them once their id arrives. NotificationClosed signals that follow for the
    // ids closed below find no entry and change nothing.
    ++generation;
    for (auto it = keyById.cbegin(); it != keyById.cend(); ++it) close(it.key());
    idByKey.clear();
    keyById.clear();
    infoById.clear();
  }

  void openSettings() override {
    // Fixed programs and arguments, started without a shell.
    struct Candidate {
      const char* program;
      QStringList arguments;
    };
    const std::vector<Candidate> candidates = {
        {"gnome-control-center", {QStringLiteral("notifications")}},
        {"systemsettings", {QStringLiteral("kcm_notifications")}},
        {"systemsettings5", {QStringLiteral("kcm_notifications")}},
        {"xfce4-notifyd-config", {}},
    };
    // The first program that is installed and starts ends the search; one that is missing or fails
    // to start leads on to the next.
    for (const Candidate& c : candidates) {
      const QString path = QStandardPaths::findExecutable(QString::fromLatin1(c.program));
      if (path.isEmpty()) continue;
      if (QProcess::startDetached(path, c.arguments)) return;
    }
  }

  void activateApplication() override {
    const QWindowList windows = QGuiApplication::topLevelWindows();
    if (windows.isEmpty()) return;
    QWindow* window = windows.first();
    for (QWindow* w : windows) {
      if (w->isVisible()) {
        window = w;
        break;
      }
    }
    if (window->windowState() & Qt::WindowMinimized)
      window->showNormal();
    else
      window->show();
    window->raise();
    window->requestActivate();
  }

 private Q_SLOTS:
  void actionInvoked(uint id, const QString& action) {
    if (!fromOwner() || action != QLatin1String("default")) return;
    const auto it = infoById.constFind(id);
    if (it == infoById.cend()) return;
    // A copy, because the handler may call removeAll, which clears infoById and would leave a
    // reference into it dangling.
    const QVariantMap info = it.value();
    if (onClick) onClick(info);
  }

  void notificationClosed(uint id, uint) {
    if (!fromOwner()) return;
    const auto it = keyById.constFind(id);
    if (it == keyById.cend()) return;
    // The key is freed only while it still points at this id, so a close cannot unlink a newer
    // notification. This comes before the erase, which invalidates the iterator.
    if (idByKey.value(it.value()) == id) idByKey.remove(it.value());
    keyById.erase(it);
    infoById.remove(id);
  }

 private:
  bool fromOwner() const {
    if (!calledFromDBus()) return false;
    // The sender's unique bus name, such as :1.42, which is why it is compared with the current
    // owner and not with the well-known name. The serviceOwner call below blocks until the bus
    // answers.
    const QString sender = message().service();
    QDBusConnectionInterface* daemon = bus.interface();
    if (sender.isEmpty() || !daemon) return false;
    const QDBusReply<QString> owner = daemon->serviceOwner(serviceName);
    return owner.isValid() && owner.value() == sender;
  }

  // A new server knows none of our ids and may render differently.
  void forget() {
    idByKey.clear();
    keyById.clear();
    infoById.clear();
    markup.reset();
    ++generation;
  }

  // Asks the bus daemon, not the notification server, so the question itself does not start a
  // server. An error counts as absent.
  void serverPresent(std::function<void(bool)> done) {
    QDBusMessage ask = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    ask << serviceName;
    auto* w = new QDBusPendingCallWatcher(bus.asyncCall(ask), this);
    connect(w, &QDBusPendingCallWatcher::finished, this, [done](QDBusPendingCallWatcher* call) {
      call->deleteLater();
      const QDBusPendingReply<bool> reply = *call;
      done(!reply.isError() && reply.value());
    });
  }

  void withCapabilities(std::function<void()> then) {
    if (markup) {
      // Keep the answer in a later turn, as with the asynchronous path.
      QMetaObject::invokeMethod(this, std::move(then), Qt::QueuedConnection);
      return;
    }
    waitingForCapabilities.push_back(std::move(then));
    if (waitingForCapabilities.size() > 1) return;
    QDBusMessage ask = QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName,
                                                      QStringLiteral("GetCapabilities"));
    auto* w = new QDBusPendingCallWatcher(bus.asyncCall(ask), this);
    connect(w, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
      call->deleteLater();
      const QDBusPendingReply<QStringList> reply = *call;
      // On an error markup stays unset: the waiting posts still go out, and the next one asks
      // again.
      if (!reply.isError()) markup = reply.value().contains(QStringLiteral("body-markup"));
      // Emptied before the callbacks run: one of them may post again, which would otherwise grow
      // the vector during the loop and, with its size above 1, never send a new question.
      auto waiting = std::move(waitingForCapabilities);
      waitingForCapabilities.clear();
      for (auto& f : waiting) f();
    });
  }

  void notify(const NotificationRequest& request, std::function<void(bool)> done, quint64 sent) {
    if (sent != generation) {
      done(true);  // withdrawn before it went out
      return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName, QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("duz.harbek.lyrano"));
    // Zero asks for a new notification; a known key passes its id so that the server replaces that
    // one.
    const uint replaces = idByKey.value(request.key, 0);
    // The action list alternates key and label, and "default" is the key that actionInvoked
    // accepts. The final -1 leaves the expiry time to the server.
    call << QStringLiteral("岚帆") << replaces << QString() << request.title
         << (markup.value_or(false) ? escapedMarkup(request.body) : request.body)
         << QStringList{QStringLiteral("default"), QStringLiteral("查看")} << hints << int(-1);
    auto* w = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(w, &QDBusPendingCallWatcher::finished, this,
            [this, request, done, sent](QDBusPendingCallWatcher* c) {
              c->deleteLater();
              const QDBusPendingReply<uint> reply = *c;
              if (reply.isError()) {
                done(false);
                return;
              }
              const uint id = reply.value();
              if (sent != generation) {
                // Everything was withdrawn (or the server changed) while this one was on its way.
                close(id);
                done(true);
                return;
              }
              // The server may answer with an id other than the one recorded. If the key stood at
              // 7 and the reply is 9, the entries of 7 go, so idByKey and keyById stay the inverse
              // of each other.
              const uint previous = idByKey.value(request.key, 0);
              if (previous != 0 && previous != id) {
                keyById.remove(previous);
                infoById.remove(previous);
              }
              idByKey.insert(request.key, id);
              keyById.insert(id, request.key);
              infoById.insert(id, request.userInfo);
              done(true);
            });
  }

  void close(uint id) {
    QDBusMessage call = QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName,
                                                       QStringLiteral("CloseNotification"));
    call << id;
    bus.send(call);
  }

  QDBusConnection bus;
  QDBusServiceWatcher watcher;
  // These three maps change together: keyById mirrors idByKey, and infoById holds the same ids as
  // keyById.
  QHash<QString, uint> idByKey;
  QHash<uint, QString> keyById;
  QHash<uint, QVariantMap> infoById;
  // Empty until the current server has answered GetCapabilities.
  std::optional<bool> markup;
  std::vector<std::function<void()>> waitingForCapabilities;
  quint64 generation = 0;
};

}  // namespace

std::unique_ptr<NotificationCenter> makeFreedesktopNotifications() {
  return std::make_unique<FreedesktopNotifications>();
}

}  // namespace host_platform

#include "notifications_freedesktop.moc"
