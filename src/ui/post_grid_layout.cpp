/*
 * Picks the grid's columns, gaps and card details from width breakpoints.
 */
#include "ui/post_grid_layout.h"

#include <algorithm>
#include <cmath>

namespace post_grid {

int columns(double width) {
  // The division below would give one column for widths under 496; this range gets two.
  if (width >= 300 && width < 600) return 2;
  // A width of 1000 gives 4; the clamp keeps at least one column.
  return std::clamp(int(std::floor(width / 248)), 1, 6);
}

int gap(double width) { return width < 600 ? 12 : 22; }

int coverHeight(double windowWidth, bool compactCards) {
  if (compactCards) return 128;
  return windowWidth >= 700 ? 156 : 145;
}

bool showsViewCount(double windowWidth) { return windowWidth >= 700; }

}  // namespace post_grid
