// The category tabs page (its stored cursor, the tabs it shows, paging inside the page) and the
// home filter dialog's working selection and saving, against the fake site.
#include <QtTest>

#include "core/state/app_state.h"
#include "core/state/preferences.h"
#include "look/desk_scope.h"
#include "pages/browse/category_tabs_state.h"
#include "site_fixture.h"
#include "test_await.h"
#include "ui/category_filter_state.h"

namespace {

// Seven categories under three roots, three levels deep at most: root 5 has children 12 and 13 and
// the grandchild 121, root 6 has the child 14, and root 7 has none. The expectations below depend
// on these ids, the order and the total of 7.
const char* tree = R"({"code":0,"data":[
  {"id":5,"name":"游戏","children":[{"id":12,"name":"角色扮演","children":[{"id":121,"name":"日式"}]},{"id":13,"name":"策略"}]},
  {"id":6,"name":"动画","children":[{"id":14,"name":"新番"}]},
  {"id":7,"name":"音乐"}]})";

// Keeps the order of the tabs. With selectedOnly set, comparing the result with a one-element list
// also proves that no second tab is selected.
QStringList names(const QVariantList& tabs, bool selectedOnly = false) {
  QStringList out;
  for (const QVariant& tab : tabs)
    if (!selectedOnly || tab.toMap()["selected"].toBool()) out << tab.toMap()["name"].toString();
  return out;
}

}  // namespace

class CategoryPagesTest : public QObject {
  Q_OBJECT

  std::unique_ptr<SiteFixture> fixture;
  // The scope is built on the raw pointer of this state, so the state has to outlive it.
  std::unique_ptr<AppState> state;
  std::unique_ptr<DeskScope> scope;
  // Routes that reached the shell's callback in the scope. A route the page handles by itself must
  // not appear here.
  QList<DeskRoute> opened;

  // No QML engine is involved, so componentComplete() is called by hand, after the scope is set. A
  // test that needs a stored cursor or another site answer has to arrange it before calling this.
  std::unique_ptr<CategoryTabsState> tabsPage() {
    auto page = std::make_unique<CategoryTabsState>();
    page->setScope(scope.get());
    page->componentComplete();
    return page;
  }
  // The 7 is the id of the user that init() signs in, since the cursor is kept per account.
  void storeCursor(const Json& cursor) {
    AccountSection(state->preferences(), "categoryCursor").write(7, cursor);
  }

 private Q_SLOTS:
  // Qt Test runs this before each test function and again for each data row, so a cursor stored by
  // one row can't reach the next.
  void init() {
    fixture = std::make_unique<SiteFixture>();
    fixture->addUser(7, "hoshino", "星野");
    fixture->site->on("GET", "/api/v1/category/list", FakeReply::json(Json::parse(tree)));
    state = fixture->startedState();
    fixture->signIn(*state, "hoshino");
    opened.clear();
    scope = std::make_unique<DeskScope>(state.get(), [this](const DeskRoute& route) { opened << route; });
  }
  // Tears down in the reverse order of init(): the scope points into the state, and the state was
  // started from the fixture.
  void cleanup() {
    scope.reset();
    state.reset();
    fixture.reset();
  }

  void withoutCursorTheFirstRootIsShownWhole() {
    auto page = tabsPage();
    // The tree arrives asynchronously, so the event loop has to run until loading ends before the
    // tabs can be compared.
    QTRY_VERIFY(!page->pane()->loading());
    QCOMPARE(names(page->roots(), true), QStringList{"游戏"});
    QCOMPARE(names(page->children()), QStringList({"全部", "角色扮演", "策略"}));
    // The extra first tab stands for the whole root. It is the selected one as long as no child is
    // chosen.
    QCOMPARE(names(page->children(), true), QStringList{"全部"});
    QCOMPARE(page->listRoute().id(), qint64(5));
    QCOMPARE(page->listRoute().title(), QStringLiteral("游戏"));
    QCOMPARE(page->listKey(), QStringLiteral("category:5:1"));
    QCOMPARE(state->categories().size(), size_t(3));  // the tree is kept for the other pages
  }

