// The private messages page against the stateful private-message service on loopback: the
// thread's first load, refreshes after the cursor (ten pages at most), read marks, sends that
// repeat their identical body, a send racing a poll, a failed send kept for a retry, blocking,
// the background and an account switch, the drafts kept across openings and emptied at logout,
// and the three lists.
#include <QImage>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "chat_helper.h"
#include "core/messages/private_lists.h"
#include "core/messages/private_records.h"
#include "core/messages/private_thread.h"
#include "core/net/api.h"
#include "core/state/app_state.h"
#include "entry.h"
#include "manual_timers.h"
#include "pages/messages/private_page_state.h"
#include "test_await.h"

using namespace std::chrono_literals;

// Do not use it in thread() or open(page): the macro returns without a value, which does not
// compile in a function that returns a page.
#define WAIT_FOR(condition) QTRY_VERIFY_WITH_TIMEOUT(condition, 30000)

// Drives the page object against the service and fires the 20-s poll by hand. The gates of the
// service hold back single answers, which makes the races between a poll, a send, a logout and the
// background repeatable.
class PrivatePageTest : public QObject {
  Q_OBJECT

  std::unique_ptr<ChatSite> site;
  QStringList told;
  // The answer given to every confirmation, while the counter below tells how often one was asked.
  bool agree = true;
  int asked = 0;
  // Points at the timers of the page opened last. Opening another page moves it there, and the
  // timers of the earlier page can no longer be fired.
  ManualTimers* timers = nullptr;

  // Timers, feedback and route are in place before the page receives the application state, so
  // whatever that sets off already finds them. The tests move the lifecycle themselves through
  // applyLifecycle(), which is why the page is told not to follow the application.
  std::unique_ptr<PrivatePageState> open(const DeskRoute& route) {
    auto page = std::make_unique<PrivatePageState>();
    page->setProperty("followsApplication", false);
    auto manual = std::make_unique<ManualTimers>();
    timers = manual.get();
    page->setTimers(std::move(manual));
    page->feedback().message = [this](QString text) { told << text; };
    page->feedback().confirm = [this](QString, QString, QString) -> QCoro::Task<bool> {
      ++asked;
      co_return agree;
    };
    page->setRoute(route);
    page->setAppState(site->state.get());
    return page;
  }
  // Returns once the first load has ended, whether it succeeded or not; tests about unavailable
  // peers rely on that.
  std::unique_ptr<PrivatePageState> thread(qint64 peer = 2048) {
    auto page = open(DeskRoute("dm", "私信", {}, {}, peer));
    // A helper cannot QVERIFY; the tests check what the load left.
    if (!QTest::qWaitFor([&] { return !page->firstLoad(); }, 30000)) qWarning("the first load did not end");
    return page;
  }

 private Q_SLOTS:
  void init() {
    site = std::make_unique<ChatSite>();
    site->signIn();
    told.clear();
    agree = true;
    asked = 0;
    // Drafts live in the process and not in the site, so without this a draft from one test would
    // show up in the next.
    private_messages::clearPrivateDrafts();
  }
  void cleanup() {
    private_messages::clearPrivateDrafts();
    site.reset();
  }

  void firstLoadMarksWhatCameToTheUser() {
    // The first message comes to the user and the second goes out from the user, which lets the
    // read mark be told apart from the end of the thread.
    site->privates->add(2048, ChatSite::me, "你好呀");
    site->privates->add(ChatSite::me, 2048, "你好");
    auto page = thread();
    QVERIFY(page->available());
    QCOMPARE(page->peerName(), QStringLiteral("云栖"));
    QCOMPARE(page->messages()->count(), 2);
    QVERIFY(page->messages()->rows()[1].mine);
    QCOMPARE(page->messages()->rows()[0].nameLine, QStringLiteral("云栖  ·  UID 2048"));
    QCOMPARE(site->privates->reads.size(), 1);
    // The mark stops at the first message, the newest one addressed to the user, although the
    // thread ends with a later one.
    QCOMPARE(site->privates->readThrough(ChatSite::me, 2048), page->thread()->messages().begin()->first);
    // A refresh with nothing new to the user posts no mark; polling runs every 20 s.
    QCOMPARE(timers->pending(20s), 1);
    // A message of the user's own, perhaps sent from another device, brings nothing to mark as
    // read.
    site->privates->add(ChatSite::me, 2048, "在吗");
    timers->fire(20s);
    WAIT_FOR(page->messages()->count() == 3);
    QCOMPARE(site->privates->reads.size(), 1);
    // The poll asked for what follows the message that was newest before it. Ids are consecutive
    // here, so that is the id of the third message minus one.
    QCOMPARE(site->service->requestsTo("/dm/v1/messages").last().queryItem("after"),
             QString::number(page->thread()->messages().rbegin()->first - 1));
  }

