/*
 * Recognises AVIF data and decodes it through libavif into QImages. A session owns one decoder
 * behind a lock: it is opened once, which parses the header, then gives RGBA frames in sequence
 * and wraps round after the last. The UI codec sends these calls to workers and awaits them, while
 * the frame reader and the one-shot functions make them on the calling thread. The paths that
 * yield pixels check the header before asking for a frame, and the frame before building an image
 * from it.
 */
#include "core/media/image_codec.h"

#include <avif/avif.h>
#include <QDateTime>
#include <QtEndian>
#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <mutex>

#include "base/failure.h"
#include "core/media/worker.h"

namespace image_codec {

bool isAvif(const QByteArray& bytes) {
  const qsizetype length = bytes.size();
  if (length < 16) return false;
  if (bytes.mid(4, 4) != "ftyp") return false;
  const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
  const qint64 declared = qFromBigEndian<quint32>(data);
  // The box's declared size bounds the brand search but is held between 16 and the data's length.
  // A declared 32 gives brands at 8, 16, 20, 24 and 28; a declared 0 becomes 16 and leaves only
  // the major brand.
  const qint64 boxSize = std::clamp<qint64>(declared, 16, length);
  // Major brand at 8, minor version at 12, then the compatible brands.
  for (qint64 offset = 8; offset < 128 && offset + 4 <= boxSize; offset += 4) {
    if (offset == 12) continue;
    const QByteArray brand = bytes.mid(offset, 4);
    if (brand == "avif" || brand == "avis") return true;
  }
  return false;
}

bool headerWithinLimits(qint64 width, qint64 height, qint64 imageCount) {
  if (width < 0 || height < 0) return false;
  return width * height <= maxPixels && imageCount >= 1 && imageCount <= maxFrames;
}

// The byte count also catches a frame the session returned without pixels, since its empty buffer
// cannot equal width * height * 4.
bool frameWithinLimits(qint64 width, qint64 height, qint64 byteCount) {
  if (width < 1 || height < 1 || width * height > maxPixels) return false;
  return byteCount == width * height * 4;
}

// NaN and negative infinity give 0, positive infinity the maximum. Clamping comes before the cast
// because a double beyond int's range cannot be converted; 0.0334 s gives 33 ms.
int frameDurationMs(double seconds) {
  if (!std::isfinite(seconds)) return seconds > 0 ? maxFrameDurationMs : 0;
  const double ms = std::round(seconds * 1000.0);
  return int(std::clamp(ms, 0.0, double(maxFrameDurationMs)));
}

}  // namespace image_codec

// The decoder of one picture. It holds its own copy of the file; calls come from pool threads,
// one at a time under the lock.
class AvifSession {
 public:
  struct Header {
    qint64 width = 0;
    qint64 height = 0;
    qint64 imageCount = 0;
  };
  // An oversized frame carries its dimensions with `rgba` empty, so callers must check the limits
  // before they read pixels.
  struct Frame {
    QByteArray rgba;
    double seconds = 0;
    qint64 width = 0;
    qint64 height = 0;
  };

  explicit AvifSession(QByteArray file) : bytes(std::move(file)) {}
  ~AvifSession() { close(); }

  // May be called once per decoder: a second call throws StateError. If parsing fails the decoder
  // stays allocated until close() or the destructor frees it.
  Header open() {
    std::lock_guard lock(mutex);
    if (decoder) throw StateError(QStringLiteral("AVIF session already open"));
    decoder = avifDecoderCreate();
    if (!decoder) throw DecoderError("AVIF decoder unavailable");
    // Our own limits apply after the header; libavif's must not refuse first.
    decoder->imageCountLimit = 0;
    decoder->maxThreads = 1;
    // libavif reads from this memory without copying it, so `bytes` must stay unchanged and
    // outlive the decoder. The destructor's close() runs before the members go, which keeps that
    // order.
    check(avifDecoderSetIOMemory(decoder, reinterpret_cast<const uint8_t*>(bytes.constData()),
                                 size_t(bytes.size())));
    check(avifDecoderParse(decoder));
    return {qint64(decoder->image->width), qint64(decoder->image->height), qint64(decoder->imageCount)};
  }

