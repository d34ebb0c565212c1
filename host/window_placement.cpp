#include "window_placement.h"

#include <algorithm>

namespace window_placement {

Placement place(const QRect& area, const QMargins& frame, QSize wanted, QSize minimum) {
  // The room for content once the frame is drawn around it.
  const QSize room(std::max(1, area.width() - frame.left() - frame.right()),
                   std::max(1, area.height() - frame.top() - frame.bottom()));
  const QSize size = wanted.boundedTo(room);
  // The outer rectangle is centred; where it fills the area it starts at the area's edge.
  const int outerWidth = size.width() + frame.left() + frame.right();
  const int outerHeight = size.height() + frame.top() + frame.bottom();
  const int x = area.left() + std::max(0, (area.width() - outerWidth) / 2);
  const int y = area.top() + std::max(0, (area.height() - outerHeight) / 2);
  return {QPoint(x, y), size, minimum.boundedTo(room)};
}

}  // namespace window_placement
