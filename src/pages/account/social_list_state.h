#pragma once
// The site's notifications (tabs 回复, 点赞 and 系统) and the user's own comments: one page of the
// list per route, read through the loading pane, with marking as read and deleting.
// SocialListPage.qml is its view.
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariantList>

#include "base/json.h"
#include "core/reader/comment_bodies.h"
#include "core/state/app_state.h"
#include "look/desk_route.h"
#include "pages/account/account_rows_model.h"
#include "ui/async_pane_state.h"
#include "ui/page_feedback.h"

namespace social_list {
// The tab of a notifications route: its status, "reply" when empty.
QString tabOf(const DeskRoute& route);
// The site read of a route: path and parameters.
struct Read {
  QString path;
  Json params;
};
Read readFor(const DeskRoute& route, qint64 uid);
// What one card shows, from a row of the answer. Keys: kind ("system", "notice" or "comment"),
// id, title, date, body, quote, postId, unread, header, actor, actorId, canOpen, canDelete,
// canMarkRead. The body and quote of a notice or comment are comment texts as the site stores
// them, for withBodies(); an announcement's body is the site's HTML as sent.
QVariantMap card(const Json& row, const QString& tab, bool ownComments, qint64 uid);
// The comment texts of a card (its body and quote); none for an announcement.
QStringList commentTexts(const QVariantMap& card);
// The card as shown: its comment texts replaced by their display HTML from `bodies`. While one is
// still being rendered the card is `pending` (the view draws a placeholder) and shows neither.
QVariantMap withBodies(QVariantMap card, const CommentBodies& bodies);
}  // namespace social_list

class SocialListState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(AppState* appState READ appState WRITE setAppState NOTIFY appStateChanged)
  Q_PROPERTY(QQuickItem* context READ context WRITE setContext NOTIFY appStateChanged)
  Q_PROPERTY(DeskRoute route READ route WRITE setRoute NOTIFY appStateChanged)
  Q_PROPERTY(AsyncPaneState* pane READ pane CONSTANT)
  Q_PROPERTY(AccountRowsModel* model READ model CONSTANT)
  Q_PROPERTY(bool ownComments READ ownComments NOTIFY appStateChanged)
  Q_PROPERTY(QString tab READ tab NOTIFY appStateChanged)
  Q_PROPERTY(QString title READ title NOTIFY appStateChanged)
  Q_PROPERTY(QString subtitle READ subtitle NOTIFY appStateChanged)
  Q_PROPERTY(QVariantList tabs READ tabs CONSTANT)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  // The bodies of the rows are being rendered (off the event loop); the rows are there already.
  Q_PROPERTY(bool rendering READ rendering NOTIFY changed)

 public:
  explicit SocialListState(QObject* parent = nullptr);

  AppState* appState() const { return state; }
  void setAppState(AppState* value);
  QQuickItem* context() const { return feedbackTo.context; }
  void setContext(QQuickItem* item);
  DeskRoute route() const { return current; }
  void setRoute(const DeskRoute& value);
  AsyncPaneState* pane() const { return loader; }
  AccountRowsModel* model() const { return rows; }
  bool ownComments() const { return current.kind() == QLatin1String("myComments"); }
  QString tab() const { return social_list::tabOf(current); }
  QString title() const;
  QString subtitle() const;
  QVariantList tabs() const;
  bool busy() const { return working; }
  bool rendering() const { return bodies->rendering(); }

  shared::Feedback& feedback() { return feedbackTo; }

  QCoro::Task<> markRead(int row);
  QCoro::Task<> markAllRead();
  QCoro::Task<> deleteComment(int row);
  Q_INVOKABLE void markReadAt(int row);
  Q_INVOKABLE void markAll();
  Q_INVOKABLE void deleteAt(int row);
  Q_INVOKABLE void chooseTab(const QString& tab);
  Q_INVOKABLE void openPage(int page);
  Q_INVOKABLE void openPost(int row);
  Q_INVOKABLE void openActor(int row);

 Q_SIGNALS:
  void appStateChanged();
  void changed();

 private:
  void configure();
  void rebuild();
  // The rows of `cards` with the bodies rendered so far.
  QVariantList shown() const;
  QStringList commentTexts() const;
  QCoro::Task<> write(QString path, Json body, std::optional<std::pair<QString, QString>> question);

  QPointer<AppState> state;
  DeskRoute current;
  Json answer;         // the answer the rows were last built from
  QVariantList cards;  // its cards, with their comment texts
  CommentBodies* bodies = nullptr;
  AsyncPaneState* loader = nullptr;
  AccountRowsModel* rows = nullptr;
  shared::Feedback feedbackTo = shared::Feedback::at(nullptr, QStringLiteral("account"));
  bool working = false;
  bool routeGiven = false;
  bool started = false;
};
