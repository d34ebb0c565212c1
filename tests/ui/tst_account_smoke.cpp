// The account pages in the running shell, driven with real mouse clicks at window coordinates:
// sign-out from the overview and through the settings hub's security section, a profile edit that
// the sidebar shows, and every account page loaded without a QML warning, light and dark, wide
// and narrow.
#include <QQuickItem>
#include <QtTest>
#include <tuple>

#include "app/app_root.h"
#include "app/desktop_shell_state.h"
#include "core/state/app_state.h"
#include "look/theme.h"
#include "ui_shell_helper.h"
// The account fixture (fake site with the stateful account side, signed in as mia).
#include "unit/account/account_helper.cpp"

using namespace ui_shell;
using test::await;
using Json = nlohmann::ordered_json;

namespace {

// Popups sit below the window's content item; hidden items do not count.
QQuickItem* find(UiSmoke& smoke, const char* name) {
  return search<QQuickItem>(smoke.window()->contentItem(), QString::fromLatin1(name), true);
}

DesktopShellState* shellOf(UiSmoke& smoke) { return search<DesktopShellState>(smoke.root(), QString()); }

// Clicks the named item once it is on screen.
bool clickWhenShown(UiSmoke& smoke, const char* name) {
  QElapsedTimer clock;
  clock.start();
  while (!find(smoke, name) && clock.elapsed() < 30000) QTest::qWait(20);
  QTest::qWait(260);  // popups fade in before they take clicks
  return click(smoke, find(smoke, name));
}

// The texts shown below an item.
QStringList texts(QQuickItem* at) {
  QStringList list;
  if (!at) return list;
  const QVariant text = at->property("text");
  if (text.isValid() && !text.toString().isEmpty()) list.append(text.toString());
  for (QQuickItem* child : at->childItems()) list += texts(child);
  return list;
}

// A little of everything the lists show.
void fillLists(FakeSiteAccount& account) {
  for (int i = 0; i < 4; ++i)
    account.notifications.append(
        Json{{"id", 600 + i},
             {"action", "reply"},
             {"read_at", i ? Json("2026-12-20 10:00:00") : Json()},
             {"subject_type", i % 2 ? "comment" : "post"},
             {"subject", {{"id", 30 + i}, {"post_id", 30}, {"title", "《星之海》二周目全收集攻略"}}},
             {"user", {{"id", 50 + i}, {"nickname", "千早"}, {"avatar", ""}}},
             {"causer", {{"content", "写得太好了，收藏慢慢看！"}}},
             {"created_at", "2026-12-20 09:30:00"}});
  account.announcements.append(Json{{"id", 1},
                                    {"title", "冬季创作活动开启"},
                                    {"content", "<p>主题「雪夜」，投稿即可获得限定徽章。</p>"},
                                    {"created_at", "2026-12-19 08:00:00"}});
  for (int i = 0; i < 3; ++i)
    account.comments.append(Json{{"id", 800 + i},
                                 {"post_id", 30},
                                 {"user_id", 7},
                                 {"content", "<p>期待后续更新～</p>"},
                                 {"created_at", "2026-12-18 21:10:00"},
                                 {"post", i == 1 ? Json() : Json{{"title", "夏日祭限定曲目钢琴改编"}}}});
  for (int i = 0; i < 25; ++i)
    account.creditLog.append(Json{{"point", i % 4 ? 5 : 20},
                                  {"exp", 10},
                                  {"description", i % 4 ? "每日签到" : "发布作品"},
                                  {"created_at", "2026-12-17 07:00:00"}});
  account.profile["banner"] = "";
}

}  // namespace

class AccountSmokeTest : public QObject {
  Q_OBJECT

  std::unique_ptr<AccountFixture> fixture;

 private Q_SLOTS:
  void init() {
    fixture = std::make_unique<AccountFixture>();
    AppRoot::setState(fixture->state.get());
  }
  void cleanup() {
    AppRoot::setState(nullptr);
    fixture.reset();
    Theme::instance()->setDark(false);
  }

