// The comments pane against the fake site: the page read and its likes, pinned first and repeated
// ids dropped, pages, likes and unlikes with their counts, replies to comments and replies,
// deletion of a comment with its replies, pinning by the post's author, a closed post, a
// discussion, and an account switch while a write is under way.
#include <QtTest>

#include "core/net/api.h"
#include "core/state/app_state.h"
#include "pages/reading/comments_pane_state.h"
#include "reading_helper.h"
#include "test_await.h"

using test::await;
using Json = nlohmann::ordered_json;

namespace {

constexpr qint64 post = 100;

// Ids that the fake gave out while seeding: the pinned comment, the newest one, which holds the
// replies, and those replies in the order they were added.
struct Thread {
  qint64 pinned = 0;
  qint64 withReplies = 0;
  QList<qint64> replies;
};

// Ten top-level comments (the third from the end pinned), four replies under the newest.
Thread seed(ReadingFixture& fixture) {
  Thread thread;
  for (int i = 0; i < 10; ++i) {
    // Even rows are mia's and odd rows noa's, so the pinned comment (2) belongs to mia, and the
    // newest (9), like its replies, to noa. The tests on deletion and reply titles depend on this.
    const Json& author = i % 2 ? fixture.noa : fixture.mia;
    const Json c = fixture.comments->add(post, 0, author, QStringLiteral("第%1楼").arg(i + 1), i == 2, i);
    if (i == 2) thread.pinned = c["id"].get<qint64>();
    if (i == 9) thread.withReplies = c["id"].get<qint64>();
  }
  for (int i = 0; i < 4; ++i)
    thread.replies << fixture.comments
                          ->add(post, thread.withReplies, fixture.noa, QStringLiteral("回复%1").arg(i))["id"]
                          .get<qint64>();
  return thread;
}

// Everything is set before start(), so the first read already uses the right post, parent and
// rights. It returns once that read has ended, in data or in an error, and the rows are rendered.
// Several panes on one fixture share its questions and messages.
std::unique_ptr<CommentsPaneState> openPane(ReadingFixture& fixture, qint64 parentId = 0, qint64 author = 0,
                                            bool closed = false) {
  auto pane = std::make_unique<CommentsPaneState>();
  fixture.attach(pane->feedback());
  pane->setAppState(fixture.state.get());
  pane->setPostId(post);
  pane->setParentId(parentId);
  pane->setPostAuthorId(author);
  pane->setClosed(closed);
  pane->start();
  // QTRY_VERIFY leaves the function with a bare return when it fails, which doesn't compile where
  // a value is returned; the void lambda gives it a place to do so.
  [&] {
    QTRY_VERIFY_WITH_TIMEOUT((pane->pane()->hasData() || pane->pane()->hasError()) && !pane->rendering(),
                             20000);
  }();
  return pane;
}

// Waits for the reload that follows a write.
void settle(ReadingFixture& fixture, CommentsPaneState& pane, int listsBefore) {
  // The count must be taken before the write. Checking only that nothing is loading could pass
  // before the reload has begun, so a list request beyond that count is needed as well.
  QTRY_VERIFY_WITH_TIMEOUT(
      fixture.requests("comment/list") > listsBefore && !pane.pane()->loading() && !pane.rendering(), 20000);
}

// Looks through the rows and the replies they currently show, so a folded reply isn't found. An
// absent id gives an empty map, whose fields read as false or 0; tests for a removed comment check
// isEmpty() instead.
QVariantMap tileWith(const CommentsPaneState& pane, qint64 id) {
  for (int row = 0; row < pane.model()->count(); ++row) {
    const QVariantMap tile = pane.model()->tile(row);
    if (tile["id"].toLongLong() == id) return tile;
    for (const QVariant& reply : tile["replies"].toList())
      if (reply.toMap()["id"].toLongLong() == id) return reply.toMap();
  }
  return {};
}

// Names are compared decoded, since brackets as in ids[8] may travel percent-encoded.
QString queryValue(const RecordedRequest& request, const QString& name) {
  for (const auto& [key, value] : request.query().queryItems(QUrl::FullyDecoded))
    if (key == name) return value;
  return {};
}

// Keeps the order and any repeats of the request, so a test can compare the exact parameters sent.
QStringList queryNames(const RecordedRequest& request) {
  QStringList names;
  for (const auto& [name, value] : request.query().queryItems(QUrl::FullyDecoded)) names << name;
  return names;
}

}  // namespace

