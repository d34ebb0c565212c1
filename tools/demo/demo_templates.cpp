/*
 * Answers the "command" task by cutting each segment to its first sentence. A malformed body is
 * refused with 400, a missing bearer header with 401 and another task with 422, in that order.
 */
#include "demo_templates.h"

#include <QRegularExpression>
#include <QString>
#include <nlohmann/json.hpp>

#include "fake_server.h"

using Json = nlohmann::ordered_json;

namespace {

// The first sentence of a paragraph, with its closing mark.
QString firstSentence(const QString& text) {
  // A Latin full stop counts only before a space or the end, so "3.5" does not split a sentence;
  // the other marks always do.
  static const QRegularExpression end(QStringLiteral("[。！？!?]|\\.(\\s|$)"));
  const QRegularExpressionMatch match = end.match(text);
  // One character past the match start keeps the mark but not the space matched after it.
  return match.hasMatch() ? text.left(match.capturedStart() + 1).trimmed() : text.trimmed();
}

FakeReply task(const RecordedRequest& request) {
  Json body;
  try {
    body = request.json();
  } catch (...) {
    return FakeReply::json(Json{{"error", "请求格式无效"}}, 400);
  }
  if (!request.header("authorization").startsWith("Bearer "))
    return FakeReply::json(Json{{"error", "请先认证墨舍账号"}}, 401);
  if (body.value("task", "") != "command")
    return FakeReply::json(Json{{"error", "演示服务只演示作品介绍的修改"}}, 422);
  Json edits = Json::array();
  for (const Json& segment : body.value("segments", Json::array())) {
    const QString text = QString::fromStdString(segment.value("text", ""));
    const QString shorter = firstSentence(text);
    // Only changed segments are sent back; a single-sentence paragraph yields no edit.
    if (!shorter.isEmpty() && shorter != text.trimmed())
      edits.push_back(Json{{"id", segment.value("id", "")}, {"text", shorter.toStdString()}, {"kind", "p"}});
  }
  Json notes = Json::array({edits.empty() ? "每段已经很精简，没有改动。" : "演示：每段只保留第一句。"});
  return FakeReply::json(
      Json{{"result", {{"edits", edits}, {"metadata", Json::array()}, {"notes", notes}}}, {"remaining", 99}});
}

}  // namespace

void serveDemoTemplates(FakeServer& service) { service.on("POST", "/ai/v3/task", task); }
