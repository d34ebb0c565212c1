#pragma once
// Sizes of pictures in site HTML: "width"/"height" attributes and inline styles in pixels.
#include <QString>
#include <limits>
#include <optional>

namespace image_dimensions {

inline constexpr double unbounded = std::numeric_limits<double>::infinity();

// "320", "320px" or "50%" (of `limit`) as logical pixels within 1..limit; none for anything else,
// for a limit of 0 or less, and for a percentage of an unbounded limit. An unbounded limit caps
// plain sizes at 10000.
std::optional<double> imageDimension(const QString& text, double limit);

// The value of `property` in an inline style ("width: 50%; …"), trimmed; `fallback` when the style
// does not declare it. The name must start the style or follow a ";" ("max-width" is not "width").
QString imageDimensionSource(const QString& style, const QString& fallback, const QString& property);

}  // namespace image_dimensions
