// The browsing pages in the shell against the demo site (its catalogue, covers made by real tools
// and the live announcement socket): home, a category as cards and as tabs, search for works and
// authors, ranking, favourites and an author's posts load without a QML warning, show their
// records and are pictured light and dark, wide and narrow.
#include <QQuickItem>
#include <QTemporaryDir>
#include <QtTest>

#include "app/app_root.h"
#include "app/desktop_shell_state.h"
#include "core/state/app_state.h"
#include "demo_browse.h"
#include "look/theme.h"
#include "object_walk.h"
#include "pages/browse/home_banner_state.h"
#include "pages/browse/post_list_page_state.h"
#include "site_fixture.h"
#include "test_await.h"
#include "ui/images/cached_image.h"
#include "ui_shell_helper.h"

using test::await;

namespace {

template <typename T>
QList<T*> all(UiSmoke& smoke) {
  return object_walk::all<T>(smoke.root());
}

template <typename T>
T* first(UiSmoke& smoke) {
  return object_walk::first<T>(smoke.root());
}

bool picturesSettled(UiSmoke& smoke) {
  for (CachedImage* image : all<CachedImage>(smoke))
    if (image->isVisible() && image->status() == CachedImage::Loading) return false;
  return true;
}

// Screenshots once the pictures on screen have arrived.
void shoot(UiSmoke& smoke, AppState& state, const QString& name) {
  ui_shell::shoot(smoke, state, name, [&] { return picturesSettled(smoke); });
}

}  // namespace

class BrowseSmokeTest : public QObject {
  Q_OBJECT

  std::unique_ptr<SiteFixture> fixture;
  std::unique_ptr<AppState> state;
  QTemporaryDir pictures;

  // The list of that route kind on screen once it has loaded.
  static PostListPageState* shownList(UiSmoke& smoke, const QString& kind) {
    for (PostListPageState* each : all<PostListPageState>(smoke))
      if (each->kind() == kind && !each->pane()->loading() && each->pane()->hasData()) return each;
    return nullptr;
  }
  PostListPageState* list(UiSmoke& smoke, const QString& kind) {
    [&] { QTRY_VERIFY_WITH_TIMEOUT(shownList(smoke, kind), 30000); }();
    return shownList(smoke, kind);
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

  void browsingPages() {
    UiSmoke smoke;
    QVERIFY(smoke.load(QUrl("qrc:/Lyrano/App/LyranoApp.qml")));
    QTRY_VERIFY_WITH_TIMEOUT(first<DesktopShellState>(smoke), 30000);
    DesktopShellState* shell = first<DesktopShellState>(smoke);

    // Home: pinned posts first, the live announcements in the banner.
    PostListPageState* home = list(smoke, "home");
    QVERIFY(home->home());
    QVERIFY(home->posts()->count() >= 24);  // the pinned posts of later pages come first
    QVERIFY(home->posts()->data(home->posts()->index(0), Qt::UserRole + 3).toBool());
    QTRY_VERIFY_WITH_TIMEOUT(first<HomeBannerState>(smoke) && first<HomeBannerState>(smoke)->live(), 30000);
    QCOMPARE(first<HomeBannerState>(smoke)->announcementTitle(),
             QStringLiteral("冬季创作季开启：写下你的雪夜故事"));
    shoot(smoke, *state, "browse-home");
    // Made at their first use, the filter dialog and a banner card's details open at the first click.
    using ui_shell::click, ui_shell::find, ui_shell::findShown, ui_shell::shown;
    QVERIFY(click(smoke, find(smoke, "homeFilter.open")));
    QTRY_VERIFY_WITH_TIMEOUT(shown(smoke, "homeFilter.all"), 30000);
    QTest::keyClick(smoke.window(), Qt::Key_Escape);
    QTRY_VERIFY(!shown(smoke, "homeFilter.all"));
    QVERIFY(click(smoke, find(smoke, "homeBanner.announcement")));
    QTRY_VERIFY(shown(smoke, "homeBanner.detailsClose"));
    QVERIFY(click(smoke, findShown(smoke, "homeBanner.detailsClose")));
    QTRY_VERIFY(!shown(smoke, "homeBanner.detailsClose"));

    shell->open(DeskRoute("categories", "分类"));
    QVERIFY(smoke.settle());
    QTRY_VERIFY_WITH_TIMEOUT(picturesSettled(smoke), 30000);
    shoot(smoke, *state, "browse-categories-cards");

    await(state->setCategoryLayout(true));
    shell->tab(DeskRoute("home", "发现"));
    shell->open(DeskRoute("categories", "分类"));
    QVERIFY(smoke.settle());
    PostListPageState* tabs = list(smoke, "posts");
    QVERIFY(tabs);
    QCOMPARE(tabs->route().id(), qint64(1));
    QVERIFY(tabs->posts()->count() > 0);
    shoot(smoke, *state, "browse-categories-tabs");
    await(state->setCategoryLayout(false));

    const struct {
      DeskRoute route;
      const char* name;
    } pages[] = {
        {DeskRoute("search", "搜索", "湖"), "browse-search-works"},
        {DeskRoute("search", "搜索", "青", "authors"), "browse-search-authors"},
        {DeskRoute("rank", "人气排行"), "browse-rank"},
        {DeskRoute("favorites", "我的收藏"), "browse-favorites"},
        {DeskRoute("authorPosts", "青岚的作品", {}, {}, 2001), "browse-author-posts"},
        {DeskRoute("posts", "游戏", {}, {}, 1, 2), "browse-category-page-2"},
    };
    for (const auto& page : pages) {
      shell->open(page.route);
      QVERIFY(smoke.settle());
      PostListPageState* shown = list(smoke, page.route.kind());
      QVERIFY(shown);
      QCOMPARE(shown->route().key(), page.route.key());
      QVERIFY2(!shown->empty(), page.name);
      shoot(smoke, *state, page.name);
    }
  }
};

QTEST_MAIN(BrowseSmokeTest)
#include "tst_browse_smoke.moc"
