/*
 * Finds the text of a QR code in a picture, in two independent halves. fetchQrImage gets the bytes
 * from the browse cache or by following redirects by hand, so that every hop passes the same
 * address check. decodeQr turns bytes into a flat RGB picture and then into grey values, which
 * tryRead scans in up to eight variants. Bad pictures and refused addresses surface as
 * FormatError, while a readable picture without a code gives an empty optional.
 */
#include "core/media/qr.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QTransform>
#include <QUrl>
// Has to precede the ZXing header: it makes Result::text() return UTF-8 in a std::string, which
// tryRead relies on.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>
// The reader's error macros would shadow the client's failure types.
#undef FormatError
#undef ChecksumError
#undef UnsupportedError

#include "base/failure.h"
#include "core/config/deployment.h"
#include "core/media/image_codec.h"
#include "core/media/worker.h"
#include "core/net/http_client.h"
#include "core/state/browse_cache.h"

namespace qr {
namespace {

// Plain http addresses and paths under /media/ are neither read from nor written to the browse
// cache.
bool cacheable(const QUrl& url) {
  return url.isValid() && url.scheme() == QLatin1String("https") &&
         !url.path().startsWith(QLatin1String("/media/"));
}

// Applied to the first address and again after each redirect, so a redirect cannot lead to another
// scheme or to an address with embedded credentials.
bool usable(const QUrl& url) {
  return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) &&
         !url.host().isEmpty() && url.userInfo().isEmpty();
}

QImage readPicture(const QByteArray& bytes) {
  const QString refused = QStringLiteral("图片格式不支持或超过1600万像素");
  if (image_codec::isAvif(bytes)) {
    QImage image;
    try {
      image = image_codec::decodeFirstFrame(bytes);
    } catch (const std::exception&) {
      throw FormatError(refused);
    }
    if (image.isNull()) throw FormatError(QStringLiteral("无法读取图片"));
    if (qint64(image.width()) * image.height() > maxPixels) throw FormatError(refused);
    return image;
  }
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setDecideFormatFromContent(true);
  if (!reader.canRead()) throw FormatError(refused);
  const QSize size = reader.size();  // from the header, before any pixel is decoded
  if (size.width() < 1 || size.height() < 1 || qint64(size.width()) * size.height() > maxPixels)
    throw FormatError(refused);
  QImageReader::setAllocationLimit(512);  // 16 million pixels at 4 bytes each and headroom
  reader.setAutoTransform(true);
  QImage image = reader.read();
  if (image.isNull()) throw FormatError(QStringLiteral("无法读取图片"));
  return image;
}

std::optional<QString> tryRead(const std::vector<uint8_t>& luminance, int width, int height) {
  ZXing::DecodeHints hints;
  hints.setFormats(ZXing::BarcodeFormat::QRCode);
  hints.setTryHarder(true);
  hints.setTryRotate(false);  // the four turns are ours, in a fixed order
  hints.setBinarizer(ZXing::Binarizer::LocalAverage);
  hints.setCharacterSet("UTF-8");
  const ZXing::ImageView view(luminance.data(), width, height, ZXing::ImageFormat::Lum);
  const ZXing::Result result = ZXing::ReadBarcode(view, hints);
  if (!result.isValid()) return std::nullopt;
  const std::string utf8 = result.text();
  const QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size())).trimmed();
  // Blank or overlong text counts as no code, so decodeQr goes on to the next variant.
  if (text.isEmpty() || text.size() > maxTextUnits) return std::nullopt;
  return text;
}

}  // namespace

