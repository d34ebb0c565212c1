#pragma once
// The templates page's AI: its per-account settings (shared with the assistant), the consent and
// identity before a built-in call, and a built-in answer 401 expiring the identity.
#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <functional>

#include "base/json.h"

class TemplatesPage;

namespace templates_ai {

// The vault record "ai." + owner as JSON; an empty map when there is none or it is no object.
QCoro::Task<Json> config(qint64 owner);
// Whether the settings choose the user's own endpoint ("custom" exactly true).
bool custom(const Json& settings);

// Before a built-in call: without a valid identity, asks (the texts are the caller's) and makes
// one. 499 "已取消" when refused or the page went away meanwhile; 409 when the account changed.
QCoro::Task<> ensureIdentity(QPointer<TemplatesPage> page, QString consentText);

// Runs a built-in call; its 401 expires the service identity (asked for again next time).
QCoro::Task<Json> builtinCall(QPointer<TemplatesPage> page, std::function<QCoro::Task<Json>()> call);

}  // namespace templates_ai
