/*
 * Answers the lottery and poll routes from two maps keyed by id. list() reads either map, and
 * write() serves both creating and updating polls. Lotteries and polls draw their ids from one
 * counter, so no id is handed out twice. The handlers look at the maps on each request, so records
 * added or edited between requests show in the next answer.
 */
#include "fake_site_polls.h"

#include <algorithm>

#include "fake_site_answers.h"

namespace {

using Json = nlohmann::ordered_json;
using site_answer::idOf;
using site_answer::ok;
using site_answer::refused;

}  // namespace

FakeSitePolls::FakeSitePolls(FakeServer& site) : server(site) {
  server.on("GET", "/api/v1/lottery/list",
            [this](const RecordedRequest& request) { return list(request, true); });
  server.on("GET", "/api/v1/poll/list",
            [this](const RecordedRequest& request) { return list(request, false); });
  server.on("GET", "/api/v1/poll/info", [this](const RecordedRequest& request) {
    const qint64 id = request.queryItem(QStringLiteral("id")).toLongLong();
    if (!polls.contains(id)) return refused(404, "投票不存在");
    return FakeReply::json(ok(polls.value(id)));
  });
  server.on("POST", "/api/v1/poll/create",
            [this](const RecordedRequest& request) { return write(request, true); });
  server.on("POST", "/api/v1/poll/update",
            [this](const RecordedRequest& request) { return write(request, false); });
}

// The reference is to the stored record, so fields the caller sets on it appear in later answers.
Json& FakeSitePolls::addLottery(const QString& name, bool finished) {
  const qint64 id = nextId++;
  lotteries[id] = Json{{"id", id}, {"name", name.toStdString()}, {"is_finished", finished}};
  return lotteries[id];
}

Json& FakeSitePolls::addPoll(qint64 userId, const QString& title, const QStringList& options, bool imageMode,
                             bool multiSelect) {
  const qint64 id = nextId++;
  Json rows = Json::array();
  // Option ids run on across polls: two options in the first poll take 9000 and 9001, and the next
  // poll starts at 9002.
  for (const QString& text : options)
    rows.push_back(Json{{"id", nextOption++}, {"text", text.toStdString()}, {"image", ""}, {"votes", 0}});
  polls[id] = Json{{"id", id},
                   {"user_id", userId},
                   {"title", title.toStdString()},
                   {"image_mode", imageMode},
                   {"multi_select", multiSelect},
                   {"max_select", 0},
                   {"start_at", nullptr},
                   {"end_at", nullptr},
                   {"options", rows}};
  return polls[id];
}

FakeReply FakeSitePolls::list(const RecordedRequest& request, bool lottery) {
  const QString search = request.queryItem(QStringLiteral("search"));
  const qint64 userId = request.queryItem(QStringLiteral("user_id")).toLongLong();
  const int page = std::max(1, request.queryItem(QStringLiteral("page")).toInt());
  const int perPage = std::max(1, request.queryItem(QStringLiteral("per_page")).toInt());
  QList<Json> rows;
  // Newest first.
  const QMap<qint64, Json>& source = lottery ? lotteries : polls;
  for (auto it = source.constEnd(); it != source.constBegin();) {
    // The map is sorted by rising id, so walking back gives the newest first; the step comes
    // before the read because the end holds no record.
    --it;
    const Json& row = it.value();
    if (!lottery && idOf(row.value("user_id", Json())) != userId) continue;
    const QString title = QString::fromStdString(row.value(lottery ? "name" : "title", std::string()));
    if (!search.isEmpty() && !title.contains(search, Qt::CaseInsensitive)) continue;
    Json shown = row;
    // List rows leave out the options, which "poll/info" still gives; the erase works on a copy.
    shown.erase("options");
    rows.append(shown);
  }
  Json data = Json::array();
  // Widening before the multiplication keeps a large page number from overflowing int. Page 2 at
  // 10 a page covers indexes 10 to 19, and a page past the end is empty.
  for (qsizetype i = qsizetype(page - 1) * perPage; i < rows.size() && i < qsizetype(page) * perPage; ++i)
    data.push_back(rows[i]);
  Json answer = ok(data);
  if (!omitPageCount) {
    // Rounds up, so 21 rows at 10 a page make 3 pages, and an empty list still counts as one.
    const qint64 pages = std::max<qint64>(1, (rows.size() + perPage - 1) / perPage);
    answer["meta"] =
        Json{{"pagination", {{"current_page", page}, {"total_pages", pages}, {"total", rows.size()}}}};
  }
  FakeReply reply = FakeReply::json(answer);
  if (!listGates.isEmpty()) reply.gate = listGates.takeFirst();
  return reply;
}

FakeReply FakeSitePolls::write(const RecordedRequest& request, bool create) {
  Json body;
  try {
    body = request.json();
  } catch (...) {
    return refused(422, "请求格式错误");
  }
  const qint64 author = idOf(user.value("id", Json()));
  if (author == 0) return refused(401, "请先登录");
  qint64 id = 0;
  if (create) {
    // A new poll gets its number here, so a body that brings one is refused.
    if (body.contains("id")) return refused(422, "新投票不能带编号");
    id = nextId++;
  } else {
    id = idOf(body.value("id", Json()));
    if (!polls.contains(id)) return refused(404, "投票不存在");
    if (idOf(polls[id].value("user_id", Json())) != author) return refused(403, "只能修改自己的投票");
  }
  Json options = Json::array();
  for (Json option : body.value("options", Json::array())) {
    // Options that carry an id keep it through an update; only new ones draw a fresh number.
    if (!option.contains("id")) option["id"] = nextOption++;
    options.push_back(std::move(option));
  }
  // The body replaces the stored poll whole, so fields it leaves out are gone afterwards. Id and
  // owner are written last, over whatever the body said.
  Json poll = body;
  poll["id"] = id;
  poll["user_id"] = author;
  poll["options"] = options;
  polls[id] = poll;
  return FakeReply::json(ok(poll));
}
