/*
 * Answers the reading routes for post details, favourite marks and lotteries. Posts come from the
 * `post` callback and the reader from user(), both asked on each request. Favourites pass through
 * isFavorite and setFavorite, which start out backed by the `favorites` map. Lotteries are made on
 * first use by known(), so each lottery handler calls it before indexing the map.
 */
#include "fake_site_reading.h"

#include "fake_server.h"

#include "fake_site_answers.h"

namespace {

using Json = FakeReadingSite::Json;
using site_answer::idOf;
using site_answer::refused;

// Builds the whole reply, unlike site_answer::ok, and writes "data" even when it is null.
FakeReply ok(Json data) {
  Json answer = Json::object();
  answer["code"] = 0;
  answer["data"] = std::move(data);
  return FakeReply::json(answer);
}

// Broken JSON, a body that is no object and a missing id all give 0, so the handlers need no
// parsing checks.
qint64 bodyId(const RecordedRequest& request) {
  try {
    const Json body = request.json();
    return body.is_object() && body.contains("id") ? idOf(body["id"]) : 0;
  } catch (...) {
    return 0;
  }
}

}  // namespace

FakeReadingSite::FakeReadingSite(FakeServer& server)
    : isFavorite([this](qint64 who, qint64 id) {
        return favorites.value({who, id}, false);
      }),
      setFavorite([this](qint64 who, qint64 id, bool on) {
        favorites[{who, id}] = on;
      }) {
  server.on("GET", "/api/v1/post/info", [this](const RecordedRequest& request) {
    const qint64 id = request.queryItem("id").toLongLong();
    // With no `post` callback set, every post counts as not found.
    const std::optional<Json> found = post ? post(id) : std::nullopt;
    if (!found) return refused(404, "作品不存在");
    Json data = *found;
    // A substring test, so "favorited" may stand among other names in "include".
    if (request.queryItem("include").contains("favorited")) data["favorited"] = favorite(user(), id);
    return ok(data);
  });
  auto mark = [this](bool on) {
    return [this, on](const RecordedRequest& request) {
      const qint64 who = user();
      // Signing in is checked first, so a signed-out reader gets 401 even for an unknown post.
      if (who < 1) return refused(401, "请先登录");
      const qint64 id = bodyId(request);
      if (!post || !post(id)) return refused(404, "作品不存在");
      setFavorite(who, id, on);
      return ok(Json::object());
    };
  };
  server.on("POST", "/api/v1/post/favorite", mark(true));
  server.on("POST", "/api/v1/post/unfavorite", mark(false));

  server.on("GET", "/api/v1/lottery/info", [this](const RecordedRequest& request) {
    const qint64 id = request.queryItem("id").toLongLong();
    if (!known(id)) return refused(404, "抽奖不存在");
    // Works on a copy, so one reader's "participated" is not stored for the next.
    Json info = lotteries[id].info;
    if (request.queryItem("include") == QLatin1String("participated"))
      info["participated"] = lotteries[id].participants.contains(user());
    return ok(info);
  });
  server.on("POST", "/api/v1/lottery/participate", [this](const RecordedRequest& request) {
    const qint64 id = bodyId(request);
    const qint64 who = user();
    if (!known(id)) return refused(404, "抽奖不存在");
    Lottery& lottery = lotteries[id];
    if (who < 1) return refused(401, "请先登录");
    if (lottery.participateStatus != 200) return refused(lottery.participateStatus, "参与失败");
    // The set guards the count: 7 participants become 8, and a repeat by the same user leaves 8.
    if (!lottery.participants.contains(who)) {
      lottery.participants.insert(who);
      lottery.info["participant_count"] = lottery.info.value("participant_count", 0) + 1;
    }
    // The entry is already recorded when this reply reports failure, so a retry finds the user in
    // the set and adds nothing.
    if (lottery.loseAnswer) return refused(504, "网关超时");
    return ok(Json::object());
  });
  server.on("GET", "/api/v1/lottery/winners", [this](const RecordedRequest& request) {
    const qint64 id = request.queryItem("id").toLongLong();
    if (!known(id)) return refused(404, "抽奖不存在");
    return ok(lotteries[id].winners);
  });
}

bool FakeReadingSite::favorite(qint64 who, qint64 id) const { return isFavorite(who, id); }

// A lottery is made once and then kept, which preserves its participants and count. A refusal by
// makeLottery is not remembered, so the next request asks again.
bool FakeReadingSite::known(qint64 id) {
  if (lotteries.contains(id)) return true;
  if (!makeLottery) return false;
  const std::optional<Json> info = makeLottery(id);
  if (!info) return false;
  lotteries[id].info = *info;
  return true;
}
