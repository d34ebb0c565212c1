/*
 * Keeps the route on screen with its back stack and turns navigation, window size and application
 * state changes into signals for the QML view. open, tab and back adjust the stack first and then
 * meet in show, which stores the route, informs the notice engine and emits routeChanged; page
 * name, source and properties are derived from that route on demand. The account's state has to be
 * set before componentComplete, which makes the chat client and starts the notices. handOff is a
 * coroutine, so it checks after waiting that shell and account are still the same.
 */
#include "desktop_shell_state.h"

#include <QFile>
#include <QGuiApplication>
#include <QQmlPropertyMap>

#include "base/failure.h"
#include "base/json.h"
#include "core/authoring/post_fingerprint.h"
#include "core/chat/chat_controller.h"
#include "core/checkin/checkin_controller.h"
#include "core/config/client_config_store.h"
#include "core/diagnostics/zone.h"
#include "core/net/platform.h"
#include "core/notices/in_app_notices.h"
#include "core/updates/patch_updates.h"
#include "pages/browse/post_list_page_state.h"

namespace shell {

// The bounds differ in kind: 700, 760 and 1120 belong to the larger class, 1000 does not yet show
// the title. A window of 1120 by 760 is roomy with a 222 wide sidebar, shows the title and is not
// compact; one of 1000 by 759 has the 86 wide sidebar, no title, and is compact.
Layout classify(double width, double height) {
  Layout layout;
  layout.narrow = width < 700;
  layout.roomy = width >= 1120;
  layout.compact = height < 760;
  layout.showTitle = width > 1000;
  layout.sidebarWidth = layout.roomy ? 222 : 86;
  return layout;
}

// History comes first: even on home a non-empty stack goes back. Only home with an empty stack
// leaves; another page without history leads to home.
SystemBack systemBack(const QString& kind, bool backStackEmpty) {
  if (!backStackEmpty) return SystemBack::Back;
  return kind == QLatin1String("home") ? SystemBack::Leave : SystemBack::Home;
}

QString primaryModifierLabel() { return platform::primaryModifierLabel(); }
QString backShortcutLabel() { return platform::backShortcutLabel(); }
QString secureStorageLabel() { return platform::secureStorageLabel(); }

}  // namespace shell

DesktopShellState::DesktopShellState(QObject* parent) : QObject(parent) {
  // Without a GUI application there is no lifecycle to follow. followsLifecycle is read at each
  // change, so QML may set it after construction.
  if (qGuiApp) {
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState value) {
      if (followsLifecycle) applyLifecycle(value);
    });
  }
}

DesktopShellState::~DesktopShellState() {
  if (sharedChat) sharedChat->dispose();
  // The shell ends with its user: the notice engine stops polling for it, quietly.
  if (started && state) state->notices().pause(false);
}

void DesktopShellState::componentComplete() {
  // QML calls this once the declared properties are assigned. With no state nothing is started,
  // and the destructor then leaves the notice engine alone.
  if (started || !state) return;
  started = true;
  chat();
  state->notices().start();
}

ChatController* DesktopShellState::chat() {
  if (!sharedChat && state) {
    sharedChat = std::make_unique<ChatController>(*state);
    // Live messages and the room on screen go to the notice engine.
    QPointer<AppState> app = state;
    // The callbacks hold the guarded state, not the shell, so a call after the state is gone does
    // nothing.
    sharedChat->setNoticeFeed({[app](const QString& room) {
                                 if (app) app->notices().setViewChannel(room);
                               },
                               [app](const Json& message, const QString& room) {
                                 if (app) app->notices().acceptChat(message, room);
                               }});
    connect(sharedChat.get(), &ChatController::changed, this, [this] {
      // The signal alone does not say that the room changed. Comparing with the last room told
      // keeps other changes from repeating the notice update and chatChannelChanged.
      if (sharedChat && sharedChat->channel() != shownChannel) {
        shownChannel = sharedChat->channel();
        tellNotices();
        Q_EMIT chatChannelChanged();
      }
    });
  }
  return sharedChat.get();
}

