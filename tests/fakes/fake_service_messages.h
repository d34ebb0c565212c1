#pragma once
// The client's own service as far as private messages go, with state: who has enabled private
// messages, the messages of every pair of users, read marks, blocks, the conversation list and
// sends that are idempotent by client id. Shared by the tests and the demo.
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

class FakeServer;
class ReplyGate;

class FakePrivateService {
 public:
  using Json = nlohmann::ordered_json;
  using Who = std::function<qint64(const QByteArray& authorization)>;
  using Profile = std::function<Json(qint64 id)>;

  FakePrivateService(FakeServer& service, Who who, Profile profile);

  // A user who can receive private messages.
  void enable(qint64 id) { enabled.insert(id); }
  // A stored message from `sender` to `recipient`; returns it.
  Json add(qint64 sender, qint64 recipient, const QString& text, const QString& createdAt = {},
           Json image = nullptr);
  QList<Json> between(qint64 a, qint64 b) const;
  bool blocks(qint64 who, qint64 peer) const { return blocked.value(who).contains(peer); }
  void block(qint64 who, qint64 peer) { blocked[who].insert(peer); }
  qint64 readThrough(qint64 reader, qint64 peer) const;
  void markRead(qint64 reader, qint64 peer, qint64 id);

  // Messages per thread page and conversations per list page.
  int pageSize = 30;
  int conversationPageSize = 20;
  // When set, thread reads and sends wait for it (opened by the test).
  std::shared_ptr<ReplyGate> readGate;
  std::shared_ptr<ReplyGate> sendGate;
  // The next sends fail with this status (0: none) and count down.
  int failSends = 0;
  int failStatus = 503;
  // Every read mark posted, as {peer_id, last_id}.
  QList<Json> reads;
  // Called after a send became a message (the demo's members answer through it).
  std::function<void(const Json& message)> onMessage;

 private:
  Json threadPage(qint64 me, qint64 peer, std::optional<qint64> after, qint64 before) const;
  Json conversations(qint64 me, qint64 before) const;
  Json send(qint64 me, const Json& body, int& status);

  Who who;
  Profile profile;
  QSet<qint64> enabled;
  QList<Json> messages;  // ascending ids
  QHash<qint64, QSet<qint64>> blocked;
  QHash<QString, qint64> marks;  // "reader:peer" -> read through
  qint64 nextId = 5000;
};
