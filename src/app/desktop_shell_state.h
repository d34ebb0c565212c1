#pragma once
// The signed-in client's frame: the route on screen and its back stack, page storage per route
// key, the layout classes of the window size, the search entry, the template hand-off and the
// reaction to the application's lifecycle. One per signed-in user; DesktopShell.qml is its view.
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include "base/json.h"
#include "core/state/app_state.h"
#include "look/desk_route.h"
#include "look/desk_scope.h"
#include "look/editor_hand_off.h"

#include <QQmlPropertyMap>
#include <memory>

class ChatController;

namespace shell {

// The layout classes of a window size.
struct Layout {
  bool narrow = false;     // below 700 wide: app bar, bottom bar
  bool roomy = false;      // at least 1120 wide: sidebar with labels
  bool compact = false;    // below 760 high: no sidebar card
  bool showTitle = false;  // wider than 1000: the route's title in the top bar
  int sidebarWidth = 86;
};
Layout classify(double width, double height);

// What the platform's back action does on the narrow layout.
enum class SystemBack { Leave, Back, Home };
SystemBack systemBack(const QString& kind, bool backStackEmpty);

// Labels of the shortcuts on this platform.
QString primaryModifierLabel();
QString backShortcutLabel();
QString secureStorageLabel();

}  // namespace shell

class DesktopShellState : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  Q_PROPERTY(AppState* appState READ appState WRITE setAppState NOTIFY appStateChanged)
  Q_PROPERTY(DeskScope* scope READ scope NOTIFY appStateChanged)
  Q_PROPERTY(DeskRoute route READ route NOTIFY routeChanged)
  Q_PROPERTY(QString group READ group NOTIFY routeChanged)
  Q_PROPERTY(int backDepth READ backDepth NOTIFY routeChanged)
  Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY routeChanged)
  Q_PROPERTY(bool atTop READ atTop NOTIFY routeChanged)
  Q_PROPERTY(QString chatChannel READ chatChannel NOTIFY chatChannelChanged)
  Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
  // The page of the route on screen.
  Q_PROPERTY(QString pageName READ pageName NOTIFY routeChanged)
  Q_PROPERTY(QString pageIdentity READ pageIdentity NOTIFY routeChanged)
  Q_PROPERTY(QUrl pageSource READ pageSource NOTIFY routeChanged)
  // Layout classes of the size set by the view.
  Q_PROPERTY(double viewWidth READ viewWidth WRITE setViewWidth NOTIFY layoutChanged)
  Q_PROPERTY(double viewHeight READ viewHeight WRITE setViewHeight NOTIFY layoutChanged)
  Q_PROPERTY(bool narrow READ narrow NOTIFY layoutChanged)
  Q_PROPERTY(bool roomy READ roomy NOTIFY layoutChanged)
  Q_PROPERTY(bool compact READ compact NOTIFY layoutChanged)
  Q_PROPERTY(bool showTitle READ showTitle NOTIFY layoutChanged)
  Q_PROPERTY(int sidebarWidth READ sidebarWidth NOTIFY layoutChanged)
  Q_PROPERTY(QVariantList entries READ entries CONSTANT)
  Q_PROPERTY(QString primaryModifierLabel READ primaryModifierLabel CONSTANT)
  Q_PROPERTY(QString backShortcutLabel READ backShortcutLabel CONSTANT)
  Q_PROPERTY(bool followsLifecycle MEMBER followsLifecycle)

 public:
  explicit DesktopShellState(QObject* parent = nullptr);
  ~DesktopShellState() override;

  void classBegin() override {}
  void componentComplete() override;

  AppState* appState() const { return state; }
  void setAppState(AppState* value);
  DeskScope* scope() const { return deskScope; }
  DeskRoute route() const { return current; }
  QString group() const { return routes::group(current.kind()); }
  int backDepth() const { return int(backStack.size()); }
  bool canGoBack() const { return !backStack.isEmpty(); }
  bool atTop() const { return backStack.isEmpty() && routes::isBarKind(current.kind()); }
  const QList<DeskRoute>& stack() const { return backStack; }
  QString chatChannel() const;
  // The chat client of this shell's account, made at the first build and ended with the shell.
  ChatController* chat();
  QString searchText() const { return search; }
  void setSearchText(const QString& text);
  QString pageName() const;
  QString pageIdentity() const;
  QUrl pageSource() const;
  // The file a route's page is made from: its page's QML, or a placeholder naming a page whose
  // subsystem is not built in yet.
  static QUrl sourceOf(const DeskRoute& route, qint64 uid);
  double viewWidth() const { return width; }
  double viewHeight() const { return height; }
  void setViewWidth(double value);
  void setViewHeight(double value);
  bool narrow() const { return layout.narrow; }
  bool roomy() const { return layout.roomy; }
  bool compact() const { return layout.compact; }
  bool showTitle() const { return layout.showTitle; }
  int sidebarWidth() const { return layout.sidebarWidth; }
  QVariantList entries() const;
  QString primaryModifierLabel() const { return shell::primaryModifierLabel(); }
  QString backShortcutLabel() const { return shell::backShortcutLabel(); }

  // Navigation.
  Q_INVOKABLE void open(const DeskRoute& route);
  Q_INVOKABLE void tab(const DeskRoute& route);
  Q_INVOKABLE void back();
  // A sidebar or bottom-bar entry: tab with a route of that kind.
  Q_INVOKABLE void tabKind(const QString& kind, const QString& title);
  // The search field or the mobile search dialog: blank text does nothing.
  Q_INVOKABLE void submitSearch(const QString& text);
  // The platform's back action: true when the application may leave.
  Q_INVOKABLE bool systemBack();
  // The page storage of one route key, kept for the life of the shell.
  Q_INVOKABLE QQmlPropertyMap* storage(const QString& key);
  // What the page of the route on screen is given.
  Q_INVOKABLE QVariantMap pageProperties();
  Q_INVOKABLE void toggleDark();

  // The hand-off of a finished template task to the post editor.
  QCoro::Task<> handOff(QString taskId, Json draft, qint64 postId);
  // The same for the templates page, which sees only this narrow entry.
  EditorHandOff* editorHandOff();
  // The lifecycle reaction, also called by the application's state changes when followed.
  void applyLifecycle(Qt::ApplicationState state);

 Q_SIGNALS:
  void appStateChanged();
  void routeChanged();
  void chatChannelChanged();
  void searchTextChanged();
  void layoutChanged();
  // The view drops the keyboard focus wherever it is.
  void releaseFocus();

 private:
  void show(const DeskRoute& route);
  void tellNotices();
  void relayout();

  QPointer<AppState> state;
  DeskScope* deskScope = nullptr;
  EditorHandOff* handOffEntry = nullptr;
  DeskRoute current;
  QList<DeskRoute> backStack;
  QHash<QString, QQmlPropertyMap*> buckets;
  std::unique_ptr<ChatController> sharedChat;
  QString shownChannel = QStringLiteral("1");
  QString search;
  double width = 1280;
  double height = 820;
  shell::Layout layout = shell::classify(1280, 820);
  bool followsLifecycle = true;
  bool started = false;
};
