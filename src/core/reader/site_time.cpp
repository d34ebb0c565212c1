/*
 * Normalises one timestamp to site time, converting zoned text and merely trimming the rest.
 */
#include "core/reader/site_time.h"

#include <QTimeZone>

#include "base/iso_time.h"
#include "base/regex.h"

namespace reader {

QString siteTimestamp(const QString& text) {
  if (text.isEmpty()) return text;
  // The offset needs a colon, so the "-31" ending 2024-01-31 is not taken for a zone.
  static const Regex zoned(QStringLiteral(R"re((?:Z|[+-]\d{2}:\d{2})$)re"));
  if (zoned.test(text)) {
    // Date, "T" or a space, a time with optional seconds and fraction, the zone.
    static const Regex shape(QStringLiteral(
        R"re(^\d{4}-\d{2}-\d{2}[T ]\d{2}:\d{2}(?::\d{2}(?:[.,]\d+)?)?(?:Z|[+-]\d{2}:\d{2})$)re"));
    if (!shape.test(text)) return text;
    const auto moment = iso_time::parse(text);
    if (!moment) return text;
    // The shift can move the date: 2024-01-31T20:30Z becomes 2024-02-01 04:30:00, with seconds
    // filled in.
    const QDateTime site = moment->toUTC().addSecs(iso_time::siteOffsetSeconds);
    const QDate d = site.date();
    const QTime t = site.time();
    return QString::number(d.year()) + QStringLiteral("-%1-%2 %3:%4:%5")
                                           .arg(d.month(), 2, 10, QChar(u'0'))
                                           .arg(d.day(), 2, 10, QChar(u'0'))
                                           .arg(t.hour(), 2, 10, QChar(u'0'))
                                           .arg(t.minute(), 2, 10, QChar(u'0'))
                                           .arg(t.second(), 2, 10, QChar(u'0'));
  }
  // Plain text edits without a date check: 2024-01-31T20:30:00.123 becomes 2024-01-31 20:30:00.
  QString out = text;
  const qsizetype tee = out.indexOf(u'T');
  if (tee >= 0) out[tee] = u' ';
  const qsizetype dot = out.indexOf(u'.');
  if (dot >= 0) out.truncate(dot);
  return out;
}

}  // namespace reader