EditorHandOff* DesktopShellState::editorHandOff() {
  if (!handOffEntry) {
    QPointer<DesktopShellState> self(this);
    // Made once and owned by the shell. The callback goes through a guarded pointer, so a task
    // finishing after the shell is gone ends without a hand-off.
    handOffEntry = new EditorHandOff(
        [self](QString taskId, Json draft, qint64 postId) -> QCoro::Task<> {
          if (self) co_await self->handOff(std::move(taskId), std::move(draft), postId);
        },
        this);
  }
  return handOffEntry;
}

QString DesktopShellState::chatChannel() const {
  // Asking for the room does not create the client. The fallback equals the initial shownChannel,
  // so a client that starts in room 1 reports no change.
  return sharedChat ? sharedChat->channel() : QStringLiteral("1");
}

void DesktopShellState::setAppState(AppState* value) {
  if (state == value) return;
  // One shell serves one state; a fresh state means a fresh scope.
  delete deskScope;
  state = value;
  QPointer<DesktopShellState> self(this);
  deskScope = new DeskScope(
      value,
      [self](const DeskRoute& route) {
        if (self) self->open(route);
      },
      this);
  // This connection ends with the scope, so deleting the old scope above also stops its updates.
  connect(this, &DesktopShellState::routeChanged, deskScope, &DeskScope::changed);
  tellNotices();
  // The first page's list is on its way while the shell and the page are made.
  if (value && value->uid() > 0) PostListPageState::prefetch(value, current);
  Q_EMIT appStateChanged();
}

void DesktopShellState::setSearchText(const QString& text) {
  if (search == text) return;
  search = text;
  Q_EMIT searchTextChanged();
}

QString DesktopShellState::pageName() const {
  // Without a state the page is looked up for user id 0, as AppRoot::firstPageSource does.
  return routes::pageFor(current, state ? state->uid() : 0).page;
}

QString DesktopShellState::pageIdentity() const {
  return routes::pageFor(current, state ? state->uid() : 0).identity;
}

QUrl DesktopShellState::pageSource() const { return sourceOf(current, state ? state->uid() : 0); }

QUrl DesktopShellState::sourceOf(const DeskRoute& route, qint64 uid) {
  const QString name = routes::pageFor(route, uid).page;
  // The same resource is spelled in two ways: QFile takes the ":/" path, while a QUrl needs the
  // "qrc:" scheme.
  if (QFile::exists(QStringLiteral(":/Lyrano/App/") + name + QStringLiteral(".qml")))
    return QUrl(QStringLiteral("qrc:/Lyrano/App/") + name + QStringLiteral(".qml"));
  return QUrl(QStringLiteral("qrc:/Lyrano/App/PagePlaceholder.qml"));
}

void DesktopShellState::setViewWidth(double value) {
  if (width == value) return;
  width = value;
  relayout();
}

void DesktopShellState::setViewHeight(double value) {
  if (height == value) return;
  height = value;
  relayout();
}

// Emits even when no class changes, because viewWidth and viewHeight share this notify signal.
// Going from 1280 to 1300 wide leaves the layout equal, yet bindings to the width must update.
void DesktopShellState::relayout() {
  layout = shell::classify(width, height);
  Q_EMIT layoutChanged();
}

QVariantList DesktopShellState::entries() const {
  QVariantList list;
  for (const routes::Entry& entry : routes::entries()) {
    // QML finds these values by their string keys, so the compiler does not catch a renamed one.
    list << QVariantMap{{"kind", entry.kind},
                        {"sidebarLabel", entry.sidebarLabel},
                        {"barLabel", entry.barLabel},
                        {"sidebarIcon", entry.sidebarIcon},
                        {"barIcon", entry.barIcon}};
  }
  return list;
}

void DesktopShellState::tellNotices() {
  // What is on screen: a notice about it is read at once and raises no banner.
  if (!state) return;
  state->notices().setView(current.kind(), current.id());
  state->notices().setViewChannel(chatChannel());
}

