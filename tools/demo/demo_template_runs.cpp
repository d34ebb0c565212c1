/*
 * Answers template refinement requests without a model. refinement() decides whether a request
 * belongs here, and refine() then reads the rules and excerpt from the segments, adds required
 * fields for the phrases it finds, and returns a full proposal as text.
 */
#include "demo_template_runs.h"

#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>

#include "fake_server.h"

using Json = nlohmann::ordered_json;

namespace {

bool refinement(const RecordedRequest& request) {
  if (request.method != "POST" || request.path != QStringLiteral("/ai/v3/task")) return false;
  const Json body = Json::parse(request.body.toStdString(), nullptr, false);
  // An unparsable body is not an object, so it counts as no match instead of throwing.
  return body.is_object() && body.value("task", "") == "template_refine";
}

// The template's rules kept, the excerpt's clear demands added, the reasons in the notes.
FakeReply refine(const RecordedRequest& request) {
  if (!request.header("authorization").startsWith("Bearer "))
    return FakeReply::json(Json{{"error", "请先认证墨舍账号"}}, 401);
  // refinement() has already accepted this body as an object, so it is not checked again.
  const Json body = Json::parse(request.body.toStdString(), nullptr, false);
  const Json segments = body.value("segments", Json::array());
  Json rules = Json::object();
  QString excerpt;
  // Segment "0" carries the rules as JSON text, segment "1" the example excerpt; other ids are
  // ignored.
  for (const Json& segment : segments) {
    if (segment.value("id", "") == "0") rules = Json::parse(segment.value("text", "{}"), nullptr, false);
    if (segment.value("id", "") == "1") excerpt = QString::fromStdString(segment.value("text", ""));
  }
  // Rules that failed to parse end here too, since a discarded value is not an object.
  if (!rules.is_object()) return FakeReply::json(Json{{"error", "模板规则无法读取"}}, 422);
  Json required = rules.value("required", Json::array());
  // Adds a key once: if "code" is already required the list stays as it is, though the reason is
  // still noted.
  const auto need = [&](const char* key) {
    for (const Json& entry : required)
      if (entry == key) return;
    required.push_back(key);
  };
  QStringList reasons;
  if (excerpt.contains(QStringLiteral("提取码"))) {
    need("code");
    reasons << QStringLiteral("范例写明提取码，已设为必填");
  }
  if (excerpt.contains(QStringLiteral("解压密码"))) {
    need("password");
    reasons << QStringLiteral("范例写明解压密码，已设为必填");
  }
  if (reasons.isEmpty()) reasons << QStringLiteral("范例没有新的明确要求，规则保持不变");
  // Trimming drops the leading line break when there were no earlier notes. The cut at 1000 comes
  // last, so long earlier notes push out the new reasons.
  const QString notes = (QString::fromStdString(rules.value("notes", "")) + QStringLiteral("\n演示 AI：") +
                         reasons.join(QStringLiteral("；")) + QStringLiteral("。保存前请核对。"))
                            .trimmed()
                            .left(1000);
  Json proposal = Json::object();
  proposal["name"] = rules.value("name", "我的模板");
  proposal["kind"] = rules.value("kind", "other");
  proposal["required"] = required;
  proposal["sections"] = rules.value("sections", Json::array({"description"}));
  proposal["proof_when_purchased"] = rules.value("proof_when_purchased", true);
  proposal["title_format"] = rules.value("title_format", "{title}{rj}");
  proposal["notes"] = notes.toStdString();
  const std::string text = "```json\n" + proposal.dump(2) + "\n```";
  return FakeReply::json(Json{{"result", text}, {"remaining", 99}});
}

}  // namespace

void serveDemoTemplateRuns(FakeServer& service) { service.onMatch(refinement, refine); }
