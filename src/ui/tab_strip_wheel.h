#pragma once
// The category tab strip turns wheel scrolling into horizontal scrolling: the horizontal delta
// when there is one, else the vertical one, unscaled, clamped to the row. An event that would not
// move the row is left to the page.
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointF>
#include <QVariant>
#include <optional>

namespace tab_strip {
// Deltas in pixels, positive towards the end of the row (a downward wheel is positive).
// The new offset, or nothing when the row stays where it is.
std::optional<double> wheelTarget(double offset, double deltaX, double deltaY, double minimum,
                                  double maximum);
// Qt's wheel deltas in scroll pixels: the pixel delta when the device gives one (trackpads), else
// the angle (a notch of 120 scrolls 120 pixels); both point up/left when positive.
QPointF scrollDelta(QPointF pixelDelta, QPointF angleDelta);
}  // namespace tab_strip

class TabStripWheel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
 public:
  using QObject::QObject;
  // A number, or undefined when the event is not the strip's.
  Q_INVOKABLE static QVariant target(double offset, QPointF pixelDelta, QPointF angleDelta, double minimum,
                                     double maximum);
};
