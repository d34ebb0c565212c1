/*
 * Keeps one account's AI settings in the secure vault as JSON text and can try them against the
 * endpoint. load reads the entry for the user id and passes it to decode; save writes what encode
 * returns, so those two must agree on the four field names. validate and testConnection work on
 * the settings they are given and do not touch the vault. save does not validate, so a caller that
 * wants checked settings in the vault calls validate first.
 */
#include "core/ai/ai_settings.h"

#include <QUrl>

#include "base/failure.h"
#include "core/ai/ai_transport.h"
#include "core/state/secure_vault.h"

namespace ai_settings {

AiSettings decode(const std::optional<QString>& stored) {
  AiSettings settings;
  if (!stored) return settings;
  // With exceptions switched off, broken text comes back as a discarded value, which the next line
  // turns into a 500.
  const Json value = Json::parse(stored->toStdString(), nullptr, false);
  if (value.is_discarded()) throw ApiFailure(500, QStringLiteral("无法读取加密配置，请重新填写"));
  const Json& custom = api::member(value, "custom");
  settings.custom = custom.is_boolean() && custom.get<bool>();
  settings.address = api::text(api::member(value, "address"));
  settings.key = api::text(api::member(value, "key"));
  settings.model = api::text(api::member(value, "model"));
  return settings;
}

QString encode(const AiSettings& settings) {
  Json record = Json::object();
  record["custom"] = settings.custom;
  record["address"] = settings.address.trimmed().toStdString();
  record["key"] = settings.key.trimmed().toStdString();
  record["model"] = settings.model.trimmed().toStdString();
  return QString::fromStdString(record.dump(-1, ' ', false, Json::error_handler_t::replace));
}

void validate(const AiSettings& settings) {
  if (!settings.custom) return;
  // Called just for its ApiFailure 400; the result is dropped, and testConnection expands the
  // address again. A blank key passes validation, and json then sends no Authorization header.
  ai::aiEndpoint(settings.address);
  if (settings.model.trimmed().isEmpty()) throw ApiFailure(400, QStringLiteral("请填写模型名"));
}

QCoro::Task<AiSettings> load(qint64 uid) {
  const std::optional<QString> stored = co_await SecureVault().read(SecureVaultKeys::ai(uid));
  co_return decode(stored);
}

QCoro::Task<> save(qint64 uid, AiSettings settings) {
  co_await SecureVault().write(SecureVaultKeys::ai(uid), encode(settings));
}

Json connectionTestBody(const QString& model) {
  Json message = Json::object();
  message["role"] = "user";
  message["content"] = "Reply OK";
  Json body = Json::object();
  body["model"] = model.trimmed().toStdString();
  body["messages"] = Json::array({message});
  body["stream"] = false;
  body["max_tokens"] = 8;
  return body;
}

QCoro::Task<> testConnection(AiTransport& transport, AiSettings settings) {
  AiTransport::JsonOptions options;
  options.body = connectionTestBody(settings.model);
  options.token = settings.key.trimmed();
  // The answer itself is not looked at: the test passes when json does not throw.
  co_await transport.json(QUrl(ai::aiEndpoint(settings.address)), std::move(options));
}

}  // namespace ai_settings
