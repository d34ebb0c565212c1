#pragma once
// The client's built-in AI as the service answers it ("/ai/v2/draft": a translated draft of the
// body-only request, with the day's remaining uses), and a user's OpenAI-style chat-completion
// endpoint that translates every segment it gets. Both translate with the same function, so tests
// and the demo get the same answers for the same text.
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "fake_server.h"

class FakeAiService {
 public:
  using Translate = std::function<QString(const QString& text)>;

  // Routes "/ai/v2/draft" of `service`; `translate` defaults to "译：" + the text.
  explicit FakeAiService(FakeServer& service, Translate translate = {});

  // The translated draft the service answers for a body-only request.
  nlohmann::ordered_json draftFor(const nlohmann::ordered_json& request) const;
  // A chat-completion answer: the translation of every segment of the user message (fenced JSON),
  // or "OK" to the connection test.
  static FakeReply chatCompletion(const RecordedRequest& request, const Translate& translate);
  FakeReply chatCompletion(const RecordedRequest& request) const {
    return chatCompletion(request, translator);
  }

  int remaining = 3;
  int sharedRemaining = 16;
  // Holds the draft answers while set and closed.
  std::shared_ptr<ReplyGate> gate;
  // Answers the next draft request instead of the translation (then cleared).
  std::optional<FakeReply> nextReply;
  QList<nlohmann::ordered_json> requests;  // the draft request bodies, in order

 private:
  Translate translator;
};
