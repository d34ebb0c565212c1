// The following feed page's controller against a signed-in state, the fake site and the follow
// service: what it shows on opening, reloads, loading more, filling a short screen, the scope
// resets and the author strip.
#include <QTest>

#include "core/feeds/following_feed_store.h"
#include "core/net/api.h"
#include "core/state/app_state.h"
#include "feeds_helper.h"
#include "pages/feeds/following_feed_page_state.h"
#include "test_await.h"

namespace {

// Followed author 7 wrote `count` posts, one a day; author 9 (not followed) one a day as well.
void fill(FeedSite& fake, int count) {
  fake.addAuthor(7, "七");
  fake.addAuthor(9, "九");
  fake.follows->follow(FeedSite::me, 7);
  for (int i = 0; i < count; ++i) {
    const QDateTime day = QDateTime(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC).addDays(i);
    const std::string at = day.toString(Qt::ISODate).toStdString();
    fake.addPost(post(1000 + 2 * i, 7, at.c_str(), {{"title", "七的作品"}}));
    fake.addPost(post(1001 + 2 * i, 9, at.c_str()));
  }
}

// Runs the event loop until the controller is idle.
void settle(FollowingFeedPageState& page) {
  QTRY_VERIFY_WITH_TIMEOUT(!page.loading() && !page.loadingMore(), 10000);
}

}  // namespace

class FollowingFeedPageTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void withoutIdentityOnlyTheGate() {
    FeedSite fake;
    fake.signIn(false);
    FollowingFeedPageState page;
    page.setAppStateObject(fake.state.get());
    QCOMPARE(page.phase(), QStringLiteral("gate"));
    QCoreApplication::processEvents();
    QVERIFY(fake.service->requestsTo("/dm/v1/follows/ids").isEmpty());
  }

  void opensLoadsAndRemembers() {
    FeedSite fake;
    fill(fake, 40);  // 80 site posts: 4 pages of 24
    fake.signIn(true);
    {
      FollowingFeedPageState page;
      page.setAppStateObject(fake.state.get());
      QCOMPARE(page.phase(), QStringLiteral("spinner"));
      QTRY_COMPARE_WITH_TIMEOUT(page.phase(), QStringLiteral("timeline"), 10000);
      settle(page);
      QCOMPARE(page.postList().count(), 36);  // pages 1 to 3, author 7's half
      QCOMPARE(page.footerText(), QStringLiteral("上拉加载更多"));
      QCOMPARE(page.postList().data(page.postList().index(0), FeedPostsModel::KeyRole).toString(),
               QStringLiteral("following.post.1078"));
      QVERIFY(fake.state->siteProfiles().contains(7));  // authors met in the feed
      page.scrolled(300, 5000);
    }
    // Back within a minute: the remembered timeline at its offset, no request.
    const qsizetype reads = fake.site->requests().size();
    FollowingFeedPageState again;
    again.setAppStateObject(fake.state.get());
    QCOMPARE(again.phase(), QStringLiteral("timeline"));
    QCOMPARE(again.fillCheck(5000), 300.0);
    QCoreApplication::processEvents();
    QCOMPARE(fake.site->requests().size(), reads);

    // Near the end: the next window is merged in, and the end is reached.
    again.scrolled(4700, 5000);
    settle(again);
    QCOMPARE(again.postList().count(), 40);
    QCOMPARE(again.footerText(), QStringLiteral("已经到底啦"));
  }

  void forcedReloadClearsTheStoreAndGoesToTheTop() {
    FeedSite fake;
    fill(fake, 5);
    fake.signIn(true);
    FollowingFeedPageState page;
    page.setAppStateObject(fake.state.get());
    QTRY_COMPARE_WITH_TIMEOUT(page.phase(), QStringLiteral("timeline"), 10000);
    settle(page);
    page.fillCheck(0);
    page.scrolled(200, 900);
    fake.state->followingFeed().rememberTimeline(9, *page.window(), 10);
    const int cleared = fake.state->followingFeed().generation();
    test::await(page.runReload(true));
    QCOMPARE(fake.state->followingFeed().generation(), cleared + 1);
    QVERIFY(!fake.state->followingFeed().timeline(9));
    QCOMPARE(page.fillCheck(900), 0.0);
  }

  void followChangeResetsAndReloads() {
    FeedSite fake;
    fill(fake, 3);
    fake.signIn(true);
    FollowingFeedPageState page;
    page.setAppStateObject(fake.state.get());
    QTRY_COMPARE_WITH_TIMEOUT(page.phase(), QStringLiteral("timeline"), 10000);
    settle(page);
    QCOMPARE(page.postList().count(), 3);
    fake.follows->follow(FeedSite::me, 9);
    fake.state->socialChanged();
    QTRY_COMPARE_WITH_TIMEOUT(page.postList().count(), 6, 10000);
    QCOMPARE(fake.service->requestsTo("/dm/v1/follows/ids").size(), 2);
  }

  void shortScreenFillsAtMostTwice() {
    FeedSite fake;
    fill(fake, 200);  // 17 pages of 24: every load reads 3
    fake.signIn(true);
    FollowingFeedPageState page;
    page.setAppStateObject(fake.state.get());
    QTRY_COMPARE_WITH_TIMEOUT(page.phase(), QStringLiteral("timeline"), 10000);
    settle(page);
    const auto lists = [&] { return fake.site->requestsTo("/api/v1/post/list").size(); };
    QCOMPARE(lists(), 3);
    // The timeline does not fill the screen: two more loads by themselves, not a third.
    for (int round = 0; round < 3; ++round) {
      page.fillCheck(10);
      settle(page);
    }
    QCOMPARE(lists(), 9);
    QCOMPARE(page.fillBudget(), 0);
    // Scrolling towards the end gives the budget back.
    page.pushedTowardsEnd(10, 10);
    settle(page);
    QCOMPARE(lists(), 12);
    QCOMPARE(page.fillBudget(), 2);
  }

  void loadMoreFailureWaitsForTheUser() {
    FeedSite fake;
    fill(fake, 60);
    fake.signIn(true);
    FollowingFeedPageState page;
    page.setAppStateObject(fake.state.get());
    QTRY_COMPARE_WITH_TIMEOUT(page.phase(), QStringLiteral("timeline"), 10000);
    settle(page);
    fake.site->on("GET", "/api/v1/post/list",
                  FakeReply::json(Json{{"code", 500}, {"message", "站点出错"}}, 500));
    page.scrolled(4900, 5000);
    settle(page);
    QVERIFY(page.hasMoreError());
    QCOMPARE(page.footerText(), QStringLiteral("加载失败，点击重试"));
    const qsizetype before = fake.site->requests().size();
    page.scrolled(4950, 5000);
    page.pushedTowardsEnd(4950, 5000);
    page.fillCheck(10);
    settle(page);
    QCOMPARE(fake.site->requests().size(), before);
    test::await(page.runLoadMore());
    QVERIFY(fake.site->requests().size() > before);
  }

  void authorStrip() {
    FeedSite fake;
    fill(fake, 2);
    fake.signIn(true);
    FollowingFeedPageState page;
    page.setAuthor(7);
    page.setAppStateObject(fake.state.get());
    QTRY_COMPARE_WITH_TIMEOUT(page.phase(), QStringLiteral("timeline"), 10000);
    settle(page);
    QVERIFY(!page.allSelected());
    QCOMPARE(page.authors().size(), 1);
    QVERIFY(page.authors()[0].toMap().value("selected").toBool());
    QCOMPARE(fake.site->requestsTo("/api/v1/post/list").last().queryItem("user_id"), QStringLiteral("7"));
    // An author who is not followed: the feed of all, "全部动态" selected.
    FollowingFeedPageState other;
    other.setAuthor(9);
    other.setAppStateObject(fake.state.get());
    QTRY_COMPARE_WITH_TIMEOUT(other.phase(), QStringLiteral("timeline"), 10000);
    settle(other);
    QVERIFY(other.allSelected());
    QVERIFY(!other.authors()[0].toMap().value("selected").toBool());
  }
};

QTEST_GUILESS_MAIN(FollowingFeedPageTest)
#include "tst_following_feed_page.moc"
