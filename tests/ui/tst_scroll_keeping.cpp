// Scrolling the post lists in the shell as a user does, against the demo site: a list scrolled by
// the wheel, the keyboard or the scroll bar comes back where it was after an article, also when it
// reloads behind a cached copy; the page bar's refusal leaves it where it is; the keys scroll the
// list when no field has the focus and stay with a field that has it; the category tabs page
// keeps its list under its two tab rows.
#include <QQuickItem>
#include <QTemporaryDir>
#include <QtTest>

#include "app/app_root.h"
#include "app/desktop_shell_state.h"
#include "core/state/app_state.h"
#include "demo_browse.h"
#include "look/theme.h"
#include "object_walk.h"
#include "pages/browse/category_tabs_state.h"
#include "pages/browse/post_list_page_state.h"
#include "site_fixture.h"
#include "test_await.h"
#include "ui_shell_helper.h"

using test::await;
using namespace ui_shell;

namespace {

using object_walk::collect;

PostListPageState* shownList(UiSmoke& smoke, const QString& kind) {
  QList<PostListPageState*> lists;
  collect(smoke.root(), lists);
  for (PostListPageState* each : lists)
    if (each->kind() == kind && each->pane()->hasData() && each->posts()->count() > 0) return each;
  return nullptr;
}

// The grid of posts on screen.
QQuickItem* grid(UiSmoke& smoke) {
  return search<QQuickItem>(smoke.root(), QStringLiteral("postGrid.view"), true);
}
double contentY(QQuickItem* view) { return view->property("contentY").toDouble(); }
double offset(QQuickItem* view) {
  return contentY(view) - view->property("originY").toDouble() + view->property("topMargin").toDouble();
}

// A card of the grid that is wholly in view.
QQuickItem* cardInView(QQuickItem* view) {
  QList<QQuickItem*> items;
  collect(view, items);
  const QRectF shown = view->mapRectToScene(QRectF(0, 0, view->width(), view->height()));
  for (QQuickItem* item : items) {
    if (!item->objectName().startsWith(QLatin1String("post.")) || !item->isVisible()) continue;
    if (shown.contains(item->mapRectToScene(QRectF(0, 0, item->width(), item->height())))) return item;
  }
  return nullptr;
}

// The page bar's refusal of a page it does not have, on screen.
bool refusal(QQuickItem* view) {
  QList<QQuickItem*> items;
  collect(view, items);
  for (QQuickItem* item : items)
    if (item->isVisible() && item->property("text").toString().startsWith(QStringLiteral("请输入 1")))
      return true;
  return false;
}

}  // namespace

class ScrollKeepingTest : public QObject {
  Q_OBJECT

  std::unique_ptr<SiteFixture> fixture;
  std::unique_ptr<AppState> state;
  QTemporaryDir pictures;

  // Opens the card's article with a click and comes back with Alt+Left.
  void throughAnArticle(UiSmoke& smoke, DesktopShellState* shell, QQuickItem* view) {
    QQuickItem* card = cardInView(view);
    QVERIFY(card);
    const QString kind = shell->property("kind").toString();
    QTest::mouseClick(smoke.window(), Qt::LeftButton, Qt::NoModifier,
                      card->mapToScene(QPointF(card->width() / 2, card->height() / 2)).toPoint());
    QTRY_COMPARE_WITH_TIMEOUT(shell->route().kind(), QStringLiteral("article"), 10000);
    QVERIFY(smoke.settle());
    QTest::keyClick(smoke.window(), Qt::Key_Left, Qt::AltModifier);
    QTRY_VERIFY(shell->route().kind() != QStringLiteral("article"));
    QVERIFY(smoke.settle());
  }

