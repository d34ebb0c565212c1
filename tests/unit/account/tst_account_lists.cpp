// The account lists against the fake site: which read each route makes, what a card shows, the
// pages, and the writes (mark as read, mark all, delete) with their reloads and refusals; the
// credit log's numbers and the choice of account view by route kind.
#include <QtTest>

#include "account_helper.h"
#include "core/net/api.h"
#include "core/reader/comment_content.h"
#include "core/state/app_state.h"
#include "pages/account/account_page_state.h"
#include "pages/account/credit_log_state.h"
#include "pages/account/social_list_state.h"
#include "pool_gate.h"
#include "test_await.h"

using test::await;
using Json = nlohmann::ordered_json;

namespace {

// A null `read_at` is what makes a notification unread. `causer` stays null unless given, which
// stands for a reply that can no longer be seen.
Json reply(qint64 id, bool read, const char* subjectType, Json subject, Json causer = Json()) {
  return {{"id", id},
          {"action", "reply"},
          {"read_at", read ? Json("2026-12-01 10:00:00") : Json()},
          {"subject_type", subjectType},
          {"subject", subject},
          {"user", {{"id", 40}, {"nickname", "千早"}, {"avatar", ""}}},
          {"causer", causer},
          {"created_at", "2026-12-01 09:00:00"}};
}

// Route and feedback are in place before the state is handed over, so the first read is already
// the one for the wanted tab and page. The wait sits in a lambda because QTRY_VERIFY leaves its
// function with a bare return, which a function returning a value cannot contain. The fixture must
// outlive the list, since the list works on its state and calls its feedback.
std::unique_ptr<SocialListState> openList(AccountFixture& fixture, const DeskRoute& route) {
  auto list = std::make_unique<SocialListState>();
  fixture.attach(list->feedback());
  list->setRoute(route);
  list->setAppState(fixture.state.get());
  [&] { QTRY_VERIFY_WITH_TIMEOUT(list->pane()->hasData() || list->pane()->hasError(), 20000); }();
  return list;
}

// Counts from the start of the fixture, so the first read made by openList() is included.
int readCount(AccountFixture& fixture, const QString& path) {
  return int(fixture.site.site->requestsTo("/api/v1/" + path).size());
}

}  // namespace