  void aPeerWithoutPrivateMessagesIsUnavailable() {
    // The person exists but has not been enabled for private messages, so the page has to explain
    // this instead of showing an empty thread.
    site->follows->addPerson(7777, QStringLiteral("路人"));
    auto page = thread(7777);
    QVERIFY(!page->available());
    QCOMPARE(page->error(), QStringLiteral("这位作者尚未开通岚帆私信，暂时无法收信。"));
    site->privates->enable(7777);
    // The same page recovers after the peer is enabled, and the old error text goes away with it.
    page->recheck();
    WAIT_FOR(page->available());
    QCOMPARE(page->error(), QString());
  }

  void olderMessagesLoadBelowTheLowestKept() {
    // Two messages per page split five into 2, 2 and 1, so the last request also reaches the start
    // of the thread.
    site->privates->pageSize = 2;
    QList<qint64> ids;
    for (int i = 0; i < 5; ++i)
      ids << api::number(site->privates->add(2048, ChatSite::me, QString::number(i))["id"]);
    auto page = thread();
    QCOMPARE(page->messages()->count(), 2);
    QVERIFY(page->showOlder());
    page->loadOlder();
    WAIT_FOR(page->messages()->count() == 4 && !page->loading());
    // The newest page held the fourth and fifth message, so the older page is asked for before the
    // fourth.
    QCOMPARE(site->service->requestsTo("/dm/v1/messages").last().queryItem("before"),
             QString::number(ids[3]));
    QVERIFY(page->showOlder());
    page->loadOlder();
    WAIT_FOR(page->messages()->count() == 5 && !page->loading());
    QVERIFY(!page->showOlder());
    // Older pages leave the cursor where the newest page put it.
    QCOMPARE(page->thread()->cursor(), ids[4]);
  }

  void aRefreshStopsAfterTenRequests() {
    auto page = thread();
    // One message per page turns twelve new messages into twelve requests, two more than a refresh
    // may make.
    site->privates->pageSize = 1;
    for (int i = 0; i < 12; ++i) site->privates->add(2048, ChatSite::me, QString::number(i));
    const int before = site->service->requestsTo("/dm/v1/messages").size();
    timers->fire(20s);
    WAIT_FOR(site->service->requestsTo("/dm/v1/messages").size() == before + 10 && !page->loading());
    QCOMPARE(page->messages()->count(), 10);
    // The first refresh moved the cursor past the ten messages it got, so the next one goes on
    // with the remaining two and nothing is skipped.
    timers->fire(20s);
    WAIT_FOR(page->messages()->count() == 12 && !page->loading());
  }

