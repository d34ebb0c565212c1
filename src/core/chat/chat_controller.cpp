/*
 * Runs the live connection of the selected chat room and feeds what arrives into the rooms.
 * start() and choose() lead to connectRoom(), which drops the old connection through detach(),
 * captures a Step, starts loading the newest page and the profile, and opens the socket. Incoming
 * text goes to frame(); messages are gathered by queue() until flush() merges them and reports
 * them to the notice feed. Coroutines, socket handlers and the reconnect timer carry their Step
 * and test it with valid(), and raising `connection` in detach() is what makes older ones stale.
 */
#include "core/chat/chat_controller.h"

#include <QWebSocket>
#include <algorithm>

#include "base/code_points.h"
#include "base/outside_json.h"
#include "core/chat/chat_records.h"
#include "core/diagnostics/zone.h"
#include "core/net/api.h"
#include "core/net/service_api.h"
#include "core/state/session.h"

ChatController::ChatController(Session& session, QObject* parent)
    : ChatController(session, Options{}, parent) {}

ChatController::ChatController(Session& session, Options options, QObject* parent)
    : QObject(parent),
      state(session),
      timers(options.timers ? std::move(options.timers) : timers::qt()),
      clock(options.clock ? std::move(options.clock) : [] { return QDateTime::currentDateTimeUtc(); }) {
  // room() and roomOf() use at(), which throws for an unknown key, so each selectable channel has
  // to be in the map from here on, including the initial "1".
  for (const QString& channel : chat::channels) rooms_.emplace(channel, ChatRoom{});
  batchTimer.setSingleShot(true);
  batchTimer.setInterval(frameInterval);
  connect(&batchTimer, &QTimer::timeout, this, &ChatController::flush);
}

ChatController::~ChatController() {
  isDisposed = true;
  isWanted = false;
  detach();
}

SocketConnector& ChatController::socketConnector() {
  if (!connector) connector = std::make_unique<SocketConnector>();
  return *connector;
}

ChatController::Step ChatController::capture() const { return Step{connection, selected, state.uid()}; }

// The user id is compared too, since the generation moves only in detach() and would not by itself
// show a change of identity in the session.
bool ChatController::valid(const Step& step) const {
  return !isDisposed && isWanted && connection == step.generation && selected == step.channel &&
         state.uid() == step.uid;
}

void ChatController::notify() {
  if (!isDisposed) Q_EMIT changed();
}

void ChatController::update() { notify(); }

void ChatController::stopTimer(int& handle) {
  if (handle > 0) timers->stop(handle);
  handle = 0;
}

// Ends the current connection and makes each Step captured so far stale. Messages waiting in the
// batch are dropped unmerged. `sending` is cleared but `pending` stays in the rooms, so send() can
// repeat the same frame after a reconnect.
void ChatController::detach() {
  if (connector) connector->cancel();
  ++connection;
  isConnected = false;
  isConnecting = false;
  stopTimer(pingTimer);
  stopTimer(reconnectTimer);
  stopTimer(ackTimer);
  batch.reset();
  batchTimer.stop();
  for (auto& [channel, room] : rooms_) {
    room.sending = false;
    room.loadingOlder = false;
  }
  if (socket) {
    QObject::disconnect(socket.get(), nullptr, this, nullptr);
    socket->close();
    socket.reset();
  }
}

QCoro::Task<> ChatController::start(bool reconnect) {
  if (isDisposed) co_return;
  // While reconnect() waits out its delay both flags are false, so a start() passes here and
  // connects at once; detach() then stops the waiting timer. Without a verified identity only the
  // wish is recorded.
  if (!reconnect && isWanted && (isConnected || isConnecting)) co_return;
  isWanted = true;
  if (state.verified()) co_await connectRoom();
}

void ChatController::pause() {
  isWanted = false;
  detach();
}

QCoro::Task<> ChatController::choose(QString channel) {
  if (isDisposed || channel == selected || !rooms_.count(channel)) co_return;
  // Comes before the switch, so no step or batch of the old room carries over into the new one. An
  // unknown channel was refused above because room() would throw on it.
  detach();
  selected = channel;
  if (notices.viewChannel) notices.viewChannel(channel);
  notify();
  if (isWanted) co_await connectRoom();
}

void ChatController::dispose() {
  isDisposed = true;
  isWanted = false;
  detach();
  QObject::disconnect(this, &ChatController::changed, nullptr, nullptr);
}

