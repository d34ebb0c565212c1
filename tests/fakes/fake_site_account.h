#pragma once
// The account side of the fake site, stateful: the account record behind "auth/me" and its
// updates, picture uploads served back from the site, password and e-mail changes checked against
// the current password, and the notification, announcement, own-comment and credit-log lists with
// their pages, read marks and deletions. Shared by the tests and the demo.
#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <nlohmann/json.hpp>

#include "fake_server.h"

class FakeSiteAccount {
 public:
  using Json = nlohmann::ordered_json;

  // Where the user's own comments live: in `comments` below, or in the comments fake of the same
  // site (FakeSiteComments::serveOwnComments), which then lists and deletes them.
  enum class OwnComments { Here, Elsewhere };
  // Adds its routes to `site`; routes added later (a test's own) win over them.
  explicit FakeSiteAccount(FakeServer& site, OwnComments own = OwnComments::Here);

  // The "data" of "auth/me"; "user/update" writes into it.
  Json profile = Json::object();
  QString password = QStringLiteral("secret");
  // Rows; a notification carries its tab in "action" ("reply" or "vote").
  QList<Json> notifications;
  QList<Json> announcements;
  QList<Json> comments;
  QList<Json> creditLog;
  // Replaces the upload's answer (tests of odd reply shapes); empty: the picture is kept and
  // its site-relative address answered as data.url.
  std::function<FakeReply(const RecordedRequest&)> uploadReply;
  // The pictures uploaded so far, in order.
  QList<QByteArray> uploads;

  // The answer of a list read: the rows of `page` and meta.pagination.
  static Json page(const QList<Json>& rows, int page, int perPage);

 private:
  FakeServer& server;
};
