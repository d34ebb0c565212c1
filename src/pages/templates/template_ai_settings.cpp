/*
 * Lets the user edit the AI settings of one account in a dialog and stores the outcome. The
 * coroutine reads the vault record, fills a form object from it, hands the form to the dialog and,
 * once accepted, writes the form's record back. The page is checked after each of the waits for
 * reading and for the dialog, because it may have gone or stopped being current.
 */
#include "pages/templates/template_ai_settings.h"

#include "base/failure.h"
#include "core/ai/ai_transport.h"
#include "core/diagnostics/zone.h"
#include "core/net/api.h"
#include "core/state/secure_vault.h"
#include "pages/templates/template_ai.h"
#include "pages/templates/templates_page.h"

TemplateAiSettingsForm::TemplateAiSettingsForm(const Json& settings, QObject* parent)
    : QObject(parent),
      customFlag(templates_ai::custom(settings)),
      addressText(api::text(api::member(settings, "address"))),
      modelText(api::text(api::member(settings, "model"))),
      keyText(api::text(api::member(settings, "key"))) {}

bool TemplateAiSettingsForm::accept() {
  failureText.clear();
  // The built-in service needs none of the texts, so half-filled endpoint fields do not block
  // switching back to it.
  if (!customFlag) return true;
  try {
    // Called only for its check: the endpoint is dropped, and an ApiFailure supplies the text to
    // show.
    ai::aiEndpoint(addressText.trimmed());
  } catch (const ApiFailure& failure) {
    failureText = failure.message();
    return false;
  }
  if (modelText.trimmed().isEmpty() || keyText.trimmed().isEmpty()) {
    failureText = QStringLiteral("请填写模型和 API Key");
    return false;
  }
  return true;
}

QString TemplateAiSettingsForm::record() const {
  Json value = Json::object();
  value["custom"] = customFlag;
  value["address"] = addressText.trimmed().toStdString();
  value["model"] = modelText.trimmed().toStdString();
  value["key"] = keyText.trimmed().toStdString();
  // The replace handler puts a substitute character in place of invalid UTF-8, where the default
  // handler would throw.
  return QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

namespace templates_page {

QCoro::Task<> settings(QPointer<TemplatesPage> page) {
  if (!page) co_return;
  // Taken before the first wait, so that the read and the write use the record of the same
  // account.
  const qint64 owner = page->owner();
  auto reading = templates_ai::config(owner);
  const Json stored = co_await std::move(reading);
  if (!page || !page->current()) co_return;
  DialogForm<TemplateAiSettingsForm> form(new TemplateAiSettingsForm(stored));
  QVariantMap properties;
  properties.insert(QStringLiteral("form"), QVariant::fromValue(form.get()));
  auto showing = page->dialog(QStringLiteral("TemplateAiSettingsDialog.qml"), properties);
  const bool accepted = co_await std::move(showing);
  if (!accepted || !page || !page->current()) co_return;
  try {
    auto writing = SecureVault().write(SecureVaultKeys::ai(owner), form->record());
    co_await std::move(writing);
  } catch (...) {
    // A lost write would leave the user believing the new endpoint is in use.
    const std::exception_ptr error = std::current_exception();
    zone::record(error, QStringLiteral("action"));
    if (page) page->message(QStringLiteral("AI 设置未能保存：") + api::failureText(error));
  }
}

}  // namespace templates_page
