/*
 * Simulates two chat rooms and their pictures in memory, over REST and WebSockets. A socket is
 * admitted by opened, its frames go to text, and an accepted send is put in rooms by store and
 * then broadcast to that room's sockets. History pages read the same rooms, so a message whose
 * echo was suppressed can still be fetched. Identity comes from the injected who function, where 0
 * means nobody, and the sender records come from profile.
 */
#include "fake_service_chat.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QUrlQuery>
#include <QWebSocket>
#include <algorithm>

#include "fake_server.h"

namespace {
using Json = nlohmann::ordered_json;
FakeReply refused() { return FakeReply::json(Json{{"error", "请先认证墨舍账号"}}, 401); }

// Yields 0 for a missing or non-integer id, which stays below the ids handed out from nextId.
qint64 idOf(const Json& message) {
  const Json& id = message.contains("id") ? message["id"] : Json();
  return id.is_number_integer() ? id.get<qint64>() : 0;
}
}  // namespace

FakeChatImages::FakeChatImages(FakeServer& service, Who who) {
  service.on("POST", "/media/v1/images", [this, who](const RecordedRequest& request) {
    if (who(request.header("Authorization")) == 0) return refused();
    if (request.body.isEmpty()) return FakeReply::json(Json{{"error", "图片为空"}}, 400);
    // Logged after the identity and empty-body checks, so refused uploads do not show up in
    // uploads.
    uploads.append(request.queryItem("scope") + ":" + request.queryItem("target"));
    const QString id = add(request.body);
    return FakeReply::json(Json{{"image", {{"id", id.toStdString()}, {"width", 0}, {"height", 0}}}});
  });
  service.onPrefix("GET", "/media/v1/images/", [this, who](const RecordedRequest& request) {
    if (who(request.header("Authorization")) == 0) return refused();
    const QString id = request.path.mid(QStringLiteral("/media/v1/images/").size());
    if (!stored.contains(id)) return FakeReply::json(Json{{"error", "图片已过期"}}, 404);
    return FakeReply::text(stored.value(id), 200, "image/jpeg");
  });
}

QString FakeChatImages::add(const QByteArray& jpeg) {
  // The id is the MD5 of the bytes, so the same picture added twice gets the same id and occupies
  // one entry.
  const QString id = QString::fromLatin1(QCryptographicHash::hash(jpeg, QCryptographicHash::Md5).toHex());
  stored.insert(id, jpeg);
  return id;
}

FakeChatService::FakeChatService(FakeServer& service, Who whoIs, Profile profileOf, QObject* parent)
    : QObject(parent), who(std::move(whoIs)), profile(std::move(profileOf)) {
  // These keys are what the contains checks for history and sockets accept, so both rooms must
  // exist before the first message.
  rooms.insert(QStringLiteral("1"), {});
  rooms.insert(QStringLiteral("2"), {});
  service.onPrefix("GET", "/v1/channels/", [this](const RecordedRequest& request) {
    if (who(request.header("Authorization")) == 0) return refused();
    const QStringList parts = request.path.split(QLatin1Char('/'));  // "", v1, channels, N, messages
    // The leading slash makes an empty first part: "/v1/channels/1/messages" splits into five
    // parts with the room at index 3.
    if (parts.size() != 5 || parts[4] != QLatin1String("messages") || !rooms.contains(parts[3]))
      return FakeReply::json(Json{{"error", "频道不存在"}}, 404);
    // A missing or unreadable limit converts to 0 and is raised to 1; 50 is cut to 30. Missing
    // after and before values also become 0, which page treats as no bound.
    const int limit = std::clamp(request.queryItem("limit").toInt(), 1, 30);
    return FakeReply::json(page(parts[3], request.queryItem("after").toLongLong(),
                                request.queryItem("before").toLongLong(), limit));
  });
  service.acceptWebSocket(QStringLiteral("/ws"));
  connect(&service, &FakeServer::webSocketConnected, this, &FakeChatService::opened);
}

FakeChatService::~FakeChatService() = default;

QString FakeChatService::timeNow() const {
  if (now) return now();
  // Without an injected clock the time is written with a fixed UTC+8 offset, independent of the
  // machine's time zone.
  return QDateTime::currentDateTime().toOffsetFromUtc(8 * 3600).toString(Qt::ISODate);
}

