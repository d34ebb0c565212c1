#pragma once
// The site keeps and shows its times in UTC+8.
#include <QString>

namespace reader {

// A time the site returned, as the editor shows it and sends it back as a schedule: a zoned
// ISO-8601 date-time becomes site time "yyyy-MM-dd HH:mm:ss"; an unzoned text is already site
// time and only loses its "T" and its fraction; anything unreadable comes back unchanged.
QString siteTimestamp(const QString& text);

}  // namespace reader
