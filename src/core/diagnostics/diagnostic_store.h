#pragma once
// The local error log: the ten newest failures, without messages, kept in the secure vault.
#include <QObject>
#include <QString>
#include <QStringList>
#include <exception>
#include <optional>
#include <qcoro/qcorotask.h>

struct DiagnosticEntry {
  QString time;    // UTC, ISO-8601 ending in "Z"
  QString source;  // ^[a-z-]{1,32}$ or "unknown"
  QString type;    // safe type name or "Error"
  QString frames;  // safe frame lines

  static QString safeType(const std::exception_ptr& error);
  static QString locations(const QString& stackTrace);
};

class DiagnosticStore : public QObject {
  Q_OBJECT
 public:
  explicit DiagnosticStore(QObject* parent = nullptr);
  ~DiagnosticStore() override;

  const QList<DiagnosticEntry>& log() const { return entries; }
  bool storageOk() const { return storageWorks; }

  QCoro::Task<> initialize();
  QCoro::Task<> record(std::exception_ptr error, QString stackTrace, QString source);
  QCoro::Task<> clear();
  QString report() const;

 Q_SIGNALS:
  void changed();

 private:
  QList<DiagnosticEntry> entries;
  bool storageWorks = true;
};

namespace error_diagnostics {
// The one store of the process, made on first use.
DiagnosticStore& appDiagnostics();
// The current C++ stack as "#N abs 0x… virt 0x…" lines.
QString currentStack();
}  // namespace error_diagnostics
