// The following feed against a scripted site and service: the follow ids, the pages read per load,
// windows and their order, deferred pinned posts, merging, the caches and their caps, shared loads
// and the 409 of a store cleared or an identity lost while a load runs.
#include <QTest>

#include "core/feeds/following_feed_store.h"
#include "core/net/api.h"
#include "feeds_helper.h"
#include "test_await.h"

using namespace following_feed;

namespace {

// Keeps the order of the list, so comparing the result checks sorting as well as content.
QList<qint64> ids(const Json& list) {
  QList<qint64> out;
  for (const Json& p : list) out.append(api::number(p["id"]));
  return out;
}

// A store wired to two scripted readers and a clock set by hand. The lambdas capture the fixture
// and read its fields at each call, so a test can change the rows, failures, identity or time
// between loads, or while one is held. For the same reason a fixture must not be copied or moved.
struct Fixture {
  bool ready = true;
  QDateTime clock = QDateTime(QDate(2026, 12, 1), QTime(12, 0));
  // Authors 7 and 8 are followed, 3 is not; the default rows use 3 to show that foreign posts are
  // filtered out.
  Json follows = Json{{"ids", {7, 8}}, {"authors", Json::array({{{"id", 7}, {"nickname", "七"}}})}};
  qint64 totalPages = 1;
  // Site page → rows; a default page holds one post of author 7 and one of author 3.
  std::function<Json(qint64 page, const Json& params)> rowsOf = [](qint64 page, const Json&) {
    // Later pages are older, as on a list sorted newest first: page 1 is dated 2026-11-29 with ids
    // 11 and 12, page 2 is dated 2026-11-28 with ids 21 and 22.
    const std::string day = "2026-11-" + std::to_string(30 - int(page)) + "T10:00:00";
    return Json::array({post(page * 10 + 1, 7, day.c_str()), post(page * 10 + 2, 3, day.c_str())});
  };
  std::function<bool(qint64 page)> fails = [](qint64) { return false; };
  FakeReads site;
  FakeReads service;
  std::unique_ptr<FollowingFeedStore> store;

  Fixture() {
    site.answer = [this](const QString&, const Json& params) {
      const qint64 page = api::number(params["page"]);
      // Thrown after the read was recorded, so pagesRead() includes the page that failed.
      if (fails(page)) throw ApiFailure(500, "站点出错");
      return listPage(rowsOf(page, params), totalPages);
    };
    service.answer = [this](const QString&, const Json&) { return follows; };
    FollowingFeedSources sources;
    sources.identityReady = [this] { return ready; };
    sources.read = site.reader();
    sources.social = service.getter();
    sources.clock = [this] { return clock; };
    store = std::make_unique<FollowingFeedStore>(std::move(sources));
  }
  QList<qint64> pagesRead() const {
    QList<qint64> pages;
    for (const auto& call : site.calls) pages.append(api::number(call.params["page"]));
    return pages;
  }
};

}  // namespace

class FollowingFeedStoreTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void pagesPerLoad_data() {
    QTest::addColumn<qint64>("author");
    QTest::addColumn<qint64>("startPage");
    QTest::addColumn<qint64>("totalPages");
    QTest::addColumn<QList<qint64>>("pages");
    QTest::addColumn<qint64>("nextPage");
    QTest::addColumn<bool>("hasMore");
    QTest::addColumn<qint64>("selected");
    // A load over all authors reads up to three pages and names the page after the last one read
    // as the next start.
    QTest::newRow("first of five") << qint64(0) << qint64(1) << qint64(5) << QList<qint64>{1, 2, 3}
                                   << qint64(4) << true << qint64(0);
    QTest::newRow("rest of five") << qint64(0) << qint64(4) << qint64(5) << QList<qint64>{4, 5} << qint64(6)
                                  << false << qint64(0);
    QTest::newRow("one page") << qint64(0) << qint64(1) << qint64(1) << QList<qint64>{1} << qint64(2) << false
                              << qint64(0);
    // A page count of zero is treated like a single page: one read, then the end.
    QTest::newRow("no page count") << qint64(0) << qint64(1) << qint64(0) << QList<qint64>{1} << qint64(2)
                                   << false << qint64(0);
    // A followed author is filtered by the site itself, so one page per load is enough.
    QTest::newRow("one author") << qint64(7) << qint64(1) << qint64(5) << QList<qint64>{1} << qint64(2)
                                << true << qint64(7);
    // Author 3 is not among the followed ids, so the load falls back to the feed of everyone:
    // three pages, nobody selected and no user_id sent.
    QTest::newRow("author not followed")
        << qint64(3) << qint64(1) << qint64(5) << QList<qint64>{1, 2, 3} << qint64(4) << true << qint64(0);
  }
  void pagesPerLoad() {
    QFETCH(qint64, author);
    QFETCH(qint64, startPage);
    QFETCH(qint64, totalPages);
    QFETCH(QList<qint64>, pages);
    Fixture f;
    f.totalPages = totalPages;
    const Json window = test::await(f.store->load(author, startPage));
    QCOMPARE(f.pagesRead(), pages);
    QTEST(api::number(window["next_page"]), "nextPage");
    QTEST(window["has_more"].get<bool>(), "hasMore");
    QTEST(api::number(window["selected"]), "selected");
    QCOMPARE(api::number(window["chronology"]), qint64(1));
    JSON_COMPARE(window["authors"], f.follows["authors"]);
    // Only the followed author's post of each page, newest first.
    QList<qint64> expected;
    // Pages 1, 2, 3 should give 11, 21, 31; ids 12, 22, 32 belong to author 3 and must not appear.
    for (qint64 page : pages) expected.append(page * 10 + 1);
    QCOMPARE(ids(window["posts"]), expected);
    const Json params = f.site.calls[0].params;
    JSON_COMPARE(params["per_page"], Json(24));
    JSON_COMPARE(params["simple"], Json(1));
    JSON_COMPARE(params["order_by"], Json("created_at"));
    JSON_COMPARE(params["order"], Json("desc"));
    JSON_COMPARE(params["sticky"], Json("0"));
    JSON_COMPARE(params["with[0]"], Json("user"));
    QCOMPARE(params.contains("user_id"), author == 7);
  }

  // With no followed ids there is nothing to look for, so the load ends before any site read and
  // gives back the start page it was asked for, here 3.
  void nobodyFollowedReadsNoSite() {
    Fixture f;
    f.follows = Json{{"ids", Json::array()}, {"authors", Json::array()}};
    const Json window = test::await(f.store->load(0, 3));
    QVERIFY(f.site.calls.isEmpty());
    JSON_COMPARE(window["posts"], Json::array());
    JSON_COMPARE(window["has_more"], Json(false));
    JSON_COMPARE(window["next_page"], Json(3));
    QVERIFY(!window.contains("chronology") && !window.contains("scan_floor"));
  }

  // A pinned post can turn up on page 1 although it is far older than its neighbours. Showing it
  // at once would put it ahead of posts not read yet, so it is deferred until the scan floor, the
  // oldest date seen so far, has passed it or the feed has ended.
  void pinnedPostsWaitForTheScan() {
    Fixture f;
    f.totalPages = 2;
    f.rowsOf = [](qint64 page, const Json&) {
      if (page == 1) {
        return Json::array(
            {post(1, 7, "2026-11-20T10:00:00Z", {{"is_sticky", 1}}),       // newer than the floor
             post(2, 7, nullptr, {{"is_sticky", "1"}}),                    // undated
             post(3, 7, "2026-11-01T10:00:00Z", {{"is_sticky", true}}),    // older than the floor
             post(4, 7, "2026-11-15T10:00:00Z", {{"is_sticky", "true"}}),  // not pinned
             post(5, 3, "2026-11-10T10:00:00Z")});  // not followed, yet it sets the floor
      }
      return Json::array();
    };
    // Page 1 alone (an author filter reads one page): more pages remain.
    const Json partial = test::await(f.store->load(7, 1));
    // Post 5 sets the floor although its author is filtered out, because the floor says how far
    // the site's list was read and not what is shown.
    JSON_COMPARE(partial["scan_floor"], Json("2026-11-10T10:00:00.000Z"));
    JSON_COMPARE(partial["has_more"], Json(true));
    QCOMPARE(ids(partial["posts"]), (QList<qint64>{1, 4}));
    QCOMPARE(ids(partial["deferred_posts"]), (QList<qint64>{2, 3}));
    // All authors: pages 1 and 2 are read, the feed ends, everything is shown.
    const Json whole = test::await(f.store->load(0, 1));
    JSON_COMPARE(whole["has_more"], Json(false));
    // By date that is 20, 15 and 1 November, with the undated post at the end.
    QCOMPARE(ids(whole["posts"]), (QList<qint64>{1, 4, 3, 2}));
    QVERIFY(whole["deferred_posts"].empty());
  }

  // Checks the sort on its own, then the merge of a loaded window into the one on screen. The
  // merge takes paging values and followed ids from the newer window and keeps the copy of a post
  // that is already shown.
  void sortAndAppend() {
    Json posts = Json::array({post(1, 7), post(2, 7, "2026-11-02T10:00:00Z"), post(3, 7),
                              post(4, 7, "2026-11-02T18:00:00+08:00"), post(5, 7, "2026-11-02T09:00:00Z"),
                              post(6, 7, "nonsense")});
    sortFollowingPosts(posts);
    // Equal times: the higher id first; undated posts last in their earlier order.
    QCOMPARE(ids(posts), (QList<qint64>{4, 2, 5, 1, 3, 6}));

    Json current =
        Json{{"ids", {7}},
             {"selected", 0},
             {"posts", Json::array({post(10, 7, "2026-11-05T00:00:00", {{"title", "first"}})})},
             {"deferred_posts", Json::array({post(11, 7, "2026-10-01T00:00:00", {{"is_sticky", 1}})})}};
    Json next =
        Json{{"ids", {7}},
             {"selected", 0},
             {"chronology", 1},
             {"has_more", true},
             {"scan_floor", "2026-09-01T00:00:00.000Z"},
             {"next_page", 6},
             {"posts", Json::array({post(10, 7, "2026-11-05T00:00:00", {{"title", "second"}}),
                                    post(12, 8, "2026-10-05T00:00:00"), post(13, 7, "2026-10-04T00:00:00")})},
             {"deferred_posts", Json::array()}};
    const Json merged = appendFollowingWindow(current, next);
    // Post 10 is in both windows and appears once. Post 11, pinned and dated 1 October, is newer
    // than the new floor of 1 September, so it leaves the deferred list and sorts in after 13 of 4
    // October.
    QCOMPARE(ids(merged["posts"]), (QList<qint64>{10, 13, 11}));  // 12's author is no longer followed
    JSON_COMPARE(merged["posts"][0]["title"], Json("first"));
    JSON_COMPARE(merged["next_page"], Json(6));
    QVERIFY(merged["deferred_posts"].empty());  // the older floor lets the pinned post in
  }

  void followIdsAreSharedAndReusedForAMinute() {
    Fixture f;
    f.service.hold();
    // The two loads differ in author and so cannot share a whole load; what they share is the
    // follow id request that is still under way.
    auto one = f.store->load(0, 1);
    auto two = f.store->load(8, 1);
    f.service.release();
    test::await(std::move(one));
    test::await(std::move(two));
    QCOMPARE(f.service.calls.size(), 1);
    f.clock = f.clock.addSecs(59);
    test::await(f.store->load(7, 1));
    QCOMPARE(f.service.calls.size(), 1);
    // 59 + 2 = 61 seconds after the ids were read, which is past the minute.
    f.clock = f.clock.addSecs(2);
    test::await(f.store->load(7, 2));
    QCOMPARE(f.service.calls.size(), 2);
    QCOMPARE(f.service.calls[0].path, QStringLiteral("/dm/v1/follows/ids"));
  }

  // A load with the same author and start page joins the one already running. Three pages are read
  // instead of six and both callers get the same window.
  void equalLoadsShareOneSetOfRequests() {
    Fixture f;
    f.totalPages = 3;
    f.site.hold();
    int partials = 0;
    auto first = f.store->load(0, 1, [&](const Json&) { ++partials; });
    // Adding 100 would show up in the sum: the callback of the load that joined is not called.
    auto second = f.store->load(0, 1, [&](const Json&) { partials += 100; });
    f.site.release();
    JSON_COMPARE(test::await(std::move(first)), test::await(std::move(second)));
    QCOMPARE(f.site.calls.size(), 3);
    QCOMPARE(partials, 1);
  }

  // When a later page fails the load throws, but the window made from page 1 has been handed out
  // and cached by then. It is not marked fresh, so it can be shown without passing for a complete
  // load.
  void extraPageFailureKeepsThePartialWindow() {
    Fixture f;
    f.totalPages = 3;
    f.fails = [](qint64 page) { return page == 3; };
    std::optional<Json> partial;
    QVERIFY_THROWS_EXCEPTION(ApiFailure,
                             test::await(f.store->load(0, 1, [&](const Json& w) { partial = w; })));
    QCOMPARE(f.pagesRead(), (QList<qint64>{1, 2, 3}));
    QVERIFY(partial);
    // Page 2 was answered as well, yet the partial window holds page 1 alone.
    QCOMPARE(ids((*partial)["posts"]), (QList<qint64>{11}));
    QVERIFY(f.store->cached(0) == partial);
    QVERIFY(!f.store->fresh(0));
    // A failing first page caches nothing.
    f.fails = [](qint64 page) { return page == 1; };
    // Author 5 is not followed, but windows are cached under the author asked for, so 5 is the key
    // to check.
    QVERIFY_THROWS_EXCEPTION(ApiFailure, test::await(f.store->load(5, 1)));
    QVERIFY(!f.store->cached(5));
  }

  void freshnessAndWindowCap() {
    Fixture f;
    test::await(f.store->load(1, 1));
    QVERIFY(f.store->fresh(1));
    // The limit is exclusive: at exactly 60 seconds a window is stale, though still there to show.
    f.clock = f.clock.addSecs(60);
    QVERIFY(!f.store->fresh(1));
    QVERIFY(f.store->cached(1));
    // Authors 2 to 12 add eleven windows to the one of author 1, which fills the cache without
    // dropping any.
    for (qint64 author = 2; author <= 12; ++author) test::await(f.store->load(author, 1));  // 12 windows
    // Without this reload author 1 would be the oldest and would be dropped in place of 2.
    test::await(f.store->load(1, 1));   // loaded again: now the newest
    test::await(f.store->load(13, 1));  // the 13th key drops the oldest, author 2's
    QVERIFY(!f.store->cached(2));
    QVERIFY(f.store->cached(1) && f.store->cached(3) && f.store->cached(13));
  }

  // Timelines are the merged lists a page leaves behind with its scroll offset. They age like
  // windows but have limits of their own, on the length of one timeline and on how many are kept.
  void timelines() {
    Fixture f;
    Json window = Json{{"posts", Json::array({post(1, 7)})}};
    f.store->rememberTimeline(7, window, 120.5);
    QCOMPARE(f.store->timelineOffset(7), 120.5);
    QVERIFY(f.store->timelineFresh(7));
    f.clock = f.clock.addSecs(60);
    QVERIFY(!f.store->timelineFresh(7));
    QVERIFY(f.store->timeline(7));
    Json big = Json{{"posts", Json::array()}};
    for (int i = 1; i <= 401; ++i) big["posts"].push_back(post(i, 7));
    f.store->rememberTimeline(7, big, 0);
    QVERIFY(!f.store->timeline(7));  // too long to keep, and the older one is gone as well
    // Seven are remembered and the first is gone, so six are kept.
    for (qint64 author = 1; author <= 7; ++author) f.store->rememberTimeline(author, window, 0);
    QVERIFY(!f.store->timeline(1));
    QVERIFY(f.store->timeline(2) && f.store->timeline(7));
    // Without an identity nothing is stored, so a page closing after a sign-out leaves no timeline
    // behind.
    f.ready = false;
    f.store->rememberTimeline(9, window, 0);
    QVERIFY(!f.store->timeline(9));
  }

  void changesDuringALoadFailWith409_data() {
    QTest::addColumn<bool>("clear");
    QTest::newRow("store cleared") << true;
    QTest::newRow("identity gone") << false;
  }
  void changesDuringALoadFailWith409() {
    QFETCH(bool, clear);
    Fixture f;
    f.totalPages = 3;
    // Holding the site stops the load after it has the follow ids and before its first page
    // arrives, the moment at which the change is made.
    f.site.hold();
    auto running = f.store->load(0, 1);
    if (clear) {
      f.store->clear();
    } else {
      f.ready = false;
    }
    f.site.release();
    try {
      test::await(std::move(running));
      QFAIL("the load went on");
    } catch (const ApiFailure& failure) {
      QCOMPARE(failure.code(), 409);
      QCOMPARE(failure.message(), QStringLiteral("账号或关注列表已变化"));
    }
    // The page that arrived after the change must not reach the cache, not even as a partial
    // window.
    QVERIFY(!f.store->cached(0));
    // Clearing counts as a new generation; losing the identity on its own does not.
    QCOMPARE(f.store->generation(), clear ? 1 : 0);
    // A cleared store asks for the follow ids again.
    f.ready = true;
    test::await(f.store->load(0, 1));
    // The clock has not moved, so after the identity returns the ids read before are still within
    // their minute and serve again. Clearing forgot them, which costs a second request.
    QCOMPARE(f.service.calls.size(), clear ? 2 : 1);
  }
};

QTEST_GUILESS_MAIN(FollowingFeedStoreTest)
#include "tst_following_feed_store.moc"
