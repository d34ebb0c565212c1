#pragma once
// The article page: one site post read through "post/info", its body converted for the reader,
// its download cards, the favourite, the reading size and the reading history. In preview mode it
// shows the signed-in author's unpublished post to that author only.
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariantList>
#include <QVariantMap>

#include "base/json.h"
#include "core/reader/reader_document.h"
#include "core/state/app_state.h"
#include "ui/async_pane_state.h"

class ArticlePageState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(AppState* appState READ appState WRITE setAppState NOTIFY changed)
  Q_PROPERTY(qint64 postId READ postId WRITE setPostId NOTIFY changed)
  Q_PROPERTY(bool preview READ preview WRITE setPreview NOTIFY changed)
  Q_PROPERTY(AsyncPaneState* pane READ pane CONSTANT)
  Q_PROPERTY(bool accountSwitched READ accountSwitched NOTIFY changed)
  Q_PROPERTY(QString title READ title NOTIFY postChanged)
  Q_PROPERTY(QString bodyHtml READ bodyHtml NOTIFY postChanged)
  // The body is being converted for the reader (off the event loop); bodyHtml and resources follow.
  Q_PROPERTY(bool converting READ converting NOTIFY postChanged)
  Q_PROPERTY(QVariantMap author READ author NOTIFY postChanged)
  Q_PROPERTY(QString authorName READ authorName NOTIFY postChanged)
  Q_PROPERTY(QString metaLine READ metaLine NOTIFY postChanged)
  Q_PROPERTY(QVariantList categories READ categories NOTIFY postChanged)
  Q_PROPERTY(QVariantList resources READ resources NOTIFY postChanged)
  Q_PROPERTY(qint64 authorId READ authorId NOTIFY postChanged)
  Q_PROPERTY(bool commentsClosed READ commentsClosed NOTIFY postChanged)
  Q_PROPERTY(bool favorite READ favorite NOTIFY postChanged)
  Q_PROPERTY(bool favoriteBusy READ favoriteBusy NOTIFY postChanged)
  Q_PROPERTY(QString sourceUrl READ sourceUrl NOTIFY changed)
  Q_PROPERTY(QString siteButtonText READ siteButtonText NOTIFY changed)
  Q_PROPERTY(double fontSize READ fontSize NOTIFY changed)

 public:
  explicit ArticlePageState(QObject* parent = nullptr);
  ~ArticlePageState() override;

  AppState* appState() const { return state; }
  void setAppState(AppState* value);
  qint64 postId() const { return id; }
  void setPostId(qint64 value);
  bool preview() const { return previewMode; }
  void setPreview(bool value);
  AsyncPaneState* pane() const { return paneState; }

  // Captures the account and starts loading (the page calls it once its fields are set).
  Q_INVOKABLE void start();

  bool accountSwitched() const;
  const Json& post() const { return record; }
  QString title() const;
  QString bodyHtml() const { return document.html(); }
  bool converting() const { return convertingBody; }
  QVariantMap author() const;
  QString authorName() const;
  QString metaLine() const;
  QVariantList categories() const;
  QVariantList resources() const;
  qint64 authorId() const;
  bool commentsClosed() const;
  bool favorite() const;
  bool favoriteBusy() const { return favoriteRunning; }
  bool historyRecorded() const { return historyDone; }
  QString sourceUrl() const;
  QString siteButtonText() const;
  double fontSize() const;

  // The loader of the pane, as a coroutine (tests call it directly).
  QCoro::Task<Json> load();

  Q_INVOKABLE void toggleFavorite(QQuickItem* context);
  QCoro::Task<> favoriteTask(QPointer<QQuickItem> context);
  Q_INVOKABLE void copyLink(QQuickItem* context);
  Q_INVOKABLE void openOnSite(QQuickItem* context);
  Q_INVOKABLE void openAuthor(QQuickItem* context);
  Q_INVOKABLE void openCategory(QQuickItem* context, int index);
  Q_INVOKABLE void continueEditing(QQuickItem* context);
  Q_INVOKABLE void openResource(QQuickItem* context, const QString& address);
  Q_INVOKABLE void copyResource(QQuickItem* context, const QString& address);
  Q_INVOKABLE void setFontSize(double size);

 Q_SIGNALS:
  void changed();
  void postChanged();

 private:
  static QCoro::Task<> favoriteRequest(QPointer<ArticlePageState> self, QPointer<AppState> app, bool was,
                                       Json postId);
  void answerChanged();
  void convertBody(Json content);
  void recordHistory();

  QPointer<AppState> state;
  qint64 id = 0;
  bool previewMode = false;
  AsyncPaneState* paneState;
  bool begun = false;
  qint64 capturedUid = 0;
  int capturedGeneration = 0;

  Json answer;  // the pane's data last converted
  Json record = Json::object();
  ReaderDocument document;
  bool convertingBody = false;
  quint64 conversion = 0;  // of the newest conversion asked for
  bool favoriteRunning = false;
  bool historyDone = false;
};