  // The sidebar's account entry opens the overview, whose "退出登录" asks and signs out.
  void signOutFromTheOverview() {
    UiSmoke smoke;
    QVERIFY(smoke.load(QUrl("qrc:/Lyrano/App/LyranoApp.qml")));
    QVERIFY(click(smoke, find(smoke, "sidebar.footer")));
    QCOMPARE(shellOf(smoke)->route().kind(), QStringLiteral("mine"));
    QVERIFY(smoke.settle());
    QVERIFY(clickWhenShown(smoke, "account.logout"));
    QVERIFY(clickWhenShown(smoke, "confirm.action"));
    QTRY_VERIFY_WITH_TIMEOUT(find(smoke, "login.submit"), 30000);
    QCOMPARE(fixture->state->uid(), 0);
    QVERIFY(smoke.settle());
  }

  // The gear opens the hub; its security entry changes the password, which signs out.
  void signOutThroughTheSettingsHub() {
    UiSmoke smoke;
    QVERIFY(smoke.load(QUrl("qrc:/Lyrano/App/LyranoApp.qml")));
    smoke.window()->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(smoke.window()));
    QVERIFY(click(smoke, find(smoke, "shell.settings")));
    QCOMPARE(shellOf(smoke)->route().kind(), QStringLiteral("settings"));
    QVERIFY(smoke.settle());
    QVERIFY(clickWhenShown(smoke, "settings.entry.2"));
    QCOMPARE(shellOf(smoke)->route().kind(), QStringLiteral("security"));
    QVERIFY(smoke.settle());
    for (auto [field, text] : {std::pair{"security.current", "secret"}, std::pair{"security.new", "newpass1"},
                               std::pair{"security.confirm", "newpass1"}}) {
      QVERIFY(clickWhenShown(smoke, field));
      typeText(smoke.window(), text);
    }
    QVERIFY(click(smoke, find(smoke, "security.updatePassword")));
    QVERIFY(clickWhenShown(smoke, "confirm.action"));
    QTRY_VERIFY_WITH_TIMEOUT(find(smoke, "login.submit"), 30000);
    QCOMPARE(fixture->account->password, QStringLiteral("newpass1"));
    QVERIFY(smoke.settle());
  }

  // The hub's entries reach the network page, the cache dialog, the diagnostics report and the
  // submission habits in the workbench.
  void settingsHubReachesItsPagesAndDialogs() {
    UiSmoke smoke;
    QVERIFY(smoke.load(QUrl("qrc:/Lyrano/App/LyranoApp.qml")));
    DesktopShellState* shell = shellOf(smoke);
    QVERIFY(click(smoke, find(smoke, "shell.settings")));
    QVERIFY(clickWhenShown(smoke, "settings.entry.1"));
    QCOMPARE(shell->route().kind(), QStringLiteral("networkSettings"));
    QVERIFY(smoke.settle());
    shell->back();
    QVERIFY(smoke.settle());
    for (auto [entry, dialog] : {std::pair{"settings.entry.7", "settings.cacheDialog"},
                                 std::pair{"settings.entry.8", "settings.habitsDialog"},
                                 std::pair{"settings.entry.9", "settings.diagnosticsDialog"}}) {
      QVERIFY2(clickWhenShown(smoke, entry), entry);
      QObject* popup = search<QObject>(smoke.window()->contentItem(), QString::fromLatin1(dialog));
      QVERIFY2(popup, dialog);
      QTRY_VERIFY2(popup->property("opened").toBool(), dialog);
      QVERIFY(smoke.settle());
      smoke.screenshot(QString::fromLatin1(dialog));
      QMetaObject::invokeMethod(popup, "close");
      QTRY_VERIFY(!popup->property("visible").toBool());
    }
    QCOMPARE(shell->route().kind(), QStringLiteral("settings"));
  }

  // "编辑资料" on the overview, a new nickname typed and saved: the sidebar shows it.
  void profileEditShowsInTheShell() {
    UiSmoke smoke;
    QVERIFY(smoke.load(QUrl("qrc:/Lyrano/App/LyranoApp.qml")));
    smoke.window()->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(smoke.window()));
    QVERIFY(click(smoke, find(smoke, "sidebar.footer")));
    QVERIFY(clickWhenShown(smoke, "account.editProfile"));
    QCOMPARE(shellOf(smoke)->route().kind(), QStringLiteral("profile"));
    QCOMPARE(shellOf(smoke)->route().title(), QStringLiteral("编辑个人资料"));
    QVERIFY(clickWhenShown(smoke, "profile.nickname"));
    QTest::keyClick(smoke.window(), Qt::Key_A, Qt::ControlModifier);
    typeText(smoke.window(), "Mia Neo");
    QVERIFY(click(smoke, find(smoke, "profile.save")));
    QVERIFY(clickWhenShown(smoke, "confirm.action"));
    QTRY_COMPARE_WITH_TIMEOUT(fixture->state->userMap().value("nickname").toString(),
                              QStringLiteral("Mia Neo"), 30000);
    QVERIFY(smoke.settle());
    QVERIFY(texts(find(smoke, "sidebar.footer")).contains(QStringLiteral("Mia Neo")));
    QCOMPARE(fixture->account->profile["nickname"].get<std::string>(), std::string("Mia Neo"));
  }

  void everyAccountPage() {
    fillLists(*fixture->account);
    await(fixture->state->addHistory(Json{{"id", 30},
                                          {"title", "《星之海》二周目全收集攻略"},
                                          {"thumb", ""},
                                          {"user", {{"id", 50}, {"nickname", "千早"}}}}));
    UiSmoke smoke;
    QVERIFY(smoke.load(QUrl("qrc:/Lyrano/App/LyranoApp.qml")));
    DesktopShellState* shell = shellOf(smoke);
    const QList<DeskRoute> routes = {
        DeskRoute("mine", "我的岚帆"),         DeskRoute("settings", "设置"),
        DeskRoute("appearance", "阅读与外观"), DeskRoute("updates", "检查更新"),
        DeskRoute("profile", "编辑个人资料"),  DeskRoute("security", "账号安全"),
        DeskRoute("notifications", "通知"),    DeskRoute("notifications", "通知", {}, "system"),
        DeskRoute("myComments", "我的评论"),   DeskRoute("history", "阅读足迹"),
        DeskRoute("logs", "等级与积分"),       DeskRoute("checkin", "签到设置")};
    for (const DeskRoute& route : routes) {
      shell->open(route);
      QVERIFY2(smoke.settle(), qPrintable(route.key()));
      QTest::qWait(200);  // the pane's read over TLS
      QVERIFY(smoke.settle());
      if (route.kind() == "myComments")
        QTRY_VERIFY(texts(find(smoke, "shell.pageArea")).contains(QStringLiteral("夏日祭限定曲目钢琴改编")));
      // The lists' headers are built with them.
      if (route.kind() == "myComments" || route.kind() == "notifications")
        QTRY_VERIFY2(find(smoke, "social.refresh"), qPrintable(route.key()));
      if (route.kind() == "logs")
        QTRY_VERIFY(texts(find(smoke, "shell.pageArea")).contains(QStringLiteral("积分与经验")));
      // The hub's footnote and the updates note: two lines each, 12 × 1.9 and 14 × 1.8 apart.
      for (auto [kind, name, pitch] :
           {std::tuple{"settings", "settings.footnote", 23}, std::tuple{"updates", "updates.note", 25}}) {
        if (route.kind() != kind) continue;
        QQuickItem* note = find(smoke, name);
        QVERIFY(note);
        QCOMPARE(note->property("lineCount").toInt(), 2);
        QCOMPARE(note->property("lineHeight").toInt(), pitch);
        QCOMPARE(note->property("lineHeightMode").toInt(), 1);  // Text.FixedHeight
      }
      // The reading history is the shared post grid, with the card's author.
      if (route.kind() == "history") {
        QTRY_VERIFY(find(smoke, "history.30"));
        QCOMPARE(find(smoke, "history.30")->property("authorName").toString(), "千早");
      }
      shoot(smoke, *fixture->state,
            "account-" + route.kind() + (route.status().isEmpty() ? "" : "-" + route.status()));
    }
  }
};

QTEST_MAIN(AccountSmokeTest)
#include "tst_account_smoke.moc"
