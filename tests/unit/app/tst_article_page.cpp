// The article page's controller against the TLS fake site: the post and its converted body, the
// download cards, favourite round trips, the history entry once per opening, and the preview's
// account rules.
#include <QSignalSpy>
#include <QtTest>

#include "core/net/api.h"
#include "core/state/app_state.h"
#include "fake_site_reading.h"
#include "pages/reading/article_page_state.h"
#include "site_fixture.h"
#include "test_await.h"
#include "ui/async_pane_state.h"

using Json = nlohmann::ordered_json;

namespace {

// Opens article pages on a loopback fake site and checks what they show, what they request and
// what they leave in the reading history. This builds the post the site serves: two download
// boxes, one with a link and one without, an author with no nickname, and a lock. init stores post
// 41 by user 7 and post 42 by user 8, so the signed-in user owns just the first. page() then opens
// one, and each test waits for its pane before looking further.
Json post(qint64 id, qint64 author) {
  Json p = Json::object();
  p["id"] = id;
  p["title"] = "夏日合集";
  p["content"] = "<p>正文</p>[dlbox title='本体' link1='盘|https://pan.example/1'][dlbox title='补丁']";
  p["user"] = Json{{"id", author}, {"nickname", ""}, {"avatar", ""}};
  p["user_id"] = author;
  p["categories"] = Json::array({Json{{"id", 3}, {"name", "音乐"}}});
  p["created_at"] = "2024-05-01T10:00:00Z";
  p["view_count"] = 12;
  p["is_locked"] = true;
  return p;
}

}  // namespace

class ArticlePageTest : public QObject {
  Q_OBJECT

  std::unique_ptr<SiteFixture> fixture;
  std::unique_ptr<FakeReadingSite> reading;
  std::unique_ptr<AppState> state;
  // What the fake site answers from; an id not in here is reported as missing.
  QMap<qint64, Json> posts;
  qint64 signedIn = 0;

  // start() comes last, since the id and the preview flag decide what is requested.
  std::unique_ptr<ArticlePageState> page(qint64 id, bool preview = false) {
    auto p = std::make_unique<ArticlePageState>();
    p->setAppState(state.get());
    p->setPostId(id);
    p->setPreview(preview);
    p->start();
    return p;
  }
  // Signs in on both sides: the app state through the fixture, and the fake site through signedIn.
  void signIn() {
    fixture->signIn(*state, "mika");
    signedIn = 7;
  }

 private Q_SLOTS:
  void init() {
    fixture = std::make_unique<SiteFixture>();
    fixture->addUser(7, "mika", "美香");
    reading = std::make_unique<FakeReadingSite>(*fixture->site);
    reading->user = [this] { return signedIn; };
    reading->post = [this](qint64 id) -> std::optional<Json> {
      // Checked first because QMap's operator[] would insert an empty post for an unknown id.
      if (!posts.contains(id)) return std::nullopt;
      return posts[id];
    };
    posts[41] = post(41, 7);
    posts[42] = post(42, 8);
    state = fixture->startedState();
  }
  // The state goes first and the fixture last, as the later ones are built on the fixture. Posts
  // and signedIn live in the shared test object and would leak into the next test.
  void cleanup() {
    state.reset();
    reading.reset();
    fixture.reset();
    posts.clear();
    signedIn = 0;
  }

  void showsThePostAndItsCards() {
    auto p = page(42);
    // The body is converted after the post arrives, so having data is not enough to check it.
    QTRY_VERIFY(p->pane()->hasData() && !p->converting());
    const RecordedRequest asked = fixture->site->requestsTo("/api/v1/post/info").last();
    QCOMPARE(asked.queryItem("include"), QStringLiteral("user,tags,categories,favorited,upvoted"));
    // An ordinary opening counts as a view, unlike a preview.
    QVERIFY(!asked.query().hasQueryItem("exclude_view"));
    QCOMPARE(p->title(), QStringLiteral("夏日合集"));
    // The empty nickname falls back to a general author name.
    QCOMPARE(p->authorName(), QStringLiteral("墨舍作者"));
    QCOMPARE(p->authorId(), 8);
    QVERIFY(p->metaLine().endsWith(QStringLiteral("  ·  12 次阅读")));
    // Each dlbox leaves a numbered marker in the body, and its content moves to the card of the
    // same position.
    QCOMPARE(p->bodyHtml(), QStringLiteral("<p>正文</p><p>◇ 资源 1</p><p>◇ 资源 2</p>"));
    const QVariantList cards = p->resources();
    QCOMPARE(cards.size(), 2);
    QCOMPARE(cards[0].toMap()["links"].toList().size(), 1);
    QCOMPARE(cards[1].toMap()["title"].toString(), QStringLiteral("补丁"));
    // A box without links still gets a card, which keeps the cards in step with the markers.
    QVERIFY(cards[1].toMap()["links"].toList().isEmpty());
    QCOMPARE(p->categories().size(), 1);
    // Follows from is_locked in the post.
    QVERIFY(p->commentsClosed());
    QVERIFY(!p->favorite());
    QCOMPARE(p->sourceUrl(), fixture->site->origin() + QStringLiteral("/archives/42"));
    QCOMPARE(p->siteButtonText(), QStringLiteral("在官网查看原文"));
  }

