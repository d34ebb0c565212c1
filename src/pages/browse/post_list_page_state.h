#pragma once
// The controller of every post-list route (home, a category, search, ranking, favourites, an
// author's posts): it builds the route's site request, owns the loading pane that caches and
// refreshes the answer, and shows the answer's rows through a list model. The view binds to it
// and forwards taps; navigation goes through the desk scope above the page (or the one given).
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <functional>
#include <memory>

#include "core/browse/post_list_query.h"
#include "look/desk_route.h"
#include "look/desk_scope.h"
#include "ui/async_pane_state.h"
#include "ui/images/shared_pictures.h"
#include "ui/record_list_model.h"

class PostListPageState : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(DeskRoute route READ route WRITE setRoute NOTIFY routeChanged)
  Q_PROPERTY(DeskScope* scope READ scope WRITE setScope NOTIFY scopeChanged)
  Q_PROPERTY(AsyncPaneState* pane READ pane CONSTANT)
  Q_PROPERTY(RecordListModel* posts READ posts CONSTANT)
  Q_PROPERTY(RecordListModel* authors READ authors CONSTANT)
  Q_PROPERTY(QString kind READ kind NOTIFY routeChanged)
  Q_PROPERTY(bool home READ home NOTIFY routeChanged)
  Q_PROPERTY(bool category READ category NOTIFY routeChanged)
  Q_PROPERTY(bool rank READ rank NOTIFY routeChanged)
  Q_PROPERTY(bool search READ search NOTIFY routeChanged)
  Q_PROPERTY(bool authorSearch READ authorSearch NOTIFY routeChanged)
  Q_PROPERTY(QString title READ title NOTIFY routeChanged)
  Q_PROPERTY(QString subtitle READ subtitle NOTIFY routeChanged)
  Q_PROPERTY(QString rankOption READ rankOption NOTIFY routeChanged)
  Q_PROPERTY(QString storageKey READ storageKey NOTIFY keysChanged)
  Q_PROPERTY(bool empty READ empty NOTIFY contentChanged)
  Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY routeChanged)
  Q_PROPERTY(int page READ page NOTIFY routeChanged)
  Q_PROPERTY(int pageCount READ pageCount NOTIFY contentChanged)
  Q_PROPERTY(bool pinBadges READ pinBadges NOTIFY configChanged)
  Q_PROPERTY(bool compactCards READ compactCards NOTIFY configChanged)
  Q_PROPERTY(QString filterSummary READ filterSummary NOTIFY filterChanged)
  // The pictures of the answer's first screen are still on their way.
  Q_PROPERTY(bool picturesPending READ picturesPending NOTIFY picturesChanged)

 public:
  explicit PostListPageState(QObject* parent = nullptr);
  ~PostListPageState() override;

  DeskRoute route() const { return current; }
  void setRoute(const DeskRoute& route);
  DeskScope* scope() const { return deskScope; }
  void setScope(DeskScope* scope);
  AsyncPaneState* pane() { return &paneState; }
  RecordListModel* posts() { return &postRows; }
  RecordListModel* authors() { return &authorRows; }

  QString kind() const { return current.kind(); }
  bool home() const { return kind() == QLatin1String("home"); }
  bool category() const { return kind() == QLatin1String("posts"); }
  bool rank() const { return kind() == QLatin1String("rank"); }
  bool search() const { return kind() == QLatin1String("search"); }
  bool authorSearch() const { return post_list::authorSearch(listRoute()); }
  QString title() const;
  QString subtitle() const;
  QString rankOption() const { return post_list::rankOption(listRoute()); }
  QString storageKey() const;
  bool empty() const { return (authorSearch() ? authorRows.count() : postRows.count()) == 0; }
  QString emptyTitle() const;
  int page() const { return current.page(); }
  int pageCount() const { return pages; }
  bool pinBadges() const;
  bool compactCards() const;
  QString filterSummary() const;
  bool picturesPending() const { return !pictures.done(); }

  // The list answer of the route (what the pane's loader runs).
  QCoro::Task<Json> load();

  Q_INVOKABLE void openPage(int page);
  Q_INVOKABLE void chooseRank(const QString& option);
  Q_INVOKABLE void chooseSearchTab(const QString& status);
  Q_INVOKABLE void openPost(qint64 id);
  Q_INVOKABLE void openAuthor(qint64 id);

  // Tests date the ranking.
  std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };

  // Asks for the home list's first answer as the home page's pane asks for it, ahead of the page:
  // the page's own read, made while this one is on its way, shares its request. Made by the shell
  // as it starts on that route; nothing for another route.
  static void prefetch(AppState* app, const DeskRoute& route);

  void classBegin() override {}
  void componentComplete() override;

 Q_SIGNALS:
  void routeChanged();
  void scopeChanged();
  void keysChanged();
  void contentChanged();
  void configChanged();
  void filterChanged();
  void picturesChanged();

 private:
  AppState* state() const { return deskScope ? deskScope->state() : nullptr; }
  post_list::ListRoute listRoute() const;
  static QCoro::Task<Json> loadList(QPointer<AppState> app, post_list::ListRoute route, QDateTime now);
  void updateKeys();
  void showAnswer();
  // The rows the grid shows of an answer (on home: pinned posts first).
  Json shownRows(const Json& answer) const;
  void prefetchPictures(const Json& rows);
  void open(const DeskRoute& route);

  DeskRoute current;
  QPointer<DeskScope> deskScope;
  QPointer<AppState> watched;
  AsyncPaneState paneState;
  RecordListModel postRows;
  RecordListModel authorRows;
  PicturePrefetch pictures{[this] { Q_EMIT picturesChanged(); }};
  QStringList prefetchedUrls;  // of the pictures' last start
  int pages = 1;
  bool complete = false;
};