  // The columns are the stored cursor as raw JSON, the name of the root expected to be selected,
  // the id whose list is shown and the page it opens at.
  void cursors_data() {
    QTest::addColumn<QByteArray>("cursor");
    QTest::addColumn<QString>("root");
    QTest::addColumn<qint64>("shown");
    QTest::addColumn<int>("page");
    QTest::newRow("child of its root")
        << QByteArray(R"({"parent":5,"selected":12,"page":3})") << "游戏" << qint64(12) << 3;
    // Category 14 belongs to root 6, so the stored parent 5 wins and is shown whole. The page
    // number is still taken over.
    QTest::newRow("category of another root")
        << QByteArray(R"({"parent":5,"selected":14,"page":2})") << "游戏" << qint64(5) << 2;
    QTest::newRow("root gone") << QByteArray(R"({"parent":99,"selected":99,"page":1})") << "游戏" << qint64(5)
                               << 1;
    // Ids stored as strings are accepted like numbers.
    QTest::newRow("page 0 opens page 1")
        << QByteArray(R"({"parent":"6","selected":"14","page":0})") << "动画" << qint64(14) << 1;
    // A JSON string where an object is expected behaves like no cursor at all: first root, page 1.
    QTest::newRow("ill-typed") << QByteArray(R"("nonsense")") << "游戏" << qint64(5) << 1;
  }
  void cursors() {
    QFETCH(QByteArray, cursor);
    QFETCH(QString, root);
    QFETCH(qint64, shown);
    QFETCH(int, page);
    storeCursor(Json::parse(cursor.toStdString()));
    auto tabs = tabsPage();
    QTRY_VERIFY(!tabs->pane()->loading());
    QCOMPARE(names(tabs->roots(), true), QStringList{root});
    QCOMPARE(tabs->shown(), shown);
    QCOMPARE(tabs->listRoute().page(), page);
  }

  void choosingAndPagingRememberTheCursor() {
    auto page = tabsPage();
    QTRY_VERIFY(!page->pane()->loading());
    page->chooseCategory(13);
    // The parent is 0 because only a child was chosen. Root 5 was on screen as the default, not by
    // a choice.
    QCOMPARE(AccountSection(state->preferences(), "categoryCursor").value(7),
             Json::parse(R"({"parent":0,"selected":13,"page":1})"));
    // The embedded list pages inside the page; everything else goes to the shell.
    page->listScope()->open(page->listRoute().at(4));
    // at(4) keeps the category and changes the page, so the route is still the embedded list's
    // own. The page moves to 4, stores that and leaves the shell's list empty.
    QCOMPARE(page->listRoute().page(), 4);
    QCOMPARE(AccountSection(state->preferences(), "categoryCursor").value(7)["page"], Json(4));
    QVERIFY(opened.isEmpty());
    page->listScope()->open(DeskRoute("article", "作品详情", {}, {}, 88));
    QCOMPARE(opened.size(), 1);
    // Another root starts again at its first page, whole.
    page->chooseRoot(7);
    // Root 7 has no children, so not even the tab for the whole root is offered. The stored
    // selected value 0 then means the root itself.
    QVERIFY(page->children().isEmpty());
    QCOMPARE(page->listRoute().id(), qint64(7));
    QCOMPARE(AccountSection(state->preferences(), "categoryCursor").value(7),
             Json::parse(R"({"parent":7,"selected":0,"page":1})"));
    page->openAppearance();
    QCOMPARE(opened.last().kind(), QStringLiteral("appearance"));
  }

