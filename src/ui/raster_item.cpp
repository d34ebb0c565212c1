/*
 * Paints an item into a picture and hands it to the scene graph as a texture. A size change or a
 * direct call goes through repaint(), which may start a worker and keeps its future in `ahead`;
 * updatePaintNode() then takes that picture or paints one on the spot. Both size the canvas with
 * pixelsOf(), so their pixel counts can be compared.
 */
#include "ui/raster_item.h"

#include <QImage>
#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>
#include <QtConcurrent>
#include <cmath>
#include <utility>

namespace {
// Rounds up so that a fractional size is covered whole: 100.5 units at ratio 1.5 are 150.75, so
// 151 pixels.
QSize pixelsOf(QSizeF size, double ratio) {
  return QSize(int(std::ceil(size.width() * ratio)), int(std::ceil(size.height() * ratio)));
}

template <typename Paint>
QImage canvasOf(QSize pixels, double ratio, const Paint& paint) {
  QImage canvas(pixels, QImage::Format_ARGB32_Premultiplied);
  canvas.setDevicePixelRatio(ratio);
  canvas.fill(Qt::transparent);
  {
    // The inner scope ends the painter before the canvas is handed on.
    QPainter painter(&canvas);
    paint(&painter);
  }
  return canvas;
}
}  // namespace

RasterItem::RasterItem(QQuickItem* parent) : QQuickItem(parent) { setFlag(ItemHasContents); }

void RasterItem::geometryChange(const QRectF& now, const QRectF& before) {
  QQuickItem::geometryChange(now, before);
  if (now.size() != before.size()) repaint();
}

void RasterItem::repaint() {
  ahead = {};
  const Painting painting = this->painting();
  if (painting && window()) {
    const double ratio = window()->effectiveDevicePixelRatio();
    const QSizeF size = this->size();
    const QSize pixels = pixelsOf(size, ratio);
    // A picture no frame takes any more is painted to its end and dropped.
    if (!pixels.isEmpty())
      ahead = {pixels, QtConcurrent::run([painting, size, pixels, ratio] {
                 return canvasOf(pixels, ratio, [&](QPainter* painter) { painting(painter, size); });
               })};
  }
  update();
}

QSGNode* RasterItem::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  const double ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
  const QSize pixels = pixelsOf(size(), ratio);
  Ahead painted = std::exchange(ahead, {});
  if (pixels.isEmpty() || !window()) {
    delete old;
    return nullptr;
  }
  // A size or ratio that now gives another pixel count makes the worker's picture unfit, so it is
  // painted anew here.
  const QImage canvas = painted.picture.isValid() && painted.pixels == pixels
                            ? painted.picture.takeResult()
                            : canvasOf(pixels, ratio, [this](QPainter* painter) { paint(painter); });
  auto* node = static_cast<QSGImageNode*>(old);
  if (!node) {
    node = window()->createImageNode();
    // The node deletes its old texture when it is given the next one.
    node->setOwnsTexture(true);
  }
  // The texture shares the canvas, which nothing else keeps: no copy is made.
  node->setTexture(window()->createTextureFromImage(canvas, QQuickWindow::TextureHasAlphaChannel));
  node->setRect(QRectF(0, 0, width(), height()));
  node->setFiltering(smooth() ? QSGTexture::Linear : QSGTexture::Nearest);
  return node;
}
