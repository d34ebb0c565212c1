// The settings hub and its appearance section: the entries, the footnote naming the configured
// site's host, and the appearance settings written through the state.
#include <QtTest>

#include "account_helper.h"
#include "core/config/deployment.h"
#include "core/state/app_state.h"
#include "core/state/preferences.h"
#include "pages/account/settings_page_state.h"
#include "test_await.h"

using test::await;

class SettingsHubTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void entries() {
    const auto& list = settings_hub::entries();
    QCOMPARE(list.size(), 10);
    // Position 6 is the "updates" entry in the list below. The version is spelled out here, so
    // this line has to move with it.
    QCOMPARE(list.at(6).subtitle, QStringLiteral("当前版本 0.3.5"));
    QStringList routes;
    // An entry without a route opens a dialog; the prefix keeps the two kinds apart in one list.
    for (const auto& entry : list)
      routes.append(entry.route.isEmpty() ? "dialog:" + entry.dialog : entry.route);
    QCOMPARE(routes,
             (QStringList{"profile", "networkSettings", "security", "noticeSettings", "checkin", "appearance",
                          "updates", "dialog:cache", "dialog:habits", "dialog:diagnostics"}));
  }

  void footnoteNamesTheSiteHost() {
    // Only the host is named, without scheme or port 8443. The section call keeps the first line
    // of the footnote.
    QCOMPARE(settings_hub::footnote("https://moshe.example:8443").section('\n', 0, 0),
             QStringLiteral("非官方客户端 · 站点内容与账号服务由 moshe.example 提供。"));
    AccountFixture fixture;
    SettingsPageState hub;
    hub.setAppState(fixture.state.get());
    QVERIFY(hub.footnote().contains(" localhost 提供。"));
  }

  // Each step of a drag is stored at once; choosing the selected layout stores it again.
  void appearance() {
    AccountFixture fixture;
    SettingsPageState hub;
    hub.setAppState(fixture.state.get());
    QCOMPARE(hub.fontSizeLine(), QStringLiteral("正文字号  17 px"));
    for (double size : {18.0, 19.0, 20.0}) {
      hub.setFontSize(size);
      // Read back right after the setter with no waiting, so the state must hold the new size at
      // once.
      QCOMPARE(fixture.state->fontSize(), size);
    }
    QCOMPARE(hub.fontSizeLine(), QStringLiteral("正文字号  20 px"));
    hub.setCategoryTabs(true);
    QVERIFY(hub.categoryTabs());
    // Choosing the selected layout again must not act as a toggle and switch it off.
    hub.setCategoryTabs(true);
    QVERIFY(hub.categoryTabs());
    hub.setCategoryTabs(false);
    QVERIFY(!hub.categoryTabs());
    hub.setDark(true);
    QVERIFY(hub.dark());
    // The stored value may arrive later than the setter returns, so the section is read afresh on
    // each try until it contains "cards", the layout that goes with tabs being off.
    QTRY_VERIFY(SettingsSection(fixture.state->preferences(), "categoryLayout").read().dump().find("cards") !=
                std::string::npos);
  }
};

QTEST_MAIN(SettingsHubTest)
#include "tst_settings_hub.moc"
