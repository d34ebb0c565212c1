#pragma once
// The guarded error zone: whatever escapes a fire-and-forget step lands in the diagnostics store,
// and, where the step follows a user's action, in front of that user too.
#include <qcoro/qcorotask.h>
#include <QString>
#include <exception>
#include <functional>

namespace zone {

// What a detached step does with its escaping failure once it is recorded (shows it).
using Failed = std::function<void(const std::exception_ptr& error)>;

// Records an error that nothing else caught under `label` ("zone" for the zone itself).
void record(std::exception_ptr error, const QString& label = QStringLiteral("zone"));

// Runs `task` to its end without waiting for it; an escaping error is recorded as "zone" and
// handed to the fallback (below).
void detach(QCoro::Task<> task);

// Where a detached step's escaping error goes when its starter named no place of its own: the
// window's message host in the app (installed by the shared views); none, only recorded.
void setFallback(Failed shown);

// The same for a step a user started: the escaping error is recorded under `label`, then handed
// to `failed` (which must not throw; what it throws is recorded and dropped).
void detach(QCoro::Task<> task, QString label, Failed failed);

}  // namespace zone