void DesktopShellState::show(const DeskRoute& route) {
  // Has to be worked out before current is overwritten, since it compares the old route with the
  // new one.
  const bool leavesSearch =
      current.kind() == QLatin1String("search") && route.kind() != QLatin1String("search");
  current = route;
  tellNotices();
  Q_EMIT routeChanged();
  // The text stays while its results are on screen; elsewhere the box is ready for a new search.
  if (leavesSearch) setSearchText(QString());
}

void DesktopShellState::open(const DeskRoute& route) {
  // A chat route names its room: the room switches even when the route on screen stays.
  if (route.kind() == QLatin1String("chat") &&
      (route.status() == QLatin1String("1") || route.status() == QLatin1String("2"))) {
    // choose runs detached, so the route may be on screen before the room has switched. chat() is
    // null while there is no state.
    if (ChatController* controller = chat()) zone::detach(controller->choose(route.status()));
  }
  // The route already on screen is not pushed again, so going back never lands on the page just
  // left by a repeated click.
  if (route.key() == current.key()) return;
  Q_EMIT releaseFocus();
  // The stack changes before show, because routeChanged also notifies backDepth, canGoBack and
  // atTop.
  backStack.append(current);
  show(route);
}

// Unlike open, this does not compare keys: choosing the current tab again still empties the
// history and emits routeChanged.
void DesktopShellState::tab(const DeskRoute& route) {
  Q_EMIT releaseFocus();
  backStack.clear();
  show(route);
}

void DesktopShellState::back() {
  if (backStack.isEmpty()) return;
  // takeLast removes the entry before show runs, so bindings see the shorter stack. The route
  // being left is not kept anywhere.
  show(backStack.takeLast());
}

void DesktopShellState::tabKind(const QString& kind, const QString& title) { tab(DeskRoute(kind, title)); }

void DesktopShellState::submitSearch(const QString& text) {
  const QString query = text.trimmed();
  if (query.isEmpty()) return;
  open(DeskRoute(QStringLiteral("search"), QStringLiteral("搜索"), query));
}

// True comes only from Leave; the other two cases have already navigated when they return false.
bool DesktopShellState::systemBack() {
  switch (shell::systemBack(current.kind(), backStack.isEmpty())) {
    case shell::SystemBack::Leave:
      return true;
    case shell::SystemBack::Back:
      back();
      return false;
    case shell::SystemBack::Home:
      tab(DeskRoute(QStringLiteral("home"), QStringLiteral("首页")));
      return false;
  }
  return false;
}

QQmlPropertyMap* DesktopShellState::storage(const QString& key) {
  auto it = buckets.find(key);
  // A route key gets its map on first request and the same map on later visits, which is how a
  // page finds its earlier values. The shell owns the maps.
  if (it == buckets.end()) it = buckets.insert(key, new QQmlPropertyMap(this));
  return it.value();
}

QVariantMap DesktopShellState::pageProperties() {
  const QString kind = current.kind();
  QVariantMap props{{"storage", QVariant::fromValue(storage(current.key()))}};
  const QString name = pageName();
  const bool placeholder = pageSource().fileName() == QLatin1String("PagePlaceholder.qml");
  // The placeholder returns early, so a page that is not built in does not cause the chat client
  // or the hand-off entry to be made.
  if (placeholder) {
    props["pageName"] = name;
    props["route"] = QVariant::fromValue(current);
    return props;
  }
  if (name == QLatin1String("ArticlePage")) {
    props["postId"] = current.id();
    props["preview"] = current.status() == QLatin1String("private-preview");
  } else if (name == QLatin1String("AuthorPage")) {
    props["userId"] = current.id();
  } else if (name == QLatin1String("ChatPage")) {
    props["controller"] = QVariant::fromValue(chat());
  } else if (name == QLatin1String("DynamicTemplatesPage")) {
    props["handOff"] = QVariant::fromValue(editorHandOff());
  } else if (name == QLatin1String("NetworkSettingsPage")) {
    // The setting it edits is the state's; so is the patch store it checks.
    props["appState"] = QVariant::fromValue<QObject*>(state.data());
  } else if (name != QLatin1String("CategoryPage") && name != QLatin1String("NotificationSettingsPage") &&
             name != QLatin1String("NoticeCenterPage") && name != QLatin1String("QuickFeedPage")) {
    // Pages not named in this chain receive the route. The four excluded in the condition get
    // storage alone.
    props["route"] = QVariant::fromValue(current);
  }
  Q_UNUSED(kind);
  return props;
}

