// The login page and the shell driven as users drive them: real mouse events at window
// coordinates and key presses, so that an item left over a page (a dialog's leftovers in the
// overlay, an invisible menu holding the keyboard) fails the test where it would fail a user.
#include <QImage>
#include <QQuickItem>
#include <QtTest>

#include "app/app_root.h"
#include "app/desktop_shell_state.h"
#include "app/login_page_state.h"
#include "core/diagnostics/diagnostic_store.h"
#include "core/net/api.h"
#include "core/state/app_state.h"
#include "look/theme.h"
#include "pages/settings/network_settings_state.h"
#include "site_fixture.h"
#include "test_await.h"
#include "ui_shell_helper.h"

using test::await;
using ui_shell::typeText;

namespace {

// Every item of the window, popups included (they hang below the window's overlay while open).
QQuickItem* findIn(QQuickItem* at, const QString& name) {
  if (!at) return nullptr;
  if (at->objectName() == name) return at;
  for (QQuickItem* child : at->childItems())
    if (QQuickItem* hit = findIn(child, name)) return hit;
  return nullptr;
}

QQuickItem* find(UiSmoke& smoke, const char* name) {
  return findIn(smoke.window()->contentItem(), QString::fromLatin1(name));
}

template <typename T>
T* controller(QObject* at) {
  return ui_shell::search<T>(at, QString());
}

QPoint centreOf(QQuickItem* item) {
  return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

void click(UiSmoke& smoke, QQuickItem* item, Qt::MouseButton button = Qt::LeftButton) {
  QVERIFY(item);
  QTest::mouseClick(smoke.window(), button, Qt::NoModifier, centreOf(item));
}

void wheel(QWindow* window, QPoint at, int steps) {
  QWheelEvent event(at, window->mapToGlobal(at), QPoint(), QPoint(0, -120 * steps), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QGuiApplication::sendEvent(window, &event);
}

bool popupOpen(UiSmoke& smoke, const char* name) {
  QQuickItem* item = find(smoke, name);
  return item && item->isVisible() && item->window();
}

QImage picture(UiSmoke& smoke) {
  smoke.settle();
  QTest::qWait(20);
  return smoke.window()->grabWindow();
}

}  // namespace

class InputPathsTest : public QObject {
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

  // The diagnostics dialog opened and closed by mouse, its confirmation answered by mouse: the
  // page still takes clicks afterwards, and messages go to the window's one host.
  void diagnosticsDialogLeavesThePageUsable() {
    DiagnosticStore& store = error_diagnostics::appDiagnostics();
    await(store.initialize());
    for (int i = 0; i < 40; ++i)
      await(store.record(std::make_exception_ptr(ApiFailure(500, QStringLiteral("第 %1 次").arg(i))),
                         error_diagnostics::currentStack(), QStringLiteral("action")));
    UiSmoke smoke;
    QVERIFY(smoke.load(QUrl("qrc:/Lyrano/App/LyranoApp.qml")));
    QVERIFY(smoke.settle());

    click(smoke, find(smoke, "login.diagnostics"));
    QTRY_VERIFY(popupOpen(smoke, "diagnostics.report"));
    QTest::qWait(200);  // the fade-in
    QVERIFY(smoke.settle());

    // The report scrolls with the wheel, PageDown and Ctrl+End.
    QQuickItem* report = find(smoke, "diagnostics.report");
    QVERIFY(report->property("maxY").toDouble() > 0);
    wheel(smoke.window(), centreOf(report), 2);
    QTRY_VERIFY(report->property("contentY").toDouble() > 0);
    const double afterWheel = report->property("contentY").toDouble();
    QTest::keyClick(smoke.window(), Qt::Key_PageDown);
    QTRY_VERIFY(report->property("contentY").toDouble() > afterWheel);
    QTest::keyClick(smoke.window(), Qt::Key_End, Qt::ControlModifier);
    QTRY_COMPARE(report->property("contentY").toDouble(), report->property("maxY").toDouble());

    // "复制诊断" speaks through the window's message host, above the dialog.
    click(smoke, find(smoke, "diagnostics.copy"));
    QQuickItem* host = find(smoke, "messageHost");
    QVERIFY(host);
    QTRY_VERIFY(host->property("showing").toBool());
    QCOMPARE(host->property("text").toString(), QStringLiteral("诊断已复制"));

    // "清空记录" asks; its "清空" answers by mouse.
    click(smoke, find(smoke, "diagnostics.clear"));
    QTRY_VERIFY(popupOpen(smoke, "confirm.action"));
    QTest::qWait(200);
    QVERIFY(smoke.settle());
    click(smoke, find(smoke, "confirm.action"));
    QTRY_VERIFY(store.log().isEmpty());
    QTRY_VERIFY(!popupOpen(smoke, "confirm.action"));
    smoke.screenshot("login-diagnostics-cleared");

    // The message above the dialog has gone before its close button is pressed.
    QTRY_VERIFY_WITH_TIMEOUT(!host->property("showing").toBool(), 15000);
    click(smoke, find(smoke, "diagnostics.close"));
    QTRY_VERIFY(!popupOpen(smoke, "diagnostics.report"));
    QTest::qWait(200);
    QVERIFY(smoke.settle());

    // Nothing is left over the page: its controls take clicks.
    auto* form = controller<LoginPageState>(smoke.root());
    QVERIFY(form);
    click(smoke, find(smoke, "login.remember"));
    QTRY_VERIFY(form->remember());
    click(smoke, find(smoke, "login.account"));
    QTRY_VERIFY(find(smoke, "login.account")->hasActiveFocus());
  }

  // A right click in a text field opens a menu that shows its entries, works by mouse and by
  // keyboard, and gives the focus back to the field.
  void textContextMenu() {
    UiSmoke smoke;
    QVERIFY(smoke.load(QUrl("qrc:/Lyrano/App/LyranoApp.qml")));
    QQuickItem* account = find(smoke, "login.account");
    click(smoke, account);
    typeText(smoke.window(), "mia");
    QCOMPARE(account->property("text").toString(), QStringLiteral("mia"));

    click(smoke, account, Qt::RightButton);
    QTRY_VERIFY(popupOpen(smoke, "textContextMenu.3"));
    QQuickItem* selectAll = find(smoke, "textContextMenu.3");
    QVERIFY(selectAll->height() > 20 && selectAll->width() > 100);
    QVERIFY(find(smoke, "textContextMenu.2")->isVisible());
    QTest::qWait(50);
    QVERIFY(smoke.settle());
    smoke.screenshot("login-text-menu");
    click(smoke, selectAll);
    QTRY_VERIFY(!popupOpen(smoke, "textContextMenu.3"));
    QCOMPARE(account->property("selectedText").toString(), QStringLiteral("mia"));
    QTRY_VERIFY(account->hasActiveFocus());

    // By keyboard: the first entry that can act is "剪切" (text is selected).
    click(smoke, account, Qt::RightButton);
    QTRY_VERIFY(popupOpen(smoke, "textContextMenu.0"));
    QTest::keyClick(smoke.window(), Qt::Key_Down);
    QTest::keyClick(smoke.window(), Qt::Key_Return);
    QTRY_VERIFY(!popupOpen(smoke, "textContextMenu.0"));
    QCOMPARE(account->property("text").toString(), QString());
    QTRY_VERIFY(account->hasActiveFocus());

    // Esc closes it without acting; the field has the keyboard again.
    click(smoke, account, Qt::RightButton);
    QTRY_VERIFY(popupOpen(smoke, "textContextMenu.0"));
    QTest::keyClick(smoke.window(), Qt::Key_Escape);
    QTRY_VERIFY(!popupOpen(smoke, "textContextMenu.0"));
    QTRY_VERIFY(account->hasActiveFocus());
    typeText(smoke.window(), "x");
    QCOMPARE(account->property("text").toString(), QStringLiteral("x"));
  }

  // Every Tab press on the login page changes the picture, and Enter acts as Space on the
  // focused control.
  void keyboardFocusShowsOnTheLoginPage() {
    UiSmoke smoke;
    QVERIFY(smoke.load(QUrl("qrc:/Lyrano/App/LyranoApp.qml")));
    smoke.window()->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(smoke.window()));
    auto* form = controller<LoginPageState>(smoke.root());
    QVERIFY(form);
    find(smoke, "login.account")->forceActiveFocus(Qt::TabFocusReason);
    QStringList visited;
    QImage before = picture(smoke);
    for (int i = 0; i < 8; ++i) {
      QTest::keyClick(smoke.window(), Qt::Key_Tab);
      QImage after = picture(smoke);
      QQuickItem* focused = smoke.window()->activeFocusItem();
      QVERIFY(focused);
      visited << focused->objectName();
      QVERIFY2(after != before,
               qPrintable(QStringLiteral("Tab %1 to %2 shows nothing").arg(i + 1).arg(visited.last())));
      before = after;
      if (focused->objectName() == QLatin1String("login.eye")) smoke.screenshot("login-focus-eye");
      if (focused->objectName() == QLatin1String("login.remember")) {
        smoke.screenshot("login-focus-remember");
        QTest::keyClick(smoke.window(), Qt::Key_Return);
        QVERIFY(form->remember());
        before = picture(smoke);
      }
    }
    QVERIFY2(visited.contains("login.eye") && visited.contains("login.remember"),
             qPrintable(visited.join(' ')));
  }

  // The network page opened from the login page: 保存设置 says so, a missing host shows on its
  // field and is not recorded as a failure, and Esc, Alt+Left or the mouse's back button close it.
  void networkPageFromTheLogin() {
    DiagnosticStore& store = error_diagnostics::appDiagnostics();
    await(store.initialize());
    await(store.clear());
    UiSmoke smoke;
    QVERIFY(smoke.load(QUrl("qrc:/Lyrano/App/LyranoApp.qml")));
    QQuickItem* page = find(smoke, "login.networkPage");
    for (int way = 0; way < 3; ++way) {
      click(smoke, find(smoke, "login.network"));
      QTRY_VERIFY(page->isVisible());
      QVERIFY(smoke.settle());
      if (way == 0) QTest::keyClick(smoke.window(), Qt::Key_Escape);
      if (way == 1) QTest::keyClick(smoke.window(), Qt::Key_Left, Qt::AltModifier);
      if (way == 2) click(smoke, find(smoke, "login.networkBack"), Qt::BackButton);
      QTRY_VERIFY2(!page->isVisible(), qPrintable(QString::number(way)));
    }

    click(smoke, find(smoke, "login.network"));
    QTRY_VERIFY(page->isVisible());
    auto* network = controller<NetworkSettingsState>(page);
    QVERIFY(network);
    network->persist = [](Json) -> QCoro::Task<> { co_return; };
    QVERIFY(network->canCheckPatches());  // the state's own patch store
    QVERIFY(find(smoke, "network.checkPatches")->isVisible());

    click(smoke, find(smoke, "network.save"));
    QQuickItem* host = find(smoke, "messageHost");
    QTRY_VERIFY(host->property("showing").toBool());
    QCOMPARE(host->property("text").toString(), NetworkSettingsState::savedMessage);

    network->setMode(QStringLiteral("manual"));
    network->setHost(QString());
    network->setPort(QStringLiteral("7890"));
    QVERIFY(smoke.settle());
    click(smoke, find(smoke, "network.save"));
    const QString refusal = QStringLiteral("请填写有效的代理主机和端口，不需要 http:// 或账号密码");
    QTRY_COMPARE(network->hostError(), refusal);
    QVERIFY(network->portError().isEmpty());
    QVERIFY(find(smoke, "network.host")->property("invalid").toBool());
    QVERIFY(find(smoke, "network.fieldError")->isVisible());
    QTRY_COMPARE(host->property("text").toString(), refusal);
    QVERIFY(smoke.settle());
    smoke.screenshot("login-network-refused");
    QVERIFY(store.log().isEmpty());  // a typing slip, not a failure of the client
    // Editing the field takes the mark away.
    network->setHost(QStringLiteral("127.0.0.1"));
    QVERIFY(network->hostError().isEmpty());
    network->setPort(QStringLiteral("0"));
    QCOMPARE(network->validate(), refusal);
    QCOMPARE(network->portError(), refusal);
    QVERIFY(network->hostError().isEmpty());
  }

  // Without a patch store there is no "检查补丁" to press.
  void networkPageWithoutPatches() {
    UiSmoke smoke;
    QVERIFY(smoke.loadInline("import QtQuick\nimport Lyrano.App\nNetworkSettingsPage {}"));
    auto* network = controller<NetworkSettingsState>(smoke.root());
    QVERIFY(network && !network->canCheckPatches());
    QVERIFY(!find(smoke, "network.checkPatches")->isVisible());
  }

  // In the shell: Tab always shows where the focus is; Alt+Left, Esc and the mouse's back button
  // go back; leaving the search route empties the search box; placeholders show the route's title.
  void shellKeysBackAndPlaceholders() {
    fixture->signIn(*state, "mia");
    UiSmoke smoke;
    QVERIFY(smoke.load(QUrl("qrc:/Lyrano/App/LyranoApp.qml")));
    smoke.window()->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(smoke.window()));
    auto* shell = controller<DesktopShellState>(smoke.root());
    QVERIFY(shell);
    QVERIFY(smoke.settle());

    QImage before = picture(smoke);
    QStringList visited;
    for (int i = 0; i < 12; ++i) {
      QTest::keyClick(smoke.window(), Qt::Key_Tab);
      QImage after = picture(smoke);
      QQuickItem* focused = smoke.window()->activeFocusItem();
      visited << (focused ? focused->objectName() : QStringLiteral("(none)"));
      QVERIFY2(after != before,
               qPrintable(QStringLiteral("Tab %1 (%2) shows nothing").arg(i + 1).arg(visited.join(' '))));
      before = after;
      if (i == 2) smoke.screenshot("shell-focus-sidebar");
    }
    // The sidebar's footer is a button like the entries: by mouse and by keyboard.
    click(smoke, find(smoke, "sidebar.footer"));
    QCOMPARE(shell->route().kind(), QStringLiteral("mine"));
    shell->tabKind(QStringLiteral("home"), QStringLiteral("发现"));
    find(smoke, "sidebar.footer")->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(smoke.window(), Qt::Key_Return);
    QCOMPARE(shell->route().kind(), QStringLiteral("mine"));
    // Enter on a focused sidebar entry opens it, as Space would.
    QQuickItem* rank = find(smoke, "sidebar.rank");
    rank->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(smoke.window(), Qt::Key_Return);
    QCOMPARE(shell->route().kind(), QStringLiteral("rank"));

    // Three ways back.
    for (int way = 0; way < 3; ++way) {
      shell->open(DeskRoute("settings", "设置"));
      QVERIFY(smoke.settle());
      QCOMPARE(shell->route().kind(), QStringLiteral("settings"));
      if (way == 0) QTest::keyClick(smoke.window(), Qt::Key_Left, Qt::AltModifier);
      if (way == 1) QTest::keyClick(smoke.window(), Qt::Key_Escape);
      if (way == 2) click(smoke, find(smoke, "shell.pageArea"), Qt::BackButton);
      QTRY_COMPARE(shell->route().kind(), QStringLiteral("rank"));
    }
    QTest::keyClick(smoke.window(), Qt::Key_Escape);  // nothing pushed: nothing happens
    QCOMPARE(shell->route().kind(), QStringLiteral("rank"));

    // The search text stays with its results and goes when they do.
    shell->setSearchText(QStringLiteral("猫"));
    shell->submitSearch(QStringLiteral("猫"));
    QCOMPARE(shell->route().kind(), QStringLiteral("search"));
    QCOMPARE(shell->searchText(), QStringLiteral("猫"));
    QVERIFY(smoke.settle());
    shell->back();
    QCOMPARE(shell->searchText(), QString());
    QVERIFY(find(smoke, "shell.search")->property("text").toString().isEmpty());

    // The templates entry opens its page (no route is a placeholder any more).
    shell->tabKind(QStringLiteral("dynamicTemplates"), QStringLiteral("动态模板"));
    QVERIFY(smoke.settle());
    QTRY_VERIFY(find(smoke, "templates.page"));
    QVERIFY(!find(smoke, "placeholder"));
  }
};

QTEST_MAIN(InputPathsTest)
#include "tst_input_paths.moc"
