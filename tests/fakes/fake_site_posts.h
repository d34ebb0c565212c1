#pragma once
// The authoring side of the fake site, stateful: the signed-in user's posts behind "post/info" and
// "post/list" (by status, search and page), and the writes "post/create", "post/update",
// "post/review", "post/editLock/refresh", "post/delete" and "post/restore". Reads of posts it does
// not hold fall through to the site's other routes. Shared by the tests and the demo.
#include <QList>
#include <QMap>
#include <QString>
#include <functional>
#include <nlohmann/json.hpp>

#include "fake_server.h"

class FakeSitePosts {
 public:
  using Json = nlohmann::ordered_json;

  explicit FakeSitePosts(FakeServer& site);

  // Full records: "id", "user_id", "user", "title", "content", "thumb", "status", "created_at",
  // "updated_at", "categories" [{id, name}], "tags" [{name}], "meta" {"reject_reason"}.
  QMap<qint64, Json> posts;
  // Who the writes are made as.
  Json user = Json::object();
  // The category names the writes label ids with.
  QMap<qint64, QString> categoryNames;
  // Ids whose edit lock was refreshed, in order.
  QList<qint64> locks;

  // A post of `author` with a fresh id; its times are site times (UTC+8, no zone).
  Json& add(const Json& author, const QString& title, const QString& content, const QString& status,
            const QString& reason = {});
  // A change made elsewhere: the title changes and, unless `keepTime`, the modification time.
  void touch(qint64 id, const QString& title, bool keepTime = false);

 private:
  FakeReply write(const RecordedRequest& request, const QString& kind);
  Json listAnswer(const RecordedRequest& request) const;
  QString nextTime();

  FakeServer& server;
  qint64 nextId = 5000;
  int ticks = 0;
};
