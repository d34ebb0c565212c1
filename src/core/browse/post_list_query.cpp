/*
 * Turns a route into the path and parameters of one site request and derives the keys for caching
 * and reloading its pane. request() starts from parameters shared by the post lists and lets the
 * route's kind change the path or add to them. A filtered home list is only marked through
 * homeFilter; the category ids are added separately by addCategories(), and keepSelected() narrows
 * an answer that has already arrived.
 */
#include "core/browse/post_list_query.h"

#include "core/browse/site_records.h"
#include "core/reader/rank_parameters.h"

namespace post_list {

namespace {
bool is(const ListRoute& route, const char* kind) { return route.kind == QLatin1String(kind); }
}  // namespace

bool authorSearch(const ListRoute& route) {
  return is(route, "search") && route.status == QLatin1String("authors");
}

QString rankOption(const ListRoute& route) {
  return route.status.isEmpty() ? QStringLiteral("daily") : route.status;
}

ListRequest request(const ListRoute& route, qint64 uid, const QDateTime& now, bool filtered) {
  ListRequest out;
  if (authorSearch(route)) {
    out.path = QStringLiteral("user/list");
    out.params["search"] = route.search.toStdString();
    out.params["page"] = route.page;
    out.params["per_page"] = 20;
    return out;
  }
  out.path = QStringLiteral("post/list");
  out.params["page"] = route.page;
  out.params["per_page"] = 24;
  out.params["simple"] = "1";
  out.params["include"] = "user,categories:simple";
  out.params["with[0]"] = "user";
  out.params["with[1]"] = "categories";
  if (is(route, "home")) {
    if (route.page == 1) out.params["sticky"] = "1";
    out.homeFilter = filtered;
  } else if (is(route, "search")) {
    out.params["search"] = route.search.toStdString();
    out.path = QStringLiteral("post/search");
  } else if (is(route, "rank")) {
    const Json period = reader::rankParameters(rankOption(route), now);
    // Assigned after the shared parameters, so a ranking parameter of the same name replaces the
    // shared one.
    for (const auto& [name, value] : period.items()) out.params[name] = value;
    out.path = QStringLiteral("post/rank");
  } else if (is(route, "favorites")) {
    out.params["id"] = uid;
    out.path = QStringLiteral("user/favoritePost");
  } else if (is(route, "authorPosts")) {
    out.params["id"] = route.id;
    out.path = QStringLiteral("user/post");
  } else if (is(route, "posts") && route.id > 0) {
    // With an id of 0 or less the list stays unnarrowed; an unknown kind also ends up with plain
    // post/list.
    out.params["category_in[0]"] = route.id;
  }
  return out;
}

// Selection {7, 12} gives category_in[0]=7 and category_in[1]=12.
void addCategories(ListRequest& request, const category_preferences::Selection& selection) {
  for (qsizetype i = 0; i < selection.size(); ++i)
    request.params["category_in[" + std::to_string(i) + "]"] = selection[i];
}

Json keepSelected(const Json& answer, const category_preferences::Selection& selection) {
  // Members beside "data" are copied unchanged; an answer that is no object is replaced by an
  // empty one.
  Json copy = answer.is_object() ? answer : Json::object();
  Json kept = Json::array();
  for (const Json& post : site_records::listRows(answer)) {
    if (category_preferences::matchesCategories(post, selection)) kept.push_back(post);
  }
  copy["data"] = std::move(kept);
  return copy;
}

QString cacheKey(const ListRoute& route, const QString& homeFilterKey) {
  if (is(route, "favorites")) return {};
  return QStringLiteral("list:") + route.key + QLatin1Char(':') +
         (is(route, "home") ? homeFilterKey : QString());
}

QString reloadKey(const ListRoute& route, const QString& homeFilterKey, int rootCategories) {
  if (!is(route, "home")) return {};
  // With filter key "a", a tree growing from 0 to 8 roots turns "a:0" into "a:8".
  return homeFilterKey + QLatin1Char(':') + QString::number(rootCategories);
}

}  // namespace post_list
