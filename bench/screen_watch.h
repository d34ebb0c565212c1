#pragma once
// Reads a whole program's progress from the X screen, the same way for every program: the area of
// its window is grabbed every 10 ms and its pixels counted. A page has drawn its first screen when
// most of the area is the light page and enough of it is text; its pictures are there when
// enough of it is photograph (coloured pixels, neither light nor text). Both windows are placed at
// the same place on the screen (no window manager runs on the bench's screen). With BENCH_SHOTS
// set to a directory, the grab that gave each mark is kept there, to see what was timed.
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QScreen>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace bench {

struct ScreenCounts {
  int samples = 0;
  int light = 0;   // every channel 235 or more: the page
  int dark = 0;    // every channel below 110: text
  int colour = 0;  // neither, with channels 50 or more apart: photographs
};

inline QImage grabScreen(const QRect& area) {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return {};
  return screen->grabWindow(0, area.x(), area.y(), area.width(), area.height())
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

inline ScreenCounts countImage(const QImage& image) {
  ScreenCounts counts;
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

inline ScreenCounts countScreen(const QRect& area) { return countImage(grabScreen(area)); }

// The first screen of text is on screen.
inline bool textShown(const ScreenCounts& c) { return c.light * 5 >= c.samples * 2 && c.dark >= 1500; }
// Besides the text, photographs cover a tenth of the area.
inline bool picturesShown(const ScreenCounts& c) { return textShown(c) && c.colour * 10 >= c.samples; }

struct Stage {
  QByteArray mark;
  std::function<bool(const ScreenCounts&)> shown;
};

// A watch for runChild: the mark of each stage, in order, at the first grab where it holds (a
// grab that shows several stages gives their marks one after the other). `shots` names the
// kept grabs (BENCH_SHOTS).
inline std::function<QByteArray()> stagedWatch(QRect area, std::vector<Stage> stages, QString shots = {}) {
  auto clock = std::make_shared<QElapsedTimer>();
  auto stage = std::make_shared<size_t>(0);
  auto pending = std::make_shared<size_t>(0);  // stages the last grab showed beyond `stage`
  const QString keep = qEnvironmentVariable("BENCH_SHOTS");
  if (!keep.isEmpty()) QDir().mkpath(keep);
  return [=]() -> QByteArray {
    if (*stage >= stages.size()) return {};
    if (*pending == 0) {
      if (clock->isValid() && clock->elapsed() < 10) return {};
      clock->start();
      const QImage image = grabScreen(area);
      const ScreenCounts counts = countImage(image);
      for (size_t next = *stage; next < stages.size() && stages[next].shown(counts); ++next) ++*pending;
      if (*pending > 0 && !keep.isEmpty() && !shots.isEmpty())
        image.save(QStringLiteral("%1/%2-%3.png").arg(keep, shots, QString::fromLatin1(stages[*stage].mark)));
      if (*pending == 0) return {};
    }
    --*pending;
    return stages[(*stage)++].mark;
  };
}

// A watch for runChild: "screen-text", then "screen-pictures" (when `pictures`).
inline std::function<QByteArray()> firstScreenWatch(QRect area, bool pictures, QString shots = {}) {
  std::vector<Stage> stages{{"screen-text", textShown}};
  if (pictures) stages.push_back({"screen-pictures", picturesShown});
  return stagedWatch(area, std::move(stages), std::move(shots));
}

// Watches the screen until it has settled and says when it first showed what it settled on: the
// first grab from which every later one stays within a hundredth of the area of the settled
// counts of text and of colour (light is left out: a banner's cross-fade moves it while the page
// is complete). The screen has settled once `finished` holds (the program's own mark, say) and it
// has kept within that for `holdMs`, with something on it (text or colour over a fiftieth of the
// area). The watch's one mark comes then, late: `late` says by how many seconds, so the moment
// the screen was complete is the mark's time less `late`.
struct SettledWatch {
  std::function<QByteArray()> watch;
  std::shared_ptr<double> late = std::make_shared<double>(0);
};

inline SettledWatch settledWatch(QRect area, QByteArray mark, std::function<bool()> finished = {},
                                 int holdMs = 2000, QString shots = {}) {
  struct Grab {
    qint64 ms;
    ScreenCounts counts;
  };
  struct History {
    QElapsedTimer clock, paced;
    std::vector<Grab> grabs;
    QImage firstComplete;  // kept for BENCH_SHOTS
    bool done = false;
  };
  auto history = std::make_shared<History>();
  SettledWatch out;
  const QString keep = qEnvironmentVariable("BENCH_SHOTS");
  if (!keep.isEmpty()) QDir().mkpath(keep);
  out.watch = [=, late = out.late]() -> QByteArray {
    History& h = *history;
    if (h.done) return {};
    if (!h.clock.isValid()) h.clock.start();
    if (h.paced.isValid() && h.paced.elapsed() < 10) return {};
    h.paced.start();
    const qint64 now = h.clock.elapsed();
    const QImage image = grabScreen(area);
    const ScreenCounts counts = countImage(image);
    const int tolerance = std::max(1, counts.samples / 100);
    const auto near = [tolerance](const ScreenCounts& a, const ScreenCounts& b) {
      return std::abs(a.dark - b.dark) <= tolerance && std::abs(a.colour - b.colour) <= tolerance;
    };
    // A grab unlike the last starts the run of grabs that may become the settled screen.
    if (!h.grabs.empty() && !near(h.grabs.back().counts, counts)) {
      h.grabs.clear();
    }
    h.grabs.push_back({now, counts});
    if (h.grabs.size() == 1 && !keep.isEmpty()) h.firstComplete = image;
    // Every grab of the run near the latest: the run is the settled screen's.
    size_t first = h.grabs.size() - 1;
    while (first > 0 && near(h.grabs[first - 1].counts, counts)) --first;
    if (first > 0) {
      h.grabs.erase(h.grabs.begin(), h.grabs.begin() + qsizetype(first));
      if (!keep.isEmpty()) h.firstComplete = image;
    }
    const bool something = (counts.dark + counts.colour) * 50 >= counts.samples;
    if (!something || now - h.grabs.front().ms < holdMs || (finished && !finished())) return {};
    h.done = true;
    *late = (now - h.grabs.front().ms) / 1000.0;
    if (!keep.isEmpty() && !shots.isEmpty())
      h.firstComplete.save(QStringLiteral("%1/%2-%3.png").arg(keep, shots, QString::fromLatin1(mark)));
    return mark;
  };
  return out;
}

}  // namespace bench
