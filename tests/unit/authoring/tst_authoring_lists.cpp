// The two lists of the authoring page: the user's own site posts by status (other users' rows
// skipped, reject reasons, trash and restore against the fake site) and the local drafts (titles,
// opening, deleting, and a failed settings write that the user is told of).
#include <QtTest>

#include "authoring_helper.h"
#include "core/state/app_state.h"
#include "pages/authoring/drafts_list_state.h"
#include "pages/authoring/manage_list_state.h"
#include "test_await.h"

using test::await;
using Json = nlohmann::ordered_json;

// Checks the two lists in two ways. The route, parameter and entry helpers are called directly
// with small inputs, while the list states run against a fresh AuthoringFixture in each test that
// needs one. A list state gets the app state, a route where it has one, and the fixture's feedback
// hooks, which answer its questions and collect its messages. Site lists load in the background,
// so the tests poll before they read the model. Writes are awaited and then judged by the fake
// site's stored post or the saved drafts.
class AuthoringListsTest : public QObject {
  Q_OBJECT

  static DeskRoute manage(const QString& status, const QString& search = {}) {
    // The helper takes status before search, the reverse of the order DeskRoute expects. Both are
    // QString, so swapped arguments would still compile.
    return DeskRoute(QStringLiteral("manage"), QStringLiteral("投稿与管理"), search, status);
  }

 private Q_SLOTS:
  void pageStatusAndQuery() {
    // An empty status and the preview status "private-preview" both fall back to "publish", while
    // a list status such as "trash" passes through.
    QCOMPARE(manage_list::pageStatus(manage(QString())), QStringLiteral("publish"));
    QCOMPARE(manage_list::pageStatus(manage(QStringLiteral("private-preview"))), QStringLiteral("publish"));
    QCOMPARE(manage_list::pageStatus(manage(QStringLiteral("trash"))), QStringLiteral("trash"));
    const Json plain = manage_list::listParameters(manage(QStringLiteral("draft")), 7);
    // Without search text the key is left out altogether instead of being sent empty.
    QVERIFY(!plain.contains("search"));
    QCOMPARE(plain["per_page"], Json(15));
    QCOMPARE(manage_list::listParameters(manage(QStringLiteral("draft"), QStringLiteral("雨")), 7)["search"],
             Json("雨"));
    // A draft's preview carries "private-preview" as its status; a published post's preview
    // carries an empty one.
    QCOMPARE(manage_list::previewRoute(3, QStringLiteral("draft")).title(), QStringLiteral("草稿预览"));
    QCOMPARE(manage_list::previewRoute(3, QStringLiteral("draft")).status(),
             QStringLiteral("private-preview"));
    QCOMPARE(manage_list::previewRoute(3, QStringLiteral("publish")).status(), QString());
  }

  void listsOwnPostsAndMovesThem() {
    AuthoringFixture fixture;
    // The id is kept because both the moves and the lookups in posts->posts below go by it.
    const qint64 mine = fixture.posts
                            ->add(fixture.mia, QStringLiteral("退回的"), QStringLiteral("<p>a</p>"),
                                  QStringLiteral("rejected"), QStringLiteral("缺少来源"))["id"]
                            .get<qint64>();
    fixture.posts->add(fixture.mia, QStringLiteral("没写原因"), QStringLiteral("<p>b</p>"),
                       QStringLiteral("rejected"));
    // The site hands back a row of someone else; the page never shows it.
    Json& theirs = fixture.posts->add(fixture.noa, QStringLiteral("别人的"), QStringLiteral("<p>c</p>"),
                                      QStringLiteral("rejected"));
    // Rows are filtered by the requested status, then the foreign row is added whatever was asked.
    // For "rejected" it therefore comes twice, once through the filter and once from the push, so
    // four rows arrive and two may be shown. For "trash" two arrive and one may be shown.
    fixture.site.site->on("GET", "/api/v1/post/list", [&fixture, &theirs](const RecordedRequest& request) {
      Json rows = Json::array();
      for (const Json& post : fixture.posts->posts)
        if (post["status"] == Json(request.queryItem("status").toStdString())) rows.push_back(post);
      rows.push_back(theirs);
      return FakeReply::json(Json{{"code", 0}, {"data", rows}});
    });

    ManageListState list;
    list.setAppState(fixture.state.get());
    list.setRoute(manage(QStringLiteral("rejected")));
    fixture.attach(list.feedbackHooks());
    QTRY_VERIFY_WITH_TIMEOUT(list.model()->count() == 2, 30000);
    QStringList reasons;
    // The first card shows the stored reason behind the prefix. The second post has none, so its
    // card points the user to the editor or the site instead of showing a bare prefix.
    for (const Json& card : list.model()->records())
      reasons << QString::fromStdString(card["reason"].get<std::string>());
    QCOMPARE(reasons, (QStringList{"退回说明：缺少来源", "退回说明：请在编辑器或官网查看详细原因"}));
    QVERIFY(!list.empty());

    // The count is taken before the move, so a higher one afterwards proves that the list asked
    // the site again.
    const int reads = fixture.requests("post/list");
    await(list.trashOrRestorePost(mine));
    QCOMPARE(fixture.questions.last(), QStringLiteral("移入回收站？"));
    QCOMPARE(fixture.bodies.last(), QStringLiteral("退回的"));
    QCOMPARE(fixture.posts->posts[mine]["status"], Json("trash"));
    QCOMPARE(fixture.messages.last(), QStringLiteral("操作成功"));
    QTRY_VERIFY_WITH_TIMEOUT(fixture.requests("post/list") > reads, 30000);

    ManageListState bin;
    bin.setAppState(fixture.state.get());
    bin.setRoute(manage(QStringLiteral("trash")));
    fixture.attach(bin.feedbackHooks());
    QTRY_VERIFY_WITH_TIMEOUT(bin.model()->count() == 1, 30000);
    // The same call that trashed the post restores it from the trash list. The post returns to
    // "rejected", the status it had before, and not to a fixed one such as "draft".
    await(bin.trashOrRestorePost(mine));
    QCOMPARE(fixture.questions.last(), QStringLiteral("恢复这篇投稿？"));
    QCOMPARE(fixture.posts->posts[mine]["status"], Json("rejected"));

    // A refused write is shown and the list stays.
    fixture.site.site->on("POST", "/api/v1/post/delete",
                          FakeReply::json(Json{{"code", 403}, {"message", "只能修改自己的投稿"}}, 403));
    await(list.trashOrRestorePost(mine));
    // The user sees the text from the site's reply, not a general failure message.
    QCOMPARE(fixture.messages.last(), QStringLiteral("只能修改自己的投稿"));
  }

