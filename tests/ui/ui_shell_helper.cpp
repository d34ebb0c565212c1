/*
 * Drives the QML shell for the UI tests by finding objects in the live tree and sending mouse, key
 * and wheel events to the window. The lookups rest on one recursive search, and callers poll them,
 * because pages and dialogs appear some time after the action that opens them. An item has to be
 * scrolled into view before its centre is clicked, since the click goes to a point in the window
 * and not to the item. Screenshots go through one routine that sets theme and size and puts both
 * back at the end.
 */
#include "ui_shell_helper.h"

#include <QElapsedTimer>
#include <QWheelEvent>
#include <QtTest>
#include <algorithm>

#include "app/desktop_shell_state.h"
#include "core/state/app_state.h"
#include "pages/assistant/ai_assistant_hub_state.h"
#include "pages/authoring/post_editor_state.h"
#include "test_await.h"

namespace ui_shell {

// Depth first, parent before children, so the first match in tree order wins. An empty name
// matches on type alone. With visibleOnly a hidden item is passed over but its children are still
// searched; objects that are not items have no visibility and always pass.
QObject* searchObject(QObject* at, const QString& name, const QMetaObject& type, bool visibleOnly) {
  if (!at) return nullptr;
  if (at->metaObject()->inherits(&type) && (name.isEmpty() || at->objectName() == name)) {
    auto* item = qobject_cast<QQuickItem*>(at);
    if (!visibleOnly || !item || item->isVisible()) return at;
  }
  for (QObject* child : at->children())
    if (QObject* hit = searchObject(child, name, type, visibleOnly)) return hit;
  if (auto* item = qobject_cast<QQuickItem*>(at)) {
    // An item's visual parent can differ from its QObject parent. Children that have both in
    // common were already walked by the loop above, so only the others are followed here.
    for (QQuickItem* child : item->childItems())
      if (child->parent() != at)
        if (QObject* hit = searchObject(child, name, type, visibleOnly)) return hit;
  }
  return nullptr;
}

// May return a hidden item. The window's content item is the fallback for items outside the root's
// own tree, such as dialogs.
QQuickItem* find(UiSmoke& smoke, const QString& name) {
  QQuickItem* hit = search<QQuickItem>(smoke.root(), name);
  if (!hit && smoke.window()) hit = search<QQuickItem>(smoke.window()->contentItem(), name);
  return hit;
}

QQuickItem* findShown(UiSmoke& smoke, const QString& name) {
  QQuickItem* hit = search<QQuickItem>(smoke.root(), name, true);
  if (!hit && smoke.window()) hit = search<QQuickItem>(smoke.window()->contentItem(), name, true);
  return hit;
}

bool shown(UiSmoke& smoke, const QString& name) {
  QQuickItem* item = findShown(smoke, name);
  return item && item->isEnabled();
}

DesktopShellState* loadShell(UiSmoke& smoke) {
  if (!smoke.load(QUrl(QStringLiteral("qrc:/Lyrano/App/LyranoApp.qml")))) return nullptr;
  DesktopShellState* shell = nullptr;
  // Assigns and tests in one go: each poll searches again until the object exists, by type alone.
  const auto made = [&] { return (shell = search<DesktopShellState>(smoke.root(), QString())); };
  return QTest::qWaitFor(made, 10000) ? shell : nullptr;
}

// One key click per byte, so the text has to be ASCII: a multi-byte character would be split.
void typeText(QWindow* window, const char* text) {
  for (const char* c = text; *c; ++c) QTest::keyClick(window, *c);
}

// Moves only the nearest Flickable above the item, vertically, and leaves it alone when the item
// already fits in the view.
void scrollIntoView(UiSmoke& smoke, QQuickItem* item) {
  for (QQuickItem* at = item->parentItem(); at; at = at->parentItem()) {
    if (!at->inherits("QQuickFlickable")) continue;
    QQuickItem* content = at->property("contentItem").value<QQuickItem*>();
    if (!content) return;
    const double top = item->mapToItem(content, QPointF(0, 0)).y();
    const double view = at->height();
    const double contentY = at->property("contentY").toDouble();
    if (top >= contentY && top + item->height() <= contentY + view) return;
    const double limit = std::max(0.0, at->property("contentHeight").toDouble() - view);
    // Puts the item a third of the way down. With a view of 600 and content of 1500, a top at 1000
    // gives 800; a top at 1400 gives 1200, held to the limit of 900.
    at->setProperty("contentY", std::clamp(top - view / 3, 0.0, limit));
    smoke.settle();
    return;
  }
}

// True means that the press was sent, not that the item reacted to it.
bool click(UiSmoke& smoke, QQuickItem* item) {
  if (!item) return false;
  scrollIntoView(smoke, item);
  const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
  QTest::mouseClick(smoke.window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
  return true;
}

void wheel(QWindow* window, QPoint at, int notches) {
  // Each turn at its own time, as a mouse sends them: views work their speed out from it.
  static QElapsedTimer clock;
  if (!clock.isValid()) clock.start();
  // 120 units are one standard wheel step; the minus sign makes positive notches scroll down.
  QWheelEvent event(at, window->mapToGlobal(at), QPoint(), QPoint(0, -120 * notches), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  event.setTimestamp(quint64(clock.elapsed()) + 1000);
  QCoreApplication::sendEvent(window, &event);
  QCoreApplication::processEvents();
}

// Compares the part of the item inside the window with its top-left pixel: one differing pixel is
// enough, and a single flat colour counts as not drawn.
bool drawn(UiSmoke& smoke, QQuickItem* item) {
  if (!item || !item->isVisible() || !smoke.window()) return false;
  const QImage picture = smoke.window()->grabWindow();
  const QRect box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()))
                        .toAlignedRect()
                        .intersected(picture.rect());
  if (box.isEmpty()) return false;
  const QRgb first = picture.pixel(box.topLeft());
  for (int y = box.top(); y <= box.bottom(); ++y)
    for (int x = box.left(); x <= box.right(); ++x)
      if (picture.pixel(x, y) != first) return true;
  return false;
}

void resize(UiSmoke& smoke, QSize size) {
  smoke.window()->resize(size);
  if (auto* item = qobject_cast<QQuickItem*>(smoke.root())) item->setSize(size);
}

// Takes four pictures, light and dark at each width. The optional ready condition is awaited anew
// for each one, then the layout settles again, as what arrived may have moved it.
void shoot(UiSmoke& smoke, AppState& state, const QString& name, const std::function<bool()>& ready) {
  for (bool dark : {false, true}) {
    test::await(state.setDark(dark));
    for (QSize size : {QSize(1280, 820), QSize(680, 800)}) {
      resize(smoke, size);
      QVERIFY(smoke.settle());
      if (ready) {
        QTRY_VERIFY_WITH_TIMEOUT(ready(), 30000);
        QVERIFY(smoke.settle());
      }
      QTest::qWait(60);  // a frame at the new size
      smoke.screenshot(name + (dark ? "-dark" : "-light") + (size.width() > 700 ? "-wide" : "-narrow"));
      // The page itself is drawn, not only the frame around it.
      if (QQuickItem* page = search<QQuickItem>(smoke.root(), QStringLiteral("shell.page"), true))
        QVERIFY2(drawn(smoke, page), qPrintable(name));
    }
  }
  test::await(state.setDark(false));
  resize(smoke, QSize(1280, 820));
  QVERIFY(smoke.settle());
}

AiAssistantHubState* openAssistant(UiSmoke& smoke, DesktopShellState& shell) {
  shell.open(DeskRoute(QStringLiteral("editor"), QStringLiteral("新建投稿")));
  PostEditorState* editor = nullptr;
  const auto editorReady = [&] {
    // The editor must exist and have finished loading before its tool button is looked for.
    return (editor = search<PostEditorState>(smoke.root(), QString())) && !editor->loading();
  };
  if (!QTest::qWaitFor(editorReady, 10000)) return nullptr;
  QQuickItem* button = nullptr;
  if (!QTest::qWaitFor(
          [&] { return (button = find(smoke, QStringLiteral("editor.tool.ai"))) && button->isVisible(); },
          10000))
    return nullptr;
  // The body's surface keeps the first press after the editor loads; a press on a disabled tool
  // hands it back.
  click(smoke, find(smoke, QStringLiteral("editor.tool.redo")));
  smoke.settle();
  click(smoke, button);
  AiAssistantHubState* hub = nullptr;
  const auto hubReady = [&] {
    // Searched from the window's content item, not the root; the hub counts as ready only once its
    // dialog has its settings.
    hub = search<AiAssistantHubState>(smoke.window()->contentItem(), QString());
    return hub && hub->dialog()->settingsReady();
  };
  return QTest::qWaitFor(hubReady, 10000) ? hub : nullptr;
}

void reveal(UiSmoke& smoke, const QString& name) {
  QQuickItem* item = find(smoke, name);
  QVERIFY2(item, qPrintable(name));
  for (const char* scrollerName : {"workbench.scroller", "ai.scroller"}) {
    QQuickItem* scroller = find(smoke, QString::fromLatin1(scrollerName));
    if (!scroller || !scroller->isAncestorOf(item)) continue;
    const QPointF at = item->mapToItem(scroller, QPointF(0, 0));
    const qreal y = scroller->property("contentY").toReal();
    // The position is relative to the viewport, so the current offset is added. At offset 100, an
    // item 700 down in a view of 500 moves the offset to 760, if the content is long enough,
    // leaving the item 40 below the top.
    if (at.y() < 0 || at.y() + item->height() > scroller->height())
      scroller->setProperty(
          "contentY", std::clamp<qreal>(y + at.y() - 40, 0,
                                        std::max<qreal>(0, scroller->property("contentHeight").toReal() -
                                                               scroller->height())));
    QVERIFY(smoke.settle());
    break;
  }
}

void press(UiSmoke& smoke, const QString& name) {
  reveal(smoke, name);
  // A failed check inside reveal returns only from reveal; without this test a missing item would
  // be dereferenced below.
  if (QTest::currentTestFailed()) return;
  QQuickItem* item = find(smoke, name);
  const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
  QTest::mouseClick(smoke.window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

}  // namespace ui_shell
