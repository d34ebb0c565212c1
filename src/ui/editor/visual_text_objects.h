#pragma once
// Images and site components drawn inline in the visual editor's document: each stands on one
// object character (U+FFFC) whose character format carries what is drawn. Images come through the
// shared image cache; an image that cannot be loaded, and every component, is drawn as a card.
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QTextObjectInterface>
#include <functional>

#include "core/editor/visual_layout.h"

class QTextDocument;

namespace visual_objects {

inline constexpr int kObjectType = QTextFormat::UserObject + 25;

enum Property {
  Kind = QTextFormat::UserProperty + 1,
  Label,
  Source,  // a loadable image address, or none
  Blurred,
  BoxWidth,  // the drawn size, logical pixels
  BoxHeight,
  Drawn,  // counts the redraws of an image that arrived after it was first drawn
};

// The box an object atom is drawn in: images by their written size within `objectWidth`
// (their height within 400, else in the proportion 280:180), cards a fixed strip.
QSizeF boxSize(const VisualObject& object, AtomKind kind, double objectWidth);
// An image address the editor loads: http or https with a host and no user information.
bool loadableImage(const std::optional<QString>& src);
QTextCharFormat objectFormat(const VisualObject& object, AtomKind kind, double objectWidth);
// A Gaussian blur of about sigma 8 (three box passes), for images shown blurred.
QImage blurred(const QImage& image);

}  // namespace visual_objects

class VisualTextObjects : public QObject, public QTextObjectInterface {
  Q_OBJECT
  Q_INTERFACES(QTextObjectInterface)

 public:
  // `loaded(address)` tells the owner an image arrived or failed, so it can redraw the objects
  // that show it.
  explicit VisualTextObjects(std::function<void(const QString&)> loaded, QObject* parent = nullptr);

  QSizeF intrinsicSize(QTextDocument* document, int position, const QTextFormat& format) override;
  void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* document, int position,
                  const QTextFormat& format) override;
  // Objects drawn since the start: the field draws those on the lines it builds again.
  int draws() const { return drawCount; }

 private:
  void load(const QString& address);
  void drawCard(QPainter* painter, const QRectF& rect, const QString& label, const QString& icon);

  std::function<void(const QString&)> loaded;
  QHash<QString, QImage> images;  // decoded, blurred ones under "blur:" + address
  QSet<QString> pending;
  QSet<QString> failed;
  int drawCount = 0;
};