Json ChatController::profile(const Json& sender) const {
  const auto it = people.find(api::number(api::member(sender, "id")));
  return it != people.end() ? it->second : sender;
}

void ChatController::storeProfile(const Json& user) {
  if (!user.is_object()) return;
  people[api::number(api::member(user, "id"))] = user;
}

QCoro::Task<> ChatController::connectRoom() {
  if (!isWanted || isDisposed || !state.verified()) co_return;
  // The order counts: detach() raises the generation, so a Step captured before it would be stale
  // at once.
  detach();
  const Step step = capture();
  const QString token = state.token();
  isConnecting = true;
  zone::detach(history(step, token));
  zone::detach(syncProfile(step));
  statusText = QStringLiteral("正在连接频道") + chat::channelWord(step.channel) + QStringLiteral("…");
  notify();

  QPointer<ChatController> self(this);
  std::exception_ptr failure;
  WebSocketPtr opened;
  try {
    const QString address = chat::socketAddress(state.service().socketOrigin(), step.channel);
    http::Headers headers{{"Authorization", (QStringLiteral("Bearer ") + token).toUtf8()}};
    auto opening = socketConnector().connect(address, std::move(headers));
    opened = co_await std::move(opening);
  } catch (...) {
    failure = std::current_exception();
  }
  // `self` is tested first because the controller may be gone after the wait. A socket that opened
  // for a stale step is closed here, so it never delivers beside a newer one.
  if (!self || !self->valid(step)) {
    if (opened) opened->close();
    co_return;
  }
  if (failure) {
    statusText = api::failureText(failure);
    notify();
    // An address that would hand the token over in the clear is no passing fault: trying it again
    // would refuse again, so the client stops here.
    try {
      std::rethrow_exception(failure);
    } catch (const ApiFailure& refused) {
      if (refused.message() == chat::insecureSocketText) {
        // isWanted stays set and both flags are down, so a later start() can try again.
        isConnecting = false;
        notify();
        co_return;
      }
    } catch (...) {
    }
    reconnect(step);
    co_return;
  }
  socket = std::move(opened);
  QWebSocket* live = socket.get();
  connect(live, &QWebSocket::textMessageReceived, this,
          [this, step](const QString& text) { frame(step, text); });
  connect(live, &QWebSocket::binaryMessageReceived, this,
          [this, step](const QByteArray&) { malformed(step); });
  // A failing socket can signal both error and disconnected. Whichever comes second finds the
  // timer armed and reconnect() returns, while closed() still gets to see the close code.
  connect(live, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this, step] {
    if (valid(step)) reconnect(step);
  });
  connect(live, &QWebSocket::disconnected, this, [this, step, live] {
    if (valid(step)) closed(step, int(live->closeCode()));
  });
  pingTimer = timers->start(pingEvery, true, [this, step] {
    if (valid(step) && socket) socket->sendTextMessage(QStringLiteral("ping"));
  });
}

void ChatController::closed(const Step& step, int code) {
  if (code == 4003 || code == 4001) {
    // An error signal may have armed a retry just before, which would undo the stop.
    stopTimer(reconnectTimer);
    stopTimer(pingTimer);
    isConnected = false;
    isConnecting = false;
    room().sending = false;
    if (code == 4003) {
      statusText = QStringLiteral("墨舍认证已过期，请重新认证");
      state.expireIdentity();
    } else {
      statusText = QStringLiteral("此账号已在另一个客户端进入，点击重连可切回");
    }
    notify();
    return;
  }
  reconnect(step);
}

void ChatController::reconnect(const Step& step) {
  if (!valid(step) || reconnectTimer > 0) return;
  isConnected = false;
  isConnecting = false;
  room().sending = false;
  statusText = QStringLiteral("连接断开，正在重连…");
  notify();
  // `delays` of 0, 1, 2 and 3 give 1, 2, 4 and 8 seconds; 4 or more gives 16. Only a "ready" frame
  // resets the count, so a socket that opens and drops before it does not start over at 1.
  const int seconds = 1 << std::clamp(delays, 0, 4);
  ++delays;
  reconnectTimer = timers->start(std::chrono::seconds(seconds), false, [this, step] {
    reconnectTimer = 0;
    if (valid(step)) zone::detach(connectRoom());
  });
}

void ChatController::malformed(const Step& step) {
  if (!valid(step)) return;
  statusText = QStringLiteral("收到的消息格式异常");
  notify();
}