  void onlyOthersRowsShowNothing() {
    AuthoringFixture fixture;
    fixture.posts->add(fixture.noa, QStringLiteral("别人的"), QStringLiteral("<p>c</p>"),
                       QStringLiteral("publish"));
    fixture.site.site->on("GET", "/api/v1/post/list", [&fixture](const RecordedRequest&) {
      Json rows = Json::array();
      for (const Json& post : fixture.posts->posts) rows.push_back(post);
      return FakeReply::json(Json{{"code", 0}, {"data", rows}});
    });
    ManageListState list;
    list.setAppState(fixture.state.get());
    list.setRoute(manage(QStringLiteral("publish")));
    // Waiting on the row count would prove nothing here, as it is zero before the load as well.
    // Only hasData() tells that the reply has arrived.
    QTRY_VERIFY_WITH_TIMEOUT(list.pane()->hasData(), 30000);
    QCOMPARE(list.model()->count(), 0);
    // empty() stays false although the model has no rows: the site did send a row, and it was
    // dropped for its owner. A caller can't take a row count of zero to mean empty().
    QVERIFY(!list.empty());
  }

  void draftEntries() {
    // A record that is no map and a map without a title both get the placeholder title. A title
    // stored as empty text is kept as it is.
    QCOMPARE(drafts_list::entry("a", Json::array())["title"], Json("未命名草稿"));
    QCOMPARE(drafts_list::entry("a", Json::object())["title"], Json("未命名草稿"));
    QCOMPARE(drafts_list::entry("a", Json{{"title", ""}})["title"], Json(""));
    // The id is stored as the text "12" and still reaches the route key as 12, next to the draft
    // key "post.12".
    const DeskRoute route = drafts_list::editorRoute(QStringLiteral("post.12"), Json{{"id", "12"}});
    QCOMPARE(route.key(), QStringLiteral("editor:12:post.12::1"));
    QCOMPARE(route.title(), QStringLiteral("继续编辑"));
    // A record that is not a map yields id 0 instead of an error.
    QCOMPARE(drafts_list::editorRoute(QStringLiteral("x"), Json("not a map")).id(), 0);
  }

  void deletesDrafts() {
    AuthoringFixture fixture;
    // Both saves are awaited before the list is given the state, and the count is then read
    // without polling because local drafts need no site request.
    await(fixture.state->saveDraft(QStringLiteral("new"), Json{{"title", "甲"}}));
    await(fixture.state->saveDraft(QStringLiteral("post.3"), Json{{"title", "乙"}, {"id", 3}}));
    DraftsListState drafts;
    fixture.attach(drafts.feedbackHooks());
    drafts.setAppState(fixture.state.get());
    QCOMPARE(drafts.model()->count(), 2);

    // Answering no must leave the draft in place; the same call with yes then removes it.
    fixture.answerYes = false;
    await(drafts.removeDraft(QStringLiteral("new")));
    QVERIFY(fixture.state->drafts().contains("new"));
    fixture.answerYes = true;
    await(drafts.removeDraft(QStringLiteral("new")));
    QCOMPARE(fixture.questions.last(), QStringLiteral("删除本机草稿？"));
    QVERIFY(!fixture.state->drafts().contains("new"));

    // The settings cannot be written: the user hears of it instead of nothing at all.
    QVERIFY(QFile::remove(fixture.settingsPath()) && QDir().mkpath(fixture.settingsPath()));
    // A directory now stands where the settings file was, so the file can't be written. Comparing
    // with the earlier message count shows that the failure is told exactly once.
    const int said = int(fixture.messages.size());
    await(drafts.removeDraft(QStringLiteral("post.3")));
    QCOMPARE(int(fixture.messages.size()), said + 1);
    QVERIFY(!fixture.messages.last().isEmpty());
  }
};

// QTEST_MAIN supplies the application object, and the moc include below is needed because the
// Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(AuthoringListsTest)
#include "tst_authoring_lists.moc"
