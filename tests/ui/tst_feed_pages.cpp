// The follow pages in the shell against the fake site and the follow service: following an author
// from the author page through the consent dialog puts the author's posts into the following feed;
// the gate, the feed, the people list, the author page and the quick feed load without a QML warning.
#include <QQuickItem>
#include <QtTest>

#include "app/app_root.h"
#include "app/desktop_shell_state.h"
#include "core/state/app_state.h"
#include "look/theme.h"
#include "pages/feeds/following_feed_page_state.h"
#include "ui_shell_helper.h"
// The fixture of the feed controller tests: a signed-in state, the fake site and follow service.
#include "unit/feeds/feeds_helper.cpp"

using namespace ui_shell;
using test::await;

class FeedPagesTest : public QObject {
  Q_OBJECT

  std::unique_ptr<FeedSite> fake;

 private Q_SLOTS:
  void init() {
    fake = std::make_unique<FeedSite>();
    fake->addAuthor(7, "七月");
    for (int i = 0; i < 5; ++i) {
      const std::string at = "2026-12-0" + std::to_string(i + 1) + "T08:00:00Z";
      fake->addPost(post(500 + i, 7, at.c_str(),
                         {{"title", "七月的第" + std::to_string(i + 1) + "篇作品"}, {"view_count", 12 * i}}));
    }
    fake->signIn(false);
    AppRoot::setState(fake->state.get());
  }
  void cleanup() {
    AppRoot::setState(nullptr);
    fake.reset();
    Theme::instance()->setDark(false);
  }

