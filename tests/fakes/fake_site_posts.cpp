/*
 * Keeps posts in a map keyed by id and answers reads, edits and status changes from it. Creating,
 * updating and sending to review share write(), which tells them apart by the last part of the
 * route. Deleting and restoring only change the status, so the record stays in the map. These
 * writes take their modification time from nextTime(), whose counter moves with each call.
 */
#include "fake_site_posts.h"

#include <QDateTime>
#include <QTimeZone>

#include "fake_site_answers.h"

namespace {

using Json = nlohmann::ordered_json;
using site_answer::idOf;
using site_answer::ok;
using site_answer::refused;

bool isPath(const RecordedRequest& request, const char* method, const char* path) {
  return request.method == method && request.path == QLatin1String(path);
}

}  // namespace

FakeSitePosts::FakeSitePosts(FakeServer& site) : server(site) {
  // The map is consulted on each request, so a post added after construction is served from then
  // on.
  server.onMatch(
      [this](const RecordedRequest& request) {
        return isPath(request, "GET", "/api/v1/post/info") &&
               posts.contains(request.queryItem(QStringLiteral("id")).toLongLong());
      },
      [this](const RecordedRequest& request) {
        return FakeReply::json(ok(posts.value(request.queryItem(QStringLiteral("id")).toLongLong())));
      });
  // The management list asks for one status of one user; the browse lists never name a status.
  server.onMatch(
      [](const RecordedRequest& request) {
        return isPath(request, "GET", "/api/v1/post/list") &&
               request.query().hasQueryItem(QStringLiteral("status"));
      },
      [this](const RecordedRequest& request) { return FakeReply::json(listAnswer(request)); });
  for (const char* kind : {"create", "update", "review"}) {
    // The handler runs long after the loop has ended, so it keeps its own copy of the name.
    const QString name = QString::fromLatin1(kind);
    server.on("POST", QStringLiteral("/api/v1/post/") + name,
              [this, name](const RecordedRequest& request) { return write(request, name); });
  }
  server.on("POST", "/api/v1/post/editLock/refresh", [this](const RecordedRequest& request) {
    const qint64 id = idOf(request.json().value("id", Json()));
    if (!posts.contains(id)) return refused(404, "投稿不存在");
    // The post itself is not changed; a repeated refresh adds its id again, so the list shows how
    // often it happened.
    locks.append(id);
    return FakeReply::json(ok(Json{{"id", id}, {"locked", true}}));
  });
  for (const char* kind : {"delete", "restore"}) {
    const bool restoring = QLatin1String(kind) == QLatin1String("restore");
    server.on("POST", QStringLiteral("/api/v1/post/") + QString::fromLatin1(kind),
              [this, restoring](const RecordedRequest& request) {
                const qint64 id = idOf(request.json().value("id", Json()));
                if (!posts.contains(id)) return refused(404, "投稿不存在");
                Json& post = posts[id];
                if (post.value("user_id", Json(0)) != user.value("id", Json(0)))
                  return refused(403, "只能修改自己的投稿");
                if (restoring) {
                  // A post that was "pending" before it went to the trash is "pending" again; one
                  // with no remembered status becomes a draft.
                  post["status"] = post.value("_previous_status", std::string("draft"));
                } else {
                  // The old status has to be saved before the next line overwrites it.
                  post["_previous_status"] = post["status"];
                  post["status"] = "trash";
                }
                post["updated_at"] = nextTime().toStdString();
                return FakeReply::json(ok(post));
              });
  }
}