void DesktopShellState::toggleDark() {
  if (state) zone::detach(state->setDark(!state->dark()));
}

QCoro::Task<> DesktopShellState::handOff(QString taskId, Json draft, qint64 postId) {
  QPointer<DesktopShellState> self(this);
  QPointer<AppState> app(state);
  if (!app) co_return;
  // Taken before the first wait, as the account may change during one. The ownership check and the
  // draft's owner both use this id.
  const qint64 owner = app->uid();
  const int generation = app->generation();
  Json copy = draft;
  if (postId > 0) {
    Json params = Json::object();
    params["id"] = postId;
    params["include"] = "user,categories:simple,tags";
    params["exclude_view"] = 1;
    const Json answer = co_await app->get(QStringLiteral("post/info"), std::move(params));
    const Json post = api::object(answer.is_object() && answer.contains("data") ? answer["data"] : Json());
    if (api::number(post.contains("user_id") ? post["user_id"] : Json()) != owner)
      throw ApiFailure(403, QStringLiteral("只能修改自己的投稿"));
    // Only a non-empty string counts as given. A version of "" or a number is therefore replaced
    // by the post's updated_at, or by null without one.
    auto nonEmptyText = [&](const char* name) {
      return draft.is_object() && draft.contains(name) && draft[name].is_string() &&
             !draft[name].get<std::string>().empty();
    };
    // Keys can only be set on an object, so a draft of another type gives way to an empty one.
    if (!copy.is_object()) copy = Json::object();
    copy["baseline"] =
        nonEmptyText("baseline") ? draft["baseline"] : Json(authoring::postFingerprint(post).toStdString());
    copy["version"] = nonEmptyText("version") ? draft["version"]
                                              : (post.contains("updated_at") ? post["updated_at"] : Json());
    copy["oldStatus"] = post.contains("status") ? post["status"] : Json();
  }
  // Evaluated anew at each call: first before saving, then before navigating, since either wait
  // may outlast the shell, the state or the sign-in.
  auto unchanged = [&] { return self && app && app->uid() == owner && app->generation() == generation; };
  if (!unchanged()) co_return;
  // The key links both steps: task "42" is saved as "dynamic-42", and the editor route carries
  // that key. Saving comes first so that the draft exists when the editor opens.
  const QString draftKey = QStringLiteral("dynamic-") + taskId;
  co_await app->saveDraft(draftKey, copy, owner);
  if (!unchanged()) co_return;
  self->open(
      DeskRoute(QStringLiteral("editor"), QStringLiteral("模板投稿预览"), draftKey, QString(), postId));
}

void DesktopShellState::applyLifecycle(Qt::ApplicationState value) {
  if (!state) return;
  switch (value) {
    case Qt::ApplicationActive:
      state->checkin().setWindowVisible(true);
      zone::detach(platform::refreshSystemProxy());
      zone::detach(state->checkin().automatic(true));
      zone::detach(state->clientConfig().refresh(false));  // throttled by the store itself
      zone::detach(state->patches().check(false));
      state->notices().start();
      break;
    // An inactive window may still be visible, so only the notices pause; hidden and suspended
    // also tell the check-in that the window is gone.
    case Qt::ApplicationInactive:
      state->notices().pause(true);
      break;
    case Qt::ApplicationHidden:
    case Qt::ApplicationSuspended:
      state->notices().pause(true);
      state->checkin().setWindowVisible(false);
      break;
  }
}
