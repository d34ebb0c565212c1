// What the templates page does to the stored records on the user's word: a task exported to a
// file, a task deleted with its chat, and the AI settings written to the vault. Each tells the user
// how it went: a failure is shown, never only recorded, and an export says where the file went.
#include <QSaveFile>

#include "base/failure.h"
#include "core/ai/ai_settings.h"
#include "core/diagnostics/zone.h"
#include "core/net/api.h"
#include "core/state/secure_vault.h"
#include "core/templates/template_store.h"
#include "pages/templates/dynamic_templates_page_state.h"

// Export and deletion are each begun by a plain function that detaches a coroutine, so the caller
// returns without waiting for the dialog or the store. The coroutines check the page state first,
// keep a QPointer to it across the wait, and check again before touching it, since the object can
// be destroyed while a dialog is open. Failures of the store, the file or the vault are recorded
// before they are shown, and writeAiSettings also returns the outcome to its caller.
void DynamicTemplatesPageState::startExport(const QString& id) { zone::detach(exportTask(id)); }

// The id is taken by value because the coroutine goes on after the caller's reference may be gone.
QCoro::Task<> DynamicTemplatesPageState::exportTask(QString id) {
  if (!store || isBusy || id.isEmpty()) co_return;
  QPointer<DynamicTemplatesPageState> self(this);
  const QString path = co_await ask.saveFile(QStringLiteral("岚帆投稿任务-") + id + QStringLiteral(".json"));
  if (!self || path.isEmpty() || !self->current() || !self->store) co_return;
  try {
    const QByteArray bytes = self->store->exportTask(id).toUtf8();
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a short
    // write or a failed commit leaves an earlier file at this path intact.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) throw ApiFailure(500, file.errorString());
    if (file.write(bytes) != bytes.size() || !file.commit()) throw ApiFailure(500, file.errorString());
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    zone::record(failure, QStringLiteral("dynamic-templates"));
    self->ask.message(QStringLiteral("导出失败：") + api::failureText(failure));
    co_return;
  }
  self->ask.message(QStringLiteral("已导出到 ") + path);
}

void DynamicTemplatesPageState::startDeleteTask(const QString& id) { zone::detach(deleteTask(id)); }

QCoro::Task<> DynamicTemplatesPageState::deleteTask(QString id) {
  if (!store || isBusy || id.isEmpty()) co_return;
  QPointer<DynamicTemplatesPageState> self(this);
  const bool confirmed = co_await ask.confirm(QStringLiteral("删除任务与对话？"),
                                              QStringLiteral("同时删除此任务的本机记忆。官网投稿不会删除。"),
                                              QStringLiteral("删除"));
  // The wait for the answer may have outlasted the store, so it is tested again for being present
  // and open before anything is deleted.
  if (!self || !confirmed || !self->store || self->store->closed()) co_return;
  try {
    self->store->deleteTask(id);
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    zone::record(failure, QStringLiteral("dynamic-templates"));
    self->ask.message(QStringLiteral("删除失败：") + api::failureText(failure));
    co_return;
  }
  // The open task is cleared only when it is the deleted one; deleting another leaves it open.
  if (self->taskId() == id) self->clearTask();
  if (self->current()) self->rebuild();
}

QCoro::Task<bool> DynamicTemplatesPageState::writeAiSettings(AiSettings settings) {
  if (!current()) co_return false;
  QPointer<DynamicTemplatesPageState> self(this);
  const qint64 uid = ownerUid;
  try {
    // The write needs nothing from the page once begun: if the page goes away meanwhile, the
    // result is still returned and only the message is skipped.
    co_await SecureVault().write(SecureVaultKeys::ai(uid), ai_settings::encode(settings));
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    zone::record(failure, QStringLiteral("dynamic-templates"));
    if (self) self->ask.message(QStringLiteral("AI 设置未保存：") + api::failureText(failure));
    co_return false;
  }
  co_return true;
}