// Adds 8 hours (28800 seconds) and the counter to UTC, so the third call gives a time 28803
// seconds ahead of UTC.
QString FakeSitePosts::nextTime() {
  // Every write moves the clock on by a second, so that two writes never share a time.
  const QDateTime site = QDateTime::currentDateTimeUtc().addSecs(8 * 3600 + ++ticks);
  return site.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

Json& FakeSitePosts::add(const Json& author, const QString& title, const QString& content,
                         const QString& status, const QString& reason) {
  Json post = Json::object();
  const qint64 id = ++nextId;
  post["id"] = id;
  post["user_id"] = author.value("id", Json(0));
  post["user"] = author;
  post["title"] = title.toStdString();
  post["content"] = content.toStdString();
  post["thumb"] = "";
  post["status"] = status.toStdString();
  // One call serves both fields; a second call would make a new post look modified a second after
  // it was created.
  const QString time = nextTime();
  post["created_at"] = time.toStdString();
  post["updated_at"] = time.toStdString();
  post["categories"] = Json::array();
  post["tags"] = Json::array();
  // "reject_reason" is present on every post added here, as null when no reason is given.
  post["meta"] = Json{{"reject_reason", reason.isEmpty() ? Json() : Json(reason.toStdString())}};
  posts.insert(id, post);
  // Returns the record in the map, not the local one, so the caller's edits are kept.
  return posts[id];
}

// The id must already be stored, because indexing a QMap with an unknown key inserts an empty
// entry.
void FakeSitePosts::touch(qint64 id, const QString& title, bool keepTime) {
  Json& post = posts[id];
  post["title"] = title.toStdString();
  if (!keepTime) post["updated_at"] = nextTime().toStdString();
}

FakeReply FakeSitePosts::write(const RecordedRequest& request, const QString& kind) {
  Json body;
  try {
    body = request.json();
  } catch (...) {
    return refused(422, "请求格式错误");
  }
  // Valid JSON may still be an array or a number, and the lookups by key below need an object.
  if (!body.is_object()) return refused(422, "请求格式错误");
  // Points at the record in the map, so what follows edits it in place; nothing is inserted or
  // removed once it is set.
  Json* post = nullptr;
  if (kind == QLatin1String("create")) {
    // Creating starts from an empty draft and then takes the same path as an update. The clock
    // ticks in add() and again at the end, so "updated_at" comes after the "created_at" set by
    // add().
    post = &add(user, QString(), QString(), QStringLiteral("draft"));
  } else {
    const qint64 id = idOf(body.value("id", Json()));
    if (!posts.contains(id)) return refused(404, "投稿不存在");
    post = &posts[id];
    // A missing id counts as 0 on both sides, so posts made while `user` was empty belong to an
    // empty `user`.
    if (post->value("user_id", Json(0)) != user.value("id", Json(0)))
      return refused(403, "只能修改自己的投稿");
  }
  // These three keep their old value when the body leaves them out. Status, categories and tags do
  // not: they fall back to "draft" and to empty lists.
  for (const char* key : {"title", "content", "thumb"})
    if (body.contains(key)) (*post)[key] = body[key];
  // Sending to review sets "pending" whatever status the body names.
  const std::string status =
      kind == QLatin1String("review") ? "pending" : body.value("status", std::string("draft"));
  (*post)["status"] = status;
  // Only a post with the status "future" takes its creation time from the body; otherwise a sent
  // "created_at" is ignored.
  if (status == "future" && body.contains("created_at")) (*post)["created_at"] = body["created_at"];
  Json categories = Json::array();
  // The body lists bare ids, while the record holds id and name; an id without a known name gets
  // the general label.
  for (const Json& id : body.value("categories", Json::array())) {
    const qint64 value = idOf(id);
    categories.push_back(
        Json{{"id", value}, {"name", categoryNames.value(value, QStringLiteral("分类")).toStdString()}});
  }
  (*post)["categories"] = std::move(categories);
  Json tags = Json::array();
  for (const Json& name : body.value("tags", Json::array())) tags.push_back(Json{{"name", name}});
  (*post)["tags"] = std::move(tags);
  (*post)["updated_at"] = nextTime().toStdString();
  return FakeReply::json(ok(*post));
}

Json FakeSitePosts::listAnswer(const RecordedRequest& request) const {
  const qint64 userId = request.queryItem(QStringLiteral("user_id")).toLongLong();
  const std::string status = request.queryItem(QStringLiteral("status")).toStdString();
  const QString search = request.queryItem(QStringLiteral("search"));
  const int page = std::max(1, request.queryItem(QStringLiteral("page")).toInt());
  const int perPage = std::max(1, request.queryItem(QStringLiteral("per_page")).toInt());
  QList<Json> rows;
  // Newest first, as the site lists them.
  for (auto it = posts.constEnd(); it != posts.constBegin();) {
    // Stepping back first is needed because the end iterator has no record, and it gives the
    // highest id first.
    --it;
    const Json& post = it.value();
    if (idOf(post.value("user_id", Json())) != userId || post.value("status", std::string()) != status)
      continue;
    if (!search.isEmpty() &&
        !QString::fromStdString(post.value("title", std::string())).contains(search, Qt::CaseInsensitive))
      continue;
    rows << post;
  }
  const int total = int(rows.size());
  // Rounds up: 11 posts at 5 a page make 3 pages, and no posts still make 1.
  const int pages = std::max(1, (total + perPage - 1) / perPage);
  Json data = Json::array();
  // mid() cuts at the end of the list: page 3 of those 11 starts at index 10 and has one row, page
  // 4 has none.
  for (const Json& row : rows.mid((page - 1) * perPage, perPage)) data.push_back(row);
  Json answer = ok(std::move(data));
  answer["meta"] = Json{{"pagination", Json{{"current_page", page},
                                            {"total_pages", pages},
                                            {"total", total},
                                            {"per_page", perPage},
                                            {"last_page", pages}}}};
  return answer;
}
