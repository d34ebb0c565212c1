#pragma once
// Where the main window opens: its content size centred in the screen's available area where it
// fits, else shrunk to that area (window frame included); the minimum size only as far as the
// area allows.
#include <QMargins>
#include <QRect>
#include <QSize>

namespace window_placement {

inline constexpr QSize contentSize{1280, 820};
inline constexpr QSize minimumSize{720, 600};

struct Placement {
  QPoint frameTopLeft;  // where the window's frame (or its content, without one) starts
  QSize content;        // the content's size
  QSize minimum;        // the content's minimum size
};

// `area` is the screen's available geometry, `frame` the window manager's frame around the
// content (empty before the window is first shown).
Placement place(const QRect& area, const QMargins& frame = {}, QSize wanted = contentSize,
                QSize minimum = minimumSize);

}  // namespace window_placement
