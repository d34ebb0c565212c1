#pragma once
// The demo's comments: one store for the discussions under every post and the accounts' own
// comment lists. Each post has a discussion in time order, written by the catalogue's authors and
// the demo's accounts (pinned notes under resource posts, stickers, replies); every reply to an
// account's comment and every like of it is also that account's notification. New replies arrive
// now and then through `replyToAccount`.
#include <memory>

#include "fake_site_comments.h"

class DemoAccounts;

class DemoComments {
 public:
  DemoComments(FakeServer& site, DemoAccounts& accounts);
  ~DemoComments();

  // A catalogue author answers one of the account's comments now: stored under the post and
  // notified to the account. False when the account has no comment to answer.
  bool replyToAccount(qint64 account);
  // A catalogue author likes one of the account's comments now.
  bool likeForAccount(qint64 account);

 private:
  void seed();
  void discuss(qint64 postId, int index);
  const nlohmann::ordered_json* ownComment(qint64 account);

  std::unique_ptr<FakeSiteComments> comments;
  DemoAccounts& accounts;
  int turn = 0;
  qint64 nextNotice = 30000;
};
