/*
 * Keeps a cursor of root, category and page, and derives the tab rows and the embedded list's
 * route from it and the loaded tree. The stored ids are not corrected when the tree lacks them;
 * each read falls back to a category that exists. User choices and paging change the cursor, emit
 * `changed` and then save it for the account. The scope must be set before the cursor is restored,
 * and the load starts after that.
 */
#include "pages/browse/category_tabs_state.h"

#include "core/browse/site_records.h"
#include "core/diagnostics/zone.h"
#include "core/net/api.h"
#include "core/state/app_state.h"
#include "core/state/preferences.h"
#include "ui/shared.h"

namespace {
qint64 idOf(const Json& node) { return api::number(site_records::member(node, "id")); }
QString nameOf(const Json& node) { return api::text(site_records::member(node, "name")); }
}  // namespace

CategoryTabsState::CategoryTabsState(QObject* parent) : QObject(parent) {
  paneState.setCacheKey(QStringLiteral("category-tabs"));
  paneState.setLoader([this]() -> QCoro::Task<Json> {
    QPointer<AppState> app(state());
    if (!app) throw ApiFailure(401, QStringLiteral("请先登录"));
    Json params = Json::object();
    params["all"] = 1;
    params["type"] = "post";
    // The coroutine takes its values as parameters because they are copied into its frame;
    // captures would live in the lambda object, which is gone once this call returns.
    return [](QPointer<AppState> app, Json params) -> QCoro::Task<Json> {
      const Json answer = co_await app->get(QStringLiteral("category/list"), std::move(params));
      // The account state may have been destroyed during the request, so the pointer is tested
      // again.
      if (app) app->keepCategories(site_records::listRows(answer));
      co_return answer;
    }(app, std::move(params));
  });
  // The tabs, the route and the key are all computed from the pane's data, so a new answer changes
  // them too.
  connect(&paneState, &AsyncPaneState::changed, this, &CategoryTabsState::changed);
}

CategoryTabsState::~CategoryTabsState() = default;

void CategoryTabsState::setScope(DeskScope* scope) {
  if (deskScope == scope) return;
  deskScope = scope;
  QPointer<CategoryTabsState> self(this);
  // The embedded list gets its own scope, whose routes arrive in `openFromList` first. It is
  // rebuilt for each new outer scope, after `deskScope` is assigned, because `state()` reads that.
  embedded = std::make_unique<DeskScope>(state(), [self](const DeskRoute& route) {
    if (self) self->openFromList(route);
  });
  paneState.setAppState(state());
  Q_EMIT changed();
}

void CategoryTabsState::componentComplete() {
  if (!deskScope) setScope(shared::scopeOf(parent()));
  restore();
  paneState.start();
}

// The first call counts even if no account state is there, so the scope has to be set beforehand.
// Later calls leave the user's current choice alone.
void CategoryTabsState::restore() {
  if (restored) return;
  restored = true;
  AppState* app = state();
  if (!app) return;
  const Json cursor = AccountSection(app->preferences(), "categoryCursor").record(app->uid());
  parentCategory = api::number(site_records::member(cursor, "parent"));
  selectedCategory = api::number(site_records::member(cursor, "selected"));
  const qint64 page = api::number(site_records::member(cursor, "page"));
  // Limited before the cast to int: a stored 0 becomes 1, and 5000000000 becomes 999999999.
  listPage = page < 1 ? 1 : int(std::min<qint64>(page, 999999999));
  Q_EMIT changed();
}

void CategoryTabsState::remember() {
  AppState* app = state();
  if (!app) return;
  AccountSection(app->preferences(), "categoryCursor")
      .write(app->uid(),
             Json{{"parent", parentCategory}, {"selected", selectedCategory}, {"page", listPage}});
  // Saving runs detached, so the tab switch does not wait for it.
  zone::detach([](QPointer<AppState> owner) -> QCoro::Task<> {
    if (owner) co_await owner->persist();
  }(app));
}

Json CategoryTabsState::rootRows() const { return site_records::listRows(paneState.data().value_or(Json())); }

// Falls back to the first root when the remembered one is not in the tree, and to an empty object
// while there are no roots.
Json CategoryTabsState::rootNode() const {
  const Json roots = rootRows();
  for (const Json& root : roots)
    if (idOf(root) == parentCategory) return root;
  return roots.empty() ? Json::object() : roots.front();
}

bool CategoryTabsState::empty() const { return rootRows().empty(); }

qint64 CategoryTabsState::rootInView() const { return idOf(rootNode()); }

// The selection counts only if it is the root in view or one of its children. With root 3 and
// children 5 and 7, a selection of 7 gives 7, while 9 gives 3.
qint64 CategoryTabsState::shown() const {
  const Json root = rootNode();
  if (selectedCategory == idOf(root)) return selectedCategory;
  for (const Json& child : api::rows(site_records::member(root, "children")))
    if (idOf(child) == selectedCategory) return selectedCategory;
  return idOf(root);
}

QVariantList CategoryTabsState::roots() const {
  QVariantList out;
  const qint64 inView = rootInView();
  for (const Json& root : rootRows())
    out << QVariantMap{{"id", idOf(root)}, {"name", nameOf(root)}, {"selected", idOf(root) == inView}};
  return out;
}

QVariantList CategoryTabsState::children() const {
  const Json root = rootNode();
  const Json kids = api::rows(site_records::member(root, "children"));
  // A root without children gets no second row, not even the entry for the root itself.
  if (kids.empty()) return {};
  const qint64 current = shown();
  QVariantList out{
      QVariantMap{{"id", idOf(root)}, {"name", QStringLiteral("全部")}, {"selected", idOf(root) == current}}};
  for (const Json& child : kids)
    out << QVariantMap{{"id", idOf(child)}, {"name", nameOf(child)}, {"selected", idOf(child) == current}};
  return out;
}

DeskRoute CategoryTabsState::listRoute() const {
  const Json root = rootNode();
  const qint64 current = shown();
  // The root's name stands unless a child is the category shown.
  QString title = nameOf(root);
  for (const Json& child : api::rows(site_records::member(root, "children")))
    if (idOf(child) == current) title = nameOf(child);
  return DeskRoute(QStringLiteral("posts"), title, QString(), QString(), current, listPage);
}

// Changes with the category or the page, for example "category:7:2" for page 2 of category 7.
QString CategoryTabsState::listKey() const {
  return QStringLiteral("category:%1:%2").arg(shown()).arg(listPage);
}

void CategoryTabsState::chooseRoot(qint64 id) {
  parentCategory = id;
  // 0 stands for no choice within the root, so `shown()` falls back to the new root's id.
  selectedCategory = 0;
  listPage = 1;
  Q_EMIT changed();
  remember();
}

void CategoryTabsState::chooseCategory(qint64 id) {
  selectedCategory = id;
  // The old page number belonged to another category's list, so paging starts over.
  listPage = 1;
  Q_EMIT changed();
  remember();
}

void CategoryTabsState::openAppearance() {
  if (deskScope) deskScope->open(DeskRoute(QStringLiteral("appearance"), QStringLiteral("阅读与外观")));
}

void CategoryTabsState::openFromList(const DeskRoute& route) {
  // A posts route for the category already shown is paging: with 7 in view, a route to page 3 of 7
  // only moves `listPage`. Other routes go to the outer scope.
  if (route.kind() == QLatin1String("posts") && route.id() == shown()) {
    listPage = route.page();
    Q_EMIT changed();
    remember();
    return;
  }
  if (deskScope) deskScope->open(route);
}
