// The chat-room client against the stateful chat service on loopback: history and live frames,
// sends with their echo, the 12-s wait and the retry of the identical frame, reconnect delays,
// close codes, a connection lost in the middle of a send, room switches and older pages. Timers
// are the test's own and fire when the test says so.
#include <QSignalSpy>
#include <QWebSocket>
#include <QtTest>

#include "chat_helper.h"
#include "core/chat/chat_controller.h"
#include "core/chat/chat_records.h"
#include "core/net/api.h"
#include "core/state/app_state.h"
#include "manual_timers.h"
#include "test_await.h"

using namespace std::chrono_literals;

// The macro spins the event loop until the condition holds, and after 30 s it fails the test and
// returns from the function it stands in. It therefore fits void functions, and a failure inside a
// helper such as connectNow() ends that helper, while the test body runs on.
#define WAIT_FOR(condition) QTRY_VERIFY_WITH_TIMEOUT(condition, 30000)

namespace {
// The text is UTC in whole seconds, so isoAgo(600) lies ten minutes in the past. UTC keeps the
// ages right whatever time zone the machine runs in.
QString isoAgo(qint64 seconds) {
  return QDateTime::currentDateTimeUtc().addSecs(-seconds).toString(Qt::ISODate);
}
QString frameText(const Json& frame) { return QString::fromStdString(frame.dump()); }
}  // namespace

// Each test gets a fresh service and a fresh client. The tests act from both ends: they call the
// client as the page would, they make the service push, stay silent, swallow or close, and they
// compare what both sides hold afterwards.
class ChatControllerTest : public QObject {
  Q_OBJECT

  std::unique_ptr<ChatSite> site;
  // Holds a reference into the site's state, so it must be destroyed before the site.
  std::unique_ptr<ChatController> chat;
  // Not owned: the object belongs to the client made in make(), and the pointer dangles once that
  // client is reset.
  ManualTimers* timers = nullptr;
  QList<QPair<QString, QString>> fed;  // ("view" | message id, channel), in order

  // The raw pointer is taken before the timers move into the options, since the unique_ptr is
  // empty afterwards. The two feed callbacks write to one list, so the order between a view and a
  // message can be checked as well.
  void make() {
    ChatController::Options options;
    auto manual = std::make_unique<ManualTimers>();
    timers = manual.get();
    options.timers = std::move(manual);
    chat = std::make_unique<ChatController>(*site->state, std::move(options));
    chat->setNoticeFeed({[this](const QString& channel) {
                           fed.append({"view", channel});
                         },
                         [this](const Json& message, const QString& channel) {
                           fed.append({QString::number(chat::messageId(message)), channel});
                         }});
  }
  // Connected, the newest page loaded and the profile sync done, so nothing is still on its way.
  void connectNow() {
    // The spy must exist before start(), or a change signalled while the start is awaited would be
    // missed and the last wait would run into its time limit.
    QSignalSpy synced(site->state.get(), &AppState::changed);
    test::await(chat->start());
    WAIT_FOR(chat->connected());
    WAIT_FOR(chat->room().loaded);
    WAIT_FOR(synced.size() >= 1);
  }

 private Q_SLOTS:
  void init() {
    site = std::make_unique<ChatSite>();
    site->signIn();
    fed.clear();
    make();
  }
  // The client goes first because it still refers to the site's state.
  void cleanup() {
    chat.reset();
    site.reset();
  }

