/*
 * Prepares pictures for upload and talks to the image service. prepareFile reads a bounded file
 * and hands the bytes to compressImage, which runs prepareJpeg on a worker; that decodes once,
 * then tries ever smaller sizes and qualities until a JPEG fits. Uploading is a separate call that
 * takes the finished JPEG, so the size can be shown to the user in between. Refusals made here are
 * ApiFailures carrying the user's text.
 */
#include "core/media/media.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QUrl>
#include <cmath>

#include "base/outside_json.h"
#include "core/media/image_codec.h"
#include "core/media/worker.h"
#include "core/net/api.h"
#include "core/net/service_api.h"

namespace media {

namespace {

const QString tooLargeOrUnknown = QStringLiteral("图片尺寸过大或格式不支持，请选择4000万像素以内的图片");

// The first frame, oriented. Sizes are checked on the header before any pixel is decoded.
QImage decodeOriented(const QByteArray& bytes) {
  // AVIF has its own codec, so its size check and decoding bypass QImageReader. Both branches
  // refuse on size before decoding.
  if (image_codec::isAvif(bytes)) {
    const QSize size = image_codec::avifSize(bytes);
    if (!size.isValid() || size.width() <= 0 || size.height() <= 0 ||
        qint64(size.width()) * size.height() > maxSourcePixels)
      throw ApiFailure(413, tooLargeOrUnknown);
    try {
      return image_codec::decodeFirstFrame(bytes);
    } catch (const std::exception&) {
      throw ApiFailure(400, QStringLiteral("图片格式暂不支持"));
    }
  }
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setDecideFormatFromContent(true);
  // An unreadable format yields an invalid size and so ends in the same 413 as an oversized
  // picture. The product below is taken in 64 bits because 65536 x 65536 would overflow an int.
  const QSize size = reader.canRead() ? reader.size() : QSize();
  if (!size.isValid() || size.width() <= 0 || size.height() <= 0 ||
      qint64(size.width()) * size.height() > maxSourcePixels)
    throw ApiFailure(413, tooLargeOrUnknown);
  // Qt's own allocation limit would refuse pictures within the 40 million pixels.
  reader.setAllocationLimit(int(maxSourcePixels * 4 / (1024 * 1024)) + 16);
  // Must be set before read(), which then applies the EXIF orientation; the size checked above is
  // the unrotated one, which has the same pixel count.
  reader.setAutoTransform(true);
  QImage image = reader.read();
  if (image.isNull()) throw ApiFailure(400, QStringLiteral("图片格式暂不支持"));
  return image;
}

// Returns an empty array when writing fails, which prepareJpeg treats as an attempt that did not
// fit.
QByteArray encodeJpeg(const QImage& image, int quality) {
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(quality);
  writer.setOptimizedWrite(false);
  writer.setProgressiveScanWrite(false);
  if (!writer.write(image)) return {};
  return out;
}

// Draws onto a fresh opaque canvas, so transparent areas become white and text entries of the
// source image are left behind. The result has no alpha channel, as JPEG needs.
QImage onWhite(const QImage& source, QSize size) {
  const QImage scaled =
      size == source.size() ? source : source.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  QImage canvas(size, QImage::Format_RGB32);
  canvas.fill(Qt::white);
  QPainter painter(&canvas);
  painter.drawImage(QPoint(0, 0), scaled);
  painter.end();
  return canvas.convertToFormat(QImage::Format_RGB888);
}

}  // namespace

QList<Attempt> attempts(QSize size) {
  QList<Attempt> list;
  const int longer = qMax(size.width(), size.height());
  // The targets are 1280, 921, 663, 477 and 343; the next, 246, ends the loop. With three
  // qualities each that makes 15 attempts.
  for (int target = maxEdge; target >= 300; target = int(std::floor(target * 0.72))) {
    const double scale = double(target) / longer;
    QSize step = size;
    // For 4000 x 3000 the first scale is 0.32, giving 1280 x 960. A picture already within the
    // target is never enlarged. The lower clamp keeps a very thin one, such as 5000 x 1, from
    // rounding to a height of 0.
    if (scale < 1) {
      step = QSize(std::clamp(int(std::lround(size.width() * scale)), 1, maxEdge),
                   std::clamp(int(std::lround(size.height() * scale)), 1, maxEdge));
    }
    for (int quality : {85, 70, 55}) list.append({step, quality});
  }
  return list;
}

QByteArray prepareJpeg(const QByteArray& bytes, qint64 limit) {
  const QImage image = decodeOriented(bytes);
  // A small picture keeps its size at every step; the same size and quality give the same bytes.
  QList<QSize> exhausted;
  QImage canvas;
  for (const Attempt& attempt : attempts(image.size())) {
    // A 200 x 100 picture has the same size in all 15 attempts, so after its first three the rest
    // are skipped.
    if (exhausted.contains(attempt.size)) continue;
    // The canvas is rebuilt when the size changes and shared by the qualities of one size. It is
    // drawn from the decoded original each time, so scaling losses do not add up.
    if (canvas.size() != attempt.size) canvas = onWhite(image, attempt.size);
    const QByteArray jpeg = encodeJpeg(canvas, attempt.quality);
    if (!jpeg.isEmpty() && jpeg.size() <= limit) return jpeg;
    // 55 is the last quality tried per size; this number must follow the list in attempts().
    if (attempt.quality == 55) exhausted.append(attempt.size);
  }
  throw ApiFailure(413, QStringLiteral("图片压缩后仍然过大，请选择较小的图片"));
}

QCoro::Task<QByteArray> compressImage(QByteArray bytes) {
  // The closure owns the bytes, so the worker does not depend on the caller's buffer.
  auto work = [bytes = std::move(bytes)] { return prepareJpeg(bytes); };
  co_return co_await media_worker::run(std::move(work));
}

QCoro::Task<QByteArray> prepareFile(QString path) {
  const QFileInfo info(path);
  if (info.size() > maxPickedBytes) throw ApiFailure(413, QStringLiteral("请选择20MB以内的图片"));
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw ApiFailure(400, QStringLiteral("图片格式暂不支持"));
  // Asking for one byte over the limit makes an oversized file detectable without reading all of
  // it.
  QByteArray bytes = file.read(maxPickedBytes + 1);
  file.close();
  // The file may have grown since it was measured.
  if (bytes.size() > maxPickedBytes) throw ApiFailure(413, QStringLiteral("请选择20MB以内的图片"));
  co_return co_await compressImage(std::move(bytes));
}

QString confirmationText(qint64 preparedBytes) {
  // Rounds up: 1 byte shows as 1 KB, and 196609 bytes as 193 KB.
  const qint64 kib = (preparedBytes + 1023) / 1024;
  return QStringLiteral("压缩后 %1 KB · 已去除EXIF信息\n动图只保留一帧").arg(kib);
}

QCoro::Task<Json> uploadChatImage(ServiceApi* service, QString token, QByteArray jpeg, QString scope,
                                  QString target) {
  // A room name or id with "&" or "#" in it must not add or cut query parameters.
  const QString path = QStringLiteral("/media/v1/images?scope=") +
                       QString::fromLatin1(QUrl::toPercentEncoding(scope)) + QStringLiteral("&target=") +
                       QString::fromLatin1(QUrl::toPercentEncoding(target));
  http::Headers headers;
  headers.append({QByteArrayLiteral("X-Upload-ID"), api::nonce().toLatin1()});
  const std::optional<QString> bearer = token;
  const std::optional<QByteArray> body = jpeg;
  const std::optional<QString> type = QStringLiteral("image/jpeg");
  const QByteArray answer = co_await service->send(path, bearer, body, headers, type);
  // An answer without an "image" object gives an empty object here, not an exception, so callers
  // have to check for the fields they need.
  co_return decode(answer);
}

QCoro::Task<QByteArray> fetchChatImage(ServiceApi* service, QString token, QString id) {
  const std::optional<QString> bearer = token;
  co_return co_await service->send(QStringLiteral("/media/v1/images/") + id, bearer);
}

Json decodeJson(const QByteArray& bytes) {
  const Json value = api::decode(bytes);
  return value.is_object() ? value : Json::object();
}

Json decode(const QByteArray& bytes) {
  const Json body = decodeJson(bytes);
  const auto it = body.find("image");
  return it != body.end() && it->is_object() ? *it : Json::object();
}

}  // namespace media
