#pragma once
// The period of a ranking request, reckoned on the site's calendar (UTC+8).
#include <QDateTime>
#include <QString>

#include "base/json.h"

namespace reader {

// {"year", "date_type": option, "date_value"}: the day of the year for "daily", the week counted
// from the Sunday on or before 1 January for "weekly" (1 again from the Sunday that starts the next
// year's first week), the month for anything else.
Json rankParameters(const QString& option, const QDateTime& now);

}  // namespace reader
