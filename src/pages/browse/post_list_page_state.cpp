/*
 * Turns a desk route into a list request, runs it through a loading pane and puts the answer's
 * rows into list models. Route, scope, home filter and category changes meet in updateKeys, which
 * gives the pane its cache and reload keys. The pane then calls load, and its changed signal leads
 * to showAnswer, which fills the author or the post model. Pictures are requested ahead of the
 * cards from the same ordered rows. The pane is started in componentComplete, once route and scope
 * have had their chance to be set.
 */
#include "pages/browse/post_list_page_state.h"

#include <QScopeGuard>

#include "core/browse/browse_pagination.h"
#include "core/browse/category_preferences.h"
#include "core/browse/pinned_content.h"
#include "core/browse/site_records.h"
#include "core/config/client_config_store.h"
#include "core/diagnostics/zone.h"
#include "core/net/api.h"
#include "core/state/app_state.h"
#include "ui/post_records.h"
#include "ui/shared.h"

namespace {
post_list::ListRoute listRouteOf(const DeskRoute& route) {
  return {route.kind(), route.search(), route.status(), route.id(), route.page(), route.key()};
}

// Takes the task by value, so this coroutine's frame owns the read until it ends. The answer is
// dropped and a failure goes no further.
QCoro::Task<> settle(QCoro::Task<Json> reading) {
  try {
    co_await std::move(reading);
  } catch (...) {
    // The page's own read meets the same failure and shows it.
  }
}
}  // namespace

PostListPageState::PostListPageState(QObject* parent)
    : QObject(parent), postRows(post_records::postRoles()), authorRows(post_records::authorRoles()) {
  // The loader is set before anything can start the pane. The pane's data is read back in
  // showAnswer rather than handed over by load.
  paneState.setLoader([this] { return load(); });
  connect(&paneState, &AsyncPaneState::changed, this, &PostListPageState::showAnswer);
}

PostListPageState::~PostListPageState() = default;

void PostListPageState::setRoute(const DeskRoute& route) {
  // The title is compared as well as the key, because title() shows the route's own title outside
  // home and two routes with one key may differ in it.
  if (route.key() == current.key() && route.title() == current.title()) return;
  current = route;
  Q_EMIT routeChanged();
  updateKeys();
  // Until the component is complete a new route just sets the keys; componentComplete does the
  // first start. The keys come before begin, so the pane begins with those of the new route.
  if (complete) paneState.begin();
}

void PostListPageState::setScope(DeskScope* scope) {
  if (deskScope == scope) return;
  deskScope = scope;
  if (watched) disconnect(watched, nullptr, this, nullptr);
  // state() reads through deskScope, so the scope has to be assigned first. The app state is
  // remembered separately so that the next scope change can disconnect from the one used here.
  watched = state();
  if (watched) {
    // The home list's keys follow the filter and the category tree; the cards follow the
    // client configuration.
    connect(watched, &AppState::changed, this, &PostListPageState::updateKeys);
    connect(&watched->clientConfig(), &ClientConfigStore::changed, this, &PostListPageState::configChanged);
  }
  paneState.setAppState(watched);
  Q_EMIT scopeChanged();
  Q_EMIT configChanged();
  updateKeys();
}

void PostListPageState::componentComplete() {
  // A scope set from outside wins over the one found through the parent. If neither exists,
  // setScope returns early, and the updateKeys call below still gives the pane its keys.
  if (!deskScope) setScope(shared::scopeOf(parent()));
  complete = true;
  updateKeys();
  paneState.start();
}

post_list::ListRoute PostListPageState::listRoute() const { return listRouteOf(current); }

