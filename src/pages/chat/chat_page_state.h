#pragma once
// The chat page's controller: draws the shell's one ChatController (both rooms, the connection),
// keeps the composer field in step with the selected room's draft, and carries out the page's
// own actions: mentions, replies, pictures, the Enter key and the scroll rule. It holds nothing of
// the chat itself beyond the composer's last text, an upload flag and what it drew last.
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <functional>
#include <optional>

#include "core/chat/chat_controller.h"
#include "ui/message_list_model.h"

Q_MOC_INCLUDE("core/chat/chat_controller.h")

namespace chat_page {

// The bubble of message `id` of `channel` as the signed-in user `me` sees it; `profile` gives the
// newest known profile of a sender.
MessageBubble bubble(qint64 id, const Json& message, const std::function<Json(const Json&)>& profile,
                     qint64 me, const QString& channel);

}  // namespace chat_page

class ChatPageState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(ChatController* controller READ controller WRITE setController NOTIFY changed)
  Q_PROPERTY(QQuickItem* context READ context WRITE setContext NOTIFY changed)
  Q_PROPERTY(MessageListModel* messages READ messages CONSTANT)
  Q_PROPERTY(QString channel READ channel NOTIFY changed)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString headerIcon READ headerIcon NOTIFY changed)
  Q_PROPERTY(QString status READ status NOTIFY changed)
  Q_PROPERTY(bool connected READ connected NOTIFY changed)
  Q_PROPERTY(bool connecting READ connecting NOTIFY changed)
  Q_PROPERTY(QString connectLabel READ connectLabel NOTIFY changed)
  Q_PROPERTY(bool sending READ sending NOTIFY changed)
  Q_PROPERTY(QString sendLabel READ sendLabel NOTIFY changed)
  Q_PROPERTY(bool canSend READ canSend NOTIFY changed)
  Q_PROPERTY(bool canPickImage READ canPickImage NOTIFY changed)
  Q_PROPERTY(bool uploading READ uploading NOTIFY changed)
  Q_PROPERTY(QString quoteText READ quoteText NOTIFY changed)
  Q_PROPERTY(bool hasImage READ hasImage NOTIFY changed)
  Q_PROPERTY(QString draft READ draft NOTIFY changed)
  // What stands above the oldest message: "older" (the load button), "failed", "loaded" or
  // "syncing" (the empty room's panels), or "" (nothing).
  Q_PROPERTY(QString topEntry READ topEntry NOTIFY changed)
  Q_PROPERTY(bool loadingOlder READ loadingOlder NOTIFY changed)
  // How far the list is above its newest end, in logical pixels (set by the view as it scrolls).
  Q_PROPERTY(double distanceFromEnd READ distanceFromEnd WRITE setDistanceFromEnd NOTIFY changed)
  // The list stands less than 120 pixels above its newest end (or was never scrolled).
  Q_PROPERTY(bool nearNewest READ nearNewest NOTIFY changed)
  // The window's width decides between the side panel (wide) and the room switch.
  Q_PROPERTY(double windowWidth READ windowWidth WRITE setWindowWidth NOTIFY changed)
  Q_PROPERTY(bool wide READ wide NOTIFY changed)
  Q_PROPERTY(bool followsApplication MEMBER followsApplication)

 public:
  static constexpr double nearEnd = 120;
  static constexpr double wideFrom = 760;
  using Message = std::function<void(QString text)>;
  using Confirm = std::function<QCoro::Task<bool>(QString title, QString text, QString action)>;

  explicit ChatPageState(QObject* parent = nullptr);
  ~ChatPageState() override;

  ChatController* controller() const { return chat; }
  // The first controller given is kept; the page starts it.
  void setController(ChatController* value);
  QQuickItem* context() const { return item; }
  void setContext(QQuickItem* value);
  MessageListModel* messages() { return &model; }
  // Tests: what the user is told and asked.
  void setFeedback(Message message, Confirm confirm);

  QString channel() const;
  QString title() const;
  QString headerIcon() const;
  QString status() const;
  bool connected() const;
  bool connecting() const;
  QString connectLabel() const;
  bool sending() const;
  QString sendLabel() const;
  bool canSend() const;
  bool canPickImage() const;
  bool uploading() const { return busyUploading; }
  QString quoteText() const;
  bool hasImage() const;
  QString draft() const;
  QString topEntry() const;
  bool loadingOlder() const;
  double distanceFromEnd() const { return distance; }
  bool nearNewest() const { return distance < nearEnd; }
  double windowWidth() const { return window; }
  void setWindowWidth(double value);
  bool wide() const { return window >= wideFrom; }
  void setDistanceFromEnd(double value);

  Q_INVOKABLE void start();
  Q_INVOKABLE void pause();
  Q_INVOKABLE void reconnect();
  // A room tile or the switch: the field empties, the redraw then shows the room's own draft.
  Q_INVOKABLE void chooseRoom(const QString& channel);
  // Every edit of the field.
  Q_INVOKABLE void setDraft(const QString& text);
  // The name line or a long press on the avatar of message `row`: a mention inserted at
  // `selectionStart` (or at the end when it is negative).
  Q_INVOKABLE void mention(int row, int selectionStart);
  Q_INVOKABLE void replyTo(int row);
  Q_INVOKABLE void openAuthor(int row);
  Q_INVOKABLE void dropReply();
  Q_INVOKABLE void dropImage();
  Q_INVOKABLE void send();
  Q_INVOKABLE void loadOlder();
  Q_INVOKABLE void retryHistory();
  // The picture button; the view answers fileRequested with filePicked (empty: cancelled).
  Q_INVOKABLE void pickImage();
  Q_INVOKABLE void filePicked(const QString& path);
  // Enter in the field: true when it sent (the key is taken), false when the field keeps it.
  Q_INVOKABLE bool enterPressed(int modifiers, bool composing);

  QCoro::Task<> attach(QString path);

 Q_SIGNALS:
  void changed();
  // The field shows `text` with the cursor at `cursor`.
  void composerSet(const QString& text, int cursor);
  void focusRequested();
  void fileRequested();
  // After this frame: straight to the newest message, or there in a short animation.
  void jumpToNewest();
  void followNewest();

 private:
  void redraw();
  void rebuild();
  void lifecycle(Qt::ApplicationState state);
  bool shown() const;
  void show(const QString& text) const;

  QPointer<ChatController> chat;
  QPointer<QQuickItem> item;
  MessageListModel model;
  Message message;
  Confirm confirm;
  QString composerText;
  QString shownChannel;
  int shownCount = 0;
  double distance = 0;
  double window = 1280;
  bool busyUploading = false;
  bool applyingComposer = false;  // the field is being set by the page, not edited
  bool followsApplication = true;
  bool alive = true;
};
