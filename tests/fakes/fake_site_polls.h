#pragma once
// The poll and lottery side of the fake site, stateful: "lottery/list" over the site's
// lotteries, "poll/list" over the polls of one user (both paged, searched by title),
// "poll/info", and "poll/create" / "poll/update" as the signed-in user. Shared by the tests and
// the demo.
#include <QList>
#include <QMap>
#include <QString>
#include <memory>
#include <nlohmann/json.hpp>

#include "fake_server.h"

class FakeSitePolls {
 public:
  using Json = nlohmann::ordered_json;

  explicit FakeSitePolls(FakeServer& site);

  // Lotteries: "id", "name", "is_finished". Polls: "id", "user_id", "title", "image_mode",
  // "multi_select", "max_select", "start_at", "end_at", "options" [{"id", "text", "image", ...}].
  QMap<qint64, Json> lotteries;
  QMap<qint64, Json> polls;
  // Who the writes are made as ({"id": …}).
  Json user = Json::object();
  // Each list read takes the next gate, if any, and answers when the test opens it.
  QList<std::shared_ptr<ReplyGate>> listGates;
  // Leave "meta" out of the list answers (a site that gives no page count).
  bool omitPageCount = false;

  Json& addLottery(const QString& name, bool finished);
  Json& addPoll(qint64 userId, const QString& title, const QStringList& options, bool imageMode = false,
                bool multiSelect = false);

 private:
  FakeReply list(const RecordedRequest& request, bool lottery);
  FakeReply write(const RecordedRequest& request, bool create);

  FakeServer& server;
  qint64 nextId = 300;
  qint64 nextOption = 9000;
};