  void connectsWithTheTokenLoadsTheNewestPageAndPings() {
    site->chat->store("1", 2048, "早上好", isoAgo(600));
    site->chat->store("1", 3072, "新番更新了", isoAgo(300));
    QCOMPARE(chat->status(), QStringLiteral("连接后开始聊天"));
    // The task is held instead of awaited, so the state that start() sets before it first suspends
    // can be seen: the status names the room and connecting() is true.
    auto starting = chat->start();
    QCOMPARE(chat->status(), QStringLiteral("正在连接频道一…"));
    QVERIFY(chat->connecting());
    test::await(std::move(starting));
    WAIT_FOR(chat->connected());
    QVERIFY(!chat->connecting());
    QCOMPARE(chat->status(), QStringLiteral("已连接 · 墨舍认证 · UID 1024"));
    // The room travels in the query and the token in the Authorization header, so the token does
    // not become part of the address.
    const RecordedRequest handshake = site->service->webSocketHandshakes().last();
    QCOMPARE(handshake.path, QStringLiteral("/ws"));
    QCOMPARE(handshake.queryItem("channel"), QStringLiteral("1"));
    QCOMPARE(handshake.header("Authorization"), QByteArray("Bearer ") + site->state->token().toUtf8());
    WAIT_FOR(chat->room().loaded);
    QCOMPARE(chat->room().count(), 2);
    QCOMPARE(site->service->requestsTo("/v1/channels/1/messages").last().queryItem("limit"),
             QStringLiteral("30"));
    // The lookup passes nothing but an id, so the nickname has to come from what the client has
    // learned about the user.
    QCOMPARE(api::text(chat->profile(Json{{"id", ChatSite::me}})["nickname"]), QStringLiteral("我"));

    // A second start while connected does nothing; the ping goes out every 35 s.
    const int sockets = site->service->webSocketHandshakes().size();
    // Comparing the number of handshakes before and after shows that no second socket was opened,
    // which a look at connected() alone would not reveal.
    test::await(chat->start());
    QCOMPARE(site->service->webSocketHandshakes().size(), sockets);
    QCOMPARE(timers->pending(35s), 1);
    // Nothing runs on a clock here: the 35-s timer goes off because the test fires it, and the
    // ping can then be awaited on the service's side.
    timers->fire(35s);
    QVERIFY(site->service->waitForWebSocketMessages(1));
    QCOMPARE(site->service->webSocketMessages().last(), QStringLiteral("ping"));
  }

  void framesOfOtherRoomsAndMalformedFramesAreTold() {
    connectNow();
    QSignalSpy changes(chat.get(), &ChatController::changed);
    // The id is text here, while the room files the message under the number 42.
    const Json message{{"id", "42"},
                       {"channel", "1"},
                       {"sender", {{"id", 2048}}},
                       {"text", "一"},
                       {"created_at", isoAgo(5).toStdString()}};
    // A numeric channel, the other room and the bare "pong" change nothing, not even a redraw.
    site->chat->push("1", frameText(Json{{"type", "message"}, {"channel", 1}, {"messages", {message}}}));
    site->chat->push("1", frameText(Json{{"type", "message"}, {"channel", "2"}, {"messages", {message}}}));
    site->chat->push("1", "pong");
    site->chat->push("1", frameText(Json{{"type", "message"}, {"channel", "1"}, {"messages", {message}}}));
    // Frames on one socket arrive in the order they were pushed. Once message 42 is in the room,
    // the three frames before it have been handled too, and a count of one change proves that they
    // caused none.
    WAIT_FOR(chat->room().messages.count(42));
    QCOMPARE(changes.size(), 1);
    QCOMPARE(fed, (QList<QPair<QString, QString>>{{"view", "1"}, {"42", "1"}}));
    // The same id with a new text replaces the stored message, so the room still counts one.
    Json again = message;
    again["text"] = "改过";
    site->chat->push("1", frameText(Json{{"type", "message"}, {"channel", "1"}, {"messages", {again}}}));
    WAIT_FOR(api::text(chat->room().messages[42]["text"]) == QStringLiteral("改过"));
    QCOMPARE(chat->room().count(), 1);

    // A malformed frame changes the status line but does not cost the connection, as the check of
    // connected() below confirms.
    site->chat->push("1", "not json");
    WAIT_FOR(chat->status() == QStringLiteral("收到的消息格式异常"));
    // The ready frame brings the normal status back. Without it the next wait for the malformed
    // text would be met by the one still showing, whatever the binary frame did.
    site->chat->push(
        "1",
        frameText(Json{{"type", "ready"}, {"channel", "1"}, {"user", {{"id", 1024}, {"nickname", "我"}}}}));
    WAIT_FOR(chat->status().startsWith(QStringLiteral("已连接")));
    site->service->sendWebSocketBinary("\x01\x02");
    WAIT_FOR(chat->status() == QStringLiteral("收到的消息格式异常"));
    QVERIFY(chat->connected());

    // A frame nested far deeper than any message is refused as malformed, not copied.
    site->chat->push("1", frameText(Json{{"type", "ready"}, {"channel", "1"}, {"user", {{"id", 1024}}}}));
    WAIT_FOR(chat->status().startsWith(QStringLiteral("已连接")));
    // The brackets are balanced, 100,000 opening and 100,000 closing, and the tail closes the
    // message, the list and the frame. The text is thus well-formed JSON, and its depth is what
    // makes it unacceptable.
    site->chat->push("1", R"({"type":"message","channel":"1","messages":[{"id":"43","text":)" +
                              QString(100000, u'[') + QString(100000, u']') + "}]}");
    WAIT_FOR(chat->status() == QStringLiteral("收到的消息格式异常"));
    QVERIFY(!chat->room().messages.count(43));
  }