  void aFailedSendIsKeptAndRetriedWithTheIdenticalBody() {
    auto page = thread();
    page->setComposer(QStringLiteral("第一封信"));
    // One send is refused and the following one is accepted.
    site->privates->failSends = 1;
    page->send();
    WAIT_FOR(!page->sending() && !page->error().isEmpty());
    QCOMPARE(page->error(), QStringLiteral("私信服务暂时不可用 · 可重试同一条消息"));
    QCOMPARE(page->sendLabel(), QStringLiteral("重试"));
    QCOMPARE(page->composer(), QStringLiteral("第一封信"));
    // Kept for the comparison with the retry, client_id included.
    const Json first = site->service->requestsTo("/dm/v1/messages").last().json();
    // Leaving the thread keeps the unsent message; the next opening offers the retry.
    page.reset();
    page = thread();
    QCOMPARE(page->composer(), QStringLiteral("第一封信"));
    QCOMPARE(page->sendLabel(), QStringLiteral("重试"));
    // Editing the composer does not change the pending message: the retry sends the first text,
    // and the new one stays for a later send.
    page->setComposer(QStringLiteral("第一封信，改过了"));
    page->send();
    WAIT_FOR(!page->sending() && !page->thread()->pending);
    // Reading and sending share one path, so the posts have to be picked out by their method.
    const QList<RecordedRequest> posts = [&] {
      QList<RecordedRequest> out;
      for (const RecordedRequest& r : site->service->requestsTo("/dm/v1/messages"))
        if (r.method == "POST") out.append(r);
      return out;
    }();
    QCOMPARE(posts.size(), 2);
    QVERIFY(posts[1].json() == first);
    QStringList keys;
    for (auto it = first.begin(); it != first.end(); ++it) keys << QString::fromStdString(it.key());
    QCOMPARE(keys, QStringList({"peer_id", "text", "client_id", "image_id"}));
    // The edited text stays: it is not what was sent.
    QCOMPARE(page->composer(), QStringLiteral("第一封信，改过了"));
    // The service ends up with exactly one message after the refusal and the retry.
    QCOMPARE(site->privates->between(ChatSite::me, 2048).size(), 1);
    WAIT_FOR(page->messages()->count() == 1);
  }

  void textsAreLimitedTo500CodePoints() {
    auto page = thread();
    page->setComposer(QString(500, QChar(0x4E00)));
    page->send();
    WAIT_FOR(site->privates->between(ChatSite::me, 2048).size() == 1);
    WAIT_FOR(page->composer().isEmpty());
    // 499 characters and two emojis make 501 code points, one too many. In UTF-16 units the length
    // is 499 + 2 * 2 = 503, which is what size() reports below.
    page->setComposer(QString(499, QChar(0x4E00)) + QStringLiteral("😀😀"));
    page->send();
    QCOMPARE(told, QStringList{"每条私信最多500字"});
    // The refused text stays in the composer uncut, so the user can shorten it.
    QCOMPARE(page->composer().size(), 503);
    // An input method still composing: nothing is sent.
    page->setComposer(QStringLiteral("短的"));
    QVERIFY(!page->enterPressed(0, true));
    QVERIFY(!page->thread()->pending);
  }

  void aPictureIsAttachedAfterConfirmingAndSentAlone() {
    auto page = thread();
    QTemporaryDir dir;
    QImage picture(320, 200, QImage::Format_RGB32);
    picture.fill(QColor("#2a9d8f"));
    const QString file = dir.filePath("booth.png");
    QVERIFY(picture.save(file));
    // Stands in for the file panel and delivers the path at once.
    page->feedback().pickImage = [file]() -> QCoro::Task<QString> { co_return file; };
    // Declined: nothing is uploaded.
    agree = false;
    test::await(page->image());
    QVERIFY(!page->hasImage());
    QVERIFY(site->images->uploads.isEmpty());
    agree = true;
    // Asked again and agreed to, the same picture is uploaded once, with a target that names the
    // private thread and its peer.
    test::await(page->image());
    QVERIFY(page->hasImage());
    QCOMPARE(site->images->uploads, QList<QString>{"dm:2048"});
    QVERIFY(!page->uploading());
    // The composer is empty, so the picture alone is enough for a message, and its text is sent as
    // empty.
    page->send();
    WAIT_FOR(!page->sending() && !page->hasImage());
    const QList<Json> sent = site->privates->between(ChatSite::me, 2048);
    QCOMPARE(sent.size(), 1);
    QCOMPARE(api::text(sent[0]["text"]), QString());
    QVERIFY(sent[0]["image"].is_object());
  }

