#include "core/diagnostics/zone.h"

#include "core/diagnostics/diagnostic_store.h"

namespace zone {

void record(std::exception_ptr error, const QString& label) {
  auto task = error_diagnostics::appDiagnostics().record(error, error_diagnostics::currentStack(), label);
  // Recording never fails on storage; nothing else may escape from here.
  QCoro::connect(std::move(task), &error_diagnostics::appDiagnostics(), [] {});
}

namespace {
QCoro::Task<> guarded(QCoro::Task<> task) {
  try {
    co_await std::move(task);
  } catch (...) {
    record(std::current_exception());
  }
}
}  // namespace

void detach(QCoro::Task<> task) {
  QCoro::connect(guarded(std::move(task)), &error_diagnostics::appDiagnostics(), [] {});
}

}  // namespace zone
