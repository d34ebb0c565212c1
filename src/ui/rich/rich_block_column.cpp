#include "ui/rich/rich_block_column.h"

#include <QMetaProperty>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <algorithm>
#include <cmath>

namespace rich_content {

namespace {

// Line spacing of the reading text: the renderer's proportional 1.85 over Noto CJK's own 1.45 em.
constexpr double kLineEm = 1.85 * 1.45;

void addText(TextExtent& out, const QString& html) {
  bool inTag = false;
  QStringView tag;
  qsizetype tagStart = 0;
  for (qsizetype i = 0; i < html.size(); ++i) {
    const QChar c = html[i];
    if (inTag) {
      if (c == u'>') {
        inTag = false;
        tag = QStringView(html).mid(tagStart, i - tagStart);
        for (const char* name : {"p", "br", "li", "tr", "h1", "h2", "h3", "h4", "h5", "h6", "div", "pre"}) {
          const QLatin1StringView n(name);
          if (tag.startsWith(n, Qt::CaseInsensitive) &&
              (tag.size() == n.size() || !tag[n.size()].isLetterOrNumber())) {
            ++out.breaks;
            break;
          }
        }
      }
      continue;
    }
    if (c == u'<') {
      inTag = true;
      tagStart = i + 1;
      continue;
    }
    // CJK and other wide characters take a full em, Latin text a little over half.
    out.ems += c.unicode() >= 0x1100 ? 1.0 : 0.55;
  }
}

}  // namespace

TextExtent textExtent(const QVariantMap& block) {
  TextExtent out;
  for (const QVariant& run : block.value(QStringLiteral("runs")).toList()) {
    const QVariantMap map = run.toMap();
    if (map.value(QStringLiteral("kind")).toString() == u"sticker")
      out.ems += 2;
    else
      addText(out, map.value(QStringLiteral("html")).toString());
  }
  addText(out, block.value(QStringLiteral("html")).toString());
  return out;
}

namespace {
double textHeight(const TextExtent& extent, double width, double fontSize) {
  const double perLine = std::max(1.0, std::floor(width / fontSize));
  const double lines = std::max(1.0, std::ceil(extent.ems / perLine) + extent.breaks);
  return std::ceil(lines * fontSize * kLineEm);
}

}  // namespace

double estimatedHeight(const QVariantMap& block, const TextExtent& extent, double width, double fontSize) {
  const QString kind = block.value(QStringLiteral("kind")).toString();
  width = std::max(width, fontSize * 4);
  if (kind == u"paragraph") return textHeight(extent, width, fontSize);
  if (kind == u"image") return std::round(std::min(width * 0.6, 400.0));
  if (kind == u"details") {
    const double heading = std::ceil(fontSize * 1.45) + 16;
    return block.value(QStringLiteral("open")).toBool()
               ? heading + 24 + textHeight(extent, width - 24, fontSize)
               : heading;
  }
  if (kind == u"box") return 32 + textHeight(extent, width - 32, fontSize);
  return 90;  // the stand-ins of videos and lotteries
}

std::pair<int, int> blocksWithin(const std::vector<double>& offsets, double top, double bottom) {
  if (offsets.size() < 2 || bottom <= top) return {0, 0};
  const int count = int(offsets.size()) - 1;
  // The first block that ends below `top`, and the first that starts at or below `bottom`.
  const auto first = std::upper_bound(offsets.begin() + 1, offsets.end(), top) - (offsets.begin() + 1);
  const auto last = std::lower_bound(offsets.begin(), offsets.end() - 1, bottom) - offsets.begin();
  const int from = int(std::min<std::ptrdiff_t>(first, count));
  const int to = int(std::max<std::ptrdiff_t>(last, from));
  return {from, std::min(to, count)};
}

}  // namespace rich_content

namespace {
// How far beyond the shown part blocks are built, and how much farther they are released, in
// heights of the shown part: enough to scroll a screen without waiting, with room between the
// two so that a block does not come and go with every small scroll.
constexpr double kBuildAhead = 1.0;
constexpr double kReleaseBeyond = 3.0;
constexpr int kSettlePasses = 8;
}  // namespace

