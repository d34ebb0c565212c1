#include "desktop_identity.h"

namespace desktop_identity {

QIcon applicationIcon() {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 128, 256, 512})
    icon.addFile(QStringLiteral(":/lyrano/icons/%1/%2.png").arg(size).arg(entryName), QSize(size, size));
  return icon;
}

}  // namespace desktop_identity
