/*
 * Runs coroutine tasks that nobody awaits and sends what they throw to the diagnostics store. Both
 * detach forms pass through guarded, which records the error first and then calls the handler, if
 * one is set.
 */
#include "core/diagnostics/zone.h"

#include "core/diagnostics/diagnostic_store.h"

namespace zone {

void record(std::exception_ptr error, const QString& label) {
  auto task = error_diagnostics::appDiagnostics().record(error, error_diagnostics::currentStack(), label);
  // Recording never fails on storage; nothing else may escape from here.
  QCoro::connect(std::move(task), &error_diagnostics::appDiagnostics(), [] {});
}

namespace {
// Takes its arguments by value so that the coroutine frame owns them after detach has returned.
QCoro::Task<> guarded(QCoro::Task<> task, QString label, Failed failed) {
  try {
    co_await std::move(task);
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    record(error, label);
    if (!failed) co_return;
    try {
      failed(error);
    } catch (...) {
      record(std::current_exception(), label);
    }
  }
}
}  // namespace

namespace {
Failed& fallback() {
  static Failed shown;
  return shown;
}
}  // namespace

void setFallback(Failed shown) { fallback() = std::move(shown); }

void detach(QCoro::Task<> task) {
  detach(std::move(task), QStringLiteral("zone"), [](const std::exception_ptr& error) {
    // Looked up when the failure happens, so a fallback set after the task started still receives
    // it.
    if (const Failed& shown = fallback()) shown(error);
  });
}

void detach(QCoro::Task<> task, QString label, Failed failed) {
  QCoro::connect(guarded(std::move(task), std::move(label), std::move(failed)),
                 &error_diagnostics::appDiagnostics(), [] {});
}

}  // namespace zone
