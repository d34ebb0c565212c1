// The notification channel: the owner / enabled / pending rules over a recording service, then
// the real org.freedesktop.Notifications protocol against a server on the private session bus.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QtTest>

#include "channel_helper.h"
#include "engine/messenger.h"
#include "native_bridge.h"
#include "notification_server_helper.h"

using engine::MethodReply;
using testing_host::call;
using testing_host::NotificationServer;

namespace {

// Parameters are QVariant rather than int and bool so that a test can send values of the wrong
// type, as configureRules does with the text "yes" for enabled. The other three entries are the
// same in every call.
QVariantMap config(const QVariant& uid, const QVariant& enabled) {
  QVariantMap m;
  m.insert(QStringLiteral("uid"), uid);
  m.insert(QStringLiteral("enabled"), enabled);
  m.insert(QStringLiteral("origin"), QStringLiteral("https://service.example"));
  m.insert(QStringLiteral("preferences"), QVariantMap{{"chat", true}});
  m.insert(QStringLiteral("cursors"), QVariantMap{});
  return m;
}

// A complete, well-formed "show" argument map for whatever uid and key are given. Both are
// QVariant so that showFilters can pass text, a double or a number in their place.
QVariantMap alert(const QVariant& uid, const QVariant& key) {
  QVariantMap m;
  m.insert(QStringLiteral("uid"), uid);
  m.insert(QStringLiteral("key"), key);
  m.insert(QStringLiteral("kind"), QStringLiteral("mention"));
  m.insert(QStringLiteral("title"), QStringLiteral("新提及"));
  m.insert(QStringLiteral("body"), QStringLiteral("有人提到了你"));
  m.insert(QStringLiteral("target"), 0);
  m.insert(QStringLiteral("channel"), QStringLiteral("lobby"));
  return m;
}

// The map expected back for an accepted click: the entries of alert() without title and body.
// Tests compare whole maps, so a change to kind, target or channel in alert() has to be made here
// too.
QVariantMap userInfo(qint64 uid, const QString& key) {
  QVariantMap m;
  m.insert(QStringLiteral("uid"), uid);
  m.insert(QStringLiteral("key"), key);
  m.insert(QStringLiteral("kind"), QStringLiteral("mention"));
  m.insert(QStringLiteral("target"), 0);
  m.insert(QStringLiteral("channel"), QStringLiteral("lobby"));
  return m;
}

// The client's end of the channel: counts the host's "opened" calls.
struct ClientSide {
  // The handler installed on this channel captures this, so a ClientSide has to stay at the
  // address where it was constructed.
  engine::MethodChannel channel;
  int opened = 0;
  // Starts as a valid string, so "called without arguments" (an invalid QVariant) can be told from
  // "never called".
  QVariant openedArguments = QStringLiteral("unset");
  explicit ClientSide(engine::BinaryMessenger* messenger)
      : channel(QString::fromLatin1(channel_names::notifications), messenger) {
    channel.setMethodCallHandler([this](const engine::MethodCall& c, engine::MethodResult r) {
      if (c.method == QLatin1String("opened")) {
        ++opened;
        openedArguments = c.arguments;
      }
      // Every call is answered, whatever its method, so that the host is not left waiting for a
      // reply.
      r.success();
    });
  }
  // Drops the handler before the object goes, since it would otherwise write to the counters of a
  // destroyed client. The messenger has to outlive this object.
  ~ClientSide() { channel.setMethodCallHandler({}); }
};

// Memory stores stand in for keychain and clipboard, so the tests leave the user's own alone. With
// a null center the bridge talks to the notification server on the session bus; a non-null one
// receives the calls directly.
PlatformBackends backendsWith(std::unique_ptr<host_platform::NotificationCenter> center) {
  PlatformBackends b;
  b.keychain = std::make_unique<testing_host::MemoryKeychain>();
  b.clipboard = std::make_unique<testing_host::MemoryClipboard>();
  b.proxy = [] { return host_platform::ProxySnapshot{}; };
  b.notifications = std::move(center);
  return b;
}

// The member order matters: members are destroyed in reverse, so the client clears its handler
// first, then the bridge goes, and the bus both of them use goes last.
struct Fixture {
  engine::MessageBus bus;
  // Not owned: the center belongs to the bridge, so this pointer dangles once bridge is reset.
  testing_host::RecordingCenter* center = nullptr;
  std::unique_ptr<LyranoNativeBridge> bridge;
  ClientSide client{bus.appSide()};
  Fixture() {
    auto recording = std::make_unique<testing_host::RecordingCenter>();
    // The pointer has to be taken before the move below, which leaves recording null.
    center = recording.get();
    bridge = std::make_unique<LyranoNativeBridge>(bus.hostSide(), backendsWith(std::move(recording)));
  }
  MethodReply invoke(const QString& method, const QVariant& args = {}) {
    return call(client.channel, method, args);
  }
  // Plays the notification center reporting a click, then runs the event loop a few times so that
  // the messages between host and client are delivered before it returns. Checks that a click was
  // ignored rely on this; without it they could pass merely because the call had not arrived yet.
  void click(const QVariantMap& info) {
    center->onClick(info);
    QTest::qWait(0);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
  }
};

// Waits until this process's session bus connection has handed the host the change of the
// name's owner to `owner` (or to nobody, when empty): the change is seen by a watcher of our own,
// then a round trip to the bus daemon makes sure every signal it sent before has been dispatched,
// and the events that follow deliver it to every watcher here, the host's included.
struct OwnerChange {
  // Watching for owner changes reports both a new owner and the loss of the last one, which
  // arrives as an empty string.
  QDBusServiceWatcher watcher{QStringLiteral("org.freedesktop.Notifications"), QDBusConnection::sessionBus(),
                              QDBusServiceWatcher::WatchForOwnerChange};
  // Keeps every owner seen, not just the latest, so a change that came and was followed by another
  // is still found. The object must be created before the name changes hands, or the change goes
  // unrecorded.
  QStringList owners;
  OwnerChange() {
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceOwnerChanged, &watcher,
                     [this](const QString&, const QString&, const QString& owner) { owners << owner; });
  }
  // Gives up with false after 30 seconds, so the caller's QVERIFY fails instead of the test
  // hanging.
  bool reached(const QString& owner) {
    QDeadlineTimer deadline(30000);
    while (!owners.contains(owner) && !deadline.hasExpired())
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    if (!owners.contains(owner)) return false;
    QDBusConnection::sessionBus().interface()->serviceOwner(QStringLiteral("org.freedesktop.DBus"));
    // More than one pass, because handling one event can post another.
    for (int i = 0; i < 3; ++i) {
      QCoreApplication::sendPostedEvents();
      QCoreApplication::processEvents();
    }
    return true;
  }
};

