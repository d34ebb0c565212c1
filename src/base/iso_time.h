#pragma once
// ISO-8601 date-times as the site, the service and our own files write them, read leniently.
#include <QDateTime>
#include <QString>
#include <QStringView>
#include <optional>

namespace iso_time {

// What a text without a zone means.
enum class Unzoned {
  Local,     // the user's local time
  SiteTime,  // the site's own clock, UTC+8
};

inline constexpr int siteOffsetSeconds = 8 * 3600;

// A date ("2026-12-21" or "20261221"), optionally followed by "T", "t" or a space and a time
// (hour, optional minutes, optional seconds with a fraction of any length after "." or ",", colons
// optional), optionally followed by a zone ("Z", "z", ±hh, ±hh:mm or ±hhmm). White space around
// it is ignored. A date alone is midnight. Returns nothing for anything else, also for impossible
// dates and times. Fractions are kept to the millisecond (cut, not rounded).
std::optional<QDateTime> parse(QStringView text, Unzoned unzoned = Unzoned::Local);

// UTC with milliseconds and "Z": 2026-12-21T10:00:00.000Z.
QString utcText(const QDateTime& time);

// Local time with milliseconds and no zone: 2026-12-21T18:00:00.000.
QString localText(const QDateTime& time);

}  // namespace iso_time