  // Scrolls the list of `route` with `scroll`, goes through an article and checks it came back to
  // the same place, the view built anew.
  void keepsItsPlace(UiSmoke& smoke, const DeskRoute& route, const std::function<void(QQuickItem*)>& scroll) {
    DesktopShellState* shell = search<DesktopShellState>(smoke.root(), QString());
    shell->tab(route);
    QTRY_VERIFY_WITH_TIMEOUT(shownList(smoke, route.kind()) && grid(smoke), 30000);
    // A list shown from the cache is answered again: scrolling starts once the fresh rows are in.
    QTRY_VERIFY_WITH_TIMEOUT(!shownList(smoke, route.kind())->pane()->loading(), 30000);
    QVERIFY(smoke.settle());
    QQuickItem* view = grid(smoke);
    const double before = offset(view);
    QTRY_VERIFY2(view->property("contentHeight").toDouble() > view->height() + 600, qPrintable(route.kind()));
    scroll(view);
    if (QTest::currentTestFailed()) return;
    QTRY_VERIFY2(
        std::abs(offset(view) - before) > 100,
        qPrintable(QStringLiteral("%1: %2, was %3").arg(route.kind()).arg(offset(view)).arg(before)));
    QTest::qWait(300);  // the wheel's and the flick's motion has ended
    const double was = offset(view);
    QPointer<QQuickItem> old = view;
    throughAnArticle(smoke, shell, view);
    if (QTest::currentTestFailed()) return;
    QTRY_VERIFY(!old);
    QTRY_VERIFY_WITH_TIMEOUT(shownList(smoke, route.kind()) && grid(smoke), 30000);
    view = grid(smoke);
    QTRY_VERIFY2(std::abs(offset(view) - was) < 1,
                 qPrintable(QStringLiteral("%1: %2, was %3").arg(route.kind()).arg(offset(view)).arg(was)));
    // Still there once the fresh answer has replaced the cached copy.
    QTRY_VERIFY_WITH_TIMEOUT(!shownList(smoke, route.kind())->pane()->loading(), 30000);
    QVERIFY(smoke.settle());
    QVERIFY(std::abs(offset(view) - was) < 1);
  }

 private Q_SLOTS:
  void initTestCase() {
    fixture = std::make_unique<SiteFixture>();
    fixture->addUser(1024, "hoshino", "星野");
    demo::serveBrowse(*fixture->site, *fixture->service, pictures.path());
    state = fixture->startedState();
    fixture->signIn(*state, "hoshino");
    AppRoot::setState(state.get());
  }
  void cleanupTestCase() {
    AppRoot::setState(nullptr);
    state.reset();
    fixture.reset();
    Theme::instance()->setDark(false);
  }

  void listsComeBackWhereTheyWere() {
    UiSmoke smoke;
    QVERIFY(smoke.load(QUrl("qrc:/Lyrano/App/LyranoApp.qml")));
    smoke.window()->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(smoke.window()));
    QTRY_VERIFY_WITH_TIMEOUT(search<DesktopShellState>(smoke.root(), QString()), 30000);
    const QPoint middle(800, 500);