RichBlockColumn::RichBlockColumn(QQuickItem* parent) : QQuickItem(parent) {}

RichBlockColumn::~RichBlockColumn() {
  for (const auto& watch : watches) disconnect(watch);
  for (Slot& slot : parts) delete slot.item;
}

void RichBlockColumn::setBlocks(const QVariantList& value) {
  list = value;
  reset();
  layoutNow();
  Q_EMIT blocksChanged();
}

void RichBlockColumn::layoutNow() {
  // New content on screen is built at once rather than a frame later, so that a section that
  // opens or a spoiler that is revealed never shows an empty frame first.
  if (isComponentComplete() && window() && width() > 0) ensurePolished();
}

void RichBlockColumn::setDelegate(QQmlComponent* value) {
  if (value == component) return;
  component = value;
  reset();
  Q_EMIT delegateChanged();
}

void RichBlockColumn::setSpacing(qreal value) {
  if (qFuzzyCompare(value, gap)) return;
  gap = value;
  polish();
  Q_EMIT spacingChanged();
}

void RichBlockColumn::setFontSize(qreal value) {
  if (qFuzzyCompare(value, size) || value <= 0) return;
  size = value;
  estimatedFor = -1;
  polish();
  Q_EMIT fontSizeChanged();
}

int RichBlockColumn::builtCount() const {
  return int(std::count_if(parts.begin(), parts.end(), [](const Slot& s) { return s.item != nullptr; }));
}

QQuickItem* RichBlockColumn::itemAt(int index) const {
  return index >= 0 && size_t(index) < parts.size() ? parts[size_t(index)].item : nullptr;
}

void RichBlockColumn::reset() {
  const bool hadItems = builtCount() > 0;
  for (size_t i = 0; i < parts.size(); ++i) release(int(i));
  parts.assign(size_t(list.size()), Slot{});
  extents.clear();
  extents.reserve(parts.size());
  for (const QVariant& block : list) extents.push_back(rich_content::textExtent(block.toMap()));
  estimatedFor = -1;
  estimate();
  if (hadItems) Q_EMIT builtChanged();
  polish();
}

void RichBlockColumn::estimate() {
  if (qFuzzyCompare(estimatedFor, width())) return;
  estimatedFor = width();
  for (size_t i = 0; i < parts.size(); ++i) {
    Slot& slot = parts[i];
    if (slot.item) continue;
    slot.measured = false;
    slot.height = rich_content::estimatedHeight(list[qsizetype(i)].toMap(), extents[i], width(), size);
  }
  settle();
}

void RichBlockColumn::settle() {
  offsets.resize(parts.size() + 1);
  double y = 0;
  for (size_t i = 0; i < parts.size(); ++i) {
    offsets[i] = y;
    y += parts[i].height + (i + 1 < parts.size() ? gap : 0);
  }
  offsets[parts.size()] = y;
  setImplicitHeight(y);
}

QRectF RichBlockColumn::shownRect() const {
  QQuickWindow* view = window();
  if (!view || !isVisible()) return {};
  QRectF shown = mapRectFromScene(QRectF(0, 0, view->width(), view->height()));
  for (QQuickItem* p = parentItem(); p; p = p->parentItem()) {
    if (p->clip() || p->inherits("QQuickFlickable")) shown &= mapRectFromItem(p, p->boundingRect());
  }
  return shown;
}

