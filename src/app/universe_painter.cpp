/*
 * Paints a gradient panel with a large disc, a ring and small stars over it. painting() packs the
 * radius and colours into a function that draws at whatever size it is given, and paint() runs
 * that same function, so both routes give one picture. A changed property asks for a repaint.
 */
#include "app/universe_painter.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <random>

UniversePainter::UniversePainter(QQuickItem* parent) : RasterItem(parent) {}

QList<UniversePainter::Star> UniversePainter::stars() {
  // Made anew from seed 45 each time; mt19937 is specified bit for bit, so every run agrees.
  std::mt19937 random(45);
  // Dividing by 2^32 gives a value from 0 up to but not including 1: a draw of 2147483648 becomes
  // 0.5.
  auto unit = [&random] { return double(random()) / 4294967296.0; };
  QList<Star> out;
  for (int i = 0; i < 35; ++i) {
    // The order of the draws, x then y then r, is part of the picture: swapping them moves every
    // star.
    const double x = unit();
    const double y = unit();
    const double r = unit();
    // Radii run from 0.5 to just under 2.3 units; r = 0.5 gives 1.4.
    out.append({x, y, r * 1.8 + 0.5});
  }
  return out;
}

void UniversePainter::setRadius(double value) {
  if (qFuzzyCompare(cornerRadius, value)) return;
  cornerRadius = value;
  Q_EMIT radiusChanged();
  repaint();
}

void UniversePainter::setGradient(const QVariantList& value) {
  if (stops == value) return;
  stops = value;
  Q_EMIT gradientChanged();
  repaint();
}

void UniversePainter::paint(QPainter* painter) { painting()(painter, size()); }

RasterItem::Painting UniversePainter::painting() const {
  QList<QColor> colours;
  for (const QVariant& stop : stops) colours.append(stop.value<QColor>());
  // Captures copies and never the item, so a worker can run it while the properties change.
  return [radius = cornerRadius, colours](QPainter* painter, QSizeF size) {
    const double w = size.width();
    const double h = size.height();
    painter->setRenderHint(QPainter::Antialiasing);
    // The large circle reaches past the corner: an item clips to its square bounds only.
    if (radius > 0) {
      QPainterPath outline;
      outline.addRoundedRect(QRectF(0, 0, w, h), radius, radius);
      painter->setClipPath(outline);
    }
    if (!colours.isEmpty()) {
      QLinearGradient fill(0, 0, w, h);
      // Three colours land at 0, 0.5 and 1; a single one goes to 0, which avoids dividing by zero.
      for (qsizetype i = 0; i < colours.size(); ++i)
        fill.setColorAt(colours.size() > 1 ? double(i) / double(colours.size() - 1) : 0, colours.at(i));
      painter->fillRect(QRectF(0, 0, w, h), fill);
    }
    QColor white(Qt::white);

    white.setAlphaF(0.13f);
    painter->setPen(Qt::NoPen);
    painter->setBrush(white);
    // The centre follows the size but the radius does not: at a width of 600 the centre is at 504
    // and the disc reaches 694.
    painter->drawEllipse(QPointF(0.84 * w, 0.10 * h), 190, 190);

    white.setAlphaF(0.30f);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(white, 1.5));
    painter->drawEllipse(QPointF(0.85 * w, 0.63 * h), 91, 91);

    white.setAlphaF(0.65f);
    painter->setPen(Qt::NoPen);
    painter->setBrush(white);
    for (const Star& star : stars())
      painter->drawEllipse(QPointF(star.x * w, star.y * h), star.radius, star.radius);
  };
}
