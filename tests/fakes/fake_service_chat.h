#pragma once
// The client's own service as far as the chat rooms go, with state: the two rooms' messages, their
// REST pages, the room sockets ("/ws?channel=") with "ready", "message" and "error" frames, sends
// that are echoed to the room (a repeated client id echoes the stored message again instead of
// doubling it), and chat pictures (upload and download). Shared by the tests and the demo.
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <nlohmann/json.hpp>

class FakeServer;
class QWebSocket;

// Chat pictures by id: "/media/v1/images?scope=&target=" stores a JPEG, "/media/v1/images/<id>"
// hands it back.
class FakeChatImages {
 public:
  using Json = nlohmann::ordered_json;
  using Who = std::function<qint64(const QByteArray& authorization)>;
  FakeChatImages(FakeServer& service, Who who);
  QByteArray bytes(const QString& id) const { return stored.value(id); }
  QString add(const QByteArray& jpeg);  // the new id
  QList<QString> uploads;               // "scope:target" of each upload, in order

 private:
  QHash<QString, QByteArray> stored;
};

class FakeChatService : public QObject {
  Q_OBJECT
 public:
  using Json = nlohmann::ordered_json;
  // The user a bearer header belongs to (0: none), and a user's profile record.
  using Who = std::function<qint64(const QByteArray& authorization)>;
  using Profile = std::function<Json(qint64 id)>;

  FakeChatService(FakeServer& service, Who who, Profile profile, QObject* parent = nullptr);
  ~FakeChatService() override;

  // A message of `sender` stored in the room and pushed to its sockets. `extra` keys (image,
  // reply_to, mentions, created_at, client_id) replace the defaults.
  Json post(const QString& channel, qint64 sender, const QString& text, Json extra = Json::object());
  // A stored message, for history that is older than the sockets.
  Json store(const QString& channel, qint64 sender, const QString& text, const QString& createdAt,
             Json extra = Json::object());
  const QList<Json>& messages(const QString& channel) const { return rooms[channel]; }
  Json find(const QString& channel, qint64 id) const;

  // Open sockets of a room (or of both rooms for an empty channel).
  int connections(const QString& channel = {}) const;
  // Closes every open socket with `code`.
  void closeAll(int code);
  // Pushes a raw text frame to the open sockets of a room.
  void push(const QString& channel, const QString& text);

  // Every send frame received, in order.
  QList<Json> sends;
  // Sends are stored but not echoed (the echo "got lost"); a later history page still holds them.
  bool silent = false;
  // Sends are not even stored (lost on the way).
  bool swallow = false;
  // Sockets are closed right after the handshake, before "ready" (a service that keeps failing).
  bool refuseSockets = false;
  // Another socket of the same account is closed with 4001 when a new one opens.
  bool kickOtherClients = true;
  // The time written into new messages; none: now.
  std::function<QString()> now;
  // Called after a send became a message (the demo's members answer through it).
  std::function<void(const QString& channel, const Json& message)> onMessage;

 Q_SIGNALS:
  void socketOpened(const QString& channel);
  void sendReceived(const Json& frame);

 private:
  struct Client {
    QPointer<QWebSocket> socket;
    QString channel;
    qint64 user = 0;
  };
  void opened(QWebSocket* socket);
  void text(const Client& client, const QString& text);
  Json page(const QString& channel, qint64 after, qint64 before, int limit) const;
  Json reference(const QString& channel, const Json& id) const;
  void broadcast(const QString& channel, const Json& message);
  QString timeNow() const;

  Who who;
  Profile profile;
  mutable QMap<QString, QList<Json>> rooms;
  QList<Client> clients;
  qint64 nextId = 1000;
};
