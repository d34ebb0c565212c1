#pragma once
// The per-account AI settings: the built-in service or the user's own chat-completion endpoint,
// with its address, key and model. Kept only in the secure vault under "ai." + the user id; the
// key goes nowhere but the address the user entered.
#include <qcoro/qcorotask.h>
#include <QString>
#include <optional>

#include "base/json.h"

class AiTransport;

struct AiSettings {
  bool custom = false;
  QString address;
  QString key;
  QString model;
};

namespace ai_settings {

// Lenient: no entry is the empty record; "custom" counts only when exactly true. Text that is not
// JSON fails (the caller reports the record as unreadable and never overwrites it blindly).
AiSettings decode(const std::optional<QString>& stored);
// {"custom", "address", "key", "model"}, the texts trimmed.
QString encode(const AiSettings& settings);
// With the user's endpoint: the address must pass ai::aiEndpoint and the model must not be blank.
void validate(const AiSettings& settings);

QCoro::Task<AiSettings> load(qint64 uid);
QCoro::Task<> save(qint64 uid, AiSettings settings);

// The request of the connection test.
Json connectionTestBody(const QString& model);
// One chat completion against the user's endpoint; any JSON answer below 300 passes.
QCoro::Task<> testConnection(AiTransport& transport, AiSettings settings);

}  // namespace ai_settings
