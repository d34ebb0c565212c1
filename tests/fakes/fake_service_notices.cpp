/*
 * Serves notice read keys, conversation rows and room messages out of public containers that the
 * owner fills. The user id is read straight from the bearer token, with no session table. Read
 * keys are kept per user, while conversations and rooms look the same to each signed-in user. Room
 * requests go through page(), which filters, sorts and cuts the rows.
 */
#include "fake_service_notices.h"

#include <algorithm>

#include "fake_server.h"

namespace {
FakeReply refused() { return FakeReply::json(FakeNoticeService::Json{{"error", "请先认证墨舍账号"}}, 401); }
}  // namespace

// "Bearer follow-token-12" gives 12. Another prefix or a tail that is no number gives 0, which the
// handlers refuse.
qint64 FakeNoticeService::userOf(const QByteArray& authorization) {
  const QByteArray prefix = "Bearer follow-token-";
  if (!authorization.startsWith(prefix)) return 0;
  return authorization.mid(prefix.size()).toLongLong();
}

FakeNoticeService::FakeNoticeService(FakeServer& service, Serves serves) {
  service.on("GET", "/dm/v1/notice-reads", [this](const RecordedRequest& request) {
    const qint64 me = userOf(request.header("Authorization"));
    if (me == 0) return refused();
    Json keys = Json::array();
    for (const QString& key : readKeys.value(me)) keys.push_back(key.toStdString());
    return FakeReply::json(Json{{"keys", keys}});
  });
  service.on("POST", "/dm/v1/notice-reads", [this](const RecordedRequest& request) {
    const qint64 me = userOf(request.header("Authorization"));
    if (me == 0) return refused();
    QStringList& keys = readKeys[me];
    // Posting a key twice leaves one entry in its first position; entries that are not strings are
    // skipped.
    for (const Json& key : request.json().value("keys", Json::array()))
      if (key.is_string() && !keys.contains(QString::fromStdString(key.get<std::string>())))
        keys << QString::fromStdString(key.get<std::string>());
    return FakeReply::json(Json{{"ok", true}});
  });
  // The remaining paths stay unregistered here, free for the fakes that own them.
  if (serves == Serves::ReadKeys) return;
  service.on("GET", "/dm/v1/conversations", [this](const RecordedRequest& request) {
    if (userOf(request.header("Authorization")) == 0) return refused();
    Json rows = Json::array();
    for (const Json& row : conversations) rows.push_back(row);
    return FakeReply::json(Json{{"conversations", rows}});
  });
  service.onPrefix("GET", "/v1/channels/", [this](const RecordedRequest& request) {
    if (userOf(request.header("Authorization")) == 0) return refused();
    // "/v1/channels/1/messages" splits into four parts, with the room at index 2.
    const QStringList parts = request.path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.size() != 4 || parts[3] != QLatin1String("messages"))
      return FakeReply::json(Json{{"error", "无此频道"}}, 404);
    // A missing limit parses as 0 and is raised to 1, so such a request gets a single message.
    const int limit = std::clamp(request.queryItem("limit").toInt(), 1, 100);
    return FakeReply::json(page(parts[2], request.queryItem("after").toLongLong(),
                                request.queryItem("before").toLongLong(), limit));
  });
}

// Sorts newest first to cut at `limit`, then walks backwards so the answer ascends. Ids 1 to 5
// with limit 2 give 4, 5 and has_older. An unknown room gives an empty page.
FakeNoticeService::Json FakeNoticeService::page(const QString& room, qint64 after, qint64 before,
                                                int limit) const {
  QList<Json> rows;
  for (const Json& message : rooms.value(room)) {
    const qint64 id = message.value("id", Json(0)).get<qint64>();
    if (id > after && (before <= 0 || id < before)) rows.append(message);
  }
  std::sort(rows.begin(), rows.end(), [](const Json& a, const Json& b) {
    return a.value("id", Json(0)).get<qint64>() > b.value("id", Json(0)).get<qint64>();
  });
  const bool older = rows.size() > limit;
  Json messages = Json::array();
  for (qsizetype i = qMin<qsizetype>(rows.size(), limit) - 1; i >= 0; --i) messages.push_back(rows[i]);
  return Json{{"messages", messages}, {"has_older", older}};
}
