#include "ui/lazy_column.h"

#include <QMetaProperty>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <algorithm>
#include <cmath>
#include <utility>

namespace lazy_column {

std::pair<int, int> rowsWithin(const std::vector<double>& offsets, double top, double bottom) {
  if (offsets.size() < 2 || bottom <= top) return {0, 0};
  const int count = int(offsets.size()) - 1;
  // The first row that ends below `top`, and the first that starts at or below `bottom`.
  const auto first = std::upper_bound(offsets.begin() + 1, offsets.end(), top) - (offsets.begin() + 1);
  const auto last = std::lower_bound(offsets.begin(), offsets.end() - 1, bottom) - offsets.begin();
  const int from = int(std::min<std::ptrdiff_t>(first, count));
  const int to = int(std::max<std::ptrdiff_t>(last, from));
  return {from, std::min(to, count)};
}

}  // namespace lazy_column

namespace {
// How far beyond the shown part rows are built, and how much farther they are released, in
// heights of the shown part: enough to scroll a screen without waiting, with room between the
// two so that a row does not come and go with every small scroll.
constexpr double kBuildAhead = 1.0;
constexpr double kReleaseBeyond = 3.0;
constexpr int kSettlePasses = 8;
}  // namespace

LazyColumn::LazyColumn(QQuickItem* parent) : QQuickItem(parent) {}

LazyColumn::~LazyColumn() {
  for (const auto& watch : watches) disconnect(watch);
  for (Slot& slot : parts) delete slot.item;
}

void LazyColumn::setRows(const QVariantList& value) {
  // What the old rows measured, by name, read while they are still the rows; their built items
  // are taken out so that a row coming back under its name keeps its item.
  measuredByKey.clear();
  QHash<QString, Slot> built;
  for (size_t i = 0; i < parts.size() && qsizetype(i) < list.size(); ++i) {
    const QString key = rowKey(int(i));
    if (key.isEmpty()) continue;
    if (parts[i].measured) measuredByKey.insert(key, parts[i].height);
    if (parts[i].item && !built.contains(key)) {
      built.insert(key, parts[i]);
      parts[i] = Slot{};
    }
  }
  keyedWidth = width();
  list = value;
  reset();
  // Its data is replaced in place: what it shows, and so where the reader is, stays as it was.
  bool changed = false;
  for (size_t i = 0; i < parts.size() && !built.isEmpty(); ++i) {
    const auto found = built.find(rowKey(int(i)));
    if (found == built.end()) continue;
    parts[i] = *found;
    built.erase(found);
    QQuickItem* item = parts[i].item;
    item->setProperty("modelData", list[qsizetype(i)]);
    item->setProperty("index", int(i));
    watch(item, int(i));
    parts[i].height = item->height();
  }
  for (const Slot& gone : std::as_const(built)) {
    drop(gone.item);
    changed = true;
  }
  settle();
  if (changed) Q_EMIT builtChanged();
  polish();
  layoutNow();
}

void LazyColumn::appendRows(const QVariantList& more) {
  if (more.isEmpty()) return;
  const size_t first = parts.size();
  list.append(more);
  parts.resize(size_t(list.size()));
  // Estimated at the width the others were, or at the next estimate when there is none yet.
  if (estimatedFor >= 0)
    for (size_t i = first; i < parts.size(); ++i) parts[i].height = estimatedHeight(int(i), estimatedFor);
  settle();
  polish();
}

void LazyColumn::layoutNow() {
  // New content on screen is built at once rather than a frame later, so that a section that
  // opens or a spoiler that is revealed never shows an empty frame first.
  if (isComponentComplete() && window() && width() > 0) ensurePolished();
}

void LazyColumn::setDelegate(QQmlComponent* value) {
  if (value == component) return;
  component = value;
  reset();
  Q_EMIT delegateChanged();
}

void LazyColumn::setSpacing(qreal value) {
  if (qFuzzyCompare(value, gap)) return;
  gap = value;
  polish();
  Q_EMIT spacingChanged();
}

void LazyColumn::invalidateEstimates() {
  measuredByKey.clear();
  estimatedFor = -1;
  polish();
}

int LazyColumn::builtCount() const {
  return int(std::count_if(parts.begin(), parts.end(), [](const Slot& s) { return s.item != nullptr; }));
}

QQuickItem* LazyColumn::itemAt(int index) const {
  return index >= 0 && size_t(index) < parts.size() ? parts[size_t(index)].item : nullptr;
}

