#pragma once
// The star-field backdrop behind the login page's hero panel: the same picture on every paint
// and every run, scaled to the item.
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

class UniversePainter : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
 public:
  explicit UniversePainter(QQuickItem* parent = nullptr);
  void paint(QPainter* painter) override;

  struct Star {
    double x, y, radius;  // x and y as fractions of the size
  };
  // The 35 stars of the seeded generator.
  static QList<Star> stars();
};
