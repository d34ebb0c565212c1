// Routes, the group map and page table, the shell's navigation, layout classes, system back,
// lifecycle steps, page storage and the template hand-off.
#include <QQmlPropertyMap>
#include <QSignalSpy>
#include <QtTest>

#include "core/chat/chat_controller.h"

#include "app/desktop_shell_state.h"
#include "base/failure.h"
#include "base/json.h"
#include "core/authoring/post_fingerprint.h"
#include "core/config/client_config_store.h"
#include "core/notices/in_app_notices.h"
#include "core/state/app_state.h"
#include "core/state/preferences.h"
#include "core/updates/patch_updates.h"
#include "look/desk_route.h"
#include "site_fixture.h"
#include "test_await.h"

using test::await;

namespace {
// Reduces routes to their keys, so stacks are compared by identity and order while titles are left
// out.
QStringList keys(const QList<DeskRoute>& list) {
  QStringList out;
  for (const DeskRoute& route : list) out << route.key();
  return out;
}
}  // namespace

// There is no shared set-up: each test builds its own shell, and only those that need an account
// state, a site or a host also build a SiteFixture.
class DeskShellTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void routeKeys() {
    // The key joins kind, id, the third and fourth constructor arguments and the page with colons.
    // Empty parts stay as empty fields, so the start route reads home, 0, two empty fields and 1.
    QCOMPARE(DeskRoute::start().key(), QStringLiteral("home:0:::1"));
    QCOMPARE(DeskRoute::start().title(), QStringLiteral("发现"));
    // The titles differ and the keys are equal: a title is only for display and never makes a
    // route a different one.
    QCOMPARE(DeskRoute("home", "首页").key(), DeskRoute::start().key());
    const DeskRoute search("search", "搜索", "猫:狗", "authors", 0, 3);
    // The colon inside the search text is not escaped. Keys are therefore good for comparing, but
    // can't be split back into their parts.
    QCOMPARE(search.key(), QStringLiteral("search:0:猫:狗:authors:3"));
    const DeskRoute list("posts", "插画", {}, {}, 42, 1);
    // at() returns a copy that differs in the page alone, so a list can make the route of its next
    // page without touching its own.
    const DeskRoute second = list.at(2);
    QCOMPARE(second.key(), QStringLiteral("posts:42:::2"));
    QCOMPARE(second.title(), list.title());
    QCOMPARE(second.kind(), list.kind());
    QCOMPARE(list.page(), 1);  // unchanged
  }

  // One row for each kind, named after the kind so that a failure names it. The group is the
  // navigation entry a page counts under.
  void groups_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("group");
    for (const char* kind : {"article", "posts", "author", "authorPosts", "search", "home"})
      QTest::newRow(kind) << kind << "home";
    for (const char* kind :
         {"followPeople", "inbox",         "dm",           "dmPeople",       "dmBlocks",
          "settings",     "profile",       "security",     "appearance",     "updates",
          "favorites",    "notifications", "noticeCenter", "noticeSettings", "myComments",
          "history",      "manage",        "editor",       "drafts",         "dynamicTemplates",
          "logs",         "mine"})
      QTest::newRow(kind) << kind << "mine";
    // These kinds form a group of their own, so the expected group equals the kind.
    for (const char* kind :
         {"quickFeed", "categories", "rank", "chat", "followingFeed", "checkin", "networkSettings", "post"})
      QTest::newRow(kind) << kind << kind;
  }
  void groups() {
    QFETCH(QString, kind);
    QFETCH(QString, group);
    QCOMPARE(routes::group(kind), group);
  }

  // Besides the page, each row states the identity expected from routes::pageFor(). Where it is
  // the route key, another id, text or page number gives another identity.
  void pageTable_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("identity");  // "key": the route key
    const std::pair<const char*, const char*> keyed[] = {{"home", "PostListPage"},
                                                         {"posts", "PostListPage"},
                                                         {"search", "PostListPage"},
                                                         {"rank", "PostListPage"},
                                                         {"favorites", "PostListPage"},
                                                         {"authorPosts", "PostListPage"},
                                                         {"followingFeed", "FollowingFeedPage"},
                                                         {"quickFeed", "QuickFeedPage"},
                                                         {"dynamicTemplates", "DynamicTemplatesPage"},
                                                         {"followPeople", "FollowPeoplePage"},
                                                         {"categories", "CategoryPage"},
                                                         {"article", "ArticlePage"},
                                                         {"author", "AuthorPage"},
                                                         {"dm", "PrivatePage"},
                                                         {"inbox", "PrivatePage"},
                                                         {"dmPeople", "PrivatePage"},
                                                         {"dmBlocks", "PrivatePage"},
                                                         {"manage", "AuthoringPage"},
                                                         {"editor", "AuthoringPage"},
                                                         {"drafts", "AuthoringPage"},
                                                         {"mine", "AccountPage"},
                                                         {"settings", "AccountPage"},
                                                         {"checkin", "AccountPage"},
                                                         {"logs", "AccountPage"},
                                                         {"post", "AccountPage"}};
    for (const auto& [kind, page] : keyed) QTest::newRow(kind) << kind << page << "key";
    // From here on the identity doesn't follow the route key. The three settings and notice pages
    // have a fixed one, whatever arguments the route carries.
    QTest::newRow("networkSettings") << "networkSettings"
                                     << "NetworkSettingsPage"
                                     << "page:NetworkSettingsPage";
    QTest::newRow("noticeSettings") << "noticeSettings"
                                    << "NotificationSettingsPage"
                                    << "page:NotificationSettingsPage";
    QTest::newRow("noticeCenter") << "noticeCenter"
                                  << "NoticeCenterPage"
                                  << "page:NoticeCenterPage";
    // The 7 is the second argument of pageFor() in the test below, not a part of the route. The
    // room in the route plays no part in it.
    QTest::newRow("chat") << "chat"
                          << "ChatPage"
                          << "chat:7";
  }
  void pageTable() {
    QFETCH(QString, kind);
    QFETCH(QString, page);
    QFETCH(QString, identity);
    // Each part of the route is filled with a value of its own, so an identity that drops one of
    // them shows up. For posts the key is posts:5:s:2:2.
    const DeskRoute route(kind, "t", "s", "2", 5, 2);
    const routes::PageChoice choice = routes::pageFor(route, 7);
    QCOMPARE(choice.page, page);
    QCOMPARE(choice.identity, identity == "key" ? route.key() : identity);
  }

  void openTabBack() {
    DesktopShellState shell;
    // Counts how often the shell asks for the focus to be released, which shows whether a call
    // really navigated.
    QSignalSpy focus(&shell, &DesktopShellState::releaseFocus);
    QCOMPARE(shell.route().key(), QStringLiteral("home:0:::1"));
    QVERIFY(!shell.canGoBack());
    // On an empty stack back() must leave the route alone.
    shell.back();  // nothing to go back to
    QCOMPARE(shell.route().key(), QStringLiteral("home:0:::1"));

    // The text is trimmed before it goes into the route. That is why the next search, without the
    // blanks, has the same key.
    shell.submitSearch("  猫  ");
    QCOMPARE(shell.route().key(), QStringLiteral("search:0:猫::1"));
    shell.submitSearch("猫");   // same key: nothing pushed
    shell.submitSearch("   ");  // blank: nothing
    QCOMPARE(keys(shell.stack()), QStringList{"home:0:::1"});
    shell.open(DeskRoute("article", "作品详情", {}, {}, 9));
    QCOMPARE(shell.group(), QStringLiteral("home"));
    QCOMPARE(keys(shell.stack()), (QStringList{"home:0:::1", "search:0:猫::1"}));
    // One for the first search and one for the article. The repeated search and the blank one emit
    // nothing.
    QCOMPARE(focus.count(), 2);

    shell.back();
    QCOMPARE(shell.route().key(), QStringLiteral("search:0:猫::1"));
    // back() takes the top entry off the stack and shows it: two entries become one, and the home
    // route is what is left.
    QCOMPARE(shell.backDepth(), 1);

    // A tab on the entry on screen empties the stack and keeps the route.
    shell.open(DeskRoute("article", "作品详情", {}, {}, 9));
    shell.tabKind("home", "发现");
    QCOMPARE(shell.route().key(), QStringLiteral("home:0:::1"));
    QVERIFY(!shell.canGoBack());
    // The route is already on screen and the stack is empty, yet the tab still releases the focus.
    // The count below relies on that.
    shell.tabKind("home", "发现");
    QCOMPARE(shell.route().key(), QStringLiteral("home:0:::1"));
    // The two calls of back() add nothing to this count.
    QCOMPARE(focus.count(), 5);  // open, open, open, tab, tab
  }

  void chatChannelSwitchesEvenWithoutNavigation() {
    SiteFixture fixture;
    auto state = fixture.startedState();
    DesktopShellState shell;
    // The chat controller compared further down comes from the shell, so the shell gets its state
    // before any chat route is opened.
    shell.setAppState(state.get());
    QSignalSpy switched(&shell, &DesktopShellState::chatChannelChanged);
    QCOMPARE(shell.chatChannel(), QStringLiteral("1"));
    // The room is the fourth route argument and thus part of the key. This is a new route for the
    // shell, so home goes on the stack.
    shell.open(DeskRoute("chat", "聊天室", {}, "2"));
    QCOMPARE(shell.chatChannel(), QStringLiteral("2"));
    QCOMPARE(shell.backDepth(), 1);
    // The page moved to room 1 meanwhile; the same route (from a notice) switches back, no push.
    shell.open(DeskRoute("chat", "聊天室", {}, "1", 0, 1).at(1));
    QCOMPARE(shell.chatChannel(), QStringLiteral("1"));
    // The key changed from chat:0::2:1 to chat:0::1:1, so this open did add an entry and the depth
    // went from 1 to 2.
    QCOMPARE(shell.backDepth(), 2);
    shell.open(DeskRoute("chat", "聊天室", {}, "1"));
    // The same key as the route on screen, so nothing is added.
    QCOMPARE(shell.backDepth(), 2);
    shell.open(DeskRoute("chat", "聊天室", {}, "2"));
    QCOMPARE(shell.chatChannel(), QStringLiteral("2"));
    // An empty or unknown room keeps the channel.
    shell.open(DeskRoute("chat", "聊天室"));
    shell.open(DeskRoute("chat", "聊天室", {}, "3"));
    QCOMPARE(shell.chatChannel(), QStringLiteral("2"));
    // The three changes are 1 to 2, 2 to 1 and 1 to 2. Opening the current room, an empty room or
    // an unknown one emits nothing.
    QCOMPARE(switched.size(), 3);
    // The chat page is given the shell's one controller.
    QCOMPARE(shell.pageProperties().value("controller").value<ChatController*>(), shell.chat());
    // All chat routes share one page.
    QCOMPARE(shell.pageIdentity(), QStringLiteral("chat:0"));
  }

  // The rows sit on both sides of each limit. Below 700 wide is narrow, above 1000 shows the
  // title, from 1120 on is roomy with the sidebar at 222 instead of 86, and below 760 high is
  // compact. Note that 1000 itself still hides the title, while 700 and 1120 already belong to the
  // upper side.
  void layoutThresholds_data() {
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    QTest::addColumn<bool>("narrow");
    QTest::addColumn<bool>("showTitle");
    QTest::addColumn<bool>("roomy");
    QTest::addColumn<bool>("compact");
    QTest::addColumn<int>("sidebar");
    QTest::newRow("699") << 699.0 << 800.0 << true << false << false << false << 86;
    QTest::newRow("700") << 700.0 << 800.0 << false << false << false << false << 86;
    QTest::newRow("1000") << 1000.0 << 800.0 << false << false << false << false << 86;
    QTest::newRow("1001") << 1001.0 << 800.0 << false << true << false << false << 86;
    QTest::newRow("1119") << 1119.0 << 800.0 << false << true << false << false << 86;
    QTest::newRow("1120") << 1120.0 << 800.0 << false << true << true << false << 222;
    QTest::newRow("height 759") << 1280.0 << 759.0 << false << true << true << true << 222;
    QTest::newRow("height 760") << 1280.0 << 760.0 << false << true << true << false << 222;
  }
  void layoutThresholds() {
    QFETCH(double, width);
    QFETCH(double, height);
    QFETCH(bool, narrow);
    QFETCH(bool, showTitle);
    QFETCH(bool, roomy);
    QFETCH(bool, compact);
    QFETCH(int, sidebar);
    const shell::Layout layout = shell::classify(width, height);
    QCOMPARE(layout.narrow, narrow);
    QCOMPARE(layout.showTitle, showTitle);
    QCOMPARE(layout.roomy, roomy);
    QCOMPARE(layout.compact, compact);
    QCOMPARE(layout.sidebarWidth, sidebar);
    // The controller follows the size it is given.
    DesktopShellState state;
    // Width and height arrive one at a time, so the results are read only after both are set.
    state.setViewWidth(width);
    state.setViewHeight(height);
    QCOMPARE(state.narrow(), narrow);
    QCOMPARE(state.sidebarWidth(), sidebar);
  }

  void systemBackDecision() {
    // The second argument says whether the stack is empty. With entries on the stack the answer is
    // Back, even on home. Without them, home may be left and any other page goes to home first.
    QCOMPARE(shell::systemBack("home", true), shell::SystemBack::Leave);
    QCOMPARE(shell::systemBack("chat", true), shell::SystemBack::Home);
    QCOMPARE(shell::systemBack("editor", true), shell::SystemBack::Home);
    QCOMPARE(shell::systemBack("home", false), shell::SystemBack::Back);

    DesktopShellState shell;
    // True hands the decision to leave over to the caller. False means the shell has used the back
    // step itself.
    QVERIFY(shell.systemBack());  // at the top on home: the application may leave
    // Choosing a tab empties the stack, so the chat page is at the top without being home. This is
    // the Home case.
    shell.tabKind("chat", "聊天室");
    QVERIFY(shell.atTop());
    QVERIFY(!shell.systemBack());
    QCOMPARE(shell.route().key(), QStringLiteral("home:0:::1"));
    // The home route made here has another title than the start route, which the key comparison
    // above can't show.
    QCOMPARE(shell.route().title(), QStringLiteral("首页"));
    // Opened, not chosen as a tab, so home is on the stack and system back is an ordinary step
    // back.
    shell.open(DeskRoute("editor", "新建投稿"));
    QVERIFY(!shell.atTop());
    QVERIFY(!shell.systemBack());
    QCOMPARE(shell.route().kind(), QStringLiteral("home"));
  }

  void lifecycleDrivesTheNoticeEngine() {
    SiteFixture fixture;
    auto state = fixture.startedState();
    // Held by pointer so that the test can end the shell while the state lives on and can still be
    // examined.
    auto shell = std::make_unique<DesktopShellState>();
    shell->setAppState(state.get());
    shell->componentComplete();
    QVERIFY(state->notices().foreground());
    // Losing the focus is enough to stop the foreground state. The application doesn't have to be
    // hidden.
    shell->applyLifecycle(Qt::ApplicationInactive);
    QVERIFY(!state->notices().foreground());
    shell->applyLifecycle(Qt::ApplicationActive);
    QVERIFY(state->notices().foreground());
    shell->applyLifecycle(Qt::ApplicationHidden);
    QVERIFY(!state->notices().foreground());
    // Back after a while: the client configuration (throttled to 10 minutes by its store) and
    // the patches (here an engine that is never available) are checked again.
    state->clientConfig().now = [] { return QDateTime::currentDateTime().addSecs(601); };
    // Set up after the earlier steps, so that it counts only what this return to the foreground
    // causes.
    QSignalSpy patchChanges(&state->patches(), &PatchUpdates::changed);
    shell->applyLifecycle(Qt::ApplicationActive);
    // The store's clock is 601 seconds ahead, one second past the ten minutes of the throttle.
    // Without that shift the return might find the configuration still fresh and start no refresh.
    QVERIFY(state->clientConfig().refreshing());
    QCOMPARE(patchChanges.count(), 1);
    // The check ran although no engine is available. It ends with one change and a status text
    // that says so.
    QCOMPARE(state->patches().status(), QStringLiteral("当前构建未启用补丁引擎"));
    QTRY_VERIFY_WITH_TIMEOUT(!state->clientConfig().refreshing(), 30000);
    // Each return to the foreground asks the host for the system proxy.
    QTRY_COMPARE(fixture.host->proxyCalls, 2);
    // Lets changes that are still queued arrive before the next spy is set up. Otherwise they
    // would be counted as if the shell's end had caused them.
    QCoreApplication::processEvents();
    const int generation = state->notices().generation();
    QSignalSpy noticeChanges(&state->notices(), &InAppNotices::changed);
    // The shell's end pauses the engine without a change notification.
    shell.reset();
    QVERIFY(!state->notices().foreground());
    // The generation moves by exactly one. That shows the pause took place, which the silent
    // signal can't.
    QCOMPARE(state->notices().generation(), generation + 1);
    QCOMPARE(noticeChanges.count(), 0);
  }

  void storagePerKey() {
    DesktopShellState shell;
    // The pointer is kept because the test compares map identity and not only content: the same
    // key has to give the same map again.
    QQmlPropertyMap* first = shell.storage(shell.route().key());
    first->insert("scroll", 240);
    shell.open(DeskRoute("posts", "插画", {}, {}, 3).at(2));
    // The other route has its own map, so two pages can use the same name, such as the scroll
    // position, without mixing their values.
    QVERIFY(shell.storage(shell.route().key()) != first);
    shell.back();
    // The map outlived the time its route was off the screen, so the page finds its scroll
    // position on return.
    QCOMPARE(shell.storage(shell.route().key()), first);
    QCOMPARE(first->value("scroll").toInt(), 240);
    // Lists get their route; placeholders are told which page they stand for.
    QCOMPARE(shell.pageProperties().value("route").value<DeskRoute>().key(), QStringLiteral("home:0:::1"));
    // The templates page gets the way into the editor, not the shell.
    shell.open(DeskRoute("dynamicTemplates", "动态模板"));
    const QVariantMap templates = shell.pageProperties();
    QVERIFY(qobject_cast<EditorHandOff*>(templates.value("handOff").value<QObject*>()));
    QVERIFY(!templates.contains("shell"));
    shell.open(DeskRoute("dm", "私信", {}, {}, 5));
    // Applies only while this route resolves to the placeholder. Once it has a page file of its
    // own, the block is skipped and the test still passes.
    if (shell.pageSource().fileName() == QLatin1String("PagePlaceholder.qml")) {
      const QVariantMap props = shell.pageProperties();
      QCOMPARE(props.value("pageName").toString(), QStringLiteral("PrivatePage"));
      QCOMPARE(props.value("route").value<DeskRoute>().key(), DeskRoute("dm", "私信", {}, {}, 5).key());
    }
    // The quick feed shows the one store: it takes neither.
    shell.open(DeskRoute("quickFeed", "快撸"));
    QVERIFY(!shell.pageProperties().contains("route"));
    QVERIFY(!shell.pageProperties().contains("pageName"));
  }

  void fingerprint() {
    // Category ids and tag names sort; absent fields count as null.
    const Json post = Json::parse(
        R"({"title":"T","content":"<p>x</p>","status":"publish","created_at":"2024-01-01 00:00:00",
            "categories":[{"id":5},{"id":"2"}],"tags":[{"name":"b"},{"name":"a"}]})");
    // The expected text is compact JSON in a fixed order, since a blank or a swapped field would
    // give another hash. The null holds the place of the absent field between content and status.
    // The id given as the text 2 becomes a number, and the ids 5 and 2 sort to 2 and 5.
    const QByteArray expected =
        QCryptographicHash::hash(R"(["T","<p>x</p>",null,"publish","2024-01-01 00:00:00",[2,5],["a","b"]])",
                                 QCryptographicHash::Sha256);
    QCOMPARE(authoring::postFingerprint(post), QString::fromLatin1(expected.toHex()));
  }

  // Goes through the ways a hand-off can end: a new post, an own post, another user's post and an
  // account that changes halfway. Each part counts reads or stack depth from its own start,
  // because the shell and the site are shared by all of them.
  void handOff() {
    SiteFixture fixture;
    fixture.addUser(7, "mia", "米娅");
    // Post 11 belongs to the signed-in user 7 and post 12 to user 8. The ownership case below
    // depends on that difference.
    fixture.addPost(Json::parse(R"({"id":11,"user_id":7,"title":"T","status":"publish",
                                    "updated_at":"2024-05-01 10:00:00","categories":[],"tags":[]})"));
    fixture.addPost(Json::parse(R"({"id":12,"user_id":8,"title":"别人的","status":"publish"})"));
    auto state = fixture.startedState();
    fixture.signIn(*state, "mia");
    DesktopShellState shell;
    shell.setAppState(state.get());

    // A new post: no site read, the draft as given.
    const int reads = fixture.site->requestsTo("/api/v1/post/info").size();
    // The post id 0 means a new post. The draft is stored under the given id with a dynamic-
    // prefix, and the editor route carries that name as its third part.
    await(shell.handOff("t1", Json::parse(R"({"title":"新","baseline":"b0","version":"v0"})"), 0));
    QCOMPARE(fixture.site->requestsTo("/api/v1/post/info").size(), reads);
    QCOMPARE(shell.route().key(), QStringLiteral("editor:0:dynamic-t1::1"));
    QCOMPARE(shell.route().title(), QStringLiteral("模板投稿预览"));
    // A baseline that comes with the draft is kept as it is.
    QCOMPARE(state->drafts()["dynamic-t1"]["baseline"], Json("b0"));

    // The user's own post: baseline and version from the site when the draft has none.
    await(shell.handOff("t2", Json::parse(R"({"title":"改","baseline":""})"), 11));
    const RecordedRequest read = fixture.site->requestsTo("/api/v1/post/info").last();
    QCOMPARE(read.queryItem("exclude_view"), QStringLiteral("1"));
    // The fingerprint covers category ids and tag names, so the read has to ask for both. Without
    // them the baseline would be hashed from an incomplete post.
    QCOMPARE(read.queryItem("include"), QStringLiteral("user,categories:simple,tags"));
    const Json stored = state->drafts()["dynamic-t2"];
    // An empty baseline in the draft counts as none and is replaced by the fingerprint of the post
    // as the site has it. The version is the post's updated_at, and oldStatus is its status at
    // that moment.
    QCOMPARE(stored["baseline"], Json(authoring::postFingerprint(fixture.posts.value(11)).toStdString()));
    QCOMPARE(stored["version"], Json("2024-05-01 10:00:00"));
    QCOMPARE(stored["oldStatus"], Json("publish"));
    // For an existing post the route also carries its id, 11 here and 0 for the new post above.
    QCOMPARE(shell.route().key(), QStringLiteral("editor:11:dynamic-t2::1"));

    // Somebody else's post: 403, nothing stored, nothing opened.
    const int depth = shell.backDepth();
    // The failure comes out of the awaited task as an exception, so getting past the await is
    // itself the error.
    try {
      await(shell.handOff("t3", Json::object(), 12));
      QFAIL("the hand-off went through");
    } catch (const ApiFailure& failure) {
      QCOMPARE(failure.code(), 403);
      QCOMPARE(failure.message(), QStringLiteral("只能修改自己的投稿"));
    }
    // The refusal comes before anything is stored, so no draft may be left behind.
    QVERIFY(!state->drafts().contains("dynamic-t3"));
    QCOMPARE(shell.backDepth(), depth);

    // An account change while the post is read: the hand-off ends silently.
    fixture.postGate = ReplyGate::make();
    const int before = fixture.site->requestsTo("/api/v1/post/info").size();
    // The task is started but not awaited yet. It stays suspended while the gate holds back the
    // site's reply.
    auto running = shell.handOff("t4", Json::object(), 11);
    // Makes sure the read has reached the site before the logout. If the logout came first, the
    // test would cover a different case.
    QVERIFY(fixture.site->waitForRequestsTo("/api/v1/post/info", before + 1));
    await(state->logout());
    // Only now is the post delivered, after the logout has finished.
    fixture.postGate->open();
    // Two endings are accepted: a quiet return, or a 409 from the read. Either way the checks
    // after this block must hold.
    try {
      await(std::move(running));
    } catch (const ApiFailure& failure) {
      QCOMPARE(failure.code(), 409);  // the read itself noticed the switch
    }
    // Looks into the stored section of account 7 directly, because after the logout the state's
    // own drafts are no longer that user's.
    QVERIFY(!AccountSection(state->preferences(), "drafts").record(7).contains("dynamic-t4"));
    QCOMPARE(shell.backDepth(), depth);
  }
};

QTEST_MAIN(DeskShellTest)
#include "tst_desk_shell.moc"
