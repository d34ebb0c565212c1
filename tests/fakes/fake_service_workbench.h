#pragma once
// The built-in AI's workbench tasks as the service answers them ("/ai/v3/task": {"result": the
// model's reply}), deterministic so that tests and the demo see the same answers: edit tasks
// turn half-width punctuation into full-width, the layout task makes short lines headings,
// metadata reads "label：value" lines of the sources, check tasks return notes only.
#include <QList>
#include <memory>
#include <nlohmann/json.hpp>

#include "fake_server.h"

class FakeWorkbenchService {
 public:
  explicit FakeWorkbenchService(FakeServer& service);

  // The reply for one task request.
  static nlohmann::ordered_json replyFor(const nlohmann::ordered_json& request);

  // Notes added to every task's answer after its own (a model's long note, say).
  QList<std::string> addedNotes;
  // Holds the answers while set and closed.
  std::shared_ptr<ReplyGate> gate;
  QList<nlohmann::ordered_json> requests;  // the task requests, in order
};