// The error code and message a failed "show" carries, whether the center refuses the notification
// or no server owns the name.
const QString notice = QStringLiteral("notification");
const QString noticeMessage = QStringLiteral("系统通知暂不可用，请检查权限");

}  // namespace

// Each test builds its own bridge, so the owner, the pending notice and the "first configure"
// state start afresh. Tests using Fixture check the host's rules through a recording center; the
// last two pass no center and exercise the desktop program and the bus.
class NotificationsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // A dropped notice still answers with success and null, so the client cannot tell from the reply
  // whether anything was shown.
  void showBeforeConfigureShowsNothing() {
    Fixture f;
    const MethodReply r = f.invoke(QStringLiteral("show"), alert(7, QStringLiteral("k")));
    QVERIFY(r.ok());
    QVERIFY(!r.value.isValid());
    QVERIFY(f.center->posted.empty());
  }

  // The uid is matched by type as well as value: 7 as int or 64-bit integer passes, while "7" and
  // 7.0 are dropped although QVariant could convert both to 7. The key must be text, so 12 is
  // dropped too.
  void showFilters_data() {
    QTest::addColumn<QVariant>("arguments");
    QTest::addColumn<bool>("shown");
    QTest::newRow("owner, int") << QVariant(alert(7, QStringLiteral("k"))) << true;
    QTest::newRow("owner, 64-bit") << QVariant(alert(qlonglong(7), QStringLiteral("k"))) << true;
    QTest::newRow("other uid") << QVariant(alert(8, QStringLiteral("k"))) << false;
    QTest::newRow("uid as text") << QVariant(alert(QStringLiteral("7"), QStringLiteral("k"))) << false;
    QTest::newRow("uid as double") << QVariant(alert(7.0, QStringLiteral("k"))) << false;
    QTest::newRow("numeric key") << QVariant(alert(7, 12)) << false;
    QTest::newRow("no key") << QVariant(QVariantMap{{"uid", 7}}) << false;
    QTest::newRow("list") << QVariant(QVariantList{7, QStringLiteral("k")}) << false;
    QTest::newRow("null") << QVariant() << false;
  }
  // The reply is the same for every row; only the number of posted notifications tells a shown
  // notice from a dropped one.
  void showFilters() {
    QFETCH(QVariant, arguments);
    QFETCH(bool, shown);
    Fixture f;
    QVERIFY(f.invoke(QStringLiteral("configure"), config(7, true)).ok());
    const MethodReply r = f.invoke(QStringLiteral("show"), arguments);
    QVERIFY(r.ok());
    QVERIFY(!r.value.isValid());
    QCOMPARE(f.center->posted.size(), size_t(shown ? 1 : 0));
  }

  // Three shows cover the fallback texts: a complete notice, one with only uid and key, and one
  // with an empty title and a number as body. A missing title gets the default, but an empty one
  // is kept as it is; a body that is not text counts as missing.
  void showContent() {
    Fixture f;
    f.invoke(QStringLiteral("configure"), config(7, true));
    QVariantMap full = alert(7, QStringLiteral("mention:1"));
    full.insert(QStringLiteral("extra"), QStringLiteral("dropped"));
    f.invoke(QStringLiteral("show"), full);
    QVariantMap bare;
    bare.insert(QStringLiteral("uid"), 7);
    bare.insert(QStringLiteral("key"), QStringLiteral("mention:2"));
    f.invoke(QStringLiteral("show"), bare);
    QVariantMap emptyTitle = alert(7, QStringLiteral("mention:1"));
    emptyTitle.insert(QStringLiteral("title"), QString());
    emptyTitle.insert(QStringLiteral("body"), 5);
    f.invoke(QStringLiteral("show"), emptyTitle);

    QCOMPARE(f.center->posted.size(), size_t(3));
    const auto& first = f.center->posted[0];
    QCOMPARE(first.key, QStringLiteral("mention:1"));
    QCOMPARE(first.title, QStringLiteral("新提及"));
    QCOMPARE(first.body, QStringLiteral("有人提到了你"));
    // Only what routing needs comes back with a click.
    QCOMPARE(first.userInfo, userInfo(7, QStringLiteral("mention:1")));
    const auto& second = f.center->posted[1];
    QCOMPARE(second.title, QStringLiteral("岚帆 · 新消息"));
    QCOMPARE(second.body, QStringLiteral("点击查看新消息"));
    // Entries the client left out stay out of the click data; they are not filled in with nulls or
    // defaults.
    QCOMPARE(second.userInfo, (QVariantMap{{"uid", 7}, {"key", "mention:2"}}));
    const auto& third = f.center->posted[2];
    // The first and third notices share "mention:1" and both reach the center with that key.
    // Replacing the earlier one is left to the center, as freedesktopRoundTrip shows.
    QCOMPARE(third.key, first.key);
    QCOMPARE(third.title, QString());
    QCOMPARE(third.body, QStringLiteral("点击查看新消息"));
  }

  void refusedShowIsTheChannelError() {
    Fixture f;
    f.invoke(QStringLiteral("configure"), config(7, true));
    f.center->refuse = true;
    const MethodReply r = f.invoke(QStringLiteral("show"), alert(7, QStringLiteral("k")));
    QCOMPARE(int(r.kind), int(MethodReply::Kind::Error));
    QCOMPARE(r.code, notice);
    QCOMPARE(r.message, noticeMessage);
    QVERIFY(!r.details.isValid());
  }

  // The "opened" call carries no data. It only tells the client to fetch the clicked notice with
  // "takeOpen", which hands it over once: the second call gets an empty map.
  void clickTakeOpen() {
    Fixture f;
    // Before the first configure of a run, a click is ignored.
    f.click(userInfo(7, QStringLiteral("k")));
    QCOMPARE(f.client.opened, 0);
    QCOMPARE(f.center->activations, 0);

    f.invoke(QStringLiteral("configure"), config(7, true));
    f.click(userInfo(7, QStringLiteral("k")));
    QTRY_COMPARE(f.client.opened, 1);
    QVERIFY(!f.client.openedArguments.isValid());
    QCOMPARE(f.center->activations, 1);
    QCOMPARE(f.invoke(QStringLiteral("takeOpen")).value.toMap(), userInfo(7, QStringLiteral("k")));
    QCOMPARE(f.invoke(QStringLiteral("takeOpen")).value.toMap(), QVariantMap());

    // Another account's notice, or a uid that is no integer, is ignored.
    f.click(userInfo(8, QStringLiteral("k")));
    QVariantMap textUid = userInfo(7, QStringLiteral("k"));
    textUid.insert(QStringLiteral("uid"), QStringLiteral("7"));
    f.click(textUid);
    // Still 1 from the accepted click above, so neither of the two ignored clicks reached the
    // client.
    QCOMPARE(f.client.opened, 1);
    QCOMPARE(f.invoke(QStringLiteral("takeOpen")).value.toMap(), QVariantMap());
  }

  // The removals count follows the whole sequence: 1 after the first configure, still 1 after the
  // identical one, 2 on the switch to account 8, 3 when it is switched off, then 4, 5 and 6 for
  // uid 0, the list and the text "yes". A configure that ends up off therefore clears even when
  // the host was off already.
  void configureRules() {
    Fixture f;
    f.invoke(QStringLiteral("configure"), config(7, true));
    QCOMPARE(f.center->removals, 1);  // the first configure of a run clears what an earlier run left
    f.click(userInfo(7, QStringLiteral("k")));
    // Same account, still on: nothing removed, the pending notice stays.
    f.invoke(QStringLiteral("configure"), config(7, true));
    QCOMPARE(f.center->removals, 1);
    QCOMPARE(f.invoke(QStringLiteral("takeOpen")).value.toMap(), userInfo(7, QStringLiteral("k")));

    // Leaves a new notice pending, as the previous one was taken above; without it the empty
    // "takeOpen" after the switch would prove nothing.
    f.click(userInfo(7, QStringLiteral("k2")));
    // Switching accounts removes everything of the first, its pending notice included.
    f.invoke(QStringLiteral("configure"), config(8, true));
    QCOMPARE(f.center->removals, 2);
    QCOMPARE(f.invoke(QStringLiteral("takeOpen")).value.toMap(), QVariantMap());

    // Switched off for the signed-in account: clicks and shows do nothing.
    f.invoke(QStringLiteral("configure"), config(8, false));
    QCOMPARE(f.center->removals, 3);
    // Earlier clicks have been counted by now, so the check compares with this value instead of 0.
    const int opened = f.client.opened;
    f.click(userInfo(8, QStringLiteral("k")));
    f.invoke(QStringLiteral("show"), alert(8, QStringLiteral("k")));
    QCOMPARE(f.client.opened, opened);
    QVERIFY(f.center->posted.empty());

    // uid 0 with the switch on is off; malformed arguments count as uid 0, off.
    f.invoke(QStringLiteral("configure"), config(0, true));
    f.invoke(QStringLiteral("show"), alert(0, QStringLiteral("k")));
    QVERIFY(f.center->posted.empty());
    QVERIFY(f.invoke(QStringLiteral("configure"), QVariantList{7, true}).ok());
    QVERIFY(f.invoke(QStringLiteral("configure"), config(7, QStringLiteral("yes"))).ok());
    f.invoke(QStringLiteral("show"), alert(7, QStringLiteral("k")));
    QVERIFY(f.center->posted.empty());
    QCOMPARE(f.center->removals, 6);
  }

  void statusRequestSettings() {
    Fixture f;
    const QVariantMap status = f.invoke(QStringLiteral("status")).value.toMap();
    QCOMPARE(status, (QVariantMap{{"supported", true}, {"granted", false}}));
    const MethodReply granted = f.invoke(QStringLiteral("request"));
    // The type is checked apart from the value, because toBool() would also turn a number or a
    // text such as "true" into true.
    QCOMPARE(granted.value.typeId(), int(QMetaType::Bool));
    QVERIFY(granted.value.toBool());
    const MethodReply settings = f.invoke(QStringLiteral("settings"));
    QVERIFY(settings.ok());
    QVERIFY(!settings.value.isValid());
    QCOMPARE(f.center->settingsOpened, 1);
    QCOMPARE(int(f.invoke(QStringLiteral("dismiss")).kind), int(MethodReply::Kind::NotImplemented));
    // "opened" travels only from host to client; sent the other way it is as unknown to the host
    // as "dismiss".
    QCOMPARE(int(f.invoke(QStringLiteral("opened")).kind), int(MethodReply::Kind::NotImplemented));
  }

  // With the bridge destroyed, even an unknown method gets success with null, not the
  // NotImplemented a live host gives. The center went with the bridge, so f.center must not be
  // used after the reset.
  void callsAfterTheBridgeIsGoneAnswerNull() {
    Fixture f;
    f.invoke(QStringLiteral("configure"), config(7, true));
    f.bridge.reset();
    for (const char* method : {"status", "show", "takeOpen", "unknown"}) {
      const MethodReply r = f.invoke(QString::fromLatin1(method), alert(7, QStringLiteral("k")));
      QVERIFY(r.ok());
      QVERIFY(!r.value.isValid());
    }
  }

  // The desktop's settings program is started directly with its fixed arguments.
  void settingsStartsTheDesktopPanel() {
    QTemporaryDir dir;
    const QString marker = dir.filePath(QStringLiteral("started"));
    QFile script(dir.filePath(QStringLiteral("gnome-control-center")));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nprintf '%s|' \"$@\" > \"$0.tmp\" && /bin/mv \"$0.tmp\" " + marker.toUtf8() +
                 "\n");
    // Closing flushes the script and is needed before it is run: Linux refuses to execute a file
    // that is still open for writing.
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", dir.path().toUtf8());
    engine::MessageBus bus;
    LyranoNativeBridge bridge(bus.hostSide(), backendsWith(nullptr));
    ClientSide client(bus.appSide());
    const MethodReply r = call(client.channel, QStringLiteral("settings"));
    // Restored before the first check, because a failing QVERIFY returns from the function and
    // would leave later tests with the changed PATH.
    qputenv("PATH", path);
    QVERIFY(r.ok());
    QVERIFY(!r.value.isValid());
    // The program runs on its own after the call has answered, so its marker may appear later.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 10000);
    QFile started(marker);
    QVERIFY(started.open(QIODevice::ReadOnly));
    // Exactly one argument: a second one would add another "|"-terminated piece.
    QCOMPARE(started.readAll(), QByteArray("notifications|"));
  }

  // The real protocol on the private session bus.
  void freedesktopRoundTrip() {
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    NotificationServer server(QStringLiteral("server-a"), {"body", "body-markup", "actions"});
    // Never takes the name; it only sends signals from a connection of its own.
    NotificationServer intruder(QStringLiteral("intruder"), {});
    QVERIFY(server.own());

    engine::MessageBus bus;
    PlatformBackends backends = backendsWith(nullptr);  // notifications: the session bus
    LyranoNativeBridge bridge(bus.hostSide(), std::move(backends));
    ClientSide client(bus.appSide());
    auto invoke = [&](const QString& method, const QVariant& args = {}) {
      return call(client.channel, method, args);
    };

    QCOMPARE(invoke(QStringLiteral("status")).value.toMap().value("granted"), QVariant(true));
    QVERIFY(invoke(QStringLiteral("configure"), config(7, true)).ok());
    QVariantMap first = alert(7, QStringLiteral("mention:1"));
    first.insert(QStringLiteral("body"), QStringLiteral("<b>粗</b> & <a href='x'>链接</a>"));
    QVERIFY(invoke(QStringLiteral("show"), first).ok());
    QVERIFY(invoke(QStringLiteral("show"), first).ok());
    QVERIFY(invoke(QStringLiteral("show"), alert(7, QStringLiteral("mention:2"))).ok());

    QCOMPARE(server.notices.size(), size_t(3));
    // Three shows, one query: the answer is kept for as long as the same server owns the name.
    QCOMPARE(server.capabilityQueries, 1);
    QCOMPARE(server.notices[0].app, QStringLiteral("岚帆"));
    QCOMPARE(server.notices[0].summary, QStringLiteral("新提及"));
    // Markup from other users is shown as text.
    QCOMPARE(server.notices[0].body,
             QStringLiteral("&lt;b&gt;粗&lt;/b&gt; &amp; &lt;a href='x'&gt;链接&lt;/a&gt;"));
    // Actions are pairs of key and label; "default" is the key the protocol uses for a click on
    // the notification itself.
    QCOMPARE(server.notices[0].actions, QStringList({"default", "查看"}));
    QCOMPARE(server.notices[0].replaces, 0u);
    // The server numbers its notifications from 1. The second show passes that id to replace the
    // first, so "mention:1" keeps id 1 and "mention:2" gets id 2; the signals below use these ids.
    QCOMPARE(server.notices[1].replaces, 1u);  // the same key replaces its notification
    QCOMPARE(server.notices[2].replaces, 0u);

    // A look-alike signal from a connection that does not own the name is ignored; the owner's
    // signal that follows it is the one that opens.
    intruder.emitSignal(QStringLiteral("ActionInvoked"), {1u, QStringLiteral("default")});
    // An action key other than "default" does not open the notice, even from the owner and with a
    // known id.
    server.emitSignal(QStringLiteral("ActionInvoked"), {2u, QStringLiteral("close")});
    server.emitSignal(QStringLiteral("ActionInvoked"), {2u, QStringLiteral("default")});
    QTRY_COMPARE(client.opened, 1);
    // The notice taken shows which signal counted: the intruder's named id 1 and would have given
    // "mention:1".
    QCOMPARE(invoke(QStringLiteral("takeOpen")).value.toMap(), userInfo(7, QStringLiteral("mention:2")));
    // Allows time for a surplus "opened" call to arrive; an immediate check could miss it.
    QTest::qWait(50);
    QCOMPARE(client.opened, 1);

    // A notification the server closed no longer opens anything.
    server.emitSignal(QStringLiteral("NotificationClosed"), {1u, 2u});
    server.emitSignal(QStringLiteral("ActionInvoked"), {1u, QStringLiteral("default")});
    QTest::qWait(50);
    QCOMPARE(client.opened, 1);

    // Switching accounts withdraws what is still shown.
    QVERIFY(invoke(QStringLiteral("configure"), config(8, true)).ok());
    // Only id 2 is withdrawn, because the host forgot id 1 when the server reported it closed.
    QTRY_COMPARE(server.closed, std::vector<uint>({2u}));
    server.emitSignal(QStringLiteral("ActionInvoked"), {2u, QStringLiteral("default")});
    QTest::qWait(50);
    QCOMPARE(client.opened, 1);

    // A new server takes the name: it is asked for its capabilities afresh, bodies go to it as
    // they are when it renders no markup, and the old server's signals no longer count.
    NotificationServer next(QStringLiteral("server-b"), {"body", "actions"});
    // Created before the name is released, so that it sees the whole handover.
    OwnerChange handedOver;
    server.disown();
    QVERIFY(next.own());
    // Until the host has heard of the new owner it could still act on the old server's state, so
    // the next show has to wait for this.
    QVERIFY(handedOver.reached(next.uniqueName()));
    QVariantMap third = alert(8, QStringLiteral("mention:3"));
    third.insert(QStringLiteral("body"), QStringLiteral("a < b"));
    QVERIFY(invoke(QStringLiteral("show"), third).ok());
    QCOMPARE(next.notices.size(), size_t(1));
    QCOMPARE(next.capabilityQueries, 1);
    QCOMPARE(next.notices[0].body, QStringLiteral("a < b"));
    // Ids belong to the server that gave them, so nothing from the old server is named for
    // replacement here.
    QCOMPARE(next.notices[0].replaces, 0u);
    // Id 1 is also the id of the new server's notification, so only the sender tells this signal
    // from the one below that opens.
    server.emitSignal(QStringLiteral("ActionInvoked"), {1u, QStringLiteral("default")});
    QTest::qWait(50);
    QCOMPARE(client.opened, 1);
    next.emitSignal(QStringLiteral("ActionInvoked"), {1u, QStringLiteral("default")});
    QTRY_COMPARE(client.opened, 2);
    QCOMPARE(invoke(QStringLiteral("takeOpen")).value.toMap(), userInfo(8, QStringLiteral("mention:3")));

    // Without any server, "show" is the channel error and "status" is not granted.
    OwnerChange gone;
    next.disown();
    // An empty owner means that the name was released and nobody took it.
    QVERIFY(gone.reached(QString()));
    const MethodReply refused = invoke(QStringLiteral("show"), alert(8, QStringLiteral("mention:4")));
    QCOMPARE(int(refused.kind), int(MethodReply::Kind::Error));
    QCOMPARE(refused.code, notice);
    QCOMPARE(refused.message, noticeMessage);
    QCOMPARE(invoke(QStringLiteral("status")).value.toMap().value("granted"), QVariant(false));
  }
};

QTEST_MAIN(NotificationsTest)
#include "tst_notifications.moc"
