/*
 * Reads a date-time strictly from left to right with a cursor and writes one back as UTC or local
 * text. parse() takes the date, then an optional time and zone, and gives up at the first piece
 * that does not fit. The zone found, or else the caller's choice for unzoned text, decides which
 * kind of QDateTime is built.
 */
#include "base/iso_time.h"

#include <QTimeZone>

namespace iso_time {

namespace {

// A read position over the text: take() and digits() move it only when they succeed, so a failed
// try can be followed by another.
class Cursor {
 public:
  explicit Cursor(QStringView text) : s(text) {}

  bool atEnd() const { return i == s.size(); }
  // The null character at the end matches nothing parse() asks for, so take() needs no end check.
  QChar peek() const { return atEnd() ? QChar() : s[i]; }
  bool take(char16_t c) {
    if (peek() != c) return false;
    ++i;
    return true;
  }
  bool isDigit() const { return !atEnd() && s[i] >= u'0' && s[i] <= u'9'; }
  // Exactly `count` ASCII digits.
  std::optional<int> digits(int count) {
    if (i + count > s.size()) return std::nullopt;
    int value = 0;
    for (int k = 0; k < count; ++k) {
      const QChar c = s[i + k];
      if (c < u'0' || c > u'9') return std::nullopt;
      value = value * 10 + (c.unicode() - u'0');
    }
    i += count;
    return value;
  }

 private:
  QStringView s;
  qsizetype i = 0;
};

}  // namespace

std::optional<QDateTime> parse(QStringView text, Unzoned unzoned) {
  Cursor c(text.trimmed());
  const auto year = c.digits(4);
  if (!year) return std::nullopt;
  const bool dashed = c.take(u'-');
  const auto month = c.digits(2);
  // Both dashes or neither: "2026-1221" and "202612-21" are refused.
  if (!month || dashed != c.take(u'-')) return std::nullopt;
  const auto day = c.digits(2);
  if (!day) return std::nullopt;
  const QDate date(*year, *month, *day);
  if (!date.isValid()) return std::nullopt;

  int hour = 0, minute = 0, second = 0, millisecond = 0;
  // Empty means no zone was written, which differs from 0, a written UTC.
  std::optional<int> offset;  // seconds east of UTC
  if (!c.atEnd()) {
    if (!c.take(u'T') && !c.take(u't') && !c.take(u' ')) return std::nullopt;
    const auto h = c.digits(2);
    if (!h) return std::nullopt;
    hour = *h;
    const bool minuteColon = c.take(u':');
    // After a colon digits are required, so "10:" fails while "10" alone is ten o'clock.
    if (minuteColon || c.isDigit()) {
      const auto m = c.digits(2);
      if (!m) return std::nullopt;
      minute = *m;
      const bool secondColon = c.take(u':');
      if (secondColon || c.isDigit()) {
        const auto sec = c.digits(2);
        if (!sec) return std::nullopt;
        second = *sec;
        if (c.take(u'.') || c.take(u',')) {
          if (!c.isDigit()) return std::nullopt;
          // ".1239" adds 100, 20 and 3; then scale is 0, so further digits are read but add
          // nothing.
          int scale = 100;
          while (c.isDigit()) {
            const int digit = *c.digits(1);
            millisecond += digit * scale;
            scale /= 10;
          }
        }
      }
    }
    // Checked here for the whole time; a leap second written as 60 is refused.
    if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
    if (c.take(u'Z') || c.take(u'z')) {
      offset = 0;
    } else if (c.peek() == u'+' || c.peek() == u'-') {
      const int sign = c.peek() == u'-' ? -1 : 1;
      c.take(c.peek().unicode());
      const auto oh = c.digits(2);
      if (!oh) return std::nullopt;
      int om = 0;
      const bool colon = c.take(u':');
      if (colon || c.isDigit()) {
        const auto m = c.digits(2);
        if (!m) return std::nullopt;
        om = *m;
      }
      if (*oh > 23 || om > 59) return std::nullopt;
      // The sign covers the minutes too: "-05:30" gives -19800.
      offset = sign * (*oh * 3600 + om * 60);
    }
    // Anything left after the zone makes the whole text invalid.
    if (!c.atEnd()) return std::nullopt;
  }

  const QTime time(hour, minute, second, millisecond);
  QDateTime result;
  if (offset)
    result =
        *offset == 0 ? QDateTime(date, time, Qt::UTC) : QDateTime(date, time, Qt::OffsetFromUTC, *offset);
  else if (unzoned == Unzoned::SiteTime)
    result = QDateTime(date, time, Qt::OffsetFromUTC, siteOffsetSeconds);
  else
    result = QDateTime(date, time, Qt::LocalTime);
  // A local time that falls in a daylight-saving gap does not exist.
  if (!result.isValid() || (!offset && unzoned == Unzoned::Local && result.time() != time))
    return std::nullopt;
  return result;
}

QString utcText(const QDateTime& time) {
  return time.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
}

QString localText(const QDateTime& time) {
  return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
}

}  // namespace iso_time