// The tests of plain functions (viewByKind, reads, cards, creditNumbers) need no site. The others
// each build their own fixture, so recorded requests, questions and messages start empty and a
// changed reply does not reach the next test.
class AccountListsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void viewByKind_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("section");
    QTest::newRow("checkin") << "checkin"
                             << "CheckinPage"
                             << "";
    QTest::newRow("hub") << "settings"
                         << "SettingsPage"
                         << "";
    // Several kinds share SettingsPage; the section alone tells them apart, and it is empty for
    // the hub.
    QTest::newRow("profile") << "profile"
                             << "SettingsPage"
                             << "profile";
    QTest::newRow("updates") << "updates"
                             << "SettingsPage"
                             << "updates";
    QTest::newRow("comments") << "myComments"
                              << "SocialListPage"
                              << "";
    QTest::newRow("history") << "history"
                             << "HistoryPage"
                             << "";
    QTest::newRow("logs") << "logs"
                          << "CreditLogPage"
                          << "";
    QTest::newRow("mine") << "mine"
                          << "AccountOverview"
                          << "";
    // A kind nobody knows falls back to the overview instead of giving an empty page name.
    QTest::newRow("unknown word") << "blossom"
                                  << "AccountOverview"
                                  << "";
  }
  void viewByKind() {
    QFETCH(QString, kind);
    QFETCH(QString, page);
    QFETCH(QString, section);
    QCOMPARE(account_page::viewFor(kind).page, page);
    QCOMPARE(account_page::viewFor(kind).section, section);
  }

  void reads_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("params");
    // An empty status has to be read as the reply tab, which shows in the `action` parameter.
    QTest::newRow("empty status is reply")
        << "notifications"
        << "" << 1 << "user/notification"
        << R"({"page":1,"per_page":15,"action":"reply","include":"user,causer,subject","with[0]":"user","with[1]":"causer","with[2]":"subject"})";
    // Announcements come from a path of their own and carry paging only, without an action or
    // includes.
    QTest::newRow("system") << "notifications"
                            << "system" << 3 << "announce/list"
                            << R"({"page":3,"per_page":15})";
    // The `id` of 7 is the user id passed to readFor(), not part of the route.
    QTest::newRow("own comments")
        << "myComments"
        << "" << 2 << "user/comment"
        << R"({"page":2,"per_page":15,"id":7,"include":"post:simple,user","with[0]":"post","with[1]":"user"})";
  }
  void reads() {
    QFETCH(QString, kind);
    QFETCH(QString, status);
    QFETCH(int, page);
    QFETCH(QString, path);
    QFETCH(QString, params);
    const social_list::Read read = social_list::readFor(DeskRoute(kind, "t", {}, status, 0, page), 7);
    QCOMPARE(read.path, path);
    // Parsing and dumping the expected text evens out its formatting, but ordered_json keeps the
    // order of keys. The rows above must therefore list parameters in the order readFor() adds
    // them.
    QCOMPARE(read.params.dump(), Json::parse(params.toStdString()).dump());
  }

  // In these calls the second argument is the tab, the third is true for the list of own comments,
  // and the last is the id of the signed-in user.
  void cards() {
    // A like on a comment links to the subject's post; a subject without a post gives none.
    QVariantMap like = social_list::card(Json{{"id", 1},
                                              {"read_at", "x"},
                                              {"subject_type", "comment"},
                                              {"subject", {{"post_id", 88}, {"content", "评论原文"}}},
                                              {"user", {{"id", 5}}}},
                                         "vote", false, 7);
    // The user has no nickname, so the default name is shown; `read_at` is set, so the header has
    // no dot.
    QCOMPARE(like.value("header").toString(), QStringLiteral("墨舍用户 赞了你的评论"));
    QCOMPARE(like.value("postId").toLongLong(), 88);
    QCOMPARE(like.value("body").toString(), QStringLiteral("评论原文"));
    QVERIFY(!like.value("canMarkRead").toBool());
    QVariantMap orphan =
        social_list::card(Json{{"subject_type", "comment"}, {"subject", Json::object()}}, "vote", false, 7);
    QVERIFY(!orphan.value("canOpen").toBool());

    // An unread reply on a post: the dot, the reply as body and the post's title quoted.
    QVariantMap unread =
        social_list::card(reply(2, false, "post", {{"id", 12}, {"title", "原作"}}), "reply", false, 7);
    QCOMPARE(unread.value("header").toString(), QStringLiteral("● 千早 回复了你的作品"));
    // The notification has no causer, so a placeholder stands in for the reply while the quote
    // still comes from the subject.
    QCOMPARE(unread.value("body").toString(), QStringLiteral("原回复已删除或不可见"));
    QCOMPARE(unread.value("quote").toString(), QStringLiteral("原作"));
    QVERIFY(unread.value("canMarkRead").toBool());

    // An announcement: its title or the default, no link, no header.
    QVariantMap notice = social_list::card(Json{{"content", "<p>维护</p>"}}, "system", false, 7);
    // The JSON has no title, which brings in the default one.
    QCOMPARE(notice.value("title").toString(), QStringLiteral("系统公告"));
    QVERIFY(!notice.value("canOpen").toBool());
    QVERIFY(!notice.value("canMarkRead").toBool());

    // An own comment whose post is gone; deleting is offered on one's own comments only.
    QVariantMap mine =
        social_list::card(Json{{"id", 3}, {"post_id", 9}, {"user_id", 7}, {"post", nullptr}}, "", true, 7);
    QCOMPARE(mine.value("title").toString(), QStringLiteral("原作品已删除或不可见"));
    QVERIFY(mine.value("canDelete").toBool());
    // Being in the own-comments list is not enough: the comment's `user_id` of 9 is compared with
    // 7, and no delete is offered.
    QVERIFY(!social_list::card(Json{{"user_id", 9}}, "", true, 7).value("canDelete").toBool());

    // Comment texts are rendered by the list's worker, so a card holds them as the site stores
    // them; an announcement is the site's HTML as sent and renders nothing.
    const QString said = QStringLiteral("好[paopao:1]\nhttps://img.example/a.png");
    const QVariantMap shown = social_list::card(Json{{"content", said.toStdString()}}, "", true, 7);
    QCOMPARE(social_list::commentTexts(shown), QStringList{said});
    // Body and quote are both handed to the renderer, in that order, and a placeholder goes the
    // same way as a real text.
    QCOMPARE(social_list::commentTexts(unread), (QStringList{"原回复已删除或不可见", "原作"}));
    QVERIFY(social_list::commentTexts(notice).isEmpty());
    QCOMPARE(notice.value("body").toString(), QStringLiteral("<p>维护</p>"));
  }

  // A page of crafted comments (markup whose parse amplifies): while the test holds the pool, the
  // rows are there at once with their bodies pending; a refresh then drops the render of the
  // older answer; once the gate opens the bodies arrive in the rows shown, rendered as under an
  // article (stickers, picture addresses, line breaks).
  void bodiesFollowTheRows() {
    const auto comment = [](qint64 id, const QString& text) {
      return Json{{"id", id},
                  {"post_id", 12},
                  {"user_id", 7},
                  {"content", text.toStdString()},
                  {"post", {{"title", "原作"}}}};
    };
    // By the HTML standard's parsing rules, unclosed <b> tags are reopened in each new paragraph,
    // so 240 of them over 1100 paragraphs come to about 264,000 elements from a short text. The
    // class values differ because the standard keeps no more than three identical open tags.
    const auto crafted = [](int n) {
      QString text = QStringLiteral("<p>第 %1 条").arg(n);
      for (int b = 0; b < 240; ++b) text += QStringLiteral("<b class=%1>").arg(b);
      return text + QStringLiteral("<p>x").repeated(1100);
    };
    AccountFixture fixture;
    // Twenty comments against a page of 15: rows 0 to 14 are shown, with the short comment in row
    // 0 and crafted(1) in row 1.
    fixture.account->comments.append(comment(800, QStringLiteral("好[paopao:1]")));
    for (int n = 1; n < 20; ++n) fixture.account->comments.append(comment(800 + n, crafted(n)));

    test::PoolGate gate;
    // The gate must be closed before the list opens, or a render could finish before the pending
    // state is checked.
    gate.close();
    auto list = openList(fixture, DeskRoute("myComments", "我的评论"));
    QCOMPARE(list->model()->count(), 15);
    // openList() waits for the pane's data, which does not depend on rendering, so it returns
    // while the bodies are still held back.
    QVERIFY(list->rendering());
    for (int row = 0; row < 15; ++row) {
      const QVariantMap card = list->model()->card(row);
      QVERIFY(card.value("pending").toBool());
      // A pending body is empty instead of showing the raw text; the title needs no rendering and
      // is there at once.
      QCOMPARE(card.value("body").toString(), QString());
      QCOMPARE(card.value("title").toString(), QStringLiteral("原作"));
    }

    const QString said = QStringLiteral("改过了[aru:2]\nhttps://img.example/a.png");
    // The stored text changes so that the second answer can be told from the first.
    fixture.account->comments[0] = comment(800, said);
    list->pane()->reload();
    // `loading()` being false is not proof enough, as it also holds for the first answer; the new
    // content shows that the reload has arrived.
    QTRY_VERIFY_WITH_TIMEOUT(!list->pane()->loading() && list->pane()->data() &&
                                 (*list->pane()->data())["data"][0]["content"] == said.toStdString(),
                             20000);
    QCOMPARE(list->model()->count(), 15);
    QVERIFY(list->model()->card(0).value("pending").toBool());
    // The spies are made after the second answer has filled the rows, so they count only what the
    // renders do.
    QSignalSpy updated(list->model(), &QAbstractItemModel::dataChanged);
    QSignalSpy reset(list->model(), &QAbstractItemModel::modelReset);

    gate.open();
    QTRY_VERIFY_WITH_TIMEOUT(!list->rendering(), 60000);
    // The older answer's render ran first on the one pool thread and changed nothing.
    QCOMPARE(updated.size(), 1);
    // One dataChanged covers the whole page, as the loop at the end finds no row pending. Without
    // a reset the rows stay in place while their bodies are filled in.
    QCOMPARE(reset.size(), 0);
    const QVariantMap first = list->model()->card(0);
    QVERIFY(!first.value("pending").toBool());
    QCOMPARE(first.value("body").toString(), comment_content::renderCommentContent(said));
    // One image is the sticker, the other the picture address on the second line; the line break
    // between them becomes the <br.
    QCOMPARE(first.value("body").toString().count(QStringLiteral("<img")), 2);
    QVERIFY(first.value("body").toString().contains(QStringLiteral("<br")));
    // The list's worker must give the same result as a direct call of the renderer, for the heavy
    // markup too.
    QCOMPARE(list->model()->card(1).value("body").toString(),
             comment_content::renderCommentContent(crafted(1)));
    for (int row = 0; row < 15; ++row) QVERIFY(!list->model()->card(row).value("pending").toBool());
  }

  // Numbers are accepted as text ("12"), and a word that is no number gives 0. A null description
  // leaves the first line of the subtitle empty, and a date that cannot be read is shown as it
  // came.
  void creditNumbers() {
    const QVariantMap card = credit_log::card(
        Json{{"point", "12"}, {"exp", "很多"}, {"description", nullptr}, {"created_at", "bad"}});
    QCOMPARE(card.value("title").toString(), QStringLiteral("积分 12   ·   经验 0"));
    QCOMPARE(card.value("subtitle").toString(), QStringLiteral("\nbad"));
    // Fractions are cut off, not rounded: 7.9 gives 7. Negative values are kept.
    QCOMPARE(credit_log::card(Json{{"point", 7.9}, {"exp", -3}}).value("title").toString(),
             QStringLiteral("积分 7   ·   经验 -3"));
  }

  // The second page of 23 replies holds the last 8, and the answer's page count drives the pager.
  void paging() {
    AccountFixture fixture;
    // With 15 to a page, page 2 starts at index 15, so its first id is 100 + 15 = 115, and 23 - 15
    // leaves 8 rows.
    for (int i = 0; i < 23; ++i)
      fixture.account->notifications.append(reply(100 + i, i % 2, "post", {{"id", 12}, {"title", "原作"}}));
    auto list = openList(fixture, DeskRoute("notifications", "通知", {}, {}, 0, 2));
    QCOMPARE(list->model()->count(), 8);
    QCOMPARE(list->model()->card(0).value("id").toLongLong(), 115);
    QCOMPARE(api::number((*list->pane()->data())["meta"]["pagination"]["total_pages"]), 2);
    // The first recorded request already asks for page 2, so page 1 was not read on the way.
    QCOMPARE(fixture.site.site->requestsTo("/api/v1/user/notification").value(0).queryItem("page"),
             QStringLiteral("2"));
  }

  // One mark goes with the row's id as text and the tab; the list reloads and the row is read.
  void markOne() {
    AccountFixture fixture;
    fixture.account->notifications.append(reply(501, false, "post", {{"id", 12}, {"title", "原作"}}));
    auto list = openList(fixture, DeskRoute("notifications", "通知"));
    QVERIFY(list->model()->card(0).value("canMarkRead").toBool());
    await(list->markRead(0));
    const RecordedRequest sent =
        fixture.site.site->requestsTo("/api/v1/user/makeNotificationAsRead").value(0);
    // The route has no status, so the action sent is the default tab's, "reply".
    QCOMPARE(sent.json().dump(), Json::parse(R"({"ids":["501"],"action":"reply"})").dump());
    // The first read came from openList(), the second is the reload after the write. The count can
    // rise before the answer is in, so the test also waits for loading to end before it looks at
    // the card.
    QTRY_COMPARE(readCount(fixture, "user/notification"), 2);
    QTRY_VERIFY(!list->pane()->loading());
    QVERIFY(!list->model()->card(0).value("canMarkRead").toBool());
  }

  void markAll_data() {
    QTest::addColumn<QString>("tab");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("body");
    QTest::newRow("likes") << "vote"
                           << "user/makeNotificationAsRead"
                           << R"({"all":true,"action":"vote"})";
    // Announcements are marked through another path, and the body is an empty object because there
    // is no action to name.
    QTest::newRow("system") << "system"
                            << "user/makeAnnounceAsRead"
                            << R"({})";
  }
  void markAll() {
    QFETCH(QString, tab);
    QFETCH(QString, path);
    QFETCH(QString, body);
    AccountFixture fixture;
    // The fixture adds no notifications here, so the request does not depend on there being rows
    // to mark.
    auto list = openList(fixture, DeskRoute("notifications", "通知", {}, tab));
    await(list->markAllRead());
    // Exactly one question, answered yes by the feedback attached in openList(); the write follows
    // it.
    QCOMPARE(fixture.questions, QStringList{"全部标为已读？"});
    QCOMPARE(fixture.site.site->requestsTo("/api/v1/" + path).value(0).json().dump(),
             Json::parse(body.toStdString()).dump());
  }

  // Deleting asks first; the id goes back as received; a refused question or a failed write
  // leaves the list alone.
  void deleteOwnComment() {
    AccountFixture fixture;
    for (int i = 0; i < 3; ++i)
      fixture.account->comments.append(Json{{"id", 700 + i},
                                            {"post_id", 12},
                                            {"user_id", 7},
                                            {"content", "评论"},
                                            {"post", {{"title", "原作"}}}});
    auto list = openList(fixture, DeskRoute("myComments", "我的评论"));
    QCOMPARE(list->model()->count(), 3);

    // Replaces the yes that openList() attached, so the next question is refused.
    fixture.attach(list->feedback(), false);
    await(list->deleteComment(1));
    QVERIFY(fixture.site.site->requestsTo("/api/v1/comment/delete").isEmpty());

    fixture.attach(list->feedback(), true);
    await(list->deleteComment(1));
    // Row 1 holds id 701. It is sent as a number, as the site gave it, whereas marking as read
    // sends ids as text.
    QCOMPARE(fixture.site.site->requestsTo("/api/v1/comment/delete").value(0).json().dump(),
             std::string(R"({"id":701})"));
    // The list shrinks after the write has returned, hence the wait.
    QTRY_COMPARE(list->model()->count(), 2);

    // From here on the fake refuses each delete, with the code in the body as well as in the HTTP
    // status.
    fixture.site.site->on("POST", "/api/v1/comment/delete",
                          FakeReply::json(Json{{"code", 403}, {"message", "无权删除"}}, 403));
    // Taken just before the refused delete, so a reload caused by it would show as a higher count.
    const int before = readCount(fixture, "user/comment");
    await(list->deleteComment(0));
    // The user sees the site's own message, once; the earlier delete that worked left none.
    QCOMPARE(fixture.messages, QStringList{"无权删除"});
    QCOMPARE(readCount(fixture, "user/comment"), before);
    QCOMPARE(list->model()->count(), 2);
  }

  void creditLogPages() {
    AccountFixture fixture;
    // The log uses pages of 20, unlike the 15 of the lists: page 2 of 25 entries holds 5, starting
    // with the entry whose point value is 20.
    for (int i = 0; i < 25; ++i)
      fixture.account->creditLog.append(Json{{"point", i}, {"exp", 1}, {"description", "签到"}});
    CreditLogState log;
    // As in openList(), the route comes before the state, so the first request is already for page
    // 2.
    log.setRoute(DeskRoute("logs", "等级与积分", {}, {}, 0, 2));
    log.setAppState(fixture.state.get());
    QTRY_VERIFY_WITH_TIMEOUT(log.pane()->hasData(), 20000);
    QCOMPARE(log.model()->count(), 5);
    QCOMPARE(log.model()->card(0).value("title").toString(), QStringLiteral("积分 20   ·   经验 1"));
    QCOMPARE(fixture.site.site->requestsTo("/api/v1/user/creditLog").value(0).queryItem("per_page"),
             QStringLiteral("20"));
  }
};

// The class declares Q_OBJECT inside a .cpp file, so moc's output has to be included here, after
// the class is defined.
QTEST_MAIN(AccountListsTest)
#include "tst_account_lists.moc"