Json FakeChatService::page(const QString& channel, qint64 after, qint64 before, int limit) const {
  QList<Json> candidates;
  for (const Json& message : rooms[channel]) {
    const qint64 id = idOf(message);
    // Both bounds are exclusive, so a client can pass the oldest or newest id it holds without
    // getting that message again.
    if (id > after && (before <= 0 || id < before)) candidates.append(message);
  }
  Json list = Json::array();
  // Keeps the newest matches in stored order. With 40 candidates and a limit of 30 the loop starts
  // at index 10, and has_older is true because ten were left out.
  for (qsizetype i = std::max<qsizetype>(0, candidates.size() - limit); i < candidates.size(); ++i)
    list.push_back(candidates[i]);
  return Json{{"messages", list}, {"has_older", candidates.size() > limit}};
}

Json FakeChatService::find(const QString& channel, qint64 id) const {
  for (const Json& message : rooms[channel])
    if (idOf(message) == id) return message;
  return Json();
}

// Builds the short quote carried by a reply. Null means the id is not an integer or is not in this
// room, and text then leaves out reply_to. The lookups rely on store having filled in text and
// image, and on the profile having id and nickname.
Json FakeChatService::reference(const QString& channel, const Json& id) const {
  const Json target = id.is_number_integer() ? find(channel, id.get<qint64>()) : Json();
  if (!target.is_object()) return Json();
  return Json{{"sender", {{"id", target["sender"]["id"]}, {"nickname", target["sender"]["nickname"]}}},
              {"text", target["text"]},
              {"has_image", target["image"].is_object()}};
}

Json FakeChatService::store(const QString& channel, qint64 sender, const QString& text,
                            const QString& createdAt, Json extra) {
  // The id is incremented first and braced elements are evaluated left to right, so client_id uses
  // the same number: the first message is 1001 and its default client_id is 3e9 padded with zeros
  // to 24 digits.
  Json message{{"id", ++nextId},
               {"channel", channel.toStdString()},
               {"sender", profile(sender)},
               {"client_id", QString::number(nextId, 16).rightJustified(24, QLatin1Char('0')).toStdString()},
               {"text", text.toStdString()},
               {"image", nullptr},
               {"mentions", Json::array()},
               {"created_at", createdAt.toStdString()}};
  // Keys in extra overwrite the defaults or add new fields, which is how reply_to gets in. This
  // has to run before the append, since rooms holds a copy.
  for (auto it = extra.begin(); it != extra.end(); ++it) message[it.key()] = it.value();
  rooms[channel].append(message);
  return message;
}

Json FakeChatService::post(const QString& channel, qint64 sender, const QString& text, Json extra) {
  const Json message = store(channel, sender, text, timeNow(), std::move(extra));
  broadcast(channel, message);
  return message;
}

void FakeChatService::broadcast(const QString& channel, const Json& message) {
  const QString frame = QString::fromStdString(Json{
      {"type", "message"},
      {"channel", channel.toStdString()},
      {"messages", Json::array({message})}}.dump());
  push(channel, frame);
}

void FakeChatService::push(const QString& channel, const QString& text) {
  // Entries outlive their sockets until opened prunes them, so both the guarded pointer and the
  // connection state are checked before sending.
  for (const Client& client : clients)
    if (client.socket && client.channel == channel &&
        client.socket->state() == QAbstractSocket::ConnectedState)
      client.socket->sendTextMessage(text);
}

int FakeChatService::connections(const QString& channel) const {
  int count = 0;
  for (const Client& client : clients)
    if (client.socket && client.socket->state() == QAbstractSocket::ConnectedState &&
        (channel.isEmpty() || client.channel == channel))
      ++count;
  return count;
}

// The entries stay in clients; connections stops counting them because it looks at the socket
// state.
void FakeChatService::closeAll(int code) {
  for (const Client& client : clients)
    if (client.socket && client.socket->state() == QAbstractSocket::ConnectedState)
      client.socket->close(QWebSocketProtocol::CloseCode(code), QStringLiteral("closed by the test"));
}