  Frame next() {
    std::lock_guard lock(mutex);
    if (!decoder) throw StateError(QStringLiteral("Image codec disposed"));
    avifResult result = avifDecoderNextImage(decoder);
    if (result == AVIF_RESULT_NO_IMAGES_REMAINING) {
      // An animation loops: the frame after the last is the first again.
      check(avifDecoderReset(decoder));
      result = avifDecoderNextImage(decoder);
    }
    // Covers both the ordinary call and the retry after a reset; a sequence that still gives no
    // image throws here instead of looping.
    check(result);
    Frame frame;
    frame.width = decoder->image->width;
    frame.height = decoder->image->height;
    frame.seconds = decoder->imageTiming.duration;
    // An oversized frame is reported by its size alone; its pixels are never converted.
    if (frame.width < 1 || frame.height < 1 || frame.width * frame.height > image_codec::maxPixels)
      return frame;
    avifRGBImage rgb;
    avifRGBImageSetDefaults(&rgb, decoder->image);
    rgb.format = AVIF_RGB_FORMAT_RGBA;
    rgb.depth = 8;
    // Rows are packed without padding, as toImage() expects. The pixel limit keeps this within 32
    // bits: even 64,000,000 pixels in one row make 256,000,000 bytes.
    rgb.rowBytes = uint32_t(frame.width * 4);
    frame.rgba.resize(qsizetype(frame.width * frame.height * 4));
    rgb.pixels = reinterpret_cast<uint8_t*>(frame.rgba.data());
    check(avifImageYUVToRGB(decoder->image, &rgb));
    return frame;
  }

  // Waits for a running call to give up the lock, and can be repeated. A next() that comes later
  // finds no decoder and throws StateError.
  void close() {
    std::lock_guard lock(mutex);
    if (decoder) avifDecoderDestroy(decoder);
    decoder = nullptr;
  }

 private:
  static void check(avifResult result) {
    if (result != AVIF_RESULT_OK)
      throw DecoderError(QByteArray("AVIF decoding failed: ") + avifResultToString(result));
  }

  std::mutex mutex;
  QByteArray bytes;
  avifDecoder* decoder = nullptr;
};

namespace {

const QString disposedText = QStringLiteral("Image codec disposed");

// The time is in milliseconds scaled by 1000, so keys made within one millisecond share it; the
// counter tells them apart.
QString nextKey() {
  static std::atomic<qint64> counter{0};
  const qint64 micros = QDateTime::currentMSecsSinceEpoch() * 1000;
  return QStringLiteral("lyrano-%1-%2").arg(micros).arg(counter.fetch_add(1));
}

// Closing can block on the session's lock while a frame decodes, so the wait is moved to a pool
// thread. The lambda's own reference keeps the session alive until then.
void closeInBackground(std::shared_ptr<AvifSession> session) {
  // The outcome does not matter; the session goes when its last call has finished.
  (void)QtConcurrent::run([session = std::move(session)] { session->close(); });
}

// Expects a frame that passed frameWithinLimits(): the copy reads width * 4 bytes for each row. It
// goes row by row because QImage decides where its own scan lines start.
QImage toImage(const AvifSession::Frame& frame) {
  QImage image(int(frame.width), int(frame.height), QImage::Format_RGBA8888);
  const qsizetype rowBytes = qsizetype(frame.width) * 4;
  for (int y = 0; y < image.height(); ++y)
    std::memcpy(image.scanLine(y), frame.rgba.constData() + y * rowBytes, size_t(rowBytes));
  return image;
}

}  // namespace

bool AvifUiCodec::disposed() const { return !session; }

AvifUiCodec::AvifUiCodec(QString key, std::shared_ptr<AvifSession> s, int count)
    : sessionKey(std::move(key)), session(std::move(s)), alive(std::make_shared<bool>(true)), frames(count) {}

AvifUiCodec::~AvifUiCodec() { dispose(); }

// The session pointer doubles as the disposed flag, so a second call returns at once. `alive` is
// cleared as well because a waiting fetchFrame() holds its own session reference and cannot see
// this pointer go.
void AvifUiCodec::dispose() {
  if (!session) return;
  *alive = false;
  closeInBackground(std::move(session));
  session.reset();
}

QCoro::Task<std::unique_ptr<AvifUiCodec>> AvifUiCodec::create(QByteArray bytes) {
  std::unique_ptr<AvifUiCodec> codec(
      new AvifUiCodec(nextKey(), std::make_shared<AvifSession>(std::move(bytes)), 0));
  const std::shared_ptr<AvifSession> session = codec->session;
  std::exception_ptr failure;
  try {
    // The lambda shares ownership, so a call still running after the wait has ended keeps a valid
    // session; the close started by dispose() then waits for its lock.
    auto open = [session] { return session->open(); };
    const AvifSession::Header header = co_await media_worker::run(std::move(open), image_codec::callTimeout);
    if (!image_codec::headerWithinLimits(header.width, header.height, header.imageCount))
      throw FormatError(QStringLiteral("AVIF尺寸或帧数无效"));
    // The count stays 0 until the header has passed the limits, which also make the narrowing to
    // int harmless.
    codec->frames = int(header.imageCount);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // A failed create leaves no session behind.
    codec->dispose();
    std::rethrow_exception(failure);
  }
  co_return std::move(codec);
}

