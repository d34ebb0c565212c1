#include "look/key_scroller.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickWindow>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace {

constexpr double kLine = 48;      // one arrow step
constexpr int kKeepEndMs = 3000;  // how long End keeps a growing view at its end

bool isFlickable(const QQuickItem* item) { return item->inherits("QQuickFlickable"); }

// A field the user types into: it keeps its keys, also those it does not use.
bool isField(const QQuickItem* item) {
  if (!item) return false;
  if (!item->inherits("QQuickTextInput") && !item->inherits("QQuickTextEdit")) return false;
  return !item->property("readOnly").toBool();
}

double number(const QQuickItem* item, const char* name) { return item->property(name).toDouble(); }

// The range of contentY a view may take.
double firstY(const QQuickItem* view) { return number(view, "originY") - number(view, "topMargin"); }
double lastY(const QQuickItem* view) {
  return std::max(firstY(view), number(view, "originY") + number(view, "contentHeight") +
                                    number(view, "bottomMargin") - view->height());
}

// Shown, interactive and with more to see upward or downward than it holds.
bool scrollsVertically(const QQuickItem* item) {
  if (!isFlickable(item) || !item->isVisible() || item->height() < 1 || item->opacity() <= 0) return false;
  if (!item->property("interactive").toBool()) return false;
  // Horizontal strips (banners, tab rows) do not take these keys.
  if (item->property("flickableDirection").toInt() == 1) return false;
  if (item->property("orientation").isValid() && item->property("orientation").toInt() == Qt::Horizontal)
    return false;
  return lastY(item) - firstY(item) > 1.5;
}

// The popup item (dialog, sheet, menu) that `item` lies in, or null.
QQuickItem* popupOf(QQuickItem* item) {
  for (QQuickItem* at = item; at; at = at->parentItem())
    if (at->inherits("QQuickPopupItem")) return at;
  return nullptr;
}

// The layer that has the keyboard: the popup that holds the focus, else the topmost open modal
// popup, else the whole window.
QQuickItem* layerOf(QQuickWindow* window) {
  if (QQuickItem* focused = popupOf(window->activeFocusItem())) return focused;
  QQuickItem* layer = window->contentItem();
  for (QQuickItem* child : window->contentItem()->childItems()) {
    if (!child->inherits("QQuickOverlay")) continue;
    for (QQuickItem* popup : child->childItems()) {
      if (!popup->inherits("QQuickPopupItem") || !popup->isVisible()) continue;
      QObject* owner = popup->parent();
      if (owner && (owner->property("modal").toBool() || owner->property("dim").toBool())) layer = popup;
    }
  }
  return layer;
}

double shownArea(const QQuickItem* item, const QRectF& window) {
  const QRectF shown = item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).intersected(window);
  return shown.isEmpty() ? 0 : shown.width() * shown.height();
}

void largest(QQuickItem* at, const QRectF& window, QQuickItem*& best, double& bestArea) {
  if (!at->isVisible()) return;
  if (scrollsVertically(at)) {
    const double area = shownArea(at, window);
    if (area > bestArea) {
      best = at;
      bestArea = area;
    }
  }
  // The overlay's popups are layers of their own.
  for (QQuickItem* child : at->childItems())
    if (!child->inherits("QQuickOverlay")) largest(child, window, best, bestArea);
}

bool isScrollKey(const QKeyEvent& key) {
  const Qt::KeyboardModifiers mods = key.modifiers() & ~Qt::KeyboardModifiers(Qt::KeypadModifier);
  switch (key.key()) {
    case Qt::Key_Space:
      return mods == Qt::NoModifier || mods == Qt::ShiftModifier;
    case Qt::Key_Home:
    case Qt::Key_End:
      return mods == Qt::NoModifier || mods == Qt::ControlModifier;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Up:
    case Qt::Key_Down:
      return mods == Qt::NoModifier;
    default:
      return false;
  }
}

// After End a view may still grow below what was its end (an article's comments are measured as
// they are built): it keeps to its end while it grows, for a moment, until something else moves it.
class EndKeeper : public QObject {
  Q_OBJECT

 public:
  explicit EndKeeper(QQuickItem* view) : QObject(view), view(view), kept(number(view, "contentY")) {
    connect(view, SIGNAL(contentHeightChanged()), this, SLOT(follow()));
    connect(view, SIGNAL(originYChanged()), this, SLOT(follow()));
    QTimer::singleShot(kKeepEndMs, this, &QObject::deleteLater);
  }

