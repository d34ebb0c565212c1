#pragma once
// The client's service as the notice engine reads it, with state: the notice read keys of each
// user, the private conversation rows and the messages of the two chat rooms with the service's
// paging (limit, after, before, has_older). A bearer "follow-token-N" (the identity of
// FakeFollowService) names user N. Shared by the tests and the demo.
#include <QHash>
#include <QList>
#include <QStringList>
#include <nlohmann/json.hpp>

class FakeServer;

class FakeNoticeService {
 public:
  using Json = nlohmann::ordered_json;
  // What it answers: everything the notice engine reads, or the read keys alone (for a server
  // whose private messages and chat rooms have fakes of their own).
  enum class Serves { Everything, ReadKeys };
  explicit FakeNoticeService(FakeServer& service, Serves serves = Serves::Everything);

  // Read keys per user id, as the service keeps them.
  QHash<qint64, QStringList> readKeys;
  // The rows of "/dm/v1/conversations" (for every user).
  QList<Json> conversations;
  // Messages of room "1" and "2", any order.
  QHash<QString, QList<Json>> rooms;
  // The message rows of one room between after and before (exclusive), newest `limit` first.
  Json page(const QString& room, qint64 after, qint64 before, int limit) const;

 private:
  static qint64 userOf(const QByteArray& authorization);
};
