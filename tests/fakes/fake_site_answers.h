#pragma once
// The shapes every fake of the site answers in: success with its data, a refusal with its
// message, one page of rows with meta.pagination; and what the fakes read from requests.
#include <QByteArray>
#include <QList>
#include <functional>
#include <nlohmann/json.hpp>

#include "fake_server.h"

namespace site_answer {

using Json = nlohmann::ordered_json;

// {"code": 0, "data": data}, without "data" when there is none.
Json ok(Json data = Json());
// {"code": status, "message": message} with that HTTP status.
FakeReply refused(int status, const char* message);
// The rows of one page (each as `shown` makes it) and meta.pagination, as the site's lists answer.
Json paged(const QList<Json>& rows, int page, int perPage,
           const std::function<Json(const Json&)>& shown = {});

// An id the site sends as a number or as a string of digits; 0 for anything else.
qint64 idOf(const Json& value);
// The file part of a multipart body: what lies between the part's blank line and the closing
// boundary.
QByteArray filePart(const RecordedRequest& request);

}  // namespace site_answer