void PostListPageState::updateKeys() {
  AppState* app = state();
  // Without an app state the keys are built as for the filter "all" with no categories.
  const QString filterKey = app ? app->homeFilterKey() : QStringLiteral("all");
  const int roots = app ? int(app->categories().size()) : 0;
  // Kept for the comparison below: keysChanged goes out when the cache key really differs, while
  // filterChanged follows each call.
  const QString before = paneState.cacheKey();
  // Keys first, so that a pane not yet started starts once with both.
  paneState.setCacheKey(post_list::cacheKey(listRoute(), filterKey));
  const QString reload = post_list::reloadKey(listRoute(), filterKey, roots);
  // An empty reload key is passed as an invalid QVariant, which is not the same value as a
  // QVariant holding an empty string.
  paneState.setReloadKey(reload.isEmpty() ? QVariant() : QVariant(reload));
  if (before != paneState.cacheKey()) Q_EMIT keysChanged();
  Q_EMIT filterChanged();
}

QString PostListPageState::filterSummary() const {
  AppState* app = state();
  // No app state is summarised like an app state without a stored selection: both pass nullopt.
  return category_preferences::filterSummary(app ? app->homeCategories() : std::nullopt);
}

QString PostListPageState::title() const { return home() ? QStringLiteral("发现新的心动") : current.title(); }

QString PostListPageState::subtitle() const {
  if (search()) return QStringLiteral("“") + current.search() + QStringLiteral("”的搜索结果");
  if (home()) return QStringLiteral("把值得珍藏的作品，留在你的宇宙里。");
  return QStringLiteral("封面、故事与灵感，都在这里。");
}

QString PostListPageState::storageKey() const {
  const QString key = paneState.cacheKey();
  // Falls back to the route's key when the pane has no cache key, so a route with key "k" gives
  // "list:k".
  return key.isEmpty() ? QStringLiteral("list:") + current.key() : key;
}

QString PostListPageState::emptyTitle() const {
  return authorSearch() ? QStringLiteral("没有找到作者") : QStringLiteral("这里还很安静");
}

bool PostListPageState::pinBadges() const {
  AppState* app = state();
  return app && app->clientConfig().enabled(QStringLiteral("pinned"));
}

bool PostListPageState::compactCards() const {
  AppState* app = state();
  return app && app->clientConfig().compactCards();
}

QCoro::Task<Json> PostListPageState::load() {
  QPointer<PostListPageState> self(this);
  // The arguments are read from the page before the coroutine suspends. The page may be gone when
  // the answer arrives, so members are touched again behind the self check, while the answer is
  // returned either way.
  Json answer = co_await loadList(state(), listRoute(), clock());
  // The first screen's pictures go out before the pane shows the answer, so that their round
  // trip overlaps the view's build of the page rather than following it.
  if (self && !self->authorSearch()) self->prefetchPictures(self->shownRows(answer));
  co_return answer;
}

void PostListPageState::prefetch(AppState* app, const DeskRoute& route) {
  if (!app || route.kind() != QLatin1String("home")) return;
  // The home pane keeps a copy of its own and so asks with a revalidation: the same read.
  AppState::setBrowsingRevalidate(true);
  // The revalidate flag is static, shared by all callers, so it is held just while loadList runs
  // up to its first suspension. The guard clears it as the lambda returns, before other code can
  // start a read under it.
  QCoro::Task<Json> reading = [&] {
    const auto reset = qScopeGuard([] { AppState::setBrowsingRevalidate(false); });
    return loadList(app, listRouteOf(route), QDateTime::currentDateTime());
  }();
  zone::detach(settle(std::move(reading)));
}