  void followFromTheAuthorPageFillsTheFeed() {
    UiSmoke smoke;
    QVERIFY(smoke.load(QUrl("qrc:/Lyrano/App/LyranoApp.qml")));
    DesktopShellState* shell = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((shell = search<DesktopShellState>(smoke.root(), QString())), 10000);

    // Without an identity the feed shows the gate.
    shell->open(DeskRoute("followingFeed", "动态"));
    QVERIFY(smoke.settle());
    QTRY_VERIFY(find(smoke, "socialGate.verify") && find(smoke, "socialGate.verify")->isVisible());
    shoot(smoke, *fake->state, "feeds-gate");

    shell->open(DeskRoute("author", "作者主页", {}, {}, 7));
    QTRY_VERIFY_WITH_TIMEOUT(find(smoke, "followButton"), 10000);
    QVERIFY(smoke.settle());
    QTRY_COMPARE(find(smoke, "followButton")->property("text").toString(), QStringLiteral("关注作者"));
    shoot(smoke, *fake->state, "feeds-author");

    QVERIFY(click(smoke, find(smoke, "followButton")));
    QTRY_VERIFY_WITH_TIMEOUT(find(smoke, "confirm.action") && find(smoke, "confirm.action")->isVisible(),
                             10000);
    shoot(smoke, *fake->state, "feeds-consent");
    QVERIFY(click(smoke, find(smoke, "confirm.action")));
    QTRY_VERIFY_WITH_TIMEOUT(fake->follows->follows(FeedSite::me, 7), 15000);
    QVERIFY(fake->state->verified());
    QTRY_COMPARE_WITH_TIMEOUT(find(smoke, "followButton")->property("text").toString(),
                              QStringLiteral("已关注"), 10000);

    shell->open(DeskRoute("followingFeed", "动态"));
    QTRY_VERIFY_WITH_TIMEOUT(find(smoke, "following.post.504"), 15000);
    QVERIFY(smoke.settle());
    shoot(smoke, *fake->state, "feeds-following");

    shell->open(DeskRoute("followPeople", "我的关注", {}, "following"));
    QVERIFY(smoke.settle());
    QTRY_VERIFY_WITH_TIMEOUT(find(smoke, "followButton"), 15000);
    QVERIFY(smoke.settle());
    shoot(smoke, *fake->state, "feeds-people");

    // The quick feed picks its first batch by itself and shows it as cards.
    shell->open(DeskRoute("quickFeed", "快撸"));
    QTRY_VERIFY_WITH_TIMEOUT(search<QQuickItem>(smoke.root(), "quickFeed.grid"), 10000);
    const auto anyCard = [&] {
      for (int id = 500; id < 505; ++id)
        if (find(smoke, "quick." + QString::number(id))) return true;
      return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(anyCard(), 15000);
    QVERIFY(smoke.settle());
    shoot(smoke, *fake->state, "feeds-quick");
  }

  // The timeline loads more only by the page's own rules. Filtered to one author whose site pages
  // hold one post each, the screen stays short: the first load and two fills, then it waits for
  // the reader.
  void loadsMoreOnlyByItsOwnRules() {
    fake->follows->follow(FeedSite::me, 7);
    await(fake->state->enableIdentity());
    fake->rowsPerPage = 1;  // five pages of one post
    UiSmoke smoke;
    QVERIFY(smoke.load(QUrl("qrc:/Lyrano/App/LyranoApp.qml")));
    DesktopShellState* shell = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((shell = search<DesktopShellState>(smoke.root(), QString())), 10000);
    // The feed's own reads: the site list filtered to the author.
    const auto reads = [&] {
      qsizetype count = 0;
      for (const RecordedRequest& request : fake->site->requestsTo("/api/v1/post/list"))
        if (request.queryItem("user_id") == QLatin1String("7")) ++count;
      return count;
    };
    const auto quiet = [&] {
      auto* feed = search<FollowingFeedPageState>(smoke.root(), QString());
      return feed && !feed->loading() && !feed->loadingMore() && smoke.settle();
    };
    shell->open(DeskRoute("followingFeed", "动态", {}, {}, 7));
    QTRY_VERIFY_WITH_TIMEOUT(find(smoke, "following.post.504"), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(quiet() && quiet(), 15000);
    for (int i = 0; i < 10; ++i) QVERIFY(quiet());
    // The first load, and one more for each fill the budget paid for; nothing besides.
    QCOMPARE(reads(), 1 + (2 - search<FollowingFeedPageState>(smoke.root(), QString())->fillBudget()));
    QVERIFY(reads() <= 3);
  }

  // After a load-more failure nothing is read, not even by scrolling, until "加载失败，点击重试".
  void aFailedLoadMoreWaitsForTheRetry() {
    fake->follows->follow(FeedSite::me, 7);
    await(fake->state->enableIdentity());
    fake->rowsPerPage = 1;
    fake->failPage = [](qint64 page) { return page == 2; };
    UiSmoke smoke;
    QVERIFY(smoke.load(QUrl("qrc:/Lyrano/App/LyranoApp.qml")));
    DesktopShellState* shell = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((shell = search<DesktopShellState>(smoke.root(), QString())), 10000);
    const auto reads = [&] {
      qsizetype count = 0;
      for (const RecordedRequest& request : fake->site->requestsTo("/api/v1/post/list"))
        if (request.queryItem("user_id") == QLatin1String("7")) ++count;
      return count;
    };
    shell->open(DeskRoute("followingFeed", "动态", {}, {}, 7));
    QTRY_VERIFY_WITH_TIMEOUT(find(smoke, "following.post.504"), 15000);
    auto* feed = search<FollowingFeedPageState>(smoke.root(), QString());
    QTRY_VERIFY_WITH_TIMEOUT(!feed->loading() && !feed->loadingMore(), 15000);
    // Scrolled to the end of the timeline, where the next window is asked for.
    auto* timeline = search<QQuickItem>(smoke.root(), "following.timeline");
    QVERIFY(timeline);
    const auto toTheEnd = [&] {
      const double origin = timeline->property("originY").toDouble();
      const double end = origin + timeline->property("contentHeight").toDouble() - timeline->height();
      timeline->setProperty("contentY", std::max(end, origin + 1));
    };
    toTheEnd();
    QTRY_VERIFY_WITH_TIMEOUT(feed->hasMoreError(), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(!feed->loadingMore() && smoke.settle(), 15000);
    const qsizetype failed = reads();
    toTheEnd();  // scrolling again does not retry
    for (int i = 0; i < 10; ++i) QVERIFY(smoke.settle());
    QCOMPARE(reads(), failed);
    QCOMPARE(feed->footerText(), QStringLiteral("加载失败，点击重试"));
    shoot(smoke, *fake->state, "feeds-following-retry");
    fake->failPage = {};
    QVERIFY(click(smoke, find(smoke, "following.retryMore")));
    QTRY_VERIFY_WITH_TIMEOUT(find(smoke, "following.post.503"), 15000);
  }
};

QTEST_MAIN(FeedPagesTest)
#include "tst_feed_pages.moc"
