// The home banner against a loopback WebSocket server: live sets and their merge rules, what is
// kept in the settings, the ping, one fallback request and one retry after a loss, the foreground
// rule and the generation guard. Timers are the test's own and fire when the test says so.
#include <QWebSocket>
#include <QtTest>

#include "core/state/app_state.h"
#include "core/state/preferences.h"
#include "look/desk_scope.h"
#include "manual_timers.h"
#include "pages/browse/home_banner_state.h"
#include "site_fixture.h"
#include "test_await.h"

namespace {

// Two items, of which the first carries the given title and the second is fixed. Without a
// discovery card the key is left out altogether instead of being set to null.
Json announcementSet(int revision, const std::string& title, Json discovery = nullptr) {
  Json set{{"schema", 1},
           {"revision", revision},
           {"updated_at", "2026-12-20T10:00:00+08:00"},
           {"items", Json::array({Json{{"id", "a"}, {"title", title}, {"content", "内容 " + title}},
                                  Json{{"id", "b"}, {"title", "第二条"}, {"content", "更多"}}})}};
  if (!discovery.is_null()) set["discovery"] = discovery;
  return set;
}

// The card has a revision of its own, independent of the set around it. Passing an empty title
// makes an invalid card.
Json discoveryCard(int revision, const std::string& title) {
  return Json{{"schema", 1},
              {"revision", revision},
              {"updated_at", "2026-12-20"},
              {"title", title},
              {"content", "灵感"}};
}

// Wraps a set in the envelope of a live message. A frame with another type is ignored by the
// banner.
QString frame(const Json& set) {
  return QString::fromStdString(Json{{"type", "announcements"}, {"data", set}}.dump());
}

}  // namespace

// Covers the banner in two ways: through real frames from the loopback server, and by calling
// accept() and disconnected() directly where a test needs a chosen generation or an exact order.
class HomeBannerTest : public QObject {
  Q_OBJECT

  std::unique_ptr<SiteFixture> fixture;
  std::unique_ptr<AppState> state;
  std::unique_ptr<DeskScope> scope;
  // Points into the timers owned by the banner made last. It is valid only as long as that banner
  // lives, and each call of banner() aims it anew.
  ManualTimers* timers = nullptr;
  // Counts the plain requests for announcements, so a test can tell the fallback from the live
  // stream.
  int fallbacks = 0;

  // The manual timers go in before anything can start one, and the banner is told not to follow
  // the real application state. start() is left to the test, which may first set the foreground
  // state or the clock.
  std::unique_ptr<HomeBannerState> banner() {
    auto made = std::make_unique<HomeBannerState>();
    auto manual = std::make_unique<ManualTimers>();
    timers = manual.get();
    made->setTimers(std::move(manual));
    made->setFollowsApplication(false);
    made->setScope(scope.get());
    return made;
  }

 private Q_SLOTS:
  void init() {
    fixture = std::make_unique<SiteFixture>();
    fixture->addUser(7, "hoshino", "星野");
    fixture->service->acceptWebSocket("/announcements/live");
    fallbacks = 0;
    // The revision 5 is higher than the live set 3 used in the loss test, so this answer is new
    // enough to replace it.
    fixture->service->on("GET", "/announcements", [this](const RecordedRequest&) {
      ++fallbacks;
      return FakeReply::json(announcementSet(5, "来自请求"));
    });
    fixture->service->onWebSocketText([](QWebSocket* socket, const QString& text) {
      if (text == "ping") socket->sendTextMessage("pong");
    });
    state = fixture->startedState();
    fixture->signIn(*state, "hoshino");
    scope = std::make_unique<DeskScope>(state.get(), [](const DeskRoute&) {});
  }
  void cleanup() {
    scope.reset();
    state.reset();
    fixture.reset();
  }

  void showsBuiltInTextsUntilTheServiceAnswers() {
    // The revision is text instead of a number, so the stored copy is refused and the built-in
    // texts appear.
    SettingsSection(state->preferences(), "announcements").write(Json{{"schema", 1}, {"revision", "x"}});
    auto shown = banner();
    // In the background no connection is opened, so no answer can replace the texts being checked.
    shown->setForeground(false);
    shown->start();
    QCOMPARE(shown->announcementTitle(), QStringLiteral("暂时没有新公告"));
    QCOMPARE(shown->announcementContent(), QStringLiteral("愿你今天也收获一份好心情。"));
    QCOMPARE(shown->discoveryTitle(), QStringLiteral("今天，也有新的心动。"));
    QCOMPARE(shown->announcementDetails(), QStringLiteral("暂时没有新公告。"));
    QCOMPARE(shown->statusWord(), QStringLiteral("上次内容"));
    QCOMPARE(shown->cards(), QStringList({"announcement", "discovery"}));
  }

