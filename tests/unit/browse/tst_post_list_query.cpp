// What each list route asks the site for, its pane keys, and the ranking period on the site's
// calendar.
#include <QtTest>

#include "core/browse/post_list_query.h"
#include "core/reader/rank_parameters.h"

using post_list::ListRoute;

namespace {
// The hour is late enough that the UTC date and the site's date differ. The daily rank row depends
// on it: 2 March is day 31 + 28 + 2 = 61, while the UTC date would give 60.
const QDateTime now(QDate(2026, 3, 1), QTime(18, 30), QTimeZone::utc());  // 2 March 02:30 at UTC+8
// A fragment without braces, placed by the rows after the page number. Parameters are compared as
// dumped text, so the order of the keys here is part of what is tested.
const char* common =
    R"("per_page":24,"simple":"1","include":"user,categories:simple","with[0]":"user","with[1]":"categories")";
}  // namespace

// Covers the steps of a list load separately: a route, the user id, the clock and the filter flag
// become a path and parameters; the home filter then adds its categories and sifts the answer; the
// key functions name the pane. The rank rows here check that the period is placed in the request,
// and rankPeriod() checks the calendar arithmetic itself.
class PostListQueryTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void requestByKind_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("status");
    QTest::addColumn<qint64>("id");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("params");
    const QString c = QString::fromLatin1(common);
    QTest::newRow("home page 1 asks for pinned") << "home"
                                                 << ""
                                                 << "" << qint64(0) << 1 << "post/list"
                                                 << R"({"page":1,)" + c + R"(,"sticky":"1"})";
    QTest::newRow("home page 2 does not") << "home"
                                          << ""
                                          << "" << qint64(0) << 2 << "post/list"
                                          << R"({"page":2,)" + c + "}";
    QTest::newRow("category") << "posts"
                              << ""
                              << "" << qint64(12) << 3 << "post/list"
                              << R"({"page":3,)" + c + R"(,"category_in[0]":12})";
    // Id 0 stands for no category, so the category parameter is left out rather than sent as 0.
    QTest::newRow("category 0 lists all") << "posts"
                                          << ""
                                          << "" << qint64(0) << 1 << "post/list"
                                          << R"({"page":1,)" + c + "}";
    QTest::newRow("post search") << "search"
                                 << "雪"
                                 << "" << qint64(0) << 1 << "post/search"
                                 << R"({"page":1,)" + c + R"(,"search":"雪"})";
    // The status "authors" turns the search into one for users: another path, its own page size of
    // 20, the search text ahead of the page, and none of the common fields.
    QTest::newRow("author search sends only its own") << "search"
                                                      << "雪"
                                                      << "authors" << qint64(0) << 2 << "user/list"
                                                      << R"({"search":"雪","page":2,"per_page":20})";
    // An empty status falls back to daily. The period fields follow the common ones in the order
    // year, type, value.
    QTest::newRow("rank defaults to daily")
        << "rank"
        << ""
        << "" << qint64(0) << 1 << "post/rank"
        << R"({"page":1,)" + c + R"(,"year":2026,"date_type":"daily","date_value":61})";
    QTest::newRow("rank monthly") << "rank"
                                  << ""
                                  << "monthly" << qint64(0) << 1 << "post/rank"
                                  << R"({"page":1,)" + c +
                                         R"(,"year":2026,"date_type":"monthly","date_value":3})";
    // The id 7 is the user id given to the request call, since the route's own id is 0. In the
    // author row below it is the other way round: 2001 comes from the route and 7 is not used.
    QTest::newRow("favourites are the user's") << "favorites"
                                               << ""
                                               << "" << qint64(0) << 1 << "user/favoritePost"
                                               << R"({"page":1,)" + c + R"(,"id":7})";
    QTest::newRow("author posts") << "authorPosts"
                                  << ""
                                  << "" << qint64(2001) << 1 << "user/post"
                                  << R"({"page":1,)" + c + R"(,"id":2001})";
  }
  void requestByKind() {
    QFETCH(QString, kind);
    QFETCH(QString, search);
    QFETCH(QString, status);
    QFETCH(qint64, id);
    QFETCH(int, page);
    QFETCH(QString, path);
    QFETCH(QString, params);
    // The filter flag is off for all rows, so even the home rows must come back without
    // homeFilter. The pane key "key" must not show up in the parameters.
    const auto request = post_list::request(ListRoute{kind, search, status, id, page, "key"}, 7, now, false);
    QCOMPARE(request.path, path);
    QCOMPARE(QString::fromStdString(request.params.dump()), params);
    QVERIFY(!request.homeFilter);
  }

  void homeFilterAddsCategoriesAndKeepsTheSelection() {
    auto request = post_list::request(ListRoute{"home", "", "", 0, 1, "k"}, 7, now, true);
    QVERIFY(request.homeFilter);
    // Adding the categories is a separate step after the request is built. The indexes follow the
    // order of the selection, so 31 stays ahead of 2 instead of being sorted.
    post_list::addCategories(request, {31, 2});
    QCOMPARE(request.params["category_in[0]"], Json(31));
    QCOMPARE(request.params["category_in[1]"], Json(2));
    // The filter never applies elsewhere.
    QVERIFY(!post_list::request(ListRoute{"rank", "", "", 0, 1, "k"}, 7, now, true).homeFilter);

    const Json answer = Json::parse(R"({"data":[{"id":1,"is_sticky":1,"categories":[{"id":5}]},
      {"id":2,"categories":[{"id":31}]},{"id":3}],"meta":{"pagination":{"total_pages":4}}})");
    // Only post 2 carries category 31. Post 1 goes although it is pinned, and post 3 goes because
    // it has no categories at all.
    const Json kept = post_list::keepSelected(answer, {31});
    QCOMPARE(kept["data"].size(), size_t(1));
    QCOMPARE(kept["data"][0]["id"], Json(2));
    // The page total is passed through as the site sent it, although the page now holds fewer
    // posts; the page bar still counts the site's pages.
    QCOMPARE(kept["meta"], answer["meta"]);
  }

  void keys_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("cacheKey");
    QTest::addColumn<QString>("reloadKey");
    // Only home puts the selection into its keys: another selection gives another cache entry, and
    // a change of the selection or of the number 3 gives another reload key.
    QTest::newRow("home") << "home"
                          << "list:KEY:1,5"
                          << "1,5:3";
    // Outside home the selection is ignored, but the closing colon stays in the cache key.
    QTest::newRow("category") << "posts"
                              << "list:KEY:"
                              << "";
    QTest::newRow("rank") << "rank"
                          << "list:KEY:"
                          << "";
    QTest::newRow("search") << "search"
                            << "list:KEY:"
                            << "";
    QTest::newRow("author posts are cached") << "authorPosts"
                                             << "list:KEY:"
                                             << "";
    // An empty cache key means the list is not cached.
    QTest::newRow("favourites never") << "favorites"
                                      << ""
                                      << "";
  }
  void keys() {
    QFETCH(QString, kind);
    QFETCH(QString, cacheKey);
    QFETCH(QString, reloadKey);
    // Only the kind varies between rows, so any difference in the keys comes from it.
    const ListRoute route{kind, "", "", 0, 1, "KEY"};
    QCOMPARE(post_list::cacheKey(route, "1,5"), cacheKey);
    QCOMPARE(post_list::reloadKey(route, "1,5", 3), reloadKey);
  }

  void rankPeriod_data() {
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QString>("option");
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("value");
    const QTimeZone utc = QTimeZone::utc();
    // 1 January 2026 is a Thursday: its week starts on Sunday 28 December 2025.
    QTest::newRow("daily first day") << QDateTime(QDate(2026, 1, 1), QTime(0, 0), utc) << "daily" << 2026
                                     << 1;
    // 16:00 UTC is midnight at UTC+8, so the day and the year both roll over: 31 December 2025
    // becomes day 1 of 2026.
    QTest::newRow("UTC evening is the next day at UTC+8")
        << QDateTime(QDate(2025, 12, 31), QTime(16, 0), utc) << "daily" << 2026 << 1;
    // Saturday 3 January is six days after the Sunday that opened the week, so it is still week 1;
    // the next row is one day later and opens week 2.
    QTest::newRow("weekly before the first Sunday")
        << QDateTime(QDate(2026, 1, 3), QTime(12, 0), utc) << "weekly" << 2026 << 1;
    QTest::newRow("weekly first Sunday")
        << QDateTime(QDate(2026, 1, 4), QTime(12, 0), utc) << "weekly" << 2026 << 2;
    // 15 July is 199 days after 28 December 2025: 199 / 7 gives 28 full weeks, so it falls in week
    // 29.
    QTest::newRow("weekly mid year") << QDateTime(QDate(2026, 7, 15), QTime(12, 0), utc) << "weekly" << 2026
                                     << 29;
    // 1 January 2027 is a Friday: from Sunday 27 December 2026 the week is the next year's first.
    QTest::newRow("weekly last days are week 1")
        << QDateTime(QDate(2026, 12, 27), QTime(12, 0), utc) << "weekly" << 2026 << 1;
    // 26 December is 363 days after the first week's Sunday: 51 full weeks have passed, which
    // makes it week 52, the last before the count returns to 1.
    QTest::newRow("weekly the day before")
        << QDateTime(QDate(2026, 12, 26), QTime(12, 0), utc) << "weekly" << 2026 << 52;
    // 17:00 UTC on 30 November is already 1 December at UTC+8, hence month 12.
    QTest::newRow("monthly") << QDateTime(QDate(2026, 11, 30), QTime(17, 0), utc) << "monthly" << 2026 << 12;
    QTest::newRow("any other option is monthly")
        << QDateTime(QDate(2026, 5, 2), QTime(0, 0), utc) << "yearly" << 2026 << 5;
  }
  void rankPeriod() {
    QFETCH(QDateTime, time);
    QFETCH(QString, option);
    QFETCH(int, year);
    QFETCH(int, value);
    const Json params = reader::rankParameters(option, time);
    // The year is that of the date at UTC+8, even when the week is counted as the next year's: 27
    // December 2026 gives 2026 together with week 1.
    QCOMPARE(params["year"], Json(year));
    // The option is sent on as given, so "yearly" keeps its name although its value is worked out
    // as a month.
    QCOMPARE(params["date_type"], Json(option.toStdString()));
    QCOMPARE(params["date_value"], Json(value));
  }
};

QTEST_GUILESS_MAIN(PostListQueryTest)
#include "tst_post_list_query.moc"
