/*
 * Answers the private-message routes of a fake server from memory. Each handler first turns the
 * Authorization header into a user id through the `who` callback, and id 0 ends in a 401. Thread
 * pages, conversation rows and unread counts are not stored: they are worked out per request from
 * one message list with ascending ids, together with the read marks. The handlers capture `this`,
 * so the object must stay in place for as long as the server can call them.
 */
#include "fake_service_messages.h"

#include <QDateTime>
#include <algorithm>

#include "fake_server.h"

namespace {
using Json = nlohmann::ordered_json;
FakeReply refused() { return FakeReply::json(Json{{"error", "请先认证墨舍账号"}}, 401); }
// A missing key and a value that is not a JSON integer both read as 0, so a quoted "12" is 0 too.
// Stored ids start at 5001, so 0 never names a message.
qint64 integer(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_number_integer() ? it->get<qint64>() : 0;
}
// The order counts: "7:9" holds what 7 has read from 9, "9:7" the reverse.
QString key(qint64 a, qint64 b) { return QString::number(a) + ":" + QString::number(b); }
}  // namespace

// The parameters are named apart from the members so that `who` and `profile` in the lambdas mean
// the members; the parameters are moved from by then.
FakePrivateService::FakePrivateService(FakeServer& service, Who whoIs, Profile profileOf)
    : who(std::move(whoIs)), profile(std::move(profileOf)) {
  service.on("GET", "/dm/v1/peer", [this](const RecordedRequest& request) {
    if (who(request.header("Authorization")) == 0) return refused();
    const qint64 peer = request.queryItem("id").toLongLong();
    return FakeReply::json(Json{{"available", enabled.contains(peer)}, {"user", profile(peer)}});
  });
  service.on("GET", "/dm/v1/messages", [this](const RecordedRequest& request) {
    const qint64 me = who(request.header("Authorization"));
    // Only the presence of "after" selects reading forward, so "after=0" differs from leaving it
    // out. A missing "before" becomes 0, which threadPage takes as no bound.
    FakeReply reply =
        me == 0
            ? refused()
            : FakeReply::json(threadPage(me, request.queryItem("peer").toLongLong(),
                                         request.query().hasQueryItem("after")
                                             ? std::optional<qint64>(request.queryItem("after").toLongLong())
                                             : std::nullopt,
                                         request.queryItem("before").toLongLong()));
    // The page is worked out before the gate holds it, so a message added meanwhile is not in this
    // reply. Refusals wait as well.
    reply.gate = readGate;
    return reply;
  });
  service.on("POST", "/dm/v1/messages", [this](const RecordedRequest& request) {
    const qint64 me = who(request.header("Authorization"));
    FakeReply reply;
    if (me == 0) {
      reply = refused();
    } else if (failSends > 0) {
      // Counted down only for signed-in senders. Nothing is stored, so the same client id can be
      // sent again and still become a message.
      --failSends;
      reply = FakeReply::json(Json{{"error", "私信服务暂时不可用"}}, failStatus);
    } else {
      // send() writes the status only when it refuses, so it has to start as 200.
      int status = 200;
      const Json answer = send(me, request.json(), status);
      reply = FakeReply::json(answer, status);
    }
    // The gate delays just the answer: the message is already stored and onMessage has run.
    reply.gate = sendGate;
    return reply;
  });
  service.on("POST", "/dm/v1/read", [this](const RecordedRequest& request) {
    const qint64 me = who(request.header("Authorization"));
    if (me == 0) return refused();
    const Json body = request.json();
    // Recorded as posted, so repeated or older marks, which leave the stored mark alone, still
    // show up here.
    reads.append(body);
    qint64& mark = marks[key(me, integer(body, "peer_id"))];
    mark = std::max(mark, integer(body, "last_id"));
    return FakeReply::json(Json{{"ok", true}});
  });
  service.on("POST", "/dm/v1/block", [this](const RecordedRequest& request) {
    const qint64 me = who(request.header("Authorization"));
    if (me == 0) return refused();
    const Json body = request.json();
    const qint64 peer = integer(body, "peer_id");
    // The peer test must come first: a body that is no JSON object gives peer 0 and so never
    // reaches value(), which throws on non-objects. A missing flag becomes null and is refused.
    if (peer <= 0 || !body.value("blocked", Json()).is_boolean())
      return FakeReply::json(Json{{"error", "参数错误"}}, 422);
    if (body["blocked"].get<bool>()) {
      blocked[me].insert(peer);
    } else {
      blocked[me].remove(peer);
    }
    return FakeReply::json(Json{{"blocked", body["blocked"]}});
  });
  service.on("GET", "/dm/v1/blocks", [this](const RecordedRequest& request) {
    const qint64 me = who(request.header("Authorization"));
    if (me == 0) return refused();
    QList<qint64> ids(blocked.value(me).begin(), blocked.value(me).end());
    std::sort(ids.begin(), ids.end());
    Json users = Json::array();
    for (qint64 id : ids) users.push_back(profile(id));
    return FakeReply::json(Json{{"users", users}});
  });
  service.on("GET", "/dm/v1/conversations", [this](const RecordedRequest& request) {
    const qint64 me = who(request.header("Authorization"));
    if (me == 0) return refused();
    return FakeReply::json(conversations(me, request.queryItem("before").toLongLong()));
  });
}

