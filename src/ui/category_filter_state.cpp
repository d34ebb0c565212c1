/*
 * Edits a working copy of the home page's category choice and stores it on request. Opening runs
 * prepare, which fills tree, all and working from the application state and remembers the user id.
 * The toggles change only working, from which roots and countLine derive what they return. Saving
 * needs that preparation first, since it does nothing for another user or an empty category list.
 */
#include "ui/category_filter_state.h"

#include "core/browse/site_records.h"
#include "core/diagnostics/zone.h"
#include "core/net/api.h"
#include "core/state/app_state.h"
#include "ui/shared.h"

using namespace category_preferences;

CategoryFilterState::CategoryFilterState(QObject* parent) : QObject(parent) {}

void CategoryFilterState::setScope(DeskScope* scope) {
  if (deskScope == scope) return;
  deskScope = scope;
  Q_EMIT changed();
}

void CategoryFilterState::componentComplete() {
  if (!deskScope) setScope(shared::scopeOf(parent()));
}

QCoro::Task<bool> CategoryFilterState::prepare() {
  QPointer<CategoryFilterState> self(this);
  QPointer<AppState> app(state());
  if (!app) co_return false;
  owner = app->uid();
  if (app->categories().empty()) {
    auto loading = app->loadCategories();
    co_await std::move(loading);
  }
  // The account may have changed while the categories loaded. The self test comes first because
  // owner is a member.
  if (!self || !app || app->uid() != owner) co_return false;
  tree = app->categories();
  all = allIds(tree);
  const auto stored = app->homeCategories();
  // No stored choice means that every category is selected, unlike a stored empty list, which
  // selects none.
  working = stored ? effectiveCategories(*stored, tree) : all;
  Q_EMIT changed();
  co_return true;
}

QCoro::Task<> CategoryFilterState::save() {
  QPointer<CategoryFilterState> self(this);
  QPointer<AppState> app(state());
  if (!app || app->uid() != owner || all.isEmpty()) co_return;
  bool full = true;
  for (qint64 id : all) full = full && working.contains(id);
  std::optional<QList<qint64>> stored;
  // A full selection is stored as no choice, so categories added later count as selected too. Of
  // categories 1, 2 and 3, choosing all stores none, while choosing 1 and 3 stores that list.
  if (!full) stored = working;
  auto storing = app->setHomeCategories(stored);
  co_await std::move(storing);
  if (!self) co_return;
  Q_EMIT saved();
  if (self->deskScope) self->deskScope->open(DeskRoute(QStringLiteral("home"), QStringLiteral("发现")));
}

void CategoryFilterState::open() {
  // The pointer is a parameter, not a capture: captures die with the temporary lambda, while
  // parameters live in the coroutine's frame.
  zone::detach([](QPointer<CategoryFilterState> self) -> QCoro::Task<> {
    if (!self) co_return;
    const bool shown = co_await self->prepare();
    if (shown && self) Q_EMIT self->ready();
  }(this));
}

void CategoryFilterState::saveNow() { zone::detach(save()); }

Json CategoryFilterState::node(qint64 id) const {
  for (const Json& each : categoryNodes(tree))
    if (api::number(site_records::member(each, "id")) == id) return each;
  return Json::object();
}

QVariantList CategoryFilterState::roots() const {
  QVariantList out;
  for (const Json& root : api::rows(tree)) {
    const Selection branch = categoryBranch(root);
    qsizetype chosen = 0;
    for (qint64 id : branch) chosen += working.contains(id) ? 1 : 0;
    // One chosen id in a branch of three gives PartiallyChecked, three give Checked.
    const int check = chosen == branch.size() ? Checked : chosen > 0 ? PartiallyChecked : Unchecked;
    QVariantList chips;
    const Json descendants = categoryNodes(api::rows(site_records::member(root, "children")));
    for (const Json& each : descendants) {
      const qint64 id = api::number(site_records::member(each, "id"));
      chips << QVariantMap{{"id", id},
                           {"name", api::text(site_records::member(each, "name"))},
                           {"selected", working.contains(id)}};
    }
    out << QVariantMap{
        {"name", api::text(site_records::member(root, "name"))}, {"check", check}, {"chips", chips}};
  }
  return out;
}

QString CategoryFilterState::countLine() const {
  if (working.isEmpty()) return QStringLiteral("未勾选分类，首页将不显示作品");
  return QStringLiteral("已选 %1 个分类").arg(working.size());
}

void CategoryFilterState::toggleRoot(int index) {
  const Json roots = api::rows(tree);
  if (index < 0 || size_t(index) >= roots.size()) return;
  const Json& root = roots[size_t(index)];
  // A partly selected root is completed first; only a fully selected one is switched off.
  bool every = true;
  for (qint64 id : categoryBranch(root)) every = every && working.contains(id);
  toggleCategory(working, root, !every, tree);
  Q_EMIT changed();
}

void CategoryFilterState::toggleChip(qint64 id, bool on) {
  toggleCategory(working, node(id), on, tree);
  Q_EMIT changed();
}

void CategoryFilterState::selectAll() {
  // Appends just the missing ids, since a duplicate would inflate the number in countLine.
  for (qint64 id : all)
    if (!working.contains(id)) working << id;
  Q_EMIT changed();
}

void CategoryFilterState::clear() {
  working.clear();
  Q_EMIT changed();
}