qreal LazyColumn::rowY(int index) const {
  return index >= 0 && size_t(index) < parts.size() && size_t(index) < offsets.size() ? offsets[size_t(index)]
                                                                                      : 0;
}

qreal LazyColumn::rowHeight(int index) const {
  return index >= 0 && size_t(index) < parts.size() ? parts[size_t(index)].height : 0;
}

void LazyColumn::reset() {
  const bool hadItems = builtCount() > 0;
  for (size_t i = 0; i < parts.size(); ++i) release(int(i));
  parts.assign(size_t(list.size()), Slot{});
  estimatedFor = -1;
  estimate();
  if (hadItems) Q_EMIT builtChanged();
  polish();
}

void LazyColumn::estimate() {
  if (qFuzzyCompare(estimatedFor, width())) return;
  // Heights measured at another width say nothing of this one.
  if (!qFuzzyCompare(keyedWidth, width())) measuredByKey.clear();
  estimatedFor = width();
  for (size_t i = 0; i < parts.size(); ++i) {
    Slot& slot = parts[i];
    if (slot.item) continue;
    slot.measured = false;
    const QString key = measuredByKey.isEmpty() ? QString() : rowKey(int(i));
    const auto known = key.isEmpty() ? measuredByKey.cend() : measuredByKey.constFind(key);
    slot.height = known != measuredByKey.cend() ? *known : estimatedHeight(int(i), width());
  }
  settle();
}

void LazyColumn::settle() {
  offsets.resize(parts.size() + 1);
  double y = 0;
  for (size_t i = 0; i < parts.size(); ++i) {
    offsets[i] = y;
    y += parts[i].height + (i + 1 < parts.size() ? gap : 0);
  }
  offsets[parts.size()] = y;
  setImplicitHeight(y);
}

QRectF LazyColumn::shownRect() const {
  QQuickWindow* view = window();
  if (!view || !isVisible()) return {};
  QRectF shown = mapRectFromScene(QRectF(0, 0, view->width(), view->height()));
  for (QQuickItem* p = parentItem(); p; p = p->parentItem()) {
    if (p->clip() || p->inherits("QQuickFlickable")) shown &= mapRectFromItem(p, p->boundingRect());
  }
  return shown;
}

void LazyColumn::updatePolish() {
  estimate();
  settle();
  const QRectF shown = shownRect();
  bool changed = false;
  if (component && !shown.isEmpty() && width() > 0) {
    const double reach = std::max(shown.height(), 200.0);
    // Building measures rows, which moves the later ones: repeat until the range holds still.
    for (int pass = 0; pass < kSettlePasses; ++pass) {
      const auto [from, to] = lazy_column::rowsWithin(offsets, shown.top() - reach * kBuildAhead,
                                                      shown.bottom() + reach * kBuildAhead);
      bool built = false;
      for (int i = from; i < to; ++i) {
        if (parts[size_t(i)].item) continue;
        build(i);
        built = changed = true;
      }
      if (built) awaitFrame();
      settle();
      if (!built) break;
    }
    const auto [keepFrom, keepTo] = lazy_column::rowsWithin(offsets, shown.top() - reach * kReleaseBeyond,
                                                            shown.bottom() + reach * kReleaseBeyond);
    for (size_t i = 0; i < parts.size(); ++i) {
      if (!parts[i].item || parts[i].kept || (int(i) >= keepFrom && int(i) < keepTo)) continue;
      release(int(i));
      changed = true;
    }
  }
  qreal wide = 0;
  for (size_t i = 0; i < parts.size(); ++i) {
    QQuickItem* item = parts[i].item;
    if (!item) continue;
    item->setY(offsets[i]);
    item->setWidth(width());
    wide = std::max(wide, item->property("naturalWidth").toReal());
  }
  if (!qFuzzyCompare(wide, widest)) {
    widest = wide;
    Q_EMIT naturalWidthChanged();
  }
  if (changed) Q_EMIT builtChanged();
}

void LazyColumn::awaitFrame() {
  QQuickWindow* view = window();
  if (!view || drawWatch) return;
  drawWatch = connect(
      view, &QQuickWindow::frameSwapped, this,
      [this] {
        disconnect(std::exchange(drawWatch, {}));
        Q_EMIT rowsDrawn();
      },
      Qt::QueuedConnection);
}