// Appending with a rising id keeps `messages` ascending, which between(), threadPage() and
// conversations() rely on. The caller gets a copy; changing it does not touch the stored message.
Json FakePrivateService::add(qint64 sender, qint64 recipient, const QString& text, const QString& createdAt,
                             Json image) {
  Json message{
      {"id", ++nextId},
      {"sender_id", sender},
      {"recipient_id", recipient},
      {"text", text.toStdString()},
      {"image", image},
      {"created_at", (createdAt.isEmpty() ? QDateTime::currentDateTimeUtc().toString(Qt::ISODate) : createdAt)
                         .toStdString()}};
  messages.append(message);
  return message;
}

QList<Json> FakePrivateService::between(qint64 a, qint64 b) const {
  QList<Json> out;
  for (const Json& message : messages) {
    const qint64 s = integer(message, "sender_id");
    const qint64 r = integer(message, "recipient_id");
    if ((s == a && r == b) || (s == b && r == a)) out.append(message);
  }
  return out;
}

void FakePrivateService::markRead(qint64 reader, qint64 peer, qint64 id) {
  qint64& mark = marks[key(reader, peer)];
  mark = std::max(mark, id);
}

qint64 FakePrivateService::readThrough(qint64 reader, qint64 peer) const {
  return marks.value(key(reader, peer));
}

// Reads forward from `newerThan`, ignoring `before`, or else takes the newest page below `before`.
// With ids 5001 to 5070 and 30 per page, no bounds give 5041 to 5070, before 5041 gives 5011 to
// 5040, and after 5001 gives 5002 to 5031 with has_more.
Json FakePrivateService::threadPage(qint64 me, qint64 peer, std::optional<qint64> newerThan,
                                    qint64 before) const {
  const qint64 after = newerThan.value_or(0);
  const QList<Json> all = between(me, peer);
  QList<Json> chosen;
  bool more = false;
  bool older = false;
  if (newerThan) {
    for (const Json& message : all)
      if (integer(message, "id") > after) chosen.append(message);
    // Measured before the cut, since afterwards the size can no longer exceed the page.
    more = chosen.size() > pageSize;
    chosen = chosen.mid(0, pageSize);
  } else {
    for (const Json& message : all)
      if (before <= 0 || integer(message, "id") < before) chosen.append(message);
    older = chosen.size() > pageSize;
    chosen = chosen.mid(std::max<qsizetype>(0, chosen.size() - pageSize));
  }
  if (newerThan && !chosen.isEmpty()) older = integer(all.first(), "id") < integer(chosen.first(), "id");
  Json list = Json::array();
  // When nothing is newer, the caller's own cursor goes back unchanged and polling can continue
  // from it.
  qint64 cursor = after;
  for (const Json& message : chosen) {
    Json copy = message;
    copy.erase("client_id");
    list.push_back(copy);
    cursor = std::max(cursor, integer(message, "id"));
  }
  if (!newerThan && before <= 0 && !all.isEmpty()) cursor = integer(all.last(), "id");
  return Json{{"peer", profile(peer)},
              {"messages", list},
              {"cursor", cursor},
              {"has_older", older},
              {"has_more", more}};
}