std::optional<QString> decodeQr(const QByteArray& bytes) {
  if (bytes.size() > maxBytes) throw FormatError(QStringLiteral("图片超过10MB"));
  QImage image = readPicture(bytes);
  // Scales by the longer side and keeps the proportions: 4000 x 3000 becomes 2048 x 1536.
  if (image.width() > maxSide || image.height() > maxSide) {
    image = image.width() >= image.height() ? image.scaledToWidth(maxSide, Qt::SmoothTransformation)
                                            : image.scaledToHeight(maxSide, Qt::SmoothTransformation);
  }
  // Transparent parts read as white paper.
  QImage flat(image.size(), QImage::Format_RGB888);
  flat.fill(Qt::white);
  {
    // The block ends the painter before the pixels of flat are read.
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
  }
  for (int pass = 0; pass < 4; ++pass) {
    const int width = flat.width();
    const int height = flat.height();
    std::vector<uint8_t> luminance(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
      // Rows are fetched one by one because QImage pads them to four bytes: 5 pixels take 15 bytes
      // but occupy 16.
      const uchar* row = flat.constScanLine(y);
      for (int x = 0; x < width; ++x) {
        const uchar* p = row + 3 * x;
        // Green counts double, and the weights add up to 4, so white stays 255 and pure green
        // becomes 127.
        luminance[size_t(y) * width + x] = uint8_t((unsigned(p[0]) + 2u * p[1] + p[2]) / 4u);
      }
    }
    if (auto text = tryRead(luminance, width, height)) return text;
    // Inverts the same buffer in place for light codes on dark ground; the next pass builds a new
    // one.
    for (auto& value : luminance) value = uint8_t(255 - value);
    if (auto text = tryRead(luminance, width, height)) return text;
    if (pass < 3) flat = flat.transformed(QTransform().rotate(90));
  }
  return std::nullopt;
}

QCoro::Task<std::optional<QString>> decodeQrAsync(QByteArray bytes) {
  // The lambda owns the bytes, so they outlive this function, which returns the task without
  // awaiting it.
  return media_worker::run([bytes = std::move(bytes)]() { return decodeQr(bytes); });
}

QCoro::Task<QByteArray> fetchQrImage(QString address, FetchLimits limits) {
  QUrl url(address);
  const bool cached = cacheable(url);
  // Both the key and the cacheable decision come from the original address, so a redirected
  // picture is stored under the address that was asked for.
  const QString key = QStringLiteral("image:") + address;
  BrowseCache& cache = BrowseCache::shared();
  // Taken before the download and handed to the write, which thus carries the cache's state from
  // the start of the request.
  const int generation = cache.generation();
  if (cached) {
    if (auto copy = cache.read(key); copy && copy->size() <= maxBytes) co_return *copy;
  }
  http::Timeouts timeouts;
  timeouts.connect = limits.connect;
  timeouts.open = limits.open;
  timeouts.head = limits.head;
  timeouts.chunk = limits.chunk;
  http::HttpClient client(timeouts);
  // Closes the client on every way out, exceptions included. Being declared after the client, it
  // is destroyed first, while the reference is still valid.
  struct Closer {
    http::HttpClient& client;
    ~Closer() { client.close(); }
  } closer{client};
  const QByteArray referer = (deployment::current().siteOrigin + QLatin1Char('/')).toUtf8();

  http::Response response;
  for (int redirects = 0;; ++redirects) {
    // Requests go out for counts 0 to 3, so three redirects are followed and a fourth is refused.
    if (redirects >= 4) throw FormatError(QStringLiteral("图片重定向过多"));
    if (!usable(url)) throw FormatError(QStringLiteral("图片地址无效"));
    http::Request request;
    request.url = url;
    http::setHeader(request.headers, "Referer", referer);
    try {
      auto fetching = client.fetch(std::move(request), maxBytes);
      response = co_await std::move(fetching);
    } catch (const ApiFailure& failure) {
      // A 413 becomes the user's message about size; other failures pass through unchanged.
      if (failure.code() == 413) throw FormatError(QStringLiteral("图片超过10MB"));
      throw;
    }
    const int status = response.status;
    if (status == 301 || status == 302 || status == 303 || status == 307 || status == 308) {
      const QByteArray location = response.header("location");
      if (location.isEmpty()) throw FormatError(QStringLiteral("图片重定向无效"));
      // Resolving against the current address lets a relative Location such as "/b.png" keep
      // scheme and host.
      url = url.resolved(QUrl(QString::fromUtf8(location)));
      continue;
    }
    break;
  }
  // A missing or unreadable content-length converts to 0 and passes; the limit given to fetch
  // covers that case.
  if (response.status != 200 || response.header("content-length").toLongLong() > maxBytes)
    throw FormatError(QStringLiteral("图片无法加载或超过10MB"));
  if (cached) {
    auto writing = cache.write(key, response.body, generation);
    co_await std::move(writing);
  }
  co_return response.body;
}

}  // namespace qr
