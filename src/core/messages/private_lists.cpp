/*
 * Turns the name of a list screen into a request and the JSON that comes back into display rows.
 * load() picks the source by kind and returns the raw answer, which rows() must then read with the
 * same kind, because the array sits under a different key for each. hasMore() and nextBefore()
 * read paging from that same answer, and the id from nextBefore() goes back into load() as
 * routeId. Nothing is kept between calls.
 */
#include "core/messages/private_lists.h"

#include "core/messages/private_records.h"
#include "core/net/api.h"
#include "core/state/session.h"
#include "core/state/site_reads.h"

namespace private_lists {

QCoro::Task<Json> load(SiteReads* reads, Session* session, QString kind, qint64 routeId, QString search,
                       int page) {
  // Checked once, before the first request. Since this is a coroutine, the failure reaches the
  // caller when it awaits the task.
  if (!reads || !session) throw ApiFailure(409, QStringLiteral("账号已切换"));
  if (kind == QLatin1String("dmPeople")) {
    if (search.isEmpty()) co_return Json{{"data", Json::array()}};
    // Digits such as "12345" look up that one user, while "007" or a 14-digit number goes to the
    // text search below.
    if (private_messages::isUserId(search)) {
      Json params = Json::object();
      params["id"] = search.toStdString();
      const Json info = co_await reads->get(QStringLiteral("user/info"), std::move(params));
      Json out = Json::object();
      // The single record is wrapped in an array so that rows() finds the same "data" list as
      // after a search.
      out["data"] = Json::array({api::member(info, "data")});
      co_return out;
    }
    Json params = Json::object();
    params["search"] = search.toStdString();
    // A page of 0 or less asks for page 1.
    params["page"] = std::max(1, page);
    params["per_page"] = 20;
    co_return co_await reads->get(QStringLiteral("user/list"), std::move(params));
  }
  if (kind == QLatin1String("dmBlocks")) co_return co_await session->social(private_messages::blocksPath);
  // Here routeId is the id the page starts before; 0 asks for the newest conversations.
  co_return co_await session->social(private_messages::conversationsPath(routeId));
}

QList<Row> rows(const QString& kind, const Json& answer, qint64 me) {
  QList<Row> out;
  if (kind == QLatin1String("inbox")) {
    for (const Json& conversation : api::rows(api::member(answer, "conversations"))) {
      const Json& peer = api::member(conversation, "peer");
      const Json& last = api::member(conversation, "last_message");
      Row row;
      row.id = api::number(api::member(peer, "id"));
      row.avatar = api::text(api::member(peer, "avatar"));
      row.title = api::text(api::member(peer, "nickname"));
      const qint64 unread = api::number(api::member(conversation, "unread"));
      // With 3 unread the title becomes the nickname plus "  ·  3 未读"; at 0 it stays the bare
      // nickname.
      if (unread >= 1)
        row.title += QStringLiteral("  ·  ") + QString::number(unread) + QStringLiteral(" 未读");
      const Json& image = api::member(last, "image");
      row.subtitle =
          (image.is_null() ? QString() : QStringLiteral("[图片] ")) + api::text(api::member(last, "text"));
      out.append(row);
    }
    return out;
  }
  const Json list = api::rows(api::member(answer, kind == QLatin1String("dmBlocks") ? "users" : "data"));
  for (const Json& user : list) {
    Row row;
    row.id = api::number(api::member(user, "id"));
    // Only the search drops the user's own row, so a page of 20 users can yield 19 rows.
    if (kind == QLatin1String("dmPeople") && row.id == me) continue;
    row.avatar = api::text(api::member(user, "avatar"));
    row.title = api::text(api::member(user, "nickname"));
    row.subtitle = QStringLiteral("UID ") + QString::number(row.id);
    out.append(row);
  }
  return out;
}

QString title(const QString& kind) {
  if (kind == QLatin1String("dmPeople")) return QStringLiteral("选择收信人");
  if (kind == QLatin1String("dmBlocks")) return QStringLiteral("拒收名单");
  return QStringLiteral("独立私信");
}

QString emptyTitle(const QString& kind, const QString& search) {
  // The invitation shows only before anything is typed; a search without hits gets the general
  // text.
  return kind == QLatin1String("dmPeople") && search.isEmpty() ? QStringLiteral("想和谁聊聊？")
                                                               : QStringLiteral("暂时没有内容");
}

QString emptyText(const QString& kind) {
  return kind == QLatin1String("dmPeople")
             ? QStringLiteral("搜索昵称或输入官网UID，也可以在作者主页发起私信。")
             : QStringLiteral("新的私信会出现在这里。");
}

bool hasMore(const QString& kind, const Json& answer) {
  const Json& more = api::member(answer, "has_more");
  // The type is tested first because get<bool>() throws on a value that is not a boolean; such an
  // answer counts as no more.
  return kind == QLatin1String("inbox") && more.is_boolean() && more.get<bool>();
}

qint64 nextBefore(const Json& answer) {
  const Json list = api::rows(api::member(answer, "conversations"));
  // Takes the last conversation in the order the service sent them. If its last message has id
  // 812, the next request carries "?before=812"; an empty list gives 0, which asks for the first
  // page again.
  return list.empty() ? 0 : api::number(api::member(api::member(list.back(), "last_message"), "id"));
}

}  // namespace private_lists