  static void stop(QQuickItem* view) {
    for (EndKeeper* keeper : view->findChildren<EndKeeper*>(Qt::FindDirectChildrenOnly)) delete keeper;
  }

 private Q_SLOTS:
  void follow() {
    if (following) return;
    // The reader (or the page) moved the view since: it is neither where it was sent nor at the
    // end (where the view itself puts it when the content shrinks).
    const double y = number(view, "contentY");
    if (std::abs(y - kept) > 0.5 && std::abs(y - lastY(view)) > 0.5) {
      deleteLater();
      return;
    }
    following = true;
    if (view->metaObject()->indexOfMethod("positionViewAtEnd()") >= 0)
      QMetaObject::invokeMethod(view, "positionViewAtEnd");
    kept = lastY(view);
    view->setProperty("contentY", kept);
    kept = number(view, "contentY");
    following = false;
  }

 private:
  QQuickItem* view;
  double kept;
  bool following = false;
};

}  // namespace

// The keys are watched where they arrive after the focused item and its parents passed them on:
// the window's root and the popups (a modal popup keeps the keys it is given from the root).
KeyScroller::KeyScroller(QQuickItem* parent) : QQuickItem(parent) { qApp->installEventFilter(this); }

KeyScroller::~KeyScroller() {
  if (qApp) qApp->removeEventFilter(this);
}

void KeyScroller::itemChange(ItemChange change, const ItemChangeData& data) {
  if (change == ItemSceneChange) watch(data.window);
  QQuickItem::itemChange(change, data);
}

void KeyScroller::watch(QQuickWindow* window) { root = window ? window->contentItem() : nullptr; }

QQuickItem* KeyScroller::target(QQuickWindow* window) {
  if (!window) return nullptr;
  QQuickItem* layer = layerOf(window);
  // The scrolling view around the focused item, inside the layer.
  for (QQuickItem* at = window->activeFocusItem(); at && at != layer; at = at->parentItem())
    if (scrollsVertically(at)) return at;
  QQuickItem* best = nullptr;
  double area = 0;
  largest(layer, QRectF(QPointF(0, 0), window->size()), best, area);
  return best;
}

bool KeyScroller::scroll(QQuickItem* view, const QKeyEvent& key) {
  if (!view || !isScrollKey(key)) return false;
  const double from = number(view, "contentY");
  const double page = std::max(kLine, view->height() - kLine);
  double to = from;
  bool toEnd = false;
  bool toStart = false;
  switch (key.key()) {
    case Qt::Key_Up:
      to = from - kLine;
      break;
    case Qt::Key_Down:
      to = from + kLine;
      break;
    case Qt::Key_PageUp:
      to = from - page;
      break;
    case Qt::Key_PageDown:
      to = from + page;
      break;
    case Qt::Key_Space:
      to = key.modifiers().testFlag(Qt::ShiftModifier) ? from - page : from + page;
      break;
    case Qt::Key_Home:
      toStart = true;
      break;
    case Qt::Key_End:
      toEnd = true;
      break;
  }
  // A list or grid knows its real end better than its estimated height: it goes there first and
  // the margin below its footer is added after.
  if (toEnd && view->metaObject()->indexOfMethod("positionViewAtEnd()") >= 0)
    QMetaObject::invokeMethod(view, "positionViewAtEnd");
  if (toStart) to = firstY(view);
  if (toEnd) to = lastY(view);
  to = std::clamp(to, firstY(view), lastY(view));
  EndKeeper::stop(view);
  const bool moved = std::abs(to - from) >= 0.5;
  if (moved) view->setProperty("contentY", to);
  if (toEnd) new EndKeeper(view);
  return moved || (toEnd && number(view, "contentY") != from);
}

bool KeyScroller::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress || !root) return false;
  auto* at = qobject_cast<QQuickItem*>(watched);
  if (!at || (at != root && !at->inherits("QQuickPopupItem")) || at->window() != root->window()) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  QQuickWindow* shown = root->window();
  // Here the key has been to the focused item and all its parents, none of which took it.
  if (!shown || !isScrollKey(*key) || isField(shown->activeFocusItem())) return false;
  if (!scroll(target(shown), *key)) return false;
  key->accept();
  return true;
}

#include "key_scroller.moc"
