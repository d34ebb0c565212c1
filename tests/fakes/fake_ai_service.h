#pragma once
// Answers of an AI service in the two shapes the client talks to: the OpenAI-style chat completion
// of a user's endpoint and the built-in service's task answer {result}.
#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>

#include "fake_server.h"

namespace fake_ai {

// {"choices": [{"message": {"role": "assistant", "content": content}}]}
FakeReply chatCompletion(const QString& content);
// {"result": result}; the result may be text or an object.
FakeReply serviceTask(const nlohmann::ordered_json& result);
// The user message of a recorded chat-completion request, decoded as JSON.
nlohmann::ordered_json userMessage(const RecordedRequest& request);

}  // namespace fake_ai
