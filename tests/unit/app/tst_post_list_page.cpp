// The post list controller against the fake site: what each route sends, the home filter (an
// empty selection sends nothing, the tree is loaded first), pinned posts first on home, the cache
// keys of the pane, author search rows, the first screen's pictures asked for with the answer, and
// where taps and paging go.
#include <QBuffer>
#include <QImage>
#include <QtTest>

#include "core/state/app_state.h"
#include "look/desk_scope.h"
#include "pages/browse/post_list_page_state.h"
#include "site_fixture.h"
#include "test_await.h"
#include "ui/images/image_cache.h"
#include "ui/images/shared_pictures.h"
#include "ui/shared_actions.h"

namespace {

// One row as the site's post lists send it. The single category is what the home filter is tested
// against, and is_sticky goes out as the number 1 or 0, not as a JSON boolean.
Json post(qint64 id, qint64 category, bool sticky = false) {
  return Json{{"id", id},
              {"title", "作品 " + std::to_string(id)},
              {"user", {{"id", 9}, {"nickname", "青岚"}}},
              {"categories", Json::array({Json{{"id", category}, {"name", "分类"}}})},
              {"is_sticky", sticky ? 1 : 0}};
}

// Wraps rows in the site's success envelope. The page count sits under meta.pagination and
// surfaces as pageCount(), so the default of 3 is what the home test expects.
Json listAnswer(Json rows, int pages = 3) {
  return Json{{"code", 0}, {"data", rows}, {"meta", {{"pagination", {{"total_pages", pages}}}}}};
}

}  // namespace

// Qt Test runs all the functions on one object, so init() and cleanup() rebuild the site, the
// signed-in state and the scope around each of them. A test makes its controller with page(),
// waits on loaded(), then compares what the site was asked with what the controller shows. Taps do
// not navigate: they end up in `opened`.
class PostListPageTest : public QObject {
  Q_OBJECT

  std::unique_ptr<SiteFixture> fixture;
  std::unique_ptr<AppState> state;
  // Built on the raw pointer of `state`, so it has to go before it; declared later, it is also
  // destroyed first.
  std::unique_ptr<DeskScope> scope;
  // Routes the controllers asked for, oldest first, as the scope's callback records them.
  QList<DeskRoute> opened;

  // Does by hand what a QML engine would do: the properties are set first, componentComplete()
  // comes last. The clock is fixed before that too, because the daily ranking sends a value
  // derived from the date. The caller owns the controller, which must not outlive `scope`.
  std::unique_ptr<PostListPageState> page(const DeskRoute& route) {
    auto controller = std::make_unique<PostListPageState>();
    controller->clock = [] { return QDateTime(QDate(2026, 3, 1), QTime(18, 30), QTimeZone::utc()); };
    controller->setScope(scope.get());
    controller->setRoute(route);
    controller->componentComplete();
    return controller;
  }
  // Polled through QTRY_VERIFY, which keeps the event loop running so that the replies can arrive.
  static bool loaded(PostListPageState& page) { return !page.pane()->loading(); }

 private Q_SLOTS:
  void init() {
    fixture = std::make_unique<SiteFixture>();
    fixture->addUser(7, "hoshino", "星野");
    // Later routes win: the general ones first.
    fixture->site->onPrefix("GET", "/api/v1/post/",
                            FakeReply::json(listAnswer(Json::array({post(201, 2)}), 1)));
    fixture->site->onPrefix("GET", "/api/v1/user/", FakeReply::json(listAnswer(Json::array(), 0)));
    fixture->site->on("GET", "/api/v1/category/list", FakeReply::json(Json::parse(R"({"code":0,"data":[
        {"id":1,"name":"游戏","children":[{"id":11,"name":"角色扮演"}]},{"id":2,"name":"动画"}]})")));
    // The pinned post 103 stands third and 101 comes twice. With sticky=1 another 103 goes in
    // front, so home receives 103, 101, 102, 103, 101 and has both repeats to drop.
    fixture->site->on("GET", "/api/v1/post/list", [](const RecordedRequest& request) {
      Json rows = Json::array({post(101, 11), post(102, 2), post(103, 1, true), post(101, 11)});
      if (request.queryItem("sticky") == "1") rows.insert(rows.begin(), post(103, 1, true));
      return FakeReply::json(listAnswer(rows));
    });
    fixture->site->on("GET", "/api/v1/user/list",
                      FakeReply::json(listAnswer(
                          Json::array({Json{{"id", 2001}, {"nickname", "青岚"}, {"post_count", 12}}}), 1)));
    // The routes are all in place by now, since signing in already reads the category tree from
    // the site.
    state = fixture->startedState();
    fixture->signIn(*state, "hoshino");
    // The category tree the sign-in reads is in before a page starts (it would reload the page).
    QTRY_VERIFY(!state->categories().empty());
    opened.clear();
    scope = std::make_unique<DeskScope>(state.get(), [this](const DeskRoute& route) { opened << route; });
    // Start-up and sign-in have made requests of their own; from here on the counts belong to the
    // page under test.
    fixture->site->clearRequests();
  }
  // Users go before what they use: the scope points at the state, and the state talks to the
  // fixture's site.
  void cleanup() {
    scope.reset();
    state.reset();
    fixture.reset();
  }

