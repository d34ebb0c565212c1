#pragma once
// The star-field backdrop behind the login page's hero panel: the same picture on every paint
// and every run, scaled to the item.
#include <QtQml/qqmlregistration.h>

#include <QVariantList>

#include "ui/raster_item.h"

class UniversePainter : public RasterItem {
  Q_OBJECT
  QML_ELEMENT
  // The picture stays inside a rectangle with corners of this radius (the panel it fills).
  Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY radiusChanged)
  // The panel's own fill under the stars: a diagonal gradient, top left to bottom right, through
  // these colours at even steps (none: transparent). Painted in the same pass as the stars, so
  // the panel never shows half drawn.
  Q_PROPERTY(QVariantList gradient READ gradient WRITE setGradient NOTIFY gradientChanged)
 public:
  explicit UniversePainter(QQuickItem* parent = nullptr);
  double radius() const { return cornerRadius; }
  void setRadius(double value);
  QVariantList gradient() const { return stops; }
  void setGradient(const QVariantList& value);

  struct Star {
    double x, y, radius;  // x and y as fractions of the size
  };
  // The 35 stars of the seeded generator.
  static QList<Star> stars();

 Q_SIGNALS:
  void radiusChanged();
  void gradientChanged();

 protected:
  void paint(QPainter* painter) override;
  // The stars need nothing but the radius and the colours: they are painted on a worker while
  // the login page is built.
  Painting painting() const override;

 private:
  double cornerRadius = 0;
  QVariantList stops;
};