  void aSendRacingAPollLosesNothing() {
    auto page = thread();
    // The answer to the send is held back until the gate opens, so the poll is certain to run in
    // between.
    site->privates->sendGate = ReplyGate::make();
    page->setComposer(QStringLiteral("同时发生"));
    page->send();
    QVERIFY(site->service->waitForRequestsTo("/dm/v1/messages", 2));  // the first page, the send
    site->privates->add(2048, ChatSite::me, "对方也在写");
    timers->fire(20s);  // the poll runs while the send waits
    // Both messages are on the page while the send is still waiting for its answer.
    WAIT_FOR(page->messages()->count() == 2);
    // The answer to the send now delivers a message that the page already shows. The count must
    // stay at two, or the message has been doubled.
    site->privates->sendGate->open();
    WAIT_FOR(!page->sending() && !page->loading() && page->messages()->count() == 2);
    site->privates->sendGate.reset();
    // One more poll proves that the cursor neither skips a message nor brings one back after the
    // two answers crossed.
    timers->fire(20s);
    WAIT_FOR(page->messages()->count() == 2 && !page->loading());
    QCOMPARE(page->composer(), QString());
    QVERIFY(told.isEmpty());
  }

  void theBackgroundDropsResultsAndExpiresNothing() {
    auto page = thread();
    // Holds the poll's answer until the page is in the background.
    site->privates->readGate = ReplyGate::make();
    site->follows->forgetSessions();  // the service now answers 401
    timers->fire(20s);
    QVERIFY(site->service->waitForRequestsTo("/dm/v1/messages", 2));
    page->applyLifecycle(Qt::ApplicationInactive);
    // Leaving the foreground stops the poll, so no further requests are made from there.
    QCOMPARE(timers->pending(20s), 0);
    // The 401 arrives while the page is in the background. Its result is dropped: the identity
    // stays verified and no error is shown.
    site->privates->readGate->open();
    WAIT_FOR(!page->loading());
    QVERIFY(site->state->verified());
    QCOMPARE(page->error(), QString());
    // In front again: the 401 expires the identity and the gate takes over.
    site->privates->readGate.reset();
    // No timer is fired here: returning to the front loads by itself, and this time the 401
    // counts.
    page->applyLifecycle(Qt::ApplicationActive);
    WAIT_FOR(!site->state->verified());
    QVERIFY(!page->error().isEmpty());
  }

  void anAccountSwitchDropsTheLoadInFlight() {
    auto page = thread();
    // The message is waiting in the held answer, so accepting that answer by mistake would show it
    // and mark it as read.
    site->privates->add(2048, ChatSite::me, "切换前到的消息");
    site->privates->readGate = ReplyGate::make();
    timers->fire(20s);
    QVERIFY(site->service->waitForRequestsTo("/dm/v1/messages", 2));
    // The account changes while the load is still open. What arrives afterwards belongs to the
    // former account, so it may leave no message, no error and no read mark.
    test::await(site->state->logout());
    site->privates->readGate->open();
    WAIT_FOR(!page->loading());
    QCOMPARE(page->messages()->count(), 0);
    QCOMPARE(page->error(), QString());
    QVERIFY(site->privates->reads.isEmpty());
  }

  void blockingAsksFirst() {
    auto page = thread();
    agree = false;
    // The refused question ends the call before anything is sent to the service.
    test::await(page->runBlock(2048, true));
    QCOMPARE(asked, 1);
    QVERIFY(!site->privates->blocks(ChatSite::me, 2048));
    agree = true;
    // The tick tells the page's lists to load again, so it must rise exactly once for a successful
    // block.
    const int tick = page->refreshTick();
    test::await(page->runBlock(2048, true));
    QVERIFY(site->privates->blocks(ChatSite::me, 2048));
    QCOMPARE(told.last(), QStringLiteral("已拒收"));
    QCOMPARE(page->refreshTick(), tick + 1);
    QVERIFY(page->available());  // the thread stays open
    // Blocking from within a thread does not load the list of conversations.
    QCOMPARE(site->service->requestsTo("/dm/v1/conversations").size(), 0);
    auto blocks = open(DeskRoute("dmBlocks", "拒收名单"));
    // The list of blocked people uses the same call with false to lift the block.
    test::await(blocks->runBlock(2048, false));
    QVERIFY(!site->privates->blocks(ChatSite::me, 2048));
    QCOMPARE(told.last(), QStringLiteral("已解除拒收"));
  }

