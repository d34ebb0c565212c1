// The follow button, the consent step and the people list against a signed-in state, the fake site
// and the stateful follow service on loopback.
#include <QTest>

#include "core/feeds/follow_status.h"
#include "core/feeds/following_feed_store.h"
#include "core/net/api.h"
#include "core/state/app_state.h"
#include "feeds_helper.h"
#include "pages/feeds/follow_button_state.h"
#include "pages/feeds/follow_people_page_state.h"
#include "test_await.h"

namespace {

// Answers every question with the scripted answers in turn and records the questions.
struct Prompts {
  // Taken from the front, one per question; once the list is empty a question counts as declined,
  // so an unexpected prompt cannot let an action through.
  QList<bool> answers;
  QStringList asked;
  QStringList messages;
  // Both callbacks capture this object, so it must stay where it is while the button can still
  // ask. Of a question only the title is kept, which is enough to tell the consent step from the
  // unfollow confirmation.
  void attach(FollowButtonState& button) {
    button.setPrompts(
        [this](QString title, QString, QString) -> QCoro::Task<bool> {
          asked.append(title);
          const bool yes = answers.isEmpty() ? false : answers.takeFirst();
          co_return yes;
        },
        [this](QString text) { messages.append(text); });
  }
};

QVariant status(bool following, bool followsYou) {
  return QVariantMap{{"following", following}, {"follows_you", followsYou}};
}

}  // namespace

class FollowControlsTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // Pins down how loosely typed JSON is read. A numeric string counts as a number, while zero,
  // negatives, other text and null give the fallback. Flags are stricter: "following": 1 reads as
  // false because it is not a JSON boolean, yet the count "4" is accepted.
  void numbersAndStatus() {
    QCOMPARE(following::n(Json("12")), qint64(12));
    for (const Json& value : {Json(0), Json(-3), Json("x"), Json()})
      QCOMPARE(following::n(value, 5), qint64(5));
    const following::FollowStatus read =
        following::readStatus(Json{{"following", 1}, {"follows_you", true}, {"follower_count", "4"}});
    QVERIFY(!read.following && read.followsYou);
    QCOMPARE(read.followerCount, qint64(4));
    QCOMPARE(following::statusPath(0), QStringLiteral("/dm/v1/follows/status"));
    QCOMPARE(following::listPath("followers", 2), QStringLiteral("/dm/v1/follows?kind=followers&page=2"));
  }

  void labels_data() {
    QTest::addColumn<bool>("following");
    QTest::addColumn<bool>("followsYou");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("icon");
    QTest::newRow("mutual") << true << true << "互相关注"
                            << "sync_alt";
    QTest::newRow("following") << true << false << "已关注"
                               << "check";
    QTest::newRow("follows you") << false << true << "回关"
                                 << "person_add";
    QTest::newRow("strangers") << false << false << "关注作者"
                               << "person_add";
  }
  void labels() {
    QFETCH(bool, following);
    QFETCH(bool, followsYou);
    FeedSite fake;
    fake.signIn(true);
    FollowButtonState button;
    button.setAppStateObject(fake.state.get());
    button.setPeerId(7);
    // Set before start(), the way a list row passes on what it already knows; the request check at
    // the end relies on start() then having nothing to ask.
    button.setStatus(status(following, followsYou));
    button.start();
    QTEST(button.label(), "label");
    QTEST(button.iconName(), "icon");
    QVERIFY(button.enabled());
    QVERIFY(fake.service->requestsTo("/dm/v1/follows/status").isEmpty());  // a list row needs no request
  }

  void ownButtonShowsAndSendsNothing() {
    FeedSite fake;
    fake.signIn(true);
    FollowButtonState button;
    button.setAppStateObject(fake.state.get());
    button.setPeerId(FeedSite::me);
    button.start();
    // Loading outright as well shows that the silence covers an explicit load and not just
    // start().
    test::await(button.load());
    QVERIFY(button.hidden());
    QVERIFY(fake.service->requestsTo("/dm/v1/follows/status").isEmpty());
  }

  void staleStatusIsDropped() {
    FeedSite fake;
    fake.signIn(true);
    const auto gate = ReplyGate::make();
    FakeReply late = FakeReply::json(Json{{"following", true}, {"follows_you", true}});
    late.gate = gate;
    fake.service->on("GET", "/dm/v1/follows/status", late);
    FollowButtonState button;
    button.setAppStateObject(fake.state.get());
    button.setPeerId(7);
    // With a status already known, start() sends nothing, so the held request belongs to the
    // load() below.
    button.setStatus(status(false, false));
    button.start();
    auto first = button.load();
    // The first request has to reach the service before the handler is replaced, or it would get
    // the new answer instead of the held one.
    QVERIFY(fake.service->waitForRequestsTo("/dm/v1/follows/status"));
    fake.service->on("GET", "/dm/v1/follows/status",
                     FakeReply::json(Json{{"following", false}, {"follows_you", true}}));
    button.setPeerId(8);  // asks for the new peer at once
    QTRY_COMPARE_WITH_TIMEOUT(button.label(), QStringLiteral("回关"), 5000);
    // The first peer's answer comes last and changes nothing.
    gate->open();
    // Waiting for the first load to finish gives its late answer the chance to do harm; a label
    // checked earlier would prove nothing. Had the answer been applied, both flags would be true
    // and the label would be the mutual one.
    test::await(std::move(first));
    QCOMPARE(button.label(), QStringLiteral("回关"));
    QCOMPARE(fake.service->requestsTo("/dm/v1/follows/status").last().queryItem("peer"), QStringLiteral("8"));
  }

  // Consent, confirmation and the toggle itself.
  void toggles_data() {
    QTest::addColumn<bool>("identity");
    QTest::addColumn<bool>("followingBefore");
    QTest::addColumn<QList<bool>>("answers");
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<bool>("followingAfter");
    QTest::addColumn<bool>("posted");
    QTest::newRow("consent declined")
        << false << false << QList<bool>{false} << QStringList{"认证墨舍账号"} << false << false;
    // One accepted consent carries on into the follow itself, with no second question.
    QTest::newRow("consent, then follow")
        << false << false << QList<bool>{true} << QStringList{"认证墨舍账号"} << true << true;
    QTest::newRow("follow asks nothing") << true << false << QList<bool>{} << QStringList{} << true << true;
    QTest::newRow("unfollow declined")
        << true << true << QList<bool>{false} << QStringList{"取消关注？"} << true << false;
    QTest::newRow("unfollow confirmed")
        << true << true << QList<bool>{true} << QStringList{"取消关注？"} << false << true;
  }
  // Runs a single toggle from each starting point and compares the questions asked, the service's
  // own record, the button and the two change counters. A declined question must leave all of them
  // as they were.
  void toggles() {
    QFETCH(bool, identity);
    QFETCH(bool, followingBefore);
    QFETCH(QList<bool>, answers);
    FeedSite fake;
    fake.signIn(identity);
    fake.follows->follow(FeedSite::me, 7, followingBefore);
    FollowButtonState button;
    Prompts prompts;
    prompts.answers = answers;
    prompts.attach(button);
    button.setAppStateObject(fake.state.get());
    button.setPeerId(7);
    button.start();
    // With an identity the toggle has to start from the service's answer, since whether it follows
    // or asks to unfollow depends on the current status. Without one the test goes straight to the
    // consent question.
    if (identity) QTRY_VERIFY_WITH_TIMEOUT(button.known(), 5000);
    // Both counters are read after the setup, which may have moved them already, so the checks
    // below compare differences and not absolute values.
    const int social = fake.state->socialGeneration();
    const int cleared = fake.state->followingFeed().generation();
    test::await(button.runToggle());
    QTEST(prompts.asked, "asked");
    QTEST(fake.follows->follows(FeedSite::me, 7), "followingAfter");
    QTEST(button.following(), "followingAfter");
    QFETCH(bool, posted);
    QCOMPARE(fake.service->requestsTo("/dm/v1/follows").isEmpty(), !posted);
    // A change reloads the follow pages and empties the feed store.
    QCOMPARE(fake.state->socialGeneration(), social + (posted ? 1 : 0));
    QCOMPARE(fake.state->followingFeed().generation(), cleared + (posted ? 1 : 0));
    QVERIFY(button.enabled());
    QVERIFY(prompts.messages.isEmpty());
  }

  // A refused follow hands the reply's "error" text to the message callback, leaves the button not
  // following and enables it again, so the user can retry.
  void failedFollowShowsItsMessage() {
    FeedSite fake;
    fake.signIn(true);
    fake.service->on("POST", "/dm/v1/follows", FakeReply::json(Json{{"error", "服务繁忙"}}, 503));
    FollowButtonState button;
    Prompts prompts;
    prompts.attach(button);
    button.setAppStateObject(fake.state.get());
    button.setPeerId(7);
    button.setStatus(status(false, false));
    button.start();
    test::await(button.runToggle());
    QCOMPARE(prompts.messages, QStringList{"服务繁忙"});
    QVERIFY(!button.following() && button.enabled());
  }

  // The list comes from the follow service and each entry is filled up from a site profile. The
  // service's follow flags beat the profile's, and a profile is used only if its id matches the
  // one asked for.
  void peopleListMergesProfilesServiceFlagsWin() {
    FeedSite fake;
    fake.signIn(true);
    fake.addAuthor(7, "七");
    fake.addAuthor(8, "八");
    fake.people[7]["following"] = false;  // the site's own member loses
    fake.people[8]["id"] = 80;            // another user's profile is not taken
    fake.follows->follow(FeedSite::me, 7);
    fake.follows->follow(FeedSite::me, 8);
    // Author 7 follows back and 8 does not, which is what makes follows_you true for the first
    // entry.
    fake.follows->follow(7, FeedSite::me);
    const Json list = test::await(follow_people::loadList(fake.state.get(), "following", 1));
    QCOMPARE(list["users"].size(), size_t(2));
    const Json seven = list["users"][0];
    JSON_COMPARE(seven["following"], Json(true));
    JSON_COMPARE(seven["follows_you"], Json(true));
    JSON_COMPARE(seven["description"], Json("写点东西"));
    QVERIFY(fake.state->siteProfiles().contains(7));
    const Json eight = list["users"][1];
    // The entry itself stays in the list; it just lacks the profile's members, and the mismatched
    // profile is cached under neither id.
    QVERIFY(!eight.contains("description"));
    QVERIFY(!fake.state->siteProfiles().contains(8) && !fake.state->siteProfiles().contains(80));
    QCOMPARE(fake.site->requestsTo("/api/v1/user/info").size(), 2);

    FollowPeoplePageState page;
    page.setStatus("followers");
    QCOMPARE(page.title(), QStringLiteral("我的粉丝"));
    // An empty status falls back to the list of followed people.
    page.setStatus("");
    QCOMPARE(page.title(), QStringLiteral("我的关注"));
    // A list without page numbers counts as a single page, so the pager offers no step either way.
    const QVariantMap pager = page.pagerOf(QVariantMap{{"users", QVariantList{}}});
    QCOMPARE(pager.value("text").toString(), QStringLiteral("1 / 1"));
    QVERIFY(!pager.value("canPrevious").toBool() && !pager.value("canNext").toBool());
  }

  void peopleListFailsWhenTheAccountSwitches() {
    FeedSite fake;
    fake.signIn(true);
    fake.addAuthor(7, "七");
    fake.follows->follow(FeedSite::me, 7);
    const auto gate = ReplyGate::make();
    // The held reply is a valid profile, so the failure below can come only from the logout and
    // not from the answer's content.
    FakeReply held = FakeReply::json(Json{{"code", 0}, {"data", fake.people[7]}});
    held.gate = gate;
    fake.site->on("GET", "/api/v1/user/info", held);
    auto loading = follow_people::loadList(fake.state.get(), "following", 1);
    QVERIFY(fake.site->waitForRequestsTo("/api/v1/user/info"));
    // The logout happens between the profile request and its answer. Opening the gate first would
    // let the list finish under the old account.
    test::await(fake.state->logout());
    gate->open();
    try {
      test::await(std::move(loading));
      QFAIL("loaded across a logout");
    } catch (const ApiFailure& failure) {
      // 409 marks a list begun under an account that is no longer the current one.
      QCOMPARE(failure.code(), 409);
    }
  }
};

QTEST_GUILESS_MAIN(FollowControlsTest)
#include "tst_follow_controls.moc"
