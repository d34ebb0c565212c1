#pragma once
// The templates page's AI: its per-account settings (shared with the assistant), the consent and
// identity before a built-in call.
#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>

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

}  // namespace templates_ai