void LazyColumn::build(int index) {
  QQmlContext* context = component->creationContext();
  if (!context) context = qmlContext(this);
  QObject* made = component->beginCreate(context);
  auto* item = qobject_cast<QQuickItem*>(made);
  if (!item) {
    delete made;
    return;
  }
  component->setInitialProperties(
      item, {{QStringLiteral("modelData"), list[index]}, {QStringLiteral("index"), index}});
  QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
  item->setParent(this);
  item->setParentItem(this);
  item->setWidth(width());
  component->completeCreate();
  Slot& slot = parts[size_t(index)];
  slot.item = item;
  slot.height = item->height();
  slot.measured = true;
  watch(item, index);
}

void LazyColumn::watch(QQuickItem* item, int index) {
  disconnect(item, nullptr, this, nullptr);
  connect(item, &QQuickItem::heightChanged, this, [this, index] { measure(index); });
  const int natural = item->metaObject()->indexOfProperty("naturalWidth");
  if (natural >= 0) {
    const QMetaMethod notify = item->metaObject()->property(natural).notifySignal();
    const int schedule = metaObject()->indexOfSlot("schedule()");
    if (notify.isValid()) connect(item, notify, this, metaObject()->method(schedule));
  }
}

void LazyColumn::release(int index) {
  Slot& slot = parts[size_t(index)];
  if (!slot.item) return;
  QQuickItem* item = slot.item;
  slot.item = nullptr;
  drop(item);
}

void LazyColumn::drop(QQuickItem* item) {
  disconnect(item, nullptr, this, nullptr);
  item->setVisible(false);
  item->setParentItem(nullptr);
  // Not deleted here: a handler of the item may be on the stack.
  item->deleteLater();
}

void LazyColumn::measure(int index) {
  const size_t i = size_t(index);
  if (i >= parts.size() || !parts[i].item) return;
  QQuickItem* item = parts[i].item;
  const double delta = item->height() - parts[i].height;
  if (delta == 0) return;
  const QRectF shown = shownRect();
  const bool above = !shown.isEmpty() && offsets.size() > i + 1 && offsets[i + 1] <= shown.top();
  parts[i].height = item->height();
  settle();
  // A row above the shown part that settles to its real height would push what the reader
  // looks at: the nearest scrolling view follows it, so the text stays where it was.
  if (above) {
    for (QQuickItem* p = parentItem(); p; p = p->parentItem()) {
      if (!p->inherits("QQuickFlickable")) continue;
      p->setProperty("contentY", p->property("contentY").toReal() + delta);
      break;
    }
  }
  polish();
}

void LazyColumn::keep(QQuickItem* inside) {
  for (QQuickItem* p = inside; p; p = p->parentItem()) {
    if (p->parentItem() != this) continue;
    for (Slot& slot : parts)
      if (slot.item == p) slot.kept = true;
    return;
  }
}

void LazyColumn::schedule() { polish(); }

void LazyColumn::watchAncestors() {
  for (const auto& watch : watches) disconnect(watch);
  watches.clear();
  for (QQuickItem* p = parentItem(); p; p = p->parentItem()) {
    watches << connect(p, &QQuickItem::yChanged, this, &LazyColumn::schedule);
    watches << connect(p, &QQuickItem::heightChanged, this, &LazyColumn::schedule);
    if (p->inherits("QQuickFlickable"))
      watches << connect(p, SIGNAL(contentYChanged()), this, SLOT(schedule()));
  }
  if (QQuickWindow* view = window())
    watches << connect(view, &QWindow::heightChanged, this, &LazyColumn::schedule);
}

void LazyColumn::geometryChange(const QRectF& now, const QRectF& before) {
  QQuickItem::geometryChange(now, before);
  if (now.width() != before.width() || now.y() != before.y()) polish();
  if (before.width() <= 0 && now.width() > 0) layoutNow();
}

void LazyColumn::itemChange(ItemChange change, const ItemChangeData& data) {
  QQuickItem::itemChange(change, data);
  if (change == ItemSceneChange) disconnect(std::exchange(drawWatch, {}));
  if (change == ItemSceneChange || change == ItemParentHasChanged) watchAncestors();
  if (change == ItemSceneChange || change == ItemVisibleHasChanged || change == ItemParentHasChanged)
    polish();
}

void LazyColumn::componentComplete() {
  QQuickItem::componentComplete();
  watchAncestors();
  polish();
  layoutNow();
}
