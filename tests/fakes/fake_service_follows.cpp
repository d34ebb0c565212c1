#include "fake_service_follows.h"

#include <QDateTime>
#include <algorithm>

#include "fake_server.h"

namespace {
FakeReply refused() { return FakeReply::json(FakeFollowService::Json{{"error", "请先认证墨舍账号"}}, 401); }
}  // namespace

FakeFollowService::FakeFollowService(FakeServer& service) {
  service.on("POST", "/dm/v1/session",
             [this](const RecordedRequest& request) { return FakeReply::json(session(request.json())); });
  // A fixed answer that leaves tokens untouched, so the token is still accepted after logging out.
  service.on("POST", "/dm/v1/logout", FakeReply::json(Json::object()));
  service.on("GET", "/dm/v1/follows/ids", [this](const RecordedRequest& request) {
    const qint64 me = userOf(request.header("Authorization"));
    if (me == 0) return refused();
    Json ids = Json::array();
    Json authors = Json::array();
    for (qint64 peer : following.value(me)) {
      ids.push_back(peer);
      authors.push_back(person(peer));
    }
    return FakeReply::json(Json{{"ids", ids}, {"authors", authors}});
  });
  service.on("GET", "/dm/v1/follows/status", [this](const RecordedRequest& request) {
    const qint64 me = userOf(request.header("Authorization"));
    if (me == 0) return refused();
    const qint64 peer = request.queryItem("peer").toLongLong();
    // Without a positive peer the counts describe the caller, and the two relation flags are left
    // out.
    const qint64 who = peer > 0 ? peer : me;
    qint64 followers = 0;
    for (auto it = following.begin(); it != following.end(); ++it)
      followers += it.value().contains(who) ? 1 : 0;
    Json status = Json{{"follower_count", followers}, {"following_count", following.value(who).size()}};
    if (peer > 0) {
      status["following"] = follows(me, peer);
      status["follows_you"] = follows(peer, me);
    }
    return FakeReply::json(status);
  });
  service.on("GET", "/dm/v1/follows", [this](const RecordedRequest& request) {
    const qint64 me = userOf(request.header("Authorization"));
    if (me == 0) return refused();
    const bool followers = request.queryItem("kind") == QLatin1String("followers");
    const int page = std::max(1, request.queryItem("page").toInt());
    QList<qint64> all;
    if (followers) {
      for (auto it = following.begin(); it != following.end(); ++it)
        if (it.value().contains(me)) all.append(it.key());
      // Sorting by id gives the follower pages a fixed order. The other list keeps the order in
      // which peers were followed.
      std::sort(all.begin(), all.end());
    } else {
      all = following.value(me);
    }
    Json users = Json::array();
    // Pages start at 1, and a missing page is raised to it. With a pageSize of 2 and five users,
    // page 3 covers index 4 alone; a page past the end is an empty list, not an error.
    for (qsizetype i = qsizetype(page - 1) * pageSize; i < all.size() && i < qsizetype(page) * pageSize;
         ++i) {
      Json row = person(all[i]);
      row["following"] = follows(me, all[i]);
      row["follows_you"] = follows(all[i], me);
      users.push_back(row);
    }
    // Rounds up: five users at 2 per page give (5 + 1) / 2 = 3. An empty list still reports one
    // page.
    const qsizetype pages = std::max<qsizetype>(1, (all.size() + pageSize - 1) / pageSize);
    return FakeReply::json(Json{{"users", users}, {"total_pages", pages}});
  });
  service.on("POST", "/dm/v1/follows", [this](const RecordedRequest& request) {
    const qint64 me = userOf(request.header("Authorization"));
    if (me == 0) return refused();
    const Json body = request.json();
    const qint64 peer =
        body.value("peer_id", Json(0)).is_number_integer() ? body["peer_id"].get<qint64>() : 0;
    // Refuses a missing or non-integer peer_id, following oneself, and a following value that is
    // not a boolean. The get<bool> below depends on that last test.
    if (peer <= 0 || peer == me || !body.value("following", Json()).is_boolean())
      return FakeReply::json(Json{{"error", "参数错误"}}, 422);
    follow(me, peer, body["following"].get<bool>());
    return FakeReply::json(Json{{"following", follows(me, peer)}});
  });
}

void FakeFollowService::addPerson(qint64 id, const QString& nickname, const QString& avatar) {
  people.insert(id, Json{{"id", id}, {"nickname", nickname.toStdString()}, {"avatar", avatar.toStdString()}});
}

void FakeFollowService::follow(qint64 follower, qint64 peer, bool on) {
  QList<qint64>& list = following[follower];
  // Removing first keeps a peer from being listed twice when followed again, and moves it to the
  // end of the list. Unfollowing someone who is not followed changes nothing in it.
  list.removeAll(peer);
  if (on) list.append(peer);
}

bool FakeFollowService::follows(qint64 follower, qint64 peer) const {
  return following.value(follower).contains(peer);
}

FakeFollowService::Json FakeFollowService::person(qint64 id) const {
  return people.value(id, Json{{"id", id}, {"nickname", "墨舍用户"}, {"avatar", ""}});
}

FakeFollowService::Json FakeFollowService::session(const Json& body) {
  const qint64 id = body.value("expected_user_id", Json(0)).is_number_integer()
                        ? body["expected_user_id"].get<qint64>()
                        : 0;
  // The token depends on the id alone, so repeated sessions return the same one.
  // FakeCheckinService::userOf parses this prefix, so the two must change together. A missing or
  // non-integer id gives a token mapped to 0, which the follow routes refuse.
  const QString token = QStringLiteral("follow-token-") + QString::number(id);
  tokens.insert(token, id);
  Json user = person(id);
  return Json{{"token", token.toStdString()},
              {"expires_at", QDateTime::currentDateTimeUtc().addDays(30).toString(Qt::ISODate).toStdString()},
              {"user", user}};
}

// Accepts tokens registered by session, so a well-formed token that was not issued here gives 0.
// The 30-day expiry told to the client is not checked.
qint64 FakeFollowService::userOf(const QByteArray& authorization) const {
  if (!authorization.startsWith("Bearer ")) return 0;
  return tokens.value(QString::fromLatin1(authorization.mid(7)), 0);
}
