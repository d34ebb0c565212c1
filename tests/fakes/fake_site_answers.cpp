/*
 * Stateless helpers that build the site's JSON envelopes and take ids and uploaded files out of
 * requests.
 */
#include "fake_site_answers.h"

#include <QString>
#include <algorithm>

namespace site_answer {

Json ok(Json data) {
  Json answer = Json::object();
  answer["code"] = 0;
  // Null data leaves the key out entirely, so the answer is just {"code": 0}.
  if (!data.is_null()) answer["data"] = std::move(data);
  return answer;
}

FakeReply refused(int status, const char* message) {
  return FakeReply::json(Json{{"code", status}, {"message", message}}, status);
}

// Pages count from 1. With 45 rows and 20 per page, page 3 starts at index 40, holds 5 rows and
// reports (45 + 19) / 20 = 3 pages. An empty list still reports one page.
Json paged(const QList<Json>& rows, int page, int perPage, const std::function<Json(const Json&)>& shown) {
  Json data = Json::array();
  const int first = (page - 1) * perPage;
  for (int i = first; i < rows.size() && i < first + perPage; ++i)
    data.push_back(shown ? shown(rows.at(i)) : rows.at(i));
  const int total = int(rows.size());
  Json answer = ok(data);
  answer["meta"]["pagination"] = {{"total", total},
                                  {"count", data.size()},
                                  {"per_page", perPage},
                                  {"current_page", page},
                                  {"total_pages", std::max(1, (total + perPage - 1) / perPage)}};
  return answer;
}

qint64 idOf(const Json& value) {
  if (value.is_number_integer()) return value.get<qint64>();
  if (value.is_string()) return QString::fromStdString(value.get<std::string>()).toLongLong();
  return 0;
}

// Returns the first part that has a file name: the bytes from the blank line after its headers up
// to the line break before the next boundary. The boundary is whatever follows "boundary=", so it
// must be unquoted and the last parameter.
QByteArray filePart(const RecordedRequest& request) {
  const QByteArray type = request.header("Content-Type");
  const int at = type.indexOf("boundary=");
  if (at < 0) return {};
  const QByteArray boundary = "--" + type.mid(at + 9);
  const int name = request.body.indexOf("filename=");
  if (name < 0) return {};
  const int start = request.body.indexOf("\r\n\r\n", name);
  const int end = request.body.indexOf("\r\n" + boundary, start);
  if (start < 0 || end < 0) return {};
  return request.body.mid(start + 4, end - start - 4);
}

}  // namespace site_answer
