// A post written in the editor route is kept when the page closes, comes back from the local
// drafts list and is published to the fake site, which then lists it; the pages load without a
// QML warning, light and dark, wide and narrow.
#include <QQuickItem>
#include <QtTest>

#include "app/app_root.h"
#include "app/desktop_shell_state.h"
#include "comments_smoke.h"
#include "core/state/app_state.h"
#include "look/theme.h"
#include "pages/authoring/drafts_list_state.h"
#include "pages/authoring/manage_list_state.h"
#include "pages/authoring/post_editor_state.h"
#include "ui_shell_helper.h"
#include "ui_smoke_helper.h"
#include "unit/authoring/authoring_helper.cpp"

using test::await;
using Json = nlohmann::ordered_json;
using comments_smoke::click;
using comments_smoke::search;
using comments_smoke::waitFor;
using ui_shell::shoot;

namespace {

// Waits up to 30 seconds for a T to appear under the root. The QTRY macro leaves its function with
// a bare return, which a function returning a pointer can't hold, so it runs inside a void lambda.
// On a timeout the test is marked failed but the caller still goes on, with null, so it has to
// check the result.
template <typename T>
T* pageState(UiSmoke& smoke) {
  T* found = nullptr;
  [&] { QTRY_VERIFY_WITH_TIMEOUT((found = search<T>(smoke.root(), QString())), 30000); }();
  return found;
}

}  // namespace

class AuthoringSmokeTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Runs after the test's own fixture is gone, also when the test failed, so the pointer handed to
  // AppRoot is cleared here. The theme is one shared instance and would otherwise carry dark mode
  // over.
  void cleanup() {
    AppRoot::setState(nullptr);
    Theme::instance()->setDark(false);
  }

  void writeCloseReopenAndPublish() {
    AuthoringFixture fixture;
    // An older published post, so that the status filter shows later: the site ends up with two
    // posts, yet the "draft" and "publish" lists must each count 1.
    fixture.posts->add(fixture.mia, QStringLiteral("已发布的旧作"), QStringLiteral("<p>旧</p>"), "publish");
    AppRoot::setState(fixture.state.get());
    // Declared after the fixture and so destroyed before it: the window goes while the state it
    // uses still exists.
    UiSmoke smoke;
    QVERIFY(smoke.load(QUrl("qrc:/Lyrano/App/LyranoApp.qml")));
    DesktopShellState* shell = nullptr;
    [&] { QTRY_VERIFY_WITH_TIMEOUT((shell = search<DesktopShellState>(smoke.root(), QString())), 30000); }();
    QVERIFY(shell);

    shell->open(DeskRoute(QStringLiteral("editor"), QStringLiteral("新建投稿")));
    auto* editor = pageState<PostEditorState>(smoke);
    QVERIFY(editor);
    QTRY_VERIFY_WITH_TIMEOUT(!editor->loading(), 30000);
    QQuickItem* title = waitFor(smoke, "editor.title");
    QVERIFY(click(smoke, title));
    QTRY_VERIFY(title->hasActiveFocus());
    // Key clicks go to whichever item has the focus, hence the wait for it above.
    for (const char c : QByteArray("Rain")) QTest::keyClick(smoke.window(), c);
    QTRY_COMPARE(editor->title(), QStringLiteral("Rain"));
    // Switched before typing, so that the tags are entered as HTML source and the content equals
    // the typed text.
    QVERIFY(click(smoke, waitFor(smoke, "editor.htmlMode")));
    QTRY_VERIFY(editor->htmlMode());
    QQuickItem* body = waitFor(smoke, "editor.body");
    // Into its first line: the box reaches below the window.
    QTest::mouseClick(smoke.window(), Qt::LeftButton, {}, body->mapToScene(QPointF(40, 20)).toPoint());
    QTRY_VERIFY(body->hasActiveFocus());
    for (const char c : QByteArray("<p>drops</p>")) QTest::keyClick(smoke.window(), c);
    QTRY_COMPARE(editor->content(), QStringLiteral("<p>drops</p>"));
    QVERIFY(smoke.settle());
    shoot(smoke, *fixture.state, QStringLiteral("authoring-editor"));

    // Leaving the page keeps the post on this machine.
    shell->open(DeskRoute(QStringLiteral("drafts"), QStringLiteral("本机草稿")));
    auto* drafts = pageState<DraftsListState>(smoke);
    QVERIFY(drafts);
    QCOMPARE(drafts->model()->count(), 1);
    QVERIFY(smoke.settle());
    shoot(smoke, *fixture.state, QStringLiteral("authoring-drafts"));
    QVERIFY(click(smoke, waitFor(smoke, "drafts.entry.new")));
    QTRY_COMPARE(shell->route().kind(), QStringLiteral("editor"));
    // Fetched again, since the earlier pointer belongs to the page that was left.
    editor = pageState<PostEditorState>(smoke);
    QTRY_VERIFY_WITH_TIMEOUT(!editor->loading(), 30000);
    QCOMPARE(editor->title(), QStringLiteral("Rain"));
    QCOMPARE(editor->content(), QStringLiteral("<p>drops</p>"));
    // The field is checked apart from the state, which could be restored without the text reaching
    // the screen.
    QTRY_COMPARE(waitFor(smoke, "editor.body")->property("text").toString(), QStringLiteral("<p>drops</p>"));

    // Publishing sends it to the site and opens the list of the status it was sent with.
    editor->feedbackHooks().confirm = [](QString, QString, QString) -> QCoro::Task<bool> { co_return true; };
    // The hook set above answers yes at once, so no dialog holds up this click. It belongs to this
    // editor object and had to be set after reopening.
    QVERIFY(click(smoke, waitFor(smoke, "editor.submit")));
    QTRY_COMPARE_WITH_TIMEOUT(shell->route().kind(), QStringLiteral("manage"), 30000);
    QCOMPARE(shell->route().status(), QStringLiteral("draft"));
    // Counted from the start of the test: leaving and reopening the editor created nothing on the
    // site.
    QCOMPARE(fixture.requests("post/create"), 1);
    QVERIFY(!fixture.state->drafts().contains("new"));
    auto* manage = pageState<ManageListState>(smoke);
    QTRY_COMPARE_WITH_TIMEOUT(manage->model()->count(), 1, 30000);
    QCOMPARE(manage->model()->records()[0]["title"], Json("Rain"));
    QVERIFY(smoke.settle());

    shell->open(DeskRoute(QStringLiteral("manage"), QStringLiteral("投稿与管理"), QString(),
                          QStringLiteral("publish")));
    manage = pageState<ManageListState>(smoke);
    QTRY_COMPARE_WITH_TIMEOUT(manage->model()->count(), 1, 30000);
    shoot(smoke, *fixture.state, QStringLiteral("authoring-manage"));
  }
};

QTEST_MAIN(AuthoringSmokeTest)
#include "tst_authoring_smoke.moc"