  void liveSetsAreShownKeptAndMerged() {
    auto shown = banner();
    shown->start();
    QVERIFY(fixture->service->waitForWebSocketConnections(1));
    // The server can count the connection before the client has noticed it, so the client's side
    // is awaited as well.
    QTRY_VERIFY(shown->connected());
    fixture->service->sendWebSocketText(
        frame(announcementSet(3, "冬季创作季", discoveryCard(2, "今日灵感"))));
    QTRY_VERIFY(shown->live());
    QCOMPARE(shown->announcementTitle(), QStringLiteral("冬季创作季"));
    QCOMPARE(shown->statusWord(), QStringLiteral("已同步"));
    QCOMPARE(shown->discoveryTitle(), QStringLiteral("今日灵感"));
    // Each item gives its title and content on two lines, with an empty line between items.
    QCOMPARE(shown->announcementDetails(), QStringLiteral("冬季创作季\n内容 冬季创作季\n\n第二条\n更多"));
    QCOMPARE(SettingsSection(state->preferences(), "announcements").read()["revision"], Json(3));
    QCOMPARE(SettingsSection(state->preferences(), "discovery").read()["title"], Json("今日灵感"));

    // An older set changes nothing on screen; an invalid discovery leaves the card as it was;
    // frames that are not sets are ignored.
    fixture->service->sendWebSocketText("not json");
    fixture->service->sendWebSocketText(R"({"type":"other","data":{}})");
    fixture->service->sendWebSocketText(frame(announcementSet(2, "旧公告")));
    // Revision 4 beats 3, so the announcements change. The card is refused for its empty title
    // although its revision 9 is higher than 2. As frames arrive in order, the new title also
    // proves that the earlier ones have been handled.
    fixture->service->sendWebSocketText(frame(announcementSet(4, "新公告", discoveryCard(9, ""))));
    QTRY_COMPARE(shown->announcementTitle(), QStringLiteral("新公告"));
    QCOMPARE(shown->discoveryTitle(), QStringLiteral("今日灵感"));

    // A settings copy is shown at the next start.
    auto next = banner();
    // Kept in the background, so the title can only come from the settings.
    next->setForeground(false);
    next->start();
    QCOMPARE(next->announcementTitle(), QStringLiteral("新公告"));
    QVERIFY(!next->live());
  }

  void anOlderLiveSetStillMarksTheBannerSynced() {
    auto shown = banner();
    shown->start();
    QVERIFY(fixture->service->waitForWebSocketConnections(1));
    QTRY_VERIFY(shown->connected());
    const int g = shown->generation();
    // The last argument tells a live set from one that was requested. A requested set changes the
    // text without marking the banner live.
    shown->accept(announcementSet(6, "较新"), g, false);
    QVERIFY(!shown->live());
    // Revision 1 is below 6, so the text stays. The stream has still answered, and that alone
    // makes the banner live.
    shown->accept(announcementSet(1, "更旧"), g, true);
    QVERIFY(shown->live());
    QCOMPARE(shown->announcementTitle(), QStringLiteral("较新"));
    shown->accept(announcementSet(1, "被拒", Json()), g + 1, true);  // another generation: dropped
    shown->accept(Json{{"schema", 1}}, g, false);                    // invalid: not even the live state moves
    QVERIFY(shown->live());
  }

  void pingsEvery35Seconds() {
    auto shown = banner();
    shown->start();
    QVERIFY(fixture->service->waitForWebSocketConnections(1));
    QTRY_VERIFY(shown->connected());
    QCOMPARE(timers->pending(HomeBannerState::pingEvery), 1);
    // Fires the ping timer at once, so the test doesn't have to wait out the interval.
    timers->fire(HomeBannerState::pingEvery);
    QVERIFY(fixture->service->waitForWebSocketMessages(1));
    QCOMPARE(fixture->service->webSocketMessages(), QStringList{"ping"});
  }

