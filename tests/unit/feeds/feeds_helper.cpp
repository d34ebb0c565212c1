/*
 * Plays the site and the service for the feed tests, either as a scripted function or as a fake
 * site that pages through rows held in memory. A scripted read is recorded, waits while a gate is
 * set, and then takes its answer from the test's function. The fake site's handlers look at the
 * members when a request comes in, so data added after construction shows in the next reply. Posts
 * are added oldest first, since each one lands at the front of the list.
 */
#include "feeds_helper.h"

QList<FakeReads::Call> FakeReads::callsTo(const QString& path) const {
  QList<Call> out;
  for (const Call& call : calls)
    if (call.path == path) out.append(call);
  return out;
}

QCoro::Task<Json> FakeReads::run(QString path, Json params) {
  // Recorded before the wait, so a test can count a read that is still held.
  calls.append({path, params});
  if (gate) {
    // The copy keeps the completion alive across the suspension, as release() empties the member
    // before finishing it.
    const std::shared_ptr<Completion> waiting = gate;
    co_await wait(waiting);
  }
  Json result = answer(path, params);
  co_return result;
}

Json listPage(Json posts, qint64 totalPages) {
  Json page = Json::object();
  page["data"] = std::move(posts);
  page["meta"]["pagination"]["total_pages"] = totalPages;
  return page;
}

Json post(qint64 id, qint64 author, const char* createdAt, Json extra) {
  Json row = Json::object();
  row["id"] = id;
  row["user_id"] = author;
  row["user"] = {{"id", author}, {"nickname", "作者" + std::to_string(author)}};
  if (createdAt) row["created_at"] = createdAt;
  // Members of extra go in last, so they replace a default of the same name.
  for (auto it = extra.begin(); it != extra.end(); ++it) row[it.key()] = it.value();
  return row;
}

#include "core/state/app_state.h"
#include "test_await.h"

namespace {
FakeReply ok(Json data) { return FakeReply::json(Json{{"code", 0}, {"data", std::move(data)}}); }
}  // namespace

FeedSite::FeedSite() : follows(std::make_unique<FakeFollowService>(*service)) {
  site->on("GET", "/api/v1/user/info", [this](const RecordedRequest& request) {
    const qint64 id = request.queryItem("id").toLongLong();
    if (!people.contains(id)) return FakeReply::json(Json{{"code", 404}, {"message", "用户不存在"}}, 404);
    return ok(people.value(id));
  });
  site->on("GET", "/api/v1/post/list", [this](const RecordedRequest& request) {
    const qint64 page = std::max<qint64>(1, request.queryItem("page").toLongLong());
    if (failPage && failPage(page)) return FakeReply::json(Json{{"code", 500}, {"message", "服务繁忙"}}, 500);
    const qint64 perPage =
        rowsPerPage > 0 ? rowsPerPage : std::max<qint64>(1, request.queryItem("per_page").toLongLong());
    const qint64 author = request.queryItem("user_id").toLongLong();
    QList<Json> rows;
    for (const Json& post : posts)
      if (author == 0 || post["user_id"] == Json(author)) rows.append(post);
    Json data = Json::array();
    for (qint64 i = (page - 1) * perPage; i < rows.size() && i < page * perPage; ++i) data.push_back(rows[i]);
    // Rounds up and reports at least one page: 80 rows at 24 a page give (80 + 23) / 24 = 4.
    const qint64 pages = std::max<qint64>(1, (rows.size() + perPage - 1) / perPage);
    return FakeReply::json(
        Json{{"code", 0}, {"data", data}, {"meta", {{"pagination", {{"total_pages", pages}}}}}});
  });
  start();
}

// The state goes before the fakes it may still be talking to.
FeedSite::~FeedSite() { state.reset(); }

void FeedSite::addAuthor(qint64 id, const QString& nickname) {
  people.insert(id, Json{{"id", id},
                         {"nickname", nickname.toStdString()},
                         {"avatar", ""},
                         {"level", 3},
                         {"post_count", 2},
                         {"follower_count", 9},
                         {"description", "写点东西"}});
  follows->addPerson(id, nickname);
}

void FeedSite::addPost(Json post) { posts.prepend(std::move(post)); }

void FeedSite::signIn(bool identity) {
  SignedInSite::signIn();
  if (identity) test::await(state->enableIdentity());
}
