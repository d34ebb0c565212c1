// The application root, login page and desktop shell load without a QML warning; a sign-in
// through the page against the fake site shows the shell, whose shortcuts work.
#include <QBuffer>
#include <QImage>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include "app/app_root.h"
#include "app/desktop_shell_state.h"
#include "core/net/trusted_roots.h"
#include "core/state/app_state.h"
#include "core/state/secure_vault.h"
#include "core/updates/release_updates.h"
#include "look/theme.h"
#include "pages/browse/post_list_page_state.h"
#include "pages/updates/release_updates_state.h"
#include "site_fixture.h"
#include "test_await.h"
#include "ui_shell_helper.h"

using namespace ui_shell;
using test::await;

namespace {
// A step of a form: a panel with an input and notices.
const QByteArray panelsQml =
    "import QtQuick\n"
    "import Lyrano.App\n"
    "Rectangle {\n"
    "    color: Theme.background\n"
    "    Column {\n"
    "        x: 24; y: 24; width: 560; spacing: 16\n"
    "        AiPanel {\n"
    "            width: parent.width\n"
    "            title: \"来源与翻译\"; subtitle: \"粘贴作品页面地址，或直接粘贴原文。\"; iconName: "
    "\"travel_explore\"; tag: \"01\"\n"
    "            Column {\n"
    "                spacing: 12\n"
    "                AiInput { width: parent.width; label: \"来源地址\"; hint: \"https://\"; iconName: "
    "\"link\"; helper: \"支持公开页面\" }\n"
    "                AiNotice { width: parent.width; text: \"读取的内容只用于本次投稿草稿。\" }\n"
    "            }\n"
    "        }\n"
    "        AiNotice { width: parent.width; iconName: \"lightbulb\"; text: "
    "\"没有标签时，助手会根据正文给出建议。\" }\n"
    "    }\n"
    "}\n";

// The site's answer with `data`.
FakeReply answer(const Json& data) { return FakeReply::json(Json{{"code", 0}, {"data", data}}); }

// One post of user 7, as the home list gives it.
Json onePost() {
  return Json{{"id", 32},
              {"title", "雪夜"},
              {"user", {{"id", 7}, {"nickname", "米娅"}}},
              {"thumb", ""},
              {"categories", Json::array()},
              {"view_count", 1},
              {"is_sticky", 0}};
}

// A site session remembered from an earlier run, which the site answers as `status` ("auth/me"
// for user 7 when 200), with a category tree of one root and a home list of one post.
void rememberSession(SiteFixture& fixture, int status) {
  fixture.host->vault.insert(SecureVaultKeys::websiteCookies, R"([{"cookie":"session=abc; Path=/"}])");
  if (status == 200)
    fixture.site->on("GET", "/api/v1/auth/me", answer(Json{{"id", 7}, {"nickname", "米娅"}}));
  else
    fixture.site->on("GET", "/api/v1/auth/me", FakeReply::json(Json::object(), status));
  fixture.site->on("GET", "/api/v1/category/list",
                   answer(Json::array({Json{{"id", 3}, {"name", "小说"}, {"children", Json::array()}}})));
  fixture.site->on("GET", "/api/v1/post/list", answer(Json::array({onePost()})));
}

QQuickItem* find(UiSmoke& smoke, const char* name) {
  return search<QQuickItem>(smoke.root(), QString::fromLatin1(name));
}

DesktopShellState* shellOf(UiSmoke& smoke) { return search<DesktopShellState>(smoke.root(), QString()); }
}  // namespace

class ShellSmokeTest : public QObject {
  Q_OBJECT

  std::unique_ptr<SiteFixture> fixture;
  std::unique_ptr<AppState> state;

 private Q_SLOTS:
  void init() {
    fixture = std::make_unique<SiteFixture>();
    fixture->addUser(7, "mia", "米娅");
    state = fixture->startedState();
    AppRoot::setState(state.get());
  }
  void cleanup() {
    AppRoot::setState(nullptr);
    state.reset();
    fixture.reset();
    Theme::instance()->setDark(false);
  }

