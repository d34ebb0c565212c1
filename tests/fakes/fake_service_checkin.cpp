/*
 * Simulates cloud check-in sessions, the on/off switch, per-user receipts and the site's own
 * sign-in. A session request issues a token, and later requests turn their bearer header back into
 * a user through userOf. Handlers that call failing do so before checking anything else, so a
 * scripted failure wins over authorization. The routes capture this and the sign-in route also
 * holds a reference to profile, so both must outlive the servers' use of them.
 */
#include "fake_service_checkin.h"

#include <QCryptographicHash>
#include <QDateTime>

#include "fake_server.h"

namespace {

FakeReply error(int status, const char* message) {
  return FakeReply::json(FakeCheckinService::Json{{"error", message}}, status);
}

std::string utcNow(qint64 addSeconds = 0) {
  return QDateTime::currentDateTimeUtc().addSecs(addSeconds).toString(Qt::ISODateWithMs).toStdString();
}

}  // namespace

// Looks up issued tokens first, then accepts the form FakeFollowService::session produces:
// "follow-token-42" loses its 13-character prefix and gives user 42. A non-numeric remainder
// converts to 0, which callers treat as unauthorized.
qint64 FakeCheckinService::userOf(const QByteArray& authorization) const {
  if (!authorization.startsWith("Bearer ")) return 0;
  const QString token = QString::fromLatin1(authorization.mid(7));
  if (tokens.contains(token)) return tokens.value(token);
  if (token.startsWith(QLatin1String("follow-token-"))) return token.mid(13).toLongLong();
  return 0;
}

// Uses up one scripted status per call and fills reply when it returns true. With {500, 401}
// queued for a path, the first request gets 500, the second 401 and the third the normal answer.
bool FakeCheckinService::failing(const QString& path, FakeReply& reply) {
  auto it = failures.find(path);
  if (it == failures.end() || it->isEmpty()) return false;
  const int status = it->takeFirst();
  reply = error(status, status == 401 ? "授权已失效" : "签到服务暂时不可用");
  return true;
}

FakeCheckinService::FakeCheckinService(FakeServer& service, FakeServer& site, Json& profile) {
  service.on("POST", "/checkin/v1/session", [this](const RecordedRequest& request) {
    FakeReply reply;
    if (failing(request.path, reply)) return reply;
    const Json body = request.json();
    const qint64 user = body.value("expected_user_id", Json(0)).get<qint64>();
    // A missing expected_user_id defaults to 0 and is refused here, as is an empty cookie. The
    // cookie's content is not compared with the user.
    if (user < 1 || body.value("site_cookie", std::string()).empty()) return error(401, "请先登录墨舍账号");
    // A replaced answer skips the bookkeeping below: no token is registered or added to
    // tokensIssued.
    if (sessionAnswer) return FakeReply::json(sessionAnswer(user));
    // Mixing in the number of tokens issued so far gives a user a different token for each new
    // session. Earlier tokens stay registered.
    const QString token = QString::fromLatin1(
        QCryptographicHash::hash(QByteArray::number(user) + QByteArray::number(tokensIssued.size()),
                                 QCryptographicHash::Sha256)
            .toHex());
    tokens.insert(token, user);
    tokensIssued << token;
    // Seven days ahead, 604800 seconds. The date is reported to the client; userOf does not
    // compare it with the clock.
    const std::string expires = utcNow(7 * 86400);
    expiries.insert(token, QString::fromStdString(expires));
    return FakeReply::json(Json{{"token", token.toStdString()}, {"user_id", user}, {"expires_at", expires}});
  });
  // Shared by three routes, which copy it because this local is gone once the constructor returns.
  // A token without a recorded expiry, such as a follow token, gets a blank expires_at.
  auto status = [this](const QString& token) {
    Json rows = Json::array();
    for (const Json& entry : history) rows.push_back(entry);
    Json answer = Json::object();
    answer["enabled"] = cloudEnabled;
    answer["expires_at"] = cloudEnabled ? expiries.value(token).toStdString() : std::string();
    answer["history"] = rows;
    return answer;
  };
  service.on("POST", "/checkin/v1/enable", [this, status](const RecordedRequest& request) {
    FakeReply reply;
    if (failing(request.path, reply)) return reply;
    if (userOf(request.header("Authorization")) == 0) return error(401, "授权已失效");
    // The switch and the history are shared by all users, unlike the receipts, which are kept per
    // user.
    cloudEnabled = true;
    return FakeReply::json(status(QString::fromLatin1(request.header("Authorization").mid(7))));
  });
  service.on("POST", "/checkin/v1/disable", [this, status](const RecordedRequest& request) {
    FakeReply reply;
    if (failing(request.path, reply)) return reply;
    if (userOf(request.header("Authorization")) == 0) return error(401, "授权已失效");
    cloudEnabled = false;
    // No token is needed: with cloudEnabled just cleared, status skips the expiry lookup.
    return FakeReply::json(status(QString()));
  });
  service.on("GET", "/checkin/v1/status", [this, status](const RecordedRequest& request) {
    FakeReply reply;
    if (failing(request.path, reply)) return reply;
    if (userOf(request.header("Authorization")) == 0) return error(401, "授权已失效");
    return FakeReply::json(status(QString::fromLatin1(request.header("Authorization").mid(7))));
  });
  service.on("POST", "/checkin/v1/events", [this](const RecordedRequest& request) {
    FakeReply reply;
    if (failing(request.path, reply)) return reply;
    const qint64 user = userOf(request.header("Authorization"));
    if (user == 0) return error(401, "授权已失效");
    // Events are appended as sent, without looking for duplicates, so uploading one twice lists it
    // twice.
    for (const Json& event : request.json().value("events", Json::array())) receipts[user].append(event);
    return FakeReply::json(Json{{"ok", true}});
  });
  service.on("GET", "/checkin/v1/events", [this](const RecordedRequest& request) {
    FakeReply reply;
    if (failing(request.path, reply)) return reply;
    const qint64 user = userOf(request.header("Authorization"));
    if (user == 0) return error(401, "授权已失效");
    Json events = Json::array();
    for (const Json& event : receipts.value(user)) events.push_back(event);
    return FakeReply::json(Json{{"events", events}});
  });
  service.on("POST", "/checkin/v1/events/read", [this](const RecordedRequest& request) {
    const qint64 user = userOf(request.header("Authorization"));
    if (user == 0) return error(401, "授权已失效");
    // Keys that are not strings are skipped. Reading is recorded separately and leaves receipts
    // alone, so the events are still listed afterwards.
    for (const Json& key : request.json().value("keys", Json::array()))
      if (key.is_string()) readReceipts[user] << QString::fromStdString(key.get<std::string>());
    return FakeReply::json(Json{{"ok", true}});
  });
  site.on("POST", "/api/v1/user/signin", [this, &profile](const RecordedRequest&) {
    // Counted before the checks, so refused and repeated attempts are included in signins.
    ++signins;
    if (signinFailure != 0)
      return FakeReply::json(Json{{"code", signinFailure}, {"message", "签到失败"}}, signinFailure);
    // The forced failure is tested first. Without it, the first call sets is_signed and a second
    // one gets 422 until the profile is reset.
    if (profile.value("is_signed", Json(0)) == Json(1))
      return FakeReply::json(Json{{"code", 422}, {"message", "今日已签到"}}, 422);
    profile["is_signed"] = 1;
    return FakeReply::json(
        Json{{"code", 0}, {"data", {{"continuous_signin", 3}, {"exp", 10}, {"point", 5}}}});
  });
}