  void anEmptyTreeShowsNoTabs() {
    // Takes the place of the answer set in init(). It must be in place before the page is made and
    // starts loading.
    fixture->site->on("GET", "/api/v1/category/list",
                      FakeReply::json(Json::parse(R"({"code":0,"data":[]})")));
    auto page = tabsPage();
    QTRY_VERIFY(!page->pane()->loading());
    QVERIFY(page->empty());
  }

  void filterWorkingSelection() {
    state->keepCategories(Json::parse(tree)["data"]);
    CategoryFilterState filter;
    filter.setScope(scope.get());
    QVERIFY(test::await(filter.prepare()));
    QCOMPARE(filter.selection().size(), 7);  // no filter: everything
    QCOMPARE(filter.roots()[0].toMap()["check"].toInt(), int(CategoryFilterState::Checked));
    QCOMPARE(filter.countLine(), QStringLiteral("已选 7 个分类"));

    // Category 13 stays ticked under root 5, which is why the root is half-ticked here and not
    // off.
    filter.toggleChip(121, false);  // the grandchild, its parent and the root go
    QCOMPARE(filter.roots()[0].toMap()["check"].toInt(), int(CategoryFilterState::PartiallyChecked));
    QVERIFY(!filter.selection().contains(5) && !filter.selection().contains(12));
    // Ticking doesn't mirror unticking: putting the grandchild back doesn't bring the root back.
    filter.toggleChip(121, true);  // back: the root stays half-ticked
    QCOMPARE(filter.roots()[0].toMap()["check"].toInt(), int(CategoryFilterState::PartiallyChecked));
    filter.toggleRoot(0);  // not all ticked: tick the whole branch
    QCOMPARE(filter.roots()[0].toMap()["check"].toInt(), int(CategoryFilterState::Checked));
    filter.toggleRoot(0);  // all ticked: off
    QCOMPARE(filter.roots()[0].toMap()["check"].toInt(), int(CategoryFilterState::Unchecked));

    // Every category is stored as no filter.
    filter.selectAll();
    // An absent value means no filter, while an empty list means that nothing is shown. The two
    // must stay distinct, and the second save below checks the other case.
    test::await(filter.save());
    QVERIFY(!state->homeCategories().has_value());
    QCOMPARE(opened.last().kind(), QStringLiteral("home"));

    filter.clear();
    QCOMPARE(filter.countLine(), QStringLiteral("未勾选分类，首页将不显示作品"));
    test::await(filter.save());
    // The fallback {99} makes an absent value fail the comparison. With an empty fallback, no
    // filter and an empty filter would look the same.
    QCOMPARE(state->homeCategories().value_or(QList<qint64>{99}), QList<qint64>{});
  }

  void filterDropsStoredIdsThatLeftTheTreeAndNeedsATree() {
    state->keepCategories(Json::parse(tree)["data"]);
    // 14 is in the tree and 404 is not, so only 14 may survive prepare().
    test::await(state->setHomeCategories(QList<qint64>{14, 404}));
    CategoryFilterState filter;
    filter.setScope(scope.get());
    QVERIFY(test::await(filter.prepare()));
    QCOMPARE(filter.selection(), QList<qint64>{14});

    // Both the site's answer and the tree kept in the state are emptied, so that prepare() can't
    // find categories in either.
    fixture->site->on("GET", "/api/v1/category/list",
                      FakeReply::json(Json::parse(R"({"code":0,"data":[]})")));
    state->keepCategories(Json::array());
    state->refreshBrowsing();
    CategoryFilterState offline;
    offline.setScope(scope.get());
    QVERIFY(test::await(offline.prepare()));
    QVERIFY(offline.treeEmpty());
    // prepare() still succeeds without a tree, but saving is off. Even selectAll() yields an empty
    // selection here, the same value that clear() produces for showing nothing.
    QVERIFY(!offline.canSave());
    offline.selectAll();
    QVERIFY(offline.selection().isEmpty());
  }
};

QTEST_MAIN(CategoryPagesTest)
#include "tst_category_pages.moc"