void ChatController::frame(const Step& step, const QString& text) {
  if (!valid(step)) return;
  if (text == QLatin1String("pong")) return;
  const QByteArray bytes = text.toUtf8();
  const Json decoded = api::decode(bytes);
  if (decoded.is_discarded()) {
    malformed(step);
    return;
  }
  const Json value = api::object(decoded);
  if (!chat::inChannel(value, step.channel)) return;
  const QString type = api::text(api::member(value, "type"));
  if (type == QLatin1String("message")) {
    queue(step, value);
    return;
  }
  // Other frames keep their place after the messages before them.
  flush();
  // flush() runs the notice callbacks, which may have switched rooms or paused the controller.
  if (!valid(step)) return;
  if (type == QLatin1String("ready")) {
    isConnected = true;
    isConnecting = false;
    delays = 0;
    storeProfile(api::member(value, "user"));
    statusText = QStringLiteral("已连接 · 墨舍认证 · UID ") + QString::number(step.uid);
  } else if (type == QLatin1String("profile")) {
    storeProfile(api::member(value, "user"));
  } else if (type == QLatin1String("error")) {
    room().sending = false;
    const Json& reason = api::member(value, "error");
    statusText = reason.is_null() ? QStringLiteral("发送失败，请重试")
                                  : (reason.is_string() ? QString::fromStdString(reason.get<std::string>())
                                                        : QString::fromStdString(reason.dump()));
  }
  notify();
}

// Messages are keyed by id, so a repeat within the batch replaces the earlier copy, and cutting
// from begin() drops the lowest ids. The echo of the pending send is also held apart, because that
// cut could otherwise remove it and leave the send unconfirmed.
void ChatController::queue(const Step& step, const Json& frame) {
  if (batch && batch->step.generation != step.generation) flush();
  if (!batch) batch = Batch{step, {}, std::nullopt, std::nullopt};
  const ChatRoom& target = rooms_.at(step.channel);
  const QString pendingId = target.pending ? api::text(api::member(*target.pending, "client_id")) : QString();
  const Json& list = api::member(frame, "messages");
  if (list.is_array()) {
    for (const Json& message : list) {
      if (!message.is_object() || !chat::inChannel(message, step.channel)) continue;
      // Client id and sender must both match, so another user's message with the same client_id is
      // not taken for the echo.
      if (!pendingId.isEmpty() && api::text(api::member(message, "client_id")) == pendingId &&
          api::number(api::member(api::member(message, "sender"), "id")) == state.uid())
        batch->echo = message;
      batch->messages[chat::messageId(message)] = message;
      while (batch->messages.size() > size_t(ChatRoom::keep)) batch->messages.erase(batch->messages.begin());
    }
  }
  if (frame.is_object() && frame.contains("has_older")) {
    const Json& older = frame["has_older"];
    batch->hasOlder = older.is_boolean() && older.get<bool>();
  }
  // An active timer is left running: the first message of a batch sets the deadline, and a steady
  // stream cannot push it back.
  if (!batchTimer.isActive()) batchTimer.start();
}

void ChatController::flush() {
  batchTimer.stop();
  if (!batch) return;
  // Moved out of the member first, since the callbacks below may detach or queue anew.
  Batch taken = std::move(*batch);
  batch.reset();
  if (!valid(taken.step)) return;
  Json list = Json::array();
  // Added only when the cut removed the echo from the map, so it is not listed twice.
  if (taken.echo && !taken.messages.count(chat::messageId(*taken.echo))) list.push_back(*taken.echo);
  for (auto& [id, message] : taken.messages) list.push_back(std::move(message));
  Json page = Json::object();
  page["messages"] = std::move(list);
  if (taken.hasOlder) page["has_older"] = *taken.hasOlder;
  merge(taken.step.channel, page);
  for (const Json& message : page["messages"]) {
    if (notices.viewChannel) notices.viewChannel(taken.step.channel);
    if (notices.acceptChat) notices.acceptChat(message, taken.step.channel);
    // The notice engine may have changed what this step relies on.
    if (!valid(taken.step)) return;
  }
  notify();
}

void ChatController::merge(const QString& channel, const Json& page) {
  ChatRoom& target = rooms_.at(channel);
  if (target.merge(page, selected, state.uid(), clock())) stopTimer(ackTimer);
}

