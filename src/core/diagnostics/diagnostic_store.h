#pragma once
// The local error log: the ten newest failures, without messages, kept in the secure vault.
#include <qcoro/qcorotask.h>

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <deque>
#include <exception>
#include <memory>
#include <optional>

#include "base/completion.h"
#include "base/json.h"

struct DiagnosticEntry {
  QString time;    // UTC, ISO-8601 ending in "Z"
  QString source;  // ^[a-z-]{1,32}$ or "unknown"
  QString type;    // safe type name or "Error"
  QString frames;  // safe frame lines

  static QString safeType(const std::exception_ptr& error);
  static QString locations(const QString& stackTrace);
  Json toJson() const;
};

class DiagnosticStore : public QObject {
  Q_OBJECT
 public:
  static constexpr int capacity = 10;

  explicit DiagnosticStore(QObject* parent = nullptr);
  // Whoever still waits for the load or a write is resumed; the newest list not yet handed to the
  // vault is handed over on the way out, so no record made before is lost.
  ~DiagnosticStore() override;

  const QList<DiagnosticEntry>& log() const { return entries; }
  bool storageOk() const { return storageWorks; }

  // The one load of the stored list; every call waits for the same load.
  QCoro::Task<> initialize();
  // Completes once the new list has been handed to the vault (storage failures only clear storageOk).
  QCoro::Task<> record(std::exception_ptr error, QString stackTrace, QString source);
  QCoro::Task<> clear();
  QString report() const;

  // Whether `label` may stand as a step label.
  static bool validSource(const QString& label);
  // Whether `name` may stand as a type name.
  static bool validType(const QString& name);

 Q_SIGNALS:
  void changed();

 private:
  struct Write {
    std::optional<QString> value;  // none deletes the vault entry
    std::shared_ptr<Completion> done = std::make_shared<Completion>();
  };

  QCoro::Task<> load();
  QCoro::Task<> enqueue(Write write);
  QCoro::Task<> drain();
  static QCoro::Task<> handOver(Write write);
  static QCoro::Task<bool> store(Write write);

  // Waiters are resumed as these finish, not at a later turn of the event loop: a turn that never
  // comes (the process ending) would leave them suspended.
  QList<DiagnosticEntry> entries;
  bool storageWorks = true;
  bool closing = false;
  std::shared_ptr<Completion> loaded;  // made by the first initialize()
  std::deque<Write> queued;
  bool draining = false;
  std::shared_ptr<Completion> writing;  // the write with the vault, while there is one
};

namespace error_diagnostics {
// The one store of the process, made on first use.
DiagnosticStore& appDiagnostics();
// The current C++ stack as "#N abs 0x… virt 0x…" lines, at most 32.
QString currentStack();
}  // namespace error_diagnostics
