/*
 * Shifts an instant to UTC+8 and numbers the day, week or month it falls in there.
 */
#include "core/reader/rank_parameters.h"

#include <QDate>

namespace reader {

namespace {

// The Sunday on or before `day`.
QDate sundayOnOrBefore(const QDate& day) { return day.addDays(-(day.dayOfWeek() % 7)); }

int weekOfYear(const QDate& day) {
  const QDate nextStart = sundayOnOrBefore(QDate(day.year() + 1, 1, 1));
  if (day >= nextStart) return 1;
  // 2025 starts on a Wednesday, so weeks count from 29 December 2024: 4 January is 6 days on, week
  // 1, and 5 January is 7 days on, week 2.
  return int(sundayOnOrBefore(QDate(day.year(), 1, 1)).daysTo(day) / 7) + 1;
}

}  // namespace

Json rankParameters(const QString& option, const QDateTime& now) {
  const QDate day = now.toUTC().addSecs(8 * 3600).date();
  int value = day.month();
  if (option == QLatin1String("daily")) {
    value = day.dayOfYear();
  } else if (option == QLatin1String("weekly")) {
    value = weekOfYear(day);
  }
  Json out = Json::object();
  out["year"] = day.year();
  out["date_type"] = option.toStdString();
  out["date_value"] = value;
  return out;
}

}  // namespace reader