void RichBlockColumn::updatePolish() {
  estimate();
  settle();
  const QRectF shown = shownRect();
  bool changed = false;
  if (component && !shown.isEmpty() && width() > 0) {
    const double reach = std::max(shown.height(), 200.0);
    // Building measures blocks, which moves the later ones: repeat until the range holds still.
    for (int pass = 0; pass < kSettlePasses; ++pass) {
      const auto [from, to] = rich_content::blocksWithin(offsets, shown.top() - reach * kBuildAhead,
                                                         shown.bottom() + reach * kBuildAhead);
      bool built = false;
      for (int i = from; i < to; ++i) {
        if (parts[size_t(i)].item) continue;
        build(i);
        built = changed = true;
      }
      settle();
      if (!built) break;
    }
    const auto [keepFrom, keepTo] = rich_content::blocksWithin(offsets, shown.top() - reach * kReleaseBeyond,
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

void RichBlockColumn::build(int index) {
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
  connect(item, &QQuickItem::heightChanged, this, [this, index] { measure(index); });
  const int natural = item->metaObject()->indexOfProperty("naturalWidth");
  if (natural >= 0) {
    const QMetaMethod notify = item->metaObject()->property(natural).notifySignal();
    const int schedule = metaObject()->indexOfSlot("schedule()");
    if (notify.isValid()) connect(item, notify, this, metaObject()->method(schedule));
  }
}

void RichBlockColumn::release(int index) {
  Slot& slot = parts[size_t(index)];
  if (!slot.item) return;
  QQuickItem* item = slot.item;
  slot.item = nullptr;
  disconnect(item, nullptr, this, nullptr);
  item->setVisible(false);
  item->setParentItem(nullptr);
  // Not deleted here: a handler of the item may be on the stack.
  item->deleteLater();
}

void RichBlockColumn::measure(int index) {
  const size_t i = size_t(index);
  if (i >= parts.size() || !parts[i].item) return;
  QQuickItem* item = parts[i].item;
  {
    const double delta = item->height() - parts[i].height;
    if (delta == 0) return;
    const QRectF shown = shownRect();
    const bool above = !shown.isEmpty() && offsets.size() > i + 1 && offsets[i + 1] <= shown.top();
    parts[i].height = item->height();
    settle();
    // A block above the shown part that settles to its real height would push what the reader
    // looks at: the nearest scrolling view follows it, so the text stays where it was.
    if (above) {
      for (QQuickItem* p = parentItem(); p; p = p->parentItem()) {
        if (!p->inherits("QQuickFlickable")) continue;
        p->setProperty("contentY", p->property("contentY").toReal() + delta);
        break;
      }
    }
    polish();
    return;
  }
}

void RichBlockColumn::keep(QQuickItem* inside) {
  for (QQuickItem* p = inside; p; p = p->parentItem()) {
    if (p->parentItem() != this) continue;
    for (Slot& slot : parts)
      if (slot.item == p) slot.kept = true;
    return;
  }
}

void RichBlockColumn::schedule() { polish(); }

void RichBlockColumn::watchAncestors() {
  for (const auto& watch : watches) disconnect(watch);
  watches.clear();
  for (QQuickItem* p = parentItem(); p; p = p->parentItem()) {
    watches << connect(p, &QQuickItem::yChanged, this, &RichBlockColumn::schedule);
    watches << connect(p, &QQuickItem::heightChanged, this, &RichBlockColumn::schedule);
    if (p->inherits("QQuickFlickable"))
      watches << connect(p, SIGNAL(contentYChanged()), this, SLOT(schedule()));
  }
  if (QQuickWindow* view = window())
    watches << connect(view, &QWindow::heightChanged, this, &RichBlockColumn::schedule);
}

void RichBlockColumn::geometryChange(const QRectF& now, const QRectF& before) {
  QQuickItem::geometryChange(now, before);
  if (now.width() != before.width() || now.y() != before.y()) polish();
  if (before.width() <= 0 && now.width() > 0) layoutNow();
}

void RichBlockColumn::itemChange(ItemChange change, const ItemChangeData& data) {
  QQuickItem::itemChange(change, data);
  if (change == ItemSceneChange || change == ItemParentHasChanged) watchAncestors();
  if (change == ItemSceneChange || change == ItemVisibleHasChanged || change == ItemParentHasChanged)
    polish();
}

void RichBlockColumn::componentComplete() {
  QQuickItem::componentComplete();
  watchAncestors();
  polish();
  layoutNow();
}
