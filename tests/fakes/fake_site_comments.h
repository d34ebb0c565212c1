#pragma once
// The comments side of the fake site, stateful: "comment/list" with its pages, pinned comments
// first and the first replies under "children", the likes of the signed-in user behind
// "user/followableIdList", writes (create, vote, unvote, delete, pin), the comment picture upload
// served back from the site, and sticker pictures. Shared by the tests and the demo.
#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>

#include "fake_server.h"

class FakeSiteComments {
 public:
  using Json = nlohmann::ordered_json;

  explicit FakeSiteComments(FakeServer& site);

  // Every comment and reply: "id", "post_id", "parent_id" (0 for top level), "reply_to_id",
  // "user_id", "user", "content", "created_at", "vote_count", "is_sticky".
  QList<Json> comments;
  // Who the writes are made as, and the users the demo knows by id.
  Json user = Json::object();
  QSet<qint64> liked;
  // The next list reads wait, one each, until the test opens these gates; their answers are made
  // when the read arrives, so a held answer tells of the comments as they were then.
  QList<std::shared_ptr<ReplyGate>> listGates;
  // Replaces the upload's answer (tests of odd reply shapes).
  std::function<FakeReply(const RecordedRequest&)> uploadReply;
  QList<QByteArray> uploads;
  // Called once per post before its first list read (the demo fills any post it is asked about).
  std::function<void(qint64 postId)> seed;
  // The time written into new comments (ISO); none: a day back, a second later for each comment.
  std::function<QString()> clock;

  // Also answers the account's list of its own comments ("user/comment", newest first, each with
  // its post's "post" summary from `postOf`: {"title": …}, or null for a post that is gone), so
  // that one store serves the article's comments and the account's; "comment/delete" is this
  // fake's either way.
  void serveOwnComments(std::function<Json(qint64 postId)> postOf);

  // A comment made of the parts, with a fresh id.
  Json add(qint64 postId, qint64 parentId, const Json& author, const QString& content, bool pinned = false,
           int votes = 0);

 private:
  Json listAnswer(const RecordedRequest& request) const;
  Json withReplies(const Json& comment) const;
  FakeServer& server;
  qint64 nextId = 9000;
  mutable QSet<qint64> seeded;
};
