/*
 * Answers comment reads and writes from one in-memory list, so a write shows in the next read. The
 * constructor installs the routes on the server and serveOwnComments() adds one more; the handlers
 * keep `this`, so the object has to outlive their use. Rows made by add() get rising ids and go to
 * the end, which keeps the list in creation order, while listAnswer() filters and sorts a copy for
 * each request. Likes sit in a separate set of ids that the vote handlers keep in step with each
 * comment's "vote_count".
 */
#include "fake_site_comments.h"

#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QPainter>
#include <QUrlQuery>
#include <algorithm>

#include "fake_site_answers.h"

namespace {

using Json = nlohmann::ordered_json;
using site_answer::filePart;
using site_answer::idOf;
using site_answer::ok;
using site_answer::paged;
using site_answer::refused;

// A round face in a colour of its own for each sticker.
QByteArray stickerPicture(const QString& path) {
  // The hue comes from the path, so one sticker keeps its colour between requests. The remainder
  // keeps it in the 0 to 359 that HSV takes: a hash of 725 gives hue 5.
  const size_t seed = qHash(path);
  QImage image(64, 64, QImage::Format_ARGB32);
  // A new QImage has uninitialised pixels; clearing them leaves the corners around the face
  // transparent.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(QColor::fromHsv(int(seed % 360), 150, 235));
  painter.setPen(Qt::NoPen);
  painter.drawEllipse(4, 4, 56, 56);
  painter.setBrush(QColor(60, 40, 40));
  painter.drawEllipse(20, 22, 7, 9);
  painter.drawEllipse(37, 22, 7, 9);
  painter.setPen(QPen(QColor(60, 40, 40), 3));
  painter.setBrush(Qt::NoBrush);
  // drawArc counts in sixteenths of a degree, counter-clockwise: from 200° over 140° to 340°,
  // through the bottom, which makes a smile.
  painter.drawArc(18, 24, 28, 22, 200 * 16, 140 * 16);
  // Painting must be finished before the image is saved, and the painter is still in scope here.
  painter.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

}  // namespace

FakeSiteComments::FakeSiteComments(FakeServer& site) : server(site) {
  server.on("GET", "/api/v1/comment/list", [this](const RecordedRequest& request) {
    const qint64 postId = request.queryItem(QStringLiteral("post_id")).toLongLong();
    // A post is marked only when a seed callback is set, so a callback installed later still gets
    // its turn for posts already read.
    if (seed && !seeded.contains(postId)) {
      seeded.insert(postId);
      seed(postId);
    }
    FakeReply reply = FakeReply::json(listAnswer(request));
    if (!listGates.isEmpty()) reply.gate = listGates.takeFirst();
    return reply;
  });

  server.on("GET", "/api/v1/user/followableIdList", [this](const RecordedRequest& request) {
    Json data = Json::array();
    // Full decoding lets a name sent as "ids%5B0%5D" match "ids[" as well. The answer is the liked
    // part of the ids asked about, not the whole set.
    for (const auto& [name, value] : request.query().queryItems(QUrl::FullyDecoded))
      if (name.startsWith(QLatin1String("ids[")) && liked.contains(value.toLongLong()))
        data.push_back(value.toLongLong());
    return FakeReply::json(ok(data));
  });

  // The pointer leads into `comments`, so it holds only until the list is next changed. An id that
  // idOf cannot read becomes 0, which no comment made by add() has.
  const auto find = [this](const Json& id) -> Json* {
    for (Json& comment : comments)
      if (comment["id"].get<qint64>() == idOf(id)) return &comment;
    return nullptr;
  };

  server.on("POST", "/api/v1/comment/create", [this](const RecordedRequest& request) {
    const Json body = request.json();
    const QString content = QString::fromStdString(body.value("content", std::string()));
    if (content.trimmed().isEmpty()) return refused(422, "评论内容不能为空");
    // A missing "parent_id" arrives as null, idOf makes it 0, and the comment becomes a top-level
    // one.
    Json comment =
        add(idOf(body.value("post_id", Json())), idOf(body.value("parent_id", Json())), user, content);
    comments.last()["reply_to_id"] = idOf(body.value("reply_to_id", Json()));
    return FakeReply::json(ok(comment));
  });

  server.on("POST", "/api/v1/comment/vote", [this, find](const RecordedRequest& request) {
    Json* comment = find(request.json().value("id", Json()));
    if (!comment) return refused(404, "评论不存在");
    const qint64 id = (*comment)["id"].get<qint64>();
    // Voting twice is accepted but counted once: 3 votes become 4, and a repeat leaves 4.
    if (!liked.contains(id)) {
      liked.insert(id);
      (*comment)["vote_count"] = (*comment)["vote_count"].get<int>() + 1;
    }
    return FakeReply::json(ok());
  });

  server.on("POST", "/api/v1/comment/unvote", [this, find](const RecordedRequest& request) {
    Json* comment = find(request.json().value("id", Json()));
    if (!comment) return refused(404, "评论不存在");
    const qint64 id = (*comment)["id"].get<qint64>();
    // remove() tells whether the like was there, so the count drops only for a like that was
    // recorded.
    if (liked.remove(id)) (*comment)["vote_count"] = std::max(0, (*comment)["vote_count"].get<int>() - 1);
    return FakeReply::json(ok());
  });

  server.on("POST", "/api/v1/comment/delete", [this, find](const RecordedRequest& request) {
    Json* comment = find(request.json().value("id", Json()));
    if (!comment) return refused(404, "评论不存在");
    // With no "id" in `user` the comparison is against null, which equals no number, so the delete
    // is refused.
    if ((*comment)["user_id"] != user.value("id", Json())) return refused(403, "只能删除自己的评论");
    // The id is copied out first because remove_if moves the elements that `comment` points into.
    const qint64 id = (*comment)["id"].get<qint64>();
    // A top-level comment takes its discussion with it.
    comments.erase(std::remove_if(comments.begin(), comments.end(),
                                  [id](const Json& c) {
                                    return c["id"].get<qint64>() == id || c["parent_id"].get<qint64>() == id;
                                  }),
                   comments.end());
    return FakeReply::json(ok());
  });

  server.on("POST", "/api/v1/comment/updateState", [find](const RecordedRequest& request) {
    const Json body = request.json();
    Json* comment = find(body.value("id", Json()));
    if (!comment) return refused(404, "评论不存在");
    // Pinning is the one state handled; a body without "state_value" unpins.
    if (body.value("state_key", std::string()) != "is_sticky") return refused(422, "不支持的状态");
    (*comment)["is_sticky"] = body.value("state_value", false);
    return FakeReply::json(ok(*comment));
  });

  server.on("POST", "/api/v1/upload/image", [this](const RecordedRequest& request) {
    // The replacement takes over completely: nothing is added to `uploads` and no picture route is
    // made.
    if (uploadReply) return uploadReply(request);
    const QByteArray picture = filePart(request);
    if (picture.isEmpty()) return refused(422, "请选择图片");
    // Appending comes before the path is built, so the numbering starts at 1: the first picture is
    // /uploads/comments/1.png.
    uploads.append(picture);
    const QString path = QStringLiteral("/uploads/comments/%1.png").arg(uploads.size());
    server.on("GET", path, FakeReply::text(picture, 200, "image/png"));
    Json data = Json::object();
    data["url"] = path.toStdString();
    return FakeReply::json(ok(data));
  });

  // No sticker is stored; a picture is drawn for whatever path under the prefix is asked for.
  server.onPrefix("GET", "/images/stickers/", [](const RecordedRequest& request) {
    return FakeReply::text(stickerPicture(request.path), 200, "image/png");
  });
}

void FakeSiteComments::serveOwnComments(std::function<Json(qint64 postId)> postOf) {
  server.on("GET", "/api/v1/user/comment", [this, postOf](const RecordedRequest& request) {
    const qint64 owner = request.queryItem(QStringLiteral("id")).toLongLong();
    QList<Json> rows;
    for (auto it = comments.crbegin(); it != comments.crend(); ++it) {
      if ((*it)["user_id"] != Json(owner)) continue;
      // The row is a copy, so dropping "user" and adding "post" leaves the stored comment as it
      // was.
      Json row = *it;
      row.erase("user");
      row["post"] = postOf ? postOf(row["post_id"].get<qint64>()) : Json();
      rows.append(row);
    }
    // A missing or unreadable number reads as 0, which turns into page 1 here and 15 rows a page
    // below.
    const int page = std::max(1, request.queryItem(QStringLiteral("page")).toInt());
    const int perPage = request.queryItem(QStringLiteral("per_page")).toInt();
    return FakeReply::json(paged(rows, page, perPage > 0 ? perPage : 15));
  });
}

Json FakeSiteComments::add(qint64 postId, qint64 parentId, const Json& author, const QString& content,
                           bool pinned, int votes) {
  Json comment = Json::object();
  // The id is raised before the default time is worked out from it: the first comment is 9001 and
  // lies 100000 - 9001 = 90999 seconds back. The returned comment is a copy, so later changes to
  // it do not reach the list.
  comment["id"] = ++nextId;
  comment["post_id"] = postId;
  comment["parent_id"] = parentId;
  comment["reply_to_id"] = parentId;
  comment["user_id"] = author.value("id", Json(0));
  comment["user"] = author;
  comment["content"] = content.toStdString();
  comment["created_at"] =
      (clock ? clock() : QDateTime::currentDateTimeUtc().addSecs(nextId - 100000).toString(Qt::ISODate))
          .toStdString();
  comment["vote_count"] = votes;
  comment["is_sticky"] = pinned;
  comments.append(comment);
  return comment;
}

Json FakeSiteComments::withReplies(const Json& comment) const {
  Json out = comment;
  Json replies = Json::array();
  for (const Json& c : comments)
    if (c["parent_id"] == comment["id"]) replies.push_back(c);
  // The count covers all direct replies while "children" carries at most the first four in list
  // order: with 7 replies, "comment_count" and "total" say 7 and "data" holds 4.
  out["comment_count"] = replies.size();
  Json loaded = Json::array();
  for (size_t i = 0; i < replies.size() && i < 4; ++i) loaded.push_back(replies[i]);
  out["children"] = {{"data", loaded}, {"meta", {{"total", replies.size()}}}};
  return out;
}

Json FakeSiteComments::listAnswer(const RecordedRequest& request) const {
  const qint64 postId = request.queryItem(QStringLiteral("post_id")).toLongLong();
  const qint64 parentId = request.queryItem(QStringLiteral("parent_id")).toLongLong();
  const int page = std::max(1, request.queryItem(QStringLiteral("page")).toInt());
  // Unlike the account's own list, a missing "per_page" gives one row a page.
  const int perPage = std::max(1, request.queryItem(QStringLiteral("per_page")).toInt());
  const bool asc = request.queryItem(QStringLiteral("order")) == QLatin1String("asc");
  const bool sticky = request.queryItem(QStringLiteral("sticky")) == QLatin1String("1");
  QList<Json> rows;
  for (const Json& c : comments)
    if (c["post_id"].get<qint64>() == postId && c["parent_id"].get<qint64>() == parentId) rows.append(c);
  // Pinned rows lead only when the request asks for it, and ids decide the rest. With 9002 pinned,
  // a descending list of three reads 9002, 9003, 9001.
  std::stable_sort(rows.begin(), rows.end(), [asc, sticky](const Json& a, const Json& b) {
    if (sticky && a["is_sticky"] != b["is_sticky"]) return a["is_sticky"].get<bool>();
    return asc ? a["id"].get<qint64>() < b["id"].get<qint64>()
               : a["id"].get<qint64>() > b["id"].get<qint64>();
  });
  // Replies go out plain; only top-level rows get their counts and first replies attached.
  if (parentId >= 1) return paged(rows, page, perPage);
  return paged(rows, page, perPage, [this](const Json& row) { return withReplies(row); });
}
