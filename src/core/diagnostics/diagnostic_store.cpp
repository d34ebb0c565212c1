#include "core/diagnostics/diagnostic_store.h"

#include <QDateTime>

// Placeholder until the store keeps its list in the vault: in memory only.
QString DiagnosticEntry::safeType(const std::exception_ptr&) { return QStringLiteral("Error"); }
QString DiagnosticEntry::locations(const QString&) { return QStringLiteral("  无可用的安全调用位置"); }

DiagnosticStore::DiagnosticStore(QObject* parent) : QObject(parent) {}
DiagnosticStore::~DiagnosticStore() = default;

QCoro::Task<> DiagnosticStore::initialize() { co_return; }

QCoro::Task<> DiagnosticStore::record(std::exception_ptr error, QString stackTrace, QString source) {
  entries.prepend({QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs), source,
                   DiagnosticEntry::safeType(error), DiagnosticEntry::locations(stackTrace)});
  while (entries.size() > 10) entries.removeLast();
  Q_EMIT changed();
  co_return;
}

QCoro::Task<> DiagnosticStore::clear() {
  entries.clear();
  Q_EMIT changed();
  co_return;
}

QString DiagnosticStore::report() const { return QStringLiteral("岚帆本机诊断"); }

namespace error_diagnostics {
DiagnosticStore& appDiagnostics() {
  static DiagnosticStore* store = new DiagnosticStore();
  return *store;
}
QString currentStack() { return {}; }
}  // namespace error_diagnostics
