#pragma once
// Reads a whole program's progress from the X screen, the same way for every program: the area of
// its window is grabbed every 10 ms and its pixels counted. A page has drawn its first screen when
// most of the area is the light page and enough of it is text; its pictures are there when
// enough of it is photograph (coloured pixels, neither light nor text). Both windows are placed at
// the screen's top left (no window manager runs on the bench's screen).
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QScreen>
#include <algorithm>
#include <functional>
#include <memory>

namespace bench {

struct ScreenCounts {
  int samples = 0;
  int light = 0;   // every channel 235 or more: the page
  int dark = 0;    // every channel below 110: text
  int colour = 0;  // neither, with channels 50 or more apart: photographs
};

inline ScreenCounts countScreen(const QRect& area) {
  ScreenCounts counts;
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return counts;
  const QImage image = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                           .toImage()
                           .convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < image.height(); y += 2) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); x += 2) {
      const int r = qRed(line[x]), g = qGreen(line[x]), b = qBlue(line[x]);
      const int high = std::max({r, g, b}), low = std::min({r, g, b});
      ++counts.samples;
      if (low >= 235)
        ++counts.light;
      else if (high < 110)
        ++counts.dark;
      else if (high - low >= 50)
        ++counts.colour;
    }
  }
  return counts;
}

// The first screen of text is on screen.
inline bool textShown(const ScreenCounts& c) { return c.light * 5 >= c.samples * 2 && c.dark >= 1500; }
// Besides the text, photographs cover a tenth of the area.
inline bool picturesShown(const ScreenCounts& c) { return textShown(c) && c.colour * 10 >= c.samples; }

// A watch for runChild: "screen-text", then "screen-pictures" (when `pictures`).
inline std::function<QByteArray()> firstScreenWatch(QRect area, bool pictures) {
  auto clock = std::make_shared<QElapsedTimer>();
  auto stage = std::make_shared<int>(0);
  auto both = std::make_shared<bool>(false);  // the grab that showed the text showed the pictures too
  return [=]() -> QByteArray {
    if (*stage == 1 && *both) {
      *stage = 2;
      return "screen-pictures";
    }
    if (clock->isValid() && clock->elapsed() < 10) return {};
    clock->start();
    const ScreenCounts counts = countScreen(area);
    if (*stage == 0 && textShown(counts)) {
      *stage = 1;
      *both = pictures && picturesShown(counts);
      return "screen-text";
    }
    if (*stage == 1 && pictures && picturesShown(counts)) {
      *stage = 2;
      return "screen-pictures";
    }
    return {};
  };
}

}  // namespace bench
