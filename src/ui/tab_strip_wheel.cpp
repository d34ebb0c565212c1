/*
 * Turns a wheel event into a new strip offset: scrollDelta picks and flips Qt's delta, wheelTarget
 * applies and clamps it.
 */
#include "ui/tab_strip_wheel.h"

#include <algorithm>

namespace tab_strip {

std::optional<double> wheelTarget(double offset, double deltaX, double deltaY, double minimum,
                                  double maximum) {
  const double delta = deltaX != 0 ? deltaX : deltaY;
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp
  // requires. Offset 100 with delta 120 and maximum 200 gives 200.
  const double target = std::clamp(offset + delta, minimum, std::max(minimum, maximum));
  if (target == offset) return std::nullopt;
  return target;
}

QPointF scrollDelta(QPointF pixelDelta, QPointF angleDelta) {
  const QPointF delta = pixelDelta.isNull() ? angleDelta : pixelDelta;
  return -delta;
}

}  // namespace tab_strip

QVariant TabStripWheel::target(double offset, QPointF pixelDelta, QPointF angleDelta, double minimum,
                               double maximum) {
  const QPointF delta = tab_strip::scrollDelta(pixelDelta, angleDelta);
  const auto value = tab_strip::wheelTarget(offset, delta.x(), delta.y(), minimum, maximum);
  return value ? QVariant(*value) : QVariant();
}