Json FakePrivateService::conversations(qint64 me, qint64 before) const {
  QHash<qint64, Json> last;
  for (const Json& message : messages) {
    const qint64 s = integer(message, "sender_id");
    const qint64 r = integer(message, "recipient_id");
    if (s != me && r != me) continue;
    // Ids ascend, so the insert that remains for a peer is the newest message.
    last.insert(s == me ? r : s, message);
  }
  QList<qint64> peers = last.keys();
  std::sort(peers.begin(), peers.end(),
            [&](qint64 a, qint64 b) { return integer(last[a], "id") > integer(last[b], "id"); });
  Json rows = Json::array();
  int taken = 0;
  bool more = false;
  for (qint64 peer : peers) {
    const Json& message = last[peer];
    // `before` is a last-message id, not a page number. With last ids 5009, 5007, 5004 and two per
    // page, the second page is asked for with 5007 and holds 5004.
    if (before > 0 && integer(message, "id") >= before) continue;
    if (taken == conversationPageSize) {
      more = true;
      break;
    }
    const qint64 through = marks.value(key(me, peer));
    qint64 unread = 0;
    for (const Json& m : between(me, peer))
      if (integer(m, "recipient_id") == me && integer(m, "id") > through) ++unread;
    rows.push_back(Json{{"peer", profile(peer)},
                        {"last_message",
                         {{"id", message["id"]},
                          {"text", message["text"]},
                          {"image", message["image"]},
                          {"sender_id", message["sender_id"]}}},
                        {"unread", unread},
                        {"read_through", through}});
    ++taken;
  }
  return Json{{"conversations", rows}, {"has_more", more}};
}

Json FakePrivateService::send(qint64 me, const Json& body, int& status) {
  const qint64 peer = integer(body, "peer_id");
  const Json clientId = body.value("client_id", Json());
  // Runs ahead of the other checks, so a repeat still succeeds after a block. Sender and client id
  // alone are compared, and onMessage is not called again.
  for (const Json& message : messages)
    if (integer(message, "sender_id") == me && message.value("client_id", Json()) == clientId)
      return Json{{"message", message}};  // the same body again: nothing is doubled
  if (!enabled.contains(peer)) {
    status = 404;
    return Json{{"error", "对方尚未开通岚帆私信"}};
  }
  if (blocks(me, peer) || blocks(peer, me)) {
    status = 403;
    return Json{{"error", "对方暂时不接收你的私信"}};
  }
  const QString text = QString::fromStdString(body.value("text", Json("")).get<std::string>());
  // Counts code points, so an emoji outside the basic plane is one character, where size() would
  // count two. Exactly 500 passes.
  if (text.toUcs4().size() > 500) {
    status = 422;
    return Json{{"error", "每条私信最多500字"}};
  }
  const Json imageId = body.value("image_id", Json());
  Json message = add(me, peer, text, {}, imageId.is_string() ? Json{{"id", imageId}} : Json());
  // Must precede onMessage: a callback that adds an answer would make last() a different message.
  // The local copy stays without the client id.
  messages.last()["client_id"] = clientId;
  if (onMessage) onMessage(message);
  return Json{{"message", message}};
}
