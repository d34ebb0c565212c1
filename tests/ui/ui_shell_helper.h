#pragma once
// Walking a loaded shell as a user would: finding named items (pages hang below their loaders as
// visual children only, popups below the window's content item, so the search walks both trees),
// typing, clicking an item after scrolling it into view, and screenshots in both themes at the wide
// and the narrow size.
#include <QQuickItem>
#include <QSize>
#include <QString>
#include <functional>

#include "ui_smoke_helper.h"

class AppState;
class AiAssistantHubState;
class DesktopShellState;

namespace ui_shell {

QObject* searchObject(QObject* at, const QString& name, const QMetaObject& type, bool visibleOnly);

// The first object of type T below `at` named `name` (any name when empty); with `visibleOnly`,
// items that are hidden do not count.
template <typename T>
T* search(QObject* at, const QString& name, bool visibleOnly = false) {
  return static_cast<T*>(searchObject(at, name, T::staticMetaObject, visibleOnly));
}

// The item named `name` below the root, else below the window's content (dialogs and popups sit
// in its overlay).
QQuickItem* find(UiSmoke& smoke, const QString& name);

// QTest types whole strings into widgets only.
void typeText(QWindow* window, const char* text);

// Scrolls the nearest scrolling view above the item until the item is in view.
void scrollIntoView(UiSmoke& smoke, QQuickItem* item);

// A real press and release at the centre of the item, in window coordinates, once it is in view.
// False when there is no item.
bool click(UiSmoke& smoke, QQuickItem* item);

// A real turn of the mouse wheel at `at` (window coordinates): `notches` steps, downward when
// positive, as a desktop mouse sends them.
void wheel(QWindow* window, QPoint at, int notches);

// Whether the item is drawn: its box in the window's picture holds more than one colour (the
// software scene graph draws nothing where an effect it cannot run stands).
bool drawn(UiSmoke& smoke, QQuickItem* item);

// The root item is sized once by the harness; a new size goes to both.
void resize(UiSmoke& smoke, QSize size);

// Screenshots named `name`-light/-dark-wide/-narrow at 1280×820 and 680×800; `ready`, when given,
// is waited for at each size before the picture, and the shell's page must be drawn in each. Ends
// light at the wide size.
void shoot(UiSmoke& smoke, AppState& state, const QString& name, const std::function<bool()>& ready = {});

// Opens a new post in the editor and the AI assistant over it, as its toolbar button does; the
// hub once its settings are read, or null.
AiAssistantHubState* openAssistant(UiSmoke& smoke, DesktopShellState& shell);

}  // namespace ui_shell
