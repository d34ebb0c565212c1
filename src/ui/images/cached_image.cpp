/*
 * Loads a picture from bytes or an address and paints the current frame fitted into the item. Each
 * setter of a source property ends in reload, which numbers the load and starts run; run hands its
 * result to show, which sets the picture, status and timer together. The number ties a result to
 * its request, so that only the latest one reaches the item. From then on advance moves through
 * the frames and paint reads the chosen one.
 */
#include "ui/images/cached_image.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include "base/failure.h"
#include "core/diagnostics/zone.h"
#include "core/net/api.h"
#include "ui/images/image_cache.h"

CachedImage::CachedImage(QQuickItem* parent) : RasterItem(parent) {
  // Single shot because frames differ in duration: advance starts the timer anew with the time of
  // the frame it has just chosen.
  animation.setSingleShot(true);
  connect(&animation, &QTimer::timeout, this, &CachedImage::advance);
}

CachedImage::~CachedImage() = default;

void CachedImage::setUrl(const QString& value) {
  if (value == address) return;
  address = value;
  Q_EMIT sourceChanged();
  reload();
}

void CachedImage::setHeaders(const QVariantMap& value) {
  if (value == headerMap) return;
  headerMap = value;
  Q_EMIT sourceChanged();
  reload();
}

void CachedImage::setBytes(const QByteArray& value) {
  if (value == data) return;
  data = value;
  Q_EMIT sourceChanged();
  reload();
}

void CachedImage::setCacheWidth(int value) {
  if (value == decodeWidth) return;
  decodeWidth = value;
  Q_EMIT sourceChanged();
  reload();
}

void CachedImage::setFit(const QString& value) {
  if (value == fitMode) return;
  fitMode = value;
  Q_EMIT fitChanged();
  update();
}

void CachedImage::setRadius(qreal value) {
  if (qFuzzyCompare(value, corner)) return;
  corner = value;
  Q_EMIT fitChanged();
  update();
}

int CachedImage::frameCount() const { return picture ? int(picture->frames.size()) : 0; }

QSize CachedImage::sourceSize() const {
  return picture && !picture->frames.isEmpty() ? picture->frames[0].size() : QSize();
}

void CachedImage::componentComplete() {
  RasterItem::componentComplete();
  complete = true;
  reload();
}

void CachedImage::reload() {
  // Properties set while the item is being created are only stored; componentComplete then starts
  // one load with all of them.
  if (!complete) return;
  // Raised even when the source is now empty, so a load still under way cannot bring the old
  // picture back.
  const int number = ++loadNumber;
  if (address.isEmpty() && data.isEmpty()) {
    picture.reset();
    animation.stop();
    state = Null;
    error.clear();
    Q_EMIT statusChanged();
    update();
    return;
  }
  // The picture and its timer are left alone here, so an earlier animation plays on during the
  // load.
  state = Loading;
  error.clear();
  Q_EMIT statusChanged();
  zone::detach(run(number));
}

QCoro::Task<> CachedImage::run(int number) {
  QPointer<CachedImage> self(this);
  std::shared_ptr<const DecodedImage> loaded;
  QString failure;
  // Can make the item Ready before the whole decode ends. It is held to the same number as the
  // final result, since the source may have changed meanwhile.
  const auto firstFrame = [self, number](std::shared_ptr<const DecodedImage> first) {
    if (self && number == self->loadNumber) self->show(std::move(first), {});
  };
  try {
    // Bytes win over an address when both are set.
    if (!data.isEmpty()) {
      auto decoding = ImageCache::decode(data, decodeWidth, firstFrame);
      loaded = co_await std::move(decoding);
    } else {
      ImageKey key;
      key.url = address;
      for (auto it = headerMap.begin(); it != headerMap.end(); ++it)
        key.headers.insert(it.key().toUtf8(), it.value().toString().toUtf8());
      key.decodeWidth = decodeWidth;
      auto loading = ImageCache::shared().load(key, firstFrame);
      loaded = co_await std::move(loading);
    }
  } catch (const FormatError& e) {
    failure = e.message();
  } catch (const ApiFailure& e) {
    failure = e.message();
  } catch (const std::exception&) {
    failure = api::failureText(std::current_exception());
  } catch (...) {
    failure = QStringLiteral("图片暂时无法加载");
  }
  // self is tested first, because reading loadNumber needs the item to be alive.
  if (!self || number != loadNumber) co_return;
  show(std::move(loaded), failure);
}

// May run twice for one load, first with the first frame and then with the full picture; the
// second call starts again at frame 0. A failure drops the former picture too.
void CachedImage::show(std::shared_ptr<const DecodedImage> loaded, const QString& failure) {
  if (!loaded || loaded->frames.isEmpty()) {
    picture.reset();
    animation.stop();
    state = Error;
    error = failure.isEmpty() ? QStringLiteral("图片暂时无法加载") : failure;
  } else {
    picture = loaded;
    frame = 0;
    state = Ready;
    if (picture->frames.size() > 1)
      animation.start(picture->durations.value(0, 100));
    else
      animation.stop();
  }
  setImplicitSize(sourceSize().width(), sourceSize().height());
  Q_EMIT statusChanged();
  update();
}

void CachedImage::advance() {
  if (!picture || picture->frames.size() < 2) return;
  frame = (frame + 1) % int(picture->frames.size());
  // A frame without a stored duration is shown for 100 ms. With three frames the index runs 0, 1,
  // 2 and back to 0.
  animation.start(picture->durations.value(frame, 100));
  update();
}

void CachedImage::paint(QPainter* painter) {
  if (!picture || picture->frames.isEmpty()) return;
  const QImage& image = picture->frames[qBound(0, frame, int(picture->frames.size()) - 1)];
  if (image.isNull() || width() <= 0 || height() <= 0) return;
  const QSizeF box(width(), height());
  QSizeF size = image.size();
  // For a picture of 400 by 200 in an item of 100 by 100, "cover" gives 200 by 100 starting at x =
  // -50, and any other value gives 100 by 50 with 25 free above and below.
  size.scale(box, fitMode == QLatin1String("cover") ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
  const QRectF target((box.width() - size.width()) / 2, (box.height() - size.height()) / 2, size.width(),
                      size.height());
  painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
  if (corner > 0) {
    QPainterPath clip;
    clip.addRoundedRect(QRectF(QPointF(0, 0), box), corner, corner);
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setClipPath(clip);
  } else {
    // The clip is needed without rounding too: a covering picture reaches beyond the item.
    painter->setClipRect(QRectF(QPointF(0, 0), box));
  }
  painter->drawImage(target, image);
}
