/*
 * Loads an account's AI settings from the vault and sees to the identity that a built-in call
 * needs. Unusable settings turn into an empty object, while a missing identity or a vanished page
 * stops the caller by exception.
 */
#include "pages/templates/template_ai.h"

#include "base/failure.h"
#include "core/state/app_state.h"
#include "core/state/secure_vault.h"
#include "pages/templates/templates_page.h"

namespace templates_ai {

QCoro::Task<Json> config(qint64 owner) {
  auto reading = SecureVault().read(SecureVaultKeys::ai(owner));
  const std::optional<QString> stored = co_await std::move(reading);
  if (!stored) co_return Json::object();
  // With exceptions off, broken text parses to a discarded value, which is no object and so ends
  // as the empty one.
  Json value = Json::parse(stored->toStdString(), nullptr, false);
  co_return value.is_object() ? value : Json::object();
}

bool custom(const Json& settings) {
  const Json& flag = api::member(settings, "custom");
  return flag.is_boolean() && flag.get<bool>();
}

QCoro::Task<> ensureIdentity(QPointer<TemplatesPage> page, QString consentText) {
  if (!page || !page->appState()) throw ApiFailure(409, QStringLiteral("账号已切换"));
  if (!page->appState()->verified()) {
    auto asking =
        page->confirm(QStringLiteral("认证并使用内置 AI？"), consentText, QStringLiteral("认证并继续"));
    const bool agreed = co_await std::move(asking);
    if (!agreed || !page || !page->current()) throw ApiFailure(499, QStringLiteral("已取消"));
    auto enabling = page->appState()->enableIdentity();
    co_await std::move(enabling);
  }
  // Checked on both paths: after the wait for a new identity, and for an account that was verified
  // from the start.
  if (!page || !page->current()) throw ApiFailure(409, QStringLiteral("账号已切换"));
}

}  // namespace templates_ai
