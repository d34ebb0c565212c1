#pragma once
// The service's follow record between the signed-in user and a peer, and the follow endpoints as
// the client calls them. The two flags also stand in every row of the follow lists.
#include <QString>

#include "base/json.h"

namespace following {

// A value read as a positive integer; anything else is the fallback.
qint64 n(const Json& value, qint64 fallback = 0);

struct FollowStatus {
  bool following = false;   // the signed-in user follows the peer
  bool followsYou = false;  // the peer follows the signed-in user
  qint64 followerCount = 0;
  qint64 followingCount = 0;
};
// Flags count only when they are the boolean true.
FollowStatus readStatus(const Json& record);

QString idsPath();
QString statusPath(qint64 peer);  // peer 0: the signed-in user's own counts
QString listPath(const QString& kind, qint64 page);
QString followPath();
Json followBody(qint64 peer, bool follow);

}  // namespace following