QCoro::Task<> ChatController::history(Step step, QString token) {
  QPointer<ChatController> self(this);
  rooms_.at(step.channel).failed = false;
  try {
    auto reading = state.service().request(chat::newestPath(step.channel), token);
    const Json page = co_await std::move(reading);
    if (!self || !self->valid(step)) co_return;
    merge(step.channel, page);
    rooms_.at(step.channel).loaded = true;
    notify();
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    if (!self || !self->valid(step)) co_return;
    rooms_.at(step.channel).failed = true;
    try {
      std::rethrow_exception(failure);
    } catch (const ApiFailure& refused) {
      if (refused.code() == 401 || refused.code() == 403) {
        isConnected = false;
        state.expireIdentity();
      }
    } catch (...) {
    }
    // expireIdentity() may have made the step stale, so only the controller's existence is tested
    // before the failure is announced.
    if (self) self->notify();
  }
}

// A failed sync is swallowed, and the chat goes on with the profiles that frames bring. The id
// test keeps out a record of another user.
QCoro::Task<> ChatController::syncProfile(Step step) {
  QPointer<ChatController> self(this);
  try {
    auto syncing = state.syncProfile();
    co_await std::move(syncing);
    if (!self || !self->valid(step)) co_return;
    const auto& identity = state.identity();
    if (!identity) co_return;
    const Json& user = api::member(*identity, "user");
    if (api::number(api::member(user, "id")) == step.uid) storeProfile(user);
    notify();
  } catch (...) {
  }
}

QCoro::Task<> ChatController::retryHistory() { return history(capture(), state.token()); }

QCoro::Task<> ChatController::older() {
  const Step step = capture();
  ChatRoom& target = room();
  if (!isConnected || target.loadingOlder || !target.hasOlder || target.messages.empty() ||
      target.count() >= ChatRoom::keep)
    co_return;
  QPointer<ChatController> self(this);
  target.loadingOlder = true;
  notify();
  // Asks for no more than the room has space for: 12 free places give 12, 200 give 30.
  const int limit = std::clamp(ChatRoom::keep - target.count(), 1, 30);
  try {
    auto reading =
        state.service().request(chat::olderPath(step.channel, target.lowestId(), limit), state.token());
    const Json page = co_await std::move(reading);
    if (self && self->valid(step)) merge(step.channel, page);
  } catch (...) {
    if (self && self->valid(step)) {
      rooms_.at(step.channel).loadingOlder = false;
      notify();
    }
    throw;
  }
  // A step outdated by detach() leaves the flag alone: detach() has already cleared it, and a
  // newer load may have set it again.
  if (self && self->valid(step)) {
    rooms_.at(step.channel).loadingOlder = false;
    notify();
  }
}

void ChatController::send() {
  ChatRoom& target = room();
  if (!isConnected || target.sending || !socket) return;
  // With a pending frame the draft is not read at all: the same frame, client_id included, goes
  // out again, so the echo can be matched whichever attempt got through.
  if (!target.pending) {
    const QString text = target.draft.trimmed();
    if (text.isEmpty() && !target.image) return;
    // Counts code points, so an emoji of two UTF-16 units takes one of the 300 places.
    if (code_points::count(text) > maxTextPoints) {
      statusText = QStringLiteral("每条消息最多300字");
      notify();
      return;
    }
    Json frame = Json::object();
    frame["type"] = "send";
    frame["channel"] = selected.toStdString();
    frame["text"] = text.toStdString();
    frame["client_id"] = api::nonce().toStdString();
    frame["image_id"] = target.image ? api::member(*target.image, "id") : Json();
    frame["reply_to_id"] = target.reply ? api::member(*target.reply, "id") : Json(0);
    Json ids = Json::array();
    for (qint64 id : target.liveMentions()) ids.push_back(id);
    frame["mentions"] = std::move(ids);
    target.pending = std::move(frame);
  }
  target.sending = true;
  socket->sendTextMessage(QString::fromStdString(target.pending->dump()));
  stopTimer(ackTimer);
  const QString channel = selected;
  const Json clientId = api::member(*target.pending, "client_id");
  ackTimer = timers->start(echoWait, false, [this, channel, clientId] {
    ackTimer = 0;
    if (isDisposed) return;
    ChatRoom& sent = rooms_.at(channel);
    // The wait belongs to one frame; if that is no longer the pending one, nothing is reported.
    if (!sent.pending || api::member(*sent.pending, "client_id") != clientId) return;
    sent.sending = false;
    statusText = QStringLiteral("未收到确认，可重试同一条消息");
    notify();
  });
  notify();
}