namespace {
// The codec may be disposed or destroyed while a frame is on its way; the frame then is dropped.
QCoro::Task<AvifFrame> fetchFrame(std::shared_ptr<AvifSession> session, std::shared_ptr<bool> alive) {
  auto next = [session] { return session->next(); };
  // Both parameters are taken by value so that they live in the coroutine across this wait.
  const AvifSession::Frame raw = co_await media_worker::run(std::move(next), image_codec::callTimeout);
  if (!image_codec::frameWithinLimits(raw.width, raw.height, raw.rgba.size()))
    throw FormatError(QStringLiteral("AVIF帧数据无效"));
  AvifFrame frame;
  frame.image = toImage(raw);
  // Tested after the wait, so a codec disposed in the meantime turns a decoded frame into a
  // StateError.
  if (!*alive) throw StateError(disposedText);
  frame.duration = std::chrono::milliseconds(image_codec::frameDurationMs(raw.seconds));
  co_return frame;
}
}  // namespace

QCoro::Task<AvifFrame> AvifUiCodec::getNextFrame() {
  if (!session) throw StateError(disposedText);
  // Only copies cross the wait: the codec itself may be gone when the frame arrives.
  co_return co_await fetchFrame(session, alive);
}

namespace image_codec {

// Applies no pixel or frame limit, so a picture too large to decode still reports its size. The
// INT_MAX test protects the casts, and decoder failures become the invalid QSize.
QSize avifSize(const QByteArray& bytes) {
  try {
    AvifSession session(bytes);
    const AvifSession::Header header = session.open();
    if (header.width > INT_MAX || header.height > INT_MAX) return {};
    return QSize(int(header.width), int(header.height));
  } catch (const std::exception&) {
    return {};
  }
}

QImage decodeFirstFrame(const QByteArray& bytes) {
  AvifSession session(bytes);
  const AvifSession::Header header = session.open();
  if (!headerWithinLimits(header.width, header.height, header.imageCount))
    throw FormatError(QStringLiteral("AVIF尺寸或帧数无效"));
  // The frame is checked again although the header passed: its own dimensions are what the pixel
  // buffer was made from.
  const AvifSession::Frame frame = session.next();
  if (!frameWithinLimits(frame.width, frame.height, frame.rgba.size()))
    throw FormatError(QStringLiteral("AVIF帧数据无效"));
  return toImage(frame);
}

}  // namespace image_codec

AvifFrameReader::AvifFrameReader(QByteArray bytes, int frames, qint64 bytesLimit)
    : session(std::make_unique<AvifSession>(std::move(bytes))), maxCount(frames), maxBytes(bytesLimit) {}

// Defined here, where AvifSession is a complete type, as unique_ptr needs to delete it.
AvifFrameReader::~AvifFrameReader() = default;

// A negative `count` means the header is unread, so the answer is true before the first next().
bool AvifFrameReader::more() const { return count < 0 || read < std::min<qint64>(count, maxCount); }

std::optional<AvifFrame> AvifFrameReader::next() {
  if (count < 0) {
    const AvifSession::Header header = session->open();
    if (!image_codec::headerWithinLimits(header.width, header.height, header.imageCount))
      throw FormatError(QStringLiteral("AVIF尺寸或帧数无效"));
    count = header.imageCount;
  }
  // The session would start over after its last frame; this check ends the sequence instead.
  if (!more()) return std::nullopt;
  const AvifSession::Frame raw = session->next();
  if (!image_codec::frameWithinLimits(raw.width, raw.height, raw.rgba.size()))
    throw FormatError(QStringLiteral("AVIF帧数据无效"));
  pixelBytes += raw.rgba.size();
  // The first frame is kept whatever its size. With 40,000-byte frames and a limit of 100,000, the
  // third brings the total to 120,000 and is dropped; `count` becomes 2, so more() is false from
  // then on.
  if (pixelBytes > maxBytes && read > 0) {  // a long animation keeps what fits
    count = read;
    return std::nullopt;
  }
  ++read;
  return AvifFrame{toImage(raw), std::chrono::milliseconds(image_codec::frameDurationMs(raw.seconds))};
}
