/*
 * Reads the service's follow records into FollowStatus and writes the paths and the body of the
 * requests about them; nothing is sent from here.
 */
#include "core/feeds/follow_status.h"

#include "core/net/api.h"
#include "core/state/app_state_values.h"

using api::member;

namespace following {

qint64 n(const Json& value, qint64 fallback) {
  const qint64 number = api::number(value);
  return number > 0 ? number : fallback;
}

FollowStatus readStatus(const Json& record) {
  FollowStatus status;
  status.following = member(record, "following") == Json(true);
  status.followsYou = member(record, "follows_you") == Json(true);
  // A negative count becomes 0, the default fallback of n().
  status.followerCount = n(member(record, "follower_count"));
  status.followingCount = n(member(record, "following_count"));
  return status;
}

QString idsPath() { return QStringLiteral("/dm/v1/follows/ids"); }

QString statusPath(qint64 peer) {
  if (peer <= 0) return QStringLiteral("/dm/v1/follows/status");
  return QStringLiteral("/dm/v1/follows/status?peer=") + QString::number(peer);
}

// The kind goes into the query as it is, without percent-encoding, and the page is not checked.
QString listPath(const QString& kind, qint64 page) {
  return QStringLiteral("/dm/v1/follows?kind=") + kind + QStringLiteral("&page=") + QString::number(page);
}

QString followPath() { return QStringLiteral("/dm/v1/follows"); }

// Following and unfollowing share this body; only the flag tells them apart.
Json followBody(qint64 peer, bool follow) {
  Json body = Json::object();
  body["peer_id"] = peer;
  body["following"] = follow;
  return body;
}

}  // namespace following
