#pragma once
// The chat-room client of one desktop shell: both rooms' messages and drafts, the participants'
// profiles, and the one live connection to the selected room. The newest page comes over the
// service's REST interface, new messages over a WebSocket ("ready", "profile", "message" and
// "error" frames); sends go out on the socket and wait 12 s for their echo, a retry repeats the
// identical frame. A lost socket is opened again after 1, 2, 4, 8 and then 16 s; close code 4001
// (the account entered from another client) and 4003 (the identity is no longer accepted) stop it.
//
// Every asynchronous step and socket event captures the connection generation, the room and the
// user id when it begins and ends silently when any of them moved (or the controller was paused
// or disposed), so at most one socket ever delivers into the rooms.
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "base/json.h"
#include "base/timers.h"
#include "core/chat/chat_room.h"
#include "core/net/socket_connector.h"

class Session;
class QWebSocket;

class ChatController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("owned by the desktop shell")
  Q_PROPERTY(QString channel READ channel NOTIFY changed)
  Q_PROPERTY(QString status READ status NOTIFY changed)
  Q_PROPERTY(bool connected READ connected NOTIFY changed)
  Q_PROPERTY(bool connecting READ connecting NOTIFY changed)

 public:
  static constexpr std::chrono::seconds pingEvery{35};
  static constexpr std::chrono::seconds echoWait{12};
  static constexpr int maxTextPoints = 300;
  // Live messages are taken into the rooms at most this often (one frame of the UI).
  static constexpr std::chrono::milliseconds frameInterval{16};

  struct Options {
    std::unique_ptr<timers::Timers> timers;  // none: Qt's
    std::function<QDateTime()> clock;        // none: the wall clock
  };
  // Where live messages and the room on screen are reported (the notice engine).
  struct NoticeFeed {
    std::function<void(const QString& channel)> viewChannel;
    std::function<void(const Json& message, const QString& channel)> acceptChat;
  };

  explicit ChatController(Session& session, QObject* parent = nullptr);
  ChatController(Session& session, Options options, QObject* parent = nullptr);
  ~ChatController() override;

  void setNoticeFeed(NoticeFeed feed) { notices = std::move(feed); }
  Session& session() const { return state; }
  SocketConnector& socketConnector();

  QString channel() const { return selected; }
  QString status() const { return statusText; }
  bool connected() const { return isConnected; }
  bool connecting() const { return isConnecting; }
  bool wanted() const { return isWanted; }
  bool disposed() const { return isDisposed; }
  int generation() const { return connection; }
  int attempts() const { return delays; }
  ChatRoom& room() { return rooms_.at(selected); }
  const std::map<QString, ChatRoom>& rooms() const { return rooms_; }
  ChatRoom& roomOf(const QString& channel) { return rooms_.at(channel); }
  const std::map<qint64, Json>& profiles() const { return people; }

  // Wishes for a connection and opens one when the identity is verified. A second start while a
  // connection stands or is being opened is ignored, unless `reconnect`.
  QCoro::Task<> start(bool reconnect = false);
  // No longer wished for: the connection is dropped.
  void pause();
  // Switches to the other room (reconnecting when wanted); an unknown or the same room does nothing.
  QCoro::Task<> choose(QString channel);
  // Notifies, unless disposed (after the page changed a room's picture or reply).
  void update();
  // The freshest known profile of a sender record, else the record itself.
  Json profile(const Json& sender) const;
  // Sends the selected room's draft, or re-sends its pending frame.
  void send();
  // Loads the page below the lowest kept message; its failure reaches the caller.
  QCoro::Task<> older();
  // Loads the newest page of the selected room again.
  QCoro::Task<> retryHistory();
  // Final: not wanted, disconnected, timers off, listeners released.
  void dispose();

 Q_SIGNALS:
  void changed();

 private:
  struct Step {
    int generation = 0;
    QString channel;
    qint64 uid = 0;
  };
  Step capture() const;
  bool valid(const Step& step) const;
  void notify();
  void detach();
  void stopTimer(int& handle);
  QCoro::Task<> connectRoom();
  QCoro::Task<> history(Step step, QString token);
  QCoro::Task<> syncProfile(Step step);
  void reconnect(const Step& step);
  void closed(const Step& step, int code);
  void frame(const Step& step, const QString& text);
  void malformed(const Step& step);
  // A merge into the room of `channel`; an echo ends the wait for it.
  void merge(const QString& channel, const Json& page);
  // "message" frames are gathered and taken into the room once per frame of the UI: a flood of
  // them costs one merge and one redraw per frame, and what waits is cut to the room's cap.
  void queue(const Step& step, const Json& frame);
  void flush();
  void storeProfile(const Json& user);

  Session& state;
  std::unique_ptr<timers::Timers> timers;
  std::function<QDateTime()> clock;
  NoticeFeed notices;
  std::map<QString, ChatRoom> rooms_;
  std::map<qint64, Json> people;
  QString selected = QStringLiteral("1");
  QString statusText = QStringLiteral("连接后开始聊天");
  struct Batch {
    Step step;
    std::map<qint64, Json> messages;  // the newest ChatRoom::keep of the frames gathered, by id
    std::optional<Json> echo;         // the echo of the pending send, whatever its id
    std::optional<bool> hasOlder;
  };
  std::optional<Batch> batch;
  QTimer batchTimer;
  WebSocketPtr socket;
  std::unique_ptr<SocketConnector> connector;
  int pingTimer = 0;
  int reconnectTimer = 0;
  int ackTimer = 0;
  int connection = 0;
  int delays = 0;
  bool isWanted = false;
  bool isConnected = false;
  bool isConnecting = false;
  bool isDisposed = false;
};