  // A flood of message frames is taken in by the frame of the UI, not one by one: the room ends at
  // its cap with the newest messages, after far fewer redraws than frames, and only what the room
  // keeps goes on to the notices.
  void aFloodIsTakenInBatches() {
    connectNow();
    QSignalSpy changes(chat.get(), &ChatController::changed);
    // Drops the view entry left by connecting, so that the list holds what the flood adds.
    fed.clear();
    constexpr int frames = 20000;
    const std::string at = isoAgo(5).toStdString();
    // Ids rise from 1 and are sent as numbers, so the newest message is also the one with the
    // highest id.
    for (int id = 1; id <= frames; ++id) {
      const Json message{
          {"id", id}, {"channel", "1"}, {"sender", {{"id", 2048}}}, {"text", "刷屏"}, {"created_at", at}};
      site->chat->push("1", frameText(Json{{"type", "message"}, {"channel", "1"}, {"messages", {message}}}));
    }
    // The last frame pushed carries id 20000; seeing it means that the earlier frames have been
    // taken in as well.
    WAIT_FOR(chat->room().messages.count(frames));
    QCOMPARE(chat->room().count(), ChatRoom::keep);
    // With a cap of 300 the lowest id left is 20000 - 300 + 1 = 19701, so the room holds an
    // unbroken run of the newest messages.
    QCOMPARE(chat->room().lowestId(), qint64(frames - ChatRoom::keep + 1));
    // The limit is 20000 / 20 = 1000 redraws. The count is printed on failure, because it depends
    // on how the frames happen to fall into batches.
    QVERIFY2(changes.size() < frames / 20, qPrintable(QString::number(changes.size())));
    // The bound follows the redraws and the cap, not the frames: with 10 redraws and a cap of 300
    // it allows 6000 notices for 20,000 frames.
    QVERIFY(fed.size() <= 2 * changes.size() * ChatRoom::keep);
    QVERIFY(chat->connected());
  }

  // Follows one message through its whole life: send() builds a frame and leaves it pending, the
  // 12-s timer ends the wait but not the pending frame, and the next send() repeats that frame
  // until an echo clears it.
  void sendsWaitForTheirEchoAndRetryTheIdenticalFrame() {
    site->follows->addPerson(4096, QStringLiteral("阿檬"));
    connectNow();
    ChatRoom& room = chat->room();
    room.draft = QStringLiteral("  @云栖(UID:2048) @阿檬(UID:4096) 今晚一起看  ");
    // The list is in another order than the marks in the draft, and its third entry has no mark
    // there. This shows that the frame follows the order of the list and leaves out people whose
    // mark is missing.
    room.mentions = {{4096, "@阿檬(UID:4096) "}, {2048, "@云栖(UID:2048) "}, {3072, "@拾光(UID:3072) "}};
    // A silent service still stores the message but sends no echo, which is what a lost
    // confirmation looks like to the client.
    site->chat->silent = true;
    chat->send();
    QVERIFY(room.sending);
    WAIT_FOR(site->chat->sends.size() == 1);
    const Json frame = site->chat->sends.first();
    // The keys are compared as an ordered list, so a missing, an extra or a moved key fails the
    // test.
    QStringList keys;
    for (auto it = frame.begin(); it != frame.end(); ++it) keys << QString::fromStdString(it.key());
    QCOMPARE(keys,
             QStringList({"type", "channel", "text", "client_id", "image_id", "reply_to_id", "mentions"}));
    // The spaces around the draft are trimmed in the frame, while the draft itself keeps them.
    QCOMPARE(api::text(frame["text"]), QStringLiteral("@云栖(UID:2048) @阿檬(UID:4096) 今晚一起看"));
    QCOMPARE(api::text(frame["client_id"]).size(), 24);
    // Without a picture or a reply the keys are still sent, as null and as 0.
    JSON_COMPARE(frame["image_id"], Json());
    JSON_COMPARE(frame["reply_to_id"], Json(0));
    JSON_COMPARE(frame["mentions"], Json::array({4096, 2048}));  // 3072's mark is gone from the draft

    // No echo within 12 s: the frame stays for a retry, which repeats it exactly.
    QCOMPARE(timers->pending(12s), 1);
    timers->fire(12s);
    QVERIFY(!room.sending);
    QCOMPARE(chat->status(), QStringLiteral("未收到确认，可重试同一条消息"));
    room.draft += QStringLiteral("吧");  // edited meanwhile: the retry still sends the first text
    site->chat->silent = false;
    chat->send();
    // The pending frame is dropped when the echo arrives, so this wait covers the whole way to the
    // service and back.
    WAIT_FOR(!room.pending);
    QCOMPARE(site->chat->sends.size(), 2);
    JSON_COMPARE(site->chat->sends[1], frame);
    // The service received the frame twice, once while silent, and must still hold one message.
    // That is why the retry may not build a new frame with another client_id.
    QCOMPARE(site->chat->messages("1").size(), 1);
    // The edited draft stays, with its mentions; the wait ended with the echo.
    QCOMPARE(room.draft, QStringLiteral("  @云栖(UID:2048) @阿檬(UID:4096) 今晚一起看  吧"));
    QCOMPARE(room.mentions.size(), 3);
    QCOMPARE(timers->pending(12s), 0);
    QCOMPARE(room.count(), 1);
  }

