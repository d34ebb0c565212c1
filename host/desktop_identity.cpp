#include "desktop_identity.h"

#include <QImageReader>
#include <QPixmap>

namespace desktop_identity {

QIcon applicationIcon() {
  // Read by Qt's own PNG reader: a reader left to detect the format asks every image plug-in
  // whether it reads the file, which loads them all (and their libraries) before the window opens.
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 128, 256, 512}) {
    QImageReader reader(QStringLiteral(":/lyrano/icons/%1/%2.png").arg(size).arg(entryName), "png");
    reader.setAutoDetectImageFormat(false);
    icon.addPixmap(QPixmap::fromImage(reader.read()));
  }
  return icon;
}

}  // namespace desktop_identity
