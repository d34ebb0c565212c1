#pragma once
// An item that paints itself with QPainter into a picture of its own and shows that picture.
// Qt's painted item does the same, but in the software scene graph its texture keeps a reference
// to the canvas, so every paint first copies the whole canvas (a column-wide picture: megabytes)
// before drawing over it; here each paint draws into a fresh picture that the texture then takes
// over without a copy. Call update() when the picture changes (repaint() in an item that gives a
// painting); sizes repaint by themselves.
#include <QFuture>
#include <QImage>
#include <QQuickItem>
#include <functional>

class QPainter;

class RasterItem : public QQuickItem {
  Q_OBJECT
 public:
  explicit RasterItem(QQuickItem* parent = nullptr);

 protected:
  // Paints the picture in item coordinates (0, 0, width(), height()) on a transparent ground. In
  // a threaded scene graph this runs on the render thread while the GUI thread waits.
  virtual void paint(QPainter* painter) = 0;
  // A painting at a given size that holds copies of everything it needs, so that it may run on
  // any thread. An item that gives one has its picture painted on a worker as soon as its size
  // or what it shows changes, while this thread goes on building and laying out; the next frame
  // takes that picture, waiting for it if need be. Empty (the default): paint() runs as the frame
  // is prepared.
  using Painting = std::function<void(QPainter* painter, QSizeF size)>;
  virtual Painting painting() const { return {}; }
  // What the item shows has changed: paints it again for the next frame.
  void repaint();

  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;
  void geometryChange(const QRectF& now, const QRectF& before) override;

 private:
  // The picture being painted on a worker, for a canvas of this many pixels.
  struct Ahead {
    QSize pixels;
    QFuture<QImage> picture;
  };
  Ahead ahead;
};