  void theComposerWaitsForTheNextOpeningButNotTheNextAccount() {
    {
      auto page = thread();
      page->setComposer(QStringLiteral("写了一半"));
      // Set directly, to cover the three things kept across openings: the text, the attached
      // picture and the message waiting for its retry. The end of the scope destroys the page, and
      // that is when they are stored.
      page->thread()->attachedImage = Json{{"id", "0123456789abcdef0123456789abcdef"}};
      page->thread()->pending =
          Json{{"peer_id", 2048}, {"text", "上次没发出去"}, {"client_id", "x"}, {"image_id", nullptr}};
    }
    {
      auto page = thread();
      QCOMPARE(page->composer(), QStringLiteral("写了一半"));
      QVERIFY(page->hasImage());
      QCOMPARE(page->sendLabel(), QStringLiteral("重试"));
    }
    // Another peer has a composer of its own.
    QCOMPARE(thread(3072)->composer(), QString());
    // A page closed after the account changed keeps nothing.
    const int kept = private_messages::keptDrafts();
    {
      auto page = thread();
      page->setComposer(QStringLiteral("登出前写的"));
      // The logout happens while the page is still open. Storing its text when the scope ends
      // would file it after the account has gone.
      test::await(site->state->logout());
    }
    QCOMPARE(private_messages::keptDrafts(), kept);
    // The earlier draft is untouched by the text typed before the logout. Emptying the drafts is
    // the work of a separate hook, which the next test installs.
    QCOMPARE(private_messages::restore(private_messages::draftKey(ChatSite::me, 2048)).text,
             QStringLiteral("写了一半"));
  }

  void logoutEmptiesTheDrafts() {
    {
      auto page = thread();
      page->setComposer(QStringLiteral("写给云栖的草稿"));
      page->thread()->pending =
          Json{{"peer_id", 2048}, {"text", "没发出去"}, {"client_id", "y"}, {"image_id", nullptr}};
    }
    // Makes sure there is something to empty, or the check for zero below would prove nothing.
    QVERIFY(private_messages::keptDrafts() > 0);
    // The logout hook the entry installs on the process state.
    AppState* const before = AppState::instance();
    // Declared at the level of the test, so the view is still alive when the hook runs during the
    // logout.
    QQuickView view;
    site->state->onLogout = entry::makeProcessState(&view)->onLogout;
    AppState::setInstance(before);
    test::await(site->state->logout());
    QCOMPARE(private_messages::keptDrafts(), 0);
    // The same account signs in again: the thread opens empty.
    site->signIn();
    // Opened with the same account and the same peer, hence the same draft key: text, picture and
    // retry would return here if anything had survived.
    auto page = thread();
    QCOMPARE(page->composer(), QString());
    QCOMPARE(page->sendLabel(), QStringLiteral("发送"));
    QVERIFY(!page->hasImage());
  }

