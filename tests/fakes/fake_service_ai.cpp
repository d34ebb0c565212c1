/*
 * Answers the draft endpoint and chat-completion requests with canned translations made by one
 * shared function. A draft request is parsed and recorded first, then answered from a queued
 * reply, an authentication refusal, a quota refusal or draftFor, in that order. The route captures
 * this, so the object must stay at its address for as long as the server can deliver requests.
 */
#include "fake_service_ai.h"

using Json = nlohmann::ordered_json;

namespace {

QString textOf(const Json& object, const char* key) {
  // Missing keys, non-string values and non-object input come back as an empty QString, so callers
  // can hand over unchecked JSON.
  if (!object.is_object() || !object.contains(key) || !object[key].is_string()) return {};
  return QString::fromStdString(object[key].get<std::string>());
}

Json translatedBlock(const Json& block, const FakeAiService::Translate& translate) {
  Json copy = block;
  // Image blocks keep their text untranslated. Other fields of a block are copied as they are, and
  // a non-image block without text gains an empty input's translation.
  if (textOf(block, "kind") != QLatin1String("image"))
    copy["text"] = translate(textOf(block, "text")).toStdString();
  return copy;
}

}  // namespace

FakeAiService::FakeAiService(FakeServer& service, Translate translate) : translator(std::move(translate)) {
  if (!translator) translator = [](const QString& text) { return QStringLiteral("译：") + text; };
  service.on("POST", "/ai/v2/draft", [this](const RecordedRequest& request) {
    const Json body = Json::parse(request.body.toStdString(), nullptr, false);
    requests.append(body);
    FakeReply reply;
    if (nextReply) {
      // The exchange clears nextReply while taking it, so it serves one request. It is tested
      // before authorization and quota, so such a reply neither needs a bearer token nor uses up a
      // draft.
      reply = *std::exchange(nextReply, std::nullopt);
    } else if (!request.header("authorization").startsWith("Bearer ") ||
               request.header("authorization").size() <= 7) {
      reply = FakeReply::json(Json{{"error", "请先认证墨舍账号"}}, 401);
    } else if (remaining <= 0) {
      reply = FakeReply::json(Json{{"error", "今日内置AI次数已用完，请明天再试或使用自定义AI"}}, 429);
    } else {
      // Counted down before the reply is built, so the client sees what is left after this draft:
      // the first answer from the default of 3 reports 2.
      --remaining;
      reply = FakeReply::json(
          Json{{"draft", draftFor(body)}, {"remaining", remaining}, {"shared_remaining", sharedRemaining}});
    }
    if (gate) reply.gate = gate;
    return reply;
  });
}

Json FakeAiService::draftFor(const Json& request) const {
  Json blocks = Json::array();
  Json sources = Json::array();
  const Json list = request.value("sources", Json::array());
  const QString material = textOf(request, "material");
  for (size_t i = 0; i < list.size(); ++i) {
    const Json& source = list[i];
    for (const Json& block : source.value("blocks", Json::array()))
      if (block.is_object()) blocks.push_back(translatedBlock(block, translator));
    // The extra material becomes one paragraph after the first source's blocks, not one per
    // source. A request with no sources therefore gets no paragraph for it.
    if (i == 0 && !material.trimmed().isEmpty())
      blocks.push_back(Json{{"kind", "p"}, {"text", translator(material).toStdString()}});
    sources.push_back(Json{{"url", source.value("url", "")}, {"cover", source.value("cover", "")}});
  }
  const std::string type = request.value("type", "other");
  return Json{{"type", type == "auto" ? "other" : type},
              {"title", ""},
              {"summary", ""},
              {"metadata", Json::array()},
              {"sections", Json::array()},
              {"tags", Json::array()},
              {"sources", sources},
              {"blocks", blocks},
              {"translated", true}};
}

FakeReply FakeAiService::chatCompletion(const RecordedRequest& request, const Translate& translate) {
  const Json body = Json::parse(request.body.toStdString(), nullptr, false);
  const Json messages = body.is_object() ? body.value("messages", Json::array()) : Json::array();
  std::string content = "OK";
  // The segments are read from the second message. Shorter conversations keep the plain "OK"
  // content.
  if (messages.size() >= 2) {
    const Json user = Json::parse(messages[1].value("content", std::string()), nullptr, false);
    Json translations = Json::array();
    if (user.is_object())
      for (const Json& piece : user.value("segments", Json::array()))
        translations.push_back(
            Json{{"id", piece.value("id", "")}, {"text", translate(textOf(piece, "text")).toStdString()}});
    // The JSON is wrapped in a Markdown fence, so a client has to strip the fence before parsing.
    content = "```json\n" + Json{{"translations", translations}}.dump() + "\n```";
  }
  return FakeReply::json(
      Json{{"id", "chatcmpl-1"},
           {"choices",
            Json::array({Json{{"index", 0}, {"message", {{"role", "assistant"}, {"content", content}}}}})}});
}
