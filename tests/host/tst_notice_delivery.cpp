// A notice end to end: the client's notice engine over the real host bridge, the host over the
// private session bus, a notification server of our own on that bus. A reply on the fake site
// that arrives while the client is in the background reaches the server as a notification; the
// server's click comes back through the host and opens the reply's post in the shell.
#include <QtTest>

#include "app/desktop_shell_state.h"
#include "app/notice_overlay_state.h"
#include "channel_helper.h"
#include "core/net/host_link.h"
#include "core/notices/in_app_notices.h"
#include "core/state/app_state.h"
#include "fake_site_account.h"
#include "native_bridge.h"
#include "notification_server_helper.h"
#include "site_fixture.h"
#include "test_await.h"

using test::await;
using testing_host::NotificationServer;

namespace {

// A reply of user 30 to the post 42, as the site lists it; unread.
Json replyRow(int id) {
  return Json{{"id", id},
              {"action", "reply"},
              {"read_at", nullptr},
              {"subject_type", "post"},
              {"subject", {{"id", 42}, {"title", "雪夜"}}},
              {"user", {{"id", 30}, {"nickname", "阿澈"}}},
              {"causer", {{"content", "<p>写得真好</p>"}}}};
}

// The real host: the bridge serving the four channels, with memory keychain and clipboard and
// notifications through the session bus.
struct RealHost {
  engine::MessageBus bus;
  std::unique_ptr<LyranoNativeBridge> bridge;
  RealHost() {
    PlatformBackends backends;
    backends.keychain = std::make_unique<testing_host::MemoryKeychain>();
    backends.clipboard = std::make_unique<testing_host::MemoryClipboard>();
    backends.proxy = [] { return host_platform::ProxySnapshot{}; };
    bridge = std::make_unique<LyranoNativeBridge>(bus.hostSide(), std::move(backends));
    host_link::setMessenger(bus.appSide());
  }
  ~RealHost() { host_link::setMessenger(nullptr); }
};

}  // namespace

class NoticeDeliveryTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void backgroundNoticeReachesTheServerAndItsClickOpensThePost() {
    NotificationServer server(QStringLiteral("notice-server"), {"body", "actions"});
    QVERIFY(server.own());

    SiteFixture fixture;
    fixture.addUser(7, "mia", "米娅");
    FakeSiteAccount account(*fixture.site);
    account.profile = {{"id", 7}, {"name", "mia"}, {"nickname", "米娅"}, {"avatar", ""}, {"is_signed", 0}};
    fixture.host.reset();  // the fixture's stand-in host gives way to the real one
    RealHost host;
    std::unique_ptr<AppState> state = fixture.startedState();
    fixture.signIn(*state, "mia");

    // The shell as the window has it: its scope opens routes, the overlay opens clicked notices.
    DesktopShellState shell;
    shell.setAppState(state.get());
    NoticeOverlayState overlay;
    overlay.setAppState(state.get());
    overlay.setProperty("scope", QVariant::fromValue(shell.scope()));

    InAppNotices& engine = state->notices();
    await(engine.setPreference(QStringLiteral("system"), true));
    QVERIFY(engine.systemEnabled());
    account.notifications = {replyRow(1)};
    await(engine.refresh());  // the first run only records where the site stands
    QVERIFY(engine.items().isEmpty());

    engine.pause(true);
    account.notifications << replyRow(2);
    await(engine.refresh());
    QTRY_COMPARE_WITH_TIMEOUT(server.notices.size(), size_t(1), 30000);
    const NotificationServer::Notice& shown = server.notices.front();
    QCOMPARE(shown.app, QStringLiteral("岚帆"));
    // Previews are off: the neutral texts, nothing of the reply itself.
    QCOMPARE(shown.summary, QStringLiteral("岚帆 · 新消息"));
    QCOMPARE(shown.body, QStringLiteral("你有一条新的消息，点击查看"));
    QVERIFY(shown.actions.contains(QStringLiteral("default")));
    QCOMPARE(engine.unread(), 1);
    QVERIFY(!engine.banner().has_value());  // no banner while in the background
    QCOMPARE(shell.route().kind(), QStringLiteral("home"));

    server.emitSignal(QStringLiteral("ActionInvoked"), {1u, QStringLiteral("default")});
    QTRY_COMPARE_WITH_TIMEOUT(shell.route().kind(), QStringLiteral("article"), 30000);
    QCOMPARE(shell.route().id(), 42);
    QCOMPARE(engine.unread(), 0);  // opened is read
  }
};

QTEST_MAIN(NoticeDeliveryTest)
#include "tst_notice_delivery.moc"