void FakeChatService::opened(QWebSocket* socket) {
  // The server's signal may concern a socket for another path, which is left alone here.
  if (socket->requestUrl().path() != QLatin1String("/ws")) return;
  const QString channel = QUrlQuery(socket->requestUrl()).queryItemValue(QStringLiteral("channel"));
  const qint64 user = who(socket->request().rawHeader("Authorization"));
  // Identity is checked before refuseSockets and the room, so an unknown user gets 4003 whatever
  // else is wrong. A socket turned away by these checks is not added to clients and gets no ready
  // frame.
  if (user == 0) {
    socket->close(QWebSocketProtocol::CloseCode(4003), QStringLiteral("identity expired"));
    return;
  }
  if (refuseSockets) {
    socket->close(QWebSocketProtocol::CloseCodeBadOperation, QStringLiteral("try again"));
    return;
  }
  if (!rooms.contains(channel)) {
    socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("no such room"));
    return;
  }
  clients.removeIf([](const Client& client) { return !client.socket; });
  // Runs before the new socket is appended, so the newcomer does not close itself. The room is not
  // compared: a user entering room 2 loses the socket in room 1.
  if (kickOtherClients) {
    for (const Client& client : clients)
      if (client.user == user && client.socket && client.socket->state() == QAbstractSocket::ConnectedState)
        client.socket->close(QWebSocketProtocol::CloseCode(4001), QStringLiteral("entered elsewhere"));
  }
  const Client client{socket, channel, user};
  clients.append(client);
  // The lambda holds its own Client copy, because references into the list would not survive later
  // appends and removals. Its QPointer turns null when the socket is destroyed.
  connect(socket, &QWebSocket::textMessageReceived, this,
          [this, client](const QString& frame) { text(client, frame); });
  socket->sendTextMessage(QString::fromStdString(
      Json{{"type", "ready"}, {"channel", channel.toStdString()}, {"user", profile(user)}}.dump()));
  // Emitted after the ready frame is sent and the client is listed, so a slot can already push to
  // this room.
  Q_EMIT socketOpened(channel);
}

void FakeChatService::text(const Client& client, const QString& frame) {
  if (!client.socket) return;
  if (frame == QLatin1String("ping")) {
    client.socket->sendTextMessage(QStringLiteral("pong"));
    return;
  }
  const QByteArray bytes = frame.toUtf8();
  // Parsing without exceptions turns malformed text into a discarded value, which fails the object
  // test and is ignored without an answer.
  const Json sent = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
  if (!sent.is_object() || sent.value("type", Json()) != Json("send")) return;
  // Recorded before validation and before swallow, so sends also holds frames that are refused or
  // dropped.
  sends.append(sent);
  Q_EMIT sendReceived(sent);
  if (swallow) return;
  auto refuse = [&](const char* reason) {
    client.socket->sendTextMessage(QString::fromStdString(
        Json{{"type", "error"}, {"channel", client.channel.toStdString()}, {"error", reason}}.dump()));
  };
  if (sent.value("channel", Json()) != Json(client.channel.toStdString())) return refuse("频道不匹配");
  const QString body = QString::fromStdString(sent.value("text", Json("")).get<std::string>());
  // Counts code points rather than UTF-16 units, so an emoji outside the basic plane counts as 1,
  // not 2. A text of 300 passes and 301 is refused.
  if (body.toUcs4().size() > 300) return refuse("每条消息最多300字");
  const Json imageId = sent.value("image_id", Json());
  // Blank text is accepted when a picture id comes with it.
  if (body.trimmed().isEmpty() && !imageId.is_string()) return refuse("消息不能为空");
  const Json clientId = sent.value("client_id", Json());
  for (const Json& message : rooms[client.channel]) {
    // A repeat is recognised by sender and client_id together within this room, so two users may
    // use the same client_id. The check must come before store, or a resend would get a second id.
    if (message["sender"]["id"] == Json(client.user) && message["client_id"] == clientId) {
      // The same frame again: the stored message is the answer, nothing is doubled.
      if (!silent) broadcast(client.channel, message);
      return;
    }
  }
  Json extra{{"client_id", clientId}};
  extra["image"] = imageId.is_string() ? Json{{"id", imageId}} : Json();
  const Json reply = reference(client.channel, sent.value("reply_to_id", Json(0)));
  if (reply.is_object()) extra["reply_to"] = reply;
  Json mentioned = Json::array();
  for (const Json& id : sent.value("mentions", Json::array())) mentioned.push_back(Json{{"id", id}});
  extra["mentions"] = mentioned;
  // Uses store and broadcast separately instead of post, so silent can hold back the echo while
  // the message is kept for history.
  const Json message = store(client.channel, client.user, body, timeNow(), extra);
  if (!silent) broadcast(client.channel, message);
  // Called after the echo, so a message posted from the callback reaches the sockets after the one
  // it answers.
  if (onMessage) onMessage(client.channel, message);
}
