/*
 * Turns size text from HTML into pixels in two steps: imageDimensionSource picks the declared
 * value out of an inline style or returns the fallback, and imageDimension parses text of that
 * kind into a number. The first keeps a shared table of compiled patterns behind a mutex; the
 * second depends on its arguments alone.
 */
#include "core/media/image_dimensions.h"

#include <QHash>
#include <QRegularExpression>
#include <cmath>
#include <mutex>

#include "base/regex.h"

namespace image_dimensions {

std::optional<double> imageDimension(const QString& text, double limit) {
  // Written as a negation so that a NaN limit is refused too.
  if (!(limit > 0)) return std::nullopt;
  static const Regex shape(QStringLiteral("^\\d+(?:\\.\\d+)?(?:px|%)?$"));
  const QString value = text.trimmed().toLower();
  if (!shape.test(value)) return std::nullopt;
  const bool percent = value.endsWith(QLatin1Char('%'));
  QString digits = value;
  digits.remove(QStringLiteral("px")).remove(QLatin1Char('%'));
  bool ok = false;
  const double number = digits.toDouble(&ok);
  if (!ok || !(number > 0) || !std::isfinite(number)) return std::nullopt;
  if (!percent) return std::clamp(number, 1.0, std::isfinite(limit) ? limit : 10000.0);
  if (!std::isfinite(limit)) return std::nullopt;
  // 50% of a limit of 640 gives 320; 150% is cut to 100% and gives 640.
  return limit * std::clamp(number, 0.0, 100.0) / 100.0;
}

QString imageDimensionSource(const QString& style, const QString& fallback, const QString& property) {
  // One compiled pattern per property name; the names come from our own code, escaped all the same.
  static std::mutex mutex;
  static QHash<QString, std::shared_ptr<Regex>> patterns;
  std::shared_ptr<Regex> pattern;
  {
    std::lock_guard lock(mutex);
    auto& slot = patterns[property];
    if (!slot) {
      slot = std::make_shared<Regex>(QStringLiteral("(?:^|;)\\s*") + QRegularExpression::escape(property) +
                                         QStringLiteral("\\s*:\\s*([^;]+)"),
                                     QStringLiteral("i"));
    }
    // The copied pointer lets matching run outside the lock, even while another thread adds to the
    // table.
    pattern = slot;
  }
  const auto found = pattern->match(style);
  if (!found) return fallback;
  return found->captured(1).trimmed();
}

}  // namespace image_dimensions
