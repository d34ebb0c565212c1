/*
 * Answers "readImage" with PNG bytes taken from the clipboard. Control runs from handle to
 * readClipboardImage, which checks the byte count first and the header's dimensions through
 * validateImage second; only TIFF goes on to a full decode and re-encode. A refusal at any step is
 * a thrown Refused, which handle turns into one error reply, while a clipboard without a picture
 * is a success with no value.
 */
#include "clipboard_image.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

namespace clipboard_image {
namespace {

// The largest accepted picture at 8 bytes a pixel (16-bit channels), in MiB, with room to spare.
constexpr int allocationLimitMiB = int((maxPixels * 8) / (1024 * 1024)) + 64;

}  // namespace

QSize validateImage(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  // Reads the header only.
  if (!reader.canRead()) throw Refused{};
  const QSize size = reader.size();
  if (!size.isValid()) throw Refused{};
  const int w = size.width();
  const int h = size.height();
  // The product is taken in 64 bits. 8000 x 5000 is exactly 40,000,000 and passes; 10000 x 10000
  // passes the side test but not this one.
  if (w < 1 || h < 1 || w > maxSide || h > maxSide || qint64(w) * h > maxPixels) throw Refused{};
  return size;
}

std::optional<QByteArray> readClipboardImage(host_platform::ClipboardBackend& clipboard) {
  if (const std::optional<QByteArray> png = clipboard.png()) {
    // A bad PNG fails the paste; falling back to TIFF would paste something else.
    if (png->size() > maxPngBytes) throw Refused{};
    validateImage(*png);
    return *png;
  }
  const std::optional<QByteArray> tiff = clipboard.tiff();
  if (!tiff) return std::nullopt;
  if (tiff->size() > maxTiffBytes) throw Refused{};
  validateImage(*tiff);

  // The limit is process-wide, so a higher one already set is kept. Here 40,000,000 x 8 bytes is
  // 305 MiB, plus 64 makes 369.
  if (QImageReader::allocationLimit() < allocationLimitMiB)
    QImageReader::setAllocationLimit(allocationLimitMiB);
  QBuffer in;
  in.setData(*tiff);
  in.open(QIODevice::ReadOnly);
  QImageReader reader(&in);
  QImage image;
  if (!reader.read(&image) || image.isNull()) throw Refused{};

  QByteArray png;
  QBuffer out(&png);
  out.open(QIODevice::WriteOnly);
  QImageWriter writer(&out, "png");
  if (!writer.write(image)) throw Refused{};
  // A TIFF within its own limit can still encode to a PNG above 1 MiB, so the output is measured
  // too.
  if (png.isEmpty() || png.size() > maxPngBytes) throw Refused{};
  return png;
}

void handle(host_platform::ClipboardBackend& clipboard, const engine::MethodCall& call,
            engine::MethodResult result) {
  if (call.method != QLatin1String("readImage")) return result.notImplemented();
  try {
    const std::optional<QByteArray> png = readClipboardImage(clipboard);
    if (!png) return result.success();
    result.success(*png);
  } catch (const Refused&) {
    result.error(QStringLiteral("clipboard_image"),
                 QStringLiteral("图片不能超过 1 MB，或图片格式无法识别。"));
  }
}

}  // namespace clipboard_image