  void spinnerWhileLoading() {
    auto loading = fixture->newState("other");
    AppRoot::setState(loading.get());
    UiSmoke smoke;
    QVERIFY(smoke.load(QUrl("qrc:/Lyrano/App/LyranoApp.qml")));
    QVERIFY(!find(smoke, "login.submit"));
    QVERIFY(smoke.settle());
    AppRoot::setState(state.get());
    QVERIFY(smoke.settle());
    QVERIFY(find(smoke, "login.submit"));
  }

  // The login page builds nothing that it shows only when asked: the network page, the
  // diagnostics dialog and the fields' text menus compile when they are first opened. Meanwhile
  // the shell and the page it opens on compile ahead, once each: a sign-in (or the remembered
  // session's answer) waits for neither.
  void loginPageLeavesTheRestForLater() {
    LoadedFiles loaded;  // outlives the engine
    UiSmoke smoke;
    smoke.engine().addUrlInterceptor(&loaded);
    QVERIFY(smoke.load(QUrl("qrc:/Lyrano/App/LyranoApp.qml")));
    QVERIFY(find(smoke, "login.submit"));
    QCOMPARE(loaded.count("LoginPage.qml"), 1);
    for (const char* later : {"NetworkSettingsPage.qml", "DiagnosticsDialog.qml", "TextContextMenu.qml"})
      QVERIFY2(loaded.count(later) == 0, later);
    QTRY_COMPARE(loaded.count("PostListPage.qml"), 1);
    QCOMPARE(loaded.count("DesktopShell.qml"), 1);
  }

  // A settings file that could not be read is named over the login page once, with the place
  // it was set aside to; closing the notice dismisses it.
  // A state that is signed in when the root is made gets one shell: the root's first view is built
  // once, not once by its key's first change and again at its completion.
  void signedInRootBuildsOneShell() {
    fixture->signIn(*state, "mia");
    QQmlEngine engine;
    QQmlComponent component(&engine, QUrl("qrc:/Lyrano/App/LyranoApp.qml"));
    std::unique_ptr<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    // Before any event is handled, so that a discarded view would still be found.
    QCOMPARE(root->findChildren<DesktopShellState*>().size(), 1);
  }

  // The shell builds its first page once (not once by the page identity's first value and again
  // at its completion), and nothing that is out of sight: no narrow bar and no search dialog before
  // they are used. The list's pane shows its skeleton without a loading row made first. Counted
  // before any event is handled, so that a discarded page or row would be there.
  void signedInShellBuildsItsPageOnceAndNothingOutOfSight() {
    fixture->signIn(*state, "mia");
    QQmlEngine engine;
    QQmlComponent component(&engine, QUrl("qrc:/Lyrano/App/LyranoApp.qml"));
    std::unique_ptr<QObject> root(component.createWithInitialProperties({{"width", 1280}, {"height", 820}}));
    QVERIFY2(root, qPrintable(component.errorString()));
    auto* host = root->findChild<QQuickItem*>("shell.page");
    QVERIFY(host);
    // Each page is built in a context of its own, which the host keeps until the page's items go.
    QCOMPARE(host->findChildren<QQmlContext*>(Qt::FindDirectChildrenOnly).size(), 1);
    QVERIFY(!root->findChild<QObject*>("mobile.nav.home"));
    QVERIFY(!root->findChild<QObject*>("mobile.searchField"));
    QVERIFY(search<QQuickItem>(root.get(), QStringLiteral("skeletonCard")));
    for (QObject* text : root->findChildren<QQuickItem*>())
      QVERIFY(text->property("text").toString() != QStringLiteral("正在载入内容…"));
  }