  void anEchoClearsWhatWasSentAndLimitsAreKept() {
    connectNow();
    ChatRoom& room = chat->room();
    // Posted by another user, the message reaches the client as a live frame; the wait makes sure
    // it is in the room before it is quoted.
    const Json target = site->chat->post("1", 2048, "看这个");
    WAIT_FOR(room.count() == 1);
    room.reply = target;
    room.image = Json{{"id", "0123456789abcdef0123456789abcdef"}};
    chat->send();  // only a picture: text ""
    WAIT_FOR(!room.pending);
    const Json frame = site->chat->sends.last();
    JSON_COMPARE(frame["text"], Json(""));
    JSON_COMPARE(frame["image_id"], Json("0123456789abcdef0123456789abcdef"));
    JSON_COMPARE(frame["reply_to_id"], target["id"]);
    QVERIFY(!room.image && !room.reply);
    // Messages are ordered by id, so the last entry is the one just sent, and its echo carries the
    // quoted text along.
    QCOMPARE(api::text(room.messages.rbegin()->second["reply_to"]["text"]), QStringLiteral("看这个"));

    // This character takes one UTF-16 unit, so the draft is exactly 300 long and is still
    // accepted.
    room.draft = QString(300, QChar(0x4E00));
    chat->send();
    WAIT_FOR(!room.pending);
    QCOMPARE(room.draft, QString());
    // The emoji is one code point but two UTF-16 units. The draft is therefore 301 code points
    // long, the smallest length that has to be refused.
    room.draft = QString(300, QChar(0x4E00)) + QStringLiteral("😀");
    chat->send();
    // Checked without waiting: the refusal happens inside send(), before any frame is built, and
    // the service's count stays at two.
    QCOMPARE(chat->status(), QStringLiteral("每条消息最多300字"));
    QVERIFY(!room.pending && !room.sending);
    QCOMPARE(site->chat->sends.size(), 2);
  }

  void aRefusedSendKeepsItsFrame() {
    connectNow();
    ChatRoom& room = chat->room();
    room.draft = QStringLiteral("你好");
    chat->send();
    WAIT_FOR(!room.pending);
    site->chat->push("1", frameText(Json{{"type", "error"}, {"channel", "1"}}));
    room.draft = QStringLiteral("再来");
    // The service records the frame but neither stores nor echoes it, so the send is still open
    // when the error is pushed.
    site->chat->swallow = true;
    chat->send();
    WAIT_FOR(site->chat->sends.size() == 2);
    site->chat->push("1", frameText(Json{{"type", "error"}, {"channel", "1"}, {"error", "发言太快了"}}));
    WAIT_FOR(chat->status() == QStringLiteral("发言太快了"));
    // An error ends the wait but keeps the frame, the same state as after the 12-s limit, so
    // send() can repeat it.
    QVERIFY(room.pending && !room.sending);
    // With null in place of a text the client falls back to its own wording.
    site->chat->push("1", frameText(Json{{"type", "error"}, {"channel", "1"}, {"error", nullptr}}));
    WAIT_FOR(chat->status() == QStringLiteral("发送失败，请重试"));
  }

