#pragma once
// The comments views' smoke fixtures: finding items, real clicks, and waiting for pictures.
#include <QBuffer>
#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QtTest>

#include "ui/images/cached_image.h"
#include "ui/rich/sticker_images.h"
#include "ui_shell_helper.h"
#include "ui_smoke_helper.h"

namespace comments_smoke {

// The first visible object of type T named `name` (any name when empty).
template <typename T>
T* search(QObject* at, const QString& name) {
  return ui_shell::search<T>(at, name, true);
}

inline QQuickItem* waitFor(UiSmoke& smoke, const char* name) {
  QElapsedTimer clock;
  clock.start();
  QQuickItem* item = nullptr;
  while (!(item = search<QQuickItem>(smoke.window()->contentItem(), QString::fromLatin1(name))) &&
         clock.elapsed() < 30000)
    QTest::qWait(20);
  return item;
}

// Whether an item is drawn at full strength (a popup that faded in).
inline bool opaque(QQuickItem* item) {
  double opacity = 1;
  for (QQuickItem* p = item; p; p = p->parentItem()) opacity *= p->opacity();
  return opacity > 0.99;
}

// Clicks the middle of an item once it is drawn at full strength and stands still: popups fade
// and slide in, and lists move their rows as they are measured, slower on a loaded machine.
inline bool click(UiSmoke& smoke, QQuickItem* item) {
  QPointer<QQuickItem> target(item);
  const auto centre = [&] { return target->mapToScene(QPointF(target->width() / 2, target->height() / 2)); };
  QPointF at;
  const bool still = QTest::qWaitFor(
      [&] {
        if (!target) return false;
        at = centre();
        smoke.settle();
        return target && opaque(target) && centre() == at;
      },
      20000);
  if (!still) return false;
  QTest::mouseClick(smoke.window(), Qt::LeftButton, Qt::NoModifier, at.toPoint());
  return true;
}

// Pictures still loading: the picture items, and the stickers inside rich text.
inline int loadingImages(QQuickItem* at) {
  int loading = at->inherits("QQuickImageBase") && at->property("status").toInt() == 2 ? 1 : 0;
  if (auto* picture = qobject_cast<CachedImage*>(at); picture && picture->status() == CachedImage::Loading)
    ++loading;
  for (QQuickItem* child : at->childItems()) loading += loadingImages(child);
  return loading;
}

inline void drain(UiSmoke& smoke) {
  QTRY_COMPARE_WITH_TIMEOUT(loadingImages(smoke.window()->contentItem()), 0, 30000);
  QTRY_COMPARE_WITH_TIMEOUT(sticker_images::responsesAlive(), 0, 30000);
  smoke.settle();
}

inline QByteArray picture() {
  QImage image(60, 40, QImage::Format_RGB32);
  image.fill(QColor(90, 140, 220));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

}  // namespace comments_smoke
