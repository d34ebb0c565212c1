/*
 * Forwards both calls to code_points, whose count is narrowed to int here.
 */
#include "look/text_limits.h"

#include "base/code_points.h"

int TextLimits::count(const QString& text) const { return int(code_points::count(text)); }

QString TextLimits::truncate(const QString& text, int maximum) const {
  return code_points::truncate(text, maximum);
}