// Static, with its parameters taken by value: the read depends on no page and can outlive the one
// that asked. The app state is a QPointer because it can be destroyed during a wait.
QCoro::Task<Json> PostListPageState::loadList(QPointer<AppState> app, post_list::ListRoute route,
                                              QDateTime now) {
  if (!app) throw ApiFailure(401, QStringLiteral("请先登录"));
  const auto selection = app->homeCategories();
  post_list::ListRequest request = post_list::request(route, app->uid(), now, selection.has_value());
  const int pageNumber = route.page;
  // Requests without the home filter need no categories and go out as built.
  if (!request.homeFilter) co_return co_await app->get(request.path, request.params);

  // The selection is resolved against the category tree, so an empty tree is loaded first. The app
  // state is checked again after that wait, before its categories are read.
  if (app->categories().empty()) {
    auto loading = app->loadCategories();
    co_await std::move(loading);
    if (!app) throw ApiFailure(409, QStringLiteral("账号已切换"));
  }
  const auto chosen =
      category_preferences::effectiveCategories(selection.value_or(QList<qint64>()), app->categories());
  // With no category left to ask for, an empty page is answered locally and no request is made.
  if (chosen.isEmpty()) co_return category_preferences::emptyPostPage(pageNumber);
  post_list::addCategories(request, chosen);
  // After this wait the code uses just the answer and the chosen categories, both held in the
  // coroutine's frame, so the app state needs no further check.
  const Json answer = co_await app->get(request.path, request.params);
  co_return post_list::keepSelected(answer, chosen);
}

void PostListPageState::showAnswer() {
  // Without data the answer is a null Json, which then passes through the same steps as a real
  // one.
  const Json answer = paneState.data().value_or(Json());
  const Json rows = shownRows(answer);
  if (authorSearch()) {
    authorRows.reset(rows);
  } else {
    // Compared with the model's old records, so this must come before the reset. A pane change
    // that leaves the rows alone asks for no pictures.
    if (rows.is_array() && rows != postRows.records()) prefetchPictures(rows);
    postRows.reset(rows);
  }
  const int count = browse_pagination::browsePageCount(answer);
  if (count != pages) pages = count;
  Q_EMIT contentChanged();
}

Json PostListPageState::shownRows(const Json& answer) const {
  const Json rows = site_records::listRows(answer);
  // Used by both load and showAnswer: the same answer gives the same order, so the two picture
  // requests compare equal.
  return home() ? pinned_content::pinnedFirst(rows) : rows;
}

void PostListPageState::prefetchPictures(const Json& rows) {
  // The rows of a first screen at any width (four columns of three rows, two of six), asked for
  // before the grid builds its cards, which then find them decoded or on their way.
  constexpr std::size_t firstScreen = 12;
  QStringList urls;
  // Adds a cover and an avatar per row in row order: 5 rows give 10 entries, and 12 or more give
  // 24. A null Json has size 0 and gives none.
  for (std::size_t i = 0; i < rows.size() && i < firstScreen; ++i) {
    const Json author = site_records::author(rows[i]);
    urls << site_records::cover(rows[i]) << api::text(api::member(author, "avatar"));
  }
  // Asked for as the answer came in; the pane showing it asks again.
  if (urls == prefetchedUrls) return;
  prefetchedUrls = urls;
  // The list is remembered before the start. The signal follows because a new start can change
  // picturesPending.
  pictures.start(urls);
  Q_EMIT picturesChanged();
}

void PostListPageState::open(const DeskRoute& route) {
  if (deskScope) deskScope->open(route);
}

void PostListPageState::openPage(int page) {
  // The current page and numbers below 1 are ignored. The page does not alter its own route here;
  // it hands a copy of it at the new page to the scope.
  if (page < 1 || page == current.page()) return;
  open(current.at(page));
}

void PostListPageState::chooseRank(const QString& option) {
  // The ranking option travels in the route's status field, the same field that holds the tab of a
  // search.
  open(DeskRoute(QStringLiteral("rank"), QStringLiteral("人气排行"), QString(), option));
}

void PostListPageState::chooseSearchTab(const QString& status) {
  // Keeps the search text and changes the tab; no page number is carried over from the current
  // route.
  open(DeskRoute(QStringLiteral("search"), QStringLiteral("搜索"), current.search(), status));
}

void PostListPageState::openPost(qint64 id) {
  open(DeskRoute(QStringLiteral("article"), QStringLiteral("作品详情"), QString(), QString(), id));
}

void PostListPageState::openAuthor(qint64 id) {
  open(DeskRoute(QStringLiteral("author"), QStringLiteral("作者主页"), QString(), QString(), id));
}
