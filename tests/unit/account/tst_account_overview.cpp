// The account overview's card and metrics: the follow counts read only with a verified identity,
// again when the account key moves, and dropped when they arrive for a key that is gone.
#include <QtTest>

#include "account_helper.h"
#include "core/diagnostics/zone.h"
#include "core/state/app_state.h"
#include "pages/account/account_overview_state.h"
#include "test_await.h"

using test::await;
using Json = nlohmann::ordered_json;

namespace {
QStringList values(const AccountOverviewState& overview) {
  QStringList list;
  for (const QVariant& cell : overview.metrics()) list.append(cell.toMap().value("value").toString());
  return list;
}

void verify(AccountFixture& fixture) {
  fixture.site.service->on(
      "POST", "/dm/v1/session",
      FakeReply::json(Json{{"token", "tok"},
                           {"expires_at", "2099-01-01T00:00:00Z"},
                           {"user", {{"id", 7}, {"nickname", "米娅"}, {"avatar", ""}}}}));
  await(fixture.state->enableIdentity());
}
}  // namespace

class AccountOverviewTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Both grids hold four tiles, each the route it opens; the assistant opens from the editor.
  void shortcutGrids() {
    const auto kinds = [](const QVariantList& tiles) {
      QStringList list;
      for (const QVariant& tile : tiles) list.append(tile.toMap().value("kind").toString());
      return list;
    };
    QCOMPARE(kinds(account_overview::shortcuts(QStringLiteral("personal"))),
             (QStringList{"favorites", "history", "myComments", "inbox"}));
    QCOMPARE(kinds(account_overview::shortcuts(QStringLiteral("creation"))),
             (QStringList{"manage", "drafts", "dynamicTemplates", "logs"}));
  }

  void userCard() {
    AccountFixture fixture;
    AccountOverviewState overview;
    overview.setAppState(fixture.state.get());
    QCOMPARE(overview.uidText(), QStringLiteral("UID 7"));
    QCOMPARE(overview.nickname(), QStringLiteral("米娅"));
    // Without a verified identity nothing is asked of the service; the post count still shows.
    QCOMPARE(values(overview), (QStringList{"0", "—", "—"}));
    QVERIFY(fixture.site.service->requestsTo("/dm/v1/follows/status").isEmpty());

    fixture.account->profile = {{"id", 7}, {"description", "   "}, {"post_count", "4"}, {"level", 3}};
    await(fixture.state->refreshUser());
    QCOMPARE(overview.nickname(), QStringLiteral("墨舍用户"));
    QCOMPARE(overview.description(), QString());
    QCOMPARE(overview.levelText(), QStringLiteral("LV3"));
    QCOMPARE(values(overview).first(), QStringLiteral("4"));

    overview.setViewWidth(819);
    QVERIFY(!overview.wide());
    overview.setViewWidth(820);
    QVERIFY(overview.wide());
  }

  void followCounts() {
    AccountFixture fixture;
    int served = 0;
    fixture.site.service->on("GET", "/dm/v1/follows/status", [&served](const RecordedRequest&) {
      ++served;
      return FakeReply::json(Json{{"following_count", 10 + served}, {"follower_count", 20}});
    });
    AccountOverviewState overview;
    overview.setAppState(fixture.state.get());
    verify(fixture);
    QTRY_COMPARE(values(overview), (QStringList{"0", "11", "20"}));

    // A notification that leaves the key as it was reads nothing again; a follow elsewhere does.
    await(fixture.state->setDark(true));
    QCOMPARE(served, 1);
    fixture.state->socialChanged();
    QCOMPARE(values(overview).at(1), QStringLiteral("—"));
    QTRY_COMPARE(values(overview).at(1), QStringLiteral("12"));
  }

  // An answer for a key that moved on (a logout meanwhile) is not shown.
  void lateAnswerDropped() {
    AccountFixture fixture;
    AccountOverviewState overview;
    overview.setAppState(fixture.state.get());
    fixture.site.service->on("GET", "/dm/v1/follows/status", [&fixture](const RecordedRequest&) {
      QMetaObject::invokeMethod(
          qApp, [&fixture] { zone::detach(fixture.state->logout()); }, Qt::QueuedConnection);
      return FakeReply::json(Json{{"following_count", 5}, {"follower_count", 6}});
    });
    verify(fixture);
    QTRY_COMPARE(fixture.state->uid(), 0);
    QVERIFY(fixture.site.service->waitForRequestsTo("/dm/v1/follows/status"));
    QTest::qWait(0);
    QCOMPARE(values(overview), (QStringList{"0", "—", "—"}));
  }
};

QTEST_MAIN(AccountOverviewTest)
#include "tst_account_overview.moc"
