#pragma once
// The client's own service as far as the identity and follows go, with state: a session for the
// user the client names, the follow graph in memory, the follow ids, status, lists and toggles.
// Shared by the tests and the demo.
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <nlohmann/json.hpp>

class FakeServer;

class FakeFollowService {
 public:
  using Json = nlohmann::ordered_json;
  // Routes the identity session and the follow endpoints of `service`.
  explicit FakeFollowService(FakeServer& service);

  // A known user of the site, shown in "authors" and list rows.
  void addPerson(qint64 id, const QString& nickname, const QString& avatar = {});
  void follow(qint64 follower, qint64 peer, bool on = true);
  bool follows(qint64 follower, qint64 peer) const;
  // Users per page of the follow lists.
  int pageSize = 20;

 private:
  Json session(const Json& body);
  Json person(qint64 id) const;
  qint64 userOf(const QByteArray& authorization) const;

  QHash<qint64, Json> people;
  QHash<qint64, QList<qint64>> following;  // follower → peers, in the order followed
  QHash<QString, qint64> tokens;
};
