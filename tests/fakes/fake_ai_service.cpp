/*
 * Wraps test content in the JSON envelopes of AI answers, and unwraps the user message of a
 * recorded request.
 */
#include "fake_ai_service.h"

namespace fake_ai {

FakeReply chatCompletion(const QString& content) {
  nlohmann::ordered_json message = {{"role", "assistant"}, {"content", content.toStdString()}};
  nlohmann::ordered_json answer = {{"choices", nlohmann::ordered_json::array({{{"message", message}}})}};
  return FakeReply::json(answer);
}

FakeReply serviceTask(const nlohmann::ordered_json& result) {
  nlohmann::ordered_json answer = nlohmann::ordered_json::object();
  answer["result"] = result;
  return FakeReply::json(answer);
}

nlohmann::ordered_json userMessage(const RecordedRequest& request) {
  const auto body = request.json();
  // Parsed a second time because the content is a string that itself holds JSON; the request must
  // carry at least two messages.
  return nlohmann::ordered_json::parse(body["messages"][1]["content"].get<std::string>());
}

}  // namespace fake_ai
