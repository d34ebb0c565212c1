#pragma once
// The comments of one site post a page at a time: the top-level comments with a preview of their
// first replies, or every reply of one discussion (parentId ≥ 1). Likes, replies, deletion and
// pinning go to the site and reload the page once they went through. CommentsPane.qml is its view.
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QSet>
#include <QVariantList>
#include <optional>

#include "base/json.h"
#include "core/reader/comment_bodies.h"
#include "core/state/app_state.h"
#include "pages/reading/comments_model.h"
#include "ui/async_pane_state.h"
#include "ui/page_feedback.h"

namespace comments {

inline constexpr int perPage = 8;
inline constexpr int previewReplies = 3;

// "is_sticky" true, 1 or "1".
bool isPinned(const Json& comment);
// Pinned first, order kept otherwise, repeated ids dropped.
Json pinnedFirst(const Json& rows);
// "parent_id" when at least 1, else the comment's own id.
qint64 threadId(const Json& comment);
// The largest of 0, "comment_count", children.meta.total, children.meta.pagination.total and the
// number of loaded replies.
qint64 commentReplyCount(const Json& comment);
// The parameters of one page of "comment/list", in the site's order.
Json listParams(qint64 postId, qint64 parentId, int page);
// The parameters of "user/followableIdList" for the comments of a page answer and its replies;
// none when the page holds no comment.
std::optional<Json> likesParams(const Json& answer);
// The liked ids of a page answer ("_likes"), numbers or digit texts.
QSet<qint64> likedIds(const Json& answer);
// Whether the signed-in user may pin top-level comments of the post.
bool mayPin(const std::optional<Json>& user, qint64 uid, qint64 postAuthorId);

}  // namespace comments

class CommentsPaneState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(AppState* appState READ appState WRITE setAppState NOTIFY fieldsChanged)
  Q_PROPERTY(QQuickItem* context READ context WRITE setContext NOTIFY fieldsChanged)
  Q_PROPERTY(qint64 postId READ postId WRITE setPostId NOTIFY fieldsChanged)
  Q_PROPERTY(qint64 parentId READ parentId WRITE setParentId NOTIFY fieldsChanged)
  Q_PROPERTY(qint64 postAuthorId READ postAuthorId WRITE setPostAuthorId NOTIFY fieldsChanged)
  Q_PROPERTY(bool closed READ closed WRITE setClosed NOTIFY fieldsChanged)
  Q_PROPERTY(AsyncPaneState* pane READ pane CONSTANT)
  Q_PROPERTY(CommentsModel* model READ model CONSTANT)
  Q_PROPERTY(int page READ page NOTIFY changed)
  Q_PROPERTY(int pageCount READ pageCount NOTIFY changed)
  Q_PROPERTY(bool discussion READ discussion NOTIFY fieldsChanged)
  Q_PROPERTY(QString title READ title NOTIFY fieldsChanged)
  Q_PROPERTY(QString subtitle READ subtitle NOTIFY fieldsChanged)
  Q_PROPERTY(bool canWrite READ canWrite NOTIFY fieldsChanged)
  Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY fieldsChanged)
  Q_PROPERTY(QString emptyText READ emptyText NOTIFY fieldsChanged)
  // The account moved on since the pane started (the discussion dialog then shows a notice).
  Q_PROPERTY(bool accountMoved READ accountMoved NOTIFY changed)
  // The bodies of a new page are being rendered (off the event loop); the rows follow.
  Q_PROPERTY(bool rendering READ rendering NOTIFY changed)

 public:
  explicit CommentsPaneState(QObject* parent = nullptr);
  ~CommentsPaneState() override;

  AppState* appState() const { return state; }
  void setAppState(AppState* value);
  QQuickItem* context() const { return feedbackTo.context; }
  void setContext(QQuickItem* item);
  qint64 postId() const { return post; }
  void setPostId(qint64 value);
  qint64 parentId() const { return parent; }
  void setParentId(qint64 value);
  qint64 postAuthorId() const { return author; }
  void setPostAuthorId(qint64 value);
  bool closed() const { return isClosed; }
  void setClosed(bool value);

  AsyncPaneState* pane() const { return loader; }
  CommentsModel* model() const { return rows; }
  int page() const { return current; }
  int pageCount() const;
  bool discussion() const { return parent >= 1; }
  QString title() const;
  QString subtitle() const;
  bool canWrite() const { return !discussion() && !isClosed; }
  QString emptyTitle() const;
  QString emptyText() const;
  bool accountMoved() const;
  bool rendering() const { return bodies->rendering(); }

  shared::Feedback& feedback() { return feedbackTo; }
  // The composer's answer: the text to send, or none (cancelled, account or session changed).
  using Compose = std::function<QCoro::Task<std::optional<QString>>(QString title)>;
  void setComposer(Compose compose) { composer = std::move(compose); }

  // One page answer: the comments and, when any, the liked ids under "_likes".
  QCoro::Task<Json> load();
  QCoro::Task<> like(qint64 id);
  QCoro::Task<> reply(qint64 id);
  QCoro::Task<> remove(qint64 id);
  QCoro::Task<> pin(qint64 id);
  QCoro::Task<> write();

  Q_INVOKABLE void start();
  Q_INVOKABLE void refresh();
  Q_INVOKABLE void openPage(int page);
  Q_INVOKABLE void toggleLike(qint64 id);
  Q_INVOKABLE void replyTo(qint64 id);
  Q_INVOKABLE void deleteComment(qint64 id);
  Q_INVOKABLE void togglePin(qint64 id);
  Q_INVOKABLE void writeComment();
  Q_INVOKABLE void toggleReplies(qint64 threadId);
  Q_INVOKABLE void viewAll(qint64 threadId);
  Q_INVOKABLE void openAuthor(qint64 userId);
  // The view's composer closed: the text, or empty when it gave none.
  Q_INVOKABLE void composed(const QString& text);

 Q_SIGNALS:
  void fieldsChanged();
  void changed();
  // After each refresh (the discussion dialog marks itself changed).
  void refreshed();
  // The view opens the composer with this title and answers through composed().
  void composeRequested(const QString& title);
  // The view opens the discussion dialog of this thread.
  void discussionRequested(qint64 threadId);
  // Another page has arrived (the view brings the list's start into sight).
  void pageShown();
  // The comment the user just published stands in row `row` (the view brings it into sight).
  void commentShown(int row);

 private:
  void rebuild();
  QVariantMap tileOf(const Json& comment, bool reply, const QSet<qint64>& likes, bool canPin) const;
  const Json* find(qint64 id) const;
  // Called with the site's answer once a write went through, before the page reloads.
  using Sent = std::function<void(const Json& answer)>;
  QCoro::Task<> send(QString path, Json body, QString success = {}, Sent sent = {});
  QCoro::Task<std::optional<QString>> composeText(QString title);

  QPointer<AppState> state;
  qint64 post = 0;
  qint64 parent = 0;
  qint64 author = 0;
  bool isClosed = false;
  int current = 1;
  int version = 0;
  qint64 startUid = 0;
  int startGeneration = 0;
  bool begun = false;
  bool pageChanging = false;
  Json rendered;  // the answer the rows were last built from
  CommentBodies* bodies = nullptr;
  AsyncPaneState* loader = nullptr;
  CommentsModel* rows = nullptr;
  shared::Feedback feedbackTo = shared::Feedback::at(nullptr, QStringLiteral("comments"));
  shared::ViewAnswer composing;
  Compose composer;
  QSet<QString> expanded;
  qint64 revealId = 0;  // a published comment to bring into sight once its page is shown
};