  void homeShowsPinnedFirstWithoutRepeats() {
    auto home = page(DeskRoute("home", "发现"));
    QTRY_VERIFY(loaded(*home));
    const auto sent = fixture->site->requestsTo("/api/v1/post/list");
    // The pinned posts come with the ordinary list in one request, not through a second one.
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].queryItem("sticky"), QStringLiteral("1"));
    QCOMPARE(sent[0].queryItem("per_page"), QStringLiteral("24"));
    // Of 103, 101, 102, 103, 101 the first of each id stays, which leaves 103, 101, 102.
    const Json rows = home->posts()->records();
    QCOMPARE(rows.size(), size_t(3));
    QCOMPARE(rows[0]["id"], Json(103));
    QCOMPARE(rows[1]["id"], Json(101));
    QCOMPARE(home->pageCount(), 3);
    QCOMPARE(home->posts()->data(home->posts()->index(0), Qt::UserRole + 3).toBool(), true);  // pinned
    // The key ends in "all" as no home filter is set.
    QCOMPARE(home->pane()->cacheKey(), QStringLiteral("list:") + DeskRoute("home", "发现").key() + ":all");
  }

  void otherListsKeepTheSiteOrder() {
    // The last two route arguments are the id and the page: 11 is sent as the category, 2 is the
    // page.
    auto list = page(DeskRoute("posts", "角色扮演", {}, {}, 11, 2));
    QTRY_VERIFY(loaded(*list));
    const auto sent = fixture->site->requestsTo("/api/v1/post/list");
    QCOMPARE(sent.size(), 1);
    QVERIFY(!sent[0].query().hasQueryItem("sticky"));
    QCOMPARE(sent[0].queryItem("category_in[0]"), QStringLiteral("11"));
    QCOMPARE(list->posts()->count(), 4);  // repeats are the site's business here
  }

  void emptySelectionAsksNothing() {
    // An empty list is a selection of nothing. It differs from a filter that was never set, with
    // which home asks for everything.
    test::await(state->setHomeCategories(QList<qint64>{}));
    auto home = page(DeskRoute("home", "发现"));
    QTRY_VERIFY(loaded(*home));
    QVERIFY(fixture->site->requestsTo("/api/v1/post/list").isEmpty());
    QVERIFY(home->empty());
    QCOMPARE(home->emptyTitle(), QStringLiteral("这里还很安静"));
    // Even with no answer to count from, there is one page rather than none.
    QCOMPARE(home->pageCount(), 1);
    QCOMPARE(home->filterSummary(), QStringLiteral("未勾选分类"));
  }

  void filterLoadsTheTreeFirstAndKeepsOnlySelectedPosts() {
    // 11 is in the site's tree, 99 is not.
    test::await(state->setHomeCategories(QList<qint64>{11, 99}));
    // Drops the tree read at sign-in, so the page has to fetch it before it can tell which
    // selected ids still exist.
    state->keepCategories(Json::array());
    fixture->site->clearRequests();
    auto home = page(DeskRoute("home", "发现"));
    // Waiting for rows as well keeps a load that settles without any from ending the wait early.
    QTRY_VERIFY(loaded(*home) && home->posts()->count() > 0);
    QVERIFY(!state->categories().empty());  // the tree came first
    const auto lists = fixture->site->requestsTo("/api/v1/post/list");
    QVERIFY(!lists.isEmpty());
    // The last request counts, because a tree that arrives can make the page load again.
    QCOMPARE(lists.last().queryItem("category_in[0]"), QStringLiteral("11"));
    QVERIFY(lists.last().queryItem("category_in[1]").isEmpty());  // 99 left the tree
    QCOMPARE(home->posts()->count(), 1);  // the pinned post of category 1 is not selected
    QCOMPARE(home->posts()->records()[0]["id"], Json(101));
    // The summary counts the saved selection, 11 and 99, although only 11 was sent.
    QCOMPARE(home->filterSummary(), QStringLiteral("仅显示已选的 2 个分类"));
  }

  void rankDefaultsToDaily() {
    auto rank = page(DeskRoute("rank", "人气排行"));
    QTRY_VERIFY(loaded(*rank));
    QCOMPARE(rank->rankOption(), QStringLiteral("daily"));
    const auto sent = fixture->site->requestsTo("/api/v1/post/rank");
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].queryItem("date_type"), QStringLiteral("daily"));
    // 61 matches the one-based day of the year of 2 March (31 + 28 + 2), the date that 18:30 UTC
    // on 1 March already has at UTC+8.
    QCOMPARE(sent[0].queryItem("date_value"), QStringLiteral("61"));
    // Choosing another ranking opens a new route with the choice as its status.
    rank->chooseRank("weekly");
    QCOMPARE(opened.last().kind(), QStringLiteral("rank"));
    QCOMPARE(opened.last().status(), QStringLiteral("weekly"));
  }

  void favouritesAreNeverCachedByThePane() {
    auto favourites = page(DeskRoute("favorites", "我的收藏"));
    QTRY_VERIFY(loaded(*favourites));
    QVERIFY(favourites->pane()->cacheKey().isEmpty());
    // The route carries no id; the 7 is the signed-in user's.
    QCOMPARE(fixture->site->requestsTo("/api/v1/user/favoritePost").at(0).queryItem("id"),
             QStringLiteral("7"));
    QVERIFY(favourites->empty());
    auto author = page(DeskRoute("authorPosts", "青岚的作品", {}, {}, 2001));
    // The contrast to favourites: this key is there at once, without waiting for the load.
    QVERIFY(!author->pane()->cacheKey().isEmpty());
  }

  void authorSearchShowsPeople() {
    auto search = page(DeskRoute("search", "搜索", "青", "authors"));
    QTRY_VERIFY(loaded(*search));
    QVERIFY(search->authorSearch());
    QCOMPARE(search->authors()->count(), 1);
    // The same role number holds the pinned flag in the posts model; here it is the line about the
    // author.
    QCOMPARE(search->authors()->data(search->authors()->index(0), Qt::UserRole + 3).toString(),
             QStringLiteral("UID 2001 · 12 篇投稿"));
    QCOMPARE(search->subtitle(), QStringLiteral("“青”的搜索结果"));
    search->openAuthor(2001);
    QCOMPARE(opened.last().kind(), QStringLiteral("author"));
    QCOMPARE(opened.last().id(), qint64(2001));
    // The empty tab leaves the author search: the search text is kept and paging starts again at
    // 1.
    search->chooseSearchTab("");
    QCOMPARE(opened.last().search(), QStringLiteral("青"));
    QCOMPARE(opened.last().page(), 1);

    // Replaces the answer from init(), as later routes win.
    fixture->site->on("GET", "/api/v1/user/list", FakeReply::json(listAnswer(Json::array(), 1)));
    auto none = page(DeskRoute("search", "搜索", "无人", "authors"));
    QTRY_VERIFY(loaded(*none));
    QCOMPARE(none->emptyTitle(), QStringLiteral("没有找到作者"));
  }

  // The covers and avatars of the answer's first rows (each address once, none the picture box
  // would not fetch) are asked for as the answer arrives, before any card exists, under the key
  // the cards' picture box loads them with; the page says when they are in.
  void firstScreenPicturesLoadWithTheAnswer() {
    // A real PNG, encoded in memory, because the picture has to decode before it can be in the
    // cache at the end.
    QImage picture(8, 5, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(picture.save(&buffer, "PNG"));
    // Holds back the replies under /uploads/ until it is opened, so the pending state can be
    // observed without a race.
    auto gate = ReplyGate::make();
    FakeReply served = FakeReply::text(png, 200, "image/png");
    served.gate = gate;
    fixture->site->onPrefix("GET", "/uploads/", served);
    const auto address = [this](const std::string& path) {
      return fixture->site->url(QString::fromStdString("/uploads/" + path)).toString().toStdString();
    };
    Json rows = Json::array();
    // Two rows more than the twelve whose pictures are fetched ahead. The avatars alternate
    // between a0 and a1, so each address repeats.
    for (int i = 0; i < 14; ++i) {
      Json row = post(400 + i, 2);
      row["thumb"] = address("c" + std::to_string(i) + ".png");
      row["user"]["avatar"] = address("a" + std::to_string(i % 2) + ".png");
      rows.push_back(row);
    }
    // Row 3 is among the first twelve, so it is the scheme that keeps this cover from being
    // fetched, not its position.
    rows[3]["thumb"] = "ftp://pictures.example/c3.png";
    fixture->site->on("GET", "/api/v1/post/list", FakeReply::json(listAnswer(rows)));

    auto list = page(DeskRoute("posts", "动画", {}, {}, 2));
    QSignalSpy changed(list.get(), &PostListPageState::picturesChanged);
    // The list counts as loaded while its pictures are still held: the rows do not wait for them.
    QTRY_VERIFY(loaded(*list));
    QVERIFY(list->picturesPending());
    // The pictures are on their way (held at the site) before any card exists.
    const auto asking = [this] {
      const auto all = fixture->site->requests();
      return std::any_of(all.begin(), all.end(),
                         [](const RecordedRequest& r) { return r.path.startsWith("/uploads/"); });
    };
    QTRY_VERIFY_WITH_TIMEOUT(asking(), 30000);
    QVERIFY(list->picturesPending());

    gate->open();
    QTRY_VERIFY(!list->picturesPending());
    QVERIFY(changed.size() >= 1);
    // Twelve rows: eleven covers (one is not fetched) and the two avatars.
    for (const char* path : {"/uploads/c0.png", "/uploads/a0.png", "/uploads/c11.png"}) {
      // c11 belongs to the twelfth and last row covered; a0 is shared by six of the twelve and is
      // still asked for once.
      const auto asked = fixture->site->requestsTo(path);
      QCOMPARE(asked.size(), 1);
      QCOMPARE(asked[0].header("Referer"), SharedActions::siteReferer().toUtf8());
    }
    QVERIFY(fixture->site->requestsTo("/uploads/c3.png").isEmpty());
    QVERIFY(fixture->site->requestsTo("/uploads/c12.png").isEmpty());
    // The decode width is part of the key. Pictures loaded ahead under another width would not be
    // found by the cards.
    const auto key = shared_pictures::key(QString::fromStdString(address("c0.png")));
    QVERIFY(key && key->decodeWidth == SharedActions::pictureWidth());
    QVERIFY(ImageCache::shared().contains(*key));
  }

  void pagingAndTapsOpenRoutes() {
    auto list = page(DeskRoute("posts", "动画", {}, {}, 2, 1));
    QTRY_VERIFY(loaded(*list));
    list->openPage(1);  // the page shown
    QVERIFY(opened.isEmpty());
    // 3 is the last page the site's answer allows.
    list->openPage(3);
    QCOMPARE(opened.last().key(), DeskRoute("posts", "动画", {}, {}, 2, 3).key());
    list->openPost(102);
    QCOMPARE(opened.last().kind(), QStringLiteral("article"));
    QCOMPARE(opened.last().title(), QStringLiteral("作品详情"));
    QCOMPARE(opened.last().id(), qint64(102));
  }
};

// The class is declared in a .cpp file, so its moc output has to be included below it.
QTEST_MAIN(PostListPageTest)
#include "tst_post_list_page.moc"