  void favoriteRoundTrip() {
    signIn();
    auto p = page(42);
    QTRY_VERIFY(p->pane()->hasData());
    QVERIFY(!p->favorite());
    // The same call adds and removes: the first sets the favourite, the second clears it.
    test::await(p->favoriteTask(nullptr));
    QVERIFY(p->favorite());
    QVERIFY(!p->favoriteBusy());
    QVERIFY(reading->favorite(7, 42));
    QCOMPARE(fixture->site->requestsTo("/api/v1/post/favorite").last().json(), Json::parse(R"({"id":42})"));
    test::await(p->favoriteTask(nullptr));
    QVERIFY(!p->favorite());
    QVERIFY(!reading->favorite(7, 42));
    // A refused request keeps the old state and frees the button.
    signedIn = 0;
    test::await(p->favoriteTask(nullptr));
    QVERIFY(!p->favorite());
    QVERIFY(!p->favoriteBusy());
  }

  void historyOncePerOpening() {
    signIn();
    auto first = page(41);
    QTRY_VERIFY(first->historyRecorded());
    QTRY_COMPARE(state->history().size(), size_t(1));
    // Reloads and rebuilds of the same page add nothing.
    first->pane()->reload();
    QTRY_VERIFY(!first->pane()->loading());
    // Raised by hand to stand for any state change that makes the page refresh.
    Q_EMIT state->changed();
    QCOMPARE(state->history().size(), size_t(1));
    auto other = page(42);
    QTRY_COMPARE(state->history().size(), size_t(2));
    QCOMPARE(api::number(state->history()[0]["id"]), 42);
    auto again = page(41);
    // Opening 41 again moves its entry to the front instead of adding a second, so the size stays
    // 2.
    QTRY_COMPARE(api::number(state->history()[0]["id"]), 41);
    QCOMPARE(state->history().size(), size_t(2));
  }

  void previewRules() {
    // Signed out: 401 before any request.
    fixture->site->clearRequests();
    auto signedOut = page(41, true);
    QTRY_VERIFY(signedOut->pane()->hasError());
    QCOMPARE(signedOut->pane()->errorText(), QStringLiteral("请先登录草稿所属账号"));
    QVERIFY(fixture->site->requestsTo("/api/v1/post/info").isEmpty());

    signIn();
    // Post 42 belongs to user 8 while user 7 is signed in.
    auto foreign = page(42, true);
    QTRY_VERIFY(foreign->pane()->hasError());
    QCOMPARE(foreign->pane()->errorText(), QStringLiteral("仅作者本人可以查看这篇草稿"));

    auto own = page(41, true);
    QTRY_VERIFY(own->pane()->hasData());
    const RecordedRequest asked = fixture->site->requestsTo("/api/v1/post/info").last();
    // A preview leaves out favorited and upvoted, and asks the site not to count the view.
    QCOMPARE(asked.queryItem("include"), QStringLiteral("user,tags,categories"));
    QCOMPARE(asked.queryItem("exclude_view"), QStringLiteral("1"));
    QCOMPARE(own->siteButtonText(), QStringLiteral("在官网查看草稿"));
    QVERIFY(!own->historyRecorded());
    QVERIFY(!own->accountSwitched());
    // None of the three previews has entered the history, not even the one that loaded.
    QCOMPARE(state->history().size(), size_t(0));
    // Signing out while the preview is on screen replaces it.
    test::await(state->logout());
    // The page object is still alive here and has to notice the logout by itself.
    QVERIFY(own->accountSwitched());
  }
};

QTEST_MAIN(ArticlePageTest)
#include "tst_article_page.moc"
