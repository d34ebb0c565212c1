#pragma once
// The private messages page of the four route kinds: "dm" (a thread with one peer), "inbox" (the
// conversations), "dmPeople" (choosing a recipient) and "dmBlocks" (the block list). It starts the
// page's work while the application is in front, polls every 20 s (a thread refreshes, the first
// page of conversations reloads), blocks and unblocks after a confirmation, and keeps the
// thread's composer (text, picture, unsent body) for the next opening of the same conversation.
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariant>
#include <chrono>
#include <functional>
#include <memory>

#include "base/timers.h"
#include "core/messages/private_thread.h"
#include "look/desk_route.h"
#include "ui/async_pane_state.h"
#include "ui/message_list_model.h"
#include "ui/page_feedback.h"

class AppState;
Q_MOC_INCLUDE("core/state/app_state.h")

class PrivatePageState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(DeskRoute route READ route WRITE setRoute NOTIFY changed)
  Q_PROPERTY(AppState* appState READ appState WRITE setAppState NOTIFY changed)
  Q_PROPERTY(QQuickItem* context READ context WRITE setContext NOTIFY changed)
  Q_PROPERTY(QString kind READ kind NOTIFY changed)
  Q_PROPERTY(bool verified READ verified NOTIFY changed)
  // The thread.
  Q_PROPERTY(MessageListModel* messages READ messages CONSTANT)
  Q_PROPERTY(bool firstLoad READ firstLoad NOTIFY changed)
  Q_PROPERTY(bool available READ available NOTIFY changed)
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  Q_PROPERTY(bool sending READ sending NOTIFY changed)
  Q_PROPERTY(bool uploading READ uploading NOTIFY changed)
  Q_PROPERTY(bool showOlder READ showOlder NOTIFY changed)
  Q_PROPERTY(bool threadEmpty READ threadEmpty NOTIFY changed)
  Q_PROPERTY(QString error READ error NOTIFY changed)
  Q_PROPERTY(QVariantMap peer READ peer NOTIFY changed)
  Q_PROPERTY(QString peerName READ peerName NOTIFY changed)
  Q_PROPERTY(QString peerUid READ peerUid NOTIFY changed)
  Q_PROPERTY(QString composer READ composer NOTIFY changed)
  Q_PROPERTY(QString placeholder READ placeholder NOTIFY changed)
  Q_PROPERTY(bool hasImage READ hasImage NOTIFY changed)
  Q_PROPERTY(QString sendLabel READ sendLabel NOTIFY changed)
  // How far the thread is above its newest end, in logical pixels (set by the view as it scrolls).
  Q_PROPERTY(double distanceFromEnd READ distanceFromEnd WRITE setDistanceFromEnd NOTIFY changed)
  Q_PROPERTY(bool nearNewest READ nearNewest NOTIFY changed)
  // The lists.
  Q_PROPERTY(AsyncPaneState* pane READ pane CONSTANT)
  Q_PROPERTY(QString search READ search NOTIFY changed)
  Q_PROPERTY(QString searchField READ searchField WRITE setSearchField NOTIFY changed)
  Q_PROPERTY(int refreshTick READ refreshTick NOTIFY changed)
  Q_PROPERTY(QString listTitle READ listTitle NOTIFY changed)
  Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY changed)
  Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
  Q_PROPERTY(bool followsApplication MEMBER followsApplication)

 public:
  static constexpr std::chrono::seconds pollEvery{20};
  static constexpr double nearEnd = 120;

  explicit PrivatePageState(QObject* parent = nullptr);
  ~PrivatePageState() override;

  // Tests: timers fired by hand, and what the user is asked and told.
  void setTimers(std::unique_ptr<timers::Timers> value) { timers = std::move(value); }
  shared::Feedback& feedback() { return feedbackTo; }

  DeskRoute route() const { return shownRoute; }
  void setRoute(const DeskRoute& value);
  AppState* appState() const { return state; }
  // The first state given is kept: the composer of the conversation is restored from it.
  void setAppState(AppState* value);
  QQuickItem* context() const { return feedbackTo.context; }
  void setContext(QQuickItem* value);
  QString kind() const { return shownRoute.kind(); }
  bool verified() const;
  PrivateThread* thread() const { return conversation.get(); }

  MessageListModel* messages() { return &model; }
  bool firstLoad() const;
  bool available() const;
  bool loading() const;
  bool sending() const;
  bool uploading() const { return busyUploading; }
  bool showOlder() const;
  bool threadEmpty() const;
  QString error() const;
  QVariantMap peer() const;
  QString peerName() const;
  QString peerUid() const;
  QString composer() const;
  QString placeholder() const;
  bool hasImage() const;
  QString sendLabel() const;
  double distanceFromEnd() const { return distance; }
  void setDistanceFromEnd(double value) { distance = value; }
  bool nearNewest() const { return distance < nearEnd; }

  AsyncPaneState* pane() { return &listPane; }
  QString search() const { return submitted; }
  QString searchField() const { return field; }
  void setSearchField(const QString& value);
  int refreshTick() const { return tick; }
  bool resumed() const { return inFront; }

  // Begins or resumes the page's work (the gate's `passed` too).
  Q_INVOKABLE void start();
  QCoro::Task<> run();
  Q_INVOKABLE void refresh();
  Q_INVOKABLE void recheck();
  Q_INVOKABLE void loadOlder();
  Q_INVOKABLE void setComposer(const QString& text);
  Q_INVOKABLE void send();
  // Enter in the field: true when it went to sending (the key is taken).
  Q_INVOKABLE bool enterPressed(int modifiers, bool composing);
  // The picture button; the view answers fileRequested with filePicked (empty: cancelled).
  Q_INVOKABLE void pickImage();
  Q_INVOKABLE void filePicked(const QString& path);
  Q_INVOKABLE void dropImage();
  Q_INVOKABLE void block(qint64 peerId, bool blocked);
  QCoro::Task<> runBlock(qint64 peerId, bool blocked);
  QCoro::Task<> image();
  // The lifecycle of the application (also what its state changes call when followed).
  void applyLifecycle(Qt::ApplicationState value);

  // The lists.
  Q_INVOKABLE QVariantList rowsOf(const QVariant& result) const;
  Q_INVOKABLE bool hasMore(const QVariant& result) const;
  QString listTitle() const;
  QString emptyTitle() const;
  QString emptyText() const;
  Q_INVOKABLE void submitSearch();
  Q_INVOKABLE void openPage(int page);
  Q_INVOKABLE void openRow(qint64 id);
  Q_INVOKABLE void openAuthor(qint64 id);
  Q_INVOKABLE void openPeople();
  Q_INVOKABLE void openBlocks();
  Q_INVOKABLE void openMore(const QVariant& result);

 Q_SIGNALS:
  void changed();
  // The field shows `text` with the cursor at its end.
  void composerSet(const QString& text);
  void fileRequested();
  // After this frame: to the thread's newest message.
  void jumpToNewest();

 private:
  void rebuild();
  void startList();
  void stopPoll();
  void poll();
  // `refreshTick` + 1: the list on screen loads again.
  void reloadList();
  void open(const DeskRoute& route) const;

  DeskRoute shownRoute;
  QPointer<AppState> state;
  qint64 openedUid = 0;
  int openedGeneration = 0;
  double distance = 0;
  std::unique_ptr<timers::Timers> timers;
  std::unique_ptr<PrivateThread> conversation;
  MessageListModel model;
  AsyncPaneState listPane;
  shared::Feedback feedbackTo = shared::Feedback::at(nullptr, QStringLiteral("messages"));
  shared::ViewAnswer filePick;
  QString field;
  QString submitted;
  int tick = 0;
  int pollTimer = 0;
  bool inFront = true;
  bool busyUploading = false;
  bool followsApplication = true;
  bool alive = true;
  bool routeSet = false;
};