// The first tests check the pure rules on hand-written JSON; the others open a pane on a seeded
// fake site, act on it, wait for the reload with settle() and then compare both the request sent
// and the tiles shown.
class CommentsPaneTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void replyCount_data() {
    QTest::addColumn<QByteArray>("comment");
    QTest::addColumn<qint64>("count");
    // The server's total of 5 is expected although comment_count says 2 and three replies are
    // loaded.
    QTest::newRow("meta total wins")
        << QByteArray(R"({"comment_count":2,"children":{"data":[{},{},{}],"meta":{"total":5}}})")
        << qint64(5);
    // A total sent as text counts as a number.
    QTest::newRow("pagination total")
        << QByteArray(R"({"children":{"meta":{"pagination":{"total":"7"}}}})") << qint64(7);
    // Without a total, the two loaded replies are counted, not the comment_count of 1.
    QTest::newRow("loaded replies") << QByteArray(R"({"comment_count":1,"children":{"data":[{},{}]}})")
                                    << qint64(2);
    QTest::newRow("nothing") << QByteArray("{}") << qint64(0);
  }
  void replyCount() {
    QFETCH(QByteArray, comment);
    QFETCH(qint64, count);
    QCOMPARE(comments::commentReplyCount(Json::parse(comment.toStdString())), count);
  }

  void threadAndPin_data() {
    QTest::addColumn<QByteArray>("comment");
    QTest::addColumn<qint64>("thread");
    QTest::addColumn<bool>("pinned");
    QTest::newRow("no parent") << QByteArray(R"({"id":5,"is_sticky":1})") << qint64(5) << true;
    // A parent of "0" means no parent, even as text, so the comment is its own thread.
    QTest::newRow("parent 0 text") << QByteArray(R"({"id":5,"parent_id":"0","is_sticky":"1"})") << qint64(5)
                                   << true;
    QTest::newRow("reply") << QByteArray(R"({"id":6,"parent_id":5,"is_sticky":"true"})") << qint64(5)
                           << false;
    QTest::newRow("false") << QByteArray(R"({"id":6,"parent_id":0,"is_sticky":false})") << qint64(6) << false;
  }
  void threadAndPin() {
    QFETCH(QByteArray, comment);
    QFETCH(qint64, thread);
    QFETCH(bool, pinned);
    const Json value = Json::parse(comment.toStdString());
    QCOMPARE(comments::threadId(value), thread);
    QCOMPARE(comments::isPinned(value), pinned);
  }

  void mayPin() {
    QVERIFY(comments::mayPin(std::nullopt, 7, 7));
    // Two zero ids are equal but don't make the reader the post's author.
    QVERIFY(!comments::mayPin(std::nullopt, 0, 0));
    // The ids differ here, so the right has to come from the permissions: edit_posts doesn't give
    // it, edit_others_comments does.
    QVERIFY(!comments::mayPin(Json{{"permissions", Json::array({Json{{"name", "edit_posts"}}})}}, 7, 8));
    QVERIFY(
        comments::mayPin(Json{{"permissions", Json::array({Json{{"name", "edit_others_comments"}}})}}, 7, 8));
  }

  void pageReadLikesAndOrder() {
    ReadingFixture fixture;
    const Thread thread = seed(fixture);
    fixture.comments->liked = {thread.replies[1]};
    // Ids given back as text count too.
    fixture.site.site->on("GET", "/api/v1/user/followableIdList", [&](const RecordedRequest&) {
      // The fake answers with the id as a string while the comments carry numbers; the liked check
      // below fails if the two aren't matched by value.
      return FakeReply::json(Json{{"code", 0}, {"data", Json::array({std::to_string(thread.withReplies)})}});
    });
    auto pane = openPane(fixture);
    const auto list = fixture.site.site->requestsTo("/api/v1/comment/list");
    QCOMPARE(queryNames(list.first()), (QStringList{"post_id", "parent_id", "page", "per_page", "order_by",
                                                    "order", "include", "with[0]", "with[1]", "sticky"}));
    QCOMPARE(list.first().queryItem("order"), QStringLiteral("desc"));
    const auto likes = fixture.site.site->requestsTo("/api/v1/user/followableIdList").first();
    QCOMPARE(likes.queryItem("relation"), QStringLiteral("upvote"));
    // ids[0] to ids[7] are the eight rows of the page, so the first reply stands at index 8.
    QCOMPARE(queryValue(likes, "ids[8]"), QString::number(thread.replies[0]));  // replies after the 8 rows
    QCOMPARE(pane->model()->count(), 8);
    // The pinned comment is among the oldest, yet it comes first on a page sorted newest first.
    QCOMPARE(pane->model()->tile(0)["id"].toLongLong(), thread.pinned);
    const QVariantMap top = tileWith(*pane, thread.withReplies);
    QVERIFY(top["liked"].toBool());
    QCOMPARE(top["replyCount"].toLongLong(), 4);
    // Four replies exist but three are shown while folded, which leaves the one named in the
    // toggle's text.
    QCOMPARE(top["replies"].toList().size(), 3);
    QCOMPARE(top["toggleText"].toString(), QStringLiteral("展开剩余 1 条回复"));
    pane->toggleReplies(thread.withReplies);
    QCOMPARE(tileWith(*pane, thread.withReplies)["replies"].toList().size(), 4);
    QCOMPARE(tileWith(*pane, thread.withReplies)["toggleText"].toString(), QStringLiteral("收起回复"));
    QCOMPARE(pane->pageCount(), 2);
    pane->openPage(2);
    // The page is read asynchronously, so the test waits for the count to fall from eight to the
    // two comments left of ten.
    QTRY_COMPARE_WITH_TIMEOUT(pane->model()->count(), 2, 20000);
    QCOMPARE(pane->page(), 2);
  }

  void repeatedIdsShownOnce() {
    ReadingFixture fixture;
    const Json row{{"id", 5}, {"content", "a"}, {"user", Json::object()}};
    fixture.site.site->on("GET", "/api/v1/comment/list",
                          FakeReply::json(Json{{"data", Json::array({row, row})}}));
    // The likes are a second read; its failure must not turn the loaded comments into an error.
    fixture.site.site->on("GET", "/api/v1/user/followableIdList", FakeReply::json(Json{{"code", 500}}, 500));
    auto pane = openPane(fixture);
    QCOMPARE(pane->model()->count(), 1);
    QVERIFY(!pane->model()->tile(0)["liked"].toBool());  // a failed likes read leaves hearts outlined
  }

  void likeAndUnlike() {
    ReadingFixture fixture;
    const Thread thread = seed(fixture);
    auto pane = openPane(fixture);
    const qint64 votes = tileWith(*pane, thread.pinned)["votes"].toLongLong();
    // Counted anew before each write, because settle() needs a list request later than this one.
    int lists = fixture.requests("comment/list");
    await(pane->like(thread.pinned));
    settle(fixture, *pane, lists);
    QCOMPARE(fixture.site.site->requestsTo("/api/v1/comment/vote").last().json()["id"], Json(thread.pinned));
    QVERIFY(tileWith(*pane, thread.pinned)["liked"].toBool());
    QCOMPARE(tileWith(*pane, thread.pinned)["votes"].toLongLong(), votes + 1);
    lists = fixture.requests("comment/list");
    // The same call takes the like back, since the reloaded tile is now liked; without settling
    // first the pane could still hold the old state.
    await(pane->like(thread.pinned));
    settle(fixture, *pane, lists);
    QCOMPARE(fixture.requests("comment/unvote"), 1);
    QVERIFY(!tileWith(*pane, thread.pinned)["liked"].toBool());
    QCOMPARE(tileWith(*pane, thread.pinned)["votes"].toLongLong(), votes);
  }

  void likeFailureLeavesTheList() {
    ReadingFixture fixture;
    const Thread thread = seed(fixture);
    auto pane = openPane(fixture);
    // The server's own message is shown to the user, and a refused like starts no reload.
    fixture.site.site->on("POST", "/api/v1/comment/vote",
                          FakeReply::json(Json{{"code", 429}, {"message", "操作太频繁"}}, 429));
    const int lists = fixture.requests("comment/list");
    await(pane->like(thread.pinned));
    QCOMPARE(fixture.messages, QStringList{"操作太频繁"});
    QCOMPARE(fixture.requests("comment/list"), lists);
  }

  void replies() {
    ReadingFixture fixture;
    const Thread thread = seed(fixture);
    auto pane = openPane(fixture);
    QStringList titles;
    pane->setComposer([&](QString title) -> QCoro::Task<std::optional<QString>> {
      titles << title;
      co_return QStringLiteral("好的");
    });
    int lists = fixture.requests("comment/list");
    await(pane->reply(thread.withReplies));
    settle(fixture, *pane, lists);
    Json body = fixture.site.site->requestsTo("/api/v1/comment/create").last().json();
    QCOMPARE(body["parent_id"], Json(thread.withReplies));
    QCOMPARE(body["reply_to_id"], Json(thread.withReplies));
    lists = fixture.requests("comment/list");
    // Threads are one level deep: answering a reply still sends the top-level comment as
    // parent_id, and reply_to_id names the reply that was answered.
    await(pane->reply(thread.replies[0]));
    settle(fixture, *pane, lists);
    body = fixture.site.site->requestsTo("/api/v1/comment/create").last().json();
    QCOMPARE(body["parent_id"], Json(thread.withReplies));
    QCOMPARE(body["reply_to_id"], Json(thread.replies[0]));
    QCOMPARE(QString::fromStdString(body["include"].get<std::string>()), QStringLiteral("user"));
    QCOMPARE(titles, (QStringList{"回复 诺亚", "回复 诺亚"}));
    QCOMPARE(fixture.messages, (QStringList{"回复已发布", "回复已发布"}));
    // The four seeded replies and the two just written.
    QCOMPARE(tileWith(*pane, thread.withReplies)["replyCount"].toLongLong(), 6);
  }

  void writeAndCancel() {
    ReadingFixture fixture;
    auto pane = openPane(fixture);
    QCOMPARE(pane->model()->count(), 0);
    QCOMPARE(pane->emptyTitle(), QStringLiteral("还没有评论"));
    std::optional<QString> answer;
    // The answer is captured by reference, so one composer serves both runs: first nullopt, which
    // stands for cancelling and sends nothing, then a text.
    pane->setComposer([&](QString) -> QCoro::Task<std::optional<QString>> { co_return answer; });
    await(pane->write());
    QCOMPARE(fixture.requests("comment/create"), 0);
    answer = QStringLiteral("第一条 [qq:1]");
    const int lists = fixture.requests("comment/list");
    await(pane->write());
    settle(fixture, *pane, lists);
    QCOMPARE(fixture.messages, QStringList{"评论已发布"});
    QCOMPARE(pane->model()->count(), 1);
    // The sticker token in the text must come back from the reload as a rendered sticker.
    QVERIFY(pane->model()->tile(0)["body"].toString().contains("lyrano-site-sticker"));
  }

  void deleteWithReplies() {
    ReadingFixture fixture;
    const Thread thread = seed(fixture);
    auto pane = openPane(fixture);
    // Only own comments: the newest is 诺亚's.
    QVERIFY(!tileWith(*pane, thread.withReplies)["canDelete"].toBool());
    // The pane checks ownership itself, so the call ends before a request is made.
    await(pane->remove(thread.withReplies));
    QCOMPARE(fixture.requests("comment/delete"), 0);
    fixture.comments->user = fixture.noa;
    fixture.switchTo("noa");
    // A new pane is opened because the first one still belongs to the account that loaded it.
    auto own = openPane(fixture);
    QVERIFY(tileWith(*own, thread.withReplies)["canDelete"].toBool());
    const int lists = fixture.requests("comment/list");
    await(own->remove(thread.withReplies));
    settle(fixture, *own, lists);
    // Both panes report to the same list, so a single question also shows that the refused removal
    // above didn't ask.
    QCOMPARE(fixture.questions, QStringList{"删除这条评论？"});
    QVERIFY(tileWith(*own, thread.withReplies).isEmpty());
    QVERIFY(tileWith(*own, thread.replies[0]).isEmpty());
    // Nine top-level comments remain, so the first page of eight is still full.
    QCOMPARE(own->model()->count(), 8);
  }

  void pinByPostAuthor() {
    ReadingFixture fixture;
    const Thread thread = seed(fixture);
    // mia has id 7, so with 99 as the post's author she gets no pin, not even on her own comment.
    auto stranger = openPane(fixture, 0, 99);
    QVERIFY(!stranger->model()->tile(0)["canPin"].toBool());
    auto pane = openPane(fixture, 0, 7);
    QVERIFY(tileWith(*pane, thread.withReplies)["canPin"].toBool());
    // The post's author may pin noa's top-level comment, but replies can't be pinned.
    QVERIFY(!tileWith(*pane, thread.replies[0])["canPin"].toBool());
    const int lists = fixture.requests("comment/list");
    await(pane->pin(thread.withReplies));
    settle(fixture, *pane, lists);
    QCOMPARE(fixture.questions, QStringList{"置顶这条评论？"});
    const Json body = fixture.site.site->requestsTo("/api/v1/comment/updateState").last().json();
    QCOMPARE(body, (Json{{"id", thread.withReplies}, {"state_key", "is_sticky"}, {"state_value", true}}));
    QVERIFY(tileWith(*pane, thread.withReplies)["pinned"].toBool());
    QCOMPARE(tileWith(*pane, thread.withReplies)["pinText"].toString(), QStringLiteral("取消置顶"));
  }

  void closedPost() {
    ReadingFixture fixture;
    const Thread thread = seed(fixture);
    // Closing stops new comments and replies, while the post's author, mia, can still pin.
    auto pane = openPane(fixture, 0, 7, true);
    QVERIFY(!pane->canWrite());
    QCOMPARE(pane->subtitle(), QStringLiteral("作者已关闭评论"));
    QVERIFY(!tileWith(*pane, thread.pinned)["canReply"].toBool());
    QVERIFY(tileWith(*pane, thread.pinned)["canPin"].toBool());
  }

  void discussion() {
    ReadingFixture fixture;
    const Thread thread = seed(fixture);
    // With a parent id the pane lists that comment's replies as its rows, oldest first, and leaves
    // out the sticky parameter.
    auto pane = openPane(fixture, thread.withReplies, 7);
    const auto read = fixture.site.site->requestsTo("/api/v1/comment/list").last();
    QCOMPARE(read.queryItem("order"), QStringLiteral("asc"));
    QCOMPARE(read.queryItem("include"), QStringLiteral("user,replyToUser"));
    QVERIFY(!queryNames(read).contains("sticky"));
    QCOMPARE(pane->model()->count(), 4);
    QCOMPARE(pane->model()->tile(0)["id"].toLongLong(), thread.replies[0]);
    QVERIFY(!pane->model()->tile(0)["canPin"].toBool());
    QVERIFY(!pane->canWrite());
    QCOMPARE(pane->title(), QStringLiteral("讨论回复"));
  }

  // A like whose reload starts while an older read is still out: the older answer, made before
  // the like, never replaces the newer one.
  void likeRacingRefresh() {
    ReadingFixture fixture;
    const Thread thread = seed(fixture);
    auto pane = openPane(fixture);
    QList<bool> shown;
    // Records the heart at each model reset, so an older answer that was put on screen even
    // briefly would leave an extra entry.
    connect(pane->model(), &CommentsModel::modelReset, this,
            [&] { shown << tileWith(*pane, thread.pinned)["liked"].toBool(); });
    const auto stale = ReplyGate::make();
    const auto fresh = ReplyGate::make();
    // The gates are set after the pane has loaded, so they hold the next two list reads in order:
    // the refresh first, then the reload after the like.
    fixture.comments->listGates = {stale, fresh};
    const int lists = fixture.requests("comment/list");
    pane->refresh();
    // The refresh must have reached the server before the like, or the reload could take the stale
    // gate and the order would be reversed.
    QVERIFY(fixture.site.site->waitForRequestsTo("/api/v1/comment/list", lists + 1));
    await(pane->like(thread.pinned));
    QVERIFY(fixture.site.site->waitForRequestsTo("/api/v1/comment/list", lists + 2));
    // Counted before the stale gate opens, so the wait below sees the likes request that the older
    // read causes and not an earlier one.
    const int likeReads = fixture.requests("user/followableIdList");
    stale->open();
    // The older read reached the client: it asks for its likes next.
    QVERIFY(fixture.site.site->waitForRequestsTo("/api/v1/user/followableIdList", likeReads + 1));
    fresh->open();
    QTRY_VERIFY_WITH_TIMEOUT(!pane->pane()->loading() && tileWith(*pane, thread.pinned)["liked"].toBool(),
                             20000);
    // Exactly one reset since the refresh, and it shows the like: the older page was dropped, not
    // shown and then replaced.
    QCOMPARE(shown, QList<bool>{true});
    QCOMPARE(fixture.messages, QStringList());
  }

  void accountSwitchDuringWrite() {
    ReadingFixture fixture;
    const Thread thread = seed(fixture);
    auto pane = openPane(fixture);
    // The vote's answer is held until the account has changed.
    const auto gate = ReplyGate::make();
    FakeReply held = FakeReply::json(Json{{"code", 0}});
    held.gate = gate;
    fixture.site.site->on("POST", "/api/v1/comment/vote", held);
    // Started without waiting: awaiting the like would block on the gate that this test opens
    // further down.
    pane->toggleLike(thread.pinned);
    // The vote must be on its way before the account changes; otherwise this would test a write
    // begun after the switch.
    QVERIFY(fixture.site.site->waitForRequestsTo("/api/v1/comment/vote"));
    fixture.switchTo("noa");
    gate->open();
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.messages.isEmpty(), 20000);
    // The late answer yields one notice about the switch and no second message, and the pane stays
    // marked as belonging to the earlier account.
    QCOMPARE(fixture.messages.size(), 1);
    QVERIFY2(fixture.messages.first().startsWith("账号已切换"), qPrintable(fixture.messages.first()));
    QVERIFY(pane->accountMoved());
  }
};

QTEST_MAIN(CommentsPaneTest)
#include "tst_comments_pane.moc"
