// The notice views in the running shell: the bell's count, the banner and its close button, the
// notice centre's rows opening their routes and "本机全部已读", and the notice settings with the
// master switch, light and dark, wide and narrow.
#include <QQuickItem>
#include <QtTest>

#include "app/app_root.h"
#include "app/desktop_shell_state.h"
#include "core/checkin/checkin_controller.h"
#include "core/notices/in_app_notices.h"
#include "core/state/app_state.h"
#include "look/theme.h"
#include "ui_shell_helper.h"
#include "ui_smoke_helper.h"
// The notice fixture (fake site and service, mia signed in with a service identity).
#include "unit/notices/notices_helper.cpp"

using test::await;

namespace {

using ui_shell::shoot;

QQuickItem* find(UiSmoke& smoke, const char* name) {
  return ui_shell::search<QQuickItem>(smoke.window()->contentItem(), QString::fromUtf8(name), true);
}

DesktopShellState* shellOf(UiSmoke& smoke) {
  return ui_shell::search<DesktopShellState>(smoke.root(), QString(), true);
}

bool click(UiSmoke& smoke, QQuickItem* item) {
  if (!item) return false;
  const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
  QTest::mouseClick(smoke.window(), Qt::LeftButton, {}, centre.toPoint());
  return smoke.settle();
}

}  // namespace

class NoticeSmokeTest : public QObject {
  Q_OBJECT
  std::unique_ptr<NoticeFixture> fixture;

 private Q_SLOTS:
  void init() {
    fixture = std::make_unique<NoticeFixture>();
    AppRoot::setState(fixture->state.get());
  }
  void cleanup() {
    AppRoot::setState(nullptr);
    fixture.reset();
    Theme::instance()->setDark(false);
  }

  void bellBannerAndCentre() {
    UiSmoke smoke;
    QVERIFY(smoke.load(QUrl("qrc:/Lyrano/App/LyranoApp.qml")));
    InAppNotices& engine = fixture->state->notices();
    engine.start();  // in front, whatever the offscreen platform says
    DesktopShellState* shell = shellOf(smoke);
    shell->open(DeskRoute("noticeCenter", "消息提醒"));
    QVERIFY(smoke.settle());
    QVERIFY(find(smoke, "notices.center"));
    QVERIFY(!find(smoke, "notices.readAll")->isEnabled());
    shoot(smoke, *fixture->state, "notices-center-empty");

    engine.acceptChat(NoticeFixture::chatMessage(5, 9, true), "2");
    fixture->now = fixture->now.addSecs(60);
    engine.acceptChat(NoticeFixture::chatMessage(6, 9, true), "1");
    QVERIFY(smoke.settle());
    QQuickItem* bell = find(smoke, "shell.bell");
    QCOMPARE(bell->property("tip").toString(), "消息提醒 · 2 条未读");
    QVERIFY(find(smoke, "shell.bellBadge"));
    QVERIFY(find(smoke, "notices.banner"));
    shoot(smoke, *fixture->state, "notices-center-banner");

    QVERIFY(click(smoke, find(smoke, "notices.bannerClose")));
    QVERIFY(!find(smoke, "notices.banner"));
    // The newest row is the mention in room 1: it opens that room.
    QVERIFY(click(smoke, find(smoke, "notices.row.0")));
    QCOMPARE(shell->route().kind(), "chat");
    QCOMPARE(shell->chatChannel(), "1");
    QCOMPARE(engine.unread(), 1);
    shell->back();
    QVERIFY(smoke.settle());
    QVERIFY(click(smoke, find(smoke, "notices.readAll")));
    QCOMPARE(engine.unread(), 0);
    QVERIFY(!find(smoke, "shell.bellBadge"));
    QCOMPARE(bell->property("tip").toString(), "消息提醒");
  }

  void settingsPage() {
    UiSmoke smoke;
    QVERIFY(smoke.load(QUrl("qrc:/Lyrano/App/LyranoApp.qml")));
    DesktopShellState* shell = shellOf(smoke);
    shell->open(DeskRoute("noticeSettings", "通知设置"));
    QVERIFY(smoke.settle());
    QVERIFY(find(smoke, "notices.settings"));
    shoot(smoke, *fixture->state, "notices-settings");
    QQuickItem* master = find(smoke, "notice.switch.开启应用内提醒");
    QVERIFY(click(smoke, master));
    QTRY_VERIFY(!fixture->state->notices().enabledAll());
    QVERIFY(smoke.settle());
    QVERIFY(!find(smoke, "notice.switch.私信")->isEnabled());
    QVERIFY(find(smoke, "notices.footnote")->property("text").toString().startsWith("应用内提醒已关闭。"));
  }

  // "应用外通知" pressed while the host refuses the permission: the refusal is shown and the
  // switch shows the stored value (off) again, not the one the press asked for.
  void refusedSystemSwitchShowsStored() {
    fixture->permission = false;
    UiSmoke smoke;
    QVERIFY(smoke.load(QUrl("qrc:/Lyrano/App/LyranoApp.qml")));
    shellOf(smoke)->open(DeskRoute("noticeSettings", "通知设置"));
    QVERIFY(smoke.settle());
    QQuickItem* system = find(smoke, "notice.switch.应用外通知");
    QVERIFY(system && !system->property("checked").toBool());
    QVERIFY(click(smoke, system));
    QTRY_VERIFY(fixture->hostMethods().contains("request"));
    QTRY_COMPARE(find(smoke, "messageHost")->property("text").toString(),
                 "系统通知未授权，可在系统设置中开启");
    QVERIFY(smoke.settle());
    QVERIFY(!fixture->state->notices().systemEnabled());
    QVERIFY(!system->property("checked").toBool());
    // Granted, the same press stores it and the switch shows it.
    fixture->permission = true;
    QVERIFY(click(smoke, system));
    QTRY_VERIFY(fixture->state->notices().systemEnabled());
    QTRY_VERIFY(system->property("checked").toBool());
  }

  // The check-in page: the card checks in, the on-open switch, the cloud block with its history.
  void checkinPage() {
    fixture->checkin->history = {
        Json{{"status", "signed"}, {"performed", false}, {"time", "2026-12-25T01:00:00Z"}},
        Json{{"status", "failed"}, {"time", "2026-12-24T01:00:00Z"}}};
    await(fixture->state->checkin().setCloud(true));
    UiSmoke smoke;
    QVERIFY(smoke.load(QUrl("qrc:/Lyrano/App/LyranoApp.qml")));
    DesktopShellState* shell = shellOf(smoke);
    shell->open(DeskRoute("checkin", "签到"));
    QVERIFY(smoke.settle());
    QVERIFY(find(smoke, "checkin.page"));
    QVERIFY(click(smoke, find(smoke, "checkin.run")));
    QTRY_COMPARE(fixture->checkin->signins, 1);
    QTRY_COMPARE(find(smoke, "checkin.status")->property("text").toString(), "今日已签到");
    QTRY_VERIFY(find(smoke, "checkin.cloud")->property("checked").toBool());
    shoot(smoke, *fixture->state, "checkin-page");
    shell->open(DeskRoute("mine", "我的岚帆"));
    QVERIFY(smoke.settle());
    QVERIFY(find(smoke, "checkin.card"));
    shoot(smoke, *fixture->state, "checkin-overview");
  }
};

QTEST_MAIN(NoticeSmokeTest)
#include "tst_notice_smoke.moc"
