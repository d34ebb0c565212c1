#include "ui/rich/sticker_images.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPointer>
#include <QQmlEngine>
#include <QUrl>
#include <atomic>

#include "core/config/deployment.h"
#include "core/diagnostics/zone.h"
#include "core/html/dom.h"
#include "core/net/site_api.h"
#include "ui/images/image_cache.h"

namespace sticker_images {

namespace {
QString part(const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }
// The engine hands the id back partly decoded (non-ASCII letters as themselves).
QString unpart(const QString& text) { return QUrl::fromPercentEncoding(text.toUtf8()); }
}  // namespace

QString id(const Request& request) {
  return part(request.url) + u'/' + part(request.alt) + u'/' + request.color.name().mid(1) + u'/' +
         QString::number(request.fontSize);
}

Request parse(const QString& text) {
  const QStringList parts = text.split(u'/');
  Request request;
  request.url = unpart(parts.value(0));
  request.alt = unpart(parts.value(1));
  const QColor color(u'#' + parts.value(2));
  if (color.isValid()) request.color = color;
  bool ok = false;
  const int size = parts.value(3).toInt(&ok);
  if (ok) request.fontSize = std::clamp(size, 8, 64);
  return request;
}

QString tag(const QString& url, const QString& alt) {
  // Colour and size are the renderer's; it fills them in when it knows the theme and the size.
  const QString source = QStringLiteral("image://") + QLatin1String(providerName) + u'/' + part(url) + u'/' +
                         part(alt) + QStringLiteral("/{color}/{size}");
  // Centred on its line, which keeps the height of a plain line (see the text runs). No size:
  // the picture is 32 by 32, a sticker that cannot load is its alt text as wide as it reads.
  return QStringLiteral("<img src=\"") + html::escapeAttribute(source) +
         QStringLiteral("\" align=\"middle\">");
}

QImage altImage(const Request& request) {
  QFont font;
  font.setPixelSize(request.fontSize);
  const QFontMetrics metrics(font);
  const QString text = request.alt.isEmpty() ? QStringLiteral(" ") : request.alt;
  QImage image(std::max(1, metrics.horizontalAdvance(text)), std::max(1, metrics.height()),
               QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setFont(font);
  painter.setPen(request.color);
  // The image's bottom sits on the text's baseline.
  painter.drawText(0, image.height() - metrics.descent(), text);
  return image;
}

void install(QQmlEngine* engine) {
  if (!engine || engine->imageProvider(QLatin1String(providerName))) return;
  engine->addImageProvider(QLatin1String(providerName), new StickerImageProvider(engine));
}

}  // namespace sticker_images

namespace {

// Made on the pixmap reader's thread, released on the main thread.
std::atomic<int> alive = 0;

// Lives on the main thread, where the image cache does its work; the pixmap reader only reads
// the finished picture. The engine's pixmap reader deletes a response once it hears it finish,
// but a reader that went with its engine (a view closed while its stickers were still loading)
// hears nothing: a response that finishes after its engine is gone deletes itself.
class StickerResponse : public QQuickImageResponse {
 public:
  explicit StickerResponse(QQmlEngine* engine) : engine(engine) { ++alive; }
  ~StickerResponse() override { --alive; }
  QQuickTextureFactory* textureFactory() const override {
    return QQuickTextureFactory::textureFactoryForImage(picture);
  }
  void start(sticker_images::Request request) { zone::detach(run(std::move(request))); }

 private:
  QCoro::Task<> run(sticker_images::Request request) {
    QPointer<StickerResponse> self(this);
    QImage result;
    try {
      ImageKey key;
      key.url = request.url;
      key.headers.insert("Referer", (deployment::current().siteOrigin + u'/').toUtf8());
      key.headers.insert("User-Agent", SiteApi::userAgent);
      key.decodeWidth = 2 * sticker_images::side;
      auto loading = ImageCache::shared().load(key);
      const std::shared_ptr<const DecodedImage> image = co_await std::move(loading);
      if (image && !image->frames.isEmpty() && !image->frames.first().isNull())
        result = image->frames.first().scaled(sticker_images::side, sticker_images::side, Qt::KeepAspectRatio,
                                              Qt::SmoothTransformation);
    } catch (...) {
      // Shown as its alt text below.
    }
    if (!self) co_return;
    if (!engine) {
      deleteLater();
      co_return;
    }
    picture = result.isNull() ? sticker_images::altImage(request) : result;
    Q_EMIT finished();
  }

  // Read and cleared on the main thread only: the engine lives there too.
  QPointer<QQmlEngine> engine;
  QImage picture;
};

}  // namespace

int sticker_images::responsesAlive() { return alive.load(); }

QQuickImageResponse* StickerImageProvider::requestImageResponse(const QString& id, const QSize&) {
  auto* response = new StickerResponse(engine.data());
  response->moveToThread(QCoreApplication::instance()->thread());
  const sticker_images::Request request = sticker_images::parse(id);
  QMetaObject::invokeMethod(
      response, [response, request] { response->start(request); }, Qt::QueuedConnection);
  return response;
}
