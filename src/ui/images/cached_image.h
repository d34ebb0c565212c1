#pragma once
// A remote (or in-memory) picture as a Qt Quick item: fed by the client's image cache, so request
// headers reach the server, AVIF decodes through libavif and GIF/WebP/AVIF animations play.
// Gapless: the previous picture stays until the next one is ready.
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QImage>
#include <QTimer>
#include <QVariantMap>
#include <memory>

#include "ui/raster_item.h"

struct DecodedImage;

class CachedImage : public RasterItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY sourceChanged)
  Q_PROPERTY(QVariantMap headers READ headers WRITE setHeaders NOTIFY sourceChanged)
  Q_PROPERTY(QByteArray bytes READ bytes WRITE setBytes NOTIFY sourceChanged)
  Q_PROPERTY(int cacheWidth READ cacheWidth WRITE setCacheWidth NOTIFY sourceChanged)
  Q_PROPERTY(QString fit READ fit WRITE setFit NOTIFY fitChanged)  // "contain" or "cover"
  // Rounded corners of the drawn picture (an avatar passes half its size for a circle).
  Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY fitChanged)
  Q_PROPERTY(Status status READ status NOTIFY statusChanged)
  Q_PROPERTY(QString errorText READ errorText NOTIFY statusChanged)
  Q_PROPERTY(int frameCount READ frameCount NOTIFY statusChanged)
  Q_PROPERTY(QSize sourceSize READ sourceSize NOTIFY statusChanged)

 public:
  enum Status { Null, Loading, Ready, Error };
  Q_ENUM(Status)

  explicit CachedImage(QQuickItem* parent = nullptr);
  ~CachedImage() override;

  QString url() const { return address; }
  void setUrl(const QString& value);
  QVariantMap headers() const { return headerMap; }
  void setHeaders(const QVariantMap& value);
  QByteArray bytes() const { return data; }
  void setBytes(const QByteArray& value);
  int cacheWidth() const { return decodeWidth; }
  void setCacheWidth(int value);
  QString fit() const { return fitMode; }
  void setFit(const QString& value);
  qreal radius() const { return corner; }
  void setRadius(qreal value);
  Status status() const { return state; }
  QString errorText() const { return error; }
  int frameCount() const;
  QSize sourceSize() const;
  int currentFrame() const { return frame; }

 Q_SIGNALS:
  void sourceChanged();
  void fitChanged();
  void statusChanged();

 protected:
  void componentComplete() override;
  void paint(QPainter* painter) override;

 private:
  void reload();
  void advance();
  QCoro::Task<> run(int number);
  // Shows a decoded picture (an animation's first frame while the rest decode), or the failure.
  void show(std::shared_ptr<const DecodedImage> loaded, const QString& failure);

  QString address;
  QVariantMap headerMap;
  QByteArray data;
  int decodeWidth = 0;
  QString fitMode = QStringLiteral("contain");
  qreal corner = 0;
  Status state = Null;
  QString error;
  std::shared_ptr<const DecodedImage> picture;
  int frame = 0;
  int loadNumber = 0;
  bool complete = false;
  QTimer animation;
};