  // The home list is asked for ahead of its page (the shell does so as it starts); the shell's and
  // the page's reads, made while that one is on its way, share its request and show its answer.
  void homeListAskedForAheadOfItsPage() {
    fixture->signIn(*state, "mia");
    auto listGate = ReplyGate::make();
    FakeReply list = answer(Json::array({onePost()}));
    list.gate = listGate;
    fixture->site->on("GET", "/api/v1/post/list", list);
    PostListPageState::prefetch(state.get(), DeskRoute::start());
    QVERIFY(fixture->site->waitForRequestsTo("/api/v1/post/list"));
    UiSmoke smoke;
    QVERIFY(smoke.load(QUrl("qrc:/Lyrano/App/LyranoApp.qml")));
    QVERIFY(shellOf(smoke));
    QVERIFY(smoke.settle());
    QCOMPARE(fixture->site->requestsTo("/api/v1/post/list").size(), 1);
    QVERIFY(!find(smoke, "post.32"));
    listGate->open();
    QTRY_VERIFY_WITH_TIMEOUT(find(smoke, "post.32"), 15000);
  }

  // A remembered session: the category tree goes out as the site confirms it, beside the
  // identity's read, so that the home page's first read already knows the tree and the list is
  // read once (a tree that came after the list's answer would change its reload key and read
  // it again). The shell is not made before the start has ended.
  void rememberedSessionReadsTheHomeListOnce() {
    rememberSession(*fixture, 200);
    fixture->host->heldKeys.insert(SecureVaultKeys::chat(7));  // the identity's read waits
    auto remembered = fixture->newState("remembered");
    AppRoot::setState(remembered.get());
    UiSmoke smoke;
    QVERIFY(smoke.load(QUrl("qrc:/Lyrano/App/LyranoApp.qml")));
    auto starting = remembered->initialize();
    QTRY_VERIFY_WITH_TIMEOUT(!remembered->categories().empty(), 15000);
    QVERIFY(remembered->loading());
    QVERIFY(!shellOf(smoke));
    QVERIFY(fixture->site->requestsTo("/api/v1/post/list").isEmpty());
    fixture->host->release();
    await(std::move(starting));
    QVERIFY(shellOf(smoke));
    QTRY_VERIFY_WITH_TIMEOUT(find(smoke, "post.32"), 15000);
    QVERIFY(smoke.settle());
    QCOMPARE(fixture->site->requestsTo("/api/v1/post/list").size(), 1);
    QCOMPARE(fixture->site->requestsTo("/api/v1/category/list").size(), 1);
    AppRoot::setState(state.get());
  }

  // A remembered session the site refuses: the login page, nothing of the shell, and nothing
  // asked for beyond "auth/me".
  void refusedSessionShowsTheLoginPageOnly() {
    rememberSession(*fixture, 401);
    auto remembered = fixture->newState("refused");
    AppRoot::setState(remembered.get());
    UiSmoke smoke;
    QVERIFY(smoke.load(QUrl("qrc:/Lyrano/App/LyranoApp.qml")));
    await(remembered->initialize());
    QVERIFY(smoke.settle());
    QVERIFY(find(smoke, "login.submit"));
    QVERIFY(!shellOf(smoke));
    QVERIFY(!remembered->user());
    QCOMPARE(fixture->site->requestsTo("/api/v1/auth/me").size(), 1);
    for (const char* path : {"/api/v1/category/list", "/api/v1/post/list"})
      QVERIFY2(fixture->site->requestsTo(path).isEmpty(), path);
    AppRoot::setState(state.get());
  }

