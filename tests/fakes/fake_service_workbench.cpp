/*
 * Answers AI task requests with fixed rules instead of a model, so equal requests get equal
 * replies. The handler records the parsed body, lets the static replyFor() build edits, metadata
 * and notes, then appends the configured notes and wraps the result. Requests are recorded even
 * when the answer is a 401.
 */
#include "fake_service_workbench.h"

#include "fake_category_check.h"

#include <QRegularExpression>
#include <QStringList>

using Json = nlohmann::ordered_json;

namespace {

// The checks run in this order because operator[] on a const object requires the key to exist.
QString textOf(const Json& object, const char* key) {
  if (!object.is_object() || !object.contains(key) || !object[key].is_string()) return {};
  return QString::fromStdString(object[key].get<std::string>());
}

// "好,  行!" becomes "好， 行！": marks are swapped first, then runs of two or more spaces shrink to
// one. The half-width full stop is not in the table and stays.
QString fullWidth(QString text) {
  static const QList<QPair<QString, QString>> marks = {{",", "，"}, {"!", "！"}, {"?", "？"}, {";", "；"},
                                                       {":", "："}, {"(", "（"}, {")", "）"}};
  for (const auto& [half, full] : marks) text.replace(half, full);
  static const QRegularExpression spaces(QStringLiteral(" {2,}"));
  return text.replace(spaces, QStringLiteral(" "));
}

Json segmentsOf(const Json& request) {
  const Json segments = request.value("segments", Json::array());
  return segments.is_array() ? segments : Json::array();
}

}  // namespace

FakeWorkbenchService::FakeWorkbenchService(FakeServer& service) {
  service.on("POST", "/ai/v3/task", [this](const RecordedRequest& request) {
    const Json body = Json::parse(request.body.toStdString(), nullptr, false);
    requests.append(body);
    Json result = replyFor(body);
    // A reply from the category check is passed on whole, so notes are added only where it has
    // that key.
    if (result.contains("notes"))
      for (const std::string& note : addedNotes) result["notes"].push_back(note);
    // A header of up to 7 characters, such as "Bearer " with nothing after it, is refused. The
    // token itself is not compared with anything.
    FakeReply reply = request.header("authorization").size() <= 7
                          ? FakeReply::json(Json{{"error", "请先认证墨舍账号"}}, 401)
                          : FakeReply::json(Json{{"result", result}});
    if (gate) reply.gate = gate;
    return reply;
  });
}

Json FakeWorkbenchService::replyFor(const Json& request) {
  // Has to come first: a request it recognises would otherwise fall into the branches below.
  if (auto classified = fake_category_check::replyFor(request)) return *classified;
  const QString task = textOf(request, "task");
  const Json segments = segmentsOf(request);
  Json edits = Json::array();
  Json metadata = Json::array();
  Json notes = Json::array();
  if (task == "command" || task == "selection" || task == "review") {
    for (const Json& segment : segments) {
      const QString text = textOf(segment, "text");
      const QString changed = fullWidth(text);
      // Unchanged segments are left out, so an empty edit list means there was nothing to do.
      if (changed != text)
        edits.push_back(Json{{"id", segment.value("id", "")}, {"text", changed.toStdString()}});
    }
    notes.push_back(edits.empty() ? "正文标点与空格已规范，未提出修改。"
                                  : "已按要求规范 " + std::to_string(edits.size()) + " 段的标点与空格。");
  } else if (task == "layout") {
    for (const Json& segment : segments) {
      const QString text = textOf(segment, "text");
      // Up to 16 UTF-16 units without a listed sentence mark make a heading. Colons and semicolons
      // do not prevent it, and an empty text counts as one too.
      const bool heading =
          text.size() <= 16 && !text.contains(QRegularExpression(QStringLiteral("[。，！？.,!?]")));
      edits.push_back(Json{
          {"id", segment.value("id", "")}, {"text", text.toStdString()}, {"kind", heading ? "h3" : "p"}});
    }
    notes.push_back("短句已设为小标题，其余段落保持正文。");
  } else if (task == "metadata") {
    // "语言：中文" gives the label 语言 and the value 中文. A label over 12 or a value over 81 characters
    // fails to match rather than being cut.
    static const QRegularExpression labelled(
        QStringLiteral("^\\s*([^:：\\n]{1,12})[:：]\\s*(\\S[^\\n]{0,80})$"),
        QRegularExpression::MultilineOption);
    const Json sources = request.value("sources", Json::array());
    for (size_t i = 0; i < sources.size(); ++i) {
      auto it = labelled.globalMatch(textOf(sources[i], "text"));
      // The limit of 6 spans the sources together, so early ones can use it up.
      while (it.hasNext() && metadata.size() < 6) {
        const auto match = it.next();
        // The source is named by its zero-based position, and the evidence is the whole match, so
        // label and value can be found in it.
        metadata.push_back(Json{{"label", match.captured(1).trimmed().toStdString()},
                                {"value", match.captured(2).trimmed().toStdString()},
                                {"source_id", int(i)},
                                {"evidence", match.captured(0).trimmed().toStdString()}});
      }
    }
    notes.push_back(metadata.empty() ? "来源中没有带字段名的资料。" : "以上字段均摘自来源原文，请核对。");
  } else {
    // Unknown task names land here as well and get notes without edits.
    notes.push_back("内置 AI 复核了 " + std::to_string(segments.size()) + " 段正文，未发现明显问题。");
    if (task == "proofread") notes.push_back("译文与来源的段落数量一致。");
  }
  return Json{{"edits", edits}, {"metadata", metadata}, {"notes", notes}};
}