  void reconnectDelaysGrowAndAReadyResetsThem() {
    site->chat->refuseSockets = true;
    test::await(chat->start());
    QList<std::chrono::milliseconds> delays;
    // Each refused opening doubles the delay up to a ceiling: 1, 2, 4, 8 and 16 s, and then 16
    // again where doubling would give 32. Requiring exactly one one-shot timer also shows that
    // retries do not pile up.
    for (int i = 0; i < 6; ++i) {
      WAIT_FOR(timers->oneShots().size() == 1);
      QCOMPARE(chat->status(), QStringLiteral("连接断开，正在重连…"));
      delays << timers->oneShots().first();
      timers->fire(delays.last());
    }
    QCOMPARE(delays, (QList<std::chrono::milliseconds>{1s, 2s, 4s, 8s, 16s, 16s}));
    // The seventh opening (under way now) is accepted.
    site->chat->refuseSockets = false;
    WAIT_FOR(chat->connected());
    QCOMPARE(chat->attempts(), 0);
    // After a successful connection the count starts over, so this loss waits 1 s and not 16.
    site->chat->closeAll(1001);
    WAIT_FOR(timers->oneShots() == QList<std::chrono::milliseconds>{1s});
  }

  void closeCodesStopTheClient() {
    connectNow();
    // Unlike 1001, this code must not lead to a reconnect: two clients of one account would
    // otherwise keep pushing each other out. No one-shot timer may be left behind.
    site->chat->closeAll(4001);
    WAIT_FOR(chat->status() == QStringLiteral("此账号已在另一个客户端进入，点击重连可切回"));
    QVERIFY(!chat->connected() && !chat->connecting());
    QCOMPARE(timers->oneShots().size(), 0);
    const int handshakes = site->service->webSocketHandshakes().size();
    // The client stopped on purpose, so it takes an explicit start to return, and that opens
    // exactly one new socket.
    test::await(chat->start(true));
    WAIT_FOR(chat->connected());
    QCOMPARE(site->service->webSocketHandshakes().size(), handshakes + 1);

    // This code also ends the verified identity in the shared state, which 4001 does not touch
    // here.
    site->chat->closeAll(4003);
    WAIT_FOR(chat->status() == QStringLiteral("墨舍认证已过期，请重新认证"));
    QVERIFY(!site->state->verified());
    QCOMPARE(timers->oneShots().size(), 0);
  }

  void aConnectionLostMidSendLosesAndDoublesNothing() {
    connectNow();
    ChatRoom& room = chat->room();
    // The service stored the message but its echo never came: the history after the reconnect
    // completes the send.
    room.draft = QStringLiteral("第一条");
    site->chat->silent = true;
    chat->send();
    // Waits for the stored message, not just for the received frame, because the first half of the
    // test depends on the service having kept it before the socket closes.
    WAIT_FOR(site->chat->messages("1").size() == 1);
    site->chat->silent = false;
    site->chat->closeAll(1001);
    WAIT_FOR(timers->pending(1s) == 1);
    // Losing the socket ends the wait for the echo but keeps the frame, since the client cannot
    // know yet whether the message got through.
    QVERIFY(room.pending && !room.sending);
    timers->fire(1s);
    // No second send() is called: the message found in the loaded history settles the pending
    // frame and empties the draft, just as an echo would.
    WAIT_FOR(chat->connected() && !room.pending);
    QCOMPARE(room.draft, QString());

    // The frame was lost on the way: the retry after the reconnect sends it again, once.
    room.draft = QStringLiteral("第二条");
    site->chat->swallow = true;
    chat->send();
    // The count covers the whole test: the first send belongs to the stored message, the second is
    // the one now lost.
    WAIT_FOR(site->chat->sends.size() == 2);
    site->chat->swallow = false;
    site->chat->closeAll(1001);
    WAIT_FOR(timers->pending(1s) == 1);
    timers->fire(1s);
    WAIT_FOR(chat->connected());
    // With a frame still pending, send() repeats it. Entries 1 and 2 of the service's list are
    // therefore equal, and two messages are stored after three sends.
    chat->send();
    WAIT_FOR(!room.pending);
    JSON_COMPARE(site->chat->sends[2], site->chat->sends[1]);
    QCOMPARE(site->chat->messages("1").size(), 2);
    QCOMPARE(room.count(), 2);
  }