  void theLists() {
    site->follows->addPerson(4096, QStringLiteral("阿檬"));
    site->privates->enable(4096);
    site->privates->add(2048, ChatSite::me, "早");
    // Added last and without a text: its conversation must come first, with a placeholder for the
    // picture as its subtitle.
    site->privates->add(4096, ChatSite::me, "", {}, Json{{"id", "0123456789abcdef0123456789abcdef"}});
    auto inbox = open(DeskRoute("inbox", "私信"));
    WAIT_FOR(inbox->pane()->hasData());
    const QVariantList rows = inbox->rowsOf(inbox->pane()->dataVariant());
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].toMap().value("title").toString(), QStringLiteral("阿檬  ·  1 未读"));
    QCOMPARE(rows[0].toMap().value("subtitle").toString(), QStringLiteral("[图片] "));
    QCOMPARE(rows[1].toMap().value("subtitle").toString(), QStringLiteral("早"));
    // Both conversations fit on the first page, so nothing more is offered.
    QVERIFY(!inbox->hasMore(inbox->pane()->dataVariant()));
    // Only the first page of conversations is polled.
    const int reads = site->service->requestsTo("/dm/v1/conversations").size();
    timers->fire(20s);
    WAIT_FOR(site->service->requestsTo("/dm/v1/conversations").size() == reads + 1);
    // The last part of the route becomes the position to read before, which makes this a later
    // page of the same list. From here on the timers are those of this page.
    auto more = open(DeskRoute("inbox", "更多会话", {}, {}, 5001));
    WAIT_FOR(more->pane()->hasData());
    QCOMPARE(site->service->requestsTo("/dm/v1/conversations").last().queryItem("before"),
             QStringLiteral("5001"));
    // This local count of requests hides the member of the same name, which counts confirmations.
    const int asked = site->service->requestsTo("/dm/v1/conversations").size();
    WAIT_FOR(timers->pending(20s) == 1);
    timers->fire(20s);
    QCOMPARE(site->service->requestsTo("/dm/v1/conversations").size(), asked);
  }

  void recipientSearch_data() {
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("path");  // "" when nothing is asked
    QTest::newRow("empty") << ""
                           << "";
    // Plain digits are looked up as an id. A leading zero or fourteen digits cannot be meant as
    // one here, so those rows go to the search by name.
    QTest::newRow("id") << "123"
                        << "/api/v1/user/info";
    QTest::newRow("leading zero") << "0123"
                                  << "/api/v1/user/list";
    QTest::newRow("fourteen digits") << "12345678901234"
                                     << "/api/v1/user/list";
    QTest::newRow("nickname") << "云"
                              << "/api/v1/user/list";
  }
  void recipientSearch() {
    QFETCH(QString, search);
    QFETCH(QString, path);
    // The lookup by id finds the signed-in user, and the search by name finds another person as
    // well, so both paths have to leave the user out.
    site->site->on("GET", "/api/v1/user/info",
                   FakeReply::json(Json{{"code", 0}, {"data", {{"id", 1024}, {"nickname", "我"}}}}));
    site->site->on(
        "GET", "/api/v1/user/list",
        FakeReply::json(
            Json{{"code", 0},
                 {"data", {{{"id", 2048}, {"nickname", "云栖"}}, {{"id", 1024}, {"nickname", "我"}}}}}));
    // Signing in may already have used these paths, and the counts below are meant for the page
    // alone.
    site->site->clearRequests();
    auto people = open(DeskRoute("dmPeople", "选择收信人", search));
    WAIT_FOR(people->pane()->hasData() || people->pane()->hasError());
    const QVariantList rows = people->rowsOf(people->pane()->dataVariant());
    if (path.isEmpty()) {
      QCOMPARE(site->site->requestsTo("/api/v1/user/info").size() +
                   site->site->requestsTo("/api/v1/user/list").size(),
               0);
      // Without a search text neither path is asked, and the page invites the user to search
      // instead of reporting that nothing was found.
      QCOMPARE(people->emptyTitle(), QStringLiteral("想和谁聊聊？"));
      return;
    }
    QCOMPARE(site->site->requestsTo(path).size(), 1);
    // The signed-in user is never a recipient.
    for (const QVariant& row : rows) QVERIFY(row.toMap().value("id").toLongLong() != ChatSite::me);
    if (path.endsWith("info")) {
      // The single hit was the user and has been removed, so the list is empty after a real search
      // and carries the other title.
      QCOMPARE(rows.size(), 0);
      QCOMPARE(people->emptyTitle(), QStringLiteral("暂时没有内容"));
    } else {
      QCOMPARE(site->site->requestsTo(path).last().queryItem("per_page"), QStringLiteral("20"));
    }
  }
};

QTEST_MAIN(PrivatePageTest)
#include "tst_private_page.moc"