  // The ready file of developer tools and benchmarks names the view only once a frame of it has
  // settled: the home list answered and the covers in sight decoded.
  void readyOnceTheListAndItsCoversAreDrawn() {
    fixture->addUser(9, "rin", "凛");  // an account no other case has listed for
    fixture->signIn(*state, "rin");
    auto listGate = ReplyGate::make();
    auto coverGate = ReplyGate::make();
    QImage picture(64, 40, QImage::Format_RGB32);
    picture.fill(QColor(40, 120, 200));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(picture.save(&buffer, "PNG"));
    FakeReply cover = FakeReply::text(png, 200, "image/png");
    cover.gate = coverGate;
    fixture->site->on("GET", "/uploads/ready-cover.png", cover);
    Json post{{"id", 31},
              {"title", "灯塔"},
              {"thumb", fixture->site->url("/uploads/ready-cover.png").toString().toStdString()},
              {"user", {{"id", 9}, {"nickname", "凛"}}},
              {"categories", Json::array()},
              {"view_count", 3},
              {"is_sticky", 0}};
    FakeReply list = answer(Json::array({post}));
    list.gate = listGate;
    fixture->site->on("GET", "/api/v1/post/list", list);

    QTemporaryDir dir;
    const QString ready = dir.filePath("ready");
    qputenv("LYRANO_READY_FILE", ready.toLocal8Bit());
    auto unset = qScopeGuard([] { qunsetenv("LYRANO_READY_FILE"); });
    UiSmoke smoke;
    QVERIFY(smoke.load(QUrl("qrc:/Lyrano/App/LyranoApp.qml")));
    QVERIFY(shellOf(smoke));
    auto* view = qobject_cast<QQuickItem*>(smoke.root());
    QVERIFY(fixture->site->waitForRequestsTo("/api/v1/post/list"));
    QVERIFY(smoke.settle());
    QVERIFY(!AppRoot::settled(view));  // the list's skeleton
    QVERIFY(!QFile::exists(ready));

    listGate->open();
    QVERIFY(fixture->site->waitForRequestsTo("/uploads/ready-cover.png"));
    QVERIFY(smoke.settle());
    QVERIFY(!AppRoot::settled(view));  // the cover's placeholder
    QVERIFY(!QFile::exists(ready));

    coverGate->open();
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(ready), 30000);
    QVERIFY(AppRoot::settled(view));
    QFile file(ready);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("shell:9\n"));
    // The fake site's certificate comes from the deployment's own root: the whole start, to its
    // settled list, never read the system's roots.
    QCOMPARE(http::systemRootReads(), 0);
  }

  void settingsNoticeOverTheLoginPage() {
    QDir().mkpath(fixture->dir->path() + "/unreadable");
    QFile broken(fixture->dir->path() + "/unreadable/library.json");
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("{\"dark\": tru");
    broken.close();
    auto aside = fixture->newState("unreadable");
    await(aside->initialize());
    AppRoot::setState(aside.get());
    UiSmoke smoke;
    QVERIFY(smoke.load(QUrl("qrc:/Lyrano/App/LyranoApp.qml")));
    QQuickItem* notice = find(smoke, "settingsNotice");
    QVERIFY(notice && notice->isVisible());
    QVERIFY(aside->settingsNotice().contains(fixture->dir->path() + "/unreadable/library.json.unreadable-"));
    shoot(smoke, *aside, "settings-notice");
    aside->dismissSettingsNotice();
    QVERIFY(smoke.settle());
    QVERIFY(!notice->isVisible());
    AppRoot::setState(state.get());
  }

  // Without a state of its own the root shows the process's one, as the entry sets it.
  void followsTheProcessState() {
    AppRoot::setState(nullptr);
    AppState::setInstance(state.get());
    UiSmoke smoke;
    QVERIFY(smoke.loadInline("import QtQuick\nimport Lyrano.App\nLyranoApp { width: 1280; height: 820 }"));
    QVERIFY(find(smoke, "login.submit"));
    AppState::setInstance(nullptr);
  }

  void signInShortcutsAndBack() {
    UiSmoke smoke;
    QVERIFY(smoke.load(QUrl("qrc:/Lyrano/App/LyranoApp.qml")));
    smoke.window()->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(smoke.window()));
    shoot(smoke, *state, "login");

    // An empty form is refused on the page itself.
    click(smoke, find(smoke, "login.submit"));
    QTRY_COMPARE(find(smoke, "login.error")->property("text").toString(), QStringLiteral("请填写账号和密码"));

    // Enter in the account field moves on to the password; Enter there signs in.
    find(smoke, "login.account")->forceActiveFocus();
    typeText(smoke.window(), "mia");
    QTest::keyClick(smoke.window(), Qt::Key_Return);
    QVERIFY(find(smoke, "login.password")->hasActiveFocus());
    typeText(smoke.window(), "secret");
    QTest::keyClick(smoke.window(), Qt::Key_Return);
    // The sign-in talks to the fake site over TLS: generous under a loaded sanitizer run.
    QTRY_VERIFY_WITH_TIMEOUT(shellOf(smoke), 30000);
    QCOMPARE(state->uid(), 7);
    QVERIFY(smoke.settle());
    DesktopShellState* shell = shellOf(smoke);
    QCOMPARE(shell->route().key(), QStringLiteral("home:0:::1"));

    // Ctrl+K focuses the search field; a search opens its route; Ctrl+[ goes back.
    QTest::keyClick(smoke.window(), Qt::Key_K, Qt::ControlModifier);
    QTRY_VERIFY(find(smoke, "shell.search")->hasActiveFocus());
    typeText(smoke.window(), "cat");
    QTest::keyClick(smoke.window(), Qt::Key_Return);
    QCOMPARE(shell->route().key(), QStringLiteral("search:0:cat::1"));
    QVERIFY(!find(smoke, "shell.search")->hasActiveFocus());  // opening released the focus
    QCOMPARE(shell->searchText(), QStringLiteral("cat"));     // kept with its results
    QVERIFY(find(smoke, "shell.back")->isVisible());
    QVERIFY(smoke.settle());
    QTest::keyClick(smoke.window(), Qt::Key_BracketLeft, Qt::ControlModifier);
    QCOMPARE(shell->route().key(), QStringLiteral("home:0:::1"));
    QTest::keyClick(smoke.window(), Qt::Key_BracketLeft, Qt::ControlModifier);  // nothing left
    QCOMPARE(shell->route().key(), QStringLiteral("home:0:::1"));
    QVERIFY(!find(smoke, "shell.back")->isVisible());
    QCOMPARE(shell->searchText(), QString());  // gone with the results
    QVERIFY(smoke.settle());
    shoot(smoke, *state, "shell");

    // Logout brings the login page back; signing in again builds a fresh shell on home.
    shell->open(DeskRoute("settings", "设置"));
    await(state->logout());
    QVERIFY(smoke.settle());
    QTRY_VERIFY(find(smoke, "login.submit"));
    QVERIFY(!shellOf(smoke));
    fixture->signIn(*state, "mia");
    QVERIFY(smoke.settle());
    QTRY_VERIFY(shellOf(smoke));
    QCOMPARE(shellOf(smoke)->route().key(), QStringLiteral("home:0:::1"));
    QCOMPARE(shellOf(smoke)->backDepth(), 0);
  }

  // Once its first frame is up, the shell offers a newer release of the service.
  void offersANewerReleaseAfterTheFirstFrame() {
    FakeServer& service = *fixture->service;
    Json manifest = Json::object();
    manifest["available"] = true;
    manifest["platform"] = updates::updatePlatform;
    manifest["versionCode"] = 999;
    manifest["versionName"] = "9.9.0";
    manifest["notes"] = "修复若干问题";
    manifest["url"] = (service.origin() + "/releases/lyrano_9.9.0_amd64.deb").toStdString();
    manifest["size"] = 1024;
    manifest["sha256"] = std::string(64, 'a');
    service.on("GET", updates::updateManifestPath, FakeReply::json(manifest));
    fixture->signIn(*state, "mia");

    UiSmoke smoke;
    QVERIFY(smoke.load(QUrl("qrc:/Lyrano/App/LyranoApp.qml")));
    QTRY_VERIFY_WITH_TIMEOUT(search<ReleaseUpdatesState>(smoke.root(), QString()), 30000);
    auto* updates = search<ReleaseUpdatesState>(smoke.root(), QString());
    QTRY_VERIFY_WITH_TIMEOUT(!service.requestsTo(updates::updateManifestPath).isEmpty(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(updates->offerOpen(), 30000);
    QVERIFY(updates->offerTitle().contains(u"9.9.0"));
    QTest::qWait(400);  // the dialog's fade-in, for the picture
    QVERIFY(smoke.settle());
    smoke.screenshot("shell-release-offer");
  }

  // A route change takes the old page out of the window at once (no search finds it, it draws
  // nothing) but deletes it only after the window drew the new page: the click's frame does not
  // wait for the old page's teardown.
  void oldPageDeletedAfterTheNewPagesFrame() {
    fixture->signIn(*state, "mia");
    UiSmoke smoke;
    QVERIFY(smoke.load(QUrl("qrc:/Lyrano/App/LyranoApp.qml")));
    DesktopShellState* shell = shellOf(smoke);
    QVERIFY(shell);
    QVERIFY(smoke.settle());
    QQuickItem* host = find(smoke, "shell.page");
    QVERIFY(host);
    QCOMPARE(host->childItems().size(), 1);
    QPointer<QQuickItem> old = host->childItems().first();
    int frames = 0;
    bool oldAliveAtTheFrame = false;
    const auto connection = connect(smoke.window(), &QQuickWindow::frameSwapped, this, [&] {
      if (frames++ == 0) oldAliveAtTheFrame = !old.isNull();
    });
    shell->open(DeskRoute("mine", "我的"));
    QCOMPARE(host->childItems().size(), 1);
    QVERIFY(host->childItems().first() != old.data());
    QVERIFY(old && !old->isVisible() && !old->parentItem() && !old->parent());
    QTRY_VERIFY(frames > 0);
    disconnect(connection);
    QVERIFY(oldAliveAtTheFrame);
    QTRY_VERIFY(!old);
  }

  void everyPageAndTheNarrowBar() {
    fixture->signIn(*state, "mia");
    UiSmoke smoke(UiSmoke::OnWarning::Fail, QSize(680, 800));
    QVERIFY(smoke.load(QUrl("qrc:/Lyrano/App/LyranoApp.qml")));
    DesktopShellState* shell = shellOf(smoke);
    QVERIFY(shell);
    QVERIFY(shell->narrow());
    for (const char* kind : {"quickFeed", "categories", "rank", "chat", "followingFeed", "mine", "home"}) {
      QQuickItem* entry = find(smoke, (QByteArray("mobile.nav.") + kind).constData());
      QVERIFY2(entry && entry->isVisible(), kind);
      click(smoke, entry);
      QCOMPARE(shell->route().kind(), QString::fromLatin1(kind));
      QVERIFY(smoke.settle());
    }
    QCOMPARE(shell->route().title(), QStringLiteral("首页"));
    // The search dialog is made at its first opening.
    QVERIFY(!find(smoke, "mobile.searchField"));
    QVERIFY(click(smoke, find(smoke, "mobile.search")));
    QTRY_VERIFY(shown(smoke, "mobile.searchField"));
    QTest::keyClick(smoke.window(), Qt::Key_Escape);
    QTRY_VERIFY(!shown(smoke, "mobile.searchField"));
    for (const char* kind : {"article", "author", "dm", "editor", "dynamicTemplates", "networkSettings",
                             "noticeSettings", "noticeCenter", "followPeople", "post"}) {
      shell->open(DeskRoute(kind, kind, {}, {}, 3));
      QVERIFY2(smoke.settle(), kind);
    }
    QVERIFY(!find(smoke, "mobile.nav.home")->isVisible());  // not at the top
    // Between the two: the sidebar without labels, the back button, no title.
    resize(smoke, QSize(900, 700));
    QVERIFY(smoke.settle());
    QVERIFY(!shell->narrow() && !shell->roomy() && !shell->showTitle());
    QTest::qWait(30);
    smoke.screenshot("shell-light-medium");
    resize(smoke, QSize(1280, 820));
    QVERIFY(smoke.settle());
    QVERIFY(!shell->narrow());
    QCOMPARE(shell->route().kind(), QStringLiteral("post"));  // the layout change keeps the route
  }

  void aiPanels() {
    UiSmoke smoke(UiSmoke::OnWarning::Fail, QSize(720, 520));
    QVERIFY(smoke.loadInline(panelsQml));
    QVERIFY(smoke.settle());
    smoke.screenshot("ai-panels");
  }
};

QTEST_MAIN(ShellSmokeTest)
#include "tst_shell_smoke.moc"