  void aLossAsksOnceAndRetriesOnce() {
    auto shown = banner();
    shown->start();
    QVERIFY(fixture->service->waitForWebSocketConnections(1));
    QTRY_VERIFY(shown->connected());
    fixture->service->sendWebSocketText(frame(announcementSet(3, "直播")));
    QTRY_VERIFY(shown->live());

    const int g = shown->generation();
    shown->disconnected(g);  // an error...
    shown->disconnected(g);  // ...then the end of the same stream
    QVERIFY(!shown->live());
    // Both reports carry the same generation, and the second adds no further retry.
    QCOMPARE(timers->pending(HomeBannerState::retryAfter), 1);
    QCOMPARE(timers->pending(HomeBannerState::pingEvery), 0);
    // The fallback's revision 5 replaces the live 3. The banner still isn't live afterwards,
    // because the set came by request.
    QTRY_COMPARE(shown->announcementTitle(), QStringLiteral("来自请求"));
    QCOMPARE(fallbacks, 1);
    QVERIFY(!shown->live());

    timers->fire(HomeBannerState::retryAfter);
    // The count includes the first connection, so 2 means exactly one reconnect.
    QVERIFY(fixture->service->waitForWebSocketConnections(2));
    QTRY_VERIFY(shown->connected());
    QVERIFY(shown->generation() > g);
    QCOMPARE(fallbacks, 1);
  }

  void theServerClosingCountsAsALoss() {
    auto shown = banner();
    shown->start();
    QVERIFY(fixture->service->waitForWebSocketConnections(1));
    QTRY_VERIFY(shown->connected());
    // Here the loss comes through the socket itself and not by calling disconnected().
    fixture->service->closeWebSockets();
    QTRY_COMPARE(fallbacks, 1);
    QCOMPARE(timers->pending(HomeBannerState::retryAfter), 1);
  }

  void leavingTheForegroundClosesAndReturningReopens() {
    auto shown = banner();
    shown->start();
    QVERIFY(fixture->service->waitForWebSocketConnections(1));
    QTRY_VERIFY(shown->connected());
    const int before = shown->generation();
    shown->setForeground(false);
    // Checked without running the event loop: the connection counts as closed as soon as
    // setForeground() returns.
    QVERIFY(!shown->connected());
    QVERIFY(shown->generation() > before);
    // Nothing of the old connection counts any more, and no fallback runs in the background.
    shown->disconnected(before);
    QCOMPARE(timers->pending(HomeBannerState::retryAfter), 0);
    // This set has the current generation and a high revision, so only the background state can be
    // the reason it is refused.
    shown->accept(announcementSet(8, "后台"), shown->generation(), true);
    QCOMPARE(shown->announcementTitle(), QStringLiteral("暂时没有新公告"));

    shown->setForeground(true);
    QVERIFY(fixture->service->waitForWebSocketConnections(2));
    QTRY_VERIFY(shown->connected());
    QCOMPARE(fallbacks, 0);
  }

  void rotationWaitsForTheUser() {
    // Declared before the banner, whose clock refers to it, so it is destroyed after the banner.
    QDateTime now(QDate(2026, 12, 26), QTime(10, 0));
    auto shown = banner();
    shown->clock = [&now] { return now; };
    shown->setForeground(false);
    shown->start();
    shown->setForeground(true);
    QSignalSpy rotate(shown.get(), &HomeBannerState::rotate);
    timers->fire(HomeBannerState::rotationEvery);
    QCOMPARE(rotate.count(), 1);
    QCOMPARE(rotate.at(0).at(0).toInt(), 1);
    shown->touch();
    // Six seconds after the touch the rotation is still held back. After another six, 12 in all,
    // it runs again.
    now = now.addSecs(6);
    timers->fire(HomeBannerState::rotationEvery);
    QCOMPARE(rotate.count(), 1);
    now = now.addSecs(6);
    // There are two cards, so from index 1 the next one is 0 again.
    shown->setIndex(1);
    timers->fire(HomeBannerState::rotationEvery);
    QCOMPARE(rotate.count(), 2);
    QCOMPARE(rotate.at(1).at(0).toInt(), 0);
  }

  void heightGrowthIsClamped() {
    // Scale 1.0 adds nothing and 2.0 adds 14. At that rate 10.0 would add 126, but the growth
    // stops at 50, so 124 becomes 174.
    QCOMPARE(home_banner::height(140, 1.0), 140.0);
    QCOMPARE(home_banner::height(140, 2.0), 154.0);
    QCOMPARE(home_banner::height(124, 10.0), 174.0);
    // The scheme follows the service address, https to wss and http to ws, and a given port is
    // kept.
    QCOMPARE(home_banner::liveAddress("https://svc.test:8443"),
             QStringLiteral("wss://svc.test:8443/announcements/live"));
    QCOMPARE(home_banner::liveAddress("http://svc.test"), QStringLiteral("ws://svc.test/announcements/live"));
  }
};

QTEST_MAIN(HomeBannerTest)
#include "tst_home_banner.moc"
