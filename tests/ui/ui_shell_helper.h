#pragma once
// Walking a loaded shell as a user would: finding named items (pages hang below their loaders as
// visual children only, popups below the window's content item, so the search walks both trees),
// typing, clicking an item after scrolling it into view, and screenshots in both themes at the wide
// and the narrow size.
#include <QQuickItem>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>

#include "app/app_root.h"
#include "look/theme.h"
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

// The same, among the items on screen only: a closed dialog elsewhere in the tree (the editor's
// own "confirm.action") does not hide the one that is open.
QQuickItem* findShown(UiSmoke& smoke, const QString& name);

// Whether an item named `name` is on screen and enabled.
bool shown(UiSmoke& smoke, const QString& name);

// Loads the application's root as the client does and waits for the shell; null when it did not
// come.
DesktopShellState* loadShell(UiSmoke& smoke);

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

// Scrolls the assistant's column, or the column of the workbench inside it, until the named item
// is in view (the innermost of the two that holds it).
void reveal(UiSmoke& smoke, const QString& name);

// Clicks an item of the assistant or its workbench after revealing it.
void press(UiSmoke& smoke, const QString& name);

// The fixture of tests that open the assistant from a fresh shell in every test function: a fake
// site of type `Site`, signed in without a service identity (the built-in AI asks for the consent
// first), an AI service of type `Ai` on the site's service, and the state handed to the
// application root. The test calls start() from its init() and stop() from its cleanup().
template <typename Site, typename Ai>
class AssistantFixture {
 protected:
  std::unique_ptr<Site> fake;
  std::unique_ptr<Ai> ai;

  void start() {
    fake = std::make_unique<Site>();
    ai = std::make_unique<Ai>(*fake->service);
    fake->signIn(false);
    AppRoot::setState(fake->state.get());
  }
  void stop() {
    AppRoot::setState(nullptr);
    ai.reset();
    fake.reset();
    Theme::instance()->setDark(false);
  }
};

}  // namespace ui_shell
