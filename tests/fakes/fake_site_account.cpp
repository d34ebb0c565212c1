/*
 * Plays the account part of the site: handlers read and change the public members, so a test can
 * prepare state beforehand and inspect it afterwards. List routes pick their rows and hand them to
 * page(), which shares its answer shape with the other site fakes. The handlers keep `this`, and
 * uploads add new routes through the stored server reference, so both objects must outlive the
 * requests.
 */
#include "fake_site_account.h"

#include <QDateTime>

#include "fake_site_answers.h"

namespace {

using Json = nlohmann::ordered_json;
using site_answer::filePart;
using site_answer::ok;
using site_answer::refused;

// Missing, non-numeric, zero and negative values take the fallback. This keeps a per_page of 0
// away from the division in paged().
int intItem(const RecordedRequest& request, const char* name, int fallback) {
  bool valid = false;
  const int value = request.queryItem(QString::fromLatin1(name)).toInt(&valid);
  return valid && value > 0 ? value : fallback;
}

std::string now() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString(); }

}  // namespace

Json FakeSiteAccount::page(const QList<Json>& rows, int page, int perPage) {
  return site_answer::paged(rows, page, perPage);
}

FakeSiteAccount::FakeSiteAccount(FakeServer& site, OwnComments own) : server(site) {
  server.on("GET", "/api/v1/auth/me",
            [this](const RecordedRequest&) { return FakeReply::json(ok(profile)); });

  server.on("POST", "/api/v1/user/update", [this](const RecordedRequest& request) {
    // Ids are compared as JSON values, so the string "7" does not match the number 7.
    const Json body = request.json();
    if (!body.contains("id") || body["id"] != profile.value("id", Json()))
      return refused(403, "无权修改该账号");
    // Merges rather than replaces: fields not sent keep their value, and new ones are added. The
    // id stays fixed.
    for (const auto& [key, value] : body.items())
      if (key != "id") profile[key] = value;
    return FakeReply::json(ok(profile));
  });

  server.on("POST", "/api/v1/user/uploadImage", [this](const RecordedRequest& request) {
    // A replacement answer comes first, so it leaves `uploads` and the routes untouched.
    if (uploadReply) return uploadReply(request);
    const QByteArray picture = filePart(request);
    if (picture.isEmpty()) return refused(422, "请选择图片");
    uploads.append(picture);
    // Numbered after the append, so the first picture is "/uploads/1.jpg".
    const QString path = QStringLiteral("/uploads/%1.jpg").arg(uploads.size());
    // Registered before the answer leaves, so the address works as soon as the client learns it.
    server.on("GET", path, FakeReply::text(picture, 200, "image/jpeg"));
    Json data = Json::object();
    data["url"] = path.toStdString();
    return FakeReply::json(ok(data));
  });

  server.on("POST", "/api/v1/user/updatePassword", [this](const RecordedRequest& request) {
    const Json body = request.json();
    if (QString::fromStdString(body.value("old_password", std::string())) != password)
      return refused(422, "当前密码不正确");
    // Takes effect at once: the next password or e-mail change is checked against the new one.
    password = QString::fromStdString(body.value("password", std::string()));
    return FakeReply::json(ok());
  });

  server.on("POST", "/api/v1/user/updateEmail", [this](const RecordedRequest& request) {
    const Json body = request.json();
    if (QString::fromStdString(body.value("password", std::string())) != password)
      return refused(422, "当前密码不正确");
    profile["email"] = body.value("email", std::string());
    return FakeReply::json(ok());
  });

  server.on("GET", "/api/v1/user/notification", [this](const RecordedRequest& request) {
    const std::string action = request.queryItem("action").toStdString();
    QList<Json> rows;
    // A row without an action belongs to "reply"; marking as read uses the same default, so the
    // two agree on the tab.
    for (const Json& row : notifications)
      if (row.value("action", std::string("reply")) == action) rows.append(row);
    return FakeReply::json(page(rows, intItem(request, "page", 1), intItem(request, "per_page", 15)));
  });
  server.on("GET", "/api/v1/announce/list", [this](const RecordedRequest& request) {
    return FakeReply::json(
        page(announcements, intItem(request, "page", 1), intItem(request, "per_page", 15)));
  });
  server.on("GET", "/api/v1/user/creditLog", [this](const RecordedRequest& request) {
    return FakeReply::json(page(creditLog, intItem(request, "page", 1), intItem(request, "per_page", 20)));
  });

  server.on("POST", "/api/v1/user/makeNotificationAsRead", [this](const RecordedRequest& request) {
    const Json body = request.json();
    const std::string action = body.value("action", std::string());
    const bool all = body.value("all", false);
    // Ids may arrive as 7 or "7". Both become the text 7, which is also what dump() gives for a
    // numeric row id.
    QList<std::string> ids;
    if (body.contains("ids") && body["ids"].is_array())
      for (const Json& id : body["ids"]) ids.append(id.is_string() ? id.get<std::string>() : id.dump());
    for (Json& row : notifications) {
      // operator[] adds a missing read_at as null, so such a row counts as unread. Rows already
      // read keep their first time.
      if (row.value("action", std::string("reply")) != action || !row["read_at"].is_null()) continue;
      if (all || ids.contains(row["id"].dump())) row["read_at"] = now();
    }
    return FakeReply::json(ok());
  });
  server.on("POST", "/api/v1/user/makeAnnounceAsRead", [this](const RecordedRequest&) {
    // Unlike notifications, announcements are marked together and get a new time on each call.
    for (Json& row : announcements) row["read_at"] = now();
    return FakeReply::json(ok());
  });

  // Listing and deleting own comments is then left to the fake that holds them.
  if (own == OwnComments::Elsewhere) return;
  server.on("GET", "/api/v1/user/comment", [this](const RecordedRequest& request) {
    QList<Json> rows;
    const qint64 owner = request.queryItem("id").toLongLong();
    for (const Json& row : comments)
      if (row.value("user_id", qint64(0)) == owner) rows.append(row);
    return FakeReply::json(page(rows, intItem(request, "page", 1), intItem(request, "per_page", 15)));
  });
  server.on("POST", "/api/v1/comment/delete", [this](const RecordedRequest& request) {
    const Json id = request.json().value("id", Json());
    for (qsizetype i = 0; i < comments.size(); ++i) {
      if (comments[i]["id"] == id) {
        // Returning straight after the removal means the loop never runs on with shifted indexes.
        comments.removeAt(i);
        return FakeReply::json(ok());
      }
    }
    return refused(404, "评论不存在");
  });
}
