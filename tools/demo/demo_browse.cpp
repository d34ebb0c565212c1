/*
 * Answers the demo site's list, search, ranking, profile and picture requests from the catalogue,
 * and publishes the announcements on the service. A list handler first gathers its matching
 * records, then page() cuts out one page and adds the pagination numbers. Most handlers read the
 * catalogue when a request arrives, but the category tree is read while the routes are being
 * registered, so the picture origin has to be set before that. Favourites are those of the owner
 * the catalogue holds at that moment.
 */
#include "demo_browse.h"

#include <QWebSocket>
#include <algorithm>

#include "demo_catalogue.h"
#include "demo_pictures.h"
#include "fake_server.h"

namespace demo {

namespace {

// A missing, empty or non-numeric parameter gives the fallback; zero and negative numbers pass, so
// callers clamp the result themselves.
int intParam(const RecordedRequest& request, const char* name, int fallback) {
  bool ok = false;
  const int value = request.queryItem(QString::fromLatin1(name)).toInt(&ok);
  return ok ? value : fallback;
}

// Pages count from 1, and `perPage` must be at least 1 as it is a divisor. With 50 records and 24
// a page there are (50 + 23) / 24 = 3 pages, and page 3 holds records 48 and 49. A page past the
// end has no rows but repeats the number asked for; an empty list still reports one page.
Json page(const QList<Json>& all, int number, int perPage) {
  const int total = int(all.size());
  const int pages = std::max(1, (total + perPage - 1) / perPage);
  Json rows = Json::array();
  for (int i = (number - 1) * perPage; i >= 0 && i < total && i < number * perPage; ++i)
    rows.push_back(all[i]);
  return Json{
      {"code", 0},
      {"data", rows},
      {"meta",
       {{"pagination",
         {{"total", total}, {"per_page", perPage}, {"current_page", number}, {"total_pages", pages}}}}}};
}

FakeReply list(const RecordedRequest& request, const QList<Json>& all, int perPage = 24) {
  return FakeReply::json(page(all, std::max(1, intParam(request, "page", 1)),
                              std::max(1, intParam(request, "per_page", perPage))));
}

qint64 idOf(const Json& record) { return record["id"].get<qint64>(); }

// The posts filed under any of the requested categories (each with its descendants).
QList<Json> inCategories(const RecordedRequest& request) {
  QList<qint64> wanted;
  // Reads category_in[0], category_in[1] and so on up to the first one missing or empty, so the
  // indexes must have no gap.
  for (int i = 0;; ++i) {
    const QString value = request.queryItem(QStringLiteral("category_in[%1]").arg(i));
    if (value.isEmpty()) break;
    // A post filed under a child category is found through its parent, as the whole branch is
    // added. An unknown id adds just itself and matches nothing.
    wanted << branchIds(value.toLongLong());
  }
  if (wanted.isEmpty()) return posts();
  QList<Json> out;
  for (const Json& post : posts()) {
    for (const Json& category : post["categories"]) {
      if (wanted.contains(category["id"].get<qint64>())) {
        out << post;
        // One match is enough; going on would list a post twice when two of its categories are
        // wanted.
        break;
      }
    }
  }
  return out;
}

bool mentions(const Json& post, const QString& query) {
  // The type test comes first because get<std::string>() throws on a value that is not a string.
  auto has = [&](const Json& value) {
    return value.is_string() &&
           QString::fromStdString(value.get<std::string>()).contains(query, Qt::CaseInsensitive);
  };
  if (has(post["title"]) || has(post["user"]["nickname"])) return true;
  for (const Json& category : post["categories"])
    if (has(category["name"])) return true;
  return false;
}

// A different order for every period: views weighed by a number drawn from the period and the post.
QList<Json> ranking(const RecordedRequest& request) {
  const QString period = request.queryItem(QStringLiteral("date_type")) + QLatin1Char(':') +
                         request.queryItem(QStringLiteral("date_value"));
  // The same period gives the same salt, so the order holds still while a client pages through it.
  const size_t salt = qHash(period);
  QList<Json> ranked = posts();
  auto score = [&](const Json& post) {
    // The weight runs from 200 to 1199, enough to overturn the view counts: 1000 views at 1199
    // score 1199000 and beat 5000 views at 200, which score 1000000.
    return double(post["view_count"].get<qint64>()) * double((qHash(idOf(post), salt) % 1000) + 200);
  };
  std::stable_sort(ranked.begin(), ranked.end(),
                   [&](const Json& a, const Json& b) { return score(a) > score(b); });
  // Cut before paging, so the totals the client sees stop at 60 as well.
  return ranked.mid(0, 60);
}

FakeReply postList(const RecordedRequest& request) {
  QList<Json> all = inCategories(request);
  const int number = std::max(1, intParam(request, "page", 1));
  Json answer = page(all, number, std::max(1, intParam(request, "per_page", 24)));
  // Pinned posts are put before the first page's own rows, whatever categories were asked for.
  // They are not counted in per_page or total: a full page of 24 with three pinned posts has 27
  // rows.
  if (request.queryItem(QStringLiteral("sticky")) == QLatin1String("1") && number == 1) {
    Json rows = Json::array();
    for (const Json& post : posts())
      if (post["is_sticky"] == 1) rows.push_back(post);
    for (const Json& post : answer["data"]) rows.push_back(post);
    answer["data"] = rows;
  }
  return FakeReply::json(answer);
}

FakeReply notFound() { return FakeReply::json(Json{{"code", 404}, {"message", "内容不存在"}}, 404); }

}  // namespace

// Used for both the plain request and the live socket, so a client gets the same set either way.
// The items and the discovery card carry separate revisions.
Json announcementSet() {
  return Json{
      {"schema", 1},
      {"revision", 3},
      {"updated_at", "2026-12-26T09:00:00+08:00"},
      {"items",
       Json::array({Json{{"id", "winter-season-2026"},
                         {"title", "冬季创作季开启：写下你的雪夜故事"},
                         {"content",
                          "即日起至 1 月 31 日，投稿带上“冬季创作季”分类即可参与评选。\n"
                          "入选作品将出现在首页推荐位，并获得限定头像框。"}},
                    Json{{"id", "maintenance-1228"},
                         {"title", "12 月 28 日凌晨维护通知"},
                         {"content",
                          "12 月 28 日 02:00–04:00 网站升级维护，期间评论与投稿暂不可用，阅读不受影响。"}}})},
      {"discovery",
       {{"schema", 1},
        {"revision", 2},
        {"updated_at", "2026-12-26T08:00:00+08:00"},
        {"title", "今日灵感：雪夜里的一盏灯"},
        {"content", "翻开分类“短篇”，读一篇五分钟就能读完的故事，再写下你自己的结尾。"}}}};
}

void serveBrowse(FakeServer& site, FakeServer& service, const QString& pictureCache) {
  // Must stay first: the category route below calls categoryTree() at once, which builds the
  // catalogue, and that throws while the origin is empty.
  setPictureOrigin(site.origin());

  site.on("GET", "/api/v1/category/list", FakeReply::json(Json{{"code", 0}, {"data", categoryTree()}}));
  site.on("GET", "/api/v1/post/list", [](const RecordedRequest& r) { return postList(r); });
  site.on("GET", "/api/v1/post/search", [](const RecordedRequest& r) {
    const QString query = r.queryItem(QStringLiteral("search")).trimmed();
    QList<Json> hits;
    for (const Json& post : posts())
      if (query.isEmpty() || mentions(post, query)) hits << post;
    return list(r, hits);
  });
  site.on("GET", "/api/v1/post/rank", [](const RecordedRequest& r) { return list(r, ranking(r)); });
  // An id whose post is not in the catalogue is skipped; the others keep the order of the
  // favourites list.
  site.on("GET", "/api/v1/user/favoritePost", [](const RecordedRequest& r) {
    QList<Json> rows;
    for (qint64 id : favorites())
      if (auto post = postRecord(id)) rows << *post;
    return list(r, rows);
  });
  site.on("GET", "/api/v1/user/post", [](const RecordedRequest& r) {
    // A missing or unreadable id becomes 0, which no author has, so the answer is an empty list
    // and not an error.
    const qint64 author = r.queryItem(QStringLiteral("id")).toLongLong();
    QList<Json> rows;
    for (const Json& post : posts())
      if (post["user_id"].get<qint64>() == author) rows << post;
    return list(r, rows);
  });
  site.on("GET", "/api/v1/user/list", [](const RecordedRequest& r) {
    const QString query = r.queryItem(QStringLiteral("search")).trimmed();
    QList<Json> rows;
    for (const Json& user : authors()) {
      const QString name = QString::fromStdString(user["nickname"].get<std::string>());
      if (query.isEmpty() || name.contains(query, Qt::CaseInsensitive)) rows << user;
    }
    return list(r, rows, 20);
  });
  site.on("GET", "/api/v1/user/info", [](const RecordedRequest& r) {
    const auto user = authorRecord(r.queryItem(QStringLiteral("id")).toLongLong());
    return user ? FakeReply::json(Json{{"code", 0}, {"data", *user}}) : notFound();
  });
  for (const char* kind : {"/uploads/covers/", "/uploads/avatars/", "/uploads/banners/"}) {
    // The cache path is captured by value because the handler outlives the parameter.
    site.onPrefix("GET", QString::fromLatin1(kind), [pictureCache](const RecordedRequest& r) {
      const Picture made = picture(r.path, pictureCache);
      if (made.bytes.isEmpty()) return FakeReply::text("no such picture", 404);
      return FakeReply::text(made.bytes, 200, made.contentType).header("Cache-Control", "max-age=86400");
    });
  }

  service.on("GET", "/announcements", FakeReply::json(announcementSet()));
  service.acceptWebSocket(QStringLiteral("/announcements/live"));
  QObject::connect(&service, &FakeServer::webSocketConnected, &service, [](QWebSocket* socket) {
    // The signal belongs to the service as a whole, so sockets opened on another path have to be
    // left out here.
    if (socket->requestUrl().path() != QLatin1String("/announcements/live")) return;
    socket->sendTextMessage(
        QString::fromStdString(Json{{"type", "announcements"}, {"data", announcementSet()}}.dump()));
  });
  // Answers "ping" without looking at the socket's path.
  service.onWebSocketText([](QWebSocket* socket, const QString& text) {
    if (text == QLatin1String("ping")) socket->sendTextMessage(QStringLiteral("pong"));
  });
}

}  // namespace demo