  void switchingRoomsDropsTheOldRoomsResults() {
    auto gate = ReplyGate::make();
    // The gate holds back the answer for room 1 until the test opens it, so the answer is certain
    // to arrive after the switch to room 2.
    site->service->on("GET", "/v1/channels/1/messages", [gate](const RecordedRequest&) {
      FakeReply reply = FakeReply::json(
          Json{{"messages", Json::array({Json{{"id", 5}, {"channel", "1"}, {"text", "迟到"}}})}});
      reply.gate = gate;
      return reply;
    });
    chat->room().draft = QStringLiteral("频道一的草稿");
    test::await(chat->start());
    QVERIFY(site->service->waitForRequestsTo("/v1/channels/1/messages"));
    test::await(chat->choose("2"));
    QCOMPARE(chat->channel(), QStringLiteral("2"));
    // The first entry is for room 2: room 1 reported no view while its page was held back.
    QCOMPARE(fed.first(), (QPair<QString, QString>{"view", "2"}));
    WAIT_FOR(chat->connected());
    // The late page for room 1 is released now. Its message must appear in neither room, and room
    // 1 must not count as loaded.
    gate->open();
    WAIT_FOR(chat->room().loaded);
    QVERIFY(!chat->roomOf("1").loaded);
    QCOMPARE(chat->roomOf("1").count(), 0);
    QCOMPARE(chat->roomOf("1").draft, QStringLiteral("频道一的草稿"));
    // Choosing the current room again, or a room the client does not have, leaves the channel as
    // it was.
    test::await(chat->choose("2"));
    test::await(chat->choose("3"));
    QCOMPARE(chat->channel(), QStringLiteral("2"));
  }

  void olderPagesAskForWhatTheRoomCanStillHold() {
    // Stored from oldest to newest: message 0 is 3000 s old and message 299 is 2701 s old. The
    // first page brings the newest 30.
    for (int i = 0; i < 300; ++i) site->chat->store("1", 2048, QString::number(i), isoAgo(3000 - i));
    connectNow();
    ChatRoom& room = chat->room();
    QCOMPARE(room.count(), 30);
    QVERIFY(room.hasOlder);
    // Cut the room to 290 kept messages: the next page asks for 10.
    for (int i = 0; i < 260; ++i)
      room.messages.emplace(room.lowestId() - 1, Json{{"id", room.lowestId() - 1}});
    QCOMPARE(room.count(), 290);
    // Read before the request, because the older page itself lowers the value.
    const qint64 lowest = room.lowestId();
    test::await(chat->older());
    const RecordedRequest asked = site->service->requestsTo("/v1/channels/1/messages").last();
    // The room may hold 300 messages and has 290, so 300 - 290 = 10 are asked for instead of a
    // full page of 30. Anything beyond that would be cut again on arrival.
    QCOMPARE(asked.queryItem("limit"), QStringLiteral("10"));
    QCOMPARE(asked.queryItem("before"), QString::number(lowest));
    QCOMPARE(room.count(), 300);
    // Neither call below may reach the service: a full room has no space left, and an empty one
    // has no lowest id to ask before.
    const int requests = site->service->requestsTo("/v1/channels/1/messages").size();
    test::await(chat->older());  // full
    room.messages.clear();
    test::await(chat->older());  // empty
    QCOMPARE(site->service->requestsTo("/v1/channels/1/messages").size(), requests);
    QVERIFY(!room.loadingOlder);
  }

  void aRefusedHistoryExpiresTheIdentity() {
    // A 401 on the history has the same effect as close code 4003: the identity is no longer
    // verified. The room is marked as failed, so it does not look as if it were still loading.
    site->service->on("GET", "/v1/channels/1/messages", FakeReply::json(Json{{"error", "no"}}, 401));
    test::await(chat->start());
    WAIT_FOR(!site->state->verified());
    QVERIFY(chat->roomOf("1").failed);
  }
};