    // Home by the wheel.
    keepsItsPlace(smoke, DeskRoute("home", "发现"), [&](QQuickItem* view) {
      for (int notch = 0; notch < 200 && offset(view) < 600; ++notch) {
        wheel(smoke.window(), middle, 1);
        QTest::qWait(30);
      }
    });
    if (QTest::currentTestFailed()) return;
    // A category by the keyboard: nothing has the focus after a change of page.
    keepsItsPlace(smoke, DeskRoute("posts", "游戏", {}, {}, 1), [&](QQuickItem* view) {
      const double before = contentY(view);
      QTest::keyClick(smoke.window(), Qt::Key_PageDown);
      QTRY_VERIFY(contentY(view) > before + view->height() / 2);
      QTest::keyClick(smoke.window(), Qt::Key_Down);
      QTest::keyClick(smoke.window(), Qt::Key_Space);
    });
    if (QTest::currentTestFailed()) return;
    // Home again, by dragging the scroll bar's thumb.
    keepsItsPlace(smoke, DeskRoute("home", "发现"), [&](QQuickItem* view) {
      QQuickItem* thumb = search<QQuickItem>(view->parentItem(), QStringLiteral("scrollThumb"), true);
      QVERIFY(thumb);
      QVERIFY(thumb->width() >= 7);
      QVERIFY(thumb->height() >= 36);
      const QPoint from = thumb->mapToScene(QPointF(thumb->width() / 2, thumb->height() / 2)).toPoint();
      QTest::mousePress(smoke.window(), Qt::LeftButton, Qt::NoModifier, from);
      for (int step = 1; step <= 8; ++step) QTest::mouseMove(smoke.window(), from + QPoint(0, step * 20));
      QTest::mouseRelease(smoke.window(), Qt::LeftButton, Qt::NoModifier, from + QPoint(0, 160));
    });
  }

  // The page bar's "请输入 1–N 页" leaves a wheel-scrolled list where it is; End and Home take it
  // to its ends; a field with the focus keeps the keys.
  void pageBarAndKeys() {
    UiSmoke smoke;
    QVERIFY(smoke.load(QUrl("qrc:/Lyrano/App/LyranoApp.qml")));
    smoke.window()->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(smoke.window()));
    QTRY_VERIFY_WITH_TIMEOUT(search<DesktopShellState>(smoke.root(), QString()), 30000);
    DesktopShellState* shell = search<DesktopShellState>(smoke.root(), QString());
    // A category of several pages.
    shell->open(DeskRoute("posts", "游戏", {}, {}, 1));
    QTRY_VERIFY_WITH_TIMEOUT(shownList(smoke, "posts") && grid(smoke), 30000);
    QQuickItem* view = grid(smoke);
    QTRY_VERIFY(view->property("contentHeight").toDouble() > view->height() * 2);

    // Down to the page bar by the wheel alone.
    const QRectF shown = view->mapRectToScene(QRectF(0, 0, view->width(), view->height()));
    QQuickItem* input = nullptr;
    const auto inView = [&] {
      input = search<QQuickItem>(view, QStringLiteral("browse.page.input"), true);
      return input && shown.contains(input->mapRectToScene(QRectF(0, 0, input->width(), input->height())));
    };
    for (int turn = 0; turn < 300 && !inView(); ++turn) {
      wheel(smoke.window(), QPoint(800, 400), 2);
      QTest::qWait(20);
    }
    QVERIFY(inView());
    QTest::qWait(300);
    QVERIFY(inView());
    const double there = contentY(view);
    QTest::mouseClick(smoke.window(), Qt::LeftButton, Qt::NoModifier,
                      input->mapToScene(QPointF(input->width() / 2, input->height() / 2)).toPoint());
    QTRY_VERIFY(input->hasActiveFocus());
    typeText(smoke.window(), "999");
    // In the field the keys are the field's.
    QTest::keyClick(smoke.window(), Qt::Key_Home);
    QTest::keyClick(smoke.window(), Qt::Key_Return);
    QTRY_VERIFY(refusal(view));
    QVERIFY(smoke.settle());
    QTest::qWait(100);
    QCOMPARE(shell->route().page(), 1);
    QCOMPARE(contentY(view), there);

    // Home takes the list to its top once the field has let go of the focus.
    QMetaObject::invokeMethod(shell, "releaseFocus");
    QVERIFY(smoke.settle());
    QTest::keyClick(smoke.window(), Qt::Key_Home);
    QTRY_COMPARE(offset(view), 0.0);
    QTest::keyClick(smoke.window(), Qt::Key_End, Qt::ControlModifier);
    QTRY_VERIFY(inView());
  }

  // Scrolled, the tabs page's list stays under its two tab rows: a click on a tab chooses it.
  void categoryTabsKeepTheirList() {
    await(state->setCategoryLayout(true));
    UiSmoke smoke;
    QVERIFY(smoke.load(QUrl("qrc:/Lyrano/App/LyranoApp.qml")));
    smoke.window()->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(smoke.window()));
    QTRY_VERIFY_WITH_TIMEOUT(search<DesktopShellState>(smoke.root(), QString()), 30000);
    DesktopShellState* shell = search<DesktopShellState>(smoke.root(), QString());
    shell->tab(DeskRoute("categories", "分类"));
    QTRY_VERIFY_WITH_TIMEOUT(shownList(smoke, "posts") && grid(smoke), 30000);
    QQuickItem* view = grid(smoke);
    QTRY_VERIFY(view->property("contentHeight").toDouble() > view->height());
    for (int notch = 0; notch < 200 && offset(view) < 400; ++notch) {
      wheel(smoke.window(), QPoint(800, 600), 1);
      QTest::qWait(10);
    }
    QTRY_VERIFY(offset(view) > 200);
    QTest::qWait(300);
    QVERIFY(smoke.settle());

    QQuickItem* tabs = search<QQuickItem>(smoke.root(), QStringLiteral("category-root-tabs"), true);
    QVERIFY(tabs);
    CategoryTabsState* tabState = search<CategoryTabsState>(smoke.root(), QString());
    QVERIFY(tabState);
    const auto before = tabState->property("rootInView");
    QList<QQuickItem*> items;
    collect(tabs, items);
    QQuickItem* second = nullptr;
    int chips = 0;
    for (QQuickItem* item : items)
      if (item->inherits("QQuickAbstractButton") && item->isVisible() && ++chips == 2) second = item;
    QVERIFY(second);
    const QPoint at = second->mapToScene(QPointF(second->width() / 2, second->height() / 2)).toPoint();
    QTest::mouseClick(smoke.window(), Qt::LeftButton, Qt::NoModifier, at);
    QTRY_VERIFY(tabState->property("rootInView") != before);
    QCOMPARE(shell->route().kind(), QStringLiteral("categories"));
    await(state->setCategoryLayout(false));
  }
};

QTEST_MAIN(ScrollKeepingTest)
#include "tst_scroll_keeping.moc"
