#include "desktop_identity.h"

#include <QImageReader>
#include <QPixmap>

namespace desktop_identity {

QList<QImage> applicationIconImages() {
  // Read by Qt's own PNG reader: a reader left to detect the format asks every image plug-in
  // whether it reads the file, which loads them all (and their libraries) before the window opens.
  QList<QImage> images;
  for (int size : {16, 24, 32, 48, 64, 128, 256, 512}) {
    QImageReader reader(QStringLiteral(":/lyrano/icons/%1/%2.png").arg(size).arg(entryName), "png");
    reader.setAutoDetectImageFormat(false);
    images.append(reader.read());
  }
  return images;
}

QIcon iconOf(const QList<QImage>& images) {
  QIcon icon;
  for (const QImage& image : images) icon.addPixmap(QPixmap::fromImage(image));
  return icon;
}

}  // namespace desktop_identity
