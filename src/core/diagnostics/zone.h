#pragma once
// The guarded error zone: whatever escapes a fire-and-forget step lands in the diagnostics store.
#include <qcoro/qcorotask.h>
#include <QString>
#include <exception>

namespace zone {

// Records an error that nothing else caught under `label` ("zone" for the zone itself).
void record(std::exception_ptr error, const QString& label = QStringLiteral("zone"));

// Runs `task` to its end without waiting for it; an escaping error is recorded as "zone".
void detach(QCoro::Task<> task);

}  // namespace zone
