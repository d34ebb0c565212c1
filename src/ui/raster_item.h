#pragma once
// An item that paints itself with QPainter into a picture of its own and shows that picture.
// Qt's painted item does the same, but in the software scene graph its texture keeps a reference
// to the canvas, so every paint first copies the whole canvas (a column-wide picture: megabytes)
// before drawing over it; here each paint draws into a fresh picture that the texture then takes
// over without a copy. Call update() when the picture changes; sizes repaint by themselves.
#include <QQuickItem>

class QPainter;

class RasterItem : public QQuickItem {
  Q_OBJECT
 public:
  explicit RasterItem(QQuickItem* parent = nullptr);

 protected:
  // Paints the picture in item coordinates (0, 0, width(), height()) on a transparent ground. In
  // a threaded scene graph this runs on the render thread while the GUI thread waits.
  virtual void paint(QPainter* painter) = 0;
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;
  void geometryChange(const QRectF& now, const QRectF& before) override;
};
