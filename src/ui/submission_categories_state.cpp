/*
 * Keeps a searchable list of category paths and a working selection over it. A scope change, an
 * AppState change or a new query runs rebuild, which refreshes the paths when the tree differs,
 * filters them and hands rows and ticks to the model. begin must come first: it fixes the owner
 * that canConfirm compares with the signed-in account. The working selection is separate from the
 * visible rows, so filtering does not lose ticks.
 */
#include "ui/submission_categories_state.h"

#include "core/diagnostics/zone.h"
#include "core/state/app_state.h"
#include "ui/shared.h"

CategoryRowsModel::CategoryRowsModel(QObject* parent) : QAbstractListModel(parent) {}

void CategoryRowsModel::setRows(QList<CategoryPath> rows, const QList<qint64>& selected) {
  if (rows != entries) {
    beginResetModel();
    entries = std::move(rows);
    ticked = selected;
    endResetModel();
    return;
  }
  setSelected(selected);
}

void CategoryRowsModel::setSelected(const QList<qint64>& selected) {
  ticked = selected;
  // With no rows there is no valid index range to announce.
  if (!entries.isEmpty()) Q_EMIT dataChanged(index(0), index(int(entries.size()) - 1), {CheckedRole});
}

// The pointer reaches into entries, so it holds until the next setRows replaces them.
const CategoryPath* CategoryRowsModel::row(int index) const {
  return index >= 0 && index < entries.size() ? &entries[index] : nullptr;
}

int CategoryRowsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(entries.size());
}

QVariant CategoryRowsModel::data(const QModelIndex& index, int role) const {
  const CategoryPath* entry = row(index.row());
  if (!entry) return {};
  switch (role) {
    case IdRole:
      return entry->id;
    case PathRole:
      return entry->path;
    case CheckedRole:
      return ticked.contains(entry->id);
    default:
      return {};
  }
}

QHash<int, QByteArray> CategoryRowsModel::roleNames() const {
  return {{IdRole, "categoryId"}, {PathRole, "path"}, {CheckedRole, "ticked"}};
}

CategoriesState::CategoriesState(QObject* parent) : QObject(parent), model(new CategoryRowsModel(this)) {}

void CategoriesState::componentComplete() {
  // A scope already assigned wins over the one looked up from the parent.
  if (!deskScope) setScope(shared::scopeOf(parent()));
}

void CategoriesState::setScope(DeskScope* scope) {
  if (deskScope == scope) return;
  // Without this the previous scope's state would go on triggering rebuilds.
  QObject::disconnect(stateWatch);
  deskScope = scope;
  // A refresh elsewhere shows at once.
  if (AppState* app = state()) stateWatch = connect(app, &AppState::changed, this, &CategoriesState::rebuild);
  rebuild();
}

void CategoriesState::rebuild() {
  AppState* app = state();
  const Json tree = app ? app->categories() : Json::array();
  // AppState::changed also fires for other reasons, so paths are recomputed on a differing tree
  // rather than on each signal.
  if (tree != shownTree || all.isEmpty() != tree.empty()) {
    shownTree = tree;
    all = submission_workbench::fullCategoryPaths(tree);
  }
  const QString needle = search.toLower();
  QList<CategoryPath> matching;
  // An empty query is contained in every path and so lists the whole tree.
  for (const CategoryPath& entry : all)
    if (entry.path.toLower().contains(needle)) matching.append(entry);
  model->setRows(std::move(matching), working);
  Q_EMIT changed();
}

void CategoriesState::setQuery(const QString& text) {
  if (text == search) return;
  search = text;
  rebuild();
}

QString CategoriesState::countLine() const {
  return QStringLiteral("官网目录 %1 项 · 已选 %2 项").arg(all.size()).arg(working.size());
}

bool CategoriesState::canConfirm() const {
  const AppState* app = state();
  return !refreshing && !all.isEmpty() && app && app->uid() == owner;
}

void CategoriesState::begin(const QVariantList& ids) {
  ++session;
  shown = true;
  working.clear();
  for (const QVariant& id : ids) {
    const qint64 value = id.toLongLong();
    if (!working.contains(value)) working.append(value);
  }
  AppState* app = state();
  owner = app ? app->uid() : 0;
  search.clear();
  errorLine.clear();
  rebuild();
  // Cached categories are already on screen after rebuild; a load starts when there are none and
  // no other load is running.
  if (app && app->categories().empty() && !refreshing) zone::detach(reload(false));
}

void CategoriesState::toggle(int index) {
  const CategoryPath* entry = model->row(index);
  if (!entry) return;
  // Ticking adds the entry's whole id chain. With 1 > 2 > 3, ticking 3 selects 1, 2 and 3;
  // unticking 2 then leaves 1.
  if (!working.contains(entry->id)) {
    for (qint64 id : entry->ids)
      if (!working.contains(id)) working.append(id);
  } else {
    const qint64 id = entry->id;
    // Searches the full list, not the filtered rows, so descendants hidden by the query are
    // dropped too.
    for (const CategoryPath& each : all)
      if (each.ids.contains(id)) working.removeAll(each.id);
  }
  model->setSelected(working);
  Q_EMIT changed();
}

void CategoriesState::clear() {
  working.clear();
  model->setSelected(working);
  Q_EMIT changed();
}

void CategoriesState::refresh() {
  if (refreshing) return;
  zone::detach(reload(true));
}

QCoro::Task<> CategoriesState::reload(bool revalidate) {
  QPointer<CategoriesState> self(this);
  QPointer<AppState> app(state());
  if (!app || refreshing) co_return;
  // Remembered so that a load outliving its opening does not put its error into a later one.
  const int opening = session;
  refreshing = true;
  errorLine.clear();
  Q_EMIT changed();
  if (revalidate) app->refreshBrowsing();
  auto loading = app->loadCategories();
  co_await std::move(loading);
  if (!self) co_return;
  // Cleared even after the dialog closed, since a flag left set would block later loads and
  // confirming.
  self->refreshing = false;
  if (self->shown && self->session == opening && app && app->categories().empty())
    self->errorLine = QStringLiteral("暂时无法获取分类，请联网后重试");
  self->rebuild();
}

void CategoriesState::confirm() {
  if (!canConfirm()) return;
  QVariantList out;
  for (qint64 id : working) {
    // The tree may have changed since the tick; ids it no longer holds are left out, the rest keep
    // their order.
    const bool present =
        std::any_of(all.cbegin(), all.cend(), [&](const CategoryPath& e) { return e.id == id; });
    if (present) out.append(id);
  }
  shown = false;
  Q_EMIT chosen(out);
}

void CategoriesState::end() { shown = false; }