// Covers the record functions by themselves, with literal JSON and no service, socket or timers.
class ChatRecordsTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void roomsKeepTheirNewestWeek() {
    ChatRoom room;
    // The time is passed into merge(), so both merges and the age limit are judged against one
    // fixed moment.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    Json page{{"messages", Json::array()}, {"has_older", true}};
    for (int i = 1; i <= 301; ++i)
      page["messages"].push_back(Json{{"id", i}, {"channel", "1"}, {"created_at", isoAgo(60).toStdString()}});
    page["messages"].push_back(
        Json{{"id", 999}, {"channel", "1"}, {"created_at", isoAgo(8 * 86400).toStdString()}});
    // A time that cannot be read does not count as old, so this message stays, unlike 999 with its
    // eight days.
    page["messages"].push_back(Json{{"id", 1000}, {"channel", "1"}, {"created_at", "not a time"}});
    page["messages"].push_back(Json{{"id", 2000}, {"channel", "2"}});
    page["messages"].push_back("not a message");
    room.merge(page, "1", 1024, now);
    QVERIFY(room.hasOlder);
    QCOMPARE(room.count(), 299);
    QCOMPARE(room.lowestId(), 4);  // 301 + 2 kept, cut to 300 by id, then the old one dropped
    QVERIFY(!room.messages.count(999));
    QVERIFY(room.messages.count(1000));
    room.merge(Json{{"messages", Json::array()}}, "1", 1024, now);
    QVERIFY(room.hasOlder);  // absent: unchanged
    // A present value that is not a boolean counts as false, whereas an absent one leaves the flag
    // alone.
    room.merge(Json{{"messages", Json::array()}, {"has_older", "yes"}}, "1", 1024, now);
    QVERIFY(!room.hasOlder);
  }

  void idsAndMentions_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<qint64>("id");
    QTest::addColumn<bool>("mentioned");
    QTest::newRow("integer") << R"({"id":7,"mentions":[{"id":1024}]})" << qint64(7) << true;
    QTest::newRow("digit text") << R"({"id":"42","reply_to":{"sender":{"id":1024}}})" << qint64(42) << true;
    QTest::newRow("words") << R"({"id":"x","mentions":[{"id":5}]})" << qint64(0) << false;
    // The mentions are a plain text that happens to contain the user's id. Because it is not a
    // list of people, it must not count as a mention.
    QTest::newRow("null") << R"({"id":null,"mentions":"1024"})" << qint64(0) << false;
  }
  void idsAndMentions() {
    QFETCH(QString, message);
    QFETCH(qint64, id);
    QFETCH(bool, mentioned);
    const Json value = Json::parse(message.toStdString());
    QCOMPARE(chat::messageId(value), id);
    // Either way of addressing the user is enough: the first row does it through the mentions, the
    // second through the author of the quoted message.
    QCOMPARE(chat::mentions(value, 1024) || chat::repliesTo(value, 1024), mentioned);
  }

  void socketAddresses_data() {
    QTest::addColumn<QString>("origin");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("wss") << "wss://chat.example.com" << true;
    QTest::newRow("ws loopback name") << "ws://localhost:8080" << true;
    QTest::newRow("ws loopback v4") << "ws://127.0.0.1:8080" << true;
    QTest::newRow("ws loopback v6") << "ws://[::1]:8080" << true;
    QTest::newRow("ws elsewhere") << "ws://chat.example.com" << false;
    QTest::newRow("ws lan") << "ws://192.168.1.4:8080" << false;
    // The host merely begins with the loopback name, so a comparison by prefix would wrongly let
    // it pass.
    QTest::newRow("ws lookalike") << "ws://localhost.example.com" << false;
  }
  void socketAddresses() {
    QFETCH(QString, origin);
    QFETCH(bool, accepted);
    try {
      // For a refused origin the call throws before the comparison, and control continues in the
      // handler. Each branch checks the expected outcome, so neither a wrong refusal nor a wrong
      // acceptance goes unnoticed.
      QCOMPARE(chat::socketAddress(origin, "2"), origin + "/ws?channel=2");
      QVERIFY(accepted);
    } catch (const ApiFailure& refused) {
      QVERIFY(!accepted);
      QCOMPARE(refused.message(), chat::insecureSocketText);
    }
  }
};

// Two test classes share one program, so the usual one-class macro does not fit. The results are
// combined with |=, which keeps a failure of the first class even when the second passes.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int status = 0;
  {
    ChatRecordsTest records;
    status |= QTest::qExec(&records, argc, argv);
  }
  {
    ChatControllerTest controller;
    status |= QTest::qExec(&controller, argc, argv);
  }
  return status;
}

#include "tst_chat_controller.moc"
